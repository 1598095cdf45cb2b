#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

// Decoding of single Intel HEX and Motorola S-record lines. The host's one decoder: the
// upload check, the boot program file and our tests read records through it.
namespace qtx {

enum class RecordFault {
    None,
    Empty,     // nothing but a line end
    Start,     // neither ":" nor "S" first, or another format than the file's
    Character, // a field that is not hexadecimal
    Length,    // the count disagrees with the line's length
    Checksum,
    Type, // a record type the format does not have
    Shape // a record type with a count or address that type cannot have
};

enum class RecordKind { Data, End, Address, Other };

struct CHexRecord {
    std::uint8_t format = 0; // kHexIntel or kHexMotorola
    std::uint8_t type = 0;   // Intel 0x00..0x05, S-record 0..9
    RecordKind kind = RecordKind::Other;
    // Data: the absolute address of the first byte (Intel: with the base of the last 02 or
    // 04 record); Address and End: the address field (Intel 02/04: the new base).
    std::uint32_t address = 0;
    std::vector<std::uint8_t> bytes; // data bytes (Intel 02..05: the field's bytes)
};

// Decodes the records of one file in order; an Intel file's 02 and 04 records set the base
// of the data records after them. A CR or LF at the end of a line is ignored.
class CHexDecoder {
public:
    // format: kHexIntel or kHexMotorola; kHexUnknown takes the format of each line.
    explicit CHexDecoder(std::uint8_t format = 0xFF) : format(format) {}

    RecordFault Decode(std::string_view line, CHexRecord& record);

private:
    std::uint8_t format;
    std::uint32_t intelBase = 0;
};

// The upload's check of a line as received: a record of either format whose characters,
// count and checksum agree.
bool RecordSound(std::string_view line);

// The text upload's check of a line as the box sent it: only what a character lost or
// changed on the wire would break, the record's own count and checksum. Digits of either
// case, blanks after the record and an empty line pass; the line is stored as it came.
bool UploadedLineIntact(std::string_view line);

} // namespace qtx
