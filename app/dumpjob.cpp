// RAM cells for the dump window (retried block reads) and the dump of a range into the log.
#include "app/dumpjob.h"

#include <cctype>
#include <cstdio>
#include <string>

#include "document/document.h"
#include "platform/clock.h"
#include "platform/userport.h"
#include "report/resultreporter.h"

namespace qtx {

namespace {

constexpr int kReadAttempts = 5;
constexpr std::uint32_t kRetryFromResult = 0x9A00;
constexpr std::uint32_t kRetryPauseMs = 200;
constexpr std::uint32_t kChunkCells = 128;
constexpr std::uint32_t kPumpEveryMs = 100;

// The cells of one data type as the log prints them.
struct CCellMode {
    int width;     // characters of a cell
    unsigned mask; // 0: the low byte
    bool ascii;
};

CCellMode CellMode(std::uint8_t dataType) {
    if (dataType == 0)
        return {3, 0x1FF, false};
    if (dataType == 1)
        return {3, 0x3FF, false};
    return {2, 0, true};
}

} // namespace

bool ReadRamRetrying(CWinQTXDoc& doc, std::uint32_t first, std::uint32_t last,
                     std::vector<std::uint16_t>& cells) {
    for (int attempt = 1; attempt <= kReadAttempts; ++attempt) {
        if (doc.link.DumpRange(first, last, cells))
            return true;
        if (doc.link.result < kRetryFromResult || attempt == kReadAttempts)
            break;
        doc.link.Purge(kPurgeRxClear);
        Clock().Sleep(kRetryPauseMs);
    }
    doc.FlushReport(true);
    return false;
}

bool CDumpJob::Run(std::uint32_t start, std::uint32_t end) {
    if (showCancel)
        UserPort().BeginJob("Dumping...", JobStyle::CancelOnly);
    bool cancelled = false;
    const bool read = Chunks(start, end, cancelled);
    if (showCancel)
        UserPort().EndJob();
    if (!read)
        return false;
    theReporter.ReportError(cancelled ? std::uint32_t{kResultForcedEnd} : 0u);
    return true;
}

bool CDumpJob::Chunks(std::uint32_t start, std::uint32_t end, bool& cancelled) {
    const CCellMode mode = CellMode(doc.device.dataType);
    doc.WriteLog(mode.ascii
                     ? " Address  0  1  2  3  4  5  6  7  8  9  A  B  C  D  E  F  ASCII"
                     : " Address   0   1   2   3   4   5   6   7   8   9   A   B   C   D   E   F",
                 true);
    const std::uint32_t base = start - start % 16;
    std::string hex, ascii, rows;
    std::uint32_t lastPump = Clock().TickCount();
    for (std::uint32_t k = 0;; ++k) {
        const std::uint32_t first = k == 0 ? start : base + kChunkCells * k;
        // A range that ends on a chunk's last cell ends with that chunk, not with a read past
        // its end.
        const bool lastChunk = first + (kChunkCells - 1) >= end;
        const std::uint32_t last = lastChunk ? end : base + kChunkCells * k + kChunkCells - 1;
        if (!doc.link.DumpRange(first, last, cells))
            return false;
        hex.assign(std::size_t(first % 16) * mode.width, ' ');
        ascii.assign(first % 16, ' ');
        char text[8];
        for (std::uint16_t cell : cells) {
            if (mode.mask)
                std::snprintf(text, sizeof text, "%03X", cell & mode.mask);
            else
                std::snprintf(text, sizeof text, "%02X", cell & 0xFF);
            hex += text;
            const unsigned byte = cell & 0xFF;
            ascii += byte < 0x80 && std::isprint(static_cast<int>(byte)) ? char(byte) : '.';
        }
        hex.append(std::size_t(15 - last % 16) * mode.width, ' ');
        ascii.append(15 - last % 16, ' ');
        // One write per chunk: the log view lays out and scrolls once for its rows, not per row.
        rows.clear();
        std::size_t r = 0;
        for (std::uint32_t row = base + kChunkCells * k; row <= last - last % 16; row += 16, ++r) {
            if (!rows.empty())
                rows += '\n';
            char address[16];
            std::snprintf(address, sizeof address, " %06X  ", row);
            rows += address;
            for (int c = 0; c < 16; ++c) {
                rows.append(hex, (16 * r + c) * mode.width, mode.width);
                rows += ' ';
            }
            rows += ' ';
            if (mode.ascii)
                rows.append(ascii, 16 * r, 16);
        }
        doc.WriteLog(rows, true);
        if (lastChunk)
            return true;
        // Each pump takes the rows into the log view and repaints it; ten a second keep Cancel
        // and the window alive.
        if (Clock().TickCount() - lastPump >= kPumpEveryMs) {
            UserPort().PumpMessages();
            lastPump = Clock().TickCount();
        }
        if (showCancel && UserPort().CancelRequested()) {
            cancelled = true;
            return true;
        }
    }
}

bool DumpToLog(CWinQTXDoc& doc, std::uint32_t start, std::uint32_t end, bool showCancel,
               bool report) {
    CDumpJob job(doc, showCancel);
    const bool done = job.Run(start, end);
    if (report)
        doc.FlushReport(false);
    return done;
}

} // namespace qtx
