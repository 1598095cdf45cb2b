#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "devinfo/environment.h"
#include "platform/clock.h"
#include "programmer/programmer.h"
#include "support/frames.h"
#include "support/ptypair.h"
#include "support/scopedenv.h"
#include "support/scriptedpeer.h"
#include "support/scripteduserport.h"

namespace qtx::test {

// Keeps the program-wide environment as it was.
class CEnvironmentGuard {
public:
    CEnvironmentGuard() : saved(Environment()) {}
    ~CEnvironmentGuard() { Environment() = saved; }

private:
    CEnvironment saved;
};

// The progress of a download of a number of lines: after each line written the lines that
// have left the port (never more than were written, never going back), then all of them
// once they have left.
inline void ExpectProgressOfLinesSent(const std::vector<int>& progress, int lines) {
    ASSERT_EQ(progress.size(), static_cast<std::size_t>(lines) + 1);
    for (int i = 0; i < lines; ++i) {
        EXPECT_LE(progress[i], i + 1);
        EXPECT_LE(i == 0 ? 0 : progress[i - 1], progress[i]);
    }
    EXPECT_EQ(progress.back(), lines);
}

// A programmer on port 1, a pseudo-terminal whose far end a scripted peer plays. The test
// clock removes the fixed pauses and records them.
class ProgrammerOnPty : public ::testing::Test {
protected:
    static constexpr std::uint32_t kNormalTimeoutMs = 100;

    void SetUp() override {
        record.startAddress = 0x0000;
        record.endAddress = 0xFFFF;
        record.dataType = 2;
        record.showTime = 0;
        ASSERT_TRUE(programmer.Connect(1, SerialLineSettings{}, kNormalTimeoutMs))
            << programmer.LastError();
    }

    void TearDown() override {
        EXPECT_TRUE(peer.WaitIdle());
        std::vector<std::string> failures = peer.Failures();
        EXPECT_TRUE(failures.empty()) << failures.front();
    }

    // The peer expects the request and answers it with the status and data.
    void Expect(std::uint8_t command, const std::string& payload, std::uint16_t status = 0,
                const std::string& data = {}) {
        ExpectBytes(Request(command, payload), Answer(command, status, data));
    }
    void ExpectBytes(const std::string& request, const std::string& answer,
                     std::uint32_t delayMs = 0) {
        wire += request;
        peer.Expect(request);
        if (!answer.empty())
            peer.Send(answer, delayMs);
    }

    // Nothing but the expected requests reached the line.
    void ExpectNothingElseSent() {
        peer.Silence(20);
        ASSERT_TRUE(peer.WaitIdle());
        EXPECT_EQ(peer.Received(), wire);
    }

    CPtyPair pty;
    CScopedEnv port1{"QTX_COM1", pty.slavePath.c_str()};
    CScriptedPeer peer{pty};
    CTestClock clock;
    CScopedClock installedClock{clock};
    CScriptedUserPort user;
    CEnvironmentGuard environment;
    CMcuInfo record;
    CProgrammer programmer{record};
    std::string wire; // every request expected so far
};

} // namespace qtx::test
