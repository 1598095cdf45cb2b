// The walk over a record's parts, switching the box's area setting where a part needs it.
#include "document/partrunner.h"

#include "platform/clock.h"

namespace qtx {
namespace {

// The outcome of a step, put back after the MCU Set that follows it.
class CKeptReport {
public:
    explicit CKeptReport(const CProgrammer& programmer)
        : report(theReporter), result(programmer.result) {}
    void PutBack(CProgrammer& programmer) const {
        // Replaces the whole global reporter, so anything reported since the copy was taken is
        // dropped.
        theReporter = report;
        programmer.result = result;
    }

private:
    CResultReporter report;
    std::uint32_t result;
};

bool NeedsSwitch(const Part& part, const PartWalk& walk) {
    switch (walk.switchRule) {
    case PartWalk::Switch::ByAreaType:
        return part.romType != 0;
    case PartWalk::Switch::ByPowerFlag:
        return part.powerFlag != 0;
    case PartWalk::Switch::Always:
        break;
    }
    return true;
}

} // namespace

bool SwitchArea(CProgrammer& programmer, std::uint32_t start, std::uint32_t end) {
    // Only this copy gets the narrower range; the record keeps its own.
    DeviceSetting setting = programmer.OwnSetting();
    setting.start = start;
    setting.end = end;
    return programmer.SetDevice(setting);
}

bool CPartRunner::Restore(const PartWalk& walk) {
    // The second call is made only when the first fails.
    if (programmer.RestoreDevice() || programmer.RestoreDevice())
        return true;
    if (walk.writeLog)
        flush();
    return false;
}

bool CPartRunner::Run(std::span<const Part> parts, const PartWalk& walk, const CStep& step) {
    CMcuInfo& record = programmer.record;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const Part& part = parts[i];
        const bool final = i + 1 == parts.size();
        // With the default walk, three parts get first, neither, last; a single part gets both.
        StepFlags flags{i == 0 && walk.first, final && walk.last};
        const bool switched = NeedsSwitch(part, walk);
        const std::uint8_t bsel = record.bselOutput;
        if (switched) {
            if (walk.raiseBsel)
                record.bselOutput = 1;
            if (!SwitchArea(programmer, part.start, part.end)) {
                // The switch's failure is saved around Restore, so the flush below writes that
                // error and not the outcome of switching back.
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
            if (walk.switchRule == PartWalk::Switch::ByPowerFlag)
                flags.first = true; // the switch opened the box's sequence again
        }
        const bool ok = step(part, flags);
        // Written before the switch back replaces the report. With finalReportOnly and three good
        // parts only the third is written, but a failing part always is.
        if (walk.flushSteps && walk.writeLog && (!ok || final || !walk.finalReportOnly))
            flush();
        if (switched) {
            const CKeptReport outcome(programmer);
            // The record was changed in place, so its old value returns before the box is set back
            // to the record's setting.
            record.bselOutput = bsel;
            // After a good step, a failed switch back leaves its own result in place for the
            // caller. After a failed step, the step's error is put back and ends the walk below.
            if (!Restore(walk) && ok)
                return false;
            outcome.PutBack(programmer);
        }
        // The pause also follows a failed step and the final part.
        if (walk.partPauseMs != 0)
            Clock().Sleep(walk.partPauseMs);
        if (!ok)
            return false;
    }
    return true;
}

} // namespace qtx
