// The script words, their operation codes and argument counts.
#include "script/commandtable.h"

#include "platform/text.h"

namespace qtx {

namespace {

// Words may contain spaces because a line is split at commas only, so "OPE MODE DETECT" arrives
// here as one field.
constexpr ScriptCommand commands[] = {
    {"B", kOpBlank, 2},
    {"R", kOpRead, 2},
    {"V", kOpVerify, 2},
    {"P", kOpProgram, 2},
    {"E", kOpErase, 1},
    {"K", kOpBlockSet, 2},
    {"1", kOpMacroBPV, 2},
    {"2", kOpMacroBP, 2},
    {"3", kOpMacroPV, 2},
    {"4", kOpMacroEBPV, 2},
    {"5", kOpMacroEBP, 2},
    {"6", kOpMacroEPV, 2},
    {"C", kOpChecksum, 2},
    {"F", kOpFill, 3},
    {"M", kOpMove, 3},
    {"S", kOpMemorySet, 3},
    {"D", kOpDump, 2},
    {"X", kOpExchange, 2},
    {"O", kOpRamClear, 0},
    {"L", kOpDownload, 2},
    {"H", kOpUpload, 5},
    {"A", kOpVersion, 0},
    {"Y", kOpBootRead, 2},
    {"N", kOpBootDownload, 1},
    {"I", kOpEnvironmentFile, 1},
    {"Q", kOpQuit, 0},
    {"T", kOpCommunication, 5},
    {"W", kOpProtectWrite, 0},
    {"CR", kOpCustomRead, 1},
    {"CP", kOpCustomProgram, 2},
    {"STATUS", kOpMcuStatus, 0},
    {"BOOT_VERSION", kOpBootVersion, 0},
    {"LOGON", kOpLogOn, 1},
    {"LOGOFF", kOpLogOff, 0},
    {"PAUSE", kOpPause, 0},
    {"RESTART", kOpRestart, 0},
    {"TIMEON", kOpTimeOn, 0},
    {"TIMEOFF", kOpTimeOff, 0},
    {"INC", kOpDataInc, 3},
    {"DEC", kOpDataDec, 3},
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
    // The pointer returned refers to the static table, so it stays valid for the whole program and
    // must not be freed.
    for (const ScriptCommand& command : commands)
        if (EqualNoCase(command.word, word))
            return &command;
    return nullptr;
}

} // namespace qtx
