// The script interpreter: one line's command run on the document, with the remembered arguments.
#include "script/interpreter.h"

#include "document/document.h"
#include "platform/clock.h"
#include "platform/text.h"
#include "platform/userport.h"

namespace qtx {

namespace {

// A script's white space: what the C library counts as such.
constexpr std::string_view whiteSpace = " \t\n\v\f\r";
// After every line that did something, so the box and the person watching keep up.
constexpr std::uint32_t kLinePauseMs = 250;

// The fields are views into line and must not outlive it, so anything kept longer is copied into a
// string. Only the ends of a field are trimmed: "B, 1000 ,1FFF" gives "B", "1000" and "1FFF",
// while a space inside a word stays.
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
    const Operation* command = FindScriptOperation(fields[0]);
    if (!command)
        return !fields[0].empty() && (fields[0][0] == ';' || fields[0][0] == ':')
                   ? 0
                   : kScriptInvalidCommand;
    if (command->script.maxArguments != 0 && fields.size() - 1 > command->script.maxArguments)
        return kScriptBadArgument;
    return 0;
}

bool CScriptInterpreter::Execute(std::string_view line) {
    stopRequest = false;
    pendingLabel = noLabel;
    Fields fields = SplitFields(line);
    const Operation* command = FindScriptOperation(fields[0]);
    if (!command) {
        if (fields[0].empty() || (fields[0][0] != ';' && fields[0][0] != ':'))
            return Fail(kScriptInvalidCommand);
        Clock().Sleep(kLinePauseMs); // comment or label
        return true;
    }
    Fields args(fields.begin() + 1, fields.end());
    if (command->script.maxArguments != 0 && args.size() > command->script.maxArguments)
        return Fail(kScriptBadArgument);
    args.resize(command->script.maxArguments);
    if (command->refused && command->refused(doc.device))
        return Fail(kScriptRefused);
    if (!Run(*command, args))
        return Fail(kScriptNotExecuted);
    Clock().Sleep(kLinePauseMs);
    return true;
}

// The texts are in the order of the error codes, starting at 2: code 3 reads texts[1], "Argument
// is unjust." A new code needs its text at the matching place and a wider upper limit.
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

// An empty field returns the value this command used last; any other field replaces it, even if
// the operation fails afterwards. After "B,1000,1FFF", the line "B,,2FFF" checks 1000 to 2FFF.
// Values are kept per operation code, so R does not see what B was given.
std::uint32_t CScriptInterpreter::Remembered(std::uint32_t code, std::size_t index,
                                             std::string_view field, unsigned base) {
    std::uint32_t& value = memory[code].numbers[index];
    if (!field.empty())
        value = ReadSignedNumber(field, base);
    return value;
}

OperationArguments CScriptInterpreter::ReadArguments(const Operation& operation,
                                                     const Fields& args) {
    const std::uint32_t code = operation.code;
    CScriptMemory::Arguments& last = memory[code];
    const auto name = [&](std::string_view field) {
        if (!field.empty())
            last.name = field;
        return last.name;
    };
    OperationArguments a;
    switch (operation.script.form) {
    case ArgumentForm::None:
        break;
    case ArgumentForm::RangeAndValue:
        a.third = Remembered(code, 2, args[2]);
        [[fallthrough]];
    case ArgumentForm::Range:
        a.start = Remembered(code, 0, args[0]);
        a.end = Remembered(code, 1, args[1]);
        break;
    case ArgumentForm::CellData: {
        std::uint32_t& address = last.numbers[0];
        if (args[0] == "+")
            ++address;
        else if (args[0] == "-")
            --address;
        else if (!args[0].empty())
            address = ReadSignedNumber(args[0], 16);
        a.start = address;
        a.third = ReadSignedNumber(args[1], 16);
        break;
    }
    case ArgumentForm::Address:
        a.start = Remembered(code, 0, args[0]);
        break;
    case ArgumentForm::AddressAndData:
        a.start = Remembered(code, 0, args[0]);
        a.third = args[1].empty() ? 0xFFFF : ReadSignedNumber(args[1], 16);
        break;
    case ArgumentForm::Counter:
        a.start = Remembered(code, 0, args[0]);
        a.twoCells = !args[1].empty() && (args[1][0] == 'W' || args[1][0] == 'w');
        a.decimal = ReadSignedNumber(args[2], 10) == 10;
        break;
    case ArgumentForm::FileName:
        a.name = name(args[0]);
        break;
    case ArgumentForm::Text:
        a.name = args[0];
        break;
    case ArgumentForm::FileAndOffset:
        a.name = name(args[0]);
        a.third = Remembered(code, 0, args[1]);
        break;
    case ArgumentForm::Upload:
        a.name = name(args[0]);
        a.type = Remembered(code, 0, args[1], 10);
        a.start = Remembered(code, 1, args[2]);
        a.end = Remembered(code, 2, args[3]);
        a.third = Remembered(code, 3, args[4]);
        break;
    case ArgumentForm::BlockAttribute:
        // a table device's blocks are named anew on each line
        if (doc.device.fromInfoFile) {
            a.start = ReadSignedNumber(args[0], 16);
            a.name = args[1];
            break;
        }
        a.start = Remembered(code, 0, args[0]);
        if (!args[1].empty())
            last.letter = args[1][0];
        a.letter = last.letter;
        break;
    case ArgumentForm::LineSettings:
        for (std::size_t i = 0; i < a.line.size(); ++i)
            a.line[i] = Remembered(code, i, args[i], 10);
        break;
    }
    return a;
}

struct CScriptInterpreter::Step {
    std::uint32_t code;
    bool (CScriptInterpreter::*run)(const Fields& args);
};

const CScriptInterpreter::Step CScriptInterpreter::steps[] = {
    {kOpQuit, &CScriptInterpreter::Quit},       {kOpLogOn, &CScriptInterpreter::LogOn},
    {kOpLogOff, &CScriptInterpreter::LogOff},   {kOpPause, &CScriptInterpreter::Pause},
    {kOpRestart, &CScriptInterpreter::Restart}, {kOpGoto, &CScriptInterpreter::Goto},
};

bool CScriptInterpreter::Run(const Operation& operation, const Fields& args) {
    if (!operation.run) {
        for (const Step& step : steps)
            if (step.code == operation.code)
                return (this->*step.run)(args);
        return false;
    }
    OperationArguments arguments = ReadArguments(operation, args);
    if (operation.run(doc, arguments))
        return true;
    if (arguments.rejected)
        doc.WriteLog(std::string(TextOf(kScriptBadArgument)), true);
    return false;
}

bool CScriptInterpreter::Quit(const Fields&) {
    host.CloseMainWindow();
    return true;
}

bool CScriptInterpreter::Pause(const Fields&) {
    doc.WriteLog(" Push Enter key!\n", true);
    stopRequest = host.Pause() == PauseKey::Escape;
    return true;
}

// RESTART is a reserved word without an operation: it always fails.
bool CScriptInterpreter::Restart(const Fields&) {
    return false;
}

bool CScriptInterpreter::Goto(const Fields& args) {
    if (args[0].empty())
        return false;
    pendingLabel = args[0];
    return true;
}

bool CScriptInterpreter::LogOn(const Fields& args) {
    std::string error;
    if (!host.LogOn(std::string(args[0]), error)) {
        if (!error.empty())
            UserPort().ShowMessage(error, "Error:", MessageIcon::Error, MessageButtons::Ok);
        doc.WriteLog("Failed in setting of log file.", true);
        return false;
    }
    doc.WriteLog("", true);
    return true;
}

bool CScriptInterpreter::LogOff(const Fields&) {
    if (!host.LogOff()) {
        doc.WriteLog("Log file is not opened.", true);
        return false;
    }
    doc.WriteLog("", true);
    return true;
}

} // namespace qtx
