#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/textfile.h"

// Writing HEX records as the host formats an upload: one record's bytes at a time.
namespace qtx {

// The end record of the data records S1, S2 or S3 (dataType 1, 2, 3): S9, S8, S7.
std::string_view MotorolaEndRecord(int dataType);

// Intel HEX: an extended segment record before the first record and wherever the records
// enter the next 64 KiB, data records, the end record. S-records: S1, S2 or S3 by each
// record's own address, no S0, and S7, S8, S9 in this order for the types written.
// Upper-case digits; the writer ends every line with CR LF.
class CHexRecordWriter {
public:
    static constexpr std::uint32_t kRecordBytes = 16;
    static constexpr std::uint32_t kIntelReach = 0x100000; // what segment records address

    CHexRecordWriter(CTextWriter& out, std::uint8_t format) : out(out), format(format) {}

    // The bytes of the record at address when the data ends at last: up to the next 16-byte
    // boundary. Wide arithmetic, so that a range up to the top of the addresses ends.
    static std::uint32_t RecordLength(std::uint64_t address, std::uint64_t last);

    // One data record (at most 16 bytes). False when the file cannot take it: a write
    // error of the file, or an Intel address beyond the segment records' reach.
    bool Record(std::uint32_t address, std::span<const std::uint8_t> bytes);
    // The end records; Record may not follow.
    bool Finish();

private:
    void Byte(std::uint8_t value);
    void Field(std::uint32_t value, int bytes);
    bool IntelLine(std::uint8_t type, std::uint16_t address, std::span<const std::uint8_t> data);
    bool MotorolaLine(char type, std::uint32_t address, std::span<const std::uint8_t> data);

    CTextWriter& out;
    std::uint8_t format;
    std::string line;  // reused for every record
    unsigned sum = 0;  // of the bytes in line since the type
    long segment = -1; // Intel: the 64 KiB the last segment record chose
    bool used[3] = {}; // S1, S2, S3 written
};

} // namespace qtx
