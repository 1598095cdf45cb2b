// Mode bytes, the mapping of device addresses to RAM indices and the range checks the host
// makes before it sends a command.
#include "programmer/programmer.h"

#include <algorithm>

namespace qtx {
namespace {

bool IsRangeCommand(std::uint8_t command) {
    switch (command) {
    case kCommandBlank:
    case kCommandRead:
    case kCommandVerify:
    case kCommandProgram:
    case kCommandBootRead:
    case kCommandBootProgram:
        return true;
    default:
        return false;
    }
}

bool HighAlgorithm(std::uint8_t algorithm) {
    switch (algorithm) {
    case 10:
    case 14:
    case 15:
    case 16:
    case 18:
    case 19:
    case 22:
    case 24:
    case 25:
    case 27:
    case 28:
    case 29:
    case 30:
    case 31:
        return true;
    default:
        return false;
    }
}

bool PageAligned(std::uint32_t start, std::uint32_t end) {
    return (start & 0xFF) == 0 && (end & 0xFF) == 0xFF;
}

bool Contains(const RomArea& area, std::uint32_t address) {
    return area.start <= address && address <= area.end;
}

} // namespace

// --- mode bytes, address mapping, host-side checks ----------------------------------------

void CProgrammer::SelectBlockAttribute(std::uint32_t address) {
    record.currentAttribute = record.AttributeAt(address);
}

std::uint8_t CProgrammer::BasicModeByte(StepFlags flags) const {
    std::uint8_t mode = 0;
    if (record.stepControl != 0 && !flags.first)
        mode |= 0x01;
    if (record.stepControl != 0 && !flags.last)
        mode |= 0x02;
    if (record.currentAttribute == 1)
        mode |= 0x04;
    if (record.currentAttribute == 4)
        mode |= 0x08;
    if (HighAlgorithm(record.commAlgorithm))
        mode |= 0x80;
    return mode;
}

std::uint8_t CProgrammer::ExtendedModeByte(std::uint32_t romType, StepFlags flags,
                                           bool bit4) const {
    std::uint8_t mode = static_cast<std::uint8_t>(romType & 0x0C) | 0x80;
    if (bit4)
        mode |= 0x10;
    if (!flags.first)
        mode |= 0x01;
    if (!flags.last)
        mode |= 0x02;
    return mode;
}

std::uint32_t CProgrammer::RomTypeAt(std::uint32_t address) const {
    for (const RomArea& area : record.romAreas)
        if (Contains(area, address))
            return area.romType;
    return 0;
}

bool CProgrammer::MapRange(std::uint32_t start, std::uint32_t end, std::uint32_t& first,
                           std::uint32_t& last) {
    const CAddressMap map = Map();
    if (map.RamIndexOf(start, first) && map.RamIndexOf(end, last))
        return true;
    result = kResultParameterError;
    return false;
}

bool CProgrammer::AlignmentOk(std::uint8_t command, std::uint32_t start, std::uint32_t end) const {
    if (!IsRangeCommand(command))
        return true;
    const std::uint8_t unit = record.writeUnit;
    std::uint32_t length = end - start + 1;
    if (unit & 0x01) {
        if (command == kCommandProgram)
            return PageAligned(start, end);
    } else if (unit & 0x02) {
        return PageAligned(start, end);
    } else if (unit & 0x04) {
        return length % 4 == 0;
    } else if (unit & 0x08) {
        return length % 8 == 0;
    }
    return record.dataType != 3 || ((start & 1) == 0 && (end & 1) == 1);
}

// The basic family's range checks in their order; kResultOk when all pass.
std::uint32_t CProgrammer::BasicRangeResult(std::uint8_t command, std::uint32_t start,
                                            std::uint32_t end) const {
    return !AlignmentOk(command, start, end) ? kResultParameterError
           : start < record.startAddress     ? kResultStartOutOfRange
           : end > record.endAddress         ? kResultEndOutOfRange
           : start > end                     ? kResultStartAboveEnd
                                             : kResultOk;
}

bool CProgrammer::CheckRange(std::uint8_t command, std::uint32_t start, std::uint32_t end) {
    const std::uint32_t word = BasicRangeResult(command, start, end);
    if (word == kResultOk)
        return true;
    return FailTarget({command, start, end}, word);
}

bool CProgrammer::CheckMacroRange(std::uint32_t key, std::uint32_t start, std::uint32_t end) {
    // a macro range keeps the rule of its verify step
    std::uint32_t word = BasicRangeResult(kCommandVerify, start, end);
    const auto& attributes = record.blockAttributes;
    if (word == kResultOk && !attributes.empty() &&
        std::none_of(attributes.begin(), attributes.end(),
                     [&](const BlockAttribute& a) { return a.first <= end && start <= a.last; }))
        word = kResultParameterError;
    if (word == kResultOk)
        return true;
    result = word;
    theReporter.ReportMacro(result, key, start, end, {}, record, {});
    return false;
}

bool CProgrammer::CheckRangeTable(std::uint8_t command, std::uint32_t start, std::uint32_t end) {
    const TargetRequest request{command, start, end};
    // the boot area lies outside the device range and its ROM areas
    const bool boot = command == kCommandBootRead;
    auto inDevice = [&](std::uint32_t a) {
        return boot ? record.bootStart <= a && a <= record.bootEnd
                    : record.startAddress <= a && a <= record.endAddress;
    };
    if (!inDevice(start))
        return FailTarget(request, kResultStartOutOfRange);
    if (!inDevice(end))
        return FailTarget(request, kResultEndOutOfRange);

    const std::vector<RomArea>* areas = &record.romAreas;
    std::uint8_t unit = record.readParam;
    switch (command) {
    case kCommandBlank:
        areas = &record.blankAreas;
        break;
    case kCommandRead:
        areas = &record.readAreas;
        break;
    case kCommandVerify:
        areas = &record.verifyAreas;
        break;
    case kCommandProgram:
        areas = &record.programAreas;
        unit = record.programParam;
        break;
    case kCommandBootRead:
        areas = nullptr;
        unit = record.bootReadParam;
        break;
    default:
        break;
    }
    auto inAreas = [&](std::uint32_t a) {
        return std::any_of(areas->begin(), areas->end(),
                           [&](const RomArea& area) { return Contains(area, a); });
    };
    if (areas && !areas->empty() && !inAreas(start))
        return FailTarget(request, kResultStartOutOfRange);
    if (areas && !areas->empty() && !inAreas(end))
        return FailTarget(request, kResultEndOutOfRange);

    bool startOk = true;
    bool endOk = true;
    switch (unit) {
    case 1:
        startOk = (start & 1) == 0;
        endOk = (end & 1) == 1;
        break;
    case 2:
    case 3: {
        std::uint32_t size = unit == 2 ? 4 : 8;
        startOk = start % size == 0;
        endOk = (end + 1) % size == 0;
        break;
    }
    case 4:
        startOk = (start & 0xFF) == 0;
        endOk = (end & 0xFF) == 0xFF;
        break;
    default:
        break;
    }
    if (!startOk)
        return FailTarget(request, kResultStartOutOfRange);
    if (!endOk)
        return FailTarget(request, kResultEndOutOfRange);
    if (end < start)
        return FailTarget(request, kResultEndBelowStart);
    return true;
}

bool CProgrammer::CheckRamRange(std::uint8_t command, std::uint32_t start, std::uint32_t end,
                                std::uint32_t third) {
    using Fault = CAddressMap::RamRangeFault;
    const CAddressMap map = Map();
    const Fault fault = command == kCommandMove ? map.CheckMoveRange(start, end, third)
                                                : map.CheckRamRange(start, end);
    if (fault == Fault::None)
        return true;
    const std::uint32_t word = fault == Fault::Start   ? kResultStartOutOfRange
                               : fault == Fault::End   ? kResultEndOutOfRange
                               : fault == Fault::Order ? kResultStartAboveEnd
                                                       : kResultParameterError;
    result = word;
    switch (command) {
    case kCommandChecksum:
        theReporter.ReportChecksum(result, {}, start, end, 0);
        break;
    case kCommandFill:
        theReporter.ReportFill(result, {}, start, end, third);
        break;
    case kCommandMove:
        theReporter.ReportMove(result, {}, start, end, third);
        break;
    default:
        theReporter.ReportUpload(result, start, end, third);
        break;
    }
    return false;
}

bool CProgrammer::CheckValueTable(std::uint32_t address, std::uint32_t value) {
    if (record.readParam == 1) {
        if (address & 1)
            return Fail(kResultStartOutOfRange);
        return true;
    }
    std::uint32_t widest = record.dataType == 0 ? 511 : record.dataType == 1 ? 1023 : 255;
    if (value > widest)
        return Fail(kResultStartAboveEnd);
    return true;
}

} // namespace qtx
