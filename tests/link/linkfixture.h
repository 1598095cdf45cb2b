#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <thread>

#include "link/programmerlink.h"
#include "support/ptypair.h"
#include "support/scopedenv.h"
#include "support/scriptedpeer.h"

namespace qtx::test {

using SteadyClock = std::chrono::steady_clock;

inline long MillisecondsSince(SteadyClock::time_point since) {
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - since).count());
}

// Waits until the port's input queue holds at least count bytes.
inline bool QueueReaches(CSerialPort& port, std::uint32_t count) {
    auto start = SteadyClock::now();
    SerialPortStatus status;
    while (port.ClearError(nullptr, &status) && status.inQueue < count) {
        if (MillisecondsSince(start) > 2000)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return status.inQueue >= count;
}

inline std::uint32_t QueuedBytes(CSerialPort& port) {
    SerialPortStatus status;
    return port.ClearError(nullptr, &status) ? status.inQueue : kTimeoutMax;
}

// Port 1 is a pseudo-terminal whose far end a scripted peer plays.
class PortOnPty : public ::testing::Test {
protected:
    CPtyPair pty;
    CScopedEnv port1{"QTX_COM1", pty.slavePath.c_str()};
    CScriptedPeer peer{pty};
};

// A link connected to that pty the way start-up connects, with a short read time-out.
class LinkOnPty : public PortOnPty {
protected:
    static constexpr std::uint32_t kShortTimeoutMs = 100;

    void SetUp() override {
        ASSERT_TRUE(link.Connect(1, SerialLineSettings{}, kShortTimeoutMs)) << link.LastError();
    }

    // After whatever went before, the next exchange gets exactly its own answer.
    void ExpectNextExchangeClean() {
        EXPECT_TRUE(peer.WaitIdle());
        peer.Expect("$00817F\r").Send("&0281000578\r");
        EXPECT_TRUE(link.Exchange(kCommandStatus, {}, kShortTimeoutMs));
        EXPECT_EQ(link.result, 0x0005u);
        EXPECT_EQ(link.lastResponse, "&0281000578");
    }

    void TearDown() override {
        EXPECT_TRUE(peer.WaitIdle());
        EXPECT_TRUE(peer.Failures().empty()) << peer.Failures().front();
    }

    CProgrammerLink link;
};

} // namespace qtx::test
