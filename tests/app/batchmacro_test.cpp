// Tests of the batch macro and its widget-free form against the emulator.
#include "support/operationsfixture.h"

#include "app/batchform.h"
#include "report/results.h"

namespace qtx::test {
namespace {

using Wire = std::vector<std::string>;

// Checks the batch macro, which runs one operation over the BOOT and NORMAL areas and, where the
// device has it, Block A. The helpers build the log text expected for a header and for each kind
// of step, and the tests join them in the order the macro has to work. A test selects a device,
// runs the area-information form or the map form, and compares the log, the lock states kept in
// the document and what the box received. The last part checks the dialog's logic, mostly without
// a box, and ends with a run through the document.
std::string Area(const char* header, std::uint32_t start, std::uint32_t end) {
    return FormatText(" [%s Area]\n Start address   %06XH\n End address     %06XH\n",
                      {std::string_view(header), start, end});
}
// Ends without a newline, because the forms leave different gaps before the first area: the
// callers add three newlines for the area form without Block A, and two for the map form or when
// Block A comes first.
std::string Header(const std::string& areas, const char* type, bool include) {
    return ">Device Batched Macro\n" + areas +
           FormatText(" Device type     %s command\n Block information is included : %s",
                      {std::string_view(type), std::string_view(include ? "ON" : "OFF")});
}
std::string Range(std::uint32_t start, std::uint32_t end) {
    return FormatText(" Start address   %06XH\n End address     %06XH\n", {start, end});
}
// The sum is printed with at least four hex digits, so callers pass a value already cut to 16
// bits; a larger one would print longer.
std::string Read(std::uint32_t start, std::uint32_t end, std::uint32_t sum) {
    return ">Read : 0.0 sec.\n" + Range(start, end) +
           FormatText(" Checksum        %04XH\n *** finished ***\n", {sum});
}
std::string Program(std::uint32_t start, std::uint32_t end, std::uint32_t sum) {
    return ">Program : 0.0 sec.\n" + Range(start, end) +
           FormatText(" Checksum        %04XH\n *** finished ***\n", {sum});
}
// The log gives reading a lock bit the same title as setting one. The Lock Bit line is what tells
// this text from BlockSet's.
std::string BlockRead(std::uint32_t start, std::uint32_t end, bool locked) {
    return FormatText(">Block Set : 0.0 sec.\n Block start address     %06XH\n"
                      " Block end address       %06XH\n Lock Bit                %s\n"
                      " *** finished ***\n",
                      {start, end, std::string_view(locked ? "Lock" : "Unlock")});
}
std::string BlockSet(std::uint32_t start, std::uint32_t end) {
    return FormatText(">Block Set : 0.0 sec.\n Block start address     %06XH\n"
                      " Block end address       %06XH\n *** finished ***\n",
                      {start, end});
}
std::string EraseBlock(std::uint32_t start, std::uint32_t end) {
    return FormatText(">Erase : 0.0 sec.\n Block start address     %06XH\n"
                      " Block end address       %06XH\n *** finished ***\n",
                      {start, end});
}
// Logged in place of BlockSet when no block of the area is marked as locked.
const std::string kUnset = ">Block Set\n Block unsetting\n *** finished ***\n";

// Adds to the document fixture an observer for hints and short ways to ask for lock states on both
// sides: LockStates for what the document remembers, BoxLocked for what the box really holds.
// Comparing both shows whether a state was only read or also written.
class BatchMacro : public DocumentOperations {
protected:
    CHintLog views;
    // Flash cells erased: 0xFF each in 8-bit cells, so a Read's sum is 0xFF per cell.
    static std::uint32_t ErasedSum(std::uint32_t start, std::uint32_t end, std::uint32_t cell) {
        // For 000000-000FFF with cell 0xFF this is 0x1000 * 0xFF = 0xFF000, cut to 0xF000. With
        // cell 0xFFFF the product for 001000-00FFFF is 0xEFFF1000, cut to 0x1000. Unsigned wrap in
        // the product could not change these low 16 bits.
        return ((end - start + 1) * cell) & 0xFFFF;
    }
    // The field selected doubles as the lock state: 1 after reading a locked block, 0 after an
    // unlocked one. The same field later decides which blocks a Program locks.
    std::vector<std::uint8_t> LockStates(const std::vector<EraseArea>& list) {
        std::vector<std::uint8_t> states;
        for (const EraseArea& e : list)
            states.push_back(e.selected);
        return states;
    }
    bool BoxLocked(std::uint32_t address) {
        // An address for which the box gives no lock state counts as unlocked.
        return Box([&](sim::CSimBox& box) { return box.Lock(address).value_or(false); });
    }
};

// --- area-information form ------------------------------------------------------------------

TEST_F(BatchMacro, AreaFormWithoutBlockAReadsLockStatesThenProgramWritesExactlyThoseBlocks) {
    // The two runs depend on each other. The Read fills the RAM and stores the lock states {0} for
    // BOOT and {0, 1} for NORMAL; the Program then writes that RAM back and locks the one block
    // marked 1.
    Select(kKx260); // NORMAL block 008000-00FFFF locked
    doc.AddObserver(&views);
    EXPECT_TRUE(
        doc.BatchMacroAreas(kCommandRead, true, 0, 0, 0x000000, 0x000FFF, 0x001000, 0x00FFFF, true))
        << std::hex << doc.link.result;
    const std::string areas = Area("BOOT", 0x000000, 0x000FFF) + Area("NORMAL", 0x001000, 0x00FFFF);
    EXPECT_EQ(user.log, Header(areas, "Read", true) + "\n\n\n [BOOT Area]\n" +
                            Read(0x000000, 0x000FFF, ErasedSum(0, 0xFFF, 0xFFFF)) + "\n" +
                            BlockRead(0x000000, 0x000FFF, false) + "\n [NORMAL Area]\n" +
                            Read(0x001000, 0x00FFFF, ErasedSum(0x1000, 0xFFFF, 0xFFFF)) + "\n" +
                            BlockRead(0x001000, 0x007FFF, false) + "\n" +
                            BlockRead(0x008000, 0x00FFFF, true) + "\n");
    EXPECT_EQ(LockStates(doc.device.normalArea.blocks), (std::vector<std::uint8_t>{0, 1}));
    EXPECT_EQ(LockStates(doc.device.bootArea.blocks), std::vector<std::uint8_t>{0});
    // One RAM change per area read, BOOT and NORMAL.
    EXPECT_EQ(std::count(views.hints.begin(), views.hints.end(), kHintRamChanged), 2);

    // the box lets go of the lock (an erase would); the Program puts back what was read
    Box([](sim::CSimBox& box) { box.SetLock(0x008000, false); });
    // Emptied so that the second comparison sees the Program's text alone.
    user.log.clear();
    EXPECT_TRUE(doc.BatchMacroAreas(kCommandProgram, true, 0, 0, 0x000000, 0x000FFF, 0x001000,
                                    0x00FFFF, true))
        << std::hex << doc.link.result;
    EXPECT_TRUE(BoxLocked(0x008000));
    EXPECT_FALSE(BoxLocked(0x001000));
    EXPECT_FALSE(BoxLocked(0x000000));
    EXPECT_EQ(user.log, Header(areas, "Program", true) + "\n\n\n [BOOT Area]\n" +
                            Program(0x000000, 0x000FFF, ErasedSum(0, 0xFFF, 0xFFFF)) + "\n" +
                            kUnset + "\n [NORMAL Area]\n" +
                            Program(0x001000, 0x00FFFF, ErasedSum(0x1000, 0xFFFF, 0xFFFF)) + "\n" +
                            BlockSet(0x008000, 0x00FFFF) + "\n");
    doc.RemoveObserver(&views);
}

// The ranges passed in are positions in one continuous image, not device addresses: BOOT
// 0000-1FFF, Block A 2000-2FFF, NORMAL 3000-12FFF. The log shows the addresses they map to.
// NORMAL's 3000 becomes 010000 and its 12FFF becomes 01FFFF, the same length of 0x10000 moved by
// 0xD000. Block A is worked first although BOOT lies lower.
TEST_F(BatchMacro, AreaFormWithBlockAMapsIndexRangesOntoTheAreas) {
    Select(kKx250a);
    EXPECT_TRUE(doc.BatchMacroAreas(0x100015, false, 0x002000, 0x002FFF, 0x000000, 0x001FFF,
                                    0x003000, 0x012FFF, true))
        << std::hex << doc.link.result;
    const std::string areas = Area("Block A", 0x002000, 0x002FFF) +
                              Area("BOOT", 0x000000, 0x001FFF) + Area("NORMAL", 0x003000, 0x012FFF);
    EXPECT_EQ(user.log, Header(areas, "Block Read", false) + "\n\n [Block A Area]\n" +
                            BlockRead(0x0F0000, 0x0F07FF, false) + "\n" +
                            BlockRead(0x0F0800, 0x0F0FFF, false) + "\n [BOOT Area]\n" +
                            BlockRead(0x000000, 0x000FFF, false) + "\n" +
                            BlockRead(0x001000, 0x001FFF, false) + "\n [NORMAL Area]\n" +
                            BlockRead(0x010000, 0x013FFF, false) + "\n" +
                            BlockRead(0x014000, 0x017FFF, false) + "\n" +
                            BlockRead(0x018000, 0x01FFFF, false) + "\n");
}

TEST_F(BatchMacro, AFailingBootProgramLeavesNormalUntouchedAndStillCountsAsDone) {
    Select(kKx260);
    // Programming flash can turn 1 bits into 0 but not back, so writing 0xFFFF over 0x0000 fails
    // at the first cell.
    SetFlash(0x000000, {0x0000}); // programmed already: the RAM's 0xFFFF cannot go back
    EXPECT_TRUE(doc.BatchMacroAreas(kCommandProgram, false, 0, 0, 0x000000, 0x000FFF, 0x001000,
                                    0x00FFFF, true));
    // The macro returns true in spite of the defect, so the return value cannot tell a caller that
    // an area failed. One Program request shows that NORMAL was not tried; the failure itself
    // shows in the log and in the reporter's error.
    EXPECT_EQ(Box([](sim::CSimBox& box) { return box.RequestCount(kCommandProgram); }), 1);
    // The header also names the NORMAL area, followed by its address lines. The ">" after the
    // newline limits the search to the place where a step of that area would begin.
    EXPECT_EQ(user.log.find(" [NORMAL Area]\n>"), std::string::npos) << user.log;
    EXPECT_NE(user.log.find("Write defect"), std::string::npos) << user.log;
    EXPECT_FALSE(theReporter.error.empty());
    // the own range is set again afterwards
    EXPECT_EQ(doc.device.startAddress, 0x000000u);
    // BOOT alone ends at 000FFF, so 00FFFF shows that the device's range was put back after the
    // area's step.
    EXPECT_EQ(doc.device.endAddress, 0x00FFFFu);
}

// --- map form -------------------------------------------------------------------------------

TEST_F(BatchMacro, MapFormReadWithBlocksKeepsTheLockStatesInTheEraseLists) {
    // The map form keeps lock states in the eraseAreas of the area's map, where the area form uses
    // the blocks of the area itself. The lock is set in the box first, so the 1 in the list can
    // come only from the read.
    Select(kKx240m);
    Box([](sim::CSimBox& box) { box.SetLock(0x008000, true); });
    EXPECT_TRUE(doc.BatchMacroMap(kCommandRead, true, 0x000000, 0x000FFF, 0x001000, 0x00FFFF, true))
        << std::hex << doc.link.result;
    const std::string areas = Area("BOOT", 0x000000, 0x000FFF) + Area("NORMAL", 0x001000, 0x00FFFF);
    EXPECT_EQ(user.log, Header(areas, "Read", true) + "\n\n [BOOT Area]\n" +
                            Read(0x000000, 0x000FFF, ErasedSum(0, 0xFFF, 0xFF)) + "\n" +
                            BlockRead(0x000000, 0x0007FF, false) + "\n" +
                            BlockRead(0x000800, 0x000FFF, false) + "\n [NORMAL Area]\n" +
                            Read(0x001000, 0x00FFFF, ErasedSum(0x1000, 0xFFFF, 0xFF)) + "\n" +
                            BlockRead(0x001000, 0x007FFF, false) + "\n" +
                            BlockRead(0x008000, 0x00FFFF, true) + "\n");
    EXPECT_EQ(LockStates(doc.device.normalAreaMap->eraseAreas), (std::vector<std::uint8_t>{0, 1}));
    // a Block Set step closes each area: the Read does not
    EXPECT_EQ(clock.sleeps.size(), 6u);
}

// Erasing has to change the device's lock type for a while, so the value is noted before the macro
// and compared after it, with and without block information. The log must show four block erases
// and not one erase per area.
TEST_F(BatchMacro, MapFormEraseGoesBlockByBlockAndRestoresTheLockType) {
    for (const bool include : {true, false}) {
        SCOPED_TRACE(include);
        Select(kKx240m);
        const std::uint8_t lockType = doc.device.lockType;
        EXPECT_TRUE(
            doc.BatchMacroMap(kCommandErase, include, 0x000000, 0x000FFF, 0x001000, 0x00FFFF, true))
            << std::hex << doc.link.result;
        const std::string areas =
            Area("BOOT", 0x000000, 0x000FFF) + Area("NORMAL", 0x001000, 0x00FFFF);
        EXPECT_EQ(user.log, Header(areas, "Erase", include) + "\n\n [BOOT Area]\n" +
                                EraseBlock(0x000000, 0x0007FF) + "\n" +
                                EraseBlock(0x000800, 0x000FFF) + "\n [NORMAL Area]\n" +
                                EraseBlock(0x001000, 0x007FFF) + "\n" +
                                EraseBlock(0x008000, 0x00FFFF) + "\n");
        // Round brackets make this four entries of 500, one per erased block; braces would make a
        // list of the two numbers 4 and 500.
        EXPECT_EQ(clock.sleeps, (std::vector<std::uint32_t>(4, 500)));
        EXPECT_EQ(doc.device.lockType, lockType);
        user.log.clear();
    }
}

TEST_F(BatchMacro, TheAreasMcuSetsCarryTheMacrosLockTypeAndTheClosingOneTheUsers) {
    // lock type bit 0 in each MCU Set of the macro: BOOT, NORMAL, then the closing one
    const struct {
        std::uint32_t type;
        bool include;
        std::uint8_t userLockType;
        // Expected bit 0 of the lock type for each MCU Set in order, where 1 means that the lock
        // bits are ineffective. For erasing types the first two follow include: Erase with include
        // and user value 0 gives 1, 1 and then the user's 0. A Read keeps the user's value
        // throughout.
        std::vector<int> ineffective;
    } cases[] = {
        {kCommandErase, true, 0, {1, 1, 0}}, {kCommandErase, false, 1, {0, 0, 1}},
        {0x103, true, 0, {1, 1, 0}},         {0x105, false, 1, {0, 0, 1}},
        {kCommandRead, true, 1, {1, 1, 1}}, // only erasing makes the locks ineffective
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.type << " " << c.include);
        Environment().lockType = c.userLockType; // KX-240M lets the user choose it
        Select(kKx240m);
        ASSERT_EQ(doc.device.lockType, c.userLockType);
        // The result is not checked, since the requests sent are what counts here.
        doc.BatchMacroMap(c.type, c.include, 0x000000, 0x000FFF, 0x001000, 0x00FFFF, false);
        std::vector<int> ineffective;
        // Of the requests made for the macro, only the MCU Sets (30) are kept. The digit at
        // position 32 is read as hexadecimal and cut to bit 0, so a 3 counts as 1 and a 2 as 0.
        for (const std::string& request : Since())
            if (request.substr(3, 2) == "30") // the second option digit holds the lock type
                ineffective.push_back(std::stoi(request.substr(32, 1), nullptr, 16) & 1);
        EXPECT_EQ(ineffective, c.ineffective);
        // The box must be left with the user's lock type as well as the document; otherwise a
        // later erase would treat locks differently from what the user chose.
        EXPECT_EQ(Box([](sim::CSimBox& box) { return box.Setting().options2 & 1; }),
                  c.userLockType & 1);
        EXPECT_EQ(doc.device.lockType, c.userLockType);
    }
}

TEST_F(BatchMacro, MapFormEMacroErasesTheAreasBlocksWithAndWithoutBlockInformation) {
    for (const bool include : {false, true}) {
        SCOPED_TRACE(include);
        Select(kKx240m);
        const std::uint8_t lockType = doc.device.lockType;
        // Marks 008000-00FFFF. The mark is a lock choice and must not select what is erased: four
        // erases are expected, two per area, although a single block is marked.
        doc.device.normalAreaMap->eraseAreas[1].selected = 1; // a lock choice left from before
        EXPECT_TRUE(doc.BatchMacroMap(0x105, include, 0x000000, 0x000FFF, 0x001000, 0x00FFFF, true))
            << std::hex << doc.link.result;
        EXPECT_EQ(Box([](sim::CSimBox& box) { return box.RequestCount(kCommandErase); }), 4);
        // the lock bit is written only when the information takes part
        EXPECT_EQ(BoxLocked(0x008000), include);
        EXPECT_NE(user.log.find(">E.P.V. Macro"), std::string::npos) << user.log;
        EXPECT_NE(user.log.find(" Erase : 0 sec."), std::string::npos) << user.log;
        EXPECT_EQ(doc.device.lockType, lockType);
        user.log.clear();
    }
}

// BOOT's two blocks are erased before the missing NORMAL map is noticed, so a parameter error from
// this macro does not mean that the device is unchanged.
TEST_F(BatchMacro, AMissingMapEndsTheMacroBeforeItsArea) {
    Select(kKx240m);
    doc.device.normalAreaMap.reset();
    EXPECT_FALSE(
        doc.BatchMacroMap(kCommandErase, false, 0x000000, 0x000FFF, 0x001000, 0x00FFFF, true));
    EXPECT_EQ(doc.link.result, kResultParameterError);
    EXPECT_EQ(Box([](sim::CSimBox& box) { return box.RequestCount(kCommandErase); }), 2);
    EXPECT_EQ(user.log.find(" [NORMAL Area]\n>"), std::string::npos) << user.log;
}

// Two ways to be refused: Erase is a known type but this device lacks the command, and 0x999 is no
// type at all. The empty request list shows that not even an MCU Set went out.
TEST_F(BatchMacro, ATypeTheDialogDoesNotOfferIsRefusedBeforeAnyDeviceSetting) {
    Select(kKx260); // no erase command
    EXPECT_FALSE(doc.BatchMacroAreas(kCommandErase, false, 0, 0, 0, 0xFFF, 0x1000, 0xFFFF, true));
    EXPECT_FALSE(doc.BatchMacroMap(0x999, false, 0, 0xFFF, 0x1000, 0xFFFF, true));
    EXPECT_EQ(doc.link.result, kResultParameterError);
    EXPECT_EQ(Since(), Wire{});
}

TEST_F(BatchMacro, ABlockStepWithNoBlockInRangeFailsWithItsText) {
    Select(kKx240m);
    std::string text;
    // The BOOT blocks end at 000FFF, so none overlaps 020000-02FFFF. An empty choice is an error
    // with a text and not a silent success, and the same text reaches the reporter.
    EXPECT_FALSE(
        doc.link.EraseOverlapping(0x20000, 0x2FFFF, doc.device.bootAreaMap->eraseAreas, text, {}));
    EXPECT_EQ(doc.link.result, kResultParameterError);
    EXPECT_EQ(text, " The address appointment is not correct.");
    EXPECT_EQ(theReporter.error, text);
}

// --- the dialog's logic ---------------------------------------------------------------------

TEST(BatchMacroForm, OffersFieldsAndTypesByTheRecord) {
    const struct {
        const char* name;
        bool blockSet, erase, blockA;
        std::vector<std::string> types;
        std::optional<CBatchMacroForm::Field> firstEmpty; // all six texts empty
    } cases[] = {
        {"both commands, BLOCK A",
         true,
         true,
         true,
         {"Erase", "Blank", "Read", "Program", "Verify", "Block Read", "Block Write", "B.P.V.",
          "B.P.", "P.V.", "E.B.P.V.", "E.B.P.", "E.P.V."},
         CBatchMacroForm::BlockAStart},
        {"no erase",
         true,
         false,
         false,
         {"Blank", "Read", "Program", "Verify", "Block Read", "Block Write", "B.P.V.", "B.P.",
          "P.V."},
         CBatchMacroForm::BootStart},
        {"no Block Set",
         false,
         true,
         false,
         {"Erase", "Blank", "Read", "Program", "Verify", "B.P.V.", "B.P.", "P.V.", "E.B.P.V.",
          "E.B.P.", "E.P.V."},
         CBatchMacroForm::BootStart},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CMcuInfo record;
        record.blockSetCmd = c.blockSet;
        record.eraseCmd = c.erase;
        record.blockAAreaLoaded = c.blockA;
        const CBatchMacroForm form(record);
        std::vector<std::string> names;
        for (const BatchDeviceType& t : form.types)
            names.emplace_back(t.name);
        EXPECT_EQ(names, c.types);
        EXPECT_EQ(form.blockAEnabled, c.blockA);
        EXPECT_EQ(form.includeEnabled, c.blockSet);
        // With no text filled in, the first field that is checked is reported: Block A's start if
        // the device has that area, otherwise BOOT's.
        EXPECT_EQ(form.FirstEmpty({}), c.firstEmpty);
        EXPECT_EQ(form.SelectedIndex(0), 0u) << "the initial type matches no entry";
        // The index has to be looked up by code because it shifts with the list: Program is entry
        // 3 when Erase is offered and entry 2 when it is not.
        EXPECT_EQ(form.types[form.SelectedIndex(kCommandProgram)].code, kCommandProgram);
    }
}

TEST(BatchMacroForm, OkChecksTheFieldsInOrder) {
    CMcuInfo record;
    record.blockAAreaLoaded = 1;
    const CBatchMacroForm form(record);
    CBatchMacroForm::Texts texts{"2000", "2FFF", "0", "1FFF", "3000", "12FFF"};
    EXPECT_EQ(form.FirstEmpty(texts), std::nullopt);
    // Clears from the last field to the first, so at each step the later ones are empty too and
    // the answer must be the lowest, i. The test comes before the decrement, so the body sees the
    // last index down to 0 and the unsigned value never wraps inside it.
    for (std::size_t i = CBatchMacroForm::kFieldCount; i-- > 0;) {
        texts[i].clear();
        EXPECT_EQ(form.FirstEmpty(texts), static_cast<CBatchMacroForm::Field>(i));
    }
    record.blockAAreaLoaded = 0; // the BLOCK A fields are not checked
    const CBatchMacroForm withoutBlockA(record);
    // Both Block A texts are empty here and still no field is reported.
    EXPECT_EQ(withoutBlockA.FirstEmpty({"", "", "0", "FFF", "1000", "FFFF"}), std::nullopt);
}

TEST_F(BatchMacro, TheDialogRemembersItsValuesAndRunsTheRecordsForm) {
    Select(kKx260); // area information, no BLOCK A
    CDialogTexts remembered;
    // Fills the remembered texts from the device; with no Block A its two fields become 000000 and
    // not empty.
    remembered.Reset(doc.device);
    const CBatchMacroForm form(doc.device);
    EXPECT_EQ(CBatchMacroForm::RememberedTexts(remembered),
              (CBatchMacroForm::Texts{"000000", "000000", "000000", "000FFF", "001000", "00FFFF"}));
    // The BOOT texts are deliberately untidy: "0x0" is read as 0, and "FFFz" as FFF because
    // reading stops at the z.
    const CBatchMacroForm::Texts texts{"000000", "000000", "0x0", "FFFz", "001000", "00FFFF"};
    const std::size_t blockRead = form.SelectedIndex(0x100015);
    EXPECT_TRUE(form.Run(doc, remembered, texts, blockRead, false)) << std::hex << doc.link.result;
    // The texts are remembered as typed, while the header in the log shows the values that were
    // read from them.
    EXPECT_EQ(remembered.batchBoot, (CRangeTexts{"0x0", "FFFz"}));
    EXPECT_EQ(remembered.batchDeviceType, 0x100015u);
    EXPECT_EQ(remembered.batchInclude, 0);
    // Only the beginning of the log is compared: searching backwards from position 0 gives 0 when
    // the log starts with the header and npos otherwise.
    EXPECT_EQ(user.log.rfind(Header(Area("BOOT", 0, 0xFFF) + Area("NORMAL", 0x1000, 0xFFFF),
                                    "Block Read", false),
                             0),
              0u)
        << user.log;
}

} // namespace
} // namespace qtx::test
