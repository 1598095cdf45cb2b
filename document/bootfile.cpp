// The boot-program reader: a .udp file whole into the image that Boot Download sends.
#include "document/bootfile.h"

#include <algorithm>
#include <string>
#include <vector>

#include "hexfile/hexrecord.h"
#include "platform/textfile.h"
#include "report/results.h"

namespace qtx {

namespace {

constexpr std::uint32_t kBannerStart = 0x800;
constexpr std::size_t kVersionNameLength = 12;
constexpr std::size_t kVersionPosition = 5;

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
    CBootReader(CBootFile& file, std::uint8_t format) : file(file), decoder(format) {}

    void Data(std::uint32_t address, const std::vector<std::uint8_t>& bytes) {
        for (std::uint8_t value : bytes) {
            ++count;
            sum += value;
            if (address >= kBannerStart && address < kBannerStart + file.banner.size())
                file.banner[address - kBannerStart] = value;
            ++address;
        }
    }

    // false: a record the box cannot take whole (a faulty one, or one of a type the boot
    // download does not send). ended: the end record was met.
    bool Line(const std::string& line, bool& ended) {
        CHexRecord record;
        if (decoder.Decode(line, record) != RecordFault::None)
            return false;
        const bool intel = record.format == kHexIntel;
        switch (record.kind) {
        case RecordKind::Data:
            Data(record.address, record.bytes);
            pending.push_back({record.address, line});
            return true;
        case RecordKind::End:
            ended = true;
            break;
        case RecordKind::Address: // only segments: the box knows no linear base here
            if (record.type != 0x02)
                return false;
            break;
        case RecordKind::Other:
            return !intel && record.type == 0; // the S0 header is not sent
        }
        AppendSorted(pending, file.image.lines);
        file.image.lines.push_back(line);
        return true;
    }

    void Finish() {
        AppendSorted(pending, file.image.lines); // a file without an end record
        file.image.count = static_cast<std::uint16_t>(count);
        file.image.sum = static_cast<std::uint8_t>(sum);
    }

private:
    CBootFile& file;
    CHexDecoder decoder;
    std::uint32_t count = 0;
    std::uint32_t sum = 0;
    std::vector<CPendingLine> pending;
};

} // namespace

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
    CTextLines lines(kHexLineLimit, CTextLines::LongLine::End);
    if (!lines.Open(path))
        return kResultFileOpenFailed;
    std::string line;
    if (!lines.Next(line) || line.empty() || (line[0] != ':' && line[0] != 'S'))
        return kResultHexKindUnknown;
    const bool intel = line[0] == ':';
    file.image.kind = intel ? CProgrammer::kHexKindIntel : CProgrammer::kHexKindMotorola;
    CBootReader reader(file, intel ? kHexIntel : kHexMotorola);
    bool ended = false;
    do {
        if (!reader.Line(line, ended)) {
            file = {};
            return kResultHexKindUnknown;
        }
    } while (!ended && lines.Next(line));
    if (lines.Overlong()) {
        file = {};
        return kResultHexKindUnknown;
    }
    reader.Finish();
    const std::string name = path.filename().string();
    // the lines stay: the Boot Download dialog sends such a file without its version
    if (name.size() != kVersionNameLength)
        return kResultBootFileName;
    file.version = BootVersionValue(std::string_view(name).substr(kVersionPosition, 3));
    return kResultOk;
}

} // namespace qtx
