// The record writer of host-formatted uploads, Intel and Motorola lines.
#include "hexfile/hexwriter.h"

#include <algorithm>

#include "hexfile/hexformat.h"

namespace qtx {
namespace {
constexpr char kDigits[] = "0123456789ABCDEF";
}

// dataType must be 1, 2 or 3, since it indexes the table unchecked. Each end record's zero address
// is as wide as the address of the data records it closes.
std::string_view MotorolaEndRecord(int dataType) {
    static constexpr std::string_view kEnds[] = {"S9030000FC", "S804000000FB", "S70500000000FA"};
    return kEnds[dataType - 1];
}

std::uint32_t CHexRecordWriter::RecordLength(std::uint64_t address, std::uint64_t last) {
    // Setting the low four bits and adding 1 gives the next multiple of 16. From 0x1234 that is
    // 0x1240, so 12 bytes; with last at 0x1236, which is included, only 3. address must not exceed
    // last.
    const std::uint64_t boundary = (address | (kRecordBytes - 1)) + 1;
    return static_cast<std::uint32_t>(std::min(boundary, last + 1) - address);
}

// Every byte after the record's start passes through here, so the checksum covers count, address
// and type as well as data.
void CHexRecordWriter::Byte(std::uint8_t value) {
    line += kDigits[value >> 4];
    line += kDigits[value & 0xF];
    sum += value;
}

void CHexRecordWriter::Field(std::uint32_t value, int bytes) {
    for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8)
        Byte(static_cast<std::uint8_t>(value >> shift));
}

bool CHexRecordWriter::IntelLine(std::uint8_t type, std::uint16_t address,
                                 std::span<const std::uint8_t> data) {
    line.assign(1, ':');
    sum = 0;
    Byte(static_cast<std::uint8_t>(data.size()));
    Field(address, 2);
    Byte(type);
    for (std::uint8_t b : data)
        Byte(b);
    // The two's complement brings the record's sum to 0 modulo 256: for 02 00 00 02 10 00 the sum
    // is 0x14 and the checksum EC. A sum ending in 00 gives 0x100, which the cast turns into 00.
    Byte(static_cast<std::uint8_t>(0x100 - (sum & 0xFF)));
    return out.WriteLine(line);
}

bool CHexRecordWriter::MotorolaLine(char type, std::uint32_t address,
                                    std::span<const std::uint8_t> data) {
    const int addressBytes = type - '0' + 1; // S1 2, S2 3, S3 4
    line.assign({'S', type});
    sum = 0;
    // The count includes the address and the checksum byte: 16 data bytes in an S1 record give
    // 0x13.
    Byte(static_cast<std::uint8_t>(data.size() + addressBytes + 1));
    Field(address, addressBytes);
    for (std::uint8_t b : data)
        Byte(b);
    Byte(static_cast<std::uint8_t>(~sum));
    return out.WriteLine(line);
}

bool CHexRecordWriter::Record(std::uint32_t address, std::span<const std::uint8_t> bytes) {
    if (format == kHexIntel) {
        // The first test keeps the subtraction in the second from wrapping.
        if (address >= kIntelReach || bytes.size() > kIntelReach - address)
            return false;
        const long wanted = static_cast<long>(address >> 16);
        // segment starts at -1, which no address gives, so even data in the first 64 KiB gets a
        // segment record.
        if (wanted != segment) {
            segment = wanted;
            // For 0x23450 the paragraph is 0x2000, which stands for 0x20000, and the data record
            // below carries the remaining 0x3450.
            const std::uint16_t paragraph = static_cast<std::uint16_t>((address >> 4) & 0xF000);
            const std::uint8_t field[] = {static_cast<std::uint8_t>(paragraph >> 8), 0};
            if (!IntelLine(0x02, 0, field))
                return false;
        }
        return IntelLine(0x00, static_cast<std::uint16_t>(address), bytes);
    }
    const int kind = address <= 0xFFFF ? 0 : address <= 0xFFFFFF ? 1 : 2;
    used[kind] = true;
    return MotorolaLine(static_cast<char>('1' + kind), address, bytes);
}

bool CHexRecordWriter::Finish() {
    if (format == kHexIntel)
        return IntelLine(0x01, 0, {});
    for (int kind = 2; kind >= 0; --kind)
        if (used[kind] && !out.WriteLine(MotorolaEndRecord(kind + 1)))
            return false;
    return true;
}

} // namespace qtx
