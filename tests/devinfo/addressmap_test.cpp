// Tests of the record's address map: the gap, the RAM base, the map kind and the RAM range checks.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "devinfo/addressmap.h"
#include "devinfo/mcuinfo.h"

namespace qtx {
namespace {

// A 128 KiB device whose RAM leaves out 0x010000..0x017FFF (as KX-120B), with a RAM base.
CMcuInfo GapRecord(std::uint32_t offset = 0, std::uint32_t userOffset = 0) {
    CMcuInfo record;
    record.startAddress = 0x000000;
    record.endAddress = 0x01FFFF;
    record.offsetAddress = offset;
    record.userOffset = userOffset;
    record.gapStart = 0x010000;
    record.gapEnd = 0x018000;
    record.gapLength = 0x8000;
    record.ramSize = 0x18000;
    return record;
}

TEST(AddressMap, DeviceAddressesAboveTheGapFollowTheCellsBelowIt) {
    const CAddressMap map(GapRecord());
    struct Case {
        std::uint32_t address;
        bool inGap;
        std::optional<std::uint32_t> index; // none: the address has no cell
    };
    const Case cases[] = {
        {0x000000, false, 0x000000}, {0x00FFFF, false, 0x00FFFF}, {0x010000, true, 0x010000},
        {0x017FFF, true, 0x017FFF},  {0x018000, false, 0x010000}, {0x01FFFF, false, 0x017FFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(map.InGap(c.address), c.inGap);
        std::uint32_t index = 0xDEAD;
        ASSERT_TRUE(map.RamIndexOf(c.address, index));
        EXPECT_EQ(index, *c.index);
        EXPECT_EQ(map.InRam(c.address), !c.inGap);
        if (!c.inGap) { // outside the gap the index leads back to the same address
            EXPECT_EQ(map.AddressOfIndex(index), c.address);
        }
    }
    EXPECT_EQ(map.DisplayOf(0x00FFFF), 0x00FFFFu);
    EXPECT_EQ(map.DisplayOf(0x010000), 0x018000u);
    EXPECT_EQ(map.RamAddressOf(0x018000), 0x010000u);
    EXPECT_EQ(map.GapBelow(0x017FFF), 0u);
    EXPECT_EQ(map.GapBelow(0x018000), 0x8000u);
    EXPECT_EQ(map.LastHeldAddress(), 0x01FFFFu);
    EXPECT_FALSE(map.InRam(0x020000)); // past the last cell
}

TEST(AddressMap, ARangeMeetsTheGapWhenAnyOfItLiesInOrAcrossIt) {
    const CAddressMap map(GapRecord());
    EXPECT_FALSE(map.MeetsGap(0x000000, 0x00FFFF));
    EXPECT_TRUE(map.MeetsGap(0x00FFFF, 0x010000));
    EXPECT_TRUE(map.MeetsGap(0x017FFF, 0x018000));
    EXPECT_TRUE(map.MeetsGap(0x000000, 0x01FFFF));
    EXPECT_FALSE(map.MeetsGap(0x018000, 0x01FFFF));
    const CAddressMap noGap(CMcuInfo{});
    EXPECT_FALSE(noGap.HasGap());
    EXPECT_FALSE(noGap.InGap(0));
    EXPECT_FALSE(noGap.MeetsGap(0, 0xFFFFFF));
    EXPECT_EQ(noGap.DisplayOf(0x123456), 0x123456u);
}

TEST(AddressMap, TheRamBaseIsTheOffsetPlusTheUsersAndNothingLiesBelowIt) {
    const CAddressMap map(GapRecord(0x001000, 0x000100));
    EXPECT_EQ(map.RamBase(), 0x001100u);
    std::uint32_t index = 0xDEAD;
    EXPECT_FALSE(map.RamIndexOf(0x0010FF, index));
    EXPECT_EQ(index, 0xDEADu);
    // above the gap its length is taken out first, which can lead below the base
    CMcuInfo low = GapRecord(0x001000, 0x000100);
    low.gapStart = 0x001000;
    low.gapEnd = 0x002000;
    low.gapLength = 0x1000;
    EXPECT_FALSE(CAddressMap(low).RamIndexOf(0x0020FF, index));
    EXPECT_TRUE(CAddressMap(low).RamIndexOf(0x002100, index));
    EXPECT_EQ(index, 0u);
    EXPECT_TRUE(map.RamIndexOf(0x001100, index));
    EXPECT_EQ(index, 0u);
    EXPECT_TRUE(map.RamIndexOf(0x018000, index));
    EXPECT_EQ(index, 0x018000u - 0x8000 - 0x1100);
    EXPECT_EQ(map.AddressOfIndex(0), 0x001100u);
    EXPECT_EQ(map.LastHeldAddress(), 0x001100u + 0x18000 + 0x8000 - 1);
    // the request offset is the plain sum, never wrapped
    const CAddressMap high(GapRecord(0xFFFFFFF0, 0x20));
    EXPECT_EQ(high.RamOffset(0x10), 0x100000020u);
}

TEST(AddressMap, UnderAMapTheRamAddressesCountHalfAsFar) {
    CMcuInfo record = GapRecord(0x000800);
    record.gapLength = record.gapStart = record.gapEnd = 0;
    record.ramSize = 0x1000;
    const CAddressMap plain(record);
    EXPECT_EQ(plain.LastRamAddress(), 0x0017FFu);
    EXPECT_EQ(plain.FirstCellAddress(), 0x000800u);
    EXPECT_EQ(plain.LastCellAddress(), 0x0017FFu);
    record.mapKind = 1;
    const CAddressMap mapped(record);
    EXPECT_TRUE(mapped.Mapped());
    EXPECT_EQ(mapped.LastRamAddress(), 0x0017FFu >> 1);
    EXPECT_EQ(mapped.FirstCellAddress(), 0x000800u >> 1);
    EXPECT_EQ(mapped.LastCellAddress(), 0x0017FFu >> 1);
    record.ramSize = 0;
    EXPECT_EQ(CAddressMap(record).LastCellAddress(), 0x000800u >> 1); // no cells: the base row
}

TEST(AddressMap, RamRangesFailOnTheirFirstFaultInTheHostsOrder) {
    using Fault = CAddressMap::RamRangeFault;
    const CAddressMap map(GapRecord(0x000100));
    const std::uint32_t last = map.LastRamAddress();
    ASSERT_EQ(last, 0x000100u + 0x18000 + 0x8000 - 1);
    struct Case {
        std::uint32_t first, lastAddress;
        std::optional<std::uint32_t> destination;
        Fault fault;
    };
    const Case cases[] = {
        {0x000100, last, std::nullopt, Fault::None},
        {0x012000, 0x000000, std::nullopt, Fault::Start}, // the gap before the order
        {0x000100, 0x012000, std::nullopt, Fault::End},
        {0x000000, 0x000200, std::nullopt, Fault::Start}, // below the RAM base
        {0x000100, last + 1, std::nullopt, Fault::End},
        {0x000300, 0x000200, std::nullopt, Fault::Order},
        {0x000100, 0x000200, 0x012000, Fault::End}, // Move into the gap
        {0x000100, 0x000200, last + 1, Fault::Destination},
        {0x000100, 0x000200, last, Fault::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.first << ".." << c.lastAddress);
        EXPECT_EQ(c.destination ? map.CheckMoveRange(c.first, c.lastAddress, *c.destination)
                                : map.CheckRamRange(c.first, c.lastAddress),
                  c.fault);
    }
}

TEST(AddressMap, NineAndTenBitDevicesKeepAWordPerCell) {
    CMcuInfo record;
    for (std::uint8_t type : {0, 1, 2, 3}) {
        record.dataType = type;
        EXPECT_EQ(CAddressMap(record).WordCells(), type <= 1) << int(type);
    }
}

} // namespace
} // namespace qtx
