// The box's setting and line commands: MCU Set, Communication Set, the firmware rewrite and
// reset, Status, Stop, the version query and the ID code.
#include "sim/boxwords.h"

namespace qtx::sim {

void CSimBox::McuSet(CFields& f) {
    CMcuSetting s;
    s.start = f.Take(6);
    s.end = f.Take(6);
    s.ramBase = f.Take(6);
    s.device = std::uint8_t(f.Take(2));
    s.algorithm = std::uint8_t(f.Take(2));
    s.dataType = std::uint8_t(f.Take(2));
    s.vdd = std::uint8_t(f.Take(2));
    s.options1 = std::uint8_t(f.Take(1));
    s.options2 = std::uint8_t(f.Take(1));
    s.received = true;
    if (s.start > s.end || s.dataType > 3) {
        Reply(s.start > s.end ? kEndBelowStart : kBadParameter);
        return;
    }
    std::size_t chosen = targets.size();
    for (std::size_t i = 0; i < targets.size(); ++i)
        if (targets[i].description.device == s.device)
            chosen = i;
    bool another = chosen != current;
    if (chosen == targets.size()) {
        // a device the box has no description of: what MCU Set carries is all there is. One
        // place holds the latest such device, so that odd device numbers cannot pile up
        // stores until the memory runs out.
        if (targets.size() > describedTargets)
            targets.pop_back();
        chosen = targets.size();
        another = true;
        CDeviceDescription generic;
        generic.name = "device " + HexText(s.device, 2);
        generic.device = s.device;
        generic.start = s.start;
        generic.end = s.end;
        generic.ramBase = s.ramBase;
        generic.dataType = s.dataType;
        AddTarget(generic);
    }
    if (another)
        for (Target& t : targets)
            t.collated = false;
    current = chosen;
    setting = s;
    store().SetDataType(s.dataType);
    store().Cover(s.start, s.end);
    Reply(kOk);
}

void CSimBox::CommunicationSet(CFields& f) {
    std::uint32_t baud = f.Take(2), size = f.Take(2), parity = f.Take(2), stop = f.Take(2);
    std::uint16_t bad = baud < 1 || baud > 6   ? 0x2001
                        : size < 1 || size > 2 ? 0x2002
                        : parity > 2           ? 0x2003
                        : stop < 1 || stop > 2 ? 0x2004
                                               : kOk;
    if (bad) {
        Reply(bad);
        return;
    }
    CLineSettings next{kBoxBauds[baud - 1], std::uint8_t(size == 1 ? 7 : 8), std::uint8_t(parity),
                       std::uint8_t(stop)};
    // the answer goes out at the old settings, well inside the host's pause before it
    // switches; then the box takes the new ones
    Reply(kOk);
    Queue({}, next);
}

void CSimBox::FirmRewrite(CFields&) {
    if (firmwareVersion.size() != 3 || firmwareVersion[0] > 0xF) {
        Reply(kNoFirmwareImage);
        return;
    }
    version = VersionText(firmwareVersion);
    if (std::optional<char> newKind = VersionKind(version))
        kind = *newKind;
    Reply(kOk);
    // both update hosts read the RAM checksum at the transfer speed after the rewrite, the
    // update tool only after a long wait: the box restarts once it has answered that
    restartOnChecksum = true;
}

void CSimBox::FirmReset(CFields&) {
    restartAt = 0;
    Restart();
}

void CSimBox::Status(CFields&) {
    std::vector<std::uint8_t> data;
    Put(data, unit, 1);
    Put(data, setting.start, 3);
    Put(data, setting.end, 3);
    Put(data, setting.ramBase, 3);
    Put(data, setting.device, 1);
    Put(data, setting.dataType, 1);
    Reply(kOk, data);
}

void CSimBox::Stop(CFields&) {
    Reply(kOk);
}

void CSimBox::VersionQuery(CFields&) {
    std::vector<std::uint8_t> bytes;
    VersionBytes(version, bytes);
    Reply(kOk, bytes);
}

void CSimBox::SecretCode(CFields& f) {
    std::uint32_t address = f.Take(6);
    f.Take(2); // the format: the host has already turned the code into hex digits
    std::uint32_t count = f.Take(2);
    if (f.Left() != 2 * count + 2) {
        Reply(kPayloadLengthError);
        return;
    }
    std::string code(f.text.substr(f.pos, 2 * count));
    const CDeviceDescription& d = target().description;
    if (d.idCode.empty()) {
        Reply(kOk);
        return;
    }
    target().collated = address == d.idAddress && code == d.idCode;
    Reply(target().collated ? kOk : kIdCollationError);
}

} // namespace qtx::sim
