// The batch macro dialog without widgets: types offered, remembered texts, OK's check, the run.
#include "app/batchform.h"
#include "platform/text.h"

#include <algorithm>

namespace qtx {
CBatchMacroForm::CBatchMacroForm(const CMcuInfo& record)
    : types(BatchDeviceTypes(record)), blockAEnabled(record.blockAAreaLoaded),
      includeEnabled(record.blockSetCmd), record(record) {}

CBatchMacroForm::Texts CBatchMacroForm::RememberedTexts(const CDialogTexts& remembered) {
    return {remembered.batchBlockA.start, remembered.batchBlockA.end,   remembered.batchBoot.start,
            remembered.batchBoot.end,     remembered.batchNormal.start, remembered.batchNormal.end};
}

std::size_t CBatchMacroForm::SelectedIndex(std::uint32_t rememberedType) const {
    for (std::size_t i = 0; i < types.size(); ++i)
        if (types[i].code == rememberedType)
            return i;
    return 0;
}

std::optional<CBatchMacroForm::Field> CBatchMacroForm::FirstEmpty(const Texts& texts) const {
    for (std::size_t i = blockAEnabled ? BlockAStart : BootStart; i < kFieldCount; ++i)
        if (texts[i].empty())
            return static_cast<Field>(i);
    return std::nullopt;
}

bool CBatchMacroForm::Run(CWinQTXDoc& doc, CDialogTexts& remembered, const Texts& texts,
                          std::size_t typeIndex, bool includeChecked) const {
    remembered.batchBlockA = {texts[BlockAStart], texts[BlockAEnd]};
    remembered.batchBoot = {texts[BootStart], texts[BootEnd]};
    remembered.batchNormal = {texts[NormalStart], texts[NormalEnd]};
    const std::uint32_t type = typeIndex < types.size() ? types[typeIndex].code : 0;
    remembered.batchDeviceType = type;
    remembered.batchInclude = includeChecked ? 1 : 0;
    const bool include = includeEnabled && includeChecked;
    std::array<std::uint32_t, kFieldCount> a{};
    std::transform(texts.begin(), texts.end(), a.begin(),
                   [](const std::string& text) { return HexOrZero(text); });
    if (record.areaInfoLoaded)
        return doc.BatchMacroAreas(type, include, a[BlockAStart], a[BlockAEnd], a[BootStart],
                                   a[BootEnd], a[NormalStart], a[NormalEnd], true);
    return doc.BatchMacroMap(type, include, a[BootStart], a[BootEnd], a[NormalStart], a[NormalEnd],
                             true);
}

} // namespace qtx
