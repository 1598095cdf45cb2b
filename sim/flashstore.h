#pragma once
// The target's memory as the box keeps it: flash cells in one address space with the boot
// area, special cells the store does not reach, erase blocks with their lock bits and the
// address gap. It knows nothing of MCU Set or RAM; the box decides when lock bits count.
#include "sim/devicefile.h"

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace qtx::sim {

// All ones of the cell width of a data type: 0x1FF, 0x3FF, else 0xFF.
std::uint16_t WidthMask(std::uint8_t dataType);

class CFlashStore {
public:
    // The description's flash range, boot area and cells; erased with the description's
    // erased value or all ones of its data type.
    explicit CFlashStore(const CDeviceDescription& description);

    std::uint32_t Base() const { return base; }
    std::uint32_t Count() const { return std::uint32_t(cells.size()); }
    std::uint16_t Erased() const { return erased; }
    // The cell width MCU Set chose; an explicit erased value of the description wins.
    void SetDataType(std::uint8_t dataType);

    // Widens the store to hold first..last (new cells erased); special cells it then
    // reaches become store cells, cut to the description's cell width.
    void Cover(std::uint32_t first, std::uint32_t last);
    // A store cell, else a special cell; nullptr for an address that holds neither.
    std::uint16_t* Cell(std::uint32_t address);
    const std::uint16_t* Cell(std::uint32_t address) const;
    // Cells of the store; what lies outside it reads as erased.
    std::vector<std::uint16_t> Read(std::uint32_t address, std::uint32_t count) const;
    // Widens as needed; false (nothing written) beyond the 24-bit address space.
    bool Write(std::uint32_t address, const std::vector<std::uint16_t>& values);
    // Sets first..last erased and clears the lock bits of the blocks it touches.
    void Erase(std::uint32_t first, std::uint32_t last);

    const std::vector<CEraseBlock>& Blocks() const { return blocks; }
    std::optional<std::size_t> BlockOf(std::uint32_t address) const;
    std::optional<bool> Lock(std::uint32_t address) const; // empty: in no block
    bool SetLock(std::uint32_t address, bool locked);      // false: in no block
    bool AnyLocked(std::uint32_t first, std::uint32_t last) const;

    bool InGap(std::uint32_t address) const;
    // The address less the gap's length at or above the gap's end: where the RAM mapping
    // continues after the hole.
    std::uint32_t Closed(std::uint32_t address) const;

private:
    std::uint32_t base = 0;
    std::vector<std::uint16_t> cells;
    std::map<std::uint32_t, std::uint16_t> special; // cells beyond the store
    std::vector<CEraseBlock> blocks;                // with their present lock bits
    std::uint16_t cellMask = 0xFF;                  // of the description's data type
    std::optional<std::uint16_t> givenErased;
    std::uint16_t erased = 0xFF;
    std::uint32_t gapStart = 0, gapLength = 0;
};

} // namespace qtx::sim
