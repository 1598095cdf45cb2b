/*
 * Turns an Intel HEX or Motorola S-record file into a CBootFile: the lines to send, the count and
 * sum of the data bytes, the banner bytes and the version taken from the file name. LoadBootFile
 * picks the format from the first character and feeds one line after another to CBootReader, whose
 * Finish must come last because it releases the lines still held and stores the totals. On failure
 * the caller gets an empty CBootFile, not a half-filled one.
 */
#include "device/bootfile.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "device/results.h"
#include "platform/textfile.h"

namespace qtx {

namespace {

constexpr std::uint32_t kBannerStart = 0x800;
constexpr std::size_t kVersionNameLength = 12;
constexpr std::size_t kVersionPosition = 5;

// The cast is needed because isxdigit is undefined for a negative char, which a byte above 0x7F
// can be.
bool HexDigits(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

std::uint32_t Hex(std::string_view text, std::size_t position, std::size_t digits) {
    return CProgrammerLink::HexValue(text, position, digits);
}

struct CPendingLine {
    std::uint32_t address;
    std::string text;
};

// Data lines go out in ascending address order within their run; equal addresses keep
// the file's order.
void AppendSorted(std::vector<CPendingLine>& pending, std::vector<std::string>& lines) {
    std::stable_sort(
        pending.begin(), pending.end(),
        [](const CPendingLine& a, const CPendingLine& b) { return a.address < b.address; });
    for (CPendingLine& line : pending)
        lines.push_back(std::move(line.text));
    pending.clear();
}

class CBootReader {
public:
    explicit CBootReader(CBootFile& file) : file(file) {}

    void Data(std::uint32_t address, std::string_view bytes) {
        for (std::size_t i = 0; i + 1 < bytes.size(); i += 2, ++address) {
            const auto value = static_cast<std::uint8_t>(Hex(bytes, i, 2));
            ++count;
            sum += value;
            // Bytes outside the banner window still count towards the totals.
            if (address >= kBannerStart && address < kBannerStart + file.banner.size())
                file.banner[address - kBannerStart] = value;
        }
    }

    // false: malformed. ended: the end record was met.
    bool IntelLine(const std::string& line, bool& ended) {
        if (line.size() < 11 || line[0] != ':' || !HexDigits(std::string_view(line).substr(1)))
            return false;
        const std::uint32_t length = Hex(line, 1, 2);
        // Colon, length, address, type and checksum take 11 characters, so a record of 16 data
        // bytes is 43 long.
        if (line.size() != 2 * length + 11)
            return false;
        const std::uint32_t address = Hex(line, 3, 4);
        switch (Hex(line, 7, 2)) {
        case 0x00:
            Data(base + address, std::string_view(line).substr(9, 2 * length));
            pending.push_back({base + address, line});
            return true;
        case 0x01:
            AppendSorted(pending, file.image.lines);
            file.image.lines.push_back(line);
            ended = true;
            return true;
        case 0x02:
            if (length != 2)
                return false;
            // The held lines go out before this record because it changes the base of the lines
            // after it; sorting across it would put data under the wrong base.
            AppendSorted(pending, file.image.lines);
            file.image.lines.push_back(line);
            // A segment of 0x1000 gives the base 0x10000.
            base = Hex(line, 9, 4) * 16;
            return true;
        default:
            return false;
        }
    }

    bool MotorolaLine(const std::string& line, bool& ended) {
        if (line.size() < 4 || line[0] != 'S' || !HexDigits(std::string_view(line).substr(1)))
            return false;
        const std::uint32_t length = Hex(line, 2, 2);
        if (line.size() != 2 * length + 4)
            return false;
        const char type = line[1];
        // A header line is accepted but neither kept nor counted.
        if (type == '0')
            return true;
        if (type >= '1' && type <= '3') {
            // S1, S2 and S3 carry 4, 6 and 8 address digits. An S1 line with count 0x13 has 38
            // digits after the count; less 4 for the address and 2 for the checksum, 32 remain,
            // which is 16 bytes.
            const std::size_t addressDigits = 2 * static_cast<std::size_t>(type - '0' + 1);
            if (2 * length < addressDigits + 2)
                return false; // the count must cover the address and the checksum
            const std::uint32_t address = Hex(line, 4, addressDigits);
            Data(address,
                 std::string_view(line).substr(4 + addressDigits, 2 * length - addressDigits - 2));
            pending.push_back({address, line});
            return true;
        }
        if (type >= '7' && type <= '9') {
            AppendSorted(pending, file.image.lines);
            file.image.lines.push_back(line);
            ended = true;
            return true;
        }
        return false;
    }

    void Finish() {
        AppendSorted(pending, file.image.lines); // a file without an end record
        // Both totals are cut to their field: 0x10000 bytes give a count of 0, and a sum of 0x1FE
        // is kept as 0xFE.
        file.image.count = static_cast<std::uint16_t>(count);
        file.image.sum = static_cast<std::uint8_t>(sum);
    }

private:
    CBootFile& file;
    std::uint32_t base = 0;
    std::uint32_t count = 0;
    std::uint32_t sum = 0;
    std::vector<CPendingLine> pending;
};

} // namespace

// Reads up to three digits as hexadecimal places, so "123" gives 0x123.
std::uint32_t BootVersionValue(std::string_view characters) {
    std::uint32_t value = 0;
    for (char c : characters.substr(0, 3))
        value = value * 16 + static_cast<std::uint32_t>(static_cast<unsigned char>(c) - '0');
    return value;
}

std::uint32_t LoadBootFile(const std::filesystem::path& path, CBootFile& file) {
    file = {};
    if (path.empty())
        return kResultFileOpenFailed;
    CTextLines lines;
    if (!lines.Open(path))
        return kResultFileOpenFailed;
    std::string line;
    if (!lines.Next(line) || line.empty() || (line[0] != ':' && line[0] != 'S'))
        return kResultHexKindUnknown;
    const bool intel = line[0] == ':';
    file.image.kind = intel ? CProgrammer::kHexKindIntel : CProgrammer::kHexKindMotorola;
    CBootReader reader(file);
    bool ended = false;
    // The first line was already read to tell the format, so the loop tests at its end. Lines
    // after the end record are not read.
    do {
        if (!(intel ? reader.IntelLine(line, ended) : reader.MotorolaLine(line, ended))) {
            file = {};
            return kResultHexKindUnknown;
        }
    } while (!ended && lines.Next(line));
    reader.Finish();
    const std::string name = path.filename().string();
    // The name is judged only after the contents were accepted. "ABCDE123.HEX" has the 12
    // characters and yields version 0x123.
    if (name.size() != kVersionNameLength) {
        file = {};
        return kResultBootFileName;
    }
    file.version = BootVersionValue(std::string_view(name).substr(kVersionPosition, 3));
    return kResultOk;
}

} // namespace qtx
