// The one HEX record decoder, Intel and Motorola: every field, count and checksum checked.
#include "hexfile/hexrecord.h"

#include "hexfile/hexformat.h"
#include "platform/text.h"

namespace qtx {
namespace {

// The digit pairs of text as bytes; false at the first character that is no digit or when
// a digit is left over.
bool HexBytes(std::string_view text, std::vector<std::uint8_t>& bytes) {
    bytes.clear();
    // The whole text is checked before the first byte is stored, so a false result leaves bytes
    // empty and never half filled.
    for (std::size_t i = 0; i < text.size(); ++i)
        if (HexDigitValue(text[i]) < 0)
            return false;
    if (text.size() % 2 != 0)
        return false;
    for (std::size_t i = 0; i < text.size(); i += 2)
        bytes.push_back(
            static_cast<std::uint8_t>(HexDigitValue(text[i]) << 4 | HexDigitValue(text[i + 1])));
    return true;
}

// Callers make sure that from + count lies within bytes. A count above 4 would shift the leading
// bytes out of the 32-bit result; the bytes 12 34 give 0x1234.
std::uint32_t BigEndian(const std::vector<std::uint8_t>& bytes, std::size_t from,
                        std::size_t count) {
    std::uint32_t value = 0;
    for (std::size_t i = from; i < from + count; ++i)
        value = value << 8 | bytes[i];
    return value;
}

// Taken over a whole record with its checksum byte included: an intact Intel record sums to 0
// modulo 256, an intact S-record to 0xFF.
std::uint8_t ByteSum(const std::vector<std::uint8_t>& bytes) {
    unsigned sum = 0;
    for (std::uint8_t b : bytes)
        sum += b;
    return static_cast<std::uint8_t>(sum);
}

std::string_view WithoutLineEnd(std::string_view line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
        line.remove_suffix(1);
    return line;
}

// Fields after ":": count, address (2), type, data, checksum.
RecordFault DecodeIntel(std::string_view digits, std::uint32_t& base, CHexRecord& record) {
    std::vector<std::uint8_t>& bytes = record.bytes;
    // With an odd number of digits only the last character is looked at: if it is no digit the
    // fault is Character, otherwise a digit is missing or extra and the fault is Length.
    if (digits.size() % 2 != 0)
        return HexDigitValue(digits.back()) < 0 ? RecordFault::Character : RecordFault::Length;
    if (!HexBytes(digits, bytes))
        return RecordFault::Character;
    // The count covers the data alone; the other five bytes are count, address (2), type and
    // checksum. 0300300002337A1E is 8 bytes for a count of 3, and they sum to 0x100, which ByteSum
    // returns as 0. The size is tested first so that the fields read below exist.
    if (bytes.size() < 5 || bytes.size() != std::size_t{bytes[0]} + 5)
        return RecordFault::Length;
    if (ByteSum(bytes) != 0)
        return RecordFault::Checksum;
    const std::uint8_t count = bytes[0];
    const std::uint32_t field = BigEndian(bytes, 1, 2);
    record.type = bytes[3];
    static constexpr int kFieldCount[] = {-1, 0, 2, 4, 2, 4}; // -1: any
    // Must come before the lookup, as the table has entries for types 0 to 5 only.
    if (record.type > 5)
        return RecordFault::Type;
    if (kFieldCount[record.type] >= 0 && count != kFieldCount[record.type])
        return RecordFault::Shape;
    // Leaves only the field's own bytes, so the cases below read from index 0. The count check
    // above guarantees the 2 or 4 bytes they take.
    bytes.erase(bytes.begin(), bytes.begin() + 4);
    bytes.pop_back();
    switch (record.type) {
    case 0x00:
        record.kind = RecordKind::Data;
        record.address = base + field;
        break;
    case 0x01:
        record.kind = RecordKind::End;
        record.address = field;
        break;
    case 0x02:
        record.kind = RecordKind::Address;
        // The field counts 16-byte paragraphs: 0x1000 gives the base 0x10000. base refers to the
        // decoder's own member, so it stays in force for the following lines.
        base = BigEndian(bytes, 0, 2) << 4;
        record.address = base;
        break;
    case 0x04:
        record.kind = RecordKind::Address;
        // Here the field is the upper half of a 32-bit address: 0x0001 gives 0x10000. Either
        // address record replaces the base and does not add to the earlier one.
        base = BigEndian(bytes, 0, 2) << 16;
        record.address = base;
        break;
    default: // start addresses: nothing the data depends on
        record.kind = RecordKind::Other;
        record.address = BigEndian(bytes, 0, 4);
        break;
    }
    return RecordFault::None;
}

// Fields after "S" and the type digit: count, address, data, checksum.
RecordFault DecodeMotorola(char typeDigit, std::string_view digits, CHexRecord& record) {
    static constexpr int kAddressBytes[] = {2, 2, 3, 4, 0, 2, 3, 4, 3, 2}; // 0: no such type
    std::vector<std::uint8_t>& bytes = record.bytes;
    const int type = HexDigitValue(typeDigit);
    if (type < 0 || type > 9)
        return RecordFault::Type;
    if (digits.size() % 2 != 0)
        return HexDigitValue(digits.back()) < 0 ? RecordFault::Character : RecordFault::Length;
    if (!HexBytes(digits, bytes))
        return RecordFault::Character;
    // Unlike Intel's, this count covers everything after itself: address, data and checksum.
    // S9030000FC has 4 bytes for a count of 3, and 03 + 00 + 00 + FC is 0xFF.
    if (bytes.empty() || bytes.size() != std::size_t{bytes[0]} + 1)
        return RecordFault::Length;
    if (ByteSum(bytes) != 0xFF)
        return RecordFault::Checksum;
    record.type = static_cast<std::uint8_t>(type);
    const int addressBytes = kAddressBytes[type];
    if (addressBytes == 0)
        return RecordFault::Type;
    // The count must hold at least the address and the checksum. Without this test a short record
    // would make the address read and the erase below run past the end of bytes.
    if (bytes[0] < addressBytes + 1)
        return RecordFault::Shape;
    record.address = BigEndian(bytes, 1, static_cast<std::size_t>(addressBytes));
    bytes.erase(bytes.begin(), bytes.begin() + 1 + addressBytes);
    bytes.pop_back();
    if (type >= 1 && type <= 3)
        record.kind = RecordKind::Data;
    else if (type >= 7)
        record.kind = RecordKind::End;
    else
        record.kind = RecordKind::Other; // header, record counts
    // An end record has an address but no data, so bytes left over here mean a wrong shape.
    if (record.kind == RecordKind::End && !bytes.empty())
        return RecordFault::Shape;
    return RecordFault::None;
}

} // namespace

// The record is cleared first, so nothing of the previous line survives. After a fault it may be
// partly filled and is meaningful only with None. The Intel base moves only after a record has
// passed every check, so a damaged 02 or 04 line leaves it as it was.
RecordFault CHexDecoder::Decode(std::string_view line, CHexRecord& record) {
    record = CHexRecord{};
    line = WithoutLineEnd(line);
    if (line.empty())
        return RecordFault::Empty;
    const std::uint8_t lineFormat = HexFormatOf(line);
    // A decoder made with kHexUnknown accepts lines of both formats mixed; one made for a format
    // refuses the other's lines.
    if (lineFormat == kHexUnknown || (format != kHexUnknown && lineFormat != format))
        return RecordFault::Start;
    record.format = lineFormat;
    if (lineFormat == kHexIntel)
        return DecodeIntel(line.substr(1), intelBase, record);
    if (line.size() < 2)
        return RecordFault::Length;
    return DecodeMotorola(line[1], line.substr(2), record);
}

// Each call uses a new decoder, so the line is judged alone and an address record has no effect on
// later calls.
bool RecordSound(std::string_view line) {
    CHexDecoder decoder;
    CHexRecord record;
    return decoder.Decode(line, record) == RecordFault::None;
}

bool UploadedLineIntact(std::string_view line) {
    line = WithoutLineEnd(line);
    // Blanks are removed after the line end, because they stand before it in the received line.
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t'))
        line.remove_suffix(1);
    if (line.empty())
        return true;
    const bool intel = line[0] == ':';
    // HexFormatOf would refuse the lower-case "s" allowed here. Any type digit from 0 to 9 passes,
    // and record types and shapes are not compared with what the format allows.
    if (!intel && !((line[0] == 'S' || line[0] == 's') && line.size() >= 2 &&
                    HexDigitValue(line[1]) >= 0 && HexDigitValue(line[1]) <= 9))
        return false;
    const std::string_view digits = line.substr(intel ? 1 : 2);
    std::vector<std::uint8_t> bytes;
    // An empty result is refused because the count is read from bytes[0] below.
    if (digits.size() % 2 != 0 || !HexBytes(digits, bytes) || bytes.empty())
        return false;
    if (intel)
        return bytes.size() == std::size_t{bytes[0]} + 5 && ByteSum(bytes) == 0;
    return bytes.size() == std::size_t{bytes[0]} + 1 && ByteSum(bytes) == 0xFF;
}

} // namespace qtx
