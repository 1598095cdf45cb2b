// The document's flash operations: blank, read, verify, program and erase, basic and table-driven.
#include "devinfo/environment.h"
#include "document/bootfile.h"
#include "document/operationsupport.h"
#include "platform/clock.h"
#include "platform/system.h"
#include "platform/text.h"
#include "platform/userport.h"
#include "report/results.h"

#include <filesystem>

namespace qtx {
namespace {

constexpr std::uint32_t kPartSwitchPauseMs = 1000;
constexpr std::uint32_t kBlockSwitchPauseMs = 50;
constexpr std::uint32_t kHighAddressLimit = 0xFFFFF; // above it a block needs its own setting

bool BasicStep(CProgrammer& link, std::uint8_t command, const Part& part) {
    switch (command) {
    case kCommandBlank:
        return link.Blank(part.start, part.end);
    case kCommandRead:
        return link.ReadDevice(part.start, part.end);
    case kCommandVerify:
        return link.Verify(part.start, part.end);
    default:
        return link.Program(part.start, part.end);
    }
}

// Blank, Read, Verify and Program in the family of the record; false before anything was
// sent leaves sent false.
bool RunTargetCommand(CWinQTXDoc& doc, std::uint8_t command, std::uint32_t start, std::uint32_t end,
                      bool writeLog, bool& sent) {
    CProgrammer& link = doc.link;
    CMcuInfo& device = doc.device;
    sent = false;
    auto flushIf = [&] {
        if (writeLog)
            doc.FlushReport(true);
    };
    if (!device.fromInfoFile) {
        if (!link.CheckRange(command, start, end)) {
            flushIf();
            return false;
        }
        const std::vector<Part> parts = SplitByRomAreas(device, start, end);
        if (parts.empty())
            return RefuseRange(doc, command, kResultStartOutOfRange, start, end, writeLog);
        sent = true;
        PartWalk walk{.writeLog = writeLog, .switchPauseMs = kPartSwitchPauseMs};
        return DocumentRunner(doc).Run(parts, walk, [&](const Part& part, StepFlags) {
            return BasicStep(link, command, part);
        });
    }
    if (!link.CheckRangeTable(command, start, end)) {
        flushIf();
        return false;
    }
    bool first = false;
    if (!doc.CheckReadyTable(first, start, end)) {
        sent = true;
        // a protected block is named, so the user learns which one refuses
        theReporter.ReportWithKey(link.result, command, {0, 0, start, end}, link.readProtectBlocks);
        flushIf();
        return false;
    }
    sent = true;
    const std::vector<Part> parts = SplitByAreaList(device, AreaKindOf(command), start, end);
    if (parts.empty())
        return RefuseRange(doc, command, kResultStartOutOfRange, start, end, writeLog);
    PartWalk walk{.switchRule = PartWalk::Switch::ByPowerFlag,
                  .raiseBsel = false,
                  .writeLog = writeLog,
                  .first = !first,
                  .finalReportOnly = device.logIndexMode};
    return DocumentRunner(doc).Run(parts, walk, [&](const Part& part, StepFlags flags) {
        return TableStep(link, command, part, flags);
    });
}

bool EraseImpossible(CWinQTXDoc& doc, bool writeLog) {
    doc.link.result = kResultEraseImpossible;
    theReporter.ReportEraseAll(doc.link.result, {});
    if (writeLog)
        doc.FlushReport(true);
    return false;
}

// A table-driven erase after its readiness check; a failed check leaves the Erase report of
// its result.
bool EraseWhenReady(CWinQTXDoc& doc, std::uint32_t start, std::uint32_t end, bool writeLog,
                    const std::function<bool(bool first)>& erase) {
    bool first = false;
    if (!doc.CheckReadyTable(first, start, end)) {
        theReporter.ReportEraseAll(doc.link.result, {});
        return Flushed(doc, false, writeLog);
    }
    return Flushed(doc, erase(first), writeLog);
}

// "All Erase(OSD)": the ROM area holding the entry's erase address, erased whole under its
// own setting.
bool EraseWholeArea(CWinQTXDoc& doc, std::uint32_t eraseAddress) {
    const std::vector<RomArea>& areas = doc.device.romAreas;
    auto area = std::find_if(areas.begin(), areas.end(), [&](const RomArea& a) {
        return a.start <= eraseAddress && eraseAddress <= a.end;
    });
    if (area == areas.end())
        return EraseImpossible(doc, true);
    bool first = false;
    if (!doc.CheckReadyTable(first, area->start, area->end)) {
        theReporter.ReportEraseAll(doc.link.result, {});
        return Flushed(doc, false, true);
    }
    const Part part{area->start, area->end, area->romType, area->powerFlag};
    const PartWalk walk{
        .switchRule = PartWalk::Switch::Always, .raiseBsel = false, .writeLog = true};
    return DocumentRunner(doc).Run(std::span(&part, 1), walk, [&](const Part&, StepFlags) {
        return doc.link.EraseAllTable(eraseAddress, {!first, true}, part.romType);
    });
}

} // namespace

bool Flushed(CWinQTXDoc& doc, bool ok, bool writeLog) {
    if (writeLog)
        doc.FlushReport(true);
    return ok;
}

bool EndTargetOperation(EndSound sound, bool ok) {
    if (!ok || sound == EndSound::None)
        return ok;
    const CEnvironment& env = Environment();
    const std::string& file = sound == EndSound::Program ? env.programEndWav : env.verifyEndWav;
    std::error_code error;
    if (!EqualNoCase(file, CEnvironment::noSound) && std::filesystem::is_regular_file(file, error))
        UserPort().PlaySound(file, false);
    return true;
}

CPartRunner DocumentRunner(CWinQTXDoc& doc) {
    return CPartRunner(doc.link, [&doc] { doc.FlushReport(true); });
}

bool TableStep(CProgrammer& link, std::uint8_t command, const Part& part, StepFlags flags) {
    if (link.record.optimizationMode != 0)
        return link.SplitCommand(command, part.start, part.end, flags, part.romType);
    switch (command) {
    case kCommandBlank:
        return link.BlankTable(part.start, part.end, flags, part.romType);
    case kCommandRead:
        return link.ReadDeviceTable(part.start, part.end, flags, part.romType);
    case kCommandVerify:
        return link.VerifyTable(part.start, part.end, flags, part.romType);
    default:
        return link.ProgramTable(part.start, part.end, flags, part.romType);
    }
}

AreaListKind AreaKindOf(std::uint8_t command) {
    switch (command) {
    case kCommandBlank:
        return AreaListKind::Blank;
    case kCommandRead:
        return AreaListKind::Read;
    case kCommandVerify:
        return AreaListKind::Verify;
    default:
        return AreaListKind::Program;
    }
}

bool RefuseRange(CWinQTXDoc& doc, std::uint32_t key, std::uint32_t word, std::uint32_t start,
                 std::uint32_t end, bool writeLog) {
    doc.link.result = word;
    theReporter.ReportWithKey(word, key, {0, 0, start, end});
    if (writeLog)
        doc.FlushReport(true);
    return false;
}

// --- readiness and switching ----------------------------------------------------------------

bool CWinQTXDoc::CheckReadyTable(bool& first, std::uint32_t start, std::uint32_t end) {
    first = false;
    if (device.readProtect4bit) {
        std::uint32_t answer = 0;
        if (!link.CheckCode(device.readProtectAddress, device.readProtectBit, answer))
            return false;
    }
    if (device.protectInfoValid && !link.CheckReadProtect(start, end))
        return false;
    if (Environment().firmRewrite) {
        std::string mcuVersion;
        if (!link.BootVersion(link.ExtendedModeByte(0, {true, true}), mcuVersion))
            return false;
        const std::string& name = device.bootDownloadFile;
        if (name.size() > 7 &&
            BootVersionValue(mcuVersion) < BootVersionValue(std::string_view(name).substr(5, 3))) {
            CBootFile boot;
            link.result = LoadBootFile(ProgramFile(name), boot);
            if (!Succeeded(link.result))
                return false;
            if (!link.BootDownload(boot.image, {true, false}))
                return false;
            first = true;
        }
    }
    if (device.idCheckCmd) {
        const bool ok =
            link.SendIdCode(device.idCodeAddress, static_cast<std::uint32_t>(device.idCodeFormat),
                            device.idCode, {!first, false});
        first = true;
        return ok;
    }
    return true;
}

bool CWinQTXDoc::SwitchArea(std::uint32_t start, std::uint32_t end) {
    CWaitCursor wait;
    return qtx::SwitchArea(link, start, end);
}

// --- erase ----------------------------------------------------------------------------------

bool CWinQTXDoc::EraseWhole(std::uint32_t eraseAddress, bool writeLog) {
    CWaitCursor wait;
    if (!device.fromInfoFile)
        return Flushed(*this, link.EraseAll(eraseAddress), writeLog);
    return EraseWhenReady(*this, device.startAddress, device.endAddress, writeLog, [&](bool first) {
        return link.EraseAllTable(eraseAddress, {!first, true}, link.RomTypeAt(eraseAddress));
    });
}

bool CWinQTXDoc::EraseBlockRange(std::uint32_t start, std::uint32_t end, std::uint32_t eraseAddress,
                                 bool writeLog) {
    CWaitCursor wait;
    if (device.fromInfoFile) {
        return EraseWhenReady(*this, start, end, writeLog, [&](bool first) {
            const std::vector<Part> parts = SplitByRomAreas(device, start, end);
            const std::uint32_t romType = parts.empty() ? 0 : parts.front().romType;
            return link.EraseBlockTable(start, end, eraseAddress, romType, {!first, true});
        });
    }
    auto erase = [&](const Part&, StepFlags) { return link.EraseBlock(start, end, eraseAddress); };
    const Part block{start, end, 0, 0};
    if (eraseAddress <= kHighAddressLimit)
        return Flushed(*this, erase(block, {}), writeLog);
    // a block above the 20-bit range is erased under a setting of its own range
    const PartWalk walk{.switchRule = PartWalk::Switch::Always,
                        .raiseBsel = false,
                        .writeLog = writeLog,
                        .switchPauseMs = kBlockSwitchPauseMs};
    return DocumentRunner(*this).Run(std::span(&block, 1), walk, erase);
}

bool CWinQTXDoc::EraseBlocks(std::span<const EraseArea> areas, bool writeLog) {
    CWaitCursor wait;
    if (device.fromInfoFile)
        return EraseImpossible(*this, writeLog);
    return Flushed(*this, link.EraseBlockList(areas), writeLog);
}

bool CWinQTXDoc::EraseRange(std::uint32_t start, std::uint32_t end, bool writeLog) {
    CWaitCursor wait;
    if (!device.fromInfoFile || device.eraseInfo.empty())
        return EraseImpossible(*this, writeLog);
    return EraseWhenReady(*this, start, end, writeLog, [&](bool first) {
        return link.EraseRangeTable(start, end, {!first, false});
    });
}

bool CWinQTXDoc::EraseNamed(const std::string& addresses, bool writeLog) {
    CWaitCursor wait;
    if (!device.fromInfoFile || addresses.empty())
        return EraseImpossible(*this, writeLog);
    return Flushed(*this, link.EraseNamedTable(addresses, {true, true}), writeLog);
}

bool CWinQTXDoc::EraseChoice(std::size_t index) {
    CWaitCursor wait;
    auto outOfList = [&] {
        link.result = kResultParameterError;
        theReporter.ReportEraseAll(link.result, {});
        return Flushed(*this, false, true);
    };
    if (device.fromInfoFile) {
        if (device.eraseInfo.empty())
            return EraseWhole(device.startAddress, true);
        if (index >= device.eraseInfo.size())
            return outOfList();
        const EraseInfoEntry& entry = device.eraseInfo[index];
        switch (entry.kind) {
        case kEraseInfoWhole:
            return EraseWhole(entry.address, true);
        case kEraseInfoRange:
            return EraseRange(entry.rangeStart, entry.rangeEnd, true);
        case kEraseInfoNamed:
            return EraseNamed(entry.rangeName, true);
        case kEraseInfoWholeOsd:
            return EraseWholeArea(*this, entry.address);
        case kEraseInfoBlock:
            return EraseBlockRange(entry.start, entry.end, entry.address, true);
        default:
            return EraseImpossible(*this, true);
        }
    }
    if (device.eraseAreas.empty())
        return EraseWhole(device.startAddress, true);
    if (index >= device.eraseAreas.size())
        return outOfList();
    const EraseArea choice = device.eraseAreas[index];
    link.SelectBlockAttribute(choice.start);
    if (choice.rangeText != kWholeEraseText)
        return EraseBlockRange(choice.start, choice.end, choice.extra, true);
    if (device.eraseOption2)
        return EraseBlocks(device.eraseAreas, true);
    return EraseWhole(choice.start, true);
}

// --- blank, read, verify, program -----------------------------------------------------------

bool CWinQTXDoc::BlankCheck(std::uint32_t start, std::uint32_t end, bool writeLog) {
    CWaitCursor wait;
    bool sent = false;
    return EndTargetOperation(EndSound::None,
                              RunTargetCommand(*this, kCommandBlank, start, end, writeLog, sent));
}

bool CWinQTXDoc::ReadTarget(std::uint32_t start, std::uint32_t end, bool writeLog) {
    CWaitCursor wait;
    bool sent = false;
    const bool ok = RunTargetCommand(*this, kCommandRead, start, end, writeLog, sent);
    if (sent) // the box's RAM may hold new data even when a part failed
        UpdateAllViews(kHintRamChanged);
    return EndTargetOperation(EndSound::None, ok);
}

bool CWinQTXDoc::VerifyTarget(std::uint32_t start, std::uint32_t end, bool writeLog) {
    CWaitCursor wait;
    bool sent = false;
    const bool ok = RunTargetCommand(*this, kCommandVerify, start, end, writeLog, sent) &&
                    WriteFollowUps(1, start, end, true, writeLog);
    return EndTargetOperation(EndSound::Verify, ok);
}

bool CWinQTXDoc::ProgramTarget(std::uint32_t start, std::uint32_t end, bool writeLog) {
    CWaitCursor wait;
    bool sent = false;
    const bool ok = RunTargetCommand(*this, kCommandProgram, start, end, writeLog, sent) &&
                    WriteFollowUps(0, start, end, true, writeLog);
    return EndTargetOperation(EndSound::Program, ok);
}

} // namespace qtx
