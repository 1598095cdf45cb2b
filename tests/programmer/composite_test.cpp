// Tests of the programmer's composite exchanges against a scripted peer and the emulator.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sim/simserver.h"
#include "support/programmerfixture.h"

namespace qtx::test {
namespace {

using Sleeps = std::vector<std::uint32_t>;

// --- erases of the basic family ---------------------------------------------------------

class EraseListOnPty : public ProgrammerOnPty {
protected:
    void SetUp() override {
        ProgrammerOnPty::SetUp();
        // Makes the erases carry their place in the sequence in the last byte: bit 0 is set when
        // the step is not the first, bit 1 when it is not the last. First, middle, last and sole
        // step are thus 02, 03, 01 and 00.
        record.stepControl = 1;
        areas = {{0, 0x0000, 0xFFFF, 0x0000, "All", "All Erase"},
                 {1, 0x0000, 0x3FFF, 0x0001, "A", "000000H - 003FFFH"},
                 {2, 0x4000, 0xBFFF, 0x4000, "B", "004000H - 00BFFFH"},
                 {3, 0xC000, 0xFFFF, 0xC001, "C", "00C000H - 00FFFFH"}};
    }

    // The first entry stands for the whole device and is passed over by EraseBlockList. The erase
    // addresses of A and C are odd on purpose.
    std::vector<EraseArea> areas;
};

TEST_F(EraseListOnPty, ErasesEveryBlockButTheWholeDeviceEntry50msApart) {
    // first (1, 0), middle (0, 0), last (0, 1); odd erase addresses lose their lowest bit
    Expect(0x13, "0000000102");
    // Six digits of address, 01 for a block (an erase of the whole device has 00 there), then the
    // step bits. This is the middle block, so both bits are set.
    Expect(0x13, "0040000103");
    Expect(0x13, "00C0000101");
    EXPECT_TRUE(programmer.EraseBlockList(areas));
    // Three pauses for three blocks, so the last erase is followed by one as well.
    EXPECT_EQ(clock.sleeps, (Sleeps{50, 50, 50}));
    // Without an erase error the report lists no blocks at all.
    EXPECT_EQ(theReporter.text, ">Erase : 0.0 sec.\n *** finished ***\n");
    ExpectNothingElseSent();
}

TEST_F(EraseListOnPty, AnEraseErrorIsListedAndTheNextBlockOpensANewSequence) {
    Expect(0x13, "0000000102");
    // The high byte 0x53 marks an erase error and the low byte is the detail shown in brackets.
    // This kind of failure alone lets the list go on.
    Expect(0x13, "0040000103", 0x5301);
    Expect(0x13, "00C0000100"); // after an error: first step again, and the last
    EXPECT_TRUE(programmer.EraseBlockList(areas));
    // The failed block shows in the report and not in the result, so a caller that needs to know
    // must not rely on the return value.
    EXPECT_EQ(programmer.result, 0u);
    EXPECT_EQ(theReporter.text, ">Erase : 0.0 sec.\n"
                                " [Erase block]\n  000000H - 003FFFH\n  00C000H - 00FFFFH\n"
                                " [Erase error block]\n  004000H - 00BFFFH\n"
                                " *** finished ***\n");
    ExpectNothingElseSent();
}

TEST_F(EraseListOnPty, StopOnEraseErrorEndsAtTheFailingBlock) {
    // With this value an erase error ends the list at once. Block C must then not be sent, and the
    // error becomes the result.
    record.stopOnEraseError = 2;
    Expect(0x13, "0000000102");
    Expect(0x13, "0040000103", 0x5301);
    EXPECT_FALSE(programmer.EraseBlockList(areas));
    EXPECT_EQ(programmer.result, 0x5301u);
    // The lists still come out ahead of the error text, so the user sees which blocks were already
    // erased.
    EXPECT_EQ(theReporter.text, ">Erase : 0.0 sec.\n"
                                " [Erase block]\n  000000H - 003FFFH\n"
                                " [Erase error block]\n  004000H - 00BFFFH\n"
                                " Erase error (01)\n");
    ExpectNothingElseSent();
}

TEST_F(EraseListOnPty, OnlyFailedBlocksShowOnlyTheErrorText) {
    // Leaves the whole-device entry and block A.
    areas.resize(2);
    Expect(0x13, "0000000100", 0x5302); // the only block is first and last
    EXPECT_TRUE(programmer.EraseBlockList(areas));
    // No block was erased, so the heading "[Erase block]" is left out instead of standing over an
    // empty list.
    EXPECT_EQ(theReporter.text, ">Erase : 0.0 sec.\n [Erase error block]\n  000000H - 003FFFH\n"
                                " *** finished ***\n");
}

TEST_F(EraseListOnPty, AListWithoutBlocksIsEraseImpossible) {
    // Just the whole-device entry is left. As it is passed over, there is no block to erase, and
    // that is an error and not an empty success.
    areas.resize(1);
    EXPECT_FALSE(programmer.EraseBlockList(areas));
    EXPECT_EQ(programmer.result, kResultEraseImpossible);
    EXPECT_EQ(theReporter.text, ">Erase : 0.0 sec.\n Erase impossible (00)\n");
    ExpectNothingElseSent();
}

TEST_F(EraseListOnPty, OtherFailuresStopTheList) {
    // 0x41 is not the erase error kind, so the first such answer ends the list even without
    // stopOnEraseError, and no blocks are listed.
    Expect(0x13, "0000000102", 0x4101);
    EXPECT_FALSE(programmer.EraseBlockList(areas));
    EXPECT_EQ(programmer.result, 0x4101u);
    EXPECT_EQ(theReporter.text, ">Erase : 0.0 sec.\n Device error (01)\n");
    ExpectNothingElseSent();
}

TEST_F(EraseListOnPty, ABselBlockIsErasedWithTheLineRaisedAndTheSettingRestored) {
    // The range is that of block B, and its last value 2 asks for BSEL. Blocks A and C lie outside
    // it and are erased without the line.
    record.blockAttributes = {{0x4000, 0xBFFF, 0, 2}};
    record.deviceNo = 1;
    // MCU Set: second nibble 2 while BSEL is high, 0 again afterwards
    const std::string bselHigh = "00000000FFFF00000001000200"
                                 "0"
                                 "2";
    const std::string bselLow = "00000000FFFF00000001000200"
                                "0"
                                "0";
    // The step bits 02, 03, 01 run through as if the MCU Sets were not there: switching the line
    // does not restart the erase sequence.
    Expect(0x13, "0000000102");
    Expect(0x30, bselHigh);
    Expect(0x13, "0040000103");
    // Sent before the erase of C, since the box would otherwise go on with the line high.
    Expect(0x30, bselLow);
    Expect(0x13, "00C0000101");
    EXPECT_TRUE(programmer.EraseBlockList(areas));
    // The record was changed for the MCU Set with BSEL high, so it too must be back at its old
    // value.
    EXPECT_EQ(record.bselOutput, 0);
    ExpectNothingElseSent();
}

TEST_F(ProgrammerOnPty, EraseAllPreparesEveryAttributeRangeFirst) {
    record.stepControl = 1;
    record.prepareArea = 4;
    // Appears in the last byte as 04, above the two step bits. The ranges have attributes of their
    // own, which must not stay behind in the record: the erase below still carries this one.
    record.currentAttribute = 1; // chosen by the caller for the erase
    // With prepareArea set, each of these ranges gets a 0x8B exchange with its start and end
    // before the erase itself is sent.
    record.blockAttributes = {{0x0000, 0x7FFF, 0, 4}, {0x8000, 0xFFFF, 0, 0}};
    Expect(0x8B, "000000007FFF08", 0x4101); // the caller's flags, attribute 4; a bad
    Expect(0x8B, "00800000FFFF03");         // answer does not stop the loop
    Expect(0x13, "0000000005");             // first step done, attribute 1 kept
    EXPECT_TRUE(programmer.EraseAll(0x0000)) << std::hex << programmer.result;
    EXPECT_EQ(theReporter.text, ">Erase : 0.0 sec.\n *** finished ***\n");

    // Without ranges a single 0x8B covers the whole device and uses the record's attribute 1,
    // hence the 04.
    record.blockAttributes.clear();
    Expect(0x8B, "00000000FFFF04", 0x4102); // whole device; its failure is the erase's
    // No 0x13 was scripted: when this one preparation fails, the erase is not sent and the failure
    // is the result.
    EXPECT_FALSE(programmer.EraseAll(0x0000));
    EXPECT_EQ(theReporter.text, ">Erase : 0.0 sec.\n Device error (02)\n");
    ExpectNothingElseSent();
}

TEST_F(ProgrammerOnPty, EraseBlockReportsTheBlockRange) {
    // The odd erase address 0x4001 goes out as 004000, and 00 marks a single step that is first
    // and last.
    Expect(0x13, "0040000100");
    EXPECT_TRUE(programmer.EraseBlock(0x4000, 0x7FFF, 0x4001));
    // Shows the start and end handed in, not the address that was sent.
    EXPECT_EQ(theReporter.text, ">Erase : 0.0 sec.\n Block start address     004000H\n"
                                " Block end address       007FFFH\n *** finished ***\n");
}

// --- erases of the table-driven family --------------------------------------------------

class TableEraseOnPty : public ProgrammerOnPty {
protected:
    void SetUp() override {
        ProgrammerOnPty::SetUp();
        // Chooses the table-driven family. Its commands have bit 7 set in the last byte, so a sole
        // step is 80 and not 00.
        record.fromInfoFile = 1;
        // The first value is the ROM type of the area: 0 below 0x8000 and 4 from there on. The
        // erases below take their type from the area that holds the address.
        record.romAreas = {{0, 0x0000, 0x7FFF, 0}, {4, 0x8000, 0xFFFF, 0}};
        auto entry = [](const char* name, std::uint32_t start, std::uint32_t end,
                        std::uint8_t kind) {
            EraseInfoEntry e;
            e.name = name;
            // Address and start are the same here, so the address sent for a block is its first
            // cell.
            e.address = e.start = start;
            e.end = end;
            e.kind = kind;
            return e;
        };
        // The whole-device entry has kind 0 and the blocks have kind 4. A range erase must pick
        // the blocks, although "All" covers each range as well.
        record.eraseInfo = {entry("All", 0x0000, 0xFFFF, 0), entry("Block 0", 0x0000, 0x3FFF, 4),
                            entry("Block 1", 0x4000, 0x7FFF, 4),
                            entry("Block 2", 0x8000, 0xBFFF, 4),
                            entry("Block 3", 0xC000, 0xFFFF, 4)};
    }
};

TEST_F(TableEraseOnPty, RangeWithinOneBlockErasesItOnce) {
    // 0x4100 to 0x4200 lies inside Block 1, and what is sent is the start of that block. The erase
    // therefore reaches beyond the range asked for.
    Expect(0x13, "0040000180");
    EXPECT_TRUE(programmer.EraseRangeTable(0x4100, 0x4200, {}));
    EXPECT_EQ(clock.sleeps, (Sleeps{50}));
    ExpectNothingElseSent();
}

TEST_F(TableEraseOnPty, RangeOverTwoBlocksErasesBothWithTheirRomTypes) {
    Expect(0x13, "0040000182");         // first, not last, NORMAL
    // 85 is 80 for the family, 4 for the ROM type at 0x8000 and 1 for "not first". The erase error
    // is listed and the call still succeeds.
    Expect(0x13, "0080000185", 0x5303); // not first, last, OSD1: an erase error
    EXPECT_TRUE(programmer.EraseRangeTable(0x4100, 0x8100, {}));
    EXPECT_EQ(clock.sleeps, (Sleeps{50, 50}));
    // Blocks appear under their names from the table, where the basic family shows address ranges.
    EXPECT_EQ(theReporter.text, ">Erase : 0.0 sec.\n [Erase block]\n  Block 1\n"
                                " [Erase error block]\n  Block 2\n *** finished ***\n");
    ExpectNothingElseSent();
}

TEST_F(TableEraseOnPty, NothingToEraseIsEraseImpossible) {
    // Cleared first, so that the code seen below must come from this call.
    programmer.result = 0;
    EXPECT_FALSE(programmer.EraseRangeTable(0x10000, 0x10001, {})) << "no block holds it";
    EXPECT_EQ(programmer.result, kResultEraseImpossible);
    // An empty table has to end like a range that no block holds.
    record.eraseInfo.clear();
    EXPECT_FALSE(programmer.EraseRangeTable(0x4100, 0x4200, {}));
    EXPECT_EQ(programmer.result, kResultEraseImpossible);
    EXPECT_EQ(theReporter.text, ">Erase : 0.0 sec.\n Erase impossible (00)\n");
    EXPECT_FALSE(programmer.EraseNamedTable("", {}));
    EXPECT_EQ(programmer.result, kResultEraseImpossible);
    ExpectNothingElseSent();
}

TEST_F(TableEraseOnPty, NamedEraseSendsEachAddressAndStopsAtTheFirstFailure) {
    // The name is a list of hex addresses parted by ">". 0x1000 lies in the area of type 0 and is
    // the first of two steps: 80 and 02 make 82.
    Expect(0x13, "0010000082");
    // 0x9000 lies in the area of type 4 and is the last step: 80, 04 and 01 make 85.
    Expect(0x13, "0090000085");
    EXPECT_TRUE(programmer.EraseNamedTable("1000>9000", {}));
    EXPECT_EQ(clock.sleeps, (Sleeps{50, 50}));

    // The second address is not sent after this. Unlike the range erase, the named one takes an
    // erase error as the end and returns it.
    Expect(0x13, "0010000082", 0x5301);
    EXPECT_FALSE(programmer.EraseNamedTable("1000>9000", {}));
    EXPECT_EQ(programmer.result, 0x5301u);
    ExpectNothingElseSent();
}

TEST_F(TableEraseOnPty, WholeAndBlockEraseUseTheGivenRomType) {
    // The type 8 passed in is sent, although the area at address 0 has type 0: these calls do not
    // look the type up.
    Expect(0x13, "0000000088");
    EXPECT_TRUE(programmer.EraseAllTable(0x0000, {}, 8));
    // Type 4 as given. The empty flags argument stands for a step that is both first and last, so
    // no step bit is added.
    Expect(0x13, "0080000184");
    EXPECT_TRUE(programmer.EraseBlockTable(0x8000, 0xBFFF, 0x8000, 4, {}));
}

// --- MCU Set ----------------------------------------------------------------------------

TEST(ProgrammerDeviceSetting, OwnSettingCarriesTheRecordsValues) {
    CMcuInfo record;
    record.startAddress = 0x100000;
    record.endAddress = 0x1FFFFF;
    record.offsetAddress = 0x1000;
    record.userOffset = 0x20;
    record.deviceNo = 7;
    CProgrammer programmer(record);
    DeviceSetting own = programmer.OwnSetting();
    EXPECT_EQ(own.start, 0x100000u);
    EXPECT_EQ(own.end, 0x1FFFFFu);
    // The RAM base is the sum of the two offsets: 0x1000 and 0x20 make 0x1020.
    EXPECT_EQ(own.ramBase, 0x1020u);
    EXPECT_EQ(own.deviceNo, 7);
}

TEST_F(ProgrammerOnPty, McuSetOptionNibbles) {
    struct Case {
        const char* name;
        std::uint32_t start;
        std::uint8_t clock, extended, voltage, password, lock, bsel, idType;
        // The last byte sent. The high nibble adds 1 for the clock, 2 for address bit 20 or
        // extended addressing, 4 for the voltage option and 8 for password 2. The low one adds 2
        // for BSEL and 4 for ID type 2 to the lock bits, so lock 9 with BSEL gives 9 + 2 = B.
        std::string nibbles;
    } cases[] = {
        {"plain", 0, 0, 0, 0, 0, 0, 0, 0, "00"},
        {"clock low", 0, 1, 0, 0, 0, 0, 0, 0, "10"},
        {"address bit 20", 0x100000, 0, 0, 0, 0, 0, 0, 0, "20"},
        {"extended address", 0, 0, 1, 0, 0, 0, 0, 0, "20"},
        {"voltage option", 0, 0, 0, 1, 0, 0, 0, 0, "40"},
        {"password 2", 0, 1, 0, 0, 2, 0, 0, 0, "90"},
        {"password 1 adds nothing", 0, 0, 0, 0, 1, 0, 0, 0, "00"},
        {"lock, BSEL and ID type 2", 0, 0, 0, 0, 0, 1, 1, 2, "07"},
        {"high lock values", 0, 0, 0, 0, 0, 9, 1, 0, "0B"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // These five options come from the record. Clock and lock are part of the setting passed
        // in, so both sources have to meet in the one byte.
        record.extendedAddress = c.extended;
        record.voltageOption = c.voltage;
        record.passwordAttr = c.password;
        record.bselOutput = c.bsel;
        record.idCodeType = c.idType;
        // After the three addresses the numbers go out as hex bytes: 2 as 02, 0x21 as 21, 3 as 03
        // and 33 as 21.
        DeviceSetting setting{c.start, 0x1FFFFF, 0x000100, 2, 0x21, 3, 33, c.clock, c.lock};
        Expect(0x30, [&] {
            char text[40];
            std::snprintf(text, sizeof text, "%06X1FFFFF0001000221%02X21", c.start, 3);
            return std::string(text) + c.nibbles;
        }());
        EXPECT_TRUE(programmer.SetDevice(setting));
        EXPECT_EQ(theReporter.text, ">MCU Set\n *** finished ***\n");
    }
}

TEST_F(ProgrammerOnPty, DeviceSettingWhoseFieldsSixDigitsCannotCarryIsRefused) {
    struct Case {
        const char* name;
        std::uint32_t offsetAddress, userOffset, start, end;
    };
    // The first sum is 0x1000000, which needs seven digits. The second wraps in 32 bits to
    // 0xFFE000, which would fit six digits again, so the overflow must be noticed and not just the
    // width of the wrapped sum.
    const Case cases[] = {
        {"RAM base 0xFFF000 + 0x1000", 0xFFF000, 0x1000, 0, 0xFFFF},
        {"RAM base past 32 bits", 0xFFF000, 0xFFFFF000, 0, 0xFFFF},
        {"end address", 0, 0, 0, 0x1000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        record.offsetAddress = c.offsetAddress;
        record.userOffset = c.userOffset;
        record.startAddress = c.start;
        record.endAddress = c.end;
        // An earlier case leaves an error here, which would hide a call that forgot to set its
        // own.
        programmer.result = kResultOk;
        EXPECT_FALSE(programmer.RestoreDevice());
        EXPECT_EQ(programmer.result, kResultParameterError);
        // The heading is shown although nothing is sent, so the user can tell which step was
        // refused.
        EXPECT_EQ(theReporter.text, ">MCU Set\n Parameter error (00)\n");
    }
    ExpectNothingElseSent();
}

// --- split command ----------------------------------------------------------------------

TEST_F(ProgrammerOnPty, SplitCommandSwitchesTheAlgorithmPerPieceAndSumsTheChecksums) {
    // The split depends on this family and on the optimization mode set below. Without them the
    // command would go out as one exchange.
    record.fromInfoFile = 1;
    record.optimizationMode = 4;
    // The byte for pieces written cell by cell. The one below is for pieces written four cells at
    // a time, and the MCU Set before a piece tells the box which applies.
    record.algorithm1Byte = 0x11;
    record.algorithm4Byte = 0x14;
    record.deviceNo = 1;
    // The same setting each time with just the algorithm byte replaced, so a switch cannot disturb
    // another field.
    auto mcuSet = [&](std::uint8_t algorithm) {
        char text[40];
        std::snprintf(text, sizeof text, "00000000FFFF00000001%02X023200", algorithm);
        return std::string(text);
    };
    record.vddOutput = 0x32;
    // The fourteen digits that stand before the checksum in these answers.
    const std::string checksumAt23 = "00000000000000";
    Expect(0x30, mcuSet(0x11));
    // 0x1001 to 0x1014 falls into three pieces: 1001 to 1007 singly, 1008 to 1013 in fours (12
    // cells) and 1014 singly. Each has the algorithm set first.
    Expect(0x14, "00100100100780", 0, checksumAt23 + "8000");
    Expect(0x30, mcuSet(0x14));
    Expect(0x14, "00100800101380", 0, checksumAt23 + "8001");
    Expect(0x30, mcuSet(0x11));
    Expect(0x14, "00101400101480", 0, checksumAt23 + "0002");
    Expect(0x30, mcuSet(0x00)); // the record's own algorithm again
    EXPECT_TRUE(programmer.SplitCommand(0x14, 0x1001, 0x1014, {}, 0));
    EXPECT_EQ(programmer.readTimeout, 15000u) << "the restoring MCU Set came last";
    // 0x8000 + 0x8001 + 0x0002 is 0x10003, and the low 16 bits are 0003. The pieces are summed, so
    // the last answer alone (0002) would be wrong.
    EXPECT_EQ(programmer.lastStep.checksum, 0x0003u) << "a 16-bit running sum";
    // The report shows the sum over the pieces and is written once for the whole command.
    EXPECT_NE(theReporter.text.find(" Checksum        0003H"), std::string::npos)
        << theReporter.text;

    // a page write defect has no data; the setting is restored after the failure
    record.programParam = 4;
    Expect(0x30, mcuSet(0x11));
    // The first piece fails, so the other two are not sent. The box must still get its old setting
    // back, hence the MCU Set that follows.
    Expect(0x14, "00100100100780", 0x5001, "00100100110022");
    Expect(0x30, mcuSet(0x00));
    EXPECT_FALSE(programmer.SplitCommand(0x14, 0x1001, 0x1014, {}, 0));
    EXPECT_EQ(programmer.result, kResultWriteDefectNoData);
    // The range shown is the one asked for, not that of the failed piece. The defect gives its
    // address without write and read values.
    EXPECT_EQ(theReporter.text, ">Program : 0.0 sec.\n Start address   001001H\n"
                                " End address     001014H\n"
                                " Write defect (50) (address:001001H)\n");

    // a failed restore is reported as a failed write
    Expect(0x30, mcuSet(0x11));
    // Three cells from 1001 to 1003 need no fours, so there is a single piece and a single switch.
    // This answer carries the checksum alone.
    Expect(0x11, "00100100100380", 0, "0001");
    Expect(0x30, mcuSet(0x00), 0x4101);
    EXPECT_FALSE(programmer.SplitCommand(0x11, 0x1001, 0x1003, {}, 0));
    // The command itself went well. Success must not be returned while the box still runs with the
    // switched algorithm, and the code is the same for a read as for a write.
    EXPECT_EQ(programmer.result, kResultWriteFailed);
    ExpectNothingElseSent();
}

TEST_F(ProgrammerOnPty, SplitCommandStartingOnNibbleEightWritesItsFirstEightCellsSingly) {
    record.fromInfoFile = 1;
    record.optimizationMode = 4;
    record.algorithm1Byte = 0x11;
    record.algorithm4Byte = 0x14;
    auto mcuSet = [&](std::uint8_t algorithm) {
        return "00000000FFFF00000000" + HexByte(algorithm) + "020000";
    };
    Expect(0x30, mcuSet(0x11));
    // 0x1008 is a multiple of four, yet 1008 to 100F goes out singly and the fours begin at 1010.
    // A start on nibble 8 is treated differently from the middle piece above, which does begin at
    // 1008 in fours.
    Expect(0x14, "00100800100F80", 0, std::string(14, '0') + "0001");
    Expect(0x30, mcuSet(0x14));
    // 1010 to 1017 is eight cells, two groups of four, so no single cells are left over at the
    // end.
    Expect(0x14, "00101000101780", 0, std::string(14, '0') + "0002");
    Expect(0x30, mcuSet(0x00));
    EXPECT_TRUE(programmer.SplitCommand(0x14, 0x1008, 0x1017, {}, 0));
    EXPECT_EQ(programmer.lastStep.checksum, 0x0003u);
    ExpectNothingElseSent();
}

TEST_F(ProgrammerOnPty, SplitCommandWithoutPiecesIsRefusedBeforeAnythingIsSent) {
    record.fromInfoFile = 1;
    record.optimizationMode = 4;
    programmer.result = kResultOk; // what an earlier exchange left
    // The end lies before the start, so there is no piece to send. Even the first MCU Set must not
    // go out.
    EXPECT_FALSE(programmer.SplitCommand(0x11, 0x1002, 0x1001, {}, 0));
    EXPECT_EQ(programmer.result, kResultParameterError);
    EXPECT_EQ(theReporter.text, ">Read : 0.0 sec.\n Start address   001002H\n"
                                " End address     001001H\n Parameter error (00)\n");
    ExpectNothingElseSent();
}

// --- ID code ----------------------------------------------------------------------------

struct IdCase {
    const char* name;
    // The width class picks the word format, together with format 1. The size is the number of ID
    // bytes or words the device wants.
    std::uint8_t widthClass, idType, size;
    std::uint32_t format;
    std::string text;
    std::string fields; // format field, byte count, ID part
};

TEST_F(ProgrammerOnPty, IdCodeParts) {
    // In word format the digits go in pairs behind a word marker: "123" becomes 0123 and 03FF, and
    // 03FF fills the third word. The byte count is then twice the size (3 gives 06). In byte
    // format an odd last digit gets an F behind it: "ABC" is sent as AB CF.
    const IdCase cases[] = {
        {"word format, three digits", 2, 0, 3, 1, "123", "0106012303FF03FF"},
        {"word format pads a lone digit with FF", 1, 0, 2, 1, "1234", "0104012304FF"},
        {"word format, two digits left", 1, 0, 2, 1, "12345", "01040123045F"},
        {"word format, empty", 2, 0, 2, 1, "", "010403FF03FF"},
        {"ASCII characters", 0, 0, 2, 0, "AB", "00024142"},
        {"hex digits, odd length", 0, 0, 2, 1, "ABC", "0102ABCF"},
        {"type 1 fills to the size", 0, 1, 4, 1, "AB", "0104ABFFFFFF"},
        {"empty byte format", 0, 0, 3, 0, "", "0103FFFFFF"},
    };
    for (const IdCase& c : cases) {
        SCOPED_TRACE(c.name);
        record.idWidthClass = c.widthClass;
        record.idCodeType = c.idType;
        record.idCodeSize = c.size;
        // The address comes first and the step byte last. 00 is a single step, both first and
        // last.
        Expect(0x84, "00FFF0" + c.fields + "00");
        EXPECT_TRUE(programmer.SendIdCode(0xFFF0, c.format, c.text, {}));
        EXPECT_EQ(theReporter.text, ">Secret Code : 1 sec.\n *** finished ***\n");
    }
}

TEST_F(ProgrammerOnPty, RefusedIdCodeWithoutTextIsNotInput) {
    record.idCodeSize = 1;
    // An empty text is filled up with FF and marked as hex (01), although format 0 was asked for.
    Expect(0x84, "00FFF00101FF00", 0x8201);
    // The box answers 0x8201, but as no code was typed, the user is told that and not that a code
    // was wrong.
    EXPECT_FALSE(programmer.SendIdCode(0xFFF0, 0, "", {}));
    EXPECT_EQ(programmer.result, kResultIdNotInput);
    EXPECT_EQ(theReporter.text, ">Secret Code : 1 sec.\n ID is not input.\n");

    // Format 0 sends the character itself: "A" is one byte, 41.
    Expect(0x84,
           "00FFF0000141"
           "00",
           0x8301);
    EXPECT_FALSE(programmer.SendIdCode(0xFFF0, 0, "A", {}));
    EXPECT_EQ(programmer.result, 0x8301u) << "a typed code keeps the box's word";

    record.idWidthClass = 2; // word format: always "not input"
    Expect(0x84, "00FFF00102012300", 0x8301);
    EXPECT_FALSE(programmer.SendIdCode(0xFFF0, 1, "123", {}));
    EXPECT_EQ(programmer.result, kResultIdNotInput);
}

TEST_F(ProgrammerOnPty, TableDrivenIdCodeConvertsTheFillerToo) {
    record.fromInfoFile = 1;
    record.idCodeSize = 2;
    record.idWidthClass = 2; // no word format in this family
    // An empty text becomes the digits FFFF for the size 2, and format 0 then sends each F as its
    // character code 46, four bytes in all. 82 is the family bit with "not last".
    Expect(0x84,
           "00FFF0000446464646"
           "82",
           0x8302);
    EXPECT_FALSE(programmer.SendIdCode(0xFFF0, 0, "", {true, false}));
    EXPECT_EQ(programmer.result, kResultIdNotInput);
    // Format 1 sends the digits as they are, A1 B2, even with width class 2.
    Expect(0x84, "00FFF00102A1B280");
    EXPECT_TRUE(programmer.SendIdCode(0xFFF0, 1, "A1B2", {}));
}

// --- Boot Download ----------------------------------------------------------------------

TEST_F(ProgrammerOnPty, BootDownloadSendsALineForEveryAck) {
    // Address, block byte and checksum field go into the start command, followed by the lines of
    // the boot program in the order they are sent.
    BootImage image{0x0123, 0x45, 0, {":020000000102FB", ":00000001FF"}};
    const std::string start = Request(0x85, "0123450000");
    // An ACK (06) asks for the next line. Nothing may be sent ahead of it, so every line waits for
    // the one before to be taken.
    ExpectBytes(start, "\x06");
    ExpectBytes(":020000000102FB\r", "\x06");
    // After the last line a normal answer frame takes the place of the ACK, and its status decides
    // the result.
    ExpectBytes(":00000001FF\r", Answer(0x85, 0));
    EXPECT_TRUE(programmer.BootDownload(image, {}));
    EXPECT_EQ(theReporter.text, ">Boot Download : 0.0 sec.\n *** finished ***\n");

    ExpectBytes(start, "\x06");
    // The answer comes while a line is still waiting. It ends the download, and the second line
    // must not be sent.
    ExpectBytes(":020000000102FB\r", Answer(0x85, 0x8401));
    EXPECT_FALSE(programmer.BootDownload(image, {}));
    EXPECT_EQ(programmer.result, 0x8401u) << "the box's answer ends the conversation";

    ExpectBytes(start, "\x06");
    ExpectBytes(":020000000102FB\r", "\x06");
    ExpectBytes(":00000001FF\r", "\x06");
    EXPECT_FALSE(programmer.BootDownload(image, {}));
    EXPECT_EQ(programmer.result, kResultBootFileInvalid) << "an ACK past the last line";

    // Neither an ACK nor the start of an answer, so the conversation ends at once.
    ExpectBytes(start, "?");
    EXPECT_FALSE(programmer.BootDownload(image, {}));
    EXPECT_EQ(programmer.result, kResultBadStart);

    // An image without lines is refused before the start command. Once begun, the box would wait
    // for lines that do not exist.
    EXPECT_FALSE(programmer.BootDownload(BootImage{}, {}));
    EXPECT_EQ(programmer.result, kResultBootFileInvalid);
    EXPECT_EQ(theReporter.text,
              ">Boot Download : 0.0 sec.\n This boot program file is not effective.\n");
    ExpectNothingElseSent();
}

// --- line speed -------------------------------------------------------------------------

TEST_F(ProgrammerOnPty, SpeedChangeSendsTheCodesAndRecordsTheNewSettings) {
    // One byte each for speed, byte size, parity and stop bits: 05 is 115200, 02 is 8 bits, 00 no
    // parity and 02 two stop bits.
    Expect(0x31, "05020002");
    EXPECT_TRUE(programmer.ChangeSpeed(1, 115200, 8, 0, 2, 7000));
    // The pause comes once, between the box's answer at the old speed and the switch of the port
    // to the new one.
    EXPECT_EQ(clock.sleeps, (Sleeps{30}));
    EXPECT_EQ(programmer.baudRate, 115200u);
    EXPECT_EQ(programmer.readTimeout, 7000u);
    std::uint32_t baud = 0;
    // Asks the port itself, since the recorded speed could change without the port following.
    // Values that are not wanted are passed as null.
    ASSERT_TRUE(programmer.GetState(&baud, nullptr, nullptr, nullptr));
    EXPECT_EQ(baud, 115200u);
    EXPECT_EQ(theReporter.text, ">RS Communication Set : 0.0 sec.\n Baudrate        115200bps\n"
                                " Byte size       8bit(s)\n Parity          None\n"
                                " Stop bits       2bit(s)\n *** finished ***\n");
}

TEST_F(ProgrammerOnPty, ASpeedSetThatKeepsTheSettingsIsSentWithoutThePause) {
    // the start and the end set the line the port already runs at
    Expect(0x31, "01020002");
    EXPECT_TRUE(programmer.ChangeSpeed(1, 9600, 8, 0, 2, 7000));
    // The port already has these settings, so there is no switch and no need to wait. The command
    // is still sent, so the box's side is set in any case.
    EXPECT_EQ(clock.sleeps, Sleeps{});
    EXPECT_EQ(theReporter.text, ">RS Communication Set : 0.0 sec.\n Baudrate        9600bps\n"
                                " Byte size       8bit(s)\n Parity          None\n"
                                " Stop bits       2bit(s)\n *** finished ***\n");
    Expect(0x31, "02020002"); // another speed: the port follows, after the pause
    EXPECT_TRUE(programmer.ChangeSpeed(1, 19200, 8, 0, 2, 7000));
    EXPECT_EQ(clock.sleeps, (Sleeps{30}));
}

TEST_F(ProgrammerOnPty, RefusedSpeedPutsThePortBackOnTheRecordedSettings) {
    // a speed the port can run but the box has no code for
    Expect(0x31, "FF010102", 0x2001);
    // The box gets FF where the speed code would be and refuses. The port must then stay on the
    // speed at which the box still listens.
    EXPECT_FALSE(programmer.ChangeSpeed(1, 460800, 7, 1, 2, 7000));
    EXPECT_EQ(programmer.result, 0x2001u);
    EXPECT_EQ(programmer.baudRate, 9600u);
    EXPECT_EQ(programmer.byteSize, 8);
    std::uint32_t baud = 0;
    // Starts at 9, so that the 0 expected below must have been read from the port.
    std::uint8_t size = 0, parity = 9;
    ASSERT_TRUE(programmer.GetState(&baud, &size, &parity, nullptr));
    EXPECT_EQ(baud, 9600u);
    EXPECT_EQ(size, 8);
    EXPECT_EQ(parity, 0);

    // 14400 is no speed a termios port can run: refused before anything is sent
    EXPECT_FALSE(programmer.ChangeSpeed(1, 14400, 8, 0, 2, 7000));
    // The port is checked before the command goes out. Otherwise the box could change to a speed
    // the port cannot follow.
    EXPECT_EQ(programmer.result, kResultLinkSettingsFailed);
    EXPECT_NE(theReporter.text.find(" Opening of a port or setting is failed."), std::string::npos);
    // The failed attempt must not have moved the port away from the speed in use.
    ASSERT_TRUE(programmer.GetState(&baud, nullptr, nullptr, nullptr));
    EXPECT_EQ(baud, 9600u);
    ExpectNothingElseSent();
}

TEST_F(ProgrammerOnPty, SpeedChangeWithoutAnAnswerTimesOutIn500ms) {
    // The peer takes the request and stays silent, so the wait has to end by itself.
    ExpectBytes(Request(0x31, "02020002"), "");
    EXPECT_FALSE(programmer.ChangeSpeed(1, 19200, 8, 0, 2, 7000));
    EXPECT_EQ(programmer.result, kResultTimeout);
    // The exchange waits with a time-out of its own. The value passed in must replace it on the
    // failing path too, or later commands would be cut short.
    EXPECT_EQ(programmer.readTimeout, 7000u) << "the normal time-out is back";
    EXPECT_EQ(programmer.baudRate, 9600u);
}

TEST_F(ProgrammerOnPty, SpeedChangeToAnotherPortOpensItWithTheRecordedSettings) {
    CPtyPair other;
    // The variable tells which device port number 2 stands for. It has to be set before the call
    // and must outlive it.
    CScopedEnv port2("QTX_COM2", other.slavePath.c_str());
    CScriptedPeer otherPeer(other);
    // The request is expected at the new port. The port is opened with the recorded settings for
    // that, and the new speed applies after the answer.
    otherPeer.Expect(Request(0x31, "05020002")).Send(Answer(0x31, 0));
    EXPECT_TRUE(programmer.ChangeSpeed(2, 115200, 8, 0, 2, 7000)) << std::hex << programmer.result;
    EXPECT_EQ(programmer.PortNumber(), 2);
    // The peer must have worked off its script before its failures are read, or a late one would
    // be missed.
    EXPECT_TRUE(otherPeer.WaitIdle());
    EXPECT_TRUE(otherPeer.Failures().empty());

    // The path does not exist, so opening fails before a command can be sent. That is a settings
    // error like a speed the port refuses.
    CScopedEnv port3("QTX_COM3", "/nonexistent/qtx-port");
    EXPECT_FALSE(programmer.ChangeSpeed(3, 9600, 8, 0, 2, 7000));
    EXPECT_EQ(programmer.result, kResultLinkSettingsFailed);
    EXPECT_EQ(theReporter.text, ">RS Communication Set : 0.0 sec.\n Baudrate        9600bps\n"
                                " Byte size       8bit(s)\n Parity          None\n"
                                " Stop bits       2bit(s)\n"
                                " Opening of a port or setting is failed.\n");
    // Concerns the first port: neither the change to port 2 nor the failed one to port 3 may have
    // sent anything there.
    ExpectNothingElseSent();
}

// --- against the emulated box ------------------------------------------------------------

sim::CBoxConfig BoxWithBlocks() {
    sim::CDeviceDescription device;
    device.name = "three blocks";
    // The number the record selects with deviceNo in SetUp. The address range and data type have
    // to match there as well.
    device.device = 1;
    device.start = 0x0000;
    device.end = 0xFFFF;
    device.dataType = 2;
    // The three ranges cover the device without a gap and are the same as in the fixture's list of
    // areas, so erases by list hit whole blocks.
    device.blocks = {{0x0000, 0x3FFF, false}, {0x4000, 0xBFFF, false}, {0xC000, 0xFFFF, false}};
    sim::CBoxConfig config;
    config.devices = {device};
    return config;
}

// Runs the programmer against the emulated box over a pseudo terminal. The tests can thus look at
// flash and RAM themselves instead of trusting a scripted answer.
class ProgrammerOnEmulator : public ::testing::Test {
protected:
    void SetUp() override {
        // Must come before Connect, because it sets the variable that names the device behind port
        // 1.
        StartServer();
        record.deviceNo = 1;
        record.startAddress = 0x0000;
        record.endAddress = 0xFFFF;
        record.dataType = 2;
        record.showTime = 0;
        ASSERT_TRUE(programmer.Connect(1, SerialLineSettings{}, 2000)) << programmer.LastError();
        // The box has to know the device before it can erase or program it, so the setting goes
        // out once at the start.
        ASSERT_TRUE(programmer.RestoreDevice()) << std::hex << programmer.result;
    }

    void TearDown() override {
        // The link is closed while the server still runs, and only then is the server stopped and
        // waited for.
        programmer.Close();
        server->Stop();
        server->Join();
    }

    void StartServer() {
        // A second call within a test replaces the box. The old server is stopped and joined
        // before it is destroyed by the assignment below.
        if (server) {
            server->Stop();
            server->Join();
        }
        server = std::make_unique<sim::CSimServer>(BoxWithBlocks());
        std::string error;
        ASSERT_TRUE(server->Open(error)) << error;
        // Open comes first, as it makes the path. A new server may get another one, so emplace
        // drops the old variable and sets the new.
        port1.emplace("QTX_COM1", server->SlavePath().c_str());
        ASSERT_TRUE(server->Start());
    }

    // Reaches the box through the server, which runs at the same time as the test, and hands on
    // what the function returns.
    template <class F> auto Box(F f) { return server->Access(f); }
    std::vector<std::uint16_t> Flash(std::uint32_t address, std::uint32_t count) {
        return Box([&](sim::CSimBox& box) { return box.Flash(address, count); });
    }
    void SetFlash(std::uint32_t address, std::vector<std::uint16_t> cells) {
        Box([&](sim::CSimBox& box) { box.SetFlash(address, cells); });
    }

    // The order of the members matters: they are destroyed in reverse, so the programmer goes
    // before the record it reads, and the clock outlives its installation.
    CTestClock clock;
    CScopedClock installedClock{clock};
    CEnvironmentGuard environment;
    std::unique_ptr<sim::CSimServer> server;
    std::optional<CScopedEnv> port1;
    CMcuInfo record;
    CProgrammer programmer{record};
    std::vector<EraseArea> areas{{0, 0x0000, 0xFFFF, 0x0000, "All", "All Erase"},
                                 {1, 0x0000, 0x3FFF, 0x0000, "A", "000000H - 003FFFH"},
                                 {2, 0x4000, 0xBFFF, 0x4000, "B", "004000H - 00BFFFH"},
                                 {3, 0xC000, 0xFFFF, 0xC000, "C", "00C000H - 00FFFFH"}};
};

TEST_F(ProgrammerOnEmulator, EraseBlankProgramVerifyRead) {
    // Cleared cells, so the erase has something to do. Flash that was already FF would pass
    // without it.
    SetFlash(0x0000, std::vector<std::uint16_t>(0x100, 0x00));
    ASSERT_TRUE(programmer.EraseAll(0x0000)) << std::hex << programmer.result;
    EXPECT_EQ(Flash(0x0000, 0x100), std::vector<std::uint16_t>(0x100, 0xFF));
    EXPECT_TRUE(programmer.Blank(0x0000, 0xFFFF)) << std::hex << programmer.result;

    std::vector<std::uint16_t> image(0x1000);
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < image.size(); ++i) {
        // Bit 7 is clear in all cells. No cell is FF and taken for blank, and the 0x80 tried later
        // asks for a bit that the flash no longer has.
        image[i] = static_cast<std::uint16_t>((i * 13 + 5) & 0x7F);
        sum += image[i];
    }
    Box([&](sim::CSimBox& box) { box.SetRam(0, image); });
    ASSERT_TRUE(programmer.Program(0x0000, 0x0FFF)) << std::hex << programmer.result;
    // The checksum is the sum of the cells cut to 16 bits.
    EXPECT_EQ(programmer.lastStep.checksum, sum & 0xFFFF);
    EXPECT_EQ(Flash(0x0000, 0x1000), image);
    ASSERT_TRUE(programmer.Verify(0x0000, 0x0FFF)) << std::hex << programmer.result;
    EXPECT_EQ(programmer.lastStep.checksum, sum & 0xFFFF);

    // written cells are no longer blank: the first one is named
    EXPECT_FALSE(programmer.Blank(0x0000, 0x0FFF));
    // The high byte gives the kind of defect (0x52 blank, 0x51 verify, 0x50 write). The low byte
    // is a detail and is left open here.
    EXPECT_EQ(programmer.result >> 8, 0x52u);
    EXPECT_EQ(programmer.lastDefect.address, 0x0000u);
    EXPECT_EQ(programmer.lastDefect.data, image[0]);

    // a RAM cell that differs from the flash
    Box([&](sim::CSimBox& box) { box.SetRam(0x10, {0x80}); });
    EXPECT_FALSE(programmer.Verify(0x0000, 0x0FFF));
    EXPECT_EQ(programmer.result >> 8, 0x51u);
    EXPECT_EQ(programmer.lastDefect.address, 0x0010u);
    EXPECT_EQ(programmer.lastDefect.data, 0x80u);
    // Cell 0x10 holds (16 * 13 + 5) & 0x7F = 0x55, while RAM now has 0x80. Data is the RAM side
    // and readBack the flash side.
    EXPECT_EQ(programmer.lastDefect.readBack, image[0x10]);
    // flash cannot gain bits without an erase
    EXPECT_FALSE(programmer.Program(0x0000, 0x0FFF));
    // Cells 0 to 0x0F are written again with what they hold and pass. At 0x10 programming can
    // clear bits but not set them: 0x55 and 0x80 have none in common, so 00 is read back.
    EXPECT_EQ(programmer.result >> 8, 0x50u);
    EXPECT_EQ(programmer.lastDefect.address, 0x0010u);
    EXPECT_NE(theReporter.text.find(" Write defect (01) (address:000010H, write:80H, read:00H)"),
              std::string::npos)
        << theReporter.text;

    // Read brings the flash back into RAM
    ASSERT_TRUE(programmer.ReadDevice(0x0000, 0x0FFF)) << std::hex << programmer.result;
    // The 0x80 in RAM is overwritten too, with the 00 that the failed programming left in the
    // flash.
    EXPECT_EQ(Box([](sim::CSimBox& box) { return box.Ram(0, 0x1000); }), Flash(0x0000, 0x1000));
}

TEST_F(ProgrammerOnEmulator, LockedBlockInABlockListErase) {
    // Clears all cells before each run, so that a block erased by the first run cannot be taken
    // for one erased by the second.
    auto prepare = [&] {
        SetFlash(0x0000, std::vector<std::uint16_t>(0x10000, 0x00));
        Box([](sim::CSimBox& box) { return box.SetLock(0x4000, true); });
    };
    // Looks at the first cell of a block, which is enough because prepare sets them all to 00.
    auto erased = [&](std::uint32_t address) { return Flash(address, 1)[0] == 0xFF; };

    prepare();
    EXPECT_TRUE(programmer.EraseBlockList(areas)) << "an erase error alone does not fail";
    EXPECT_TRUE(erased(0x0000));
    EXPECT_FALSE(erased(0x4000)) << "the locked block keeps its contents";
    EXPECT_TRUE(erased(0xC000)) << "the erase went on after the error";
    EXPECT_EQ(theReporter.text, ">Erase : 0.0 sec.\n"
                                " [Erase block]\n  000000H - 003FFFH\n  00C000H - 00FFFFH\n"
                                " [Erase error block]\n  004000H - 00BFFFH\n"
                                " *** finished ***\n");

    prepare();
    // The same device and lock as before. This setting alone makes the difference between going on
    // and stopping.
    record.stopOnEraseError = 2;
    EXPECT_FALSE(programmer.EraseBlockList(areas));
    EXPECT_EQ(programmer.result, 0x5301u);
    EXPECT_TRUE(erased(0x0000));
    EXPECT_FALSE(erased(0x4000));
    EXPECT_FALSE(erased(0xC000)) << "nothing after the failing block";
    // The clock keeps counting over both runs: three pauses in the first and two in the second,
    // where the failing erase still gets its pause and block C is not tried.
    EXPECT_EQ(clock.sleeps, (Sleeps{50, 50, 50, 50, 50}));
}

TEST_F(ProgrammerOnEmulator, ATimeOutLeavesTheLinkReadyForTheNextExchange) {
    // The emulator stays silent for command 0x89 alone, so the exchange after it can be answered
    // normally.
    Box([](sim::CSimBox& box) { box.Faults().mute.insert(0x89); });
    std::uint32_t status = 0;
    EXPECT_FALSE(programmer.McuStatus(status));
    EXPECT_EQ(programmer.result, kResultTimeout);
    EXPECT_EQ(theReporter.text, "\n Communication did time-out.\n");
    // Goes over the same connection without a new Connect. Leftovers of the failed exchange must
    // not be taken for this answer.
    EXPECT_TRUE(programmer.Blank(0x0000, 0x00FF)) << std::hex << programmer.result;
}

TEST_F(ProgrammerOnEmulator, AHangUpIsAReceptionErrorAndAFreshConnectionWorks) {
    const std::uint64_t sent = server->BytesSent();
    // The limit is a total count, so what was sent during SetUp is added. Four more bytes put the
    // break inside the next answer.
    Box([&](sim::CSimBox& box) { box.Faults().hangUpAfter = sent + 4; });
    EXPECT_FALSE(programmer.Blank(0x0000, 0x00FF));
    // A lost line is told apart from a box that is slow or silent, which gives a time-out.
    EXPECT_EQ(programmer.result, kResultReceptionError);
    EXPECT_EQ(theReporter.text, ">Blank : 0.0 sec.\n Start address   000000H\n"
                                " End address     0000FFH\n An error occurred in reception.\n");
    EXPECT_FALSE(programmer.Blank(0x0000, 0x00FF)) << "the line stays gone";

    // the box is back (a new line): the same link object connects and works again
    programmer.Close();
    // The new box knows nothing of the old one's setting, so the device has to be set again after
    // the connection.
    StartServer();
    ASSERT_TRUE(programmer.Connect(1, SerialLineSettings{}, 2000)) << programmer.LastError();
    EXPECT_TRUE(programmer.RestoreDevice()) << std::hex << programmer.result;
    EXPECT_TRUE(programmer.Blank(0x0000, 0x00FF)) << std::hex << programmer.result;
}

} // namespace
} // namespace qtx::test
