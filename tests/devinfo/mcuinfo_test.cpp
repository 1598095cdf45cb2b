// Tests of the device record's own operations.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "devinfo/mcuinfo.h"

namespace qtx {
namespace {

// A record with every kind of member away from its reset value.
CMcuInfo Filled() {
    CMcuInfo record;
    record.unitNo = 0x31;
    record.unitName = "KX-31";
    record.unitFound = 1;
    record.deviceNo = 2;
    record.deviceName = "KX-500W";
    record.deviceFound = 1;
    record.startAddress = 0x100;
    record.endAddress = 0x7FFF;
    record.userOffset = 0x40;
    // These three reset to 1 and the mask below to 0xFF, so they need other values here for a
    // forgotten reset to show.
    record.readCmd = 0;
    record.idStepPending = 0;
    record.showTime = 0;
    record.protectBitMask = 0x12;
    record.readParam = 1;
    record.measuredVdd = 4.9;
    record.idCode = "ABCD";
    record.writeProtectChecked = {1, 0, 1};
    record.eraseAreas.push_back({1, 0, 0xFF, 0, "000000H - 0000FFH", "000000H - 0000FFH", 1, 0});
    record.blockAttributes.push_back({0, 0xFF, 0, 1});
    record.normalArea.blocks.push_back({0, 0x10, 0x1F, 0x10, "", "", 0, 1});
    record.normalArea.flashInfo = {50, 1, 2};
    record.romAreas.push_back({4, 0x1000, 0x1FFF, 1});
    record.eraseInfo.push_back({"All Erase", 0, 0, 0, 0, 0, 0, ""});
    record.protectBits.push_back({0xFE, "000000H-007FFFH", 0, 0x7FFF});
    // Values are matched by position: name, start, end, offset, extraOffset, vdd, commAlgorithm,
    // dataType, clockTiming, erase list. A member inserted between them would shift the rest.
    record.bootAreaMap = AreaMap{"BOOT", 0, 0xFFF, 0, 0, 50, 1, 2, 0, {}};
    record.bootAreaMap->eraseAreas.push_back({~0u, 0, 0xFFF, 0, "All Erase", "All Erase", 0, 0});
    record.normalAreaMap = AreaMap{"NORMAL", 0x1000, 0x7FFF, 0, 0, 33, 3, 0, 0, {}};
    record.savedRange = AreaMap{};
    record.idCleared = 1;
    record.ramSize = 0x100000;
    record.versionFormat = 1;
    record.firmwareKindS = 1;
    return record;
}

TEST(McuInfoTest, FreshRecordHoldsTheResetValues) {
    CMcuInfo record;
    EXPECT_EQ(record.unitName, "NONE");
    EXPECT_EQ(record.deviceName, "NONE");
    EXPECT_EQ(record.readCmd, 1);
    EXPECT_EQ(record.programCmd, 1);
    EXPECT_EQ(record.idStepPending, 1);
    EXPECT_EQ(record.showTime, 1);
    EXPECT_EQ(record.protectBitMask, 0xFF);
    EXPECT_EQ(record.readParam, 0xFF);
    EXPECT_EQ(record.programParam, 0xFF);
    EXPECT_EQ(record.bootReadParam, 0xFF);
    EXPECT_EQ(record.ramSize, 0x80000u);
    EXPECT_EQ(record.eraseCmd, 0);
    EXPECT_TRUE(record.idCode.empty());
    EXPECT_FALSE(record.bootAreaMap || record.normalAreaMap || record.savedRange);
}

TEST(McuInfoTest, ClearKeepsOnlyTheUnitTheIdStateRamSizeAndFirmwareFlags) {
    CMcuInfo record = Filled();
    record.Clear();

    // A fresh record plus the survivors: any other member set in Filled must be back at its reset
    // value.
    CMcuInfo expected;
    expected.unitNo = 0x31;
    expected.unitName = "KX-31";
    expected.unitFound = 1;
    expected.idCleared = 1;
    expected.ramSize = 0x100000;
    expected.versionFormat = 1;
    expected.firmwareKindS = 1;
    EXPECT_EQ(record, expected);
}

TEST(McuInfoTest, ResetAlsoForgetsTheUnit) {
    CMcuInfo record = Filled();
    // Goes further than Clear by dropping the unit, yet ramSize and idCleared survive here too.
    record.Reset();
    EXPECT_EQ(record.unitNo, 0);
    EXPECT_EQ(record.unitName, "NONE");
    EXPECT_EQ(record.unitFound, 0);
    EXPECT_EQ(record.deviceName, "NONE");
    EXPECT_EQ(record.ramSize, 0x100000u);
    EXPECT_EQ(record.idCleared, 1);
}

TEST(McuInfoTest, AssignTakesEverythingButRamSizeAndTheSavedRange) {
    const CMcuInfo source = Filled();
    CMcuInfo target;
    target.ramSize = 0x200000;
    target.Assign(source);

    CMcuInfo expected = source;
    expected.ramSize = 0x200000;
    expected.savedRange.reset();
    EXPECT_EQ(target, expected);

    // Assigning a record to itself must not empty the lists it is copying from.
    target.Assign(target);
    EXPECT_EQ(target, expected);
}

TEST(McuInfoTest, ACopyIsConstructThenAssignAndStartsWithoutASavedRange) {
    CMcuInfo source = Filled();
    ASSERT_TRUE(source.SaveOwnRange());
    CMcuInfo assigned;
    // Assign leaves ramSize alone, so it is set by hand here to match a real copy, which does take
    // it.
    assigned.ramSize = source.ramSize;
    assigned.Assign(source);

    CMcuInfo copy = source;
    EXPECT_FALSE(copy.savedRange);
    EXPECT_FALSE(copy.RestoreOwnRange());
    EXPECT_EQ(copy, assigned);

    CMcuInfo target;
    // Gives the target a saved range of its own, which the assignment has to drop; restoring it
    // later would bring back a range from before the copy.
    ASSERT_TRUE(target.SaveOwnRange());
    target = source;
    EXPECT_FALSE(target.savedRange);
    EXPECT_EQ(target, assigned);
    EXPECT_TRUE(source.RestoreOwnRange()); // the original keeps its own
}

TEST(McuInfoTest, CopiesAreIndependent) {
    CMcuInfo source = Filled();
    // Copies do not take the saved range, so the source must lose it for the two to compare equal.
    source.savedRange.reset();
    CMcuInfo copy = source;
    EXPECT_EQ(copy, source);
    EXPECT_EQ(copy.ramSize, 0x100000u);

    // Changes an entry inside a map, a text in a list and a whole list; storage shared with the
    // copy would show in the checks below.
    source.bootAreaMap->eraseAreas[0].selected = 1;
    source.eraseAreas[0].label = "changed";
    source.normalArea.blocks.clear();
    EXPECT_EQ(copy.bootAreaMap->eraseAreas[0].selected, 0);
    EXPECT_EQ(copy.eraseAreas[0].label, "000000H - 0000FFH");
    EXPECT_EQ(copy.normalArea.blocks.size(), 1u);
}

TEST(McuInfoTest, BitsPerCellFollowsTheDataTypeCode) {
    const std::pair<std::uint8_t, std::uint8_t> cases[] = {{0, 9},  {1, 10},   {2, 8},
                                                           {3, 16}, {4, 0xFF}, {0xFF, 0xFF}};
    for (auto [code, bits] : cases) {
        CMcuInfo record;
        record.dataType = code;
        EXPECT_EQ(record.BitsPerCell(), bits) << "data type " << int(code);
    }
}

TEST(McuInfoTest, AttributeAtTakesTheFirstRangeThatHoldsTheAddress) {
    CMcuInfo record;
    // The first two ranges overlap from 0x1800 to 0x1FFF, where the earlier entry wins with 1;
    // from 0x2000 the second gives 4. Both ends belong to a range. The third reaches the last
    // 32-bit address, where end + 1 would wrap to 0.
    record.blockAttributes = {
        {0x1000, 0x1FFF, 0, 1}, {0x1800, 0x2FFF, 0, 4}, {0xFFFFFF00, 0xFFFFFFFF, 0, 2}};
    const std::pair<std::uint32_t, std::uint8_t> cases[] = {
        {0x0FFF, 0}, {0x1000, 1}, {0x1800, 1},     {0x1FFF, 1},     {0x2000, 4},
        {0x2FFF, 4}, {0x3000, 0}, {0xFFFFFEFF, 0}, {0xFFFFFFFF, 2},
    };
    for (auto [address, attribute] : cases)
        EXPECT_EQ(record.AttributeAt(address), attribute) << std::hex << address;
    EXPECT_EQ(CMcuInfo().AttributeAt(0), 0);
}

// The eight values that the area-map switching moves, as a map without name or erase list.
AreaMap RangeOf(const CMcuInfo& record) {
    // The order must follow AreaMap, where userOffset is called extraOffset.
    return {"",
            record.startAddress,
            record.endAddress,
            record.offsetAddress,
            record.userOffset,
            record.vddOutput,
            record.commAlgorithm,
            record.dataType,
            record.clockTiming,
            {}};
}

TEST(McuInfoTest, AreaMapsSwapTheRangeAndComeBack) {
    const AreaMap own{"", 0x100, 0x7FFF, 0x10, 0x20, 50, 0x21, 2, 1, {}};
    CMcuInfo record;
    record.startAddress = own.start;
    record.endAddress = own.end;
    record.offsetAddress = own.offset;
    record.userOffset = own.extraOffset;
    record.vddOutput = own.vdd;
    record.commAlgorithm = own.commAlgorithm;
    record.dataType = own.dataType;
    record.clockTiming = own.clockTiming;
    record.eraseAreas.push_back({1, 0, 0xFF, 0, "own", "own", 0, 0});
    ASSERT_EQ(RangeOf(record), own);

    // With no map set and nothing saved, the calls return false and must leave the range alone.
    EXPECT_FALSE(record.ApplyBootMap());
    EXPECT_FALSE(record.ApplyNormalMap());
    EXPECT_FALSE(record.RestoreOwnRange());
    EXPECT_EQ(RangeOf(record), own);

    record.bootAreaMap = AreaMap{"BOOT", 0xF000, 0xFFFF, 0x30, 0, 33, 0x31, 1, 0, {}};
    record.bootAreaMap->eraseAreas.push_back({~0u, 0xF000, 0xFFFF, 0, "boot", "boot", 0, 0});
    record.normalAreaMap = AreaMap{"NORMAL", 0x0, 0xEFFF, 0x40, 0, 45, 0x32, 3, 0, {}};

    ASSERT_TRUE(record.SaveOwnRange());
    ASSERT_TRUE(record.ApplyBootMap());
    EXPECT_EQ(RangeOf(record), (AreaMap{"", 0xF000, 0xFFFF, 0x30, 0, 33, 0x31, 1, 0, {}}));
    // The erase list of the map is not swapped in: the record keeps its own entry, not the one
    // labelled boot.
    ASSERT_EQ(record.eraseAreas.size(), 1u);
    EXPECT_EQ(record.eraseAreas[0].label, "own");

    ASSERT_TRUE(record.ApplyNormalMap());
    EXPECT_EQ(RangeOf(record), (AreaMap{"", 0x0, 0xEFFF, 0x40, 0, 45, 0x32, 3, 0, {}}));

    // A second save while a map is applied saves the applied range, not the first one.
    CMcuInfo twice = record;
    ASSERT_TRUE(twice.SaveOwnRange());
    ASSERT_TRUE(twice.RestoreOwnRange());
    EXPECT_EQ(twice.endAddress, 0xEFFFu);

    // The range saved before the boot map outlasts both switches, so a single restore leads back
    // past the two maps.
    ASSERT_TRUE(record.RestoreOwnRange());
    EXPECT_EQ(RangeOf(record), own);
}

TEST(McuInfoTest, ApplyRangeTakesTheAreaAndDropsTheUserOffset) {
    CMcuInfo record;
    record.userOffset = 0x100;
    // ApplyRange leaves the clock timing at 1, while the user offset goes to 0. The three
    // flashInfo values land in vddOutput, commAlgorithm and dataType: 16, 1 and 3.
    record.clockTiming = 1;
    AreaInfo area;
    area.start = 0x0F0000;
    area.end = 0x0F07FF;
    area.offset = 0x20;
    area.flashInfo = {16, 0x01, 0x03};
    record.ApplyRange(area);
    EXPECT_EQ(RangeOf(record), (AreaMap{"", 0x0F0000, 0x0F07FF, 0x20, 0, 16, 1, 3, 1, {}}));
}

EraseArea Choice(const std::string& rangeText) {
    return {1, 0, 0, 0, rangeText, rangeText, 0, 0};
}

TEST(McuInfoTest, EraseChoicesDropWholeDeviceEntriesOnlyWhenTheListStartsWithOne) {
    struct Case {
        std::vector<std::string> areas;
        bool result;
        std::vector<std::string> choices;
    };
    // The first entry decides. If it is All Erase, entries with that text are dropped, later ones
    // included; otherwise the list is copied unchanged. Case counts, so all erase stays. A list
    // holding just All Erase still returns true, though no choices remain; the empty list returns
    // false.
    const Case cases[] = {
        {{}, false, {}},
        {{"All Erase"}, true, {}},
        {{"All Erase", "000000H - 000FFFH", "All Erase", "001000H - 001FFFH"},
         true,
         {"000000H - 000FFFH", "001000H - 001FFFH"}},
        {{"000000H - 000FFFH", "All Erase"}, true, {"000000H - 000FFFH", "All Erase"}},
        {{"all erase", "000000H - 000FFFH"}, true, {"all erase", "000000H - 000FFFH"}},
    };
    for (const Case& c : cases) {
        CMcuInfo record;
        for (const std::string& text : c.areas)
            record.eraseAreas.push_back(Choice(text));
        // The stale entry must be gone afterwards, even when the result is false.
        std::vector<EraseArea> choices{Choice("stale")};
        EXPECT_EQ(record.EraseChoices(choices), c.result);
        std::vector<std::string> texts;
        for (const EraseArea& area : choices)
            texts.push_back(area.rangeText);
        EXPECT_EQ(texts, c.choices) << (c.areas.empty() ? "" : c.areas[0]);
    }
}

TEST(McuInfoTest, SplitListReadsHexPiecesWithTheirPositions) {
    struct Case {
        std::string text;
        bool result;
        std::vector<ListItem> items;
    };
    // Empty pieces use up no position, so 10>>20> gives positions 0 and 1. An unreadable piece
    // does: ZZ becomes 0 at position 0. A lone > holds no piece and gives false.
    const Case cases[] = {
        {"", false, {}},
        {"F000", true, {{0xF000, 0}}},
        {"F000>E000>0x10", true, {{0xF000, 0}, {0xE000, 1}, {0x10, 2}}},
        {" 10 > 20 ", true, {{0x10, 0}, {0x20, 1}}},
        {"10>>20>", true, {{0x10, 0}, {0x20, 1}}},
        {">", false, {}},
        {"ZZ>1", true, {{0, 0}, {1, 1}}},
    };
    for (const Case& c : cases) {
        std::vector<ListItem> items;
        EXPECT_EQ(CMcuInfo::SplitList(c.text, items), c.result) << c.text;
        EXPECT_EQ(items, c.items) << c.text;
    }
}

// Three different values, so that a piece shows which algorithm was chosen for it.
constexpr std::uint8_t alg1 = 0x11, alg4 = 0x44, alg8 = 0x88;

std::vector<WriteModeRange> Pieces(std::uint32_t start, std::uint32_t end, std::uint32_t unit) {
    CMcuInfo record;
    record.algorithm1Byte = alg1;
    record.algorithm4Byte = alg4;
    record.algorithm8Byte = alg8;
    std::vector<WriteModeRange> pieces;
    record.WriteModeRanges(start, end, unit, pieces);
    return pieces;
}

TEST(McuInfoTest, WriteModeRangesAlignToEightAndWriteWholeUnits) {
    struct Case {
        std::uint32_t start, end, unit;
        std::vector<WriteModeRange> pieces;
    };
    // In the first case single cells run from 0x1001 to 0x1007. From 0x1008 to 0x1014 there are 13
    // cells: 12 form whole units up to 0x1013 and the last is written singly. Adjacent single-cell
    // pieces are not merged, as the start at 0x100F shows. A unit of 0 gives single cells
    // throughout, and an end before the start gives no pieces. The length of 0 to 0xFFFFFFFF does
    // not fit into 32 bits.
    const Case cases[] = {
        {0x1001,
         0x1014,
         4,
         {{alg1, 0x1001, 0x1007}, {alg4, 0x1008, 0x1013}, {alg1, 0x1014, 0x1014}}},
        {0x1001, 0x1005, 4, {{alg1, 0x1001, 0x1005}}},
        {0x2000, 0x2002, 8, {{alg1, 0x2000, 0x2002}}},
        {0x2000, 0x201F, 8, {{alg8, 0x2000, 0x201F}}},
        {0x2000, 0x2003, 4, {{alg4, 0x2000, 0x2003}}},
        // Single cells run from nibble 8 to the next 0 as from any nibble above it; only a
        // start on nibble 0 goes straight to the units.
        {0x1008, 0x1017, 4, {{alg1, 0x1008, 0x100F}, {alg4, 0x1010, 0x1017}}},
        {0x1018, 0x1037, 8, {{alg1, 0x1018, 0x101F}, {alg8, 0x1020, 0x1037}}},
        {0x1008, 0x100F, 8, {{alg1, 0x1008, 0x100F}}},
        {0x1010, 0x1017, 4, {{alg4, 0x1010, 0x1017}}},
        {0x1009,
         0x1022,
         8,
         {{alg1, 0x1009, 0x100F}, {alg8, 0x1010, 0x101F}, {alg1, 0x1020, 0x1022}}},
        // The leading single cells never pass the end.
        {0x100F, 0x1012, 4, {{alg1, 0x100F, 0x100F}, {alg1, 0x1010, 0x1012}}},
        {0x1001, 0x1004, 4, {{alg1, 0x1001, 0x1004}}},
        {0x1003, 0x100A, 8, {{alg1, 0x1003, 0x1007}, {alg1, 0x1008, 0x100A}}},
        {0xFFFFFFF0, 0xFFFFFFFF, 8, {{alg8, 0xFFFFFFF0, 0xFFFFFFFF}}},
        {0, 0xFFFFFFFF, 4, {{alg4, 0, 0xFFFFFFFF}}},
        {0x10, 0x0F, 4, {}},
        {0x1000, 0x100F, 0, {{alg1, 0x1000, 0x100F}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Pieces(c.start, c.end, c.unit), c.pieces)
            << std::hex << c.start << "-" << c.end << " unit " << c.unit;
}

TEST(McuInfoTest, WriteModeRangesCoverEveryRangeExactly) {
    // The 32 starts cover each low nibble twice and the lengths run from 1 to 40 cells, so leading
    // cells, units and leftovers meet in many combinations.
    for (std::uint32_t unit : {4u, 8u})
        for (std::uint32_t start = 0x100; start < 0x120; ++start)
            for (std::uint32_t end = start; end < start + 40; ++end) {
                std::vector<WriteModeRange> pieces = Pieces(start, end, unit);
                ASSERT_FALSE(pieces.empty());
                // Address at which the next piece must begin; a gap or an overlap makes it differ
                // from piece.first.
                std::uint32_t next = start;
                for (const WriteModeRange& piece : pieces) {
                    ASSERT_EQ(piece.first, next) << std::hex << start << "-" << end;
                    ASSERT_LE(piece.first, piece.last);
                    // Single-cell pieces may begin anywhere. Others start on a multiple of 8 even
                    // when the unit is 4, and hold whole units: 0x108 to 0x113 is 12 cells, three
                    // units of 4.
                    if (piece.algorithm != alg1) {
                        ASSERT_EQ(piece.first % 8, 0u);
                        ASSERT_EQ((piece.last - piece.first + 1) % unit, 0u);
                    }
                    next = piece.last + 1;
                }
                // Catches a missing tail or a piece that runs past the end.
                ASSERT_EQ(next, end + 1) << std::hex << start << "-" << end;
            }
}

} // namespace
} // namespace qtx
