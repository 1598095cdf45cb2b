// The document's HEX file operations: the download with its split around the address gap,
// the upload with its range check, split and merge.
#include <optional>
#include <utility>
#include <vector>

#include "document/document.h"
#include "hexfile/hexformat.h"
#include "hexfile/hexwriter.h"
#include "hexfile/srecsplit.h"
#include "platform/privatefolder.h"
#include "programmer/transferjob.h"
#include "report/formattext.h"
#include "report/resultreporter.h"

namespace qtx {
namespace {

constexpr const char* kLowerPart = "tmphex.s1";
constexpr const char* kUpperPart = "tmphex.s2";
// the split downloaded what it could, but records fell outside both pieces
constexpr std::uint32_t kResultRecordsLeftOut = 0x2003;

std::uint8_t FirstLineFormat(const std::filesystem::path& path) {
    CTextLines lines(kHexLineLimit, CTextLines::LongLine::End);
    std::string first;
    if (!lines.Open(path) || !lines.Next(first))
        return kHexUnknown;
    return HexFormatOf(first);
}

} // namespace

bool CWinQTXDoc::DownloadOneFile(const std::filesystem::path& path, std::uint32_t offset,
                                 bool showProgress) {
    CDownloadJob job(link, showProgress);
    job.VerifyWithChecksum(verifyTransfers && !link.Map().HasGap());
    return job.Run(path, offset);
}

bool CWinQTXDoc::DownloadHex(const std::filesystem::path& path, std::uint32_t offset,
                             bool showProgress, bool report) {
    auto finish = [&](bool answer) {
        if (report)
            FlushReport(true);
        UpdateAllViews(kHintRamChanged);
        return answer;
    };
    auto refuse = [&](std::uint32_t word) {
        link.result = word;
        theReporter.ReportError(word);
        return finish(false);
    };
    // only an S-record file is split; anything else goes whole and the job judges it
    const CAddressMap map = link.Map();
    if (!map.HasGap() || FirstLineFormat(path) != kHexMotorola)
        return finish(DownloadOneFile(path, offset, showProgress));

    CPrivateFolder folder; // removed with the pieces on every path out
    if (!folder.Made())
        return refuse(kResultFileOpenFailed);
    const CExtraction lower =
        ExtractSRecords(path, folder / kLowerPart, map.RamBase(), map.GapStart() - 1);
    if (lower.result != kResultOk)
        return refuse(lower.result);
    const CExtraction upper =
        ExtractSRecords(path, folder / kUpperPart, map.GapEnd(), map.LastHeldAddress());
    if (upper.result != kResultOk)
        return refuse(upper.result);

    std::vector<std::pair<std::filesystem::path, std::uint32_t>> pieces;
    if (lower.copied != 0)
        pieces.emplace_back(folder / kLowerPart, offset);
    if (upper.copied != 0) // the upper piece always lands right above the gap
        pieces.emplace_back(folder / kUpperPart, map.GapLength());
    if (pieces.empty())
        return refuse(kResultStartAboveEnd);

    const bool leftOut = lower.copied + upper.copied < lower.dataRecords;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const auto& [piece, pieceOffset] = pieces[i];
        CDownloadJob job(link, showProgress);
        const bool answer = job.Run(piece, pieceOffset);
        if (!answer || job.Cancelled()) {
            if (report)
                FlushReport(true);
            UpdateAllViews(kHintRamChanged);
            return answer; // a cancel ends the whole download
        }
        if (leftOut && i + 1 == pieces.size()) {
            // Part of the image would not be programmed: the last piece's report ends with
            // the failure and says which records stayed out.
            const CRecordsOutside outside = RecordsOutside(
                path, {map.RamBase(), map.GapStart() - 1}, {map.GapEnd(), map.LastHeldAddress()});
            link.result = kResultRecordsLeftOut;
            theReporter.ReportDownload(link.result, pieceOffset);
            theReporter.AppendFailureDetail(
                FormatText(outside.count == 1 ? " %d record left out, the first at %06XH"
                                              : " %d records left out, the first at %06XH",
                           {outside.count, outside.firstAddress}));
        }
        if (report)
            FlushReport(true);
    }
    UpdateAllViews(kHintRamChanged);
    return !leftOut;
}

bool CWinQTXDoc::UploadHex(const std::filesystem::path& path, std::uint32_t start,
                           std::uint32_t end, std::uint32_t offset, std::uint8_t type,
                           bool showProgress, bool report) {
    auto finish = [&](bool answer) {
        if (report)
            FlushReport(true);
        return answer;
    };
    // the last record address, wide: words go as byte pairs at twice their address
    const CAddressMap map = link.Map();
    const bool words = map.WordCells();
    const std::uint64_t lastRecord =
        (std::uint64_t{end} + offset) * (words ? 2 : 1) + (words ? 1 : 0);
    const std::uint64_t reach = type == kHexIntel ? CHexRecordWriter::kIntelReach : 0x100000000;
    if (!map.InGap(start) && !map.InGap(end) && lastRecord >= reach) {
        link.result = kResultEndOutOfRange;
        theReporter.ReportUpload(link.result, start, end, offset);
        return finish(false);
    }
    if (!link.CheckRamRange(kCommandUpload, start, end, offset))
        return finish(false);
    const bool hostFormatted = device.versionFormat == 1;

    const bool split = type == kHexMotorola && map.MeetsGap(start, end);
    if (!split) {
        CUploadJob job(link, showProgress);
        job.VerifyWithChecksum(verifyTransfers);
        return finish(job.Run(path, start, end, offset, type, hostFormatted));
    }

    CPrivateFolder folder; // removed with the parts on every path out
    if (!folder.Made()) {
        link.result = kResultFileOpenFailed;
        theReporter.ReportUpload(link.result, start, end, offset);
        return finish(false);
    }
    // the upper part starts at the gap's end, or at the second block when the range
    // reaches it
    std::uint32_t upperStart = map.GapEnd();
    if (device.blockAttributes.size() >= 2 && end >= device.blockAttributes[1].first)
        upperStart = device.blockAttributes[1].first;
    const struct {
        const char* name;
        std::uint32_t start, end;
    } parts[] = {{kLowerPart, start, map.GapStart() - 1}, {kUpperPart, upperStart, end}};
    for (const auto& part : parts) {
        CUploadJob job(link, showProgress);
        const bool answer = job.Run(folder / part.name, part.start, part.end, offset, type,
                                    hostFormatted, CTextWriter::Creation::Exclusive);
        if (!answer || job.Cancelled())
            return finish(answer); // a cancel ends the whole upload: no merge
    }
    int writeError = 0;
    link.result = MergeSRecords(folder / kLowerPart, folder / kUpperPart, path, writeError);
    theReporter.ReportUpload(link.result, start, end, offset);
    if (writeError != 0)
        theReporter.AppendFileReason(path, writeError);
    return finish(Succeeded(link.result));
}

} // namespace qtx
