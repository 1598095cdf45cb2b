// The serial device interface's shared parts: line codes, output waits, failure reasons.
#include "platform/serialdevice.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <ctime>
#include <poll.h>

#include "platform/clock.h"
#include "platform/networkdevice.h"
#include "platform/system.h"
#include "platform/termiosdevice.h"

namespace qtx {
namespace {

// Between two looks at a draining output queue: long enough to let real progress show,
// short enough to notice the end soon.
constexpr std::uint32_t kDrainLookMaxMs = 20;

} // namespace

bool SameLineSettings(const SerialLineSettings& a, const SerialLineSettings& b) {
    return a.baud == b.baud && a.byteSize == b.byteSize && a.parity == b.parity &&
           a.stopBits == b.stopBits;
}

// Stop bits are coded 0 and 2, so 1 is refused and not read as one stop bit.
bool ValidLineCodes(const SerialLineSettings& settings) {
    return (settings.byteSize == 7 || settings.byteSize == 8) && settings.parity <= 2 &&
           (settings.stopBits == 0 || settings.stopBits == 2);
}

std::string CSerialDevice::FailureReason() const {
    return reason.empty() ? SystemErrorText(lastError) : reason;
}

// Replaces number and words together: an empty why clears the words of an earlier failure, and
// FailureReason falls back to the errno's text.
bool CSerialDevice::FailWith(int error, std::string why) {
    lastError = error;
    reason = std::move(why);
    return false;
}

// The name is parsed only to choose the class. The new device keeps nothing of it, so the caller
// must still hand the name to Open.
std::unique_ptr<CSerialDevice> MakeSerialDevice(const std::string& name, std::string& error) {
    PortName parsed;
    if (!ParsePortName(name, parsed, error))
        return nullptr;
    if (parsed.kind == PortKind::Device)
        return std::make_unique<CTermiosDevice>();
    return std::make_unique<CNetworkDevice>();
}

int PollFor(pollfd& entry, std::uint32_t ms) {
    using SteadyClock = std::chrono::steady_clock;
    const SteadyClock::time_point deadline = SteadyClock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now());
        // A spent wait still polls once with timeout 0; a negative timeout would make poll wait
        // without end.
        int ready = poll(&entry, 1, left.count() > 0 ? static_cast<int>(left.count()) : 0);
        if (ready >= 0 || errno != EINTR)
            return ready;
    }
}

bool CSerialDevice::WaitOutputQueued(std::size_t atMost) {
    int error = 0;
    return WaitOutputSent([this] { return QueuedOutput(); }, atMost, lineSettings.baud,
                          writeStallLimit, error) ||
           FailWith(error);
}

void CSerialDevice::AwaitCharacters(std::size_t count, std::uint32_t ms) {
    const std::uint64_t ns = std::min<std::uint64_t>(count * CharacterNanoseconds(lineSettings),
                                                     std::uint64_t{ms} * 1000000);
    timespec left{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
    // clock_nanosleep returns its error instead of setting errno, and after a signal it writes the
    // unslept rest into left, so the loop sleeps only the remainder.
    while (clock_nanosleep(CLOCK_MONOTONIC, 0, &left, &left) == EINTR) {
    }
}

std::uint64_t CharacterNanoseconds(const SerialLineSettings& settings) {
    // The default settings give 1 + 8 + 0 + 2 = 11 bits, which at 9600 baud is 1145833 ns. A baud
    // of 0 counts as 1 to avoid dividing by zero.
    const std::uint64_t bits = 1u + settings.byteSize + (settings.parity != 0 ? 1u : 0u) +
                               (settings.stopBits == 2 ? 2u : 1u);
    return bits * 1000000000 / std::max(settings.baud, 1u);
}

std::uint64_t CLinePace::Now() {
    const std::uint32_t now = Clock().TickCount();
    // The unsigned difference survives a wrap of the 32-bit tick: from 0xFFFFFFFF to 4 is 5 ms. A
    // gap of a full turn between two calls would go unseen.
    nowNs += std::uint64_t{static_cast<std::uint32_t>(now - tick)} * 1000000;
    tick = now;
    return nowNs;
}

void CLinePace::Start() {
    idleAtNs = Now();
}

void CLinePace::Wrote(std::size_t count, std::uint64_t characterNs) {
    // New bytes line up behind those still being sent; after an idle gap they start from now, not
    // from the old idle time.
    idleAtNs = std::max(idleAtNs, Now()) + static_cast<std::uint64_t>(count) * characterNs;
}

long CLinePace::Queued(std::uint64_t characterNs) {
    const std::uint64_t now = Now();
    if (idleAtNs <= now || characterNs == 0)
        return 0;
    // Rounded up so that a character partly sent still counts: 2500000 ns left at 1000000 ns each
    // gives 3.
    return static_cast<long>((idleAtNs - now + characterNs - 1) / characterNs);
}

bool WaitOutputSent(const std::function<long()>& queued, std::size_t atMost, std::uint32_t baud,
                    std::uint32_t stallMs, int& error) {
    CClock& clock = Clock();
    // Capped before the cast, so that a huge atMost cannot turn into a negative target.
    const long target = static_cast<long>(std::min<std::size_t>(atMost, LONG_MAX));
    long left = queued();
    std::uint32_t lastProgress = clock.TickCount();
    while (left > target) {
        if (clock.TickCount() - lastProgress >= stallMs) {
            error = ETIMEDOUT;
            return false;
        }
        // An excess of 10 bytes at 9600 baud sleeps 11 ms; 96 bytes would need 110 ms and is cut
        // to the 20 ms limit.
        const std::uint64_t lineMs = static_cast<std::uint64_t>(left - target) *
                                     kMostBitsPerCharacter * 1000 / std::max(baud, 1u);
        clock.LineWait(
            static_cast<std::uint32_t>(std::clamp<std::uint64_t>(lineMs, 1, kDrainLookMaxMs)));
        const long now = queued();
        // Only a count below the previous look restarts the stall time; one that stays or grows
        // lets it run on.
        if (now < left)
            lastProgress = clock.TickCount();
        left = now;
    }
    // The error count -1 is below every target, so it ends the loop and is told apart from success
    // here.
    if (left < 0) {
        error = errno;
        return false;
    }
    return true;
}

} // namespace qtx
