// The document's batch macro: the types a record offers, the map and area forms of the run.
#include "document/batchmacro.h"
#include "document/operationsupport.h"
#include "platform/userport.h"
#include "report/reporttables.h"
#include "report/results.h"

#include <algorithm>
#include <functional>

namespace qtx {
namespace {

bool Offered(const CMcuInfo& record, std::uint32_t type) {
    const std::vector<BatchDeviceType> types = BatchDeviceTypes(record);
    return std::any_of(types.begin(), types.end(),
                       [&](const BatchDeviceType& t) { return t.code == type; });
}

// A type the dialog does not offer never reaches the box: the macro would set each area's
// device first and then fail on it.
bool RunBatch(CWinQTXDoc& doc, std::uint32_t type, bool writeLog,
              const std::function<bool()>& sequence) {
    if (!Offered(doc.device, type)) {
        doc.link.result = kResultParameterError;
        theReporter.ReportError(doc.link.result);
        return Flushed(doc, false, writeLog);
    }
    bool ok = false;
    {
        CWaitCursor wait;
        ok = sequence();
    }
    return Flushed(doc, ok, writeLog);
}

} // namespace

std::vector<BatchDeviceType> BatchDeviceTypes(const CMcuInfo& record) {
    std::vector<BatchDeviceType> types;
    for (const TextRow& row : OperationNameRows()) {
        const bool blockType = row.key == kReportBlockRead || row.key == kReportBlockWrite;
        const bool eraseType =
            row.key == kCommandErase || (row.key >= kReportMacroEbpv && row.key <= kReportMacroEpv);
        if ((blockType && !record.blockSetCmd) || (eraseType && !record.eraseCmd))
            continue;
        types.push_back({row.key, row.text});
    }
    return types;
}

bool CWinQTXDoc::BatchMacroMap(std::uint32_t type, bool include, std::uint32_t bootStart,
                               std::uint32_t bootEnd, std::uint32_t normalStart,
                               std::uint32_t normalEnd, bool writeLog) {
    return RunBatch(*this, type, writeLog, [&] {
        return link.RunBatchMap(type, include, bootStart, bootEnd, normalStart, normalEnd);
    });
}

bool CWinQTXDoc::BatchMacroAreas(std::uint32_t type, bool include, std::uint32_t blockAStart,
                                 std::uint32_t blockAEnd, std::uint32_t bootStart,
                                 std::uint32_t bootEnd, std::uint32_t normalStart,
                                 std::uint32_t normalEnd, bool writeLog) {
    return RunBatch(*this, type, writeLog, [&] {
        return link.RunBatchAreas(type, include, blockAStart, blockAEnd, bootStart, bootEnd,
                                  normalStart, normalEnd);
    });
}

} // namespace qtx
