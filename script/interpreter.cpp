// The script interpreter: one line's command run on the document, with the remembered arguments.
#include "script/interpreter.h"

#include <cctype>

#include "app/dumpjob.h"
#include "devinfo/environment.h"
#include "devinfo/profilestore.h"
#include "document/bootfile.h"
#include "document/document.h"
#include "platform/clock.h"
#include "platform/text.h"
#include "platform/userport.h"
#include "programmer/programmer.h"
#include "report/resultreporter.h"

namespace qtx {

namespace {

// A script's white space: what the C library counts as such.
constexpr std::string_view whiteSpace = " \t\n\v\f\r";
// After every line that did something, so the box and the person watching keep up.
constexpr std::uint32_t kLinePauseMs = 250;

constexpr std::uint32_t kSpeeds[] = {9600, 19200, 38400, 57600, 115200, 230400};

std::vector<std::string_view> SplitFields(std::string_view line) {
    std::vector<std::string_view> fields = Split(line, ',');
    for (std::string_view& field : fields)
        field = Trim(field, whiteSpace);
    return fields;
}

} // namespace

CScriptMemory::CScriptMemory() {
    // T: 9600 bit/s, 8 data bits, no parity, two stop bits, not the default.
    remembered[kOpCommunication].numbers = {1, 8, 0, 2, 0};
}

bool CScriptInterpreter::Fail(int code) {
    error = code;
    return false;
}

int CScriptInterpreter::Check(std::string_view line) {
    const std::vector<std::string_view> fields = SplitFields(line);
    const ScriptCommand* command = FindScriptCommand(fields[0]);
    if (!command)
        return !fields[0].empty() && (fields[0][0] == ';' || fields[0][0] == ':')
                   ? 0
                   : kScriptInvalidCommand;
    if (command->maxArguments != 0 && fields.size() - 1 > command->maxArguments)
        return kScriptBadArgument;
    return 0;
}

bool CScriptInterpreter::Execute(std::string_view line) {
    stopRequest = false;
    pendingLabel = noLabel;
    Fields fields = SplitFields(line);
    const ScriptCommand* command = FindScriptCommand(fields[0]);
    if (!command) {
        if (fields[0].empty() || (fields[0][0] != ';' && fields[0][0] != ':'))
            return Fail(kScriptInvalidCommand);
        Clock().Sleep(kLinePauseMs); // comment or label
        return true;
    }
    Fields args(fields.begin() + 1, fields.end());
    if (command->maxArguments != 0 && args.size() > command->maxArguments)
        return Fail(kScriptBadArgument);
    args.resize(command->maxArguments);
    if (Refused(command->code))
        return Fail(kScriptRefused);
    if (!Run(*command, args))
        return Fail(kScriptNotExecuted);
    Clock().Sleep(kLinePauseMs);
    return true;
}

std::string_view CScriptInterpreter::TextOf(int code) {
    static constexpr std::string_view texts[] = {"The invalid command is appointed.",
                                                 "Argument is unjust.", "Command is not executed.",
                                                 "The invalid command is selected."};
    if (code >= kScriptInvalidCommand && code <= kScriptRefused)
        return texts[code - kScriptInvalidCommand];
    return {};
}

int CScriptInterpreter::ErrorText(std::string& out) const {
    if (const std::string_view text = TextOf(error); !text.empty())
        out = text;
    return error;
}

bool CScriptInterpreter::Refused(std::uint32_t code) const {
    const CMcuInfo& device = doc.device;
    switch (code) {
    case kOpProgram:
        return device.bootProgramCmd != 0;
    case kOpMacroEBPV:
    case kOpMacroEBP:
    case kOpMacroEPV:
        return device.eraseCmd == 0;
    case kOpErase:
        return device.eraseCmd == 0 || device.bootProgramCmd != 0;
    case kOpBlockSet:
        return device.blockSetCmd == 0;
    case kOpExchange:
        return device.exchangeCmd == 0;
    case kOpBootRead:
        return device.bootReadCmd == 0;
    case kOpBootDownload:
        return device.bootDownloadCmd == 0;
    case kOpCustomRead:
        return !device.fromInfoFile || device.readParam > 1;
    case kOpCustomProgram:
        return !device.fromInfoFile || device.programParam > 1;
    case kOpProtectWrite:
        return device.protectBitWrite == 0 ||
               (device.protectTypeSetting == 1 && device.protectStatusSetting == 0);
    case kOpEnvironmentFile:
        return device.passwordAttr != 0;
    default:
        return false;
    }
}

std::uint32_t CScriptInterpreter::Remembered(std::uint32_t code, std::size_t index,
                                             std::string_view field, unsigned base) {
    std::uint32_t& value = memory[code].numbers[index];
    if (!field.empty())
        value = ReadSignedNumber(field, base);
    return value;
}

bool CScriptInterpreter::Range(std::uint32_t code, const Fields& args, std::uint32_t& start,
                               std::uint32_t& end) {
    start = Remembered(code, 0, args[0]);
    end = Remembered(code, 1, args[1]);
    return true;
}

bool CScriptInterpreter::Run(const ScriptCommand& command, const Fields& args) {
    const std::uint32_t code = command.code;
    CScriptMemory::Arguments& last = memory[code];
    std::uint32_t start = 0, end = 0;
    switch (code) {
    case kOpBlank:
    case kOpRead:
    case kOpVerify:
    case kOpProgram:
    case kOpMacroBPV:
    case kOpMacroBP:
    case kOpMacroPV:
    case kOpMacroEBPV:
    case kOpMacroEBP:
    case kOpMacroEPV:
    case kOpChecksum:
    case kOpExchange:
        Range(code, args, start, end);
        return RangeOperation(code, start, end);
    case kOpBootRead:
        Range(code, args, start, end);
        return doc.BootRead(start, end, true);
    case kOpBootDownload:
        if (!args[0].empty())
            last.name = args[0];
        return BootDownload(last.name);
    case kOpErase:
        return Erase(args[0]);
    case kOpBlockSet:
        return BlockSet(args);
    case kOpProtectWrite:
        return doc.ProtectBitWrite(true);
    case kOpCustomRead:
        return doc.CustomRead(Remembered(code, 0, args[0]), true);
    case kOpCustomProgram: {
        const std::uint32_t address = Remembered(code, 0, args[0]);
        return doc.CustomProgram(address, args[1].empty() ? 0xFFFF : ReadSignedNumber(args[1], 16),
                                 true);
    }
    case kOpFill:
    case kOpMove: {
        Range(code, args, start, end);
        const std::uint32_t third = Remembered(code, 2, args[2]);
        return code == kOpFill ? doc.RamFill(start, end, third, true)
                               : doc.RamMove(start, end, third, true);
    }
    case kOpMemorySet: {
        std::uint32_t& address = last.numbers[0];
        if (args[0] == "+")
            ++address;
        else if (args[0] == "-")
            --address;
        else if (!args[0].empty())
            address = ReadSignedNumber(args[0], 16);
        const std::uint16_t cell = static_cast<std::uint16_t>(ReadSignedNumber(args[1], 16));
        return doc.RamMemorySet(address, std::span(&cell, 1), true);
    }
    case kOpRamClear:
        if (doc.device.mapKind == 0)
            return doc.RamClear(true);
        return doc.RamClearRange(0, doc.device.mapKind == 1 ? 0x3FFFF : 0x7FFFF, true);
    case kOpDataInc:
    case kOpDataDec: {
        const std::uint32_t address = Remembered(code, 0, args[0]);
        const bool twoCells = !args[1].empty() && (args[1][0] == 'W' || args[1][0] == 'w');
        const bool decimal = ReadSignedNumber(args[2], 10) == 10;
        return code == kOpDataInc ? doc.RamDataInc(address, twoCells, decimal)
                                  : doc.RamDataDec(address, twoCells, decimal);
    }
    case kOpDump:
        Range(code, args, start, end);
        return DumpToLog(doc, start, end, true, true);
    case kOpDownload: {
        if (!args[0].empty())
            last.name = args[0];
        const std::uint32_t offset = Remembered(code, 0, args[1]);
        return doc.DownloadHex(last.name, offset, true, true);
    }
    case kOpUpload: {
        if (!args[0].empty())
            last.name = args[0];
        const auto type = static_cast<std::uint8_t>(Remembered(code, 0, args[1], 10));
        start = Remembered(code, 1, args[2]);
        end = Remembered(code, 2, args[3]);
        const std::uint32_t offset = Remembered(code, 3, args[4]);
        return doc.UploadHex(last.name, start, end, offset, type, true, true);
    }
    case kOpVersion: {
        std::string monitor;
        const bool ok = doc.link.Version(true, doc.model1M, monitor);
        doc.FlushReport(true);
        return ok;
    }
    case kOpMcuStatus: {
        std::uint32_t status = 0;
        const bool ok = doc.link.McuStatus(status);
        doc.FlushReport(true);
        return ok;
    }
    case kOpBootVersion: {
        std::string version;
        const bool ok = doc.link.BootVersion(0, version);
        doc.FlushReport(true);
        if (ok)
            doc.UpdateAllViews(kHintRamChanged);
        return ok;
    }
    case kOpEnvironmentFile:
        return doc.LoadEnvironmentFile(std::string(args[0]));
    case kOpQuit:
        host.CloseMainWindow();
        return true;
    case kOpCommunication:
        return Communication(args);
    case kOpLogOn:
        return LogOn(args[0]);
    case kOpLogOff:
        return LogOff();
    case kOpPause:
        doc.WriteLog(" Push Enter key!\n", true);
        stopRequest = host.Pause() == PauseKey::Escape;
        return true;
    case kOpRestart:
        return false;
    case kOpTimeOn:
    case kOpTimeOff:
        doc.device.showTime = code == kOpTimeOn;
        return true;
    case kOpVccRoundUp:
        doc.vccRoundUp = true;
        return true;
    case kOpGoto:
        if (args[0].empty())
            return false;
        pendingLabel = args[0];
        return true;
    case kOpDisregard:
    case kOpDetect:
        doc.device.scriptDetectMode = code == kOpDetect;
        return true;
    case kOpErrorRestart:
        doc.device.scriptErrorRestart = 1;
        return true;
    default:
        return false;
    }
}

bool CScriptInterpreter::RangeOperation(std::uint32_t code, std::uint32_t start,
                                        std::uint32_t end) {
    using Operation = bool (CWinQTXDoc::*)(std::uint32_t, std::uint32_t, bool);
    static const std::map<std::uint32_t, Operation> operations = {
        {kOpBlank, &CWinQTXDoc::BlankCheck},     {kOpRead, &CWinQTXDoc::ReadTarget},
        {kOpVerify, &CWinQTXDoc::VerifyTarget},  {kOpProgram, &CWinQTXDoc::ProgramTarget},
        {kOpMacroBPV, &CWinQTXDoc::MacroBPV},    {kOpMacroBP, &CWinQTXDoc::MacroBP},
        {kOpMacroPV, &CWinQTXDoc::MacroPV},      {kOpMacroEBPV, &CWinQTXDoc::MacroEBPV},
        {kOpMacroEBP, &CWinQTXDoc::MacroEBP},    {kOpMacroEPV, &CWinQTXDoc::MacroEPV},
        {kOpChecksum, &CWinQTXDoc::RamChecksum}, {kOpExchange, &CWinQTXDoc::RamExchange},
    };
    return (doc.*operations.at(code))(start, end, true);
}

bool CScriptInterpreter::BootDownload(const std::string& name) {
    CBootFile file;
    // The name is opened as written: relative to the folder the program was started in.
    if (const std::uint32_t loaded = LoadBootFile(name, file); !Succeeded(loaded)) {
        doc.link.result = loaded;
        theReporter.ReportBootDownload(loaded, {});
        doc.FlushReport(true);
        return false;
    }
    return doc.BootDownloadFile(file, {true, true}, true);
}

bool CScriptInterpreter::AddressNotFound() {
    doc.WriteLog(" The address appointment is not correct.", true);
    return false;
}

bool CScriptInterpreter::Erase(std::string_view selector) {
    const CMcuInfo& device = doc.device;
    if (device.fromInfoFile) {
        if (selector.empty()) {
            if (device.eraseInfo.empty())
                return doc.EraseWhole(device.startAddress, true);
            switch (device.eraseInfo.front().kind) {
            case kEraseInfoWhole:
            case kEraseInfoRange:
            case kEraseInfoNamed:
                return doc.EraseChoice(0);
            default:
                return AddressNotFound();
            }
        }
        const std::uint32_t start = ReadSignedNumber(selector, 16);
        for (std::size_t i = 0; i < device.eraseInfo.size(); ++i)
            if (device.eraseInfo[i].kind == kEraseInfoBlock && device.eraseInfo[i].start == start)
                return doc.EraseChoice(i);
        return AddressNotFound();
    }
    if (selector.empty())
        return device.eraseOption2 ? doc.EraseBlocks(device.eraseAreas, true)
                                   : doc.EraseWhole(device.startAddress, true);
    // A name that begins with no digit would read as address 0 and erase that block.
    const bool isAddress = std::isxdigit(static_cast<unsigned char>(selector[0]));
    const std::uint32_t start = ReadSignedNumber(selector, 16);
    const std::string name = "All Erase (" + std::string(selector) + ")";
    for (std::size_t i = 0; i < device.eraseAreas.size(); ++i) {
        const EraseArea& area = device.eraseAreas[i];
        const bool block = area.rangeText != kWholeEraseText;
        if ((isAddress && block && area.start == start) || EqualNoCase(area.label, name))
            return doc.EraseChoice(i);
    }
    return AddressNotFound();
}

bool CScriptInterpreter::BlockSet(const Fields& args) {
    const CMcuInfo& device = doc.device;
    auto badAttribute = [&] {
        error = kScriptBadArgument;
        std::string text;
        ErrorText(text);
        doc.WriteLog(text, true);
        return false;
    };
    if (device.fromInfoFile) {
        const std::uint32_t address = ReadSignedNumber(args[0], 16);
        const std::string_view attribute = args[1].empty() ? "R" : args[1];
        const bool lock = EqualNoCase(attribute, "R");
        if (!lock && !EqualNoCase(attribute, "W"))
            return badAttribute();
        for (const BlockInfoEntry& block : device.blockInfo)
            if (block.start == address)
                return doc.BlockWrite(block.start, block.end, block.address, lock ? 1 : 0, true);
        return badAttribute();
    }
    CScriptMemory::Arguments& last = memory[kOpBlockSet];
    const std::uint32_t address = Remembered(kOpBlockSet, 0, args[0]);
    if (!args[1].empty())
        last.letter = args[1][0];
    std::vector<EraseArea> blocks;
    device.EraseChoices(blocks);
    for (const EraseArea& block : blocks) {
        if (block.start != address)
            continue;
        const char attribute =
            static_cast<char>(std::toupper(static_cast<unsigned char>(last.letter)));
        if (attribute != 'R' && attribute != 'W')
            return badAttribute();
        return doc.BlockWrite(block.start, block.end, block.extra, attribute == 'R' ? 1 : 0, true);
    }
    return AddressNotFound();
}

bool CScriptInterpreter::Communication(const Fields& args) {
    const std::uint32_t code = kOpCommunication;
    std::uint32_t values[5];
    for (std::size_t i = 0; i < 5; ++i)
        values[i] = Remembered(code, i, args[i], 10);
    const std::uint32_t baud =
        values[0] >= 1 && values[0] <= std::size(kSpeeds) ? kSpeeds[values[0] - 1] : kSpeeds[0];
    const std::uint8_t byteSize = values[1] == 1 ? 7 : 8;
    const std::uint8_t parity = values[2] <= 2 ? static_cast<std::uint8_t>(values[2]) : 0;
    const std::uint8_t stopBits = values[3] == 1 ? 0 : 2;
    if (!doc.CommunicationSet(doc.link.PortNumber(), baud, byteSize, parity, stopBits, 7000, true))
        return false;
    CEnvironment& environment = Environment();
    environment.baudRate = static_cast<int>(baud);
    if (values[4] != 0) { // as the Environment Setting dialog's OK saves it
        CProfileStore& profile = CProfileStore::Instance();
        profile.SaveEnvironment(environment, 0, 0);
        profile.SaveEnvironment(environment, doc.device.unitNo, doc.device.deviceNo);
    }
    return true;
}

bool CScriptInterpreter::LogOn(std::string_view name) {
    std::string error;
    if (!host.LogOn(std::string(name), error)) {
        if (!error.empty())
            UserPort().ShowMessage(error, "Error:", MessageIcon::Error, MessageButtons::Ok);
        doc.WriteLog("Failed in setting of log file.", true);
        return false;
    }
    doc.WriteLog("", true);
    return true;
}

bool CScriptInterpreter::LogOff() {
    if (!host.LogOff()) {
        doc.WriteLog("Log file is not opened.", true);
        return false;
    }
    doc.WriteLog("", true);
    return true;
}

} // namespace qtx
