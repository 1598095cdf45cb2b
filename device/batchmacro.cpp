/*
 * Decides which device batch macros a record allows, and carries a choice from the dialog to the
 * link. The form remembers the entered texts, turns them into addresses and calls one of the
 * document's two batch methods, depending on whether the record has its area information loaded.
 * Both methods go through RunBatch, which checks the type against the same list the dialog shows,
 * runs the link's sequence and passes the outcome to Flushed. Since that check sits below the
 * form, it also covers callers that use the document directly.
 */
#include "device/batchform.h"
#include "device/operationsupport.h"
#include "device/reporttables.h"
#include "device/results.h"
#include "platform/text.h"
#include "platform/userport.h"

#include <algorithm>
#include <functional>

namespace qtx {
namespace {

// Builds the list anew from the current record, so the answer follows a change of device.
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
        // The inner scope ends the wait cursor before Flushed is called.
        CWaitCursor wait;
        ok = sequence();
    }
    return Flushed(doc, ok, writeLog);
}

// Text that cannot be read as hex becomes 0 with no error of its own; the range checks further
// down have to judge it.
std::uint32_t HexText(const std::string& text) {
    std::uint32_t value = 0;
    return ReadHexNumber(text, value) ? value : 0;
}

} // namespace

std::vector<BatchDeviceType> BatchDeviceTypes(const CMcuInfo& record) {
    std::vector<BatchDeviceType> types;
    for (const TextRow& row : OperationNameRows()) {
        const bool blockType = row.key == kReportBlockRead || row.key == kReportBlockWrite;
        // The erase macros are recognised by a span of codes, so a code placed between these two
        // constants is also hidden when the record has no erase command.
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
    // The lambda captures by reference, which holds because RunBatch calls it before returning and
    // does not keep it.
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

// --- the dialog's logic ---------------------------------------------------------------------

CBatchMacroForm::CBatchMacroForm(const CMcuInfo& record)
    : types(BatchDeviceTypes(record)), blockAEnabled(record.blockAAreaLoaded == 1),
      includeEnabled(record.blockSetCmd != 0), record(record) {}

CBatchMacroForm::Texts CBatchMacroForm::RememberedTexts(const CDialogTexts& remembered) {
    return {remembered.batchBlockA.start, remembered.batchBlockA.end,   remembered.batchBoot.start,
            remembered.batchBoot.end,     remembered.batchNormal.start, remembered.batchNormal.end};
}

// An empty list gives 0 too, so the index is not proof of an entry; Run checks it against the list
// size.
std::size_t CBatchMacroForm::SelectedIndex(std::uint32_t rememberedType) const {
    for (std::size_t i = 0; i < types.size(); ++i)
        if (types[i].code == rememberedType)
            return i;
    return 0;
}

std::optional<CBatchMacroForm::Field> CBatchMacroForm::FirstEmpty(const Texts& texts) const {
    // Relies on the enum order: starting at BootStart skips exactly the two BLOCK A fields while
    // they are disabled.
    for (std::size_t i = blockAEnabled ? BlockAStart : BootStart; i < kFieldCount; ++i)
        if (texts[i].empty())
            return static_cast<Field>(i);
    return std::nullopt;
}

bool CBatchMacroForm::Run(CWinQTXDoc& doc, CDialogTexts& remembered, const Texts& texts,
                          std::size_t typeIndex, bool includeChecked) const {
    // Everything is remembered before the macro runs, so the entries survive a failed run.
    remembered.batchBlockA = {texts[BlockAStart], texts[BlockAEnd]};
    remembered.batchBoot = {texts[BootStart], texts[BootEnd]};
    remembered.batchNormal = {texts[NormalStart], texts[NormalEnd]};
    // An index outside the list gives type 0, which RunBatch refuses unless the list offers that
    // code.
    const std::uint32_t type = typeIndex < types.size() ? types[typeIndex].code : 0;
    remembered.batchDeviceType = type;
    remembered.batchInclude = includeChecked ? 1 : 0;
    // The remembered state is the raw check box, but the macro gets it only if the record has a
    // block-set command. A tick thus survives a device without one and has no effect there.
    const bool include = includeEnabled && includeChecked;
    std::array<std::uint32_t, kFieldCount> a{};
    std::transform(texts.begin(), texts.end(), a.begin(), HexText);
    // The map form has no BLOCK A parameters, so those two addresses are dropped when the area
    // information is not loaded.
    if (record.areaInfoLoaded == 1)
        return doc.BatchMacroAreas(type, include, a[BlockAStart], a[BlockAEnd], a[BootStart],
                                   a[BootEnd], a[NormalStart], a[NormalEnd], true);
    return doc.BatchMacroMap(type, include, a[BootStart], a[BootEnd], a[NormalStart], a[NormalEnd],
                             true);
}

} // namespace qtx
