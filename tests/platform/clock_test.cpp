// Tests of the test clock and the stopwatch.
#include <gtest/gtest.h>

#include "platform/clock.h"

namespace qtx {
namespace {

// Sleep on the test clock must not wait: it records each pause in sleeps and moves the tick
// forward by that amount.
TEST(TestClock, PausesReturnAtOnceButAdvanceTheTick) {
    CTestClock clock;
    CScopedClock installed(clock);
    std::uint32_t before = Clock().TickCount();
    Clock().Sleep(7000);
    Clock().Sleep(50);
    // At least 7050 rather than exactly, so ticks beyond the two pauses do not fail the test. The
    // unsigned difference stays right across a wrap.
    EXPECT_GE(Clock().TickCount() - before, 7050u);
    EXPECT_EQ(clock.sleeps, (std::vector<std::uint32_t>{7000, 50}));
}

TEST(TestClock, ScopeRestoresTheSystemClock) {
    CClock* system = &Clock();
    {
        CTestClock clock;
        CScopedClock installed(clock);
        EXPECT_EQ(&Clock(), &clock);
    }
    EXPECT_EQ(&Clock(), system);
}

// A clock whose tick moves only when now is set or Sleep is called, so each expected time is
// exact.
class CManualClock : public CClock {
public:
    std::uint32_t TickCount() override { return now; }
    std::int64_t WallSeconds() override { return now / 1000; }
    void Sleep(std::uint32_t ms) override { now += ms; }
    std::uint32_t now = 0;
};

TEST(Stopwatch, TimesAreWholeSecondsAndTenthsOfTheMonotonicTick) {
    CManualClock manual;
    CScopedClock installed(manual);
    const struct {
        std::uint32_t start, duration;
        int seconds, tenths;
    } cases[] = {
        {10900, 200, 0, 2}, // across a second boundary: 0.2, not 1.800
        {5000, 50, 0, 0},   // 50 ms: 0.0, not 0.50
        {0, 1234, 1, 2},
        {0, 59999, 59, 9},
        {0xFFFFFF00u, 0x300, 0, 7}, // the tick wraps during the exchange
    };
    // In the wrapping case 0xFFFFFF00 + 0x300 becomes 0x200, yet the unsigned difference is still
    // 768 ms, hence 0 seconds and 7 tenths.
    for (const auto& c : cases) {
        manual.now = c.start;
        CStopwatch watch(true);
        manual.now += c.duration;
        ElapsedTime e = watch.Elapsed();
        EXPECT_EQ(e.seconds, c.seconds) << c.start << "+" << c.duration;
        EXPECT_EQ(e.tenths, c.tenths) << c.start << "+" << c.duration;
        // Built with false, the stopwatch must stay at zero though the clock moves on.
        CStopwatch off(false);
        manual.now += c.duration;
        EXPECT_EQ(off.Elapsed().seconds, 0);
        EXPECT_EQ(off.Elapsed().tenths, 0);
    }
}

} // namespace
} // namespace qtx
