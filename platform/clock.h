#pragma once
#include <cstdint>
#include <vector>

namespace qtx {

// Time as the programs see it: a wrapping 32-bit millisecond tick (elapsed-time and
// time-out arithmetic is done on it modulo 2^32), wall seconds, and blocking pauses.
class CClock {
public:
    virtual ~CClock() = default;
    virtual std::uint32_t TickCount() = 0;
    virtual std::int64_t WallSeconds() = 0;
    virtual void Sleep(std::uint32_t ms) = 0;
    // A wait for the line to carry what was written: blocks as Sleep does, but is none of
    // the protocol's pauses.
    virtual void LineWait(std::uint32_t ms) { Sleep(ms); }
};

// The monotonic system clock; Sleep really blocks.
class CSystemClock : public CClock {
public:
    std::uint32_t TickCount() override;
    std::int64_t WallSeconds() override;
    void Sleep(std::uint32_t ms) override;
};

// For tests: pauses and line waits return at once and are recorded; the tick count runs with real
// time plus every pause skipped so far, so deadlines computed around a pause still expire.
class CTestClock : public CClock {
public:
    std::uint32_t TickCount() override;
    std::int64_t WallSeconds() override;
    void Sleep(std::uint32_t ms) override;
    void LineWait(std::uint32_t ms) override;

    std::vector<std::uint32_t> sleeps;    // every pause asked for, in order
    std::vector<std::uint32_t> lineWaits; // every wait for the line, apart from the pauses
    std::uint64_t skippedMs = 0;
};

// The program-wide clock. SetClock installs another one (nullptr restores the system
// clock) and returns the one it replaced.
CClock& Clock();
CClock* SetClock(CClock* clock);

// An elapsed time split the way the reports print it: 1234 ms is 1 second and 2 tenths.
struct ElapsedTime {
    int seconds = 0;
    int tenths = 0;
};
ElapsedTime ElapsedOf(std::uint32_t milliseconds);

// Measures on the program-wide clock's tick, safe across its wrap. Disabled it always
// reads zero (operations whose device record does not show times).
class CStopwatch {
public:
    explicit CStopwatch(bool enabled);
    ElapsedTime Elapsed() const;

private:
    bool enabled;
    std::uint32_t startTick;
};

// Installs a clock for the lifetime of a scope.
class CScopedClock {
public:
    explicit CScopedClock(CClock& clock) : previous(SetClock(&clock)) {}
    ~CScopedClock() { SetClock(previous); }
    CScopedClock(const CScopedClock&) = delete;
    CScopedClock& operator=(const CScopedClock&) = delete;

private:
    CClock* previous;
};

} // namespace qtx
