// The programmer's steps of the batch macro: area settings, erases, block locks.
#include "platform/clock.h"
#include "programmer/programmer.h"
#include "report/reporttables.h"

#include <vector>

namespace qtx {
namespace {

constexpr std::uint32_t kBatchBlockPauseMs = 500;
constexpr std::uint32_t kTypeErase = kCommandErase;
constexpr std::uint32_t kTypeRead = kCommandRead;
constexpr std::uint32_t kTypeProgram = kCommandProgram;
constexpr std::uint32_t kTypeEraseWhole = kReportEraseAll;
constexpr std::uint32_t kTypeBlockRead = kReportBlockRead;
constexpr std::uint32_t kTypeBlockWrite = kReportBlockWrite;
constexpr std::uint32_t kTypeBpv = kReportMacroBpv;
constexpr std::uint32_t kTypeEpv = kReportMacroEpv;

constexpr const char* kNoBlockText = " The address appointment is not correct.";

bool InRange(const EraseArea& entry, std::uint32_t start, std::uint32_t end) {
    return entry.end >= start && entry.start <= end;
}

template <typename List> auto EntriesInRange(List& list, std::uint32_t start, std::uint32_t end) {
    std::vector<decltype(&list[0])> entries;
    for (auto& entry : list)
        if (InRange(entry, start, end))
            entries.push_back(&entry);
    return entries;
}

void Join(std::string& text, std::string_view step) {
    if (!text.empty())
        text += "\n";
    text += step;
}

bool IsEraseMacro(std::uint32_t type) {
    return type >= kReportMacroEbpv && type <= kTypeEpv;
}

// A copy of the list with no lock choice: the macro erases its blocks but writes no lock bit.
std::vector<EraseArea> WithoutChoices(std::span<const EraseArea> list) {
    std::vector<EraseArea> copy(list.begin(), list.end());
    for (EraseArea& entry : copy)
        entry.selected = 0;
    return copy;
}

// Runs step over the entries one after the other: the first with the first flag, the last
// with the last flag, 500 ms after each success; the first failure ends the walk.
template <typename Entry, typename StepFn>
bool WalkBlocks(const std::vector<Entry*>& entries, std::string& text, StepFlags flags,
                StepFn step) {
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const StepFlags f{flags.first && i == 0, flags.last && i + 1 == entries.size()};
        const bool ok = step(*entries[i], f);
        Join(text, theReporter.text);
        if (!ok)
            return false;
        Clock().Sleep(kBatchBlockPauseMs);
    }
    return true;
}

// No block of the list lies in the range: nothing to work on is a failure of its own.
bool NoBlock(CProgrammer& link, std::string& text) {
    link.result = kResultParameterError;
    theReporter.Clear();
    theReporter.code = link.result;
    theReporter.error = kNoBlockText;
    text = kNoBlockText;
    return false;
}

} // namespace

// --- block routines -------------------------------------------------------------------------

bool CProgrammer::EraseOverlapping(std::uint32_t start, std::uint32_t end,
                                   std::span<const EraseArea> list, std::string& text,
                                   StepFlags flags) {
    text.clear();
    const auto entries = EntriesInRange(list, start, end);
    if (entries.empty())
        return NoBlock(*this, text);
    return WalkBlocks(entries, text, flags, [&](const EraseArea& e, StepFlags f) {
        return EraseBlock(e.start, e.end, e.extra, f);
    });
}

bool CProgrammer::WriteBlockLocks(std::uint32_t start, std::uint32_t end,
                                  std::span<const EraseArea> list, std::string& text, bool all,
                                  StepFlags flags) {
    text.clear();
    auto entries = EntriesInRange(list, start, end);
    if (entries.empty())
        return NoBlock(*this, text);
    if (!all)
        std::erase_if(entries, [](const EraseArea* e) { return !e->selected; });
    if (entries.empty()) {
        result = kResultOk;
        theReporter.ReportBare(kReportBlockUnset);
        text = theReporter.text + "\n";
        return true;
    }
    return WalkBlocks(entries, text, flags, [&](const EraseArea& e, StepFlags f) {
        return BlockSet(e.start, e.end, e.extra, f);
    });
}

bool CProgrammer::ReadBlockStates(std::uint32_t start, std::uint32_t end,
                                  std::vector<EraseArea>& list, std::string& text,
                                  StepFlags flags) {
    text.clear();
    const auto entries = EntriesInRange(list, start, end);
    if (entries.empty())
        return NoBlock(*this, text);
    return WalkBlocks(entries, text, flags, [&](EraseArea& e, StepFlags f) {
        std::uint8_t lockByte = 0xFF;
        if (!BlockRead(e.start, e.end, e.extra, lockByte, f))
            return false;
        for (EraseArea& same : list)
            if (same.code == e.code)
                same.selected = lockByte;
        return true;
    });
}

void CProgrammer::SetLockTypeForBlocks(bool include) {
    std::uint8_t& lockType = record.lockType;
    if (include && (lockType == 0 || lockType == 8))
        lockType |= 1;
    else if (!include && (lockType == 1 || lockType == 9))
        lockType &= ~1u;
}

// --- steps ----------------------------------------------------------------------------------

namespace {

using CMacroSequence = bool (CProgrammer::*)(std::uint32_t, std::uint32_t,
                                             std::span<const EraseArea>, StepFlags);
constexpr CMacroSequence kMacros[] = {&CProgrammer::RunBPV, &CProgrammer::RunBP,
                                      &CProgrammer::RunPV,  &CProgrammer::RunEBPV,
                                      &CProgrammer::RunEBP, &CProgrammer::RunEPV};

} // namespace

bool CProgrammer::BatchStep(std::uint32_t type, std::uint32_t start, std::uint32_t end,
                            std::vector<EraseArea>* list, StepFlags flags) {
    const std::span<const EraseArea> blocks =
        list ? std::span<const EraseArea>(*list) : std::span<const EraseArea>();
    std::string text;
    auto withText = [&](bool ok) {
        theReporter.text = text;
        return ok;
    };
    switch (type) {
    case kCommandBlank:
        return Blank(start, end, flags);
    case kTypeRead: {
        const bool ok = ReadDevice(start, end, flags);
        if (ramChanged)
            ramChanged();
        return ok;
    }
    case kCommandVerify:
        return Verify(start, end, flags);
    case kTypeErase:
        return withText(EraseOverlapping(start, end, blocks, text, flags));
    case kTypeProgram:
        return Program(start, end, flags);
    case kTypeEraseWhole:
        return EraseAll(start, flags);
    case kTypeBlockRead: {
        std::vector<EraseArea> none;
        return withText(ReadBlockStates(start, end, list ? *list : none, text, flags));
    }
    case kTypeBlockWrite:
        return withText(WriteBlockLocks(start, end, blocks, text, false, flags));
    default:
        break;
    }
    if (type >= kTypeBpv && type <= kTypeEpv)
        return (this->*kMacros[type - kTypeBpv])(start, end, blocks, flags);
    return Fail(kResultParameterError);
}

bool CProgrammer::BatchStepArea(std::uint32_t type, std::uint32_t start, std::uint32_t end,
                                std::vector<EraseArea>& list, StepFlags flags, bool include) {
    std::string text;
    // "then" a block routine: it runs after a success when the lock bits take part
    auto then = [&](bool ok, auto routine) {
        if (!ok || !include)
            return ok;
        const std::string before = theReporter.text;
        ok = routine();
        theReporter.text = before + "\n" + text;
        return ok;
    };
    auto writeLocks = [&] { return WriteBlockLocks(start, end, list, text, false, flags); };
    switch (type) {
    case kTypeRead: {
        const bool ok = ReadDevice(start, end, flags);
        if (ramChanged)
            ramChanged();
        return then(ok, [&] { return ReadBlockStates(start, end, list, text, flags); });
    }
    case kTypeProgram:
        return then(Program(start, end, flags), writeLocks);
    case kCommandBlank:
    case kCommandVerify:
    case kTypeErase:
    case kTypeEraseWhole:
    case kTypeBlockRead:
    case kTypeBlockWrite:
        return BatchStep(type, start, end, &list, flags);
    default:
        break;
    }
    if (type >= kTypeBpv && type < kReportMacroEbpv)
        return then((this->*kMacros[type - kTypeBpv])(start, end, {}, {true, true}), writeLocks);
    if (IsEraseMacro(type)) {
        std::string eraseText;
        if (!EraseOverlapping(start, end, list, eraseText, flags)) {
            theReporter.text = eraseText;
            return false;
        }
        const bool ok = (this->*kMacros[type - kReportMacroEbpv])(start, end, {}, {true, true});
        theReporter.text = eraseText + "\n" + theReporter.text;
        return then(ok, writeLocks);
    }
    return Fail(kResultParameterError);
}

// --- the two forms --------------------------------------------------------------------------

bool CProgrammer::RunBatchMap(std::uint32_t type, bool include, std::uint32_t bootStart,
                              std::uint32_t bootEnd, std::uint32_t normalStart,
                              std::uint32_t normalEnd) {
    std::string text;
    const bool withLists = include || type == kTypeErase || type == kTypeBlockRead ||
                           type == kTypeBlockWrite || IsEraseMacro(type);
    const bool setsLockType = type == kTypeErase || IsEraseMacro(type);
    // The area phase: its header, the step, then the block step when one follows.
    auto phase = [&](std::uint32_t start, std::uint32_t end, std::optional<AreaMap>& map,
                     const char* areaHeader) {
        text += std::string("\n") + areaHeader + "\n";
        std::vector<EraseArea>* list = withLists && map ? &map->eraseAreas : nullptr;
        // an E macro erases the area's blocks; it writes lock bits only with the information
        std::vector<EraseArea> eraseOnly;
        if (list && IsEraseMacro(type) && !include) {
            eraseOnly = WithoutChoices(*list);
            list = &eraseOnly;
        }
        std::size_t inRange = 0;
        std::size_t chosen = 0;
        if (list)
            for (const EraseArea* e : EntriesInRange(*list, start, end)) {
                ++inRange;
                chosen += e->selected != 0;
            }
        const bool blockStep =
            include && ((type == kTypeRead && inRange > 0) || (type == kTypeProgram && chosen > 0));
        const StepFlags flags{true, !blockStep};
        const bool ok = type == kTypeErase && !record.blockSetCmd
                            ? BatchStep(kTypeEraseWhole, record.startAddress, 0, nullptr, flags)
                            : BatchStep(type, start, end, list, flags);
        text += theReporter.text;
        if (!ok || !blockStep)
            return ok;
        Clock().Sleep(kBatchBlockPauseMs);
        std::string blockText;
        const bool blocksOk =
            type == kTypeProgram
                ? WriteBlockLocks(start, end, *list, blockText, false, {false, true})
                : ReadBlockStates(start, end, *list, blockText, {false, true});
        text += "\n" + blockText;
        return blocksOk;
    };

    const std::uint8_t ownLockType = record.lockType;
    bool ok = false;
    record.SaveOwnRange();
    // a missing map would leave the device's own range, and an Erase would take it all
    if (!record.ApplyBootMap()) {
        result = kResultParameterError;
    } else {
        if (setsLockType)
            SetLockTypeForBlocks(include);
        if (RestoreDevice() && phase(bootStart, bootEnd, record.bootAreaMap, " [BOOT Area]")) {
            if (!record.ApplyNormalMap()) {
                result = kResultParameterError;
            } else {
                if (type == kTypeErase)
                    SetLockTypeForBlocks(include);
                ok = RestoreDevice() &&
                     phase(normalStart, normalEnd, record.normalAreaMap, " [NORMAL Area]");
            }
        }
    }
    const std::uint32_t outcome = result;
    const std::string failure = theReporter.error;
    record.RestoreOwnRange();
    // the user's lock type holds again for the closing MCU Set and everything after it
    record.lockType = ownLockType;
    RestoreDevice(); // the macro's outcome stands
    theReporter.error = failure;
    result = outcome;
    if (text.empty())
        text = CResultReporter::FailureText(result);
    theReporter.ReportBatchedMacro(result, type, include, std::nullopt, {bootStart, bootEnd},
                                   {normalStart, normalEnd}, text);
    return ok;
}

bool CProgrammer::RunBatchAreas(std::uint32_t type, bool include, std::uint32_t blockAStart,
                                std::uint32_t blockAEnd, std::uint32_t bootStart,
                                std::uint32_t bootEnd, std::uint32_t normalStart,
                                std::uint32_t normalEnd) {
    struct Phase {
        AreaInfo& area;
        std::uint32_t start;
        std::uint32_t end;
        const char* header;
    };
    std::vector<Phase> phases;
    if (record.blockAAreaLoaded)
        phases.push_back({record.blockAArea, blockAStart, blockAEnd, " [Block A Area]\n"});
    phases.push_back({record.bootArea, bootStart, bootEnd, "\n [BOOT Area]\n"});
    phases.push_back({record.normalArea, normalStart, normalEnd, "\n [NORMAL Area]\n"});

    std::string text = "\n";
    record.SaveOwnRange();
    std::vector<std::vector<EraseArea>> lists;
    for (const Phase& p : phases)
        lists.push_back(p.area.blocks);
    for (std::size_t i = 0; i < phases.size(); ++i) {
        const Phase& p = phases[i];
        record.ApplyRange(p.area);
        if (!RestoreDevice())
            break;
        std::uint32_t start = p.start;
        std::uint32_t end = p.end;
        if (start <= end && p.area.indexStart <= start && end <= p.area.indexEnd) {
            start = start - p.area.indexStart + p.area.start;
            end = p.area.end - (p.area.indexEnd - end);
        }
        const bool ok = BatchStepArea(type, start, end, lists[i], {true, true}, include);
        text += p.header + theReporter.text;
        if (!ok)
            break;
        if ((type == kTypeRead && include) || type == kTypeBlockRead)
            p.area.blocks = lists[i];
    }
    const std::uint32_t outcome = result;
    const std::string failure = theReporter.error;
    record.RestoreOwnRange();
    RestoreDevice();
    theReporter.error = failure;
    result = outcome;
    const std::optional<AddressRange> blockA =
        record.blockAAreaLoaded ? std::optional<AddressRange>({blockAStart, blockAEnd})
                                     : std::nullopt;
    theReporter.ReportBatchedMacro(result, type, include, blockA, {bootStart, bootEnd},
                                   {normalStart, normalEnd}, text);
    return true;
}

} // namespace qtx
