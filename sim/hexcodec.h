#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Hexadecimal text as the box reads and writes it: frame fields, frame checksums and the
// HEX records of the download and upload streams. The box's own code, independent of the
// host's.
namespace qtx::sim {

int HexDigitValue(char c); // -1 for anything that is not a hexadecimal digit
bool IsHexText(std::string_view text);
// Reads `digits` hex digits at `pos`; false when the text is too short or not hex.
bool ReadHex(std::string_view text, std::size_t pos, std::size_t digits, std::uint32_t& value);
std::string HexText(std::uint32_t value, int digits);         // upper case, zero padded
std::string HexBytes(const std::vector<std::uint8_t>& bytes); // two digits per byte

// Two's complement of the byte sum of the digit pairs (a trailing odd digit is ignored).
std::uint8_t FrameChecksum(std::string_view hexText);

// A response frame: "&" LL CC SSSS data KK CR.
std::string ResponseFrame(std::uint8_t command, std::uint16_t status,
                          const std::vector<std::uint8_t>& data, bool corruptChecksum);

enum class FrameFault { None, Character, Length, Checksum };

// A request line from its "$" up to (not including) the CR. The command code is filled in
// whenever its digits are readable, so that a faulty frame can be answered under its code.
struct CRequest {
    std::uint8_t command = 0;
    std::string payload; // upper-case hex digits
};
FrameFault ParseRequest(std::string_view line, CRequest& request);

// One line of an Intel HEX or Motorola S-record stream.
enum class RecordKind { Data, End, Other };
enum class RecordFault { None, Character, Format, Checksum, WrongKind };
struct CRecord {
    RecordKind kind = RecordKind::Other;
    std::uint32_t address = 0; // absolute byte address for data records
    std::vector<std::uint8_t> bytes;
};

// Decodes one line; `intel` selects the format, `intelBase` is the running Intel base
// address (segment or linear records update it).
RecordFault DecodeRecord(std::string_view line, bool intel, std::uint32_t& intelBase,
                         CRecord& record);

// The records (texts without line end) of the upload the box formats itself, made one at a
// time as the host asks for them: the first record runs up to the next 16-byte boundary,
// then 16 bytes per record. Intel uses extended segment records; Motorola picks S1/S2/S3 by
// address and ends with S7/S8/S9 for the types it used.
class CRecordCursor {
public:
    CRecordCursor() = default;
    // The bytes are taken at once (the upload shows the memory as it was when asked for);
    // `byteAt` yields the byte at a file address.
    template <class ByteAt>
    CRecordCursor(std::uint32_t first, std::uint32_t last, bool intel, ByteAt byteAt);

    // False when every record has been made.
    bool Next(std::string& line);

private:
    std::vector<std::uint8_t> bytes; // from file address `first` on
    std::uint32_t first = 0;
    std::uint64_t address = 0; // of the next data byte
    bool intel = true;
    bool segmentDue = false;
    bool usedS1 = false, usedS2 = false, usedS3 = false;
    int endsMade = 0;
};

// Every record of such an upload at once.
template <class ByteAt>
std::vector<std::string> FormatRecords(std::uint32_t first, std::uint32_t last, bool intel,
                                       ByteAt byteAt);

std::string IntelRecord(std::uint8_t type, std::uint16_t address,
                        const std::vector<std::uint8_t>& bytes);
std::string MotorolaRecord(char type, std::uint32_t address,
                           const std::vector<std::uint8_t>& bytes);

template <class ByteAt>
CRecordCursor::CRecordCursor(std::uint32_t first, std::uint32_t last, bool intel, ByteAt byteAt)
    : first(first), address(first), intel(intel), segmentDue(intel) {
    bytes.reserve(last >= first ? std::size_t(last - first) + 1 : 0);
    for (std::uint64_t a = first; a <= last; ++a)
        bytes.push_back(byteAt(std::uint32_t(a)));
}

template <class ByteAt>
std::vector<std::string> FormatRecords(std::uint32_t first, std::uint32_t last, bool intel,
                                       ByteAt byteAt) {
    CRecordCursor cursor(first, last, intel, byteAt);
    std::vector<std::string> lines;
    for (std::string line; cursor.Next(line);)
        lines.push_back(line);
    return lines;
}

} // namespace qtx::sim
