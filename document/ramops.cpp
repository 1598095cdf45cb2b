// The document's RAM buffer operations: checksum, fill, set, move, exchange, clear, counters.
#include "document/document.h"
#include "document/operationsupport.h"
#include "platform/userport.h"
#include "report/results.h"

namespace qtx {
namespace {

// Runs the document's RAM operations over the programmer link. The methods that take addresses
// test them against the link's address map first, and a refused request gets a result code in
// link.result and a report line instead of a transfer. Outcomes then reach the log through Flushed
// or FlushReport, while the single-cell read and set write their own text. link.result is the
// shared state: the link or the range test sets it, and the log text is made from it afterwards.
constexpr std::uint32_t kSetCellKey = 0x121;
constexpr std::uint32_t kReadCellKey = 0x120;
constexpr std::uint16_t kClearedCell = 0xFFFF;
constexpr std::uint32_t kLastIndexMapQtxI = 0x3FFFF; // the lower half of a QTX-I's RAM
// An index, not a count: clearing from 0 to 0x7FFFF covers 0x80000 cells.
constexpr std::uint32_t kLastIndexQtx1M = 0x7FFFF;

// Past the last RAM address lies the map that the target commands use (with mapKind set).
bool PastLastRam(const CWinQTXDoc& doc, std::uint32_t address) {
    // The comparison is strict, so the last RAM address itself still counts as RAM.
    return address > doc.link.Map().LastRamAddress();
}

// Memory Set read of one cell, then the write of value when one is given; the log lines of
// the key are written here.
bool CellOperation(CWinQTXDoc& doc, std::uint32_t key, std::uint32_t address,
                   const std::optional<std::uint32_t>& value) {
    CWaitCursor wait;
    CProgrammer& link = doc.link;
    CStopwatch watch(doc.device.showTime);
    std::uint32_t old = 0;
    bool ok = false;
    // A refused address leaves ok false with no request sent. Otherwise the old content is read
    // first and a failed read skips the write, so a set that succeeds can log both the old and the
    // new value.
    if (PastLastRam(doc, address))
        link.result = kResultEndOutOfRange;
    else
        ok = link.MemorySetRead(address, old) && (!value || link.MemorySetWrite(address, *value));
    // Taken before the text is built, so the logged time covers the link's work and not the
    // formatting.
    const ElapsedTime elapsed = watch.Elapsed();
    std::string text =
        FormatText(CResultReporter::LookupFormat(key), {elapsed.seconds, elapsed.tenths, address});
    text += '\n';
    if (ok) {
        // A plain read has no new value, and 0 fills that argument of the format.
        text += FormatText(CResultReporter::LookupExtra(key), {old, value.value_or(0)});
        text += "\n *** finished ***\n";
    } else {
        text += CResultReporter::FailureText(link.result) + "\n";
    }
    doc.WriteLog(text, true);
    doc.UpdateAllViews(kHintRamChanged);
    return ok;
}

// Steps a counter of one or two cells up or down. The views are told only on success, but the
// report is flushed in either case.
bool Counter(CWinQTXDoc& doc, CounterStep step, std::uint32_t address, bool twoCells,
             bool decimal) {
    CWaitCursor wait;
    CProgrammer& link = doc.link;
    bool ok = false;
    // The last cell of the counter is tested, not the first: if RAM ended at 0x3FFFF, a single
    // cell there would pass, while a pair would reach 0x40000 and be refused.
    if (PastLastRam(doc, address + (twoCells ? 1 : 0))) {
        link.result = kResultEndOutOfRange;
        theReporter.ReportCounterStep(link.result, step, address, 0, 0, twoCells, decimal);
    } else {
        ok = link.StepCounter(step, address, twoCells, decimal);
    }
    doc.FlushReport(true);
    if (ok)
        doc.UpdateAllViews(kHintRamChanged);
    return ok;
}

} // namespace

// The checksum is requested only once the range check has passed. This is the one operation here
// that sends no kHintRamChanged.
bool CWinQTXDoc::RamChecksum(std::uint32_t start, std::uint32_t end, bool writeLog) {
    CWaitCursor wait;
    std::uint32_t checksum = 0;
    const bool ok =
        link.CheckRamRange(kCommandChecksum, start, end) && link.Checksum(start, end, checksum);
    return Flushed(*this, ok, writeLog);
}

// Fills start to end with one value. The value goes into the range check as well, and a failed
// check means that no fill is sent.
bool CWinQTXDoc::RamFill(std::uint32_t start, std::uint32_t end, std::uint32_t data,
                         bool writeLog) {
    CWaitCursor wait;
    const bool ok =
        link.CheckRamRange(kCommandFill, start, end, data) && link.Fill(start, end, data);
    Flushed(*this, ok, writeLog);
    if (ok)
        UpdateAllViews(kHintRamChanged);
    return ok;
}

bool CWinQTXDoc::RamMove(std::uint32_t start, std::uint32_t end, std::uint32_t destination,
                         bool writeLog) {
    CWaitCursor wait;
    bool ok = link.CheckRamRange(kCommandMove, start, end, destination);
    if (ok) {
        // the whole destination range stays below the last RAM address, not only its start
        std::uint32_t first = 0, last = 0, target = 0, top = 0;
        // The room left is worked out on RAM indices rather than addresses, so the length of the
        // source can simply be added to the target.
        const CAddressMap map = link.Map();
        map.RamIndexOf(start, first);
        map.RamIndexOf(end, last);
        map.RamIndexOf(destination, target);
        map.RamIndexOf(map.LastRamAddress(), top);
        // With source indices 0x10 to 0x1F and top 0xFF, target 0xF0 ends at 0xFF and passes,
        // while 0xF8 would end at 0x107 and is refused. The difference is unsigned, so the source
        // must not end before it starts.
        if (target + (last - first) > top) {
            link.result = kResultParameterError;
            theReporter.ReportMove(link.result, {}, start, end, destination);
            ok = false;
        } else {
            ok = link.Move(start, end, destination);
        }
    }
    Flushed(*this, ok, writeLog);
    if (ok)
        UpdateAllViews(kHintRamChanged);
    return ok;
}

bool CWinQTXDoc::RamExchange(std::uint32_t start, std::uint32_t end, bool writeLog) {
    CWaitCursor wait;
    bool ok = false;
    // Testing both ends also catches a start beyond RAM that comes with a lower end.
    if (PastLastRam(*this, start) || PastLastRam(*this, end)) {
        link.result = kResultEndOutOfRange;
        theReporter.ReportExchange(link.result, {}, start, end);
    } else {
        ok = link.ExchangeRam(start, end);
    }
    Flushed(*this, ok, writeLog);
    UpdateAllViews(kHintRamChanged);
    return ok;
}

// Writes the cells one by one, each with its own flush, and stops at the first failure; cells
// written before it keep their new values. An empty span sends nothing and returns true.
bool CWinQTXDoc::RamMemorySet(std::uint32_t address, std::span<const std::uint16_t> cells,
                              bool writeLog) {
    CWaitCursor wait;
    bool ok = true;
    // The empty test must come first: size() - 1 would wrap for no cells, and front() needs one.
    // Four cells at 0x100 are tested by their last address, 0x103.
    if (!cells.empty() &&
        PastLastRam(*this, address + static_cast<std::uint32_t>(cells.size()) - 1)) {
        link.result = kResultEndOutOfRange;
        theReporter.ReportMemorySet(link.result, {}, address, cells.front(), 1);
        ok = Flushed(*this, false, writeLog);
    }
    // ok holds what the last flush returned, so a refused range never enters the loop.
    for (std::size_t i = 0; ok && i < cells.size(); ++i)
        ok = Flushed(*this, link.MemorySetWrite(address + static_cast<std::uint32_t>(i), cells[i]),
                     writeLog);
    UpdateAllViews(kHintRamChanged);
    return ok;
}

bool CWinQTXDoc::RamSetCell(std::uint32_t address, std::uint32_t value) {
    return CellOperation(*this, kSetCellKey, address, value);
}

bool CWinQTXDoc::RamReadCell(std::uint32_t address) {
    return CellOperation(*this, kReadCellKey, address, std::nullopt);
}

bool CWinQTXDoc::RamDataInc(std::uint32_t address, bool twoCells, bool decimal) {
    return Counter(*this, CounterStep::Increment, address, twoCells, decimal);
}

bool CWinQTXDoc::RamDataDec(std::uint32_t address, bool twoCells, bool decimal) {
    return Counter(*this, CounterStep::Decrement, address, twoCells, decimal);
}

bool CWinQTXDoc::RamClear(bool writeLog) {
    bool ok = false;
    {
        // The inner block ends the wait cursor before the views are updated.
        CWaitCursor wait;
        ok = Flushed(*this, link.RamClear(), writeLog);
    }
    UpdateAllViews(kHintRamChanged);
    return ok;
}

// Clears by filling the range with 0xFFFF. The indices are not tested here, so the caller must
// pass ones that the box's RAM has.
bool CWinQTXDoc::RamClearRange(std::uint32_t firstIndex, std::uint32_t lastIndex, bool writeLog) {
    bool ok = false;
    {
        CWaitCursor wait;
        CStopwatch watch(device.showTime);
        link.Exchange(kCommandFill,
                      CProgrammer::HexFields({{firstIndex, 6}, {lastIndex, 6}, {kClearedCell, 4}}),
                      CProgrammer::CommandTimeout(kCommandFill));
        const ElapsedTime elapsed = watch.Elapsed();
        theReporter.ReportRamClear(link.result, elapsed);
        ok = Flushed(*this, Succeeded(link.result), writeLog);
    }
    UpdateAllViews(kHintRamChanged);
    return ok;
}

// Map kind 0 uses the plain clear command; kind 1 fills indices 0 to 0x3FFFF, and other kinds fill
// up to 0x7FFFF.
bool CWinQTXDoc::RamClearChoice() {
    if (device.mapKind == 0)
        return RamClear(true);
    return RamClearRange(0, device.mapKind == 1 ? kLastIndexMapQtxI : kLastIndexQtx1M, true);
}

} // namespace qtx
