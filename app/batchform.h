#pragma once
// The device batch macro dialog without its widgets: what it offers for a record, what it
// checks on OK and which form of the macro it runs.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/application.h"
#include "document/batchmacro.h"

namespace qtx {

class CBatchMacroForm {
public:
    // The six address fields in the order OK checks them.
    enum Field : std::size_t { BlockAStart, BlockAEnd, BootStart, BootEnd, NormalStart, NormalEnd };
    static constexpr std::size_t kFieldCount = 6;
    using Texts = std::array<std::string, kFieldCount>;

    explicit CBatchMacroForm(const CMcuInfo& record);

    std::vector<BatchDeviceType> types;
    bool blockAEnabled = false;  // the BLOCK A fields
    bool includeEnabled = false; // the check box; it shows the remembered state only then

    // The remembered texts, field by field.
    static Texts RememberedTexts(const CDialogTexts& remembered);
    // The list entry of the remembered type; the first when it is not offered.
    std::size_t SelectedIndex(std::uint32_t rememberedType) const;
    // OK's check: the first empty field that counts (focus, selection and a beep go there).
    std::optional<Field> FirstEmpty(const Texts& texts) const;
    // OK after the check: remembers the values, then runs the form the record asks for with
    // the report written. False keeps the dialog open to show the reporter's error.
    bool Run(CWinQTXDoc& doc, CDialogTexts& remembered, const Texts& texts, std::size_t typeIndex,
             bool includeChecked) const;

private:
    const CMcuInfo& record;
};

} // namespace qtx
