/*
 * Runs one step over a list of parts, switching the box to a part's address range beforehand where
 * the walk's rule asks for it and restoring the device setting afterwards. Each switch and restore
 * can overwrite the shared reporter and result, so the step's own outcome is copied and put back
 * around them. The first failure ends the run; an empty list succeeds.
 */
#include "device/partrunner.h"

#include "platform/clock.h"

namespace qtx {
namespace {

// The outcome of a step, put back after the MCU Set that follows it.
struct CKeptReport {
    explicit CKeptReport(const CProgrammer& programmer)
        : report(theReporter), result(programmer.result) {}
    void PutBack(CProgrammer& programmer) const {
        theReporter = report;
        programmer.result = result;
    }
    CResultReporter report;
    std::uint32_t result;
};

bool NeedsSwitch(const CPart& part, const CPartWalk& walk) {
    switch (walk.switchRule) {
    case CPartWalk::Switch::ByAreaType:
        return part.romType != 0;
    case CPartWalk::Switch::ByPowerFlag:
        return part.powerFlag != 0;
    case CPartWalk::Switch::Always:
        break;
    }
    return true;
}

} // namespace

bool SwitchArea(CProgrammer& programmer, std::uint32_t start, std::uint32_t end) {
    CDeviceSetting setting = programmer.OwnSetting();
    setting.start = start;
    setting.end = end;
    return programmer.SetDevice(setting);
}

bool CPartRunner::Restore(const CPartWalk& walk) {
    // A failed restore is tried once more before it counts.
    if (programmer.RestoreDevice() || programmer.RestoreDevice())
        return true;
    if (walk.writeLog)
        flush();
    return false;
}

bool CPartRunner::Run(std::span<const CPart> parts, const CPartWalk& walk, const CStep& step) {
    CMcuInfo& record = programmer.record;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const CPart& part = parts[i];
        const bool final = i + 1 == parts.size();
        CStepFlags flags{i == 0 && walk.first, final && walk.last};
        const bool switched = NeedsSwitch(part, walk);
        const std::uint8_t bsel = record.bselOutput;
        if (switched) {
            if (walk.raiseBsel)
                record.bselOutput = 1;
            if (!SwitchArea(programmer, part.start, part.end)) {
                // Taken before Restore, so the caller sees why the switch failed and not how the
                // restore went.
                const CKeptReport failure(programmer);
                record.bselOutput = bsel;
                Restore(walk);
                failure.PutBack(programmer);
                if (walk.writeLog)
                    flush();
                return false;
            }
            if (walk.switchPauseMs != 0)
                Clock().Sleep(walk.switchPauseMs);
            if (walk.switchRule == CPartWalk::Switch::ByPowerFlag)
                flags.first = true; // the switch opened the box's sequence again
        }
        const bool ok = step(part, flags);
        // With finalReportOnly, a successful part before the last stays silent; a failed one is
        // still flushed.
        if (walk.flushSteps && walk.writeLog && (!ok || final || !walk.finalReportOnly))
            flush();
        if (switched) {
            const CKeptReport outcome(programmer);
            record.bselOutput = bsel;
            // A failed restore after a good step ends the run with the restore's own result. After
            // a failed step, the step's outcome wins.
            if (!Restore(walk) && ok)
                return false;
            outcome.PutBack(programmer);
        }
        if (walk.partPauseMs != 0)
            Clock().Sleep(walk.partPauseMs);
        if (!ok)
            return false;
    }
    return true;
}

} // namespace qtx
