// The emulated target's memory on its own: widening, special cells, blocks and locks, gap.
#include "sim/flashstore.h"

#include <gtest/gtest.h>

namespace qtx::test {
namespace {

using sim::CDeviceDescription;
using sim::CFlashStore;
using Cells = std::vector<std::uint16_t>;

// The tests set only the range and then the one or two members they are about. Both ends belong to
// the range.
CDeviceDescription Device(std::uint32_t start, std::uint32_t end) {
    CDeviceDescription d;
    d.start = start;
    d.end = end;
    return d;
}

TEST(SimFlashStore, WideningKeepsCellsAndTakesInTheSpecialCellsItReaches) {
    CDeviceDescription d = Device(0x100, 0x10F);
    // One special cell lies below the flash range, one above and one inside, because each is
    // treated differently.
    d.cells = {{0x0F0, 0x1234}, {0x200, 0xBEEF}, {0x105, 0x0042}};
    CFlashStore store(d);
    EXPECT_EQ(store.Base(), 0x100u);
    EXPECT_EQ(store.Count(), 0x10u);
    EXPECT_EQ(*store.Cell(0x105), 0x42) << "a cell inside the flash range is a flash cell";
    EXPECT_EQ(*store.Cell(0x0F0), 0x1234) << "outside the store a cell keeps its 16 bits";

    ASSERT_TRUE(store.Write(0x108, {0x01, 0x02}));
    // Widening downward moves the base, so the cells already written have to move with it: 0x10F -
    // 0x0F0 + 1 gives 0x20 cells.
    store.Cover(0x0F0, 0x10F);
    EXPECT_EQ(store.Base(), 0x0F0u);
    EXPECT_EQ(store.Count(), 0x20u);
    EXPECT_EQ(store.Read(0x0F0, 2), (Cells{0x34, 0xFF})) << "taken in, cut to the byte width";
    EXPECT_EQ(store.Read(0x107, 3), (Cells{0xFF, 0x01, 0x02}));
    // The widening did not reach 0x200, so this cell is still separate and keeps all 16 bits.
    // Where there is neither flash nor a special cell, Cell gives a null pointer, so a caller must
    // test it, while Read gives the erased value.
    EXPECT_EQ(*store.Cell(0x200), 0xBEEF);
    EXPECT_EQ(store.Cell(0x201), nullptr);
    EXPECT_EQ(store.Read(0x300, 1), Cells{0xFF}) << "outside the store reads as erased";
}

TEST(SimFlashStore, BootAreaAndWritesWidenTheStoreUpToTheAddressSpace) {
    CDeviceDescription d = Device(0x1000, 0x1FFF);
    d.hasBoot = true;
    d.bootStart = 0x800;
    d.bootEnd = 0x8FF;
    CFlashStore store(d);
    EXPECT_EQ(store.Base(), 0x800u);
    // The store is one unbroken run from 0x800 to 0x1FFF, so the addresses between boot area and
    // flash are part of it.
    EXPECT_EQ(store.Count(), 0x1800u);

    EXPECT_TRUE(store.Write(0x7FE, {0x11, 0x22}));
    EXPECT_EQ(store.Base(), 0x7FEu);

    CFlashStore top(Device(0xFFFF00, 0xFFFFFF));
    EXPECT_TRUE(top.Write(0xFFFFFE, {0x11, 0x22}));
    // The second cell would fall on 0x1000000, beyond 24 bits. The range is checked before the
    // first cell is written, so 0x33 does not land either. Even an empty write is refused when its
    // start lies outside.
    EXPECT_FALSE(top.Write(0xFFFFFF, {0x33, 0x44}));
    EXPECT_FALSE(top.Write(0x1000000, {}));
    EXPECT_EQ(top.Read(0xFFFFFE, 2), (Cells{0x11, 0x22})) << "a refused write changes nothing";
    EXPECT_EQ(top.Count(), 0x100u);
}

TEST(SimFlashStore, ErasedValueFollowsTheDataTypeUnlessTheDescriptionGivesOne) {
    CDeviceDescription d = Device(0, 3);
    d.dataType = 1;
    CFlashStore word(d);
    EXPECT_EQ(word.Read(0, 1), Cells{0x3FF});
    // Types 0, 1 and 2 give 9, 10 and 8 bits, so their erased values are 0x1FF, 0x3FF and 0xFF.
    // The erase fills the cells with the value of the new type.
    word.SetDataType(0);
    word.Erase(0, 3);
    EXPECT_EQ(word.Read(0, 4), Cells(4, 0x1FF));
    // Zero counts as a given value and not as unset, and a later change of type does not replace
    // it.
    d.erased = 0x0000;
    CFlashStore given(d);
    given.SetDataType(2);
    EXPECT_EQ(given.Erased(), 0x0000);
}

TEST(SimFlashStore, EraseClearsTheLockBitsOfTheBlocksItTouchesOnly) {
    CDeviceDescription d = Device(0, 0x2FF);
    d.blocks = {{0x000, 0x0FF, true}, {0x100, 0x1FF, true}, {0x200, 0x2FF, false}};
    CFlashStore store(d);
    EXPECT_EQ(store.Lock(0x0FF), true);
    // Outside every block there is no lock state at all, which differs from unlocked. SetLock
    // refuses such an address.
    EXPECT_EQ(store.Lock(0x300), std::nullopt);
    EXPECT_FALSE(store.SetLock(0x300, true));
    // One locked block is enough, even if the range covers only part of it.
    EXPECT_TRUE(store.AnyLocked(0x150, 0x250));
    EXPECT_FALSE(store.AnyLocked(0x200, 0x2FF));

    // Cells 0x0FE to 0x101 lie in two locked blocks and are still written, and the erase below
    // works too. The store only keeps the lock bits, so a caller that must respect them asks
    // AnyLocked first.
    ASSERT_TRUE(store.Write(0x0FE, {0x00, 0x00, 0x00, 0x00}));
    store.Erase(0x100, 0x1FF);
    EXPECT_EQ(store.Read(0x0FE, 4), (Cells{0x00, 0x00, 0xFF, 0xFF}));
    EXPECT_EQ(store.Lock(0x000), true);
    EXPECT_EQ(store.Lock(0x100), false);
    EXPECT_TRUE(store.SetLock(0x2FF, true));
    EXPECT_EQ(store.BlockOf(0x2FF), std::optional<std::size_t>(2));
}

TEST(SimFlashStore, GapHoldsNoMemoryAndTheAddressesAboveItCloseUp) {
    CDeviceDescription d = Device(0, 0xFFFF);
    d.gapStart = 0x4000;
    d.gapLength = 0x1000;
    CFlashStore store(d);
    const std::vector<std::pair<std::uint32_t, std::uint32_t>> cases = {
        {0x3FFF, 0x3FFF}, {0x4000, 0x4000}, {0x4FFF, 0x4FFF}, {0x5000, 0x4000}, {0xFFFF, 0xEFFF}};
    // Above the gap an address drops by its length, 0x5000 - 0x1000 = 0x4000. Inside the gap it
    // stays as it is, so 0x4000 and 0x5000 both give 0x4000, and only InGap tells them apart.
    for (const auto& [address, closed] : cases) {
        SCOPED_TRACE(address);
        EXPECT_EQ(store.InGap(address), address >= 0x4000 && address <= 0x4FFF);
        EXPECT_EQ(store.Closed(address), closed);
    }
    // Without a gap in the description no address is in one, not even address 0.
    EXPECT_FALSE(CFlashStore(Device(0, 0xFF)).InGap(0));
}

} // namespace
} // namespace qtx::test
