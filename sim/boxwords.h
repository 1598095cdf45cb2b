#pragma once
// What the box's own sources share and nothing outside them uses: the control bytes, the
// status words it answers, and the reading of request fields and writing of answer fields.
#include "sim/hexcodec.h"
#include "sim/simbox.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

namespace qtx::sim {

constexpr std::uint8_t kAck = 0x06;
constexpr std::uint8_t kSub = 0x1A;
constexpr std::int64_t kMs = 1000000; // box time is in nanoseconds

// Status words the box answers (class in the high byte).
enum : std::uint16_t {
    kOk = 0x0000,
    kCharacterError = 0x1100,
    kRecordCharacterError = 0x1101,
    kTypeError = 0x1200,
    kFrameChecksumError = 0x1300,
    kRecordChecksumError = 0x1301,
    kFrameLengthError = 0x1400,
    kPayloadLengthError = 0x1401,
    kRecordFormatError = 0x1402,
    kWrongRecordKind = 0x1403,
    kNoFirmwareImage = 0x1404,
    kBadParameter = 0x2000,
    kStartOutOfRange = 0x2001,
    kEndOutOfRange = 0x2002,
    kRecordOutsideRam = 0x2003,
    kEndBelowStart = 0x2004,
    kNotSupported = 0x4101,
    kWriteDefect = 0x5001,
    kVerifyDefect = 0x5101,
    kBlankDefect = 0x5201,
    kEraseError = 0x5301,
    kEraseImpossible = 0x5401,
    kIdCollationError = 0x8201,
    kIdUncollated = 0x8301,
    kBootSumMismatch = 0x8401,
};

// Appends `value` as `bytes` bytes, high first.
inline void Put(std::vector<std::uint8_t>& data, std::uint32_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i)
        data.push_back(std::uint8_t(value >> (8 * i)));
}

// Data types 0 and 1 keep a word per cell, the others a byte.
inline bool WordCells(std::uint8_t dataType) {
    return dataType <= 1;
}

// The payload of a request, read field by field.
struct CSimBox::CFields {
    std::string_view text;
    std::size_t pos = 0;
    std::uint32_t Take(std::size_t digits) {
        std::uint32_t value = 0;
        ReadHex(text, pos, digits, value);
        pos += digits;
        return value;
    }
    std::size_t Left() const { return text.size() - std::min(pos, text.size()); }
};

} // namespace qtx::sim
