// The box's RAM buffer commands: Checksum, Fill, Memory Set, Move, Dump, Exchange and RAM
// Clear.
#include "sim/boxwords.h"

#include <algorithm>

namespace qtx::sim {

void CSimBox::Checksum(CFields& f) {
    std::uint32_t start = f.Take(6), end = f.Take(6);
    if (std::uint16_t bad = CheckRange(start, end, 0, RamSize() - 1, false)) {
        Reply(bad);
        return;
    }
    std::uint16_t sum = 0;
    for (std::uint32_t i = start; i <= end; ++i)
        sum = std::uint16_t(sum + ram[i]);
    std::vector<std::uint8_t> data;
    Put(data, sum, 2);
    Reply(kOk, data);
    if (restartOnChecksum) {
        restartOnChecksum = false;
        restartAt = output.back().due + std::int64_t(restartDelay) * kMs;
    }
}

void CSimBox::Fill(CFields& f) {
    std::uint32_t start = f.Take(6), end = f.Take(6), value = f.Take(4);
    if (std::uint16_t bad = CheckRange(start, end, 0, RamSize() - 1, false)) {
        Reply(bad);
        return;
    }
    std::fill(ram.begin() + start, ram.begin() + end + 1, std::uint16_t(value));
    Reply(kOk);
}

void CSimBox::MemorySet(CFields& f) {
    std::uint32_t index = f.Take(6), value = f.Take(4), write = f.Take(2);
    if (index >= RamSize() || write > 1) {
        Reply(index >= RamSize() ? kStartOutOfRange : kBadParameter);
        return;
    }
    if (write)
        ram[index] = std::uint16_t(value);
    std::vector<std::uint8_t> data;
    Put(data, ram[index], 2);
    Reply(kOk, data);
}

void CSimBox::Move(CFields& f) {
    std::uint32_t start = f.Take(6), end = f.Take(6), destination = f.Take(6);
    if (std::uint16_t bad = CheckRange(start, end, 0, RamSize() - 1, false)) {
        Reply(bad);
        return;
    }
    if (destination >= RamSize() || RamSize() - destination < end - start + 1) {
        Reply(kBadParameter);
        return;
    }
    // overlapping ranges move like memmove
    if (destination < start)
        std::copy(ram.begin() + start, ram.begin() + end + 1, ram.begin() + destination);
    else
        std::copy_backward(ram.begin() + start, ram.begin() + end + 1,
                           ram.begin() + destination + (end - start + 1));
    Reply(kOk);
}

void CSimBox::Dump(CFields& f) {
    std::uint32_t start = f.Take(6), end = f.Take(6);
    if (std::uint16_t bad = CheckRange(start, end, 0, RamSize() - 1, false)) {
        Reply(bad);
        return;
    }
    if (end - start >= 64) {
        Reply(kBadParameter);
        return;
    }
    std::vector<std::uint8_t> data;
    Put(data, start, 3);
    for (std::uint32_t i = start; i <= end; ++i)
        Put(data, ram[i], WordCells(setting.dataType) ? 2 : 1);
    Reply(kOk, data);
}

void CSimBox::Exchange(CFields& f) {
    std::uint32_t start = f.Take(6), end = f.Take(6);
    if (std::uint16_t bad = CheckRange(start, end, 0, RamSize() - 1, false)) {
        Reply(bad);
        return;
    }
    if (start % 2 != 0 || end % 2 != 1) {
        Reply(kBadParameter);
        return;
    }
    for (std::uint32_t i = start; i < end; i += 2)
        std::swap(ram[i], ram[i + 1]);
    Reply(kOk);
}

void CSimBox::RamClear(CFields&) {
    std::fill(ram.begin(), ram.end(), std::uint16_t(0xFFFF));
    firmwareVersion.clear();
    Reply(kOk);
}

} // namespace qtx::sim
