// The cancellable HEX transfers between a file and the box's RAM, with their progress.
#include "programmer/transferjob.h"

#include <algorithm>
#include <climits>
#include <vector>

#include "hexfile/hexformat.h"
#include "hexfile/hexrecord.h"
#include "hexfile/hexwriter.h"

namespace qtx {
namespace {

constexpr const char* kDownloadCaption = "Download progression";
constexpr const char* kDownloadMessage = "The file is downloading...";
constexpr const char* kUploadCaption = "Upload progression";
constexpr const char* kUploadMessage = "RAM data is uploading...";
constexpr std::uint32_t kRecordCells = 16;    // one record of a byte device, one raw group
constexpr std::uint32_t kDumpChunkCells = 64; // one block read, whole records of word cells

} // namespace

// --- job ----------------------------------------------------------------------------------

CTransferJob::CTransferJob(CProgrammer& link, bool showProgress)
    : link(link), showProgress(showProgress) {}

CTransferJob::~CTransferJob() {
    End();
}

void CTransferJob::Begin(const char* caption, const char* message, std::uint32_t pieces) {
    End();
    range = static_cast<int>(std::clamp<std::uint32_t>(pieces, 1, INT_MAX));
    inner = SetUserPort(this);
    if (!showProgress)
        return;
    inner->BeginJob(caption, JobStyle::Progress);
    inner->SetProgressText(message);
    inner->SetProgressRange(range);
}

void CTransferJob::End() {
    if (!inner)
        return;
    if (showProgress)
        inner->EndJob();
    SetUserPort(inner);
    inner = nullptr;
}

bool CTransferJob::Advance(std::uint32_t piecesDone) {
    SetProgress(static_cast<int>(std::min<std::uint32_t>(piecesDone, INT_MAX)));
    PumpMessages();
    return CancelRequested();
}

bool CTransferJob::SumsAgree(const CRecordCells& cells, std::uint32_t offset) {
    for (const CRecordCells::Run& run : cells.Runs()) {
        std::uint32_t boxSum = 0;
        if (run.first < offset)
            link.result = kResultTransferSumMismatch; // no device address holds the cells
        if (run.first < offset || !link.RamSum(run.first - offset, run.last - offset, boxSum)) {
            theReporter.ReportTransferSum(link.result, boxSum, run.sum);
            return false;
        }
        if ((boxSum & 0xFFFF) != run.sum) {
            link.result = kResultTransferSumMismatch;
            theReporter.ReportTransferSum(link.result, boxSum, run.sum);
            return false;
        }
    }
    return true;
}

bool CTransferJob::CancelRequested() {
    return showProgress && inner->CancelRequested();
}
void CTransferJob::SetProgressRange(int) {} // the job's count range stays
void CTransferJob::SetProgress(int position) {
    if (showProgress)
        inner->SetProgress(std::clamp(position, 0, range));
}
void CTransferJob::SetProgressText(const std::string& text) {
    if (showProgress)
        inner->SetProgressText(text);
}

// --- download -----------------------------------------------------------------------------

bool CDownloadJob::Run(const std::filesystem::path& path, std::uint32_t offset) {
    cancelled = false;
    auto refuse = [&](std::uint32_t word) {
        End();
        link.result = word;
        theReporter.ReportError(word);
        return false;
    };
    // the count also finds a line no record can fill, before anything goes to the box
    CTextLines counting(kHexLineLimit, CTextLines::LongLine::End);
    if (!counting.Open(path))
        return refuse(kResultFileOpenFailed);
    std::uint32_t lines = 0;
    CRecordCells cells(link.Map().WordCells());
    CHexDecoder decoder;
    CHexRecord record;
    for (std::string line; counting.Next(line);) {
        ++lines;
        // what the box cannot decode it reports itself; the sums are of the rest
        if (verify && decoder.Decode(line, record) == RecordFault::None)
            cells.Add(record);
    }
    if (counting.Overlong())
        return refuse(kResultHexFormatError);
    Begin(kDownloadCaption, kDownloadMessage, lines);

    CTextLines file(kHexLineLimit, CTextLines::LongLine::End);
    if (!file.Open(path))
        return refuse(kResultFileOpenFailed);
    std::string first;
    std::uint8_t format = kHexUnknown;
    if (file.Next(first)) {
        format = HexFormatOf(first);
        file.HandBack();
    }
    if (format == kHexUnknown)
        return refuse(kResultHexKindUnknown);
    if (!link.DownloadStart(offset, format)) {
        // an offset the request cannot carry is the host's finding: nothing was sent
        if (link.result == kResultParameterError)
            return refuse(link.result);
    } else {
        link.DownloadLines([&file](std::string& line) { return file.Next(line); });
    }
    End();
    cancelled = link.result == kResultForcedEnd;
    theReporter.ReportDownload(link.result, offset);
    if (verify && Succeeded(link.result) && !SumsAgree(cells, offset))
        return false;
    return Succeeded(link.result) || cancelled;
}

// --- upload -------------------------------------------------------------------------------

bool CUploadJob::Run(const std::filesystem::path& path, std::uint32_t start, std::uint32_t end,
                     std::uint32_t offset, std::uint8_t type, bool hostFormatted,
                     CTextWriter::Creation creation) {
    cancelled = false;
    CTextWriter out;
    int writeError = 0;
    const bool words = link.Map().WordCells();
    if (verify)
        received.emplace(words);
    if (type != kHexIntel && type != kHexMotorola)
        link.result = kResultHexKindUnknown; // before the file is touched
    else if (!out.Create(path, creation))
        link.result = kResultFileOpenFailed;
    else {
        if (!hostFormatted)
            BoxFormatted(out, start, end, offset, type);
        else if (words)
            HostFormattedWords(out, start, end, offset, type);
        else
            HostFormatted(out, start, end, offset, type);
        // the box's sum before the file takes its place, which a difference forbids
        if (received && out.Error() == 0 && Succeeded(link.result)) {
            theReporter.ReportUpload(link.result, start, end, offset);
            SumsAgree(*received, offset);
        }
        received.reset();
        // a complete upload takes the file's place; anything else leaves the old file
        const bool complete = out.Error() == 0 && Succeeded(link.result) && out.Close();
        if (!complete) {
            writeError = out.Error();
            out.Abandon(true);
        }
        if (writeError != 0)
            link.result = kResultFileWriteFailed; // whatever the stream made of it
    }
    End();
    cancelled = link.result == kResultForcedEnd;
    if (link.result != kResultTransferSumMismatch) // that report is made
        theReporter.ReportUpload(link.result, start, end, offset);
    if (writeError != 0)
        theReporter.AppendFileReason(path, writeError);
    return Succeeded(link.result) || cancelled;
}

void CUploadJob::Received(std::uint32_t address, std::span<const std::uint8_t> bytes) {
    if (!received)
        return;
    CHexRecord record;
    record.kind = RecordKind::Data;
    record.address = address;
    record.bytes.assign(bytes.begin(), bytes.end());
    received->Add(record);
}

bool CUploadJob::CellsOf(std::uint32_t start, std::uint32_t end, std::uint32_t& first,
                         std::uint32_t& count) {
    std::uint32_t last = 0;
    const CAddressMap map = link.Map();
    if (!map.RamIndexOf(start, first) || !map.RamIndexOf(end, last) || last < first) {
        link.result = kResultParameterError;
        return false;
    }
    count = last - first + 1;
    Begin(kUploadCaption, kUploadMessage, count); // one step per cell
    return true;
}

void CUploadJob::BoxFormatted(CTextWriter& out, std::uint32_t start, std::uint32_t end,
                              std::uint32_t offset, std::uint8_t type) {
    // one step per 16-byte record; segment and end records stay at the top of the range
    Begin(kUploadCaption, kUploadMessage, (end - start) >> 4);
    CHexDecoder decoder(type);
    CHexRecord record;
    link.UploadText(start, end, offset, type, [&](std::string_view line) {
        if (received && decoder.Decode(line, record) == RecordFault::None)
            received->Add(record);
        return out.Write(line); // exactly as received, its CR LF included
    });
}

void CUploadJob::HostFormatted(CTextWriter& out, std::uint32_t start, std::uint32_t end,
                               std::uint32_t offset, std::uint8_t type) {
    std::uint32_t first = 0, count = 0;
    if (!CellsOf(start, end, first, count))
        return;
    CHexRecordWriter writer(out, type);
    const std::uint32_t fileFirst = start + offset; // the range check keeps it unwrapped
    std::vector<std::uint8_t> bytes;
    bytes.reserve(kRecordCells);
    auto record = [&](std::uint32_t index, std::span<const std::uint16_t> cells) {
        bytes.clear();
        for (std::uint16_t cell : cells)
            bytes.push_back(static_cast<std::uint8_t>(cell));
        Received(fileFirst + (index - first), bytes);
        return writer.Record(fileFirst + (index - first), bytes);
    };
    if (link.UploadBinary(first, count, record, fileFirst) && !writer.Finish())
        link.result = kResultFileOpenFailed;
}

void CUploadJob::HostFormattedWords(CTextWriter& out, std::uint32_t start, std::uint32_t end,
                                    std::uint32_t offset, std::uint8_t type) {
    std::uint32_t first = 0, count = 0;
    if (!CellsOf(start, end, first, count))
        return;
    const CAddressMap map = link.Map();
    // a word goes as two bytes, high first, at twice the cell's record address
    const std::uint64_t byteFirst = 2 * (std::uint64_t{start} + offset);
    const std::uint64_t byteLast = byteFirst + 2 * std::uint64_t{count} - 1;
    CHexRecordWriter writer(out, type);
    std::vector<std::uint16_t> cells;
    std::vector<std::uint8_t> bytes;
    for (std::uint32_t done = 0; done < count;) {
        // chunks end on 64-cell boundaries of the record addresses, so records stay whole
        const std::uint64_t cellAddress = byteFirst / 2 + done;
        const std::uint32_t chunk = static_cast<std::uint32_t>(
            std::min<std::uint64_t>(kDumpChunkCells - cellAddress % kDumpChunkCells, count - done));
        if (!link.DumpRange(map.AddressOfIndex(first + done),
                            map.AddressOfIndex(first + done + chunk - 1), cells))
            return;
        for (std::uint64_t byte = 2 * cellAddress, stop = byte + 2 * std::uint64_t{chunk};
             byte < stop;) {
            const std::uint32_t length = CHexRecordWriter::RecordLength(byte, byteLast);
            bytes.clear();
            for (std::uint64_t b = byte; b < byte + length; b += 2) {
                const std::uint16_t word = cells[(b - 2 * cellAddress) / 2];
                bytes.push_back(static_cast<std::uint8_t>(word >> 8));
                bytes.push_back(static_cast<std::uint8_t>(word));
            }
            Received(static_cast<std::uint32_t>(byte), bytes);
            if (!writer.Record(static_cast<std::uint32_t>(byte), bytes)) {
                link.result = kResultFileOpenFailed;
                return;
            }
            byte += length;
        }
        done += chunk;
        if (Advance(done)) {
            link.result = kResultForcedEnd; // between block reads: no stream to stop
            return;
        }
    }
    link.result = writer.Finish() ? kResultOk : kResultFileOpenFailed;
}

} // namespace qtx
