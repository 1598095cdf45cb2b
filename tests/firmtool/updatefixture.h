#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "firmtool/updaterun.h"
#include "platform/clock.h"
#include "support/frames.h"
#include "support/ptypair.h"
#include "support/scopedenv.h"
#include "support/scriptedpeer.h"
#include "support/tempdir.h"

namespace qtx::test {

// A progress dialog that remembers where the bar went.
class CRecordedProgress : public CUpdateProgress {
public:
    void Begin() override { ++begins; }
    void MoveBar(int position) override { bar.push_back(position); }
    void End() override { ++ends; }

    int begins = 0;
    int ends = 0;
    std::vector<int> bar;
};

// The box's steps with the waits of a test: an answer that does not come costs little, yet
// the scripted box's answer still arrives in time when the machine is busy.
inline std::vector<UpdateStep> QuickSteps(std::uint32_t timeoutMs = 500) {
    std::vector<UpdateStep> steps = DefaultUpdateSteps();
    for (UpdateStep& step : steps)
        if (step.timeoutMs != 0)
            step.timeoutMs = timeoutMs;
    return steps;
}

// The requests of an update at 115200 bit/s, as the box must see them.
inline const std::string kResetFrame = "$0055AB\r";
inline const std::string kSpeedFrame = "$043105020002C2\r";
inline const std::string kRamClearFrame = "$0027D9\r";
inline const std::string kDownloadFrame = "$0490000000006C\r";
inline const std::string kFirmProgramFrame = "$0053AD\r";
inline const std::string kChecksumFrame = "$062000000001FFFFDB\r";

} // namespace qtx::test
