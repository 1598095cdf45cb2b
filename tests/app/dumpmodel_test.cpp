// The dump window's model without a widget: row texts, packing, the gap, scrolling, the cache.
#include "app/dumpmodel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devinfo/mcuinfo.h"

namespace qtx {
namespace {

// Checks what a dump model computes for display, on hand-built device records. Each test fills a
// CMcuInfo through Record, hands it to the model and calls Reset before asking for anything that
// depends on the address range or the cell width. RAM contents come from fixed cells or from a
// reader callback that counts its calls and can fail. The row of sixteen cells here mixes
// printable bytes with control codes, a space, 0x7F and 0xFF, so one row shows both kinds of ASCII
// output.
constexpr CDumpModel::Cells kRow{0x11, 0x22, 0x33, 0x44, 0x41, 0x42, 0x7E, 0x7F,
                                 0x00, 0xFF, 0x20, 0x61, 0x62, 0x63, 0x64, 0x65};

// With no offset set, the 0x20000 cells end at 01FFFFh. Tests that need an offset, a gap or a map
// set those fields themselves afterwards.
CMcuInfo Record(std::uint8_t dataType, bool big = false) {
    CMcuInfo record;
    record.dataType = dataType; // 0: 9 bits, 1: 10 bits, 2: 8 bits, 3: 16 bits
    record.bigEndian = big;
    record.ramSize = 0x20000;
    return record;
}

TEST(DumpModel, RowTextsByCellWidthAndByteOrder) {
    struct Case {
        std::uint8_t dataType;
        bool big;
        int width; // 0: the device's own
        const char* row;
    };
    // The byte order changes only how digits are grouped: cells 11 22 read 2211 on a little-endian
    // device and 1122 on a big-endian one. The ASCII column keeps address order in every width.
    const Case cases[] = {
        {2, false, 0,
         "000000   11 22 33 44 41 42 7E 7F 00 FF 20 61 62 63 64 65  .\"3DAB~... abcde"},
        {2, false, 16, "000000   2211 4433 4241 7F7E FF00 6120 6362 6564  .\"3DAB~... abcde"},
        {2, false, 32, "000000   44332211 7F7E4241 6120FF00 65646362  .\"3DAB~... abcde"},
        {3, true, 0, "000000   1122 3344 4142 7E7F 00FF 2061 6263 6465  .\"3DAB~... abcde"},
        {3, true, 32, "000000   11223344 41427E7F 00FF2061 62636465  .\"3DAB~... abcde"},
        // nine and ten bits: three digits a cell and no ASCII column
        {1, false, 0, "000000   011 022 033 044 041 042 07E 07F 000 0FF 020 061 062 063 064 065"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        // The record stays a named variable because the model goes on reading it: a later test
        // changes its record and expects Reset to notice.
        const CMcuInfo record = Record(c.dataType, c.big);
        CDumpModel model(record);
        model.Reset();
        // Without this call the width is the one Reset took from the data type, 16 bits for type
        // 3.
        if (c.width)
            model.SetCellWidth(c.width);
        EXPECT_EQ(model.RowText(0, kRow), c.row);
    }
}

TEST(DumpModel, CellsWiderThanTheirWidthKeepTheirLastDigits) {
    const CMcuInfo record = Record(0); // nine bits
    CDumpModel model(record);
    model.Reset();
    CDumpModel::Cells cells{};
    cells[0] = 0x3FF;
    cells[1] = 0x1FF;
    EXPECT_EQ(model.CellTexts(cells)[0], " 1FF") << "masked to nine bits";
    model.SetCellWidth(16);
    cells[0] = 0x1234; // a cell beyond a byte in a 16-bit pair: six digits cut to four
    // The pair is little-endian, so cell 1 comes first: 05 and 1234 join to 051234, and the last
    // four digits remain. The ASCII text uses the low byte, 0x34, which is the character 4.
    cells[1] = 0x05;
    EXPECT_EQ(model.CellTexts(cells)[0], " 1234");
    EXPECT_EQ(CDumpModel::AsciiText(cells).substr(0, 2), "4.");
}

TEST(DumpModel, SetRamDataPacksAValueInTheDevicesByteOrder) {
    struct Case {
        std::uint8_t dataType;
        bool big;
        int width;
        std::vector<std::uint16_t> cells;
        int digits;
    };
    // Each width takes the low bits of 0x12345678. Nine bits leave 0x678 & 0x1FF = 0x078 and ten
    // bits leave 0x678 & 0x3FF = 0x278, while wider values are split into bytes, lowest first
    // unless the device is big-endian.
    const Case cases[] = {
        {2, false, 8, {0x78}, 2},
        {2, false, 16, {0x78, 0x56}, 4},
        {2, true, 16, {0x56, 0x78}, 4},
        {2, false, 32, {0x78, 0x56, 0x34, 0x12}, 8},
        {2, true, 32, {0x12, 0x34, 0x56, 0x78}, 8},
        {0, false, 9, {0x078}, 3},
        {1, false, 10, {0x278}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        const CMcuInfo record = Record(c.dataType, c.big);
        CDumpModel model(record);
        model.Reset();
        model.SetCellWidth(c.width);
        EXPECT_EQ(model.PackCells(0x12345678), c.cells);
        EXPECT_EQ(model.DataDigits(), c.digits);
    }
    EXPECT_FALSE(CDumpModel::WidthSelectable(Record(0)));
    EXPECT_FALSE(CDumpModel::WidthSelectable(Record(1)));
    EXPECT_TRUE(CDumpModel::WidthSelectable(Record(3)));
}

// RAM 010000h on shows as 018000h: the gap 010000h..017FFFh holds no cells.
TEST(DumpModel, DisplayAddressesSkipTheGapAndTypedOnesInsideItAreRefused) {
    CMcuInfo record = Record(3, true);
    // The three gap fields must agree: 0x018000 - 0x010000 = 0x8000. RAM addresses from the gap
    // start on are shown 0x8000 higher, so 010010h reads 018010h.
    record.gapStart = 0x010000;
    record.gapEnd = 0x018000;
    record.gapLength = 0x8000;
    CDumpModel model(record);
    model.Reset();
    EXPECT_EQ(model.DisplayAddress(0x00FFF0), 0x00FFF0u);
    EXPECT_EQ(model.DisplayAddress(0x010000), 0x018000u);
    EXPECT_EQ(model.AddressText(0x010010), "018010  ");
    EXPECT_EQ(model.RamAddressOf("012345"), std::nullopt);
    EXPECT_EQ(model.RamAddressOf("018010"), 0x010010u);
    EXPECT_EQ(model.RamAddressOf("00FFFF"), 0x00FFFFu);
    // 0x027FFF - 0x8000 = 0x01FFFF, the end of a RAM of 0x20000 cells; one address more falls
    // outside.
    EXPECT_EQ(model.RamAddressOf("027FFF"), 0x01FFFFu) << "the last cell";
    EXPECT_EQ(model.RamAddressOf("028000"), std::nullopt) << "beyond the RAM";
    EXPECT_EQ(model.RamAddressOf(""), std::nullopt);
    EXPECT_EQ(model.RamAddressOfDisplay(0x018000), 0x010000u);
}

TEST(DumpModel, RowsScrollingAndHitsFollowTheRangeAndTheFormat) {
    CMcuInfo record = Record(2);
    record.offsetAddress = 0x1000;
    CDumpModel model(record);
    EXPECT_FALSE(model.Ready());
    model.Reset();
    ASSERT_TRUE(model.Ready());
    EXPECT_EQ(model.Low(), 0x1000u);
    EXPECT_EQ(model.High(), 0x20FFFu);
    // 0x20000 cells make 0x2000 rows of sixteen.
    EXPECT_EQ(model.Rows(), 0x2001u) << "every row and one more";
    EXPECT_EQ(model.RowChars(), 10 + 16 * 3 + 2 + 16 + 1) << "a character to spare";

    // Row 2 starts at 0x1000 + 2 * 16 = 0x1020. The column is limited instead of refused, and the
    // result tells whether the position changed.
    EXPECT_TRUE(model.ScrollTo(2, 200));
    EXPECT_EQ(model.TopAddress(), 0x1020u);
    EXPECT_EQ(model.FirstColumn(), CDumpModel::kMaxColumn);
    EXPECT_FALSE(model.ScrollTo(2, 90)) << "already at the farthest column";
    ASSERT_TRUE(model.ScrollTo(2, 0));

    // Byte cells are three characters wide after the ten of the address column.
    EXPECT_EQ(model.CellAt(0, 20), std::nullopt) << "the header";
    EXPECT_EQ(model.CellAt(1, 9), std::nullopt) << "the address column";
    EXPECT_EQ(model.CellAt(1, 10), 0x1020u);
    // Row 0 is the header, so row 2 starts at 0x1030, and (14 - 10) / 3 = 1 selects its second
    // cell.
    EXPECT_EQ(model.CellAt(2, 14), 0x1031u);
    EXPECT_EQ(model.CellAt(1, 10 + 3 * 16), std::nullopt) << "the ASCII column";
    model.SetCellWidth(16);
    EXPECT_EQ(model.RowChars(), 10 + 8 * 5 + 2 + 16 + 1);
    // A word takes five characters and two addresses: 15 / 5 = 3 words, hence 0x1020 + 6.
    EXPECT_EQ(model.CellAt(1, 10 + 5 * 3), 0x1026u) << "a word's first byte";
    EXPECT_EQ(model.CellAddress(0x1020, 3), 0x1026u);

    // An address inside a row scrolls to the start of that row.
    model.ScrollToAddress(0x20FF5);
    EXPECT_EQ(model.TopAddress(), 0x20FF0u);
    EXPECT_EQ(model.CellAt(3, 10), 0x20FFFu) << "past the end: the last cell";

    // A mapped device shows the RAM image in words.
    record.mapKind = 1;
    // Reset reads the changed record again. Addresses now count words, so the offset 0x1000
    // becomes 0x1000 / 2 = 0x800.
    model.Reset();
    EXPECT_EQ(model.Low(), 0x800u);
    EXPECT_EQ(model.TopAddress(), 0x800u) << "back at the top";
}

TEST(DumpModel, TheCacheReadsEachRowOnceAndForgetsWhenTheRamChanged) {
    const CMcuInfo record = Record(2);
    CDumpModel model(record);
    model.Reset();
    int reads = 0;
    bool fail = false;
    const CRamCache::Reader read = [&](std::uint32_t first, std::uint32_t last,
                                       std::vector<std::uint16_t>& cells) {
        ++reads;
        // Both ends are inclusive, hence the + 1. The cells are filled even when the read is to
        // fail, so the zeros expected below must come from the model.
        cells.assign(last - first + 1, static_cast<std::uint16_t>(first));
        return !fail;
    };
    CDumpModel::Cells cells{};
    ASSERT_TRUE(model.Read(0x10, cells, read));
    EXPECT_EQ(cells[15], 0x10);
    EXPECT_TRUE(model.Cached(0x10));
    EXPECT_FALSE(model.Cached(0x20));
    ASSERT_TRUE(model.Read(0x10, cells, read));
    EXPECT_EQ(reads, 1);
    // Without this the next read would be answered from the cache and the failing reader would not
    // be called.
    model.Forget();
    EXPECT_FALSE(model.Cached(0x10));
    fail = true;
    EXPECT_FALSE(model.Read(0x10, cells, read));
    EXPECT_EQ(cells, CDumpModel::Cells{}) << "a failed read gives zeros";
    EXPECT_FALSE(model.Cached(0x10));
}

TEST(DumpModel, AFullCacheReplacesTheRowUsedLeast) {
    CRamCache cache;
    int reads = 0;
    const CRamCache::Reader read = [&](std::uint32_t, std::uint32_t,
                                       std::vector<std::uint16_t>& cells) {
        ++reads;
        cells.assign(16, 0);
        return true;
    };
    CDumpModel::Cells cells{};
    for (std::uint32_t row = 0; row < CRamCache::kEntries; ++row) {
        cache.Lookup(row * 16, row * 16 + 15, cells, read);
        // Row 0 is the oldest entry and row 7 has the fewest uses, so replacing by age would drop
        // the wrong row.
        if (row != 7)
            cache.Lookup(row * 16, row * 16 + 15, cells, read); // used twice
    }
    // The second lookups were served from the cache, and every entry is now taken, so the next new
    // row must push one out.
    EXPECT_EQ(reads, CRamCache::kEntries);
    cache.Lookup(0x100000, 0x10000F, cells, read);
    EXPECT_FALSE(cache.Holds(7 * 16, 7 * 16 + 15)) << "row 7 was used once";
    EXPECT_TRUE(cache.Holds(6 * 16, 6 * 16 + 15));
    EXPECT_TRUE(cache.Holds(0x100000, 0x10000F));
}

} // namespace
} // namespace qtx
