// The document's macros on basic and table-driven devices, and their follow-up writes.
#include "document/operationsupport.h"
#include "platform/clock.h"
#include "platform/userport.h"
#include "report/results.h"

#include <algorithm>
#include <array>

namespace qtx {
namespace {

// Runs a blank check, program and verify in a fixed combination over an address range, with an
// optional erase in front. Each public method hands a constant MacroForm to RunMacro, which takes
// the table-driven or the basic path by device.fromInfoFile. Both paths split the range into parts
// and let a part runner walk them. The outcome of the latest step lives in doc.link and the shared
// reporter, so it has to be flushed or saved before a later device call replaces it. Follow-up
// writes come only after a successful macro.
constexpr std::uint32_t kTableStepPauseMs = 50;

using CSequence = bool (CProgrammer::*)(std::uint32_t, std::uint32_t, std::span<const EraseArea>,
                                        StepFlags);

struct MacroForm {
    std::uint32_t key; // report key with the range
    bool erase;
    // Read only by the table-driven path. A full list of three has no ending 0.
    std::array<std::uint8_t, 3> phases; // 0 ends the list
    CSequence sequence;                 // basic family
    EndSound sound;
};

constexpr MacroForm kBPV{0x100,
                         false,
                         {kCommandBlank, kCommandProgram, kCommandVerify},
                         &CProgrammer::RunBPV,
                         EndSound::Verify};
constexpr MacroForm kBP{
    0x101, false, {kCommandBlank, kCommandProgram}, &CProgrammer::RunBP, EndSound::Program};
constexpr MacroForm kPV{
    0x102, false, {kCommandProgram, kCommandVerify}, &CProgrammer::RunPV, EndSound::Verify};
// Erase is no phase of its own: the flag makes each path run it separately, so the phases are
// those of the form without erase.
constexpr MacroForm kEBPV{0x103, true, kBPV.phases, &CProgrammer::RunBPV, EndSound::Verify};
constexpr MacroForm kEBP{0x104, true, kBP.phases, &CProgrammer::RunBP, EndSound::Program};
constexpr MacroForm kEPV{0x105, true, kPV.phases, &CProgrammer::RunPV, EndSound::Verify};

std::size_t PhaseCount(const MacroForm& macro) {
    std::size_t n = 0;
    // The size test has to come first, since kBPV fills all three slots. kBP leaves the third at 0
    // and counts 2.
    while (n < macro.phases.size() && macro.phases[n] != 0)
        ++n;
    return n;
}

bool Overlaps(std::uint32_t first, std::uint32_t last, std::uint32_t start, std::uint32_t end) {
    // Both ends are inclusive: 0x100..0x1FF and 0x1FF..0x300 share one address and overlap.
    return first <= end && start <= last;
}

// The erase before a basic E macro's sequences, by the record's first matching rule.
bool BasicMacroErase(CWinQTXDoc& doc, std::uint32_t start, std::uint32_t end, bool writeLog) {
    CProgrammer& link = doc.link;
    CMcuInfo& device = doc.device;
    // Passes ok through unchanged, so a return can flush the report of the call made in its
    // argument.
    auto flushed = [&](bool ok) {
        if (writeLog)
            doc.FlushReport(true);
        return ok;
    };
    const auto& table = device.blockTable;
    if (device.blockTableMode && !table.empty() && table[0].first <= start && end <= table[0].last)
        return true; // the block is erased with its part
    const std::vector<EraseArea>& choices = device.eraseAreas;
    if (device.eraseOption1 && !choices.empty()) {
        link.SelectBlockAttribute(start);
        return flushed(link.EraseBlock(choices[0].start, choices[0].end, choices[0].extra));
    }
    if (device.eraseOption2) {
        link.SelectBlockAttribute(start);
        return flushed(link.EraseBlockList(choices));
    }
    bool erased = false;
    if (choices.size() > 1) {
        for (const EraseArea& choice : choices) {
            // Only the leading whole-erase entries count; the first entry with another text ends
            // the walk, even if later ones match.
            if (choice.rangeText != kWholeEraseText)
                break;
            if (!Overlaps(choice.start, choice.end, start, end))
                continue;
            link.SelectBlockAttribute(choice.start);
            erased = true;
            if (!flushed(link.EraseAll(choice.start)))
                return false;
        }
    }
    if (erased)
        return true;
    // nothing erased by the walk: never blank-check and program an unerased device
    link.SelectBlockAttribute(start);
    return flushed(link.EraseAll(device.startAddress));
}

bool BasicMacro(CWinQTXDoc& doc, const MacroForm& macro, std::uint32_t start, std::uint32_t end,
                bool writeLog) {
    CProgrammer& link = doc.link;
    CMcuInfo& device = doc.device;
    auto flushed = [&](bool ok) {
        if (writeLog)
            doc.FlushReport(true);
        return ok;
    };
    // A refused range still has its report written before the macro ends.
    if (!link.CheckMacroRange(macro.key, start, end))
        return flushed(false);
    const std::vector<Part> parts = SplitByRomAreas(device, start, end);
    // Run returns true for an empty list, so without this a range outside every ROM area would
    // pass as a success.
    if (parts.empty()) {
        link.result = kResultStartOutOfRange;
        theReporter.ReportMacro(link.result, macro.key, start, end, {}, device, {});
        return flushed(false);
    }
    // No flush here: each failing path of BasicMacroErase has already written its report.
    if (macro.erase && !BasicMacroErase(doc, start, end, writeLog))
        return false;
    const PartWalk walk{.writeLog = writeLog};
    return DocumentRunner(doc).Run(parts, walk, [&](const Part& part, StepFlags) {
        const auto& table = device.blockTable;
        // Erased inside the step because Run has by then switched to the part's area, if the part
        // needs it.
        if (macro.erase && device.blockTableMode && !table.empty() &&
            Overlaps(table[0].first, table[0].last, part.start, part.end)) {
            if (!link.EraseBlock(table[0].first, table[0].last, table[0].extra))
                return false; // the walk writes the failure
            // Run flushes once, after the step returns, so the erase's report is written here,
            // ahead of the sequence's.
            flushed(true);
        }
        // Both flags are set whatever the part's position, so the walk's own flags are ignored.
        return (link.*macro.sequence)(part.start, part.end, {}, {true, true});
    });
}

bool TableMacro(CWinQTXDoc& doc, const MacroForm& macro, std::uint32_t start, std::uint32_t end,
                bool writeLog) {
    CProgrammer& link = doc.link;
    CMcuInfo& device = doc.device;
    std::vector<MacroStep> steps;
    auto flushed = [&](bool ok) {
        if (writeLog)
            doc.FlushReport(true);
        return ok;
    };
    // Ends the macro with one report that lists the steps gathered so far, and turns the result
    // word into the return value.
    auto report = [&](std::uint32_t word, const Defect& defect) {
        link.result = word;
        theReporter.ReportMacro(word, macro.key, start, end, steps, device, defect);
        return flushed(Succeeded(word));
    };
    if (!link.CheckRangeTable(kCommandProgram, start, end))
        return report(link.result, {});
    const std::size_t phases = PhaseCount(macro);
    // one step of a part, written and followed by its pause
    auto step = [&](std::uint8_t command, const Part& part, StepFlags flags, bool flush) {
        const bool ok = TableStep(link, command, part, flags);
        // Taken straight after TableStep and also on failure, so the macro report includes the
        // step that stopped it.
        steps.push_back(link.lastStep);
        if (flush)
            flushed(ok);
        Clock().Sleep(kTableStepPauseMs);
        return ok;
    };
    PartWalk walk{
        .switchRule = PartWalk::Switch::ByPowerFlag, .raiseBsel = false, .writeLog = writeLog};
    bool ok = true;
    bool first = false;
    if (macro.erase) {
        if (!doc.CheckReadyTable(first, start, end))
            return report(link.result, {});
        // Without erase info the whole device is erased from its start address, otherwise only
        // start..end.
        const bool erased = device.eraseInfo.empty()
                                ? link.EraseAllTable(device.startAddress, {!first, true},
                                                     link.RomTypeAt(device.startAddress))
                                : link.EraseRangeTable(start, end, {!first, false});
        // A failed erase ends the macro with the erase's own report; no macro report follows.
        if (!flushed(erased))
            return false;
        // the erase opened the sequence; each ROM part runs every phase in turn
        walk.first = false;
        // Several steps run per part here, so each flushes itself; Run would write only once,
        // after the last of them.
        walk.flushSteps = false;
        ok = DocumentRunner(doc).Run(
            SplitByRomAreas(device, start, end), walk, [&](const Part& part, StepFlags flags) {
                // With kEBPV and two parts that need no switch, six steps run: none carries the
                // first flag and only the sixth carries the last flag. On a switched part Run sets
                // flags.first again, and phase 0 takes it.
                for (std::size_t i = 0; i < phases; ++i)
                    if (!step(macro.phases[i], part,
                              {flags.first && i == 0, flags.last && i + 1 == phases}, writeLog))
                        return false;
                return true;
            });
    } else {
        walk.partPauseMs = 0; // the step pauses itself
        // Here a phase covers all its parts before the next begins, because each command has its
        // own area list. Two parts under kBP run blank, blank, program, program; the erase form
        // runs blank, program, blank, program.
        for (std::size_t i = 0; i < phases && ok; ++i) {
            const std::uint8_t command = macro.phases[i];
            if (!doc.CheckReadyTable(first, start, end)) {
                ok = false;
                break;
            }
            walk.first = !first;
            ok = DocumentRunner(doc).Run(SplitByAreaList(device, AreaKindOf(command), start, end),
                                         walk, [&](const Part& part, StepFlags flags) {
                                             return step(command, part, flags, false);
                                         });
        }
    }
    // Saved before Restore, whose device call can replace the result.
    const std::uint32_t outcome = link.result;
    const Defect defect = link.lastDefect;
    // Restore runs in every case, but its failure becomes the outcome only when the macro itself
    // had succeeded; an earlier error is kept.
    if (!DocumentRunner(doc).Restore(walk) && Succeeded(outcome))
        return report(link.result, {});
    return report(outcome, defect);
}

bool RunMacro(CWinQTXDoc& doc, const MacroForm& macro, std::uint32_t start, std::uint32_t end,
              bool writeLog) {
    CWaitCursor wait;
    // Decides whether the follow-ups may write the checksum: kBP and kEBP have no verify phase and
    // so never do.
    const bool verifies = std::find(macro.phases.begin(), macro.phases.end(), kCommandVerify) !=
                          macro.phases.end();
    const bool ok = (doc.device.fromInfoFile ? TableMacro(doc, macro, start, end, writeLog)
                                             : BasicMacro(doc, macro, start, end, writeLog)) &&
                    doc.WriteFollowUps(2, start, end, verifies, writeLog);
    return EndTargetOperation(macro.sound, ok);
}

} // namespace

bool CWinQTXDoc::MacroBPV(std::uint32_t start, std::uint32_t end, bool writeLog) {
    return RunMacro(*this, kBPV, start, end, writeLog);
}

bool CWinQTXDoc::MacroBP(std::uint32_t start, std::uint32_t end, bool writeLog) {
    return RunMacro(*this, kBP, start, end, writeLog);
}

bool CWinQTXDoc::MacroPV(std::uint32_t start, std::uint32_t end, bool writeLog) {
    return RunMacro(*this, kPV, start, end, writeLog);
}

bool CWinQTXDoc::MacroEBPV(std::uint32_t start, std::uint32_t end, bool writeLog) {
    return RunMacro(*this, kEBPV, start, end, writeLog);
}

bool CWinQTXDoc::MacroEBP(std::uint32_t start, std::uint32_t end, bool writeLog) {
    return RunMacro(*this, kEBP, start, end, writeLog);
}

bool CWinQTXDoc::MacroEPV(std::uint32_t start, std::uint32_t end, bool writeLog) {
    return RunMacro(*this, kEPV, start, end, writeLog);
}

} // namespace qtx
