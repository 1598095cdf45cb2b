// The programmer's command set: time-outs, target commands, version and their reports.
#include "programmer/programmer.h"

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

constexpr double kVoltsPerCount = 5 * 0.0012806460193231556;

} // namespace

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

std::string CProgrammer::HexFields(std::initializer_list<std::pair<std::uint32_t, int>> fields) {
    std::string text;
    for (auto [value, digits] : fields) {
        char buffer[12];
        std::uint32_t mask = digits >= 8 ? 0xFFFFFFFFu : (1u << (4 * digits)) - 1;
        std::snprintf(buffer, sizeof buffer, "%0*X", digits, value & mask);
        text += buffer;
    }
    return text;
}

CProgrammer::CProgrammer(CMcuInfo& record) : record(record) {}

bool CProgrammer::TimedExchange(const std::function<void()>& exchange,
                                const std::function<void(ElapsedTime)>& report) {
    CStopwatch watch(record.showTime);
    exchange();
    report(watch.Elapsed());
    return Succeeded(result);
}

std::uint32_t CProgrammer::AnswerValue(AnswerField field) const {
    return HexValue(lastResponse, field.offset, field.digits);
}

bool CProgrammer::Fail(std::uint32_t word) {
    result = word;
    return false;
}

bool CProgrammer::FailTarget(const TargetRequest& request, std::uint32_t word) {
    result = word;
    lastStep = MacroStep{request.command};
    lastDefect = {};
    ReportTarget(request);
    return false;
}

// --- target memory ------------------------------------------------------------------------

bool CProgrammer::PrepareTarget(const TargetRequest& request, StepFlags& flags) {
    bool clearFirst = false;
    if (readiness && !readiness->CheckReady(request.start, clearFirst))
        return FailTarget(request, result);
    if (clearFirst)
        flags.first = false;
    const bool boot = request.command == kCommandBootRead || request.command == kCommandBootProgram;
    if (boot) {
        if (!AlignmentOk(request.command, request.start, request.end))
            return FailTarget(request, kResultParameterError);
    } else if (record.idRequired && record.idStepPending) {
        if (!SendIdCode(record.idCodeAddress, static_cast<std::uint32_t>(record.idCodeFormat),
                        record.idCode, {flags.first, false}))
            return false; // SendIdCode left the Secret Code report
        flags.first = false;
    }
    return true;
}

bool CProgrammer::SendTarget(const TargetRequest& request, std::uint8_t mode,
                             std::uint32_t timeoutMs) {
    std::string payload;
    switch (request.command) {
    case kCommandErase:
        payload = HexFields({{request.address, 6}, {request.field, 2}, {mode, 2}});
        break;
    case kCommandBlockSet:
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
    lastStep = MacroStep{request.command == kCommandErase ? std::uint32_t{kReportEraseAll}
                                                          : request.command};
    if (request.command == kCommandBlockSet) {
        lastStep.blockStart = request.start;
        lastStep.blockEnd = request.end;
    }
    lastDefect = {};
    lastLockByte = 0xFF;

    CStopwatch watch(record.showTime);
    bool ok = Exchange(request.command, payload, timeoutMs);
    lastStep.elapsed = watch.Elapsed();

    switch (request.command) {
    case kCommandRead:
    case kCommandBootRead:
        if (ok)
            lastStep.checksum = AnswerValue(kAnswerValue);
        break;
    case kCommandVerify:
    case kCommandProgram:
    case kCommandBootProgram:
        if (ok)
            lastStep.checksum = AnswerValue(kAnswerTargetSum);
        break;
    case kCommandBlockSet:
        if (ok && request.field == 0)
            lastLockByte = static_cast<std::uint8_t>(AnswerValue(kAnswerByte));
        break;
    default:
        break;
    }
    const bool programs =
        request.command == kCommandProgram || request.command == kCommandBootProgram;
    const bool twoValues =
        (programs && HasStatusClass(result, StatusClass::WriteDefect)) ||
        (request.command == kCommandVerify && HasStatusClass(result, StatusClass::VerifyDefect));
    const bool oneValue =
        (request.command == kCommandBlank || request.command == kCommandBootProgram) &&
        HasStatusClass(result, StatusClass::BlankDefect);
    if (twoValues || oneValue) {
        lastDefect.address = AnswerValue(kAnswerDefectAddress);
        lastDefect.data = AnswerValue(kAnswerDefectData);
        if (twoValues)
            lastDefect.readBack = AnswerValue(kAnswerDefectReadBack);
    }
    return ok;
}

void CProgrammer::ReportTarget(const TargetRequest& request) {
    const ElapsedTime e = lastStep.elapsed;
    const std::uint32_t a = request.start;
    const std::uint32_t b = request.end;
    switch (request.command) {
    case kCommandBlank:
        theReporter.ReportBlank(result, e, a, b, record, lastDefect);
        break;
    case kCommandRead:
        theReporter.ReportRead(result, e, a, b, lastStep.checksum);
        break;
    case kCommandVerify:
        theReporter.ReportVerify(result, e, a, b, lastStep.checksum, record, lastDefect);
        break;
    case kCommandProgram:
        theReporter.ReportProgram(result, e, a, b, lastStep.checksum, record, lastDefect);
        break;
    case kCommandBootRead:
        theReporter.ReportBootRead(result, e, a, b, lastStep.checksum);
        break;
    case kCommandBootProgram:
        theReporter.ReportBootProgram(result, e, a, b, lastStep.checksum, record, lastDefect);
        break;
    case kCommandBlockSet:
        if (request.field == 1)
            theReporter.ReportBlockSet(result, e, a, b);
        else
            theReporter.ReportBlockRead(result, e, a, b, lastLockByte);
        break;
    case kCommandErase:
        if (request.field == 0)
            theReporter.ReportEraseAll(result, e);
        else
            theReporter.ReportEraseBlock(result, e, a, b);
        break;
    default:
        theReporter.ReportWithKey(result, request.command, {e.seconds, e.tenths});
        break;
    }
}

bool CProgrammer::RunBasic(const TargetRequest& request, StepFlags flags) {
    if (!PrepareTarget(request, flags))
        return false;
    SelectBlockAttribute(request.start);
    bool ok = SendTarget(request, BasicModeByte(flags), CommandTimeout(request.command));
    ReportTarget(request);
    return ok;
}

bool CProgrammer::RunTable(const TargetRequest& request, StepFlags flags, std::uint32_t romType) {
    bool ok =
        SendTarget(request, ExtendedModeByte(romType, flags), CommandTimeout(request.command));
    ReportTarget(request);
    return ok;
}

bool CProgrammer::Blank(std::uint32_t start, std::uint32_t end, StepFlags flags) {
    return RunBasic({kCommandBlank, start, end}, flags);
}

bool CProgrammer::ReadDevice(std::uint32_t start, std::uint32_t end, StepFlags flags) {
    return RunBasic({kCommandRead, start, end}, flags);
}

bool CProgrammer::Verify(std::uint32_t start, std::uint32_t end, StepFlags flags) {
    return RunBasic({kCommandVerify, start, end}, flags);
}

bool CProgrammer::Program(std::uint32_t start, std::uint32_t end, StepFlags flags) {
    if (!CheckIdArea(start, end))
        return false;
    return RunBasic({kCommandProgram, start, end}, flags);
}

bool CProgrammer::BootRead(std::uint32_t start, std::uint32_t end, StepFlags flags) {
    return RunBasic({kCommandBootRead, start, end}, flags);
}

bool CProgrammer::BootProgram(std::uint32_t start, std::uint32_t end, std::uint32_t eraseAddress,
                              StepFlags flags) {
    return RunBasic({kCommandBootProgram, start, end, eraseAddress}, flags);
}

bool CProgrammer::BlockSet(std::uint32_t blockStart, std::uint32_t blockEnd, std::uint32_t address,
                           StepFlags flags) {
    return RunBasic({kCommandBlockSet, blockStart, blockEnd, address, 1}, flags);
}

bool CProgrammer::BlockRead(std::uint32_t blockStart, std::uint32_t blockEnd, std::uint32_t address,
                            std::uint8_t& lockByte, StepFlags flags) {
    lastLockByte = 0xFF;
    bool ok = RunBasic({kCommandBlockSet, blockStart, blockEnd, address, 0}, flags);
    lockByte = lastLockByte;
    return ok;
}

bool CProgrammer::CheckIdArea(std::uint32_t start, std::uint32_t end) {
    if (!Environment().idAreaCheck || !record.idStepPending || record.idCodeSize == 0)
        return true;
    const std::uint32_t idFirst = record.idCodeAddress;
    const std::uint32_t idLast = idFirst + record.idCodeSize - (record.idCodeType != 1 ? 0 : 1);
    const std::uint32_t first = std::max(start, idFirst);
    const std::uint32_t last = std::min(end, idLast);
    if (first > last)
        return true;
    std::vector<std::uint16_t> cells;
    if (!DumpRange(first, last, cells))
        return true; // the check is advisory; the box will still refuse a bad range
    const std::size_t count = std::min<std::size_t>(cells.size(), last - first + 1);
    if (std::all_of(cells.begin(), cells.begin() + count,
                    [](std::uint16_t cell) { return cell == 0x00FF; }))
        return true;
    if (UserPort().ShowMessage("Some data is written in the ID code area. Is it good?",
                               "ID code area program check", MessageIcon::Question,
                               MessageButtons::OkCancel) == MessageAnswer::Ok)
        return true;
    return FailTarget({kCommandProgram, start, end}, kResultForcedEnd);
}

bool CProgrammer::BlankTable(std::uint32_t start, std::uint32_t end, StepFlags flags,
                             std::uint32_t romType) {
    return RunTable({kCommandBlank, start, end}, flags, romType);
}

bool CProgrammer::ReadDeviceTable(std::uint32_t start, std::uint32_t end, StepFlags flags,
                                  std::uint32_t romType) {
    return RunTable({kCommandRead, start, end}, flags, romType);
}

bool CProgrammer::VerifyTable(std::uint32_t start, std::uint32_t end, StepFlags flags,
                              std::uint32_t romType) {
    return RunTable({kCommandVerify, start, end}, flags, romType);
}

bool CProgrammer::ProgramTable(std::uint32_t start, std::uint32_t end, StepFlags flags,
                               std::uint32_t romType) {
    return RunTable({kCommandProgram, start, end}, flags, romType);
}

bool CProgrammer::BootReadTable(std::uint32_t start, std::uint32_t end, StepFlags flags,
                                std::uint32_t romType) {
    return RunTable({kCommandBootRead, start, end}, flags, romType);
}

bool CProgrammer::BlockSetTable(std::uint32_t blockStart, std::uint32_t blockEnd,
                                std::uint32_t address, StepFlags flags, std::uint32_t romType) {
    return RunTable({kCommandBlockSet, blockStart, blockEnd, address, 1}, flags, romType);
}

bool CProgrammer::BlockReadTable(std::uint32_t blockStart, std::uint32_t blockEnd,
                                 std::uint32_t address, std::uint8_t& lockByte, StepFlags flags,
                                 std::uint32_t romType) {
    bool ok = RunTable({kCommandBlockSet, blockStart, blockEnd, address, 0}, flags, romType);
    lockByte = lastLockByte;
    return ok;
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
        if (found == TableVersion::Empty)
            return false;
        if (found == TableVersion::Unreadable)
            break;
    }
    if (tableVersions)
        std::copy(std::begin(versions), std::end(versions), std::begin(*tableVersions));
    theReporter.ReportVersion(result, monitorVersion, versions[0], versions[1]);
    return true;
}

bool CProgrammer::MeasureWriteVoltage(double& volts) {
    volts = 0.0;
    if (ExchangeCommand(kCommandWriteVoltage, {}))
        volts = AnswerValue(kAnswerValue) * kVoltsPerCount;
    theReporter.ReportWithKey(result, kCommandWriteVoltage, {});
    return Succeeded(result);
}

bool CProgrammer::McuStatus(std::uint32_t& status) {
    status = 0;
    if (ExchangeCommand(kCommandMcuStatus, {}))
        status = AnswerValue(kAnswerValue);
    theReporter.ReportMcuStatus(result, status);
    return Succeeded(result);
}

bool CProgrammer::BootVersion(std::uint8_t modeField, std::string& version) {
    version.clear();
    int codes[3] = {0, 0, 0};
    if (ExchangeCommand(kCommandBootVersion, HexFields({{modeField, 2}}))) {
        for (std::size_t i = 0; i < 3; ++i) {
            const AnswerField code{kAnswerByte.offset + kAnswerByte.digits * i, kAnswerByte.digits};
            codes[i] = static_cast<int>(AnswerValue(code));
            version += static_cast<char>(codes[i]);
        }
    }
    theReporter.ReportBootVersion(result, codes[0], codes[1], codes[2]);
    return Succeeded(result);
}

bool CProgrammer::CheckCode(std::uint32_t address, std::uint32_t value, std::uint32_t& answer) {
    answer = 0;
    if (Exchange(kCommandCheckCode, HexFields({{address, 6}, {value, 4}}), readTimeout) &&
        lastResponse.size() >= kAnswerValue.offset + kAnswerValue.digits + 2) // and checksum
        answer = AnswerValue(kAnswerValue);
    theReporter.ReportWithKey(result, kCommandCheckCode, {});
    return Succeeded(result);
}

std::string CProgrammer::CustomDataText(std::uint32_t value) const {
    // printf widths, not fixed fields: a refused value too wide for its cell shows whole
    return FormatText(record.readParam != 0 ? "%04X" : record.dataType > 1 ? "%02X" : "%03X",
                      {value});
}

bool CProgrammer::CustomRead(std::uint32_t address, std::uint32_t& value) {
    value = 0;
    return TimedExchange(
        [&] {
            if (ExchangeCommand(kCommandCustomRead, HexFields({{address, 6}})))
                value = AnswerValue(kAnswerValue);
        },
        [&](ElapsedTime e) {
            theReporter.ReportCustomRead(result, e, address, CustomDataText(value));
        });
}

bool CProgrammer::CustomProgram(std::uint32_t address, std::uint32_t value) {
    return TimedExchange(
        [&] {
            ExchangeCommand(kCommandCustomProgram, HexFields({{address, 6}, {value, 4}}));
        },
        [&](ElapsedTime e) {
            theReporter.ReportCustomProgram(result, e, address, CustomDataText(value));
        });
}

bool CProgrammer::ProtectionBitWrite(std::uint32_t address, std::uint32_t value) {
    if (!ExchangeCommand(kCommandCustomProgram, HexFields({{address, 6}, {value, 4}})) &&
        HasStatusClass(result, StatusClass::WriteDefect))
        result = kResultProtectBitWriteDefect;
    theReporter.ReportProtectionBitWrite(result);
    return Succeeded(result);
}

bool CProgrammer::ChecksumRead(std::uint32_t address, std::uint32_t& checksum) {
    checksum = 0;
    return TimedExchange(
        [&] {
            if (ExchangeCommand(kCommandCustomRead, HexFields({{address, 6}})))
                checksum = AnswerValue(kAnswerValue);
        },
        [&](ElapsedTime e) { theReporter.ReportChecksumRead(result, e, checksum); });
}

bool CProgrammer::ChecksumProgram(std::uint32_t address, std::uint32_t start, std::uint32_t end,
                                  std::uint32_t checksum) {
    return TimedExchange(
        [&] {
            ExchangeCommand(kCommandCustomProgram, HexFields({{address, 6}, {checksum, 4}}));
        },
        [&](ElapsedTime e) { theReporter.ReportChecksumProgram(result, e, start, end, checksum); });
}

bool CProgrammer::CheckReadProtect(std::uint32_t start, std::uint32_t end) {
    readProtectBlocks.clear();
    const std::uint32_t address = record.readProtectAddress;
    return TimedExchange(
        [&] {
            if (!Exchange(kCommandCustomRead, HexFields({{address, 6}}), kReadProtectTimeoutMs))
                return;
            const std::uint32_t mask = AnswerValue(kAnswerValue);
            for (const ProtectBitEntry& block : record.protectBits) {
                auto holds = [&](std::uint32_t a) { return block.start <= a && a <= block.end; };
                if ((mask & block.bit) == 0 && (holds(start) || holds(end))) {
                    result = kResultReadProtected;
                    readProtectBlocks += FormatText(" %06XH-%06XH\n", {block.start, block.end});
                }
            }
        },
        [&](ElapsedTime e) {
            theReporter.ReportWithKey(result, kReportCustomRead, {e.seconds, e.tenths, address},
                                      readProtectBlocks);
        });
}

} // namespace qtx
