#pragma once
// The operation catalogue: one row per user-visible operation, read by the script
// interpreter, the enable rules of the menus, the desktop program's command table and its
// operation dialogs and the script window's insert forms.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace qtx {

class CMcuInfo;
class CWinQTXDoc;

// Operation codes: the keys of the script's remembered arguments; most are also the report
// and form codes of the same operation.
enum : std::uint32_t {
    kOpBlank = 16,
    kOpRead = 17,
    kOpVerify = 18,
    kOpErase = 19,
    kOpProgram = 20,
    kOpBlockSet = 21,
    kOpChecksum = 32,
    kOpFill = 33,
    kOpMemorySet = 34,
    kOpMove = 35,
    kOpDump = 36,
    kOpExchange = 37,
    kOpRamClear = 39,
    kOpEnvironment = 48,
    kOpCommunication = 49,
    kOpVersion = 131,
    kOpBootDownload = 133,
    kOpBootVersion = 134,
    kOpBootRead = 135,
    kOpMcuStatus = 137,
    kOpProtectWrite = 141,
    kOpDownload = 144,
    kOpUpload = 146,
    kOpMacroBPV = 256,
    kOpMacroBP = 257,
    kOpMacroPV = 258,
    kOpMacroEBPV = 259,
    kOpMacroEBP = 260,
    kOpMacroEPV = 261,
    kOpQuit = 272,
    kOpEnvironmentFile = 290,
    kOpCustomRead = 291,
    kOpCustomProgram = 292,
    kOpLogOn = 768,
    kOpLogOff = 769,
    kOpPause = 1025,
    kOpDisregard = 1026,
    kOpDetect = 1027,
    kOpErrorRestart = 1028,
    kOpTimeOn = 1280,
    kOpTimeOff = 1281,
    kOpDataInc = 1282,
    kOpDataDec = 1283,
    kOpVccRoundUp = 1284,
    kOpGoto = 1285,
    kOpRestart = 1286,
};

// What an operation is given, from a script line or a dialog's fields.
struct OperationArguments {
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    std::uint32_t third = 0; // Fill's data, Move's destination, a HEX offset, a cell's data
    std::uint32_t type = 0;  // Upload's HEX type
    std::array<std::uint32_t, 5> line{}; // Communication Set: speed, size, parity, stop, save
    std::string name;      // a file name; Erase's selector; Block Set's attribute as written
    char letter = '\0';    // Block Set's remembered attribute on basic devices
    bool twoCells = false; // a counter of two cells
    bool decimal = false;  // a decimal counter
    // Out: the operation refused one of its arguments (and did nothing).
    bool rejected = false;
};

// How a script line's fields become the arguments (hexadecimal unless said otherwise;
// "remembered": an empty field takes the value the operation had last).
enum class ArgumentForm {
    None,
    Range,          // start, end: remembered
    RangeAndValue,  // start, end, third: remembered
    CellData,       // start: an address, "+" or "-", remembered; third: the data
    Address,        // start: remembered
    AddressAndData, // start: remembered; third: the data, 0xFFFF when empty
    Counter,        // start: remembered; "W" two cells; 10 a decimal counter
    FileName,       // name: remembered
    Text,           // name: the field as it stands
    FileAndOffset,  // name, third: remembered
    Upload,         // name, type (decimal), start, end, third: remembered
    BlockAttribute, // start (remembered on basic devices), name and letter
    LineSettings,   // line: five decimal numbers, remembered
};

struct ScriptSyntax {
    std::string_view word;        // compared without regard to case; empty: no script word
    std::size_t maxArguments = 0; // 0: arguments are ignored
    ArgumentForm form = ArgumentForm::None;
};

// The dialog a menu command opens.
enum class DialogKind {
    None,
    Range,
    Erase,
    Download,
    Upload,
    BlockSet,
    BootDownload,
    BatchMacro,
    Environment
};

struct DialogInfo {
    DialogKind kind = DialogKind::None;
    int id = 0; // its resource number
};

// What the enable rules are given: the document's linkReady and its current-device record.
struct CommandState {
    bool link;
    const CMcuInfo& device;

    bool DeviceFound() const;
    bool IdCleared() const;
    bool UnitFound() const;
    bool FromInfoFile() const;
    // "+W if M": a device with map information needs the map written first.
    bool MapOk() const;
    // basic: link, device found, the device's command, ID cleared / table: link, the command
    bool Family(bool command) const;
};

using OperationEntry = bool (*)(CWinQTXDoc& doc, OperationArguments& arguments);
using EnableRule = bool (*)(const CommandState& state);
using ScriptRefusal = bool (*)(const CMcuInfo& record);
using FormRule = bool (*)(const CMcuInfo& record);

// Keys of the Erase form: the two erase report codes.
inline constexpr std::uint32_t kFormEraseWhole = 0x100013;
inline constexpr std::uint32_t kFormEraseBlock = 0x110013;

struct FormText {
    std::string_view command;          // inserted first; empty: no form
    std::string_view argumentTemplate; // inserted after it and selected; may be empty
};

// What the script window inserts for an operation.
struct InsertForm {
    int command = 0; // the script window's form command that asks for it; 0: none
    FormText text{}; // keyed by key, or by the row's code when key is 0
    std::uint32_t key = 0;
    FormText blockText{}; // on a device whose blocks can be set, when given (Erase)
    std::uint32_t blockKey = 0;
    FormRule available = nullptr; // the form command is enabled on the device; nullptr: always
};

// A form as the script window inserts it on one device.
struct CommandForm {
    int commandId;      // the form command that asks for it; 0 for none
    std::uint32_t code; // the key of the form
    std::string_view command;
    std::string_view argumentTemplate;
};

struct Operation {
    std::uint32_t code = 0; // kOp...; 0: only a menu reaches it
    int command = 0;        // the menu command number (cmd::...); 0: none
    ScriptSyntax script{};
    // The document entry. nullptr: the script interpreter steers the run itself (PAUSE,
    // GOTO, ...), or the dialog carries the operation out (Batch Macro, Environment).
    OperationEntry run = nullptr;
    EnableRule enabled = nullptr;    // the menu command's rule; nullptr: no menu command
    ScriptRefusal refused = nullptr; // a script line is refused on the device; nullptr: never
    DialogInfo dialog{};
    InsertForm form{};
};

std::span<const Operation> Operations();
// nullptr when no row has it.
const Operation* FindOperation(std::uint32_t code);
const Operation* FindMenuOperation(int command);
const Operation* FindScriptOperation(std::string_view word);
// The row whose insert form the script window's form command asks for.
const Operation* FindFormOperation(int formCommand);
// The row's form on the device: Erase takes a block address only where blocks can be set.
std::optional<CommandForm> FormOn(const Operation& operation, const CMcuInfo& record);
// The form keyed by code (either Erase key gives the device's Erase form).
std::optional<CommandForm> FindCommandForm(std::uint32_t code, const CMcuInfo& record);
bool FormAvailable(const Operation& operation, const CMcuInfo& record);

} // namespace qtx
