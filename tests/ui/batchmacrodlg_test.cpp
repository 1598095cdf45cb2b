// Tests of the device batch macro dialog: the types it offers, its checks and what it remembers.
#include <QCheckBox>
#include <QComboBox>

#include "app/commandrules.h"
#include "operationdialogsfixture.h"
#include "ui/qtxtext.h"

namespace qtx::test {
namespace {

// Opens the batch macro dialog on emulated devices with different command sets and compares the
// list of macro types with what the device record says it can do. The tests load a device through
// the fixture, then hand Run a callback that works on the open dialog by its numeric control ids.
// One test provokes the field checks one after another, one covers a device with neither erase nor
// blocks, and the last runs a macro and opens the dialog again to see the choice kept.
struct BatchCase {
    const char* preset;
    std::uint8_t deviceNo;
    bool blockA;
    std::vector<std::pair<QString, std::uint32_t>> types;
};

TEST_F(OperationDialogs, BatchMacroOffersTheDevicesTypesAndChecksTheAreasInOrder) {
    const std::vector<std::pair<QString, std::uint32_t>> all = {{"Erase", 19},
                                                                {"Blank", 16},
                                                                {"Read", 17},
                                                                {"Program", 20},
                                                                {"Verify", 18},
                                                                {"Block Read", 0x100015},
                                                                {"Block Write", 0x110015},
                                                                {"B.P.V.", 256},
                                                                {"B.P.", 257},
                                                                {"P.V.", 258},
                                                                {"E.B.P.V.", 259},
                                                                {"E.B.P.", 260},
                                                                {"E.P.V.", 261}};
    Open("kx250a.sim", "12345678", 0, 1);
    ASSERT_TRUE(doc->device.blockAAreaLoaded);
    std::vector<std::pair<QString, std::uint32_t>> expected;
    // The expected list comes from the loaded device's own flags. Values above 0xFFFF mark the two
    // block entries, so 0x100015 for Block Read needs blockSetCmd while 256 for B.P.V. does not.
    // The "E." prefix catches the combined macros that begin with an erase.
    for (const auto& entry : all) {
        const bool block = entry.second > 0xFFFF;
        const bool erase = entry.first == "Erase" || entry.first.startsWith("E.");
        if ((block && !doc->device.blockSetCmd) || (erase && !doc->device.eraseCmd))
            continue;
        expected.push_back(entry);
    }
    Run(cmd::BatchMacro, [&](COperationDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "Device batch macroinstruction");
        auto* list = dialog.findChild<QComboBox*>("1034");
        ASSERT_EQ(list->count(), static_cast<int>(expected.size()));
        for (int i = 0; i < list->count(); ++i) {
            EXPECT_EQ(list->itemText(i), expected[i].first);
            EXPECT_EQ(list->itemData(i).toUInt(), expected[i].second);
        }
        EXPECT_EQ(list->currentIndex(), 0);
        EXPECT_EQ(dialog.Edit(1077)->isEnabled(), doc->device.blockAAreaLoaded != 0);
        auto* include = dialog.findChild<QCheckBox*>("1074");
        EXPECT_EQ(include->isEnabled(), doc->device.blockSetCmd != 0);
        // Empty fields: BLOCK A first, then BOOT, then NORMAL, start before end.
        for (int id : {1078, 1076, 1075, 1028})
            dialog.Edit(id)->clear();
        // Each OK stops at the first field still empty and gives it the focus. Filling that field
        // moves the next OK on to the following one, so the loop order is the order of the checks.
        // No OK follows the last fill, so the dialog is left by reject without running a macro.
        for (int id : {1078, 1075, 1076, 1028}) {
            PressOk(dialog);
            EXPECT_TRUE(dialog.isVisible());
            EXPECT_TRUE(dialog.Edit(id)->hasFocus()) << id;
            dialog.Edit(id)->setText("000000");
        }
        dialog.reject();
    });
}

TEST_F(OperationDialogs, BatchMacroWithoutEraseOrBlocksOffersNeither) {
    Open("kx260.sim", "", 0, 2);
    ASSERT_FALSE(doc->device.eraseCmd);
    Run(cmd::BatchMacro, [&](COperationDialog& dialog) {
        auto* list = dialog.findChild<QComboBox*>("1034");
        for (int i = 0; i < list->count(); ++i) {
            // A leading E covers both the plain Erase entry and the combined E.-macros.
            EXPECT_FALSE(list->itemText(i).startsWith('E')) << Std8(list->itemText(i));
        }
        EXPECT_FALSE(dialog.Edit(1077)->isEnabled());
        EXPECT_FALSE(dialog.Edit(1078)->isEnabled());
    });
}

TEST_F(OperationDialogs, BatchMacroInTheMapFormRunsAndRemembersItsValues) {
    Open("kx240m.sim", "", 0, 3);
    ASSERT_FALSE(doc->device.areaInfoLoaded);
    // Taken before the dialog opens, so the later comparison counts just the requests made from
    // here on.
    const std::size_t before = RequestCount();
    Run(cmd::BatchMacro, [&](COperationDialog& dialog) {
        auto* list = dialog.findChild<QComboBox*>("1034");
        list->setCurrentIndex(list->findText("Blank"));
        PressOk(dialog);
    });
    // 16 is the item value of Blank, so the value is remembered, not the list position, which
    // shifts with the device's commands.
    EXPECT_EQ(texts.batchDeviceType, 16u);
    EXPECT_GT(RequestCount(), before) << "the macro reached the box";
    Run(cmd::BatchMacro, [&](COperationDialog& dialog) {
        EXPECT_EQ(dialog.findChild<QComboBox*>("1034")->currentText(), "Blank");
    });
}

} // namespace
} // namespace qtx::test
