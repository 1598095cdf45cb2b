// The S-record split by address and the merge of split uploads.
#include "hexfile/srecsplit.h"

#include <string>
#include <string_view>

#include "hexfile/hexformat.h"
#include "hexfile/hexrecord.h"
#include "hexfile/hexwriter.h"
#include "platform/text.h"
#include "platform/textfile.h"

namespace qtx {
namespace {

bool Blank(std::string_view line) {
    return line.find_first_not_of(" \t\r\f\v") == std::string_view::npos;
}

// Digit pairs at columns from+1 .. from+digits; false when short or not hexadecimal.
bool AddressField(std::string_view line, std::size_t from, std::size_t digits,
                  std::uint32_t& address) {
    // Tested first so that substr yields the full number of digits. At most 8 digits fit into the
    // 32-bit address.
    if (line.size() < from + digits)
        return false;
    address = 0;
    for (char c : line.substr(from, digits)) {
        const int value = HexDigitValue(c);
        if (value < 0)
            return false;
        address = address << 4 | static_cast<std::uint32_t>(value);
    }
    return true;
}

// The data record type of an S-record line (1, 2, 3), else 0.
int DataType(std::string_view line) {
    // The first character is not looked at here; callers test it for "S" themselves.
    return line.size() >= 2 && line[1] >= '1' && line[1] <= '3' ? line[1] - '0' : 0;
}

} // namespace

CExtraction ExtractSRecords(const std::filesystem::path& source,
                            const std::filesystem::path& destination, std::uint32_t low,
                            std::uint32_t high) {
    CExtraction outcome;
    CTextLines lines(kHexLineLimit, CTextLines::LongLine::End);
    CTextWriter out;
    // The source is opened first, so a source that cannot be opened leaves the destination
    // untouched.
    if (!lines.Open(source) || !out.Create(destination, CTextWriter::Creation::Exclusive)) {
        outcome.result = kResultFileOpenFailed;
        return outcome;
    }
    bool seen[2] = {}; // S1, S2
    for (std::string line; lines.Next(line);) {
        // Also protects front() below, which needs a line that is not empty.
        if (Blank(line))
            continue;
        if (line.front() != 'S') {
            outcome.result = kResultHexFormatError;
            return outcome;
        }
        const int type = DataType(line);
        // Headers, counts and the source's own end records are left out; new end records are
        // written after the loop.
        if (type == 0)
            continue;
        // S3 records are counted although they are not copied, so dataRecords can exceed copied
        // even when the range covers everything.
        ++outcome.dataRecords;
        if (type == 3)
            continue;
        std::uint32_t address = 0;
        // The address follows "S", the type digit and two count digits: 4 digits for S1, 6 for S2.
        // Count and checksum are not verified here.
        if (!AddressField(line, 4, type == 1 ? 4 : 6, address)) {
            outcome.result = kResultHexFormatError;
            return outcome;
        }
        seen[type - 1] = true;
        // Both limits are included, and only the record's first address decides. With high at
        // 0x7FFF, a 16-byte record at 0x7FF8 is copied whole, although it reaches past the limit.
        if (low <= address && address <= high) {
            out.WriteLine(line);
            ++outcome.copied;
        }
    }
    // The end of the loop alone does not tell whether the source was read through, so this is
    // asked before any end record is written.
    if (lines.Overlong()) {
        outcome.result = kResultHexFormatError;
        return outcome;
    }
    for (int type = 2; type >= 1; --type)
        if (seen[type - 1])
            out.WriteLine(MotorolaEndRecord(type));
    if (!out.Close())
        outcome.result = kResultFileOpenFailed;
    return outcome;
}

CRecordsOutside RecordsOutside(const std::filesystem::path& source,
                               std::pair<std::uint32_t, std::uint32_t> lower,
                               std::pair<std::uint32_t, std::uint32_t> upper) {
    CRecordsOutside outside;
    CTextLines lines(kHexLineLimit, CTextLines::LongLine::End);
    // A source that cannot be opened gives the same result as one without records outside.
    if (!lines.Open(source))
        return outside;
    const auto in = [](std::uint32_t a, std::pair<std::uint32_t, std::uint32_t> range) {
        return range.first <= a && a <= range.second;
    };
    for (std::string line; lines.Next(line);) {
        const int type = !line.empty() && line.front() == 'S' ? DataType(line) : 0;
        std::uint32_t address = 0;
        // The digit count follows from the type: 4, 6 or 8 for S1, S2 or S3. Lines with a bad
        // address field are passed over here, where ExtractSRecords stops with a format error.
        if (type == 0 || !AddressField(line, 4, 2 * static_cast<std::size_t>(type) + 2, address))
            continue;
        // S3 records are never downloaded, wherever they lie
        if (type != 3 && (in(address, lower) || in(address, upper)))
            continue;
        // The old count is compared, so firstAddress is that of the first such record in file
        // order, not the lowest.
        if (outside.count++ == 0)
            outside.firstAddress = address;
    }
    return outside;
}

std::uint32_t MergeSRecords(const std::filesystem::path& lower, const std::filesystem::path& upper,
                            const std::filesystem::path& target, int& writeError) {
    writeError = 0;
    CTextLines parts[2] = {{kHexLineLimit, CTextLines::LongLine::End},
                           {kHexLineLimit, CTextLines::LongLine::End}};
    CTextWriter out;
    // The target is created last, once both parts are open.
    if (!parts[0].Open(lower) || !parts[1].Open(upper) ||
        !out.Create(target, CTextWriter::Creation::Replace))
        return kResultFileOpenFailed;
    // Shared by both parts, so a type found in both still gets one end record.
    bool copied[3] = {}; // S1, S2, S3
    for (CTextLines& part : parts)
        for (std::string line; part.Next(line);) {
            const int type = !line.empty() && line.front() == 'S' ? DataType(line) : 0;
            // Dropping the parts' own end records keeps the lower part's from standing in the
            // middle of the merged file. Data lines are copied unchanged, lower part first,
            // without sorting or a test for overlapping addresses.
            if (type == 0)
                continue;
            copied[type - 1] = true;
            out.WriteLine(line);
        }
    if (parts[0].Overlong() || parts[1].Overlong()) {
        out.Abandon(false);
        return kResultHexFormatError;
    }
    for (int type = 3; type >= 1; --type)
        if (copied[type - 1])
            out.WriteLine(MotorolaEndRecord(type));
    if (out.Close())
        return 0;
    // The only path that sets writeError; the other results leave it 0. It is read before the
    // writer is abandoned.
    writeError = out.Error();
    out.Abandon(true);
    return kResultFileWriteFailed;
}

} // namespace qtx
