// The programmer's steps of the macros (erase, blank, program, verify) as the box runs them.
#include "programmer/programmer.h"

#include "platform/clock.h"

#include <algorithm>
#include <array>

namespace qtx {
namespace {

constexpr std::uint32_t kMacroStepPauseMs = 500;
constexpr std::uint32_t kMacroKeyBase = 0x100; // B.P.V.; B.P. and P.V. follow

enum class Step { None, Erase, Blank, Program, BlockSets, Verify };

struct SequenceStep {
    Step step = Step::None;
    bool pauseAfter = false;
};

// The steps of B.P.V., B.P., P.V. and their E forms in order, with the pauses between
// them (Block Set steps pause after each block themselves).
constexpr std::array<std::array<SequenceStep, 5>, 6> kSequences{{
    {{{Step::Blank, true}, {Step::Program, true}, {Step::BlockSets}, {Step::Verify}}},
    {{{Step::Blank, true}, {Step::Program}, {Step::BlockSets}}},
    {{{Step::Program, true}, {Step::BlockSets}, {Step::Verify}}},
    {{{Step::Erase, true},
      {Step::Blank, true},
      {Step::Program, true},
      {Step::BlockSets},
      {Step::Verify}}},
    {{{Step::Erase, true}, {Step::Blank, true}, {Step::Program}, {Step::BlockSets}}},
    {{{Step::Erase, true}, {Step::Program, true}, {Step::BlockSets}, {Step::Verify}}},
}};

std::vector<const EraseArea*> ChosenBlocks(std::span<const EraseArea> blocks, std::uint32_t start,
                                           std::uint32_t end) {
    std::vector<const EraseArea*> chosen;
    for (const EraseArea& block : blocks)
        if (block.selected && block.start <= end && start <= block.end)
            chosen.push_back(&block);
    return chosen;
}

} // namespace

bool CProgrammer::BlockSetSteps(std::uint32_t start, std::uint32_t end,
                                std::span<const EraseArea> blocks, bool last,
                                std::vector<MacroStep>& steps) {
    const std::vector<const EraseArea*> chosen = ChosenBlocks(blocks, start, end);
    for (std::size_t i = 0; i < chosen.size(); ++i) {
        const EraseArea& block = *chosen[i];
        const bool ok =
            BlockSet(block.start, block.end, block.extra, {false, last && i + 1 == chosen.size()});
        steps.push_back(lastStep);
        if (!ok)
            return false;
        Clock().Sleep(kMacroStepPauseMs);
    }
    return true;
}

bool CProgrammer::RunBPV(std::uint32_t start, std::uint32_t end, std::span<const EraseArea> blocks,
                         StepFlags flags) {
    return RunMacro(MacroKind::BPV, start, end, blocks, flags);
}

bool CProgrammer::RunBP(std::uint32_t start, std::uint32_t end, std::span<const EraseArea> blocks,
                        StepFlags flags) {
    return RunMacro(MacroKind::BP, start, end, blocks, flags);
}

bool CProgrammer::RunPV(std::uint32_t start, std::uint32_t end, std::span<const EraseArea> blocks,
                        StepFlags flags) {
    return RunMacro(MacroKind::PV, start, end, blocks, flags);
}

bool CProgrammer::RunEBPV(std::uint32_t start, std::uint32_t end, std::span<const EraseArea> blocks,
                          StepFlags flags) {
    return RunMacro(MacroKind::EBPV, start, end, blocks, flags);
}

bool CProgrammer::RunEBP(std::uint32_t start, std::uint32_t end, std::span<const EraseArea> blocks,
                         StepFlags flags) {
    return RunMacro(MacroKind::EBP, start, end, blocks, flags);
}

bool CProgrammer::RunEPV(std::uint32_t start, std::uint32_t end, std::span<const EraseArea> blocks,
                         StepFlags flags) {
    return RunMacro(MacroKind::EPV, start, end, blocks, flags);
}

bool CProgrammer::MacroErase(std::uint32_t start, std::uint32_t end,
                             std::span<const EraseArea> blocks, StepFlags flags) {
    if (record.blockSetCmd) {
        std::string text;
        const bool ok = EraseOverlapping(start, end, blocks, text, flags);
        theReporter.text = text;
        return ok;
    }
    if (record.eraseOption2)
        return EraseBlockList(record.eraseAreas, flags);
    return EraseAll(record.startAddress, flags);
}

bool CProgrammer::RunMacro(MacroKind kind, std::uint32_t start, std::uint32_t end,
                           std::span<const EraseArea> blocks, StepFlags flags) {
    const auto index = static_cast<std::size_t>(kind);
    const std::uint32_t key = kMacroKeyBase + static_cast<std::uint32_t>(index);
    std::vector<MacroStep> steps;
    auto sendId = [&] {
        if (!record.idRequired || !record.idStepPending)
            return true;
        if (!SendIdCode(record.idCodeAddress, static_cast<std::uint32_t>(record.idCodeFormat),
                        record.idCode, {true, true}))
            return false; // SendIdCode left the Secret Code report
        flags.first = false;
        return true;
    };
    // the E forms collate the ID before they ask about its area
    const bool erases = kind >= MacroKind::EBPV;
    if (erases && !sendId())
        return false;
    // false only when the user cancelled; the macro then reports the forced end at once
    const bool goOn = CheckIdArea(start, end);
    if (goOn && !erases && !sendId())
        return false;
    record.idStepPending = false;
    if (goOn) {
        const auto& sequence = kSequences[index];
        const bool blockSteps = !ChosenBlocks(blocks, start, end).empty();
        auto runs = [&](const SequenceStep& s) {
            return s.step != Step::None && (s.step != Step::BlockSets || blockSteps);
        };
        StepFlags step{flags.first, false};
        for (auto it = sequence.begin(); it != sequence.end(); ++it) {
            if (!runs(*it))
                continue;
            // the last step that runs closes the sequence
            step.last = flags.last && std::none_of(it + 1, sequence.end(), runs);
            bool ok = true;
            switch (it->step) {
            case Step::Erase: {
                CStopwatch watch(record.showTime);
                ok = MacroErase(start, end, blocks, step);
                steps.push_back(MacroStep{kReportEraseAll, watch.Elapsed()});
                break;
            }
            case Step::Blank:
                ok = Blank(start, end, step);
                break;
            case Step::Program:
                ok = Program(start, end, step);
                break;
            case Step::Verify:
                ok = Verify(start, end, step);
                break;
            case Step::BlockSets:
                ok = BlockSetSteps(start, end, blocks, step.last, steps);
                break;
            case Step::None:
                break;
            }
            if (it->step != Step::BlockSets && it->step != Step::Erase)
                steps.push_back(lastStep);
            if (!ok)
                break;
            step.first = false;
            if (it->pauseAfter)
                Clock().Sleep(kMacroStepPauseMs);
        }
    }
    theReporter.ReportMacro(result, key, start, end, steps, record, lastDefect);
    record.idStepPending = true;
    return Succeeded(result);
}

} // namespace qtx
