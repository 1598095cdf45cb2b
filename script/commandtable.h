#pragma once
#include <cstdint>
#include <span>
#include <string_view>

namespace qtx {

// Operation codes of the script commands; most are also the report and form codes of the
// same operation.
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

struct ScriptCommand {
    std::string_view word;
    std::uint32_t code;
    std::size_t maxArguments; // 0: arguments are ignored
};

// The commands a script line can name, in lookup order.
std::span<const ScriptCommand> ScriptCommands();
// The row of a command word, compared without regard to case; nullptr when there is none.
const ScriptCommand* FindScriptCommand(std::string_view word);

} // namespace qtx
