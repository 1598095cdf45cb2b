// The document's checksum word: read it, or sum a range's parts and program the sum.
#include "document/operationsupport.h"
#include "document/parts.h"
#include "platform/userport.h"
#include "report/reporttables.h"
#include "report/results.h"

namespace qtx {

bool CWinQTXDoc::ChecksumRead(bool writeLog) {
    CWaitCursor wait;
    const std::uint32_t address = device.checksumAddress4bit;
    link.readProtectBlocks.clear();
    bool first = false;
    if (!CheckReadyTable(first, address, address)) {
        theReporter.ReportWithKey(link.result, kReportChecksumRead, {0, 0}, link.readProtectBlocks);
        return Flushed(*this, false, writeLog);
    }
    std::uint32_t checksum = 0;
    return Flushed(*this, link.ChecksumRead(address, checksum), writeLog);
}

bool CWinQTXDoc::ChecksumProgram(std::uint32_t start, std::uint32_t end, bool writeLog) {
    CWaitCursor wait;
    const std::uint32_t address = device.checksumAddress4bit;
    std::uint32_t sum = 0;
    auto refuse = [&] {
        theReporter.ReportWithKey(link.result, kReportChecksumProgram, {0, 0, start, end, sum},
                                  link.readProtectBlocks);
        return Flushed(*this, false, writeLog);
    };
    link.readProtectBlocks.clear();
    // Custom Program is outside the target commands: the range is checked like a Read's
    // ROM areas with readParam
    if (!link.CheckRangeTable(kCommandCustomProgram, start, end))
        return refuse();
    bool first = false;
    if (!CheckReadyTable(first, start, end))
        return refuse();
    const std::vector<Part> parts = SplitByRomAreas(device, start, end);
    const PartWalk walk{.switchRule = PartWalk::Switch::ByPowerFlag,
                        .raiseBsel = false,
                        .writeLog = false,
                        .first = !first};
    const bool read = DocumentRunner(*this).Run(parts, walk, [&](const Part& part, StepFlags f) {
        if (!TableStep(link, kCommandRead, part, f))
            return false;
        sum += link.lastStep.checksum;
        return true;
    });
    if (!parts.empty())
        UpdateAllViews(kHintRamChanged);
    // a partial sum written into the checksum word would condemn a sound device
    if (!read)
        return refuse();
    sum &= device.dataType == 0 ? 0x1FF : device.dataType == 1 ? 0x3FF : 0xFFFF;
    if (!CheckReadyTable(first, address, address))
        return refuse();
    return Flushed(*this, link.ChecksumProgram(address, start, end, sum), writeLog);
}

} // namespace qtx
