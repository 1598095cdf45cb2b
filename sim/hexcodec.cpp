// The emulator's own frame and HEX code: requests parsed, answers and records built.
#include "sim/hexcodec.h"

namespace qtx::sim {

// Yields 0 to 15 for a digit of either case and -1 otherwise, so callers must test for a negative
// result before they shift or combine the value. The letter branches rely on A to F being
// consecutive character codes: 'C' gives 2 + 10 = 12.
int HexDigitValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Empty text passes, so callers that need digits must check the length themselves.
bool IsHexText(std::string_view text) {
    for (char c : text)
        if (HexDigitValue(c) < 0)
            return false;
    return true;
}

bool ReadHex(std::string_view text, std::size_t pos, std::size_t digits, std::uint32_t& value) {
    // The position is tested first because the subtraction is unsigned and would wrap to a huge
    // number if `pos` lay past the end. On this early return `value` keeps its old content,
    // whereas a bad digit further on leaves it partly built.
    if (pos > text.size() || text.size() - pos < digits)
        return false;
    value = 0;
    for (std::size_t i = 0; i < digits; ++i) {
        int digit = HexDigitValue(text[pos + i]);
        if (digit < 0)
            return false;
        // Each digit moves the earlier ones up four bits, so "1F" gives 1, then 0x1F. Beyond eight
        // digits the leading ones are shifted out of the 32 bits.
        value = (value << 4) | std::uint32_t(digit);
    }
    return true;
}

std::string HexText(std::uint32_t value, int digits) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string text(std::size_t(digits), '0');
    // Fills from the right, taking the lowest four bits each time. Bits that do not fit in
    // `digits` are dropped without notice: 0x1FF with two digits becomes "FF".
    for (int i = digits - 1; i >= 0; --i, value >>= 4)
        text[std::size_t(i)] = kDigits[value & 0xF];
    return text;
}

std::string HexBytes(const std::vector<std::uint8_t>& bytes) {
    std::string text;
    text.reserve(bytes.size() * 2);
    for (std::uint8_t b : bytes)
        text += HexText(b, 2);
    return text;
}

std::uint8_t FrameChecksum(std::string_view hexText) {
    unsigned sum = 0;
    for (std::size_t i = 0; i + 1 < hexText.size(); i += 2) {
        int high = HexDigitValue(hexText[i]), low = HexDigitValue(hexText[i + 1]);
        // A character that is no hex digit counts as zero here, so this sum cannot reveal one.
        // ParseRequest therefore runs IsHexText before it compares checksums.
        sum += unsigned(std::max(high, 0) * 16 + std::max(low, 0));
    }
    return std::uint8_t(0u - sum);
}

std::string ResponseFrame(std::uint8_t command, std::uint16_t status,
                          const std::vector<std::uint8_t>& data, bool corruptChecksum) {
    // The length field counts the two status bytes as well as the data, so at most 253 data bytes
    // fit its two digits. Command 0x83 with status 0 and no data gives the body "02830000", whose
    // byte sum 0x85 makes the checksum 7B.
    std::string body = HexText(std::uint32_t(data.size() + 2), 2) + HexText(command, 2) +
                       HexText(status, 4) + HexBytes(data);
    std::uint8_t checksum = FrameChecksum(body);
    // Adding one modulo 256 guarantees a checksum that differs from the right one while the frame
    // stays well formed.
    if (corruptChecksum)
        checksum = std::uint8_t(checksum + 1);
    return "&" + body + HexText(checksum, 2) + "\r";
}

// Checks go from size to characters to length field to checksum, and the first failure decides the
// fault. The payload is filled only when all have passed. "$00837D" is the shortest valid form:
// length 0, command 0x83, and checksum 0x7D because 0x83 + 0x7D = 0x100.
FrameFault ParseRequest(std::string_view line, CRequest& request) {
    request = CRequest{};
    std::uint32_t value = 0;
    // Comes before any check so that the command survives a fault found later. If its digits
    // cannot be read, the command stays 0.
    if (ReadHex(line, 3, 2, value))
        request.command = std::uint8_t(value);
    if (line.size() < 7)
        return FrameFault::Length;
    if (!IsHexText(line.substr(1)))
        return FrameFault::Character;
    std::uint32_t length = 0;
    ReadHex(line, 1, 2, length);
    // The fixed 7 characters are the start character and two digits each for length, command and
    // checksum. Unlike in ResponseFrame, the length counts payload bytes alone.
    if (line.size() != 7 + 2 * length)
        return FrameFault::Length;
    std::uint32_t checksum = 0;
    ReadHex(line, line.size() - 2, 2, checksum);
    // The checksum covers the length, command and payload digits, leaving out the start character
    // and the checksum's own two digits.
    if (FrameChecksum(line.substr(1, line.size() - 3)) != checksum)
        return FrameFault::Checksum;
    request.payload = std::string(line.substr(5, 2 * length));
    // Lower-case digits are accepted on the line, so they are folded here to keep the payload's
    // upper-case promise. This must follow the checksum only in the sense that both read the same
    // digits; the case does not alter the sum.
    for (char& c : request.payload)
        if (c >= 'a' && c <= 'f')
            c = char(c - 'a' + 'A');
    return FrameFault::None;
}

namespace {

// The record's bytes after the start character (and type digit for S-records).
bool RecordBytes(std::string_view digits, std::vector<std::uint8_t>& bytes) {
    if (digits.size() % 2 != 0)
        return false;
    bytes.clear();
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        std::uint32_t value = 0;
        if (!ReadHex(digits, i, 2, value))
            return false;
        bytes.push_back(std::uint8_t(value));
    }
    return true;
}

RecordFault DecodeIntel(std::string_view line, std::uint32_t& base, CRecord& record) {
    std::vector<std::uint8_t> bytes;
    if (!IsHexText(line.substr(1)))
        return RecordFault::Character;
    // Five bytes are the minimum: count, two address bytes, type and checksum. The count must
    // match the data exactly, which also makes the fixed indexes and iterator offsets below valid.
    if (!RecordBytes(line.substr(1), bytes) || bytes.size() < 5 ||
        bytes.size() != std::size_t(bytes[0]) + 5)
        return RecordFault::Format;
    unsigned sum = 0;
    for (std::uint8_t b : bytes)
        sum += b;
    // The checksum byte is part of the sum, so an intact record adds up to a multiple of 256. For
    // ":00000001FF" that is 0x01 + 0xFF = 0x100.
    if ((sum & 0xFF) != 0)
        return RecordFault::Checksum;
    std::uint32_t offset = std::uint32_t(bytes[1]) << 8 | bytes[2];
    std::vector<std::uint8_t> data(bytes.begin() + 4, bytes.end() - 1);
    switch (bytes[3]) {
    case 0:
        record.kind = RecordKind::Data;
        record.address = base + offset;
        record.bytes = std::move(data);
        return RecordFault::None;
    case 1:
        record.kind = RecordKind::End;
        return RecordFault::None;
    case 2:
    case 4:
        if (data.size() != 2)
            return RecordFault::Format;
        // Type 2 carries a segment (shifted by 4) and type 4 the upper address half (shifted by
        // 16). Data 10 00 in type 2 and 00 01 in type 4 both give base 0x10000. The new base
        // replaces the old one and holds for the data records that follow, so lines must be
        // decoded in stream order.
        base = (std::uint32_t(data[0]) << 8 | data[1]) << (bytes[3] == 2 ? 4 : 16);
        return RecordFault::None;
    case 3:
    case 5:
        // Start address and type 5 records are accepted but carry no data for the caller; the
        // record's kind stays Other.
        return RecordFault::None;
    default:
        return RecordFault::Format;
    }
}

RecordFault DecodeMotorola(std::string_view line, CRecord& record) {
    if (line.size() < 2)
        return RecordFault::Format;
    char type = line[1];
    std::vector<std::uint8_t> bytes;
    if (!IsHexText(line.substr(2)))
        return RecordFault::Character;
    // The count byte covers everything after itself, checksum included, hence the total of count +
    // 1.
    if (!RecordBytes(line.substr(2), bytes) || bytes.size() < 2 ||
        bytes.size() != std::size_t(bytes[0]) + 1)
        return RecordFault::Format;
    unsigned sum = 0;
    for (std::size_t i = 0; i + 1 < bytes.size(); ++i)
        sum += bytes[i];
    // The checksum is the ones' complement of the sum of the other bytes: in "S9030000FC" the sum
    // is 0x03 and its complement 0xFC. The type digit is not included.
    if (std::uint8_t(~sum) != bytes.back())
        return RecordFault::Checksum;
    std::size_t addressBytes = 0;
    switch (type) {
    case '0':
    case '5':
    case '6':
        return RecordFault::None;
    case '1':
    case '2':
    case '3':
        // S1, S2 and S3 carry 2, 3 and 4 address bytes, one more than their digit.
        addressBytes = std::size_t(type - '0') + 1;
        break;
    case '7':
    case '8':
    case '9':
        record.kind = RecordKind::End;
        return RecordFault::None;
    default:
        return RecordFault::Format;
    }
    // Room is needed for the count, the address and the checksum; a record with exactly that many
    // bytes is valid and has no data. Without this test the iterator range below could run
    // backwards.
    if (bytes.size() < addressBytes + 2)
        return RecordFault::Format;
    record.kind = RecordKind::Data;
    record.address = 0;
    for (std::size_t i = 0; i < addressBytes; ++i)
        record.address = record.address << 8 | bytes[1 + i];
    record.bytes.assign(bytes.begin() + 1 + std::ptrdiff_t(addressBytes), bytes.end() - 1);
    return RecordFault::None;
}

} // namespace

RecordFault DecodeRecord(std::string_view line, bool intel, std::uint32_t& intelBase,
                         CRecord& record) {
    // The record starts afresh for each line, while `intelBase` is left alone because it must
    // carry over from one line to the next.
    record = CRecord{};
    if (line.empty())
        return RecordFault::Format;
    // The other format's start character gets its own fault, so a caller can tell a wrong format
    // choice from a garbled line.
    if (line[0] == (intel ? 'S' : ':'))
        return RecordFault::WrongKind;
    if (line[0] != (intel ? ':' : 'S'))
        return RecordFault::Format;
    return intel ? DecodeIntel(line, intelBase, record) : DecodeMotorola(line, record);
}

std::string IntelRecord(std::uint8_t type, std::uint16_t address,
                        const std::vector<std::uint8_t>& bytes) {
    // The count is a single byte, so the caller must pass no more than 255 data bytes.
    std::vector<std::uint8_t> all{std::uint8_t(bytes.size()), std::uint8_t(address >> 8),
                                  std::uint8_t(address), type};
    all.insert(all.end(), bytes.begin(), bytes.end());
    unsigned sum = 0;
    for (std::uint8_t b : all)
        sum += b;
    all.push_back(std::uint8_t(0u - sum));
    return ":" + HexBytes(all);
}

std::string MotorolaRecord(char type, std::uint32_t address,
                           const std::vector<std::uint8_t>& bytes) {
    std::size_t addressBytes = std::size_t(type - '0') + 1;
    // The count includes the address and the checksum: 16 data bytes in an S1 record give 16 + 2 +
    // 1 = 0x13.
    std::vector<std::uint8_t> all{std::uint8_t(bytes.size() + addressBytes + 1)};
    // Emits the address high byte first. The index is unsigned, so it is tested before it is
    // decremented.
    for (std::size_t i = addressBytes; i-- > 0;)
        all.push_back(std::uint8_t(address >> (8 * i)));
    all.insert(all.end(), bytes.begin(), bytes.end());
    unsigned sum = 0;
    for (std::uint8_t b : all)
        sum += b;
    all.push_back(std::uint8_t(~sum));
    return std::string("S") + type + HexBytes(all);
}

// Each call makes one record and moves the state on: a due segment record first, then data, then
// the end records. The end address is held in 64 bits because a range up to 0xFFFFFFFF ends one
// past what 32 bits can hold.
bool CRecordCursor::Next(std::string& line) {
    const std::uint64_t end = first + std::uint64_t(bytes.size()); // one past the last address
    if (segmentDue) {
        segmentDue = false;
        // Keeps the segment on a 64 KiB boundary, so the low 16 address bits serve as the record
        // offset. Address 0x12340 gives 0x1234, then 0x1000, which stands for base 0x10000.
        const std::uint32_t value = std::uint32_t(address >> 4) & 0xF000;
        line = IntelRecord(2, 0, {std::uint8_t(value >> 8), std::uint8_t(value)});
        return true;
    }
    if (address < end) {
        // Setting the low four bits and adding one finds the next 16-byte boundary: from 0x1235 it
        // is 0x1240, a first piece of 11 bytes. No piece therefore crosses a 64 KiB boundary, nor
        // a limit between the S-record types.
        const std::uint64_t next = std::min<std::uint64_t>((address | 0xF) + 1, end);
        const std::vector<std::uint8_t> piece(bytes.begin() + std::ptrdiff_t(address - first),
                                              bytes.begin() + std::ptrdiff_t(next - first));
        if (intel) {
            line = IntelRecord(0, std::uint16_t(address), piece);
            // A new segment is announced only if data follows, so a range ending at 0xFFFF gets no
            // needless segment record.
            segmentDue = next % 0x10000 == 0 && next < end;
        } else {
            const char type = address <= 0xFFFF ? '1' : address <= 0xFFFFFF ? '2' : '3';
            (type == '1' ? usedS1 : type == '2' ? usedS2 : usedS3) = true;
            line = MotorolaRecord(type, std::uint32_t(address), piece);
        }
        address = next;
        return true;
    }
    if (intel) {
        line = ":00000001FF";
        // The counter lets the end record out once; later calls return false.
        return endsMade++ == 0;
    }
    // the end records of the types used, the widest first
    const std::pair<bool, const char*> ends[] = {
        {usedS3, "S70500000000FA"}, {usedS2, "S804000000FB"}, {usedS1, "S9030000FC"}};
    while (endsMade < 3) {
        // The counter advances for unused types too, so the next call resumes after the record
        // just returned. An upload that used S1 and S2 ends with S8, then S9.
        const auto& [used, text] = ends[endsMade++];
        if (used) {
            line = text;
            return true;
        }
    }
    return false;
}

} // namespace qtx::sim
