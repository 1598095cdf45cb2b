// The program-wide clock, the test clock whose pauses return at once, and the stopwatch of reports.
#include "platform/clock.h"

#include "platform/installed.h"

#include <chrono>
#include <ctime>
#include <thread>

namespace qtx {

namespace {

std::uint64_t MonotonicMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

CSystemClock systemClock;
constinit CInstalled<CClock> installedClock(systemClock);

} // namespace

std::uint32_t CSystemClock::TickCount() {
    return static_cast<std::uint32_t>(MonotonicMs());
}

std::int64_t CSystemClock::WallSeconds() {
    return static_cast<std::int64_t>(std::time(nullptr));
}

void CSystemClock::Sleep(std::uint32_t ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

std::uint32_t CTestClock::TickCount() {
    return static_cast<std::uint32_t>(MonotonicMs() + skippedMs);
}

std::int64_t CTestClock::WallSeconds() {
    // Skipped pauses are summed in milliseconds before the division: two pauses of 600 ms add 1
    // second here, not 0.
    return static_cast<std::int64_t>(std::time(nullptr)) +
           static_cast<std::int64_t>(skippedMs / 1000);
}

void CTestClock::Sleep(std::uint32_t ms) {
    sleeps.push_back(ms);
    skippedMs += ms;
}

void CTestClock::LineWait(std::uint32_t ms) {
    lineWaits.push_back(ms);
    skippedMs += ms;
}

CClock& Clock() {
    return installedClock.Get();
}

CClock* SetClock(CClock* clock) {
    return installedClock.Install(clock);
}

ElapsedTime ElapsedOf(std::uint32_t milliseconds) {
    // Tenths are cut off, not rounded: 1999 ms gives 1 second and 9 tenths.
    return {static_cast<int>(milliseconds / 1000), static_cast<int>(milliseconds % 1000 / 100)};
}

CStopwatch::CStopwatch(bool enabled) : enabled(enabled), startTick(Clock().TickCount()) {}

ElapsedTime CStopwatch::Elapsed() const {
    if (!enabled)
        return {};
    return ElapsedOf(Clock().TickCount() - startTick); // modulo 2^32: safe across the wrap
}

} // namespace qtx
