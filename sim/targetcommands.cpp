// The box's target-memory commands: Blank, Read, Verify, Program, Erase and Block Set, and
// the range, blank-check and program-or-compare steps they share with the boot commands.
#include "sim/boxwords.h"

namespace qtx::sim {

// Target-memory range of Blank, Read, Verify, Program: inside the MCU Set window, mapped to
// RAM; answered and false when it is not. Addresses in the gap hold no memory and are
// skipped by the commands.
bool CSimBox::TargetRange(CFields& f, std::uint32_t& start, std::uint32_t& end) {
    start = f.Take(6);
    end = f.Take(6);
    if (std::uint16_t bad = CheckRange(start, end, setting.start, setting.end, true)) {
        Reply(bad);
        return false;
    }
    store().Cover(setting.start, setting.end);
    return true;
}

std::vector<std::uint8_t> CSimBox::CellData(std::uint32_t address, std::uint16_t first,
                                            std::optional<std::uint16_t> second) {
    std::vector<std::uint8_t> data;
    Put(data, address, 3);
    Put(data, first, 2);
    if (second)
        Put(data, *second, 2);
    return data;
}

// False, answered with the first cell that is not erased, when start..end is not blank.
bool CSimBox::BlankCheck(std::uint32_t start, std::uint32_t end) {
    for (std::uint64_t a = start; a <= end; ++a) {
        std::uint16_t cell = *store().Cell(std::uint32_t(a));
        if (!store().InGap(std::uint32_t(a)) && cell != store().Erased()) {
            Reply(kBlankDefect, CellData(std::uint32_t(a), cell, std::nullopt));
            return false;
        }
    }
    return true;
}

void CSimBox::ReadToRam(std::uint32_t start, std::uint32_t end) {
    std::uint16_t sum = 0;
    for (std::uint64_t a = start; a <= end; ++a) {
        std::uint32_t index = 0;
        if (store().InGap(std::uint32_t(a)) || !RamIndex(std::uint32_t(a), index))
            continue;
        ram[index] = *store().Cell(std::uint32_t(a));
        sum = std::uint16_t(sum + ram[index]);
    }
    std::vector<std::uint8_t> data;
    Put(data, sum, 2);
    Reply(kOk, data);
}

// Programs (flash cells only lose bits, a locked block keeps its contents) or verifies the
// cells against RAM; the first cell that does not hold its RAM value is answered with
// `defect`, else the checksum of the RAM cells.
void CSimBox::WriteOrCompare(std::uint32_t start, std::uint32_t end, bool write,
                             std::uint16_t defect) {
    std::uint16_t sum = 0;
    for (std::uint64_t a = start; a <= end; ++a) {
        std::uint32_t index = 0;
        if (store().InGap(std::uint32_t(a)) || !RamIndex(std::uint32_t(a), index))
            continue;
        std::uint16_t wanted = ram[index] & CellMask();
        std::uint16_t& cell = *store().Cell(std::uint32_t(a));
        if (write && !Locked(std::uint32_t(a)))
            cell &= wanted;
        sum = std::uint16_t(sum + wanted);
        if (cell != wanted) {
            Reply(defect, CellData(std::uint32_t(a), wanted, cell));
            return;
        }
    }
    std::vector<std::uint8_t> data(7, 0);
    Put(data, sum, 2);
    Reply(kOk, data);
}

void CSimBox::Blank(CFields& f) {
    std::uint32_t start = 0, end = 0;
    if (TargetRange(f, start, end) && BlankCheck(start, end))
        Reply(kOk);
}

void CSimBox::Read(CFields& f) {
    std::uint32_t start = 0, end = 0;
    if (TargetRange(f, start, end))
        ReadToRam(start, end);
}

void CSimBox::Verify(CFields& f) {
    std::uint32_t start = 0, end = 0;
    if (TargetRange(f, start, end))
        WriteOrCompare(start, end, false, kVerifyDefect);
}

void CSimBox::Program(CFields& f) {
    std::uint32_t start = 0, end = 0;
    if (TargetRange(f, start, end))
        WriteOrCompare(start, end, true, kWriteDefect);
}

void CSimBox::Erase(CFields& f) {
    std::uint32_t address = f.Take(6), eraseKind = f.Take(2);
    bool effective = (setting.options2 & 1) == 0;
    if (eraseKind == 0) {
        // all or nothing: a locked block in the window keeps the whole device as it is
        if (effective && store().AnyLocked(setting.start, setting.end)) {
            Reply(kEraseError);
            return;
        }
        store().Erase(setting.start, setting.end);
        Reply(kOk);
        return;
    }
    if (eraseKind != 1) {
        Reply(kBadParameter);
        return;
    }
    std::optional<std::size_t> block = store().BlockOf(address);
    if (!block) {
        Reply(kEraseImpossible);
        return;
    }
    if (Locked(address)) {
        Reply(kEraseError);
        return;
    }
    const CEraseBlock& b = store().Blocks()[*block];
    store().Erase(b.start, b.end);
    Reply(kOk);
}

void CSimBox::BlockSet(CFields& f) {
    std::uint32_t address = f.Take(6), write = f.Take(2);
    if (store().Blocks().empty()) {
        Reply(kNotSupported);
        return;
    }
    std::optional<bool> locked = store().Lock(address);
    if (!locked || write > 1) {
        Reply(!locked ? kStartOutOfRange : kBadParameter);
        return;
    }
    if (write)
        locked = store().SetLock(address, true);
    Reply(kOk, {std::uint8_t(*locked ? 1 : 0)});
}

} // namespace qtx::sim
