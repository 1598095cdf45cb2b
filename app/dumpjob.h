#pragma once
#include <cstdint>
#include <vector>

namespace qtx {

class CWinQTXDoc;

// RAM cells for the dump window: up to five attempts of the Dump block read; a failure
// with a result of 9A00h or more (the box's worst statuses and every link error) purges the
// receive queue and pauses 200 ms before the next, a smaller one ends the attempts. After
// the last failure the report goes to the log.
bool ReadRamRetrying(CWinQTXDoc& doc, std::uint32_t first, std::uint32_t last,
                     std::vector<std::uint16_t>& cells);

// The dump of a RAM range into the log: a header line, then rows of 16 cells read in chunks
// of at most 128 cells, with the Command Cancel dialog "Dumping..." while it runs when
// showCancel is set; Cancel stops after the chunk in progress (" Forced end", still a
// success). report: the reporter's text goes to the log at the end. Start and end are
// device addresses.
bool DumpToLog(CWinQTXDoc& doc, std::uint32_t start, std::uint32_t end, bool showCancel,
               bool report);

// The job behind DumpToLog.
class CDumpJob {
public:
    CDumpJob(CWinQTXDoc& doc, bool showCancel) : doc(doc), showCancel(showCancel) {}
    bool Run(std::uint32_t start, std::uint32_t end);

private:
    bool Chunks(std::uint32_t start, std::uint32_t end, bool& cancelled);

    CWinQTXDoc& doc;
    bool showCancel;
    std::vector<std::uint16_t> cells;
};

} // namespace qtx
