#pragma once
// The one home of the record's addressing: the RAM base, the gap the RAM
// leaves out, the map kind and the cell width.
#include <cstdint>

namespace qtx {

class CMcuInfo;

// Three kinds of address meet here. A device address is what the user types and a HEX
// record carries, the gap included. A RAM address is a device address with the gap taken
// out, so the cells above the gap follow those below it. A RAM index is a RAM address less
// the RAM base: the box's cell number. The map is a copy of the record's facts at the time
// it is made.
class CAddressMap {
public:
    explicit CAddressMap(const CMcuInfo& record);

    // Offset address plus the user's offset: the device address of RAM index 0.
    std::uint32_t RamBase() const { return ramBase; }
    std::uint32_t RamSize() const { return ramSize; }
    bool HasGap() const { return gapLength != 0; }
    std::uint32_t GapStart() const { return gapStart; }
    std::uint32_t GapEnd() const { return gapEnd; } // the first address above the gap
    std::uint32_t GapLength() const { return gapLength; }
    // Map information loaded: the RAM's upper part holds the map and RAM addresses count
    // half as far.
    bool Mapped() const { return mapKind != 0; }
    // 9- and 10-bit devices keep a word per cell; the others one byte.
    bool WordCells() const { return dataType == 0 || dataType == 1; }

    bool InGap(std::uint32_t address) const {
        return HasGap() && gapStart <= address && address < gapEnd;
    }
    // Whether first..last meets the gap.
    bool MeetsGap(std::uint32_t first, std::uint32_t last) const {
        return HasGap() && last >= gapStart && first < gapEnd;
    }
    // What the gap adds to a device address above it: its length there, else 0.
    std::uint32_t GapBelow(std::uint32_t address) const {
        return HasGap() && address >= gapEnd ? gapLength : 0;
    }

    // Device address to RAM address; an address in the gap stays as it is.
    std::uint32_t RamAddressOf(std::uint32_t address) const { return address - GapBelow(address); }
    // RAM address to the device address the user sees.
    std::uint32_t DisplayOf(std::uint32_t ramAddress) const {
        return HasGap() && ramAddress >= gapStart ? ramAddress + gapLength : ramAddress;
    }
    // Device address to RAM index; false (index untouched) below the RAM base, also when
    // the gap's length takes it there.
    bool RamIndexOf(std::uint32_t address, std::uint32_t& index) const;
    // RAM index to device address.
    std::uint32_t AddressOfIndex(std::uint32_t index) const { return DisplayOf(index + ramBase); }
    // The address plus the RAM base, without gap correction and without wrapping: the RAM
    // offset of Download and Upload requests.
    std::uint64_t RamOffset(std::uint32_t address) const {
        return std::uint64_t{address} + offsetAddress + userOffset;
    }

    // The last device address the RAM holds, the gap included.
    std::uint32_t LastHeldAddress() const { return ramBase + ramSize + gapLength - 1; }
    // The same as the RAM commands count it: halved under a map.
    std::uint32_t LastRamAddress() const {
        return Mapped() ? LastHeldAddress() >> 1 : LastHeldAddress();
    }
    // A device address whose cell the RAM holds: outside the gap and not past the last cell.
    bool InRam(std::uint32_t address) const {
        return !InGap(address) && RamAddressOf(address) <= ramBase + ramSize - 1;
    }
    // The RAM addresses of the first and the last cell, halved under a map: the rows of the
    // dump window.
    std::uint32_t FirstCellAddress() const { return Mapped() ? ramBase >> 1 : ramBase; }
    std::uint32_t LastCellAddress() const {
        const std::uint32_t last = ramBase + (ramSize ? ramSize - 1 : 0);
        return Mapped() ? last >> 1 : last;
    }

    // The first fault of a RAM command's range, in the order the host checks: the gap, the
    // RAM's bounds, the order, and for Move the destination.
    enum class RamRangeFault { None, Start, End, Order, Destination };
    RamRangeFault CheckRamRange(std::uint32_t first, std::uint32_t last) const;
    RamRangeFault CheckMoveRange(std::uint32_t first, std::uint32_t last,
                                 std::uint32_t destination) const;

private:
    RamRangeFault CheckRange(std::uint32_t first, std::uint32_t last,
                             const std::uint32_t* destination) const;

    std::uint32_t offsetAddress;
    std::uint32_t userOffset;
    std::uint32_t ramBase;
    std::uint32_t ramSize;
    std::uint32_t gapStart;
    std::uint32_t gapEnd;
    std::uint32_t gapLength;
    std::uint8_t mapKind;
    std::uint8_t dataType;
};

} // namespace qtx
