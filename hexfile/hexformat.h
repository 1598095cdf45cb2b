#pragma once
#include <cstdint>
#include <string_view>

// The two HEX file formats the box reads and writes, and the result words of the file work
// around them (a 32-bit word as the link's: below 0x100 success).
namespace qtx {

enum : std::uint8_t {
    kHexIntel = 0,      // first byte ":"
    kHexMotorola = 1,   // first byte "S"
    kHexUnknown = 0xFF, // anything else, an empty file included
};

enum : std::uint32_t {
    // a line of a file being split is no S-record, or a line of a HEX file is longer than
    // any record (kHexLineLimit)
    kResultHexFormatError = 0x1400,
    kResultFileOpenFailed = 0x400000,  // a HEX or temporary file cannot be opened
    kResultFileWriteFailed = 0x400500, // a write of a HEX file failed (the reason beside it)
    // a verified transfer: the box's Check Sum differs from the file's cells'
    kResultTransferSumMismatch = 0x400600,
    kResultHexKindUnknown = 0x400100, // neither Intel HEX nor S-record
};

// The format of a file by its first line as read (an empty file has none).
std::uint8_t HexFormatOf(std::string_view firstLine);

} // namespace qtx
