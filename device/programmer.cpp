/*
 * Builds the box's commands as fixed-width hexadecimal text, sends them through Exchange and turns
 * the answers into values and reports. Target operations go through RunBasic, which first sees to
 * readiness and the ID code, or through RunTable, which sends at once; both then use SendTarget
 * and ReportTarget. RAM operations first map device addresses to indexes in the box's buffer. The
 * outcome travels in shared members: result, lastResponse, lastStep, lastDefect and lastLockByte
 * hold the latest command only, so they must be used before the next one is sent.
 */
#include "device/programmer.h"

#include "devinfo/environment.h"
#include "devinfo/tables.h"
#include "platform/clock.h"
#include "platform/userport.h"

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <utility>

namespace qtx {
namespace {

// CheckReadProtect passes this itself, since CommandTimeout gives the same command only its
// default of 15000 ms.
constexpr std::uint32_t kReadProtectTimeoutMs = 90000;

constexpr double kVoltsPerCount = 5 * 0.0012806460193231556;

// The commands whose start and end AlignmentOk tests; it lets the others pass.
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

// Algorithms listed here set bit 0x80 in the basic mode byte.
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

// True for whole 256-address pages: 0x1200 to 0x13FF passes, 0x1200 to 0x1280 does not.
bool PageAligned(std::uint32_t start, std::uint32_t end) {
    return (start & 0xFF) == 0 && (end & 0xFF) == 0xFF;
}

bool Contains(const RomArea& area, std::uint32_t address) {
    return area.start <= address && address <= area.end;
}

// Reads a byte of BCD digits as the decimal number it shows (0x42 is 42).
unsigned FromBcd(std::uint32_t cell) {
    return ((cell >> 4) & 0xF) * 10 + (cell & 0xF);
}
// The reverse of FromBcd, for values up to 99: 42 gives 0x42.
std::uint32_t ToBcd(unsigned value) {
    return (value / 10) << 4 | value % 10;
}

} // namespace

// How long Exchange may wait for the answer, in milliseconds.
std::uint32_t CProgrammer::CommandTimeout(std::uint8_t command) {
    switch (command) {
    case kCommandBlank:
    case kCommandRead:
    case kCommandVerify:
        return 90000;
    case kCommandProgram:
        return 300000;
    case kCommandErase:
    case kCommandBlockSet:
    case kCommandMove:
    case kCommandExchange:
    case kCommandBootRead:
    case kCommandBootProgram:
    case kCommandPrepareErase:
        return 60000;
    case kCommandChecksum:
    case kCommandFill:
    case kCommandRamClear:
        return 30000;
    case kCommandSecretCode:
        return 20000;
    case kCommandStatus:
    case kCommandVersion:
        return kIdentifyTimeoutMs;
    case kCommandDump:
    case kCommandCommunicationSet:
    case kCommandMcuStatus:
        return 500;
    default:
        return 15000; // Memory Set, MCU Set, Stop, boot and custom commands, streams
    }
}

bool CProgrammer::ExchangeCommand(std::uint8_t command, std::string_view payload) {
    return Exchange(command, payload, CommandTimeout(command));
}

// Joins the fields without separators, each padded with zeros to its width. A value too large
// loses its upper digits so that later fields keep their place: 5 in six digits is "000005",
// 0x12345 in four is "2345".
std::string CProgrammer::HexFields(std::initializer_list<std::pair<std::uint32_t, int>> fields) {
    std::string text;
    for (auto [value, digits] : fields) {
        char buffer[12];
        // Eight digits need their own case because shifting a 32-bit value by 32 is undefined.
        std::uint32_t mask = digits >= 8 ? 0xFFFFFFFFu : (1u << (4 * digits)) - 1;
        std::snprintf(buffer, sizeof buffer, "%0*X", digits, value & mask);
        text += buffer;
    }
    return text;
}

CStopwatch::CStopwatch(bool enabled) : enabled(enabled), startTick(Clock().TickCount()) {}

// A disabled watch gives a default CElapsed, whatever time has passed.
CElapsed CStopwatch::Elapsed() const {
    if (!enabled)
        return {};
    return ElapsedOf(Clock().TickCount() - startTick); // modulo 2^32: safe across the wrap
}

CProgrammer::CProgrammer(CMcuInfo& record) : record(record) {}

// Sets the result without a report; FailTarget is the form that reports.
bool CProgrammer::Fail(std::uint32_t word) {
    result = word;
    return false;
}

// --- mode bytes, address mapping, host-side checks ----------------------------------------

void CProgrammer::SelectBlockAttribute(std::uint32_t address) {
    // BasicModeByte reads this member, so it has to be set before the mode byte is built.
    record.currentAttribute = record.AttributeAt(address);
}

// Bit 0x01 says that earlier steps came before, 0x02 that more follow; both need stepControl. With
// stepControl set, a middle step on attribute 4 with algorithm 10 gives 0x01 + 0x02 + 0x08 + 0x80
// = 0x8B.
std::uint8_t CProgrammer::BasicModeByte(CStepFlags flags) const {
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

// Unlike the basic form, the sequence bits do not depend on stepControl, and 0x80 is always set.
// ROM type 4 gives 0x84 for a single step and 0x86 for the first of several.
std::uint8_t CProgrammer::ExtendedModeByte(std::uint32_t romType, CStepFlags flags,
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

// The first area that holds the address decides; outside all of them the type is 0.
std::uint32_t CProgrammer::RomTypeAt(std::uint32_t address) const {
    for (const RomArea& area : record.romAreas)
        if (Contains(area, address))
            return area.romType;
    return 0;
}

// The device address that corresponds to index 0 of the RAM buffer.
std::uint32_t CProgrammer::RamBase() const {
    return record.offsetAddress + record.userOffset;
}

// The last device address the buffer can hold. The gap takes no buffer cells, so its length is
// added: base 0, 0x10000 cells and a gap of 0x1000 end at 0x10FFF, or at 0x87FF when mapKind
// halves it.
std::uint32_t CProgrammer::LastRamAddress() const {
    std::uint32_t last = RamBase() + record.ramSize + record.gapLength - 1;
    return record.mapKind != 0 ? last >> 1 : last;
}

// Turns a device address into a buffer index, closing up the gap. With base 0 and a gap of 0x1000
// ending at 0x9000, address 0x9000 becomes index 0x8000. Addresses inside the gap are not refused
// here; CheckRamRange does that.
bool CProgrammer::RamIndex(std::uint32_t address, std::uint32_t& index) const {
    std::uint32_t base = RamBase();
    if (address < base)
        return false;
    if (record.gapLength != 0 && address >= record.gapEnd) {
        // Tested before the subtraction below, which would otherwise wrap to a huge index.
        if (address - record.gapLength < base)
            return false;
        address -= record.gapLength;
    }
    index = address - base;
    return true;
}

// On failure only the result is set, and the caller still has to report it. A single address may
// be mapped by passing the same variable for first and last.
bool CProgrammer::MapRange(std::uint32_t start, std::uint32_t end, std::uint32_t& first,
                           std::uint32_t& last) {
    if (RamIndex(start, first) && RamIndex(end, last))
        return true;
    result = kResultParameterError;
    return false;
}

// The lowest set bit among the four unit bits decides. Bit 0x01 restricts only Program; other
// range commands then fall through to the data type rule, which for type 3 wants an even start and
// an odd end.
bool CProgrammer::AlignmentOk(std::uint8_t command, std::uint32_t start, std::uint32_t end) const {
    if (!IsRangeCommand(command))
        return true;
    const std::uint8_t unit = record.writeUnit;
    // Unsigned, so it may wrap: the callers test alignment before they test that start is not
    // above end.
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

// For refusals on the host side. It clears the step and defect data first, since the report would
// otherwise show the time and checksum of the previous command. It always returns false, so
// callers can return it directly.
bool CProgrammer::FailTarget(const CTargetRequest& request, std::uint32_t word) {
    result = word;
    lastStep = CMacroStep{request.command};
    lastDefect = {};
    ReportTarget(request);
    return false;
}

// The first failed test names the result. An aligned range of 0x0000 to 0x9FFF on a device of
// 0x1000 to 0x8FFF is reported for its start, not its end.
bool CProgrammer::CheckRange(std::uint8_t command, std::uint32_t start, std::uint32_t end) {
    std::uint32_t word = !AlignmentOk(command, start, end) ? kResultParameterError
                         : start < record.startAddress     ? kResultStartOutOfRange
                         : end > record.endAddress         ? kResultEndOutOfRange
                         : start > end                     ? kResultStartAboveEnd
                                                           : kResultOk;
    if (word == kResultOk)
        return true;
    return FailTarget({command, start, end}, word);
}

// One check for a whole macro, using Verify's alignment rule and reporting under the macro's key
// instead of a command.
bool CProgrammer::CheckMacroRange(std::uint32_t key, std::uint32_t start, std::uint32_t end) {
    std::uint32_t word = !AlignmentOk(kCommandVerify, start, end) ? kResultParameterError
                         : start < record.startAddress            ? kResultStartOutOfRange
                         : end > record.endAddress                ? kResultEndOutOfRange
                         : start > end                            ? kResultStartAboveEnd
                                                                  : kResultOk;
    const auto& attributes = record.blockAttributes;
    // When blocks are listed, the range must overlap at least one. Block 0x2000 to 0x2FFF meets
    // range 0x2800 to 0x37FF, since each starts before the other ends.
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

// The table-driven counterpart of CheckRange. It tests the device limits, then the command's
// areas, then the alignment, and only at the end the order of the two addresses.
bool CProgrammer::CheckRangeTable(std::uint8_t command, std::uint32_t start, std::uint32_t end) {
    const CTargetRequest request{command, start, end};
    auto inDevice = [&](std::uint32_t a) {
        return record.startAddress <= a && a <= record.endAddress;
    };
    if (!inDevice(start))
        return FailTarget(request, kResultStartOutOfRange);
    if (!inDevice(end))
        return FailTarget(request, kResultEndOutOfRange);

    // Defaults for commands without a list or unit of their own; Boot Read keeps the ROM areas and
    // changes only the unit.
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
        unit = record.bootReadParam;
        break;
    default:
        break;
    }
    auto inAreas = [&](std::uint32_t a) {
        return std::any_of(areas->begin(), areas->end(),
                           [&](const RomArea& area) { return Contains(area, a); });
    };
    // An empty list sets no limit. Each end is looked up on its own, so start and end may lie in
    // different areas.
    if (!areas->empty() && !inAreas(start))
        return FailTarget(request, kResultStartOutOfRange);
    if (!areas->empty() && !inAreas(end))
        return FailTarget(request, kResultEndOutOfRange);

    bool startOk = true;
    bool endOk = true;
    // Codes 1 to 4 ask for multiples of 2, 4, 8 and 256 addresses; other codes ask for nothing.
    // With code 3, 0x1008 to 0x100F passes because 0x1008 and 0x1010 are both divisible by 8.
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

// The meaning of third depends on the command: the destination for Move, the value for Fill. Only
// Move has it checked; otherwise it is just passed to the report, except for Checksum, which
// ignores it.
bool CProgrammer::CheckRamRange(std::uint8_t command, std::uint32_t start, std::uint32_t end,
                                std::uint32_t third) {
    auto inGap = [&](std::uint32_t a) {
        // gapEnd is the first address after the gap, in line with the test in RamIndex.
        return record.gapLength != 0 && record.gapStart <= a && a < record.gapEnd;
    };
    const bool move = command == kCommandMove;
    std::uint32_t word = kResultOk;
    if (inGap(start))
        word = kResultStartOutOfRange;
    else if (inGap(end) || (move && inGap(third)))
        word = kResultEndOutOfRange;
    else if (start < RamBase())
        word = kResultStartOutOfRange;
    else if (end > LastRamAddress())
        word = kResultEndOutOfRange;
    else if (end < start)
        word = kResultStartAboveEnd;
    else if (move && third > LastRamAddress())
        word = kResultParameterError;
    if (word == kResultOk)
        return true;
    result = word;
    // Nothing was sent, so the checksum, fill and move reports carry a time of zero.
    switch (command) {
    case kCommandChecksum:
        theReporter.ReportChecksum(result, 0, 0, start, end, 0);
        break;
    case kCommandFill:
        theReporter.ReportFill(result, 0, 0, start, end, third);
        break;
    case kCommandMove:
        theReporter.ReportMove(result, 0, 0, start, end, third);
        break;
    default:
        theReporter.ReportUpload(result, start, end, third);
        break;
    }
    return false;
}

// Sets the result but makes no report. With readParam 1 only an even address is required;
// otherwise the value must fit the data type, up to 511 for type 0, 1023 for type 1 and 255 for
// the rest.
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

// --- target memory ------------------------------------------------------------------------

bool CProgrammer::PrepareTarget(const CTargetRequest& request, CStepFlags& flags) {
    bool clearFirst = false;
    // The check is optional. When it fails, the word it left in result is reported under the
    // command that was about to run.
    if (readiness && !readiness->CheckReady(request.start, clearFirst))
        return FailTarget(request, result);
    // The sequence has then already been opened, so this command must not announce itself as its
    // first step.
    if (clearFirst)
        flags.first = false;
    // Boot commands skip the ID code and get an alignment test in its place.
    const bool boot = request.command == kCommandBootRead || request.command == kCommandBootProgram;
    if (boot) {
        if (!AlignmentOk(request.command, request.start, request.end))
            return FailTarget(request, kResultParameterError);
    } else if (record.idRequired && record.idStepPending) {
        // The ID code is sent as a step with more to follow, so that the target command continues
        // the same sequence.
        if (!SendIdCode(record.idCodeAddress, static_cast<std::uint32_t>(record.idCodeFormat),
                        record.idCode, {flags.first, false}))
            return false; // SendIdCode left the Secret Code report
        flags.first = false;
    }
    return true;
}

// Sends one target command and collects what its answer holds, but does not report. The time,
// checksum, defect and lock byte stay in members for ReportTarget.
bool CProgrammer::SendTarget(const CTargetRequest& request, std::uint8_t mode,
                             std::uint32_t timeoutMs) {
    std::string payload;
    switch (request.command) {
    case kCommandErase:
        payload = HexFields({{request.address, 6}, {request.field, 2}, {mode, 2}});
        break;
    case kCommandBlockSet:
        // The lowest bit is dropped, so address 0x3FFF goes out as 0x3FFE.
        payload = HexFields({{request.address & ~1u, 6}, {request.field, 2}, {mode, 2}});
        break;
    case kCommandBootProgram:
        payload =
            HexFields({{request.start, 6}, {request.end, 6}, {request.address, 6}, {mode, 2}});
        break;
    default:
        payload = HexFields({{request.start, 6}, {request.end, 6}, {mode, 2}});
        break;
    }
    lastStep = CMacroStep{request.command == kCommandErase ? 0x100013u : request.command};
    if (request.command == kCommandBlockSet) {
        lastStep.blockStart = request.start;
        lastStep.blockEnd = request.end;
    }
    // Reset before sending, so that a failure cannot leave the defect or lock byte of an earlier
    // command behind.
    lastDefect = {};
    lastLockByte = 0xFF;

    CStopwatch watch(record.showTime == 1);
    bool ok = Exchange(request.command, payload, timeoutMs);
    CElapsed elapsed = watch.Elapsed();
    lastStep.seconds = elapsed.seconds;
    lastStep.tenths = elapsed.tenths;

    const std::string& answer = lastResponse;
    // The upper part of the word names the kind of failure: 0xAB12 belongs to class 0xAB.
    const std::uint32_t statusClass = result >> 8;
    switch (request.command) {
    case kCommandRead:
    case kCommandBootRead:
        if (ok)
            lastStep.checksum = HexValue(answer, 9, 4);
        break;
    case kCommandVerify:
    case kCommandProgram:
    case kCommandBootProgram:
        // In these answers the checksum sits at 23, behind the places of the defect address, data
        // and read-back value, which take 6, 4 and 4 digits from position 9.
        if (ok)
            lastStep.checksum = HexValue(answer, 23, 4);
        break;
    case kCommandBlockSet:
        // Field 0 asks for the lock state and field 1 sets it, so only the former has a byte to
        // fetch.
        if (ok && request.field == 0)
            lastLockByte = static_cast<std::uint8_t>(HexValue(answer, 9, 2));
        break;
    default:
        break;
    }
    // Write and verify defects give the data and the value read back; a blank defect gives one
    // value. Boot Program can end in either a write or a blank defect and so appears in both
    // tests.
    const bool twoValues =
        (statusClass == kResultWriteDefectClass &&
         (request.command == kCommandProgram || request.command == kCommandBootProgram)) ||
        (statusClass == kResultVerifyDefectClass && request.command == kCommandVerify);
    const bool oneValue =
        statusClass == kResultBlankDefectClass &&
        (request.command == kCommandBlank || request.command == kCommandBootProgram);
    if (!ok && result < 0x10000 && (twoValues || oneValue)) {
        lastDefect.address = HexValue(answer, 9, 6);
        lastDefect.data = HexValue(answer, 15, 4);
        if (twoValues)
            lastDefect.readBack = HexValue(answer, 19, 4);
    }
    return ok;
}

// Must follow SendTarget or FailTarget for the same request, because it takes the result, time and
// defect from the members they set.
void CProgrammer::ReportTarget(const CTargetRequest& request) {
    const int s = lastStep.seconds;
    const int t = lastStep.tenths;
    const std::uint32_t a = request.start;
    const std::uint32_t b = request.end;
    switch (request.command) {
    case kCommandBlank:
        theReporter.ReportBlank(result, s, t, a, b, record, lastDefect);
        break;
    case kCommandRead:
        theReporter.ReportRead(result, s, t, a, b, lastStep.checksum);
        break;
    case kCommandVerify:
        theReporter.ReportVerify(result, s, t, a, b, lastStep.checksum, record, lastDefect);
        break;
    case kCommandProgram:
        theReporter.ReportProgram(result, s, t, a, b, lastStep.checksum, record, lastDefect);
        break;
    case kCommandBootRead:
        theReporter.ReportBootRead(result, s, t, a, b, lastStep.checksum);
        break;
    case kCommandBootProgram:
        theReporter.ReportBootProgram(result, s, t, a, b, lastStep.checksum, record, lastDefect);
        break;
    case kCommandBlockSet:
        // One command serves both directions, and the field tells which report fits.
        if (request.field == 1)
            theReporter.ReportBlockSet(result, s, t, a, b);
        else
            theReporter.ReportBlockRead(result, s, t, a, b, lastLockByte);
        break;
    case kCommandErase:
        // Field 0 stands for erasing everything, other values for a block.
        if (request.field == 0)
            theReporter.ReportEraseAll(result, s, t);
        else
            theReporter.ReportEraseBlock(result, s, t, a, b);
        break;
    default:
        theReporter.ReportWithKey(result, request.command, {s, t});
        break;
    }
}

// The basic path. PrepareTarget may clear flags.first in this copy, so the mode byte has to be
// built after it. A failure there has already been reported.
bool CProgrammer::RunBasic(const CTargetRequest& request, CStepFlags flags) {
    if (!PrepareTarget(request, flags))
        return false;
    // The start address alone picks the attribute for the whole range.
    SelectBlockAttribute(request.start);
    bool ok = SendTarget(request, BasicModeByte(flags), CommandTimeout(request.command));
    ReportTarget(request);
    return ok;
}

// The table-driven path sends at once, without a readiness check or an ID code step.
bool CProgrammer::RunTable(const CTargetRequest& request, CStepFlags flags, std::uint32_t romType) {
    bool ok =
        SendTarget(request, ExtendedModeByte(romType, flags), CommandTimeout(request.command));
    ReportTarget(request);
    return ok;
}

bool CProgrammer::Blank(std::uint32_t start, std::uint32_t end, CStepFlags flags) {
    return RunBasic({kCommandBlank, start, end}, flags);
}

bool CProgrammer::ReadDevice(std::uint32_t start, std::uint32_t end, CStepFlags flags) {
    return RunBasic({kCommandRead, start, end}, flags);
}

bool CProgrammer::Verify(std::uint32_t start, std::uint32_t end, CStepFlags flags) {
    return RunBasic({kCommandVerify, start, end}, flags);
}

// The ID area question comes before anything is sent to the target, so a refusal leaves the target
// untouched by this call.
bool CProgrammer::Program(std::uint32_t start, std::uint32_t end, CStepFlags flags) {
    if (!CheckIdArea(start, end))
        return false;
    return RunBasic({kCommandProgram, start, end}, flags);
}

bool CProgrammer::BootRead(std::uint32_t start, std::uint32_t end, CStepFlags flags) {
    return RunBasic({kCommandBootRead, start, end}, flags);
}

// The erase address travels as the third field of the payload, after start and end.
bool CProgrammer::BootProgram(std::uint32_t start, std::uint32_t end, std::uint32_t eraseAddress,
                              CStepFlags flags) {
    return RunBasic({kCommandBootProgram, start, end, eraseAddress}, flags);
}

// The block limits serve the report and the step record; the box receives only the address.
bool CProgrammer::BlockSet(std::uint32_t blockStart, std::uint32_t blockEnd, std::uint32_t address,
                           CStepFlags flags) {
    return RunBasic({kCommandBlockSet, blockStart, blockEnd, address, 1}, flags);
}

bool CProgrammer::BlockRead(std::uint32_t blockStart, std::uint32_t blockEnd, std::uint32_t address,
                            std::uint8_t& lockByte, CStepFlags flags) {
    // PrepareTarget can fail before SendTarget resets this byte, and the caller would then receive
    // the value of an earlier read.
    lastLockByte = 0xFF;
    bool ok = RunBasic({kCommandBlockSet, blockStart, blockEnd, address, 0}, flags);
    lockByte = lastLockByte;
    return ok;
}

// True means programming may go on. The check applies only when the environment asks for it, an ID
// step is pending and the code has a size.
bool CProgrammer::CheckIdArea(std::uint32_t start, std::uint32_t end) {
    if (!Environment().idAreaCheck || !record.idStepPending || record.idCodeSize == 0)
        return true;
    const std::uint32_t idFirst = record.idCodeAddress;
    const std::uint32_t idLast = idFirst + record.idCodeSize - (record.idCodeType != 1 ? 0 : 1);
    // Only the overlap matters: programming 0x0000 to 0xFFFF over an ID area of 0xFFDC to 0xFFE2
    // reads back just those seven cells.
    const std::uint32_t first = std::max(start, idFirst);
    const std::uint32_t last = std::min(end, idLast);
    if (first > last)
        return true;
    std::vector<std::uint16_t> cells;
    if (!DumpRange(first, last, cells))
        return true; // the check is advisory; the box will still refuse a bad range
    // Limits the test to the cells asked for, whether DumpRange delivered more or fewer.
    const std::size_t count = std::min<std::size_t>(cells.size(), last - first + 1);
    // Cells of 0xFF throughout count as no data, so the user is not asked.
    if (std::all_of(cells.begin(), cells.begin() + count,
                    [](std::uint16_t cell) { return cell == 0x00FF; }))
        return true;
    if (UserPort().ShowMessage("Some data is written in the ID code area. Is it good?",
                               "ID code area program check", MessageIcon::Question,
                               MessageButtons::OkCancel) == MessageAnswer::Ok)
        return true;
    // A declined question is reported as a forced end of Program.
    return FailTarget({kCommandProgram, start, end}, kResultForcedEnd);
}

// The table forms leave the choice of ROM type to the caller; it ends up in bits 0x0C of the mode
// byte.
bool CProgrammer::BlankTable(std::uint32_t start, std::uint32_t end, CStepFlags flags,
                             std::uint32_t romType) {
    return RunTable({kCommandBlank, start, end}, flags, romType);
}

bool CProgrammer::ReadDeviceTable(std::uint32_t start, std::uint32_t end, CStepFlags flags,
                                  std::uint32_t romType) {
    return RunTable({kCommandRead, start, end}, flags, romType);
}

bool CProgrammer::VerifyTable(std::uint32_t start, std::uint32_t end, CStepFlags flags,
                              std::uint32_t romType) {
    return RunTable({kCommandVerify, start, end}, flags, romType);
}

// Unlike Program, this form does not look at the ID code area.
bool CProgrammer::ProgramTable(std::uint32_t start, std::uint32_t end, CStepFlags flags,
                               std::uint32_t romType) {
    return RunTable({kCommandProgram, start, end}, flags, romType);
}

bool CProgrammer::BootReadTable(std::uint32_t start, std::uint32_t end, CStepFlags flags,
                                std::uint32_t romType) {
    return RunTable({kCommandBootRead, start, end}, flags, romType);
}

bool CProgrammer::BlockSetTable(std::uint32_t blockStart, std::uint32_t blockEnd,
                                std::uint32_t address, CStepFlags flags, std::uint32_t romType) {
    return RunTable({kCommandBlockSet, blockStart, blockEnd, address, 1}, flags, romType);
}

bool CProgrammer::BlockReadTable(std::uint32_t blockStart, std::uint32_t blockEnd,
                                 std::uint32_t address, std::uint8_t& lockByte, CStepFlags flags,
                                 std::uint32_t romType) {
    // No reset is needed here as in BlockRead, since RunTable always reaches SendTarget, which
    // sets the byte to 0xFF first.
    bool ok = RunTable({kCommandBlockSet, blockStart, blockEnd, address, 0}, flags, romType);
    lockByte = lastLockByte;
    return ok;
}

// --- RAM buffer ---------------------------------------------------------------------------

bool CProgrammer::Checksum(std::uint32_t start, std::uint32_t end, std::uint32_t& checksum) {
    checksum = 0;
    std::uint32_t first = 0, last = 0;
    CStopwatch watch(record.showTime == 1);
    // The command goes out only if both ends map. If not, result holds the parameter error and the
    // report below still appears, with the device addresses the user gave and not the indexes.
    if (MapRange(start, end, first, last) &&
        ExchangeCommand(kCommandChecksum, HexFields({{first, 6}, {last, 6}})))
        checksum = HexValue(lastResponse, 9, 4);
    CElapsed e = watch.Elapsed();
    theReporter.ReportChecksum(result, e.seconds, e.tenths, start, end, checksum);
    return Succeeded(result);
}

bool CProgrammer::Fill(std::uint32_t start, std::uint32_t end, std::uint32_t value) {
    std::uint32_t first = 0, last = 0;
    CStopwatch watch(record.showTime == 1);
    // Both the mapping and the exchange leave their outcome in result, so neither return value is
    // needed afterwards.
    if (MapRange(start, end, first, last))
        ExchangeCommand(kCommandFill, HexFields({{first, 6}, {last, 6}, {value, 4}}));
    CElapsed e = watch.Elapsed();
    theReporter.ReportFill(result, e.seconds, e.tenths, start, end, value);
    return Succeeded(result);
}

bool CProgrammer::MemorySetWrite(std::uint32_t address, std::uint32_t value) {
    std::uint32_t index = 0;
    CStopwatch watch(record.showTime == 1);
    if (MapRange(address, address, index, index))
        ExchangeCommand(kCommandMemorySet, HexFields({{index, 6}, {value, 4}, {1, 2}}));
    // The last argument tells writing (1) from reading (0), as does the last field of the payload.
    CElapsed e = watch.Elapsed();
    theReporter.ReportMemorySet(result, e.seconds, e.tenths, address, value, 1);
    return Succeeded(result);
}

bool CProgrammer::MemorySetRead(std::uint32_t address, std::uint32_t& value) {
    value = 0;
    std::uint32_t index = 0;
    CStopwatch watch(record.showTime == 1);
    if (MapRange(address, address, index, index) &&
        ExchangeCommand(kCommandMemorySet, HexFields({{index, 6}, {0, 4}, {0, 2}})))
        value = HexValue(lastResponse, 9, 4);
    CElapsed e = watch.Elapsed();
    theReporter.ReportMemorySet(result, e.seconds, e.tenths, address, value, 0);
    return Succeeded(result);
}

// Each cell costs one exchange and one report. A failure stops the loop and leaves the cells
// before it written; an empty span succeeds.
bool CProgrammer::MemorySetRange(std::uint32_t start, std::span<const std::uint16_t> cells) {
    for (std::size_t i = 0; i < cells.size(); ++i)
        if (!MemorySetWrite(start + static_cast<std::uint32_t>(i), cells[i]))
            return false;
    return true;
}

// Steps a counter in the buffer by one, with the low part at address and the high part in the next
// cell. In decimal, low 0x99 and high 0x12 become 0x00 and 0x13; counting down in binary, low 0x00
// and high 0x01 become 0xFF and 0x00.
bool CProgrammer::StepCounter(CounterStep step, std::uint32_t address, bool twoCells,
                              bool decimal) {
    unsigned low = 0;
    unsigned high = 0;
    // Captures by reference, so it reports the parts as they are when called: zeros if reading
    // failed, the stepped values later.
    auto report = [&] {
        theReporter.ReportCounterStep(result, step, address, high, low, twoCells, decimal);
        return Succeeded(result);
    };
    std::uint32_t index = 0;
    // The pair must start at an even index, not an even device address. An address that does not
    // map passes here and fails in MemorySetRead.
    if (twoCells && RamIndex(address, index) && (index & 1)) {
        result = kResultStartOutOfRange;
        return report();
    }
    std::uint32_t lowCell = 0;
    std::uint32_t highCell = 0;
    // Both cells are read even for a one-cell counter, as the report receives both parts.
    if (!MemorySetRead(address, lowCell) || !MemorySetRead(address + 1, highCell))
        return report();
    const unsigned top = decimal ? 99 : 0xFF;
    low = decimal ? FromBcd(lowCell) : lowCell & 0xFF;
    high = decimal ? FromBcd(highCell) : highCell & 0xFF;
    // one step with wrap-around; true when it carried out of (or borrowed from) the part
    auto stepPart = [&](unsigned& part) {
        if (step == CounterStep::Increment) {
            // The test is not for equality because a cell may hold digits above 9: 0xFF reads as
            // 15 * 10 + 15 = 165, which is past 99 and becomes 0.
            part = part >= top ? 0 : part + 1;
            return part == 0;
        }
        part = part == 0 ? top : part - 1;
        return part == top;
    };
    // The order matters: the low part is stepped in either case, the high part only on a carry in
    // a two-cell counter.
    if (stepPart(low) && twoCells)
        stepPart(high);
    auto cell = [&](unsigned part) { return decimal ? ToBcd(part) : part; };
    // The high cell is written only once the low one succeeded. If the second write fails, the low
    // cell keeps its new value.
    if (MemorySetWrite(address, cell(low)) && twoCells)
        MemorySetWrite(address + 1, cell(high));
    return report();
}

bool CProgrammer::Move(std::uint32_t start, std::uint32_t end, std::uint32_t destination) {
    std::uint32_t first = 0, last = 0, target = 0;
    CStopwatch watch(record.showTime == 1);
    // The destination is a single address, mapped on its own, so it may lie on the other side of
    // the gap from the source.
    if (MapRange(start, end, first, last) && MapRange(destination, destination, target, target))
        ExchangeCommand(kCommandMove, HexFields({{first, 6}, {last, 6}, {target, 6}}));
    CElapsed e = watch.Elapsed();
    theReporter.ReportMove(result, e.seconds, e.tenths, start, end, destination);
    return Succeeded(result);
}

bool CProgrammer::ExchangeRam(std::uint32_t start, std::uint32_t end) {
    std::uint32_t first = 0, last = 0;
    CStopwatch watch(record.showTime == 1);
    // The range must consist of whole even and odd pairs: 0x100 to 0x1FF passes, 0x101 to 0x1FF is
    // refused without sending anything.
    if ((start & 1) != 0 || (end & 1) == 0)
        result = kResultParameterError;
    else if (MapRange(start, end, first, last))
        ExchangeCommand(kCommandExchange, HexFields({{first, 6}, {last, 6}}));
    CElapsed e = watch.Elapsed();
    theReporter.ReportExchange(result, e.seconds, e.tenths, start, end);
    return Succeeded(result);
}

bool CProgrammer::RamClear() {
    CStopwatch watch(record.showTime == 1);
    ExchangeCommand(kCommandRamClear, {});
    CElapsed e = watch.Elapsed();
    theReporter.ReportRamClear(result, e.seconds, e.tenths);
    return Succeeded(result);
}

// --- identification, voltage, protection --------------------------------------------------

bool CProgrammer::Version(bool withTables, bool model1M, std::string& monitorVersion,
                          std::string (*tableVersions)[2]) {
    if (!QueryVersion(monitorVersion)) {
        if (withTables && !Succeeded(result))
            theReporter.ReportVersion(result, {}, {}, {});
        return false; // a length no firmware answers with: nothing to report
    }
    if (!withTables)
        return true;
    std::string versions[2];
    // the QTX table serves units 0x10 and up, the VKD table units 1 to 9
    const std::filesystem::path tables[2] = {TablePath(0x10, model1M), TablePath(0x01, model1M)};
    for (int i = 0; i < 2; ++i) {
        TableVersion found = ReadTableVersion(tables[i], versions[i]);
        // An empty version ends the call without a report, although the box itself answered.
        if (found == TableVersion::Empty)
            return false;
        // An unreadable table only stops the search; the report still goes out and the call
        // succeeds.
        if (found == TableVersion::Unreadable)
            break;
    }
    // The caller may pass null when it wants the report alone.
    if (tableVersions)
        std::copy(std::begin(versions), std::end(versions), std::begin(*tableVersions));
    theReporter.ReportVersion(result, monitorVersion, versions[0], versions[1]);
    return true;
}

bool CProgrammer::MeasureWriteVoltage(double& volts) {
    volts = 0.0;
    // A reading of 0x0400 is 1024 counts of about 0.0064 V, or 6.56 V. After a failure the voltage
    // stays 0.
    if (ExchangeCommand(kCommandWriteVoltage, {}))
        volts = HexValue(lastResponse, 9, 4) * kVoltsPerCount;
    theReporter.ReportWithKey(result, kCommandWriteVoltage, {});
    return Succeeded(result);
}

bool CProgrammer::McuStatus(std::uint32_t& status) {
    status = 0;
    if (ExchangeCommand(kCommandMcuStatus, {}))
        status = HexValue(lastResponse, 9, 4);
    theReporter.ReportMcuStatus(result, status);
    return Succeeded(result);
}

// The answer holds three character codes of two digits each from position 9, so "313233" gives the
// text "123". On failure the text is empty and the reported codes are 0.
bool CProgrammer::BootVersion(std::uint8_t modeField, std::string& version) {
    version.clear();
    int codes[3] = {0, 0, 0};
    if (ExchangeCommand(kCommandBootVersion, HexFields({{modeField, 2}}))) {
        for (int i = 0; i < 3; ++i) {
            codes[i] = static_cast<int>(HexValue(lastResponse, 9 + 2 * i, 2));
            version += static_cast<char>(codes[i]);
        }
    }
    theReporter.ReportBootVersion(result, codes[0], codes[1], codes[2]);
    return Succeeded(result);
}

bool CProgrammer::CheckCode(std::uint32_t address, std::uint32_t value, std::uint32_t& answer) {
    answer = 0;
    // This uses the link's own readTimeout instead of CommandTimeout. An answer shorter than 15
    // characters leaves the value 0 but does not make the call fail.
    if (Exchange(kCommandCheckCode, HexFields({{address, 6}, {value, 4}}), readTimeout) &&
        lastResponse.size() >= 15)
        answer = HexValue(lastResponse, 9, 4);
    theReporter.ReportWithKey(result, kCommandCheckCode, {});
    return Succeeded(result);
}

// The width follows the largest value of the data type: 1023 is 0x3FF and needs three digits, 255
// needs two. Any nonzero readParam gives four.
std::string CProgrammer::CustomDataText(std::uint32_t value) const {
    int digits = record.readParam != 0 ? 4 : record.dataType > 1 ? 2 : 3;
    return HexFields({{value, digits}});
}

bool CProgrammer::CustomRead(std::uint32_t address, std::uint32_t& value) {
    value = 0;
    CStopwatch watch(record.showTime == 1);
    if (ExchangeCommand(kCommandCustomRead, HexFields({{address, 6}})))
        value = HexValue(lastResponse, 9, 4);
    CElapsed e = watch.Elapsed();
    theReporter.ReportCustomRead(result, e.seconds, e.tenths, address, CustomDataText(value));
    return Succeeded(result);
}

bool CProgrammer::CustomProgram(std::uint32_t address, std::uint32_t value) {
    CStopwatch watch(record.showTime == 1);
    ExchangeCommand(kCommandCustomProgram, HexFields({{address, 6}, {value, 4}}));
    CElapsed e = watch.Elapsed();
    // The text shown may be narrower than the four digits sent.
    theReporter.ReportCustomProgram(result, e.seconds, e.tenths, address, CustomDataText(value));
    return Succeeded(result);
}

// The same command as CustomProgram, but with its own report and its own word for a write defect.
bool CProgrammer::ProtectionBitWrite(std::uint32_t address, std::uint32_t value) {
    // The word is replaced before the report, so both the user and the caller see the protection
    // defect.
    if (!ExchangeCommand(kCommandCustomProgram, HexFields({{address, 6}, {value, 4}})) &&
        result >> 8 == kResultWriteDefectClass)
        result = kResultProtectBitWriteDefect;
    theReporter.ReportProtectionBitWrite(result);
    return Succeeded(result);
}

// Sends what CustomRead sends; only the report differs.
bool CProgrammer::ChecksumRead(std::uint32_t address, std::uint32_t& checksum) {
    checksum = 0;
    CStopwatch watch(record.showTime == 1);
    if (ExchangeCommand(kCommandCustomRead, HexFields({{address, 6}})))
        checksum = HexValue(lastResponse, 9, 4);
    CElapsed e = watch.Elapsed();
    theReporter.ReportChecksumRead(result, e.seconds, e.tenths, checksum);
    return Succeeded(result);
}

// The box receives just the address and the checksum; start and end only tell the report which
// range was summed.
bool CProgrammer::ChecksumProgram(std::uint32_t address, std::uint32_t start, std::uint32_t end,
                                  std::uint32_t checksum) {
    CStopwatch watch(record.showTime == 1);
    ExchangeCommand(kCommandCustomProgram, HexFields({{address, 6}, {checksum, 4}}));
    CElapsed e = watch.Elapsed();
    theReporter.ReportChecksumProgram(result, e.seconds, e.tenths, start, end, checksum);
    return Succeeded(result);
}

// Reads the protection mask and fails if a protected block holds the start or the end of the
// range. The names of such blocks collect in readProtectBlocks for the report.
bool CProgrammer::CheckReadProtect(std::uint32_t start, std::uint32_t end) {
    readProtectBlocks.clear();
    const std::uint32_t address = record.readProtectAddress;
    CStopwatch watch(record.showTime == 1);
    std::uint32_t mask = 0;
    if (Exchange(kCommandCustomRead, HexFields({{address, 6}}), kReadProtectTimeoutMs)) {
        mask = HexValue(lastResponse, 9, 4);
        for (const ProtectBitEntry& block : record.protectBits) {
            auto holds = [&](std::uint32_t a) { return block.start <= a && a <= block.end; };
            // A cleared bit means protected: with mask 0xFFFD, the block whose bit is 0x0002 is.
            if ((mask & block.bit) == 0 && (holds(start) || holds(end))) {
                // Overwrites the success of the exchange; the loop goes on so that further blocks
                // are listed too.
                result = kResultReadProtected;
                char line[32];
                // Gives a line such as " 004000H-007FFFH".
                std::snprintf(line, sizeof line, " %06XH-%06XH\n", block.start, block.end);
                readProtectBlocks += line;
            }
        }
    }
    CElapsed e = watch.Elapsed();
    theReporter.ReportWithKey(result, 0x123, {e.seconds, e.tenths, address}, readProtectBlocks);
    return Succeeded(result);
}

} // namespace qtx
