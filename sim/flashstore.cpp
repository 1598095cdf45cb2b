// The target's flash store: cells, special cells, erase blocks and lock bits, the gap.
#include "sim/flashstore.h"

#include <algorithm>
#include <utility>

namespace qtx::sim {

namespace {

constexpr std::uint32_t kLastAddress = 0xFFFFFF; // target addresses travel in six digits

} // namespace

std::uint16_t WidthMask(std::uint8_t dataType) {
    return dataType == 0 ? 0x1FF : dataType == 1 ? 0x3FF : 0xFF;
}

// The members are initialised in the order the class declares them. cellMask must stay declared
// before erased, which falls back to it.
CFlashStore::CFlashStore(const CDeviceDescription& d)
    : base(d.start), special(d.cells), blocks(d.blocks), cellMask(WidthMask(d.dataType)),
      givenErased(d.erased), erased(d.erased.value_or(cellMask)), gapStart(d.gapStart),
      gapLength(d.gapLength) {
    // The end is inclusive: 0 to 0xFFFF gives 0x10000 cells.
    cells.assign(std::size_t(d.end - d.start) + 1, erased);
    if (d.hasBoot)
        Cover(d.bootStart, d.bootEnd);
    Cover(d.start, d.end); // special cells inside the flash range
}

// Affects cells filled from now on; those already in the store keep their values, and cellMask
// stays that of the description.
void CFlashStore::SetDataType(std::uint8_t dataType) {
    erased = givenErased.value_or(WidthMask(dataType));
}

void CFlashStore::Cover(std::uint32_t first, std::uint32_t last) {
    std::uint32_t newBase = std::min(first, base);
    std::uint32_t top = std::max<std::uint32_t>(last, base + Count() - 1);
    if (newBase != base || top + 1 != base + cells.size()) {
        std::vector<std::uint16_t> wider(std::size_t(top - newBase) + 1, erased);
        std::copy(cells.begin(), cells.end(), wider.begin() + (base - newBase));
        cells = std::move(wider);
        base = newBase;
    }
    // Runs even when nothing was widened, which is how the constructor picks up special cells in
    // the flash range. Each moves over once and leaves the map, so later writes are not undone by
    // the description's value. erase returns the next element, hence no step in the loop head.
    for (auto cell = special.lower_bound(base); cell != special.end() && cell->first <= top;) {
        cells[cell->first - base] = cell->second & cellMask;
        cell = special.erase(cell);
    }
}

// A pointer into the store lasts until Cover next replaces the cells, and one to a special cell
// until Cover takes that cell in.
const std::uint16_t* CFlashStore::Cell(std::uint32_t address) const {
    if (address >= base && address - base < cells.size())
        return &cells[address - base];
    auto cell = special.find(address);
    return cell == special.end() ? nullptr : &cell->second;
}

std::uint16_t* CFlashStore::Cell(std::uint32_t address) {
    return const_cast<std::uint16_t*>(std::as_const(*this).Cell(address));
}

std::vector<std::uint16_t> CFlashStore::Read(std::uint32_t address, std::uint32_t count) const {
    std::vector<std::uint16_t> values;
    values.reserve(count);
    // The 64-bit counter keeps address + count from wrapping at the top of the 32-bit range.
    // Special cells outside the store are not consulted here, unlike in Cell.
    for (std::uint64_t a = address; a < std::uint64_t(address) + count; ++a)
        values.push_back(a >= base && a - base < cells.size() ? cells[a - base] : erased);
    return values;
}

bool CFlashStore::Write(std::uint32_t address, const std::vector<std::uint16_t>& values) {
    // The address is tested first so that the subtraction cannot wrap. At 0xFFFFFE there is room
    // for two cells.
    if (address > kLastAddress || kLastAddress - address + 1 < values.size())
        return false;
    // Must come before Cover, whose last address would otherwise lie below the first, or wrap
    // round at address 0.
    if (values.empty())
        return true;
    Cover(address, address + std::uint32_t(values.size()) - 1);
    std::copy(values.begin(), values.end(), cells.begin() + (address - base));
    return true;
}

void CFlashStore::Erase(std::uint32_t first, std::uint32_t last) {
    // Comes before the fill, so special cells taken in now are erased with the rest.
    Cover(first, last);
    std::fill_n(cells.begin() + (first - base), std::size_t(last - first) + 1, erased);
    for (CEraseBlock& block : blocks)
        if (block.end >= first && block.start <= last)
            block.locked = false;
}

std::optional<std::size_t> CFlashStore::BlockOf(std::uint32_t address) const {
    // With overlapping blocks the first in the description's order counts, for Lock and SetLock
    // too.
    for (std::size_t i = 0; i < blocks.size(); ++i)
        if (address >= blocks[i].start && address <= blocks[i].end)
            return i;
    return std::nullopt;
}

std::optional<bool> CFlashStore::Lock(std::uint32_t address) const {
    std::optional<std::size_t> block = BlockOf(address);
    return block ? std::optional<bool>(blocks[*block].locked) : std::nullopt;
}

bool CFlashStore::SetLock(std::uint32_t address, bool locked) {
    std::optional<std::size_t> block = BlockOf(address);
    if (block)
        blocks[*block].locked = locked;
    return block.has_value();
}

bool CFlashStore::AnyLocked(std::uint32_t first, std::uint32_t last) const {
    return std::any_of(blocks.begin(), blocks.end(), [&](const CEraseBlock& block) {
        return block.locked && block.end >= first && block.start <= last;
    });
}

bool CFlashStore::InGap(std::uint32_t address) const {
    return gapLength != 0 && address >= gapStart && address - gapStart < gapLength;
}

// With a gap of 0x1000 at 0x4000, 0x5000 becomes 0x4000 and 0x3FFF stays. An address inside the
// gap is returned unchanged and would coincide with a mapped one, so it has to be told apart with
// InGap.
std::uint32_t CFlashStore::Closed(std::uint32_t address) const {
    return gapLength != 0 && address >= gapStart + gapLength ? address - gapLength : address;
}

} // namespace qtx::sim
