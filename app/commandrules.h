#pragma once
#include <cstdint>
#include <optional>

namespace qtx {

class CMcuInfo;

// The command numbers of the application's menus, accelerators and tool bars.
namespace cmd {
// Device and RAM commands
constexpr int Download = 32779, Upload = 32778, EnvironmentSetting = 32836;
constexpr int RamChecksum = 32840, RamFill = 32841, RamMove = 32842, RamClear = 32843;
constexpr int RamExchange = 32848;
constexpr int Erase = 32786, Blank = 32787, Read = 32788, Program = 32789, Verify = 32790;
constexpr int BlockSet = 32791, BootRead = 32849, BootProgram = 32871, BootDownload = 32855;
constexpr int BatchMacro = 32857;
constexpr int MacroBPV = 32837, MacroBP = 32838, MacroPV = 32839;
constexpr int MacroEBPV = 32865, MacroEBP = 32866, MacroEPV = 32867;
constexpr int ChecksumRead = 32891, ChecksumProgram = 32892;
constexpr int DumpRange = 32798;
// Window and application commands
constexpr int DeviceStatusWindow = 32780, SerialStatusWindow = 32802, LogWindow = 32784;
constexpr int DumpWindow = 32796, ScriptWindow = 32847;
constexpr int About = 57664, Exit = 57665;
// Commands only a view handles
constexpr int FileNew = 57600, FileOpen = 57601, FileSave = 57603;
constexpr int PrintSetup = 57606, Print = 57607, PrintPreview = 57609;
constexpr int DumpAddressSetting = 32830;
constexpr int SetRamData = 32832, DumpByte = 32833, DumpWord = 32834, DumpDoubleWord = 32835;
// Edit commands of the text views
constexpr int EditUndo = 57643, EditCut = 57635, EditCopy = 57634, EditPaste = 57637;
constexpr int EditFind = 57636;
// Log window
constexpr int LogOn = 32803, LogOff = 32828;
// Script window
constexpr int ScriptOpen = 32776, ScriptClose = 32777, ScriptRun = 32827, ScriptStep = 32806;
constexpr int ScriptRestart = 32844, ScriptStop = 32846;
// Main tool-bar buttons (each runs the menu command it maps to)
constexpr int ToolDownload = 32872, ToolUpload = 32873, ToolEnvironment = 32874;
constexpr int ToolRamChecksum = 32875, ToolRamFill = 32876, ToolRamClear = 32877;
constexpr int ToolRamExchange = 32878, ToolRamMove = 32879;
constexpr int ToolErase = 32880, ToolProgram = 32881, ToolBlockSet = 32882;
constexpr int ToolBlank = 32883, ToolRead = 32884, ToolVerify = 32885, ToolBootRead = 32886;
constexpr int ToolDumpWindow = 32887, ToolScriptWindow = 32888, ToolLogWindow = 32889;
constexpr int ToolAbout = 32890;
} // namespace cmd

// The menu command a main tool-bar number runs; the number itself when it is none.
int MenuCommandOf(int command);
// The main tool-bar number that runs a menu command; 0 when it has no button.
int ToolButtonOf(int command);

// Whether a device or RAM command may run now, from the document's linkReady and the
// current-device record. Empty for numbers that have no rule here (window commands, view
// commands), which callers decide themselves. Tool-bar numbers have the rule of their menu
// command, except Upload's and Environment setting's buttons, which are always enabled.
std::optional<bool> CommandEnabled(int command, bool linkReady, const CMcuInfo& record);

} // namespace qtx
