#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "firmtool/updaterun.h"
#include "platform/clock.h"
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

// The box's steps with the waits of a test: every answer that does not come costs little.
inline std::vector<UpdateStep> QuickSteps(std::uint32_t timeoutMs = 150) {
    std::vector<UpdateStep> steps = DefaultUpdateSteps();
    for (UpdateStep& step : steps)
        if (step.timeoutMs != 0)
            step.timeoutMs = timeoutMs;
    return steps;
}

// A box answer "&LLCC" + status + data + checksum + CR.
inline std::string BoxAnswer(const std::string& command, const std::string& status,
                             const std::string& data = {}) {
    std::string body = "00" + command + status + data;
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02X", static_cast<unsigned>((body.size() - 4) / 2));
    body.replace(0, 2, digits);
    unsigned sum = 0;
    for (std::size_t i = 0; i + 1 < body.size(); i += 2)
        sum += static_cast<unsigned>(std::stoul(body.substr(i, 2), nullptr, 16));
    std::snprintf(digits, sizeof digits, "%02X", (0u - sum) & 0xFF);
    return "&" + body + digits + "\r";
}

// The requests of an update at 115200 bit/s, as the box must see them.
inline const std::string kResetFrame = "$0055AB\r";
inline const std::string kSpeedFrame = "$043105020002C2\r";
inline const std::string kRamClearFrame = "$0027D9\r";
inline const std::string kDownloadFrame = "$0490000000006C\r";
inline const std::string kFirmProgramFrame = "$0053AD\r";
inline const std::string kChecksumFrame = "$062000000001FFFFDB\r";

} // namespace qtx::test
