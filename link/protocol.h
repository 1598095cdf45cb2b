#pragma once
// The host side's facts about the box's protocol above the frame: command codes, the
// control bytes of the streams, the fixed pauses and where the answer fields lie. They sit
// here, below the reporter and the programmer, because the reporter's keys are these codes
// and the programmer's exchanges send them. The frame itself ("$", "&", CR, LL, checksum) is
// programmerlink.h's; the time-outs come from CProgrammer::CommandTimeout.
#include <cstddef>
#include <cstdint>
#include <iterator>

#include "link/programmerlink.h"

namespace qtx {

// The speeds of RS Communication Set's codes 1 to 6.
inline constexpr std::uint32_t kBaudRates[] = {9600, 19200, 38400, 57600, 115200, 230400};

// The speed of a code; 0 for a code of none.
constexpr std::uint32_t BaudOfCode(std::uint32_t code) {
    return code >= 1 && code <= std::size(kBaudRates) ? kBaudRates[code - 1] : 0;
}

// Command codes of the box (Status and Version are programmerlink.h's); the report keys of
// the reporter use the same numbers.
enum : std::uint8_t {
    kCommandBlank = 0x10,
    kCommandRead = 0x11,
    kCommandVerify = 0x12,
    kCommandErase = 0x13,
    kCommandProgram = 0x14,
    kCommandBlockSet = 0x15,
    kCommandChecksum = 0x20,
    kCommandFill = 0x21,
    kCommandMemorySet = 0x22,
    kCommandMove = 0x23,
    kCommandDump = 0x24,
    kCommandExchange = 0x25,
    kCommandRamClear = 0x27,
    kCommandMcuSet = 0x30,
    kCommandCommunicationSet = 0x31,
    kCommandFirmRewrite = 0x53,
    kCommandFirmReset = 0x55,
    kCommandStop = 0x82,
    kCommandSecretCode = 0x84,
    kCommandBootDownload = 0x85,
    kCommandBootVersion = 0x86,
    kCommandBootRead = 0x87,
    kCommandWriteVoltage = 0x88,
    kCommandMcuStatus = 0x89,
    kCommandBootProgram = 0x8A,
    kCommandPrepareErase = 0x8B,
    kCommandCheckCode = 0x8C,
    kCommandCustomProgram = 0x8D,
    kCommandCustomRead = 0x8E,
    kCommandDownload = 0x90,
    kCommandUpload = 0x92,
    kCommandRamRead = 0x93,
};

// Control bytes of the streams; a response frame starts with the link's kResponseStart.
constexpr char kAck = 0x06;                 // the host asks for the next piece
constexpr char kLineFeed = 0x0A;            // ends an uploaded text line
constexpr char kSub = 0x1A;                 // ends an uploaded text
constexpr char kDownloadLineEnd[] = "\r\r"; // ends every downloaded line
constexpr char kBootLineEnd[] = "\r";       // ends every line of the boot program

// Fixed pauses.
constexpr std::uint32_t kBlockPauseMs = 50;       // between the erases of a block list
constexpr std::uint32_t kSpeedSwitchPauseMs = 30; // before the host follows a speed change
constexpr std::uint32_t kResetPauseMs = 7000;     // the box restarts after Firm Reset
constexpr std::uint32_t kRestartPauseMs = 6000;   // the box restarts after the rewrite
constexpr std::uint32_t kFinalPauseMs = 1000;     // before the update dialog closes

// Addresses, RAM indices and offsets travel in six hex digits; a wider value is refused,
// never cut to another one.
constexpr std::uint32_t kLastAddressField = 0xFFFFFF;
constexpr bool FitsAddressField(std::uint64_t value) {
    return value <= kLastAddressField;
}

// Answer fields beyond the link's (AnswerField, kAnswerLength ... kAnswerValue).
constexpr AnswerField kAnswerByte{9, 2};            // the lock-bit byte
constexpr AnswerField kAnswerDefectAddress{9, 6};   // failing address of a defect
constexpr AnswerField kAnswerDefectData{15, 4};     // found, written or RAM value
constexpr AnswerField kAnswerDefectReadBack{19, 4}; // read-back or ROM value
constexpr AnswerField kAnswerTargetSum{23, 4};      // checksum of Verify, Program, Boot Program
constexpr std::size_t kAnswerDumpCells = 15;        // the Dump's first cell, after a field not used
constexpr std::size_t kAnswerDataBytesBeforeDump = 5; // status word and that field in LL

} // namespace qtx
