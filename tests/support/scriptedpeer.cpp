// Test support: a scripted peer at the far end of a pseudo-terminal.
#include "support/scriptedpeer.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/eventfd.h>
#include <unistd.h>

namespace qtx::test {
namespace {

using SteadyClock = std::chrono::steady_clock;

// Plays a script of expect, send, silence and hang-up steps on one thread. Callers queue steps
// through Add, which signals an eventfd; Run takes them in order, Execute carries each out, and
// Pump does the waiting and the terminal reads and writes, so input is collected during a wait of
// any kind. The mutex guards the queue, flags and results that the test thread shares with Run.
// The peer thread alone appends to received and sets failed, so it reads both without the lock.
SteadyClock::time_point After(std::uint32_t ms) {
    return SteadyClock::now() + std::chrono::milliseconds(ms);
}

// Whole milliseconds left, rounded down: a passed deadline gives 0 rather than wrapping to a huge
// unsigned value, and 0.9 ms left also counts as 0.
std::uint32_t MillisecondsUntil(SteadyClock::time_point deadline) {
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now());
    return left.count() > 0 ? static_cast<std::uint32_t>(left.count()) : 0;
}

// Bytes as a test message shows them: CR and other control bytes escaped.
std::string Printable(const std::string& bytes) {
    std::string text;
    for (unsigned char c : bytes) {
        if (c == '\r') {
            text += "\\r";
        } else if (c < 0x20 || c >= 0x7F) {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            text += escaped;
        } else {
            text += static_cast<char>(c);
        }
    }
    return "\"" + text + "\"";
}

} // namespace

CScriptedPeer::CScriptedPeer(CPtyPair& pty, std::uint32_t expectTimeoutMs)
    : pty(pty), expectTimeoutMs(expectTimeoutMs) {
    wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakeFd < 0)
        throw std::runtime_error("eventfd failed");
    // a host that stops reading must not block the peer's writes forever
    fcntl(pty.masterFd, F_SETFL, fcntl(pty.masterFd, F_GETFL) | O_NONBLOCK);
    thread = std::thread([this] { Run(); });
}

CScriptedPeer::~CScriptedPeer() {
    {
        // The flag is set before the wake-up, so a Pump woken from an endless poll sees it and Run
        // returns; steps still queued are dropped.
        std::lock_guard lock(mutex);
        stopping = true;
    }
    std::uint64_t one = 1;
    (void)!write(wakeFd, &one, sizeof one);
    thread.join();
    // Closed only after the join, because the thread polls this descriptor until it ends.
    close(wakeFd);
}

CScriptedPeer& CScriptedPeer::Add(Step step) {
    {
        std::lock_guard lock(mutex);
        steps.push_back(std::move(step));
    }
    // Wakes a Pump that sleeps without limit; the eventfd keeps its count, so a wake-up sent just
    // before poll is not lost.
    std::uint64_t one = 1;
    (void)!write(wakeFd, &one, sizeof one);
    return *this;
}

CScriptedPeer& CScriptedPeer::Expect(std::string bytes) {
    return Add({Action::Expect, std::move(bytes)});
}

CScriptedPeer& CScriptedPeer::ExpectLine() {
    return Add({Action::ExpectLine, {}});
}

CScriptedPeer& CScriptedPeer::Send(std::string bytes, std::uint32_t delayMs) {
    return Add({Action::Send, std::move(bytes), delayMs});
}

CScriptedPeer& CScriptedPeer::SendInPieces(std::string bytes, std::size_t pieceSize,
                                           std::uint32_t gapMs) {
    // Ten bytes in pieces of four become steps of 4, 4 and 2 bytes; the gap precedes each piece
    // but the first.
    for (std::size_t at = 0; at < bytes.size(); at += pieceSize)
        Send(bytes.substr(at, pieceSize), at == 0 ? 0 : gapMs);
    return *this;
}

CScriptedPeer& CScriptedPeer::Silence(std::uint32_t ms) {
    return Add({Action::Silence, {}, ms});
}

CScriptedPeer& CScriptedPeer::HangUp() {
    return Add({Action::HangUp, {}});
}

bool CScriptedPeer::WaitIdle(std::uint32_t ms) {
    std::unique_lock lock(mutex);
    // An empty queue is not enough, as the last step may still be running; busy covers it.
    return idle.wait_for(lock, std::chrono::milliseconds(ms),
                         [this] { return steps.empty() && !busy; });
}

std::string CScriptedPeer::Received() const {
    std::lock_guard lock(mutex);
    return received;
}

std::vector<std::string> CScriptedPeer::Failures() const {
    std::lock_guard lock(mutex);
    return failures;
}

void CScriptedPeer::Fail(std::string what) {
    std::lock_guard lock(mutex);
    failures.push_back(std::move(what));
    failed = true;
}

void CScriptedPeer::Run() {
    while (true) {
        Step step;
        bool haveStep = false;
        {
            std::lock_guard lock(mutex);
            if (stopping)
                return;
            // Set under the same lock that takes the step out, so WaitIdle cannot find the queue
            // empty while a step is about to run.
            busy = !steps.empty();
            if (busy) {
                step = std::move(steps.front());
                steps.pop_front();
                haveStep = true;
            } else {
                idle.notify_all();
            }
        }
        // After a failure the remaining steps are still taken but not executed, so the queue
        // drains and WaitIdle can succeed.
        if (!haveStep) {
            if (!Pump(UINT32_MAX))
                return;
        } else if (!failed) {
            Execute(step);
        }
    }
}

void CScriptedPeer::Execute(const Step& step) {
    switch (step.action) {
    case Action::Expect:
        AwaitReceived(step.bytes.size(), false);
        // After a timeout got is short or empty, which counts as a mismatch too. Bytes beyond the
        // expected length stay for the next step.
        if (std::string got = received.substr(consumed, step.bytes.size()); got != step.bytes) {
            consumed += got.size();
            Fail("expected " + Printable(step.bytes) + ", received " + Printable(got));
        } else {
            consumed += got.size();
        }
        break;
    case Action::ExpectLine: {
        AwaitReceived(0, true);
        std::size_t end = received.find('\r', consumed);
        if (end == std::string::npos)
            Fail("expected a line, received " + Printable(received.substr(consumed)));
        // With "AB\rC" received and consumed at 0, end is 2 and consumed becomes 3, leaving C;
        // without a CR everything is consumed.
        consumed = end == std::string::npos ? received.size() : end + 1;
        break;
    }
    case Action::Send:
        if (step.delayMs > 0) {
            auto deadline = After(step.delayMs);
            // Pump returns early on input or a wake-up, so the remaining time is worked out afresh
            // each round.
            while (MillisecondsUntil(deadline) > 0)
                if (!Pump(MillisecondsUntil(deadline)))
                    return;
        }
        if (!WriteAll(step.bytes))
            Fail("could not send " + Printable(step.bytes));
        break;
    // Waits out the time while still collecting input; arriving bytes are no failure here, so a
    // test compares Received() itself.
    case Action::Silence: {
        auto deadline = After(step.delayMs);
        while (MillisecondsUntil(deadline) > 0)
            if (!Pump(MillisecondsUntil(deadline)))
                return;
        break;
    }
    case Action::HangUp:
        pty.CloseMaster();
        // Keeps Pump from polling the closed descriptor; it then waits on wakeFd alone.
        masterUsable = false;
        break;
    }
}

void CScriptedPeer::AwaitReceived(std::size_t count, bool toLineEnd) {
    auto deadline = After(expectTimeoutMs);
    auto satisfied = [&] {
        return toLineEnd ? received.find('\r', consumed) != std::string::npos
                         : received.size() - consumed >= count;
    };
    while (!satisfied() && MillisecondsUntil(deadline) > 0)
        if (!Pump(MillisecondsUntil(deadline)))
            return;
}

bool CScriptedPeer::WriteAll(const std::string& bytes) {
    std::size_t written = 0;
    auto deadline = After(expectTimeoutMs);
    while (written < bytes.size()) {
        if (!masterUsable || MillisecondsUntil(deadline) == 0 ||
            !Pump(MillisecondsUntil(deadline), &bytes, &written))
            return false;
    }
    return true;
}

bool CScriptedPeer::Pump(std::uint32_t ms, const std::string* output, std::size_t* written) {
    // POLLOUT is asked for only with bytes to send; otherwise a writable line would end every poll
    // at once.
    bool wantOutput = output && *written < output->size();
    pollfd entries[2] = {
        {wakeFd, POLLIN, 0},
        {pty.masterFd, static_cast<short>(POLLIN | (wantOutput ? POLLOUT : 0)), 0}};
    int ready = poll(entries, masterUsable ? 2 : 1, ms == UINT32_MAX ? -1 : static_cast<int>(ms));
    if (ready < 0 && errno != EINTR)
        throw std::runtime_error("poll failed in the scripted peer");
    if (entries[0].revents & POLLIN) {
        std::uint64_t count = 0;
        (void)!read(wakeFd, &count, sizeof count);
    }
    if (masterUsable && ready > 0) {
        short events = entries[1].revents;
        if (events & POLLIN) {
            char buffer[4096];
            ssize_t got = read(pty.masterFd, buffer, sizeof buffer);
            if (got > 0) {
                std::lock_guard lock(mutex);
                received.append(buffer, static_cast<std::size_t>(got));
            }
        }
        if (wantOutput && (events & POLLOUT)) {
            ssize_t sent =
                write(pty.masterFd, output->data() + *written, output->size() - *written);
            if (sent > 0)
                *written += static_cast<std::size_t>(sent);
        }
        // A hang-up can be reported with bytes still buffered, so the master is given up only once
        // POLLIN is gone too.
        if ((events & (POLLHUP | POLLERR | POLLNVAL)) && !(events & POLLIN))
            masterUsable = false; // the slave side is gone for good
    }
    std::lock_guard lock(mutex);
    return !stopping;
}

} // namespace qtx::test
