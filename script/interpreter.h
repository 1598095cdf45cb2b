#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "app/operationcatalogue.h"
#include "script/scripthost.h"

namespace qtx {

class CWinQTXDoc;

// Error codes of a failed script line.
enum : int {
    kScriptInvalidCommand = 2,
    kScriptBadArgument = 3,
    kScriptNotExecuted = 4,
    kScriptRefused = 5,
};

// The arguments each command used last, shared by every interpreter of the program and
// never saved. A fresh store holds zeros and empty names.
class CScriptMemory {
public:
    struct Arguments {
        std::array<std::uint32_t, 5> numbers{};
        std::string name;
        char letter = '\0'; // K's attribute on basic devices
    };
    CScriptMemory();
    Arguments& operator[](std::uint32_t code) { return remembered[code]; }

private:
    std::map<std::uint32_t, Arguments> remembered;
};

// Carries out one script line on the document.
class CScriptInterpreter {
public:
    static constexpr std::string_view noLabel = "NONE";

    CScriptInterpreter(CWinQTXDoc& doc, CScriptMemory& memory, CScriptHost& host)
        : doc(doc), memory(memory), host(host) {}

    // line: stripped of leading white space and not empty. False leaves the error code.
    bool Execute(std::string_view line);
    // Puts the current error's text into out and returns the code; a code without a text
    // leaves out unchanged.
    int ErrorText(std::string& out) const;

    int ErrorCode() const { return error; }
    bool StopRequested() const { return stopRequest; }
    const std::string& PendingLabel() const { return pendingLabel; }

    // The text of an error code; empty for a code without one.
    static std::string_view TextOf(int code);
    // How a line would be classified without a device: 0 when it would run, else 2 or 3.
    static int Check(std::string_view line);

private:
    using Fields = std::vector<std::string_view>;

    bool Fail(int code);
    bool Run(const Operation& operation, const Fields& args);
    // The line's fields as the operation's arguments, by its argument form.
    OperationArguments ReadArguments(const Operation& operation, const Fields& args);
    std::uint32_t Remembered(std::uint32_t code, std::size_t index, std::string_view field,
                             unsigned base = 16);
    // The steps the interpreter carries out itself.
    struct Step;
    static const Step steps[];
    bool Quit(const Fields& args);
    bool LogOn(const Fields& args);
    bool LogOff(const Fields& args);
    bool Pause(const Fields& args);
    bool Restart(const Fields& args);
    bool Goto(const Fields& args);

    CWinQTXDoc& doc;
    CScriptMemory& memory;
    CScriptHost& host;
    int error = 0;
    bool stopRequest = false;
    std::string pendingLabel{noLabel};
};

} // namespace qtx
