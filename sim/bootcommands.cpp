// The box's boot-area commands, the MCU's write voltage and status, the erase preparation
// and the single-cell check, custom read and custom program commands.
#include "sim/boxwords.h"

#include <algorithm>
#include <cmath>

namespace qtx::sim {

void CSimBox::BootVersionQuery(CFields&) {
    const std::string& v = target().bootVersion;
    if (v.size() < 3) {
        Reply(kNotSupported);
        return;
    }
    Reply(kOk, {std::uint8_t(v[0]), std::uint8_t(v[1]), std::uint8_t(v[2])});
}

// Range of the boot commands: inside the boot area, mapped to RAM; answered and false when
// it is not.
bool CSimBox::BootRange(CFields& f, std::uint32_t& start, std::uint32_t& end) {
    const CDeviceDescription& d = target().description;
    start = f.Take(6);
    end = f.Take(6);
    if (!d.hasBoot) {
        Reply(kNotSupported);
        return false;
    }
    if (std::uint16_t bad = CheckRange(start, end, d.bootStart, d.bootEnd, true)) {
        Reply(bad);
        return false;
    }
    return true;
}

void CSimBox::BootRead(CFields& f) {
    std::uint32_t start = 0, end = 0;
    if (BootRange(f, start, end))
        ReadToRam(start, end);
}

// Boot Program requires a blank range, then programs it; the erase address is taken as
// given.
void CSimBox::BootProgram(CFields& f) {
    std::uint32_t start = 0, end = 0;
    if (BootRange(f, start, end) && BlankCheck(start, end))
        WriteOrCompare(start, end, true, kWriteDefect);
}

// ---------------------------------------------------------------- MCU side values

void CSimBox::WriteVoltage(CFields&) {
    double raw = std::round(target().description.voltage / (5 * 0.0012806460193231556));
    std::vector<std::uint8_t> data;
    Put(data, std::uint32_t(std::min(raw, 65535.0)), 2);
    Reply(kOk, data);
}

void CSimBox::McuStatus(CFields&) {
    std::vector<std::uint8_t> data;
    Put(data, target().description.mcuStatus, 2);
    Reply(kOk, data);
}

void CSimBox::ErasePreparation(CFields& f) {
    std::uint32_t start = f.Take(6), end = f.Take(6);
    Reply(CheckRange(start, end, setting.start, setting.end, false));
}

void CSimBox::CheckCode(CFields& f) {
    std::uint32_t address = f.Take(6);
    std::optional<std::uint16_t> cell = Cell(address);
    std::vector<std::uint8_t> data;
    Put(data, cell.value_or(0), 2);
    Reply(cell ? kOk : kStartOutOfRange, data);
}

void CSimBox::CustomRead(CFields& f) {
    CheckCode(f);
}

void CSimBox::CustomProgram(CFields& f) {
    std::uint32_t address = f.Take(6);
    std::uint16_t wanted = std::uint16_t(f.Take(4));
    std::uint16_t* cell = store().Cell(address);
    if (!cell) {
        Reply(kStartOutOfRange);
        return;
    }
    if (!Locked(address))
        *cell &= wanted;
    // the cell holds only its width's bits; a value's higher bits are never written
    const std::uint16_t width = CellMask();
    if ((*cell & width) == (wanted & width))
        Reply(kOk);
    else
        Reply(kWriteDefect, CellData(address, wanted, *cell));
}

} // namespace qtx::sim
