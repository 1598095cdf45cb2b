// The programmer's RAM streams: download lines, text and binary upload, stop.
#include "programmer/programmer.h"

#include "hexfile/hexrecord.h"
#include "link/outputqueue.h"
#include "platform/userport.h"

#include <algorithm>
#include <string>

namespace qtx {
namespace {

constexpr std::uint32_t kDumpBlockCells = 64;
constexpr std::uint32_t kRawGroupCells = 16;
constexpr std::size_t kMaxUploadLine = 65; // bytes before the LF

bool KnownHexKind(std::uint8_t kind) {
    return kind == CProgrammer::kHexKindIntel || kind == CProgrammer::kHexKindMotorola;
}

// Every piece of a stream and its final answer may take as long as the stream's start.
std::uint32_t StreamTimeout() {
    return CProgrammer::CommandTimeout(kCommandDownload);
}

} // namespace

// --- block read ---------------------------------------------------------------------------

bool CProgrammer::DumpRange(std::uint32_t start, std::uint32_t end,
                            std::vector<std::uint16_t>& cells) {
    CStopwatch watch(record.showTime);
    auto report = [&](std::uint32_t reportStart, std::uint32_t reportEnd) {
        theReporter.ReportDump(result, watch.Elapsed(), reportStart, reportEnd);
        return Succeeded(result);
    };
    SetTimeouts(0, 0, CommandTimeout(kCommandDump), 0, 0);
    std::uint32_t first = 0, last = 0;
    if (!MapRange(start, end, first, last) || first > last || !FitsAddressField(last)) {
        result = kResultParameterError;
        return report(start, end);
    }
    cells.assign(std::size_t{last} - first + 1, 0);
    const bool words = Map().WordCells();
    for (std::uint32_t blockFirst = first, position = 0; blockFirst <= last;
         blockFirst += kDumpBlockCells, position += kDumpBlockCells) {
        std::uint32_t blockLast = std::min(blockFirst + (kDumpBlockCells - 1), last);
        if (!ExchangeCommand(kCommandDump, HexFields({{blockFirst, 6}, {blockLast, 6}})))
            return result == kResultWriteFailed ? report(0, 0) : report(start, end);
        const std::uint32_t length = AnswerValue(kAnswerLength);
        const std::uint32_t bytes =
            length > kAnswerDataBytesBeforeDump ? length - kAnswerDataBytesBeforeDump : 0;
        std::uint32_t room = blockLast - blockFirst + 1;
        std::uint32_t count = std::min(words ? bytes / 2 : bytes, room);
        if (count < room) { // a short answer must not pass for cells that hold 0
            result = kResultBadLength;
            return report(start, end);
        }
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::size_t digits = words ? 4 : 2;
            cells[position + i] = static_cast<std::uint16_t>(
                HexValue(lastResponse, kAnswerDumpCells + digits * i, digits));
        }
        if (blockLast == last)
            break; // the next block start would wrap at the top of the index range
    }
    return report(start, end);
}

// --- stream requests ----------------------------------------------------------------------

bool CProgrammer::DownloadStart(std::uint32_t address, std::uint8_t hexKind) {
    const std::uint64_t ramOffset = Map().RamOffset(address);
    if (KnownHexKind(hexKind) && !FitsAddressField(ramOffset))
        return Fail(kResultParameterError);
    return DownloadRequest(static_cast<std::uint32_t>(ramOffset), hexKind);
}

bool CProgrammer::DownloadRequest(std::uint32_t ramOffset, std::uint8_t hexKind) {
    if (!KnownHexKind(hexKind))
        return Fail(kResultHexKindUnknown);
    return ExchangeCommand(kCommandDownload, HexFields({{ramOffset, 6}, {hexKind, 2}}));
}

bool CProgrammer::SendLine(std::string_view line) {
    result = Write(line.data(), static_cast<std::uint32_t>(line.size())) ? kResultOk
                                                                         : kResultWriteFailed;
    return Succeeded(result);
}

bool CProgrammer::ReceiveFinal() {
    SetTimeouts(0, 0, StreamTimeout(), 0, 0);
    return Succeeded(ReceiveResponse(kResponseStart));
}

bool CProgrammer::UploadStart(std::uint32_t start, std::uint32_t end, std::uint32_t offset,
                              std::uint8_t textKind) {
    if (!KnownHexKind(textKind))
        return Fail(kResultHexKindUnknown);
    std::uint32_t first = 0, last = 0;
    if (!MapRange(start, end, first, last) || !FitsAddressField(first) || !FitsAddressField(last))
        return Fail(kResultParameterError);
    // the records carry device addresses, so the gap the RAM leaves out is added back
    const CAddressMap map = Map();
    const std::uint64_t recordOffset = map.RamOffset(offset) + map.GapBelow(start);
    if (!FitsAddressField(recordOffset))
        return Fail(kResultParameterError);
    return ExchangeCommand(
        kCommandUpload,
        HexFields(
            {{first, 6}, {last, 6}, {static_cast<std::uint32_t>(recordOffset), 6}, {textKind, 2}}));
}

bool CProgrammer::BinaryUploadStart(std::uint32_t ramIndex, std::uint32_t count) {
    if (count == 0 || !FitsAddressField(ramIndex) || !FitsAddressField(count) ||
        kLastAddressField - ramIndex < count - 1)
        return Fail(kResultParameterError);
    return ExchangeCommand(kCommandRamRead, HexFields({{ramIndex, 6}, {count, 6}}));
}

bool CProgrammer::StopTransfer() {
    // the request's send clears what the stream left queued, so it cannot pass for the answer
    return ExchangeCommand(kCommandStop, {});
}

bool CProgrammer::Cancelled(std::uint32_t piecesDone) {
    UserPort().SetProgress(static_cast<int>(piecesDone));
    UserPort().PumpMessages();
    return UserPort().CancelRequested();
}

bool CProgrammer::StopStream(std::uint32_t word) {
    StopTransfer();
    return Fail(word);
}

// --- download -----------------------------------------------------------------------------

CProgrammer::LinesEnd CProgrammer::StreamLines(const CLineSource& source,
                                               const std::function<bool(std::uint32_t)>& goOn) {
    // what goOn hears is what has left the port, and a Stop after the lines waits for little
    COutputQueue queue(*this);
    std::string line, wire;
    bool any = false;
    while (source(line)) {
        // whatever line end the source left must not reach the box: it takes CR CR only
        std::size_t length = line.find_last_not_of("\r\n");
        wire.assign(line, 0, length == std::string::npos ? 0 : length + 1);
        wire += kDownloadLineEnd;
        if (!queue.Write(wire)) {
            result = kResultWriteFailed;
            return LinesEnd::WriteFailed;
        }
        any = true;
        if (!goOn(queue.LinesSent()))
            return LinesEnd::Stopped;
    }
    if (!queue.Flush()) {
        result = kResultWriteFailed;
        return LinesEnd::WriteFailed;
    }
    result = kResultOk;
    // once more when the last lines have left, before the answer is awaited
    return !any || goOn(queue.LinesSent()) ? LinesEnd::AllSent : LinesEnd::Stopped;
}

bool CProgrammer::DownloadLines(const CLineSource& source) {
    switch (StreamLines(source, [this](std::uint32_t sent) { return !Cancelled(sent); })) {
    case LinesEnd::AllSent:
        return ReceiveFinal();
    case LinesEnd::WriteFailed:
        return false;
    case LinesEnd::Stopped:
        break;
    }
    return StopStream(kResultForcedEnd);
}

// --- text upload --------------------------------------------------------------------------

bool CProgrammer::UploadText(std::uint32_t start, std::uint32_t end, std::uint32_t offset,
                             std::uint8_t textKind, const CLineSink& sink) {
    if (!UploadStart(start, end, offset, textKind))
        return false;
    bool done = UploadTextLines(sink);
    SetTimeouts(0, 0, kNormalTimeoutMs, 0, 0);
    return done;
}

bool CProgrammer::UploadTextLines(const CLineSink& sink) {
    SetTimeouts(0, 0, StreamTimeout(), 0, 0);
    std::string line;
    for (std::uint32_t lines = 0;;) {
        if (!Write(&kAck, 1))
            return Fail(kResultWriteFailed);
        line.clear();
        while (true) {
            char byte = 0;
            if (!Read(&byte, 1))
                return false; // time-out or reception error, as the read left it
            if (byte == kLineFeed) {
                line += byte;
                break;
            }
            if (byte == kSub) {
                // a last line the box did not end is still data
                if (line.empty())
                    return ReceiveFinal();
                if (!UploadedLineIntact(line))
                    return StopStream(kResultReceptionError);
                if (!sink(line))
                    return StopStream(kResultFileOpenFailed);
                return ReceiveFinal();
            }
            if (byte == kResponseStart) {
                std::string rest;
                if (!ReadLine(rest, kResponseStart, kFrameTerminator, true)) {
                    lastResponse.clear();
                    return false;
                }
                lastResponse = kResponseStart + rest;
                return Succeeded(ValidateResponse(lastResponse));
            }
            if (line.size() == kMaxUploadLine)
                return StopStream(kResultBadStart); // garbled: no line is this long
            line += byte;
        }
        // a line that lost or changed a character on the wire must not pass for data
        if (!UploadedLineIntact(line))
            return StopStream(kResultReceptionError);
        if (!sink(line))
            return StopStream(kResultFileOpenFailed);
        if (Cancelled(++lines))
            return StopStream(kResultForcedEnd);
    }
}

// --- binary upload ------------------------------------------------------------------------

bool CProgrammer::UploadBinary(std::uint32_t ramIndex, std::uint32_t count, const CCellSink& sink,
                               std::optional<std::uint32_t> firstAddress) {
    result = kResultOk;
    // pieces start on 16-cell boundaries: a ragged head is fetched by itself
    const std::uint32_t ragged = firstAddress.value_or(ramIndex) % kRawGroupCells;
    const std::uint32_t head = ragged == 0 ? 0 : std::min(kRawGroupCells - ragged, count);
    std::uint32_t done = 0;
    bool cancelled = false;
    std::vector<std::uint16_t> group;
    for (std::uint32_t piece : {head, count - head}) {
        if (piece == 0)
            continue;
        if (!BinaryUploadStart(ramIndex + done, piece))
            return false;
        if (!Write(&kAck, 1))
            return Fail(kResultWriteFailed);
        for (std::uint32_t left = piece; left > 0;) {
            const std::uint32_t size = std::min(left, kRawGroupCells);
            if (!ReadRaw(group, size))
                return false;
            left -= size;
            // The next group is asked for the moment this one is in, so the box sends it
            // while this one is stored and the window messages run; not after a cancel.
            const bool asked = left > 0 && !cancelled;
            if (asked && !Write(&kAck, 1))
                return Fail(kResultWriteFailed);
            const bool kept = sink(ramIndex + done, std::span(group).first(size));
            done += size;
            if (!kept || (cancelled && left > 0)) {
                // a group asked for is on its way: it is taken before the Stop
                if (asked && !ReadRaw(group, std::min(left, kRawGroupCells)))
                    return false;
                return StopStream(kept ? kResultForcedEnd : kResultFileOpenFailed);
            }
            cancelled = Cancelled(done);
        }
        // after a piece's last group its final answer comes unasked
        if (!ReceiveFinal())
            return false;
        if (cancelled)
            return StopStream(kResultForcedEnd);
    }
    return true;
}

} // namespace qtx
