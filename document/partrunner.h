#pragma once
#include <cstdint>
#include <functional>
#include <span>

#include "document/parts.h"
#include "programmer/programmer.h"

namespace qtx {

// MCU Set with the record's values for start..end and the record's RAM base.
bool SwitchArea(CProgrammer& programmer, std::uint32_t start, std::uint32_t end);

// How an operation walks its parts.
struct PartWalk {
    // Which parts need the box switched to their range: basic parts outside NORMAL,
    // table-driven parts with the area's power flag, or every part (a block erase).
    enum class Switch { ByAreaType, ByPowerFlag, Always };
    Switch switchRule = Switch::ByAreaType;
    bool raiseBsel = true; // BSEL high while a part is switched to
    bool writeLog = false;
    std::uint32_t switchPauseMs = 0; // after switching to a part
    std::uint32_t partPauseMs = 0;   // after each part
    bool first = true;               // first-step flag of the first part
    bool last = true;                // last-step flag of the final part
    bool flushSteps = true;          // false: the step writes its own reports
    bool finalReportOnly = false;    // of the successful parts only the final one is written
};

// Runs a step per part: switches the box to the part's area when the part needs it, runs
// the step, writes its report, and switches back. The step's report and result survive the
// switch back, so the caller and the dialog see the step's outcome, not the MCU Set's. A
// switch back that fails twice fails the walk and writes its report.
class CPartRunner {
public:
    using CStep = std::function<bool(const Part& part, StepFlags flags)>;
    using CFlush = std::function<void()>;

    CPartRunner(CProgrammer& programmer, CFlush flush)
        : programmer(programmer), flush(std::move(flush)) {}

    bool Run(std::span<const Part> parts, const PartWalk& walk, const CStep& step);

    // Back to the record's own setting, once more when the first try fails.
    bool Restore(const PartWalk& walk);

private:
    CProgrammer& programmer;
    CFlush flush;
};

} // namespace qtx
