#include "script/commandtable.h"

#include "platform/text.h"

namespace qtx {

namespace {

// Only commands whose operation the document offers are here; a word without a row is an
// invalid command.
constexpr ScriptCommand commands[] = {
    {"D", kOpDump, 2},
    {"L", kOpDownload, 2},
    {"H", kOpUpload, 5},
    {"A", kOpVersion, 0},
    {"Q", kOpQuit, 0},
    {"T", kOpCommunication, 5},
    {"STATUS", kOpMcuStatus, 0},
    {"BOOT_VERSION", kOpBootVersion, 0},
    {"LOGON", kOpLogOn, 1},
    {"LOGOFF", kOpLogOff, 0},
    {"PAUSE", kOpPause, 0},
    {"RESTART", kOpRestart, 0},
    {"TIMEON", kOpTimeOn, 0},
    {"TIMEOFF", kOpTimeOff, 0},
    {"VCC_ROUND_UP", kOpVccRoundUp, 0},
    {"GOTO", kOpGoto, 1},
    {"OPE MODE DISREGARD", kOpDisregard, 0},
    {"OPE MODE DETECT", kOpDetect, 0},
    {"ERROR RESTART", kOpErrorRestart, 0},
};

} // namespace

std::span<const ScriptCommand> ScriptCommands() {
    return commands;
}

const ScriptCommand* FindScriptCommand(std::string_view word) {
    for (const ScriptCommand& command : commands)
        if (EqualNoCase(command.word, word))
            return &command;
    return nullptr;
}

} // namespace qtx
