#include <gtest/gtest.h>

#include "platform/clock.h"

namespace qtx {
namespace {

TEST(TestClock, PausesReturnAtOnceButAdvanceTheTick) {
    CTestClock clock;
    CScopedClock installed(clock);
    std::uint32_t before = Clock().TickCount();
    Clock().Sleep(7000);
    Clock().Sleep(50);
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

} // namespace
} // namespace qtx
