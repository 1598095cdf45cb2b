// The desktop program's command table: menu texts, keys, prompts and tool-bar icons.
#include "ui/commandtable.h"

#include "app/commandrules.h"
#include "app/operationcatalogue.h"

namespace qtx {

namespace {

using G = MenuGroup;

// Menu order within each group is the order of this table.
constexpr CCommandInfo table[] = {
    // File
    {cmd::Download, "Download(&D)...\tCtrl+D", "Ctrl+D",
     "Download a HEX file into the RAM buffer.\nDownload(Ctrl+D)", G::File, "download", "", 0},
    {cmd::Upload, "Upload(&U)...\tCtrl+U", "Ctrl+U",
     "Upload the RAM buffer into a HEX file.\nUpload(Ctrl+U)", G::File, "upload", "", 0},
    {cmd::EnvironmentSetting, "Environment setting(&I)...", "",
     "Set the device and its environment.\nEnvironment setting", G::File, "environment",
     "preferences-system", 0},
    {cmd::FileSave, "Save(&S)\tCtrl+S", "Ctrl+S", "Save the active script.\nSave(Ctrl+S)", G::File,
     "", "document-save", 0},
    {cmd::PrintSetup, "Print Setup(&R)...", "",
     "Change the printer and printing options.\nPrint Setup", G::File, "", "", 0},
    {cmd::Print, "Print(&P)...", "", "Print the active window.\nPrint", G::File, "",
     "document-print", 0},
    {cmd::PrintPreview, "Print Preview(&V)", "",
     "Show how the active window will print.\nPrint Preview", G::File, "", "", 0},
    {cmd::Exit, "Exit(&X)", "", "Quit the application.\nExit", G::File, "", "application-exit", 0},
    // Edit (the script and log views)
    {cmd::EditUndo, "Undo(&U)", "", "Undo the last action.\nUndo", G::Edit, "", "edit-undo", 0},
    {cmd::EditCut, "Cut(&T)", "", "Cut the selection to the clipboard.\nCut", G::Edit, "",
     "edit-cut", 0},
    {cmd::EditCopy, "Copy(&C)", "", "Copy the selection to the clipboard.\nCopy", G::Edit, "",
     "edit-copy", 0},
    {cmd::EditPaste, "Paste(&P)", "", "Insert the clipboard contents.\nPaste", G::Edit, "",
     "edit-paste", 0},
    {cmd::EditFind, "Find(&F)...", "", "Find a text in the active window.\nFind", G::Edit, "",
     "edit-find", 0},
    // Device
    {cmd::Erase, "Erase(&E)...\tCtrl+E", "Ctrl+E", "Erase the device.\nErase(Ctrl+E)", G::Device,
     "erase", "", 0},
    {cmd::Blank, "Blank(&B)...\tCtrl+B", "Ctrl+B", "Check that the device is blank.\nBlank(Ctrl+B)",
     G::Device, "blank", "", 0},
    {cmd::Read, "Read(&R)...\tCtrl+R", "Ctrl+R",
     "Read the device into the RAM buffer.\nRead(Ctrl+R)", G::Device, "read", "", 0},
    {cmd::Program, "Program(&P)...\tCtrl+P", "Ctrl+P",
     "Program the device from the RAM buffer.\nProgram(Ctrl+P)", G::Device, "program", "", 0},
    {cmd::Verify, "Verify(&V)...\tCtrl+A", "Ctrl+A",
     "Compare the device with the RAM buffer.\nVerify(Ctrl+A)", G::Device, "verify", "", 0},
    {cmd::BlockSet, "Block Set(&L)...\tCtrl+T", "Ctrl+T",
     "Set and read the lock bits of the blocks.\nBlock Set(Ctrl+T)", G::Device, "blockset", "",
     140},
    {cmd::BootRead, "Boot Read(&Y)...\tCtrl+Y", "Ctrl+Y",
     "Read the boot area into the RAM buffer.\nBoot Read(Ctrl+Y)", G::Device, "bootread", "", 0},
    {cmd::BootProgram, "Boot Program(&G)", "",
     "Program the boot area from the RAM buffer.\nBoot Program", G::Device, "", "", 0},
    {cmd::BootDownload, "Boot Download(&T)\tCtrl+N", "Ctrl+N",
     "Download a boot program into the box.\nBoot Download(Ctrl+N)", G::Device, "", "", 0},
    {cmd::ChecksumRead, "Check Sum Read(&C)", "",
     "Read the checksum of the device.\nCheck Sum Read", G::Device, "", "", 0},
    {cmd::ChecksumProgram, "Check Sum Program(&H)", "",
     "Program the checksum of the device.\nCheck Sum Program", G::Device, "", "", 0},
    // Macro
    {cmd::MacroBPV, "B.P.V. Macro(&1)...\tCtrl+1", "Ctrl+1",
     "Blank check, program and verify.\nB.P.V. Macro(Ctrl+1)", G::Macro, "", "", 0},
    {cmd::MacroBP, "B.P. Macro(&2)...\tCtrl+2", "Ctrl+2",
     "Blank check and program.\nB.P. Macro(Ctrl+2)", G::Macro, "", "", 0},
    {cmd::MacroPV, "P.V. Macro(&3)...\tCtrl+3", "Ctrl+3", "Program and verify.\nP.V. Macro(Ctrl+3)",
     G::Macro, "", "", 0},
    {cmd::MacroEBPV, "E.B.P.V. Macro(&4)...\tCtrl+4", "Ctrl+4",
     "Erase, blank check, program and verify.\nE.B.P.V. Macro(Ctrl+4)", G::Macro, "", "", 0},
    {cmd::MacroEBP, "E.B.P. Macro(&5)...\tCtrl+5", "Ctrl+5",
     "Erase, blank check and program.\nE.B.P. Macro(Ctrl+5)", G::Macro, "", "", 0},
    {cmd::MacroEPV, "E.P.V. Macro(&6)...\tCtrl+6", "Ctrl+6",
     "Erase, program and verify.\nE.P.V. Macro(Ctrl+6)", G::Macro, "", "", 0},
    {cmd::BatchMacro, "Device Batch Macroinstuction(&N)\tCtrl+0", "Ctrl+0",
     "Run the device batch macro.\nDevice Batch Macro(Ctrl+0)", G::Macro, "", "", 0},
    // RAM
    {cmd::RamChecksum, "Check Sum(&S)...\tCtrl+K", "Ctrl+K",
     "Compute the checksum of a RAM range.\nCheck Sum(Ctrl+K)", G::Ram, "checksum", "", 0},
    {cmd::RamFill, "Fill(&F)...\tCtrl+L", "Ctrl+L", "Fill a RAM range with a value.\nFill(Ctrl+L)",
     G::Ram, "fill", "", 0},
    {cmd::RamMove, "Move(&M)...\tCtrl+M", "Ctrl+M",
     "Move a RAM range to another address.\nMove(Ctrl+M)", G::Ram, "move", "", 0},
    {cmd::RamClear, "RAM Clear(&O)...\tCtrl+O", "Ctrl+O",
     "Clear the RAM buffer.\nRAM Clear(Ctrl+O)", G::Ram, "ramclear", "edit-clear", 0},
    {cmd::RamExchange, "Exchange(&X)...\tCtrl+G", "Ctrl+G",
     "Swap the bytes of a RAM range.\nExchange(Ctrl+G)", G::Ram, "exchange", "", 0},
    {cmd::DumpRange, "Dump(&D)...", "", "Write a RAM range into the log.\nDump", G::Ram, "", "",
     160},
    // Window
    {cmd::DeviceStatusWindow, "Device Status Window(&S)", "",
     "Show the device status window.\nDevice Status Window", G::Window, "", "", 0},
    {cmd::SerialStatusWindow, "RS-232C Status Window(&R)", "",
     "Show the RS-232C status window.\nRS-232C Status Window", G::Window, "", "", 0},
    {cmd::DumpWindow, "Dump Window(&D)\tCtrl+W", "Ctrl+W",
     "Open or close the dump window.\nDump Window(Ctrl+W)", G::Window, "dumpwindow", "", 0},
    {cmd::ScriptWindow, "Script Window(&W)", "", "Show the script window.\nScript Window",
     G::Window, "scriptwindow", "", 0},
    {cmd::LogWindow, "Log Window(&L)", "", "Show the log window.\nLog Window", G::Window,
     "logwindow", "", 0},
    // Help
    {cmd::About, "About(&A)...", "", "Show the program and box versions.\nAbout", G::Help, "about",
     "help-about", 100},
    // Dump window (tool bar 138; A, S, B, W, D are the view's own keys)
    {cmd::DumpAddressSetting, "Dump Address Setting", "Ctrl+J",
     "Setting start address to indicate.\nindication start address(Ctrl+J)", G::None, "dumpaddress",
     "go-jump", 1002},
    {cmd::SetRamData, "Set RAM Data", "", "Setting RAM data.\nRAM data setting.", G::None,
     "setramdata", "", 1003},
    {cmd::DumpByte, "Byte", "", "Indicate RAM data by byte.\nIndicate by byte.", G::None, "byte",
     "", 0},
    {cmd::DumpWord, "Word", "", "Indicate RAM data by word.\nIndicate by word.", G::None, "word",
     "", 0},
    {cmd::DumpDoubleWord, "Double Word", "",
     "Indicate RAM data by double word.\nIndicate by double word.", G::None, "doubleword", "", 0},
    // Log window (tool bar 133)
    {cmd::LogOn, "LOGON", "", "Open existing log file.\nLogon", G::None, "logon", "", 0},
    {cmd::LogOff, "LOGOFF", "", "Close hte active log file.\nLogoff", G::None, "logoff", "", 0},
    // Script window (tool bar 145)
    {cmd::ScriptOpen, "Open", "", "Opens existing script file.\nScript file open", G::None,
     "scriptopen", "document-open", 0},
    {cmd::ScriptClose, "Close", "", "Close the active script file.\nScript file close", G::None,
     "scriptclose", "window-close", 0},
    {cmd::ScriptRun, "Run", "Ctrl+Alt+R",
     "Script command continuation execution.\nScript command execution(Ctrl+Alt+R)", G::None, "run",
     "media-playback-start", 0},
    {cmd::ScriptStep, "Step", "Ctrl+Alt+S",
     "Execute script command by a step.\nStep execution(Ctrl+Alt+S)", G::None, "step",
     "media-skip-forward", 0},
    {cmd::ScriptRestart, "Restart", "",
     "Execute script command from the top.\nRestart script command.", G::None, "restart",
     "view-refresh", 0},
    {cmd::ScriptStop, "Stop", "", "Stop execution script command.\nStop execution script command.",
     G::None, "stop", "media-playback-stop", 0},
};

// Lists the buttons from left to right, with a 0 between groups: 19 commands and 5 zeros, 24
// entries in all. The order is independent of the table above; the table has Move before RAM
// Clear, while here RamMove ends its group. The entries use the cmd::Tool names, not the names the
// table's rows use, so do not take it for granted that FindCommand has a row for each of them. A
// new group needs one 0 before it, and a 0 at either end or two in a row would part nothing.
constexpr int mainToolBar[] = {
    cmd::ToolDownload,
    cmd::ToolUpload,
    cmd::ToolEnvironment,
    0,
    cmd::ToolRamChecksum,
    cmd::ToolRamFill,
    cmd::ToolRamClear,
    cmd::ToolRamExchange,
    cmd::ToolRamMove,
    0,
    cmd::ToolErase,
    cmd::ToolProgram,
    cmd::ToolBlockSet,
    0,
    cmd::ToolBlank,
    cmd::ToolRead,
    cmd::ToolVerify,
    cmd::ToolBootRead,
    0,
    cmd::ToolDumpWindow,
    cmd::ToolScriptWindow,
    cmd::ToolLogWindow,
    0,
    cmd::ToolAbout,
};

} // namespace

// Gives a view of the static table, not a copy, so the span and the strings its rows point to stay
// valid for the whole run. Its length comes from the array, so a new row needs no count changed
// elsewhere. The rows of group None are included: code that fills a menu has to pick rows by
// group, and gets them in menu order by keeping the order of the walk. Picking Edit, for example,
// gives Undo, Cut, Copy, Paste and Find.
std::span<const CCommandInfo> Commands() {
    return table;
}

// Walks the table from the top and returns the first row with this id, or nullptr when there is
// none, so callers have to test the result. Ids must be unique: a second row with the same id
// would still come out of Commands() but could not be found here. Erase, for example, is the
// fourteenth row, reached after eight File and five Edit rows. The loop variable has to stay a
// reference, since the address returned must be that of the table's row and not of a local copy.
const CCommandInfo* FindCommand(int id) {
    for (const CCommandInfo& c : table)
        if (c.id == id)
            return &c;
    return nullptr;
}

int DialogOf(const CCommandInfo& command) {
    if (const Operation* operation = FindMenuOperation(command.id))
        return operation->dialog.id;
    return command.ownDialog;
}

// Returns the array as it stands, zeros included, so a caller has to test an entry for 0 before
// using it as a command, as the CChildFrame constructor does with its own tool bar list. The array
// is static, so the span may be kept.
std::span<const int> MainToolBar() {
    return mainToolBar;
}

} // namespace qtx
