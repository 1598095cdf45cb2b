// The one HEX record decoder: every line of the input in file order, in each format mode.
#include "support.h"

#include "hexfile/hexformat.h"
#include "hexfile/hexrecord.h"
#include "platform/text.h"

namespace {

// Reads hex digits with the highest first: "1A" gives 1 << 4 | 10 = 26. The caller makes sure that
// the digits are there and are hex.
std::uint32_t FieldValue(std::string_view line, std::size_t position, std::size_t digits) {
    std::uint32_t value = 0;
    for (std::size_t i = position; i < position + digits; ++i)
        value = value << 4 | static_cast<std::uint32_t>(qtx::HexDigitValue(line[i]));
    return value;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qtx;
    std::string_view text = fuzz::Text(data, size);
    for (std::uint8_t format : {kHexIntel, kHexMotorola, kHexUnknown}) {
        CHexDecoder decoder(format);
        std::string_view rest = text;
        while (!rest.empty()) {
            std::size_t end = rest.find('\n');
            // The line keeps its line feed, so even an empty line removes one character and the
            // loop ends; the last line may lack it.
            std::string_view line =
                rest.substr(0, end == std::string_view::npos ? rest.size() : end + 1);
            rest.remove_prefix(line.size());
            CHexRecord record;
            RecordFault fault = decoder.Decode(line, record);
            if (fault != RecordFault::None)
                continue;
            // A record taken as sound is one: its count covers the line and its sum agrees.
            QTX_FUZZ_CHECK(RecordSound(line));
            // kHexUnknown leaves the format to the record, so either is accepted there.
            QTX_FUZZ_CHECK(format == kHexUnknown || record.format == format);
            std::string_view body = line.substr(0, line.find_first_of("\r\n"));
            if (record.format == kHexIntel) {
                // Colon, count, address, type and checksum take 1 + 2 + 4 + 2 + 2 = 11 characters;
                // a count of 2 makes 15.
                QTX_FUZZ_CHECK(body.size() >= 11 && body[0] == ':');
                QTX_FUZZ_CHECK(body.size() == 11 + 2 * FieldValue(body, 1, 2));
                if (record.kind == RecordKind::Data)
                    QTX_FUZZ_CHECK(record.bytes.size() == FieldValue(body, 1, 2));
            } else {
                // The count takes in address, data and checksum, so only the S, the type and the
                // count itself make up the 4: S9030000FC has 4 + 2 * 3 = 10.
                QTX_FUZZ_CHECK(body.size() >= 4 && body[0] == 'S');
                QTX_FUZZ_CHECK(body.size() == 4 + 2 * FieldValue(body, 2, 2));
            }
        }
    }
    return 0;
}
