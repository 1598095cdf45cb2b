// The emulator on a pseudo-terminal: the line, its faults and pacing, on a thread of its own.
#include "sim/simserver.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include "sim/uart.h"

namespace qtx::sim {

namespace {

constexpr std::size_t kReadChunk = 4096;
constexpr std::int64_t kPacedBurst = 5000000; // paced writing returns to poll this often
// Paced bytes move in groups that take about this long on the wire: one timed write or
// read per group instead of one per byte, each group no earlier than its last byte would
// be through, so the line rate stays exact and the emulator costs next to nothing.
constexpr std::int64_t kPaceQuantum = 4000000;

// How many of count bytes make one paced group at byteTime each.
std::size_t PacedGroup(std::size_t count, std::int64_t byteTime) {
    return std::clamp<std::size_t>(std::size_t(kPaceQuantum / std::max<std::int64_t>(byteTime, 1)),
                                   1, count);
}

const struct {
    speed_t code;
    std::uint32_t baud;
} kSpeeds[] = {{B1200, 1200},   {B2400, 2400},     {B4800, 4800},
               {B9600, 9600},   {B19200, 19200},   {B38400, 38400},
               {B57600, 57600}, {B115200, 115200}, {B230400, 230400}};

// The speed the host set on its end of the pty; 0 when it is none the box could run at.
std::uint32_t SpeedOf(const termios& settings) {
    const speed_t code = cfgetospeed(&settings);
    for (const auto& speed : kSpeeds)
        if (speed.code == code)
            return speed.baud;
    return 0;
}

void SleepUntil(std::int64_t deadline) {
    timespec at{time_t(deadline / 1000000000), long(deadline % 1000000000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
    }
}

} // namespace

std::int64_t MonotonicNow() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

CSimServer::CSimServer(CBoxConfig boxConfig, CServerOptions serverOptions)
    : config(std::move(boxConfig)), options(serverOptions), box(std::make_unique<CSimBox>(config)) {
}

CSimServer::~CSimServer() {
    Stop();
    Join();
    CloseMaster();
    for (int fd : {stopPipe[0], stopPipe[1], inotifyFd})
        if (fd >= 0)
            close(fd);
}

bool CSimServer::Open(std::string& error) {
    if (!CSimBox::Resolve(config, error))
        return false;
    if (thread.joinable()) {
        error = "the server is still running";
        return false;
    }
    ForgetLine();
    char name[256];
    if (openpty(&masterFd, &ownSlaveFd, name, nullptr, nullptr) != 0 ||
        pipe2(stopPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        error = "cannot create a pseudo-terminal";
        return false;
    }
    slavePath = name;
    if (!options.record.empty() && !record.Open(options.record, MonotonicNow(), error))
        return false;
    termios raw{};
    tcgetattr(ownSlaveFd, &raw);
    cfmakeraw(&raw);
    // the host's start speed, for a far end that never sets one
    cfsetspeed(&raw, B9600);
    tcsetattr(ownSlaveFd, TCSANOW, &raw);
    fcntl(masterFd, F_SETFL, fcntl(masterFd, F_GETFL) | O_NONBLOCK);
    fcntl(masterFd, F_SETFD, FD_CLOEXEC);
    fcntl(ownSlaveFd, F_SETFD, FD_CLOEXEC);
    inotifyFd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (inotifyFd < 0 || inotify_add_watch(inotifyFd, name, IN_OPEN | IN_CLOSE) < 0) {
        error = "cannot watch the pseudo-terminal";
        return false;
    }
    line = box->Line();
    return true;
}

bool CSimServer::Start() {
    if (masterFd < 0 || thread.joinable())
        return false;
    thread = std::thread([this] { Run(); });
    return true;
}

void CSimServer::Stop() {
    stopRequested = true;
    if (stopPipe[1] >= 0) {
        char byte = 's';
        [[maybe_unused]] ssize_t written = write(stopPipe[1], &byte, 1);
    }
}

void CSimServer::Join() {
    if (thread.joinable())
        thread.join();
}

// A box that hung up keeps its state for a new line, as one whose cable is plugged in again;
// what it had not sent yet is lost with the old line.
void CSimServer::ForgetLine() {
    CloseMaster();
    for (int* fd : {&stopPipe[0], &stopPipe[1], &inotifyFd})
        if (*fd >= 0) {
            close(*fd);
            *fd = -1;
        }
    std::lock_guard<std::mutex> lock(mutex);
    box->Output().clear();
    wire.clear();
    stopRequested = false;
    hungUp = false;
    hangUpPending = false;
    writeBlocked = false;
    hostOpens = 0;
    hostSeen = false;
}

void CSimServer::CloseMaster() {
    if (masterFd >= 0)
        close(masterFd);
    masterFd = -1;
    if (ownSlaveFd >= 0)
        close(ownSlaveFd);
    ownSlaveFd = -1;
}

// What the host's UART makes of the box's bytes: garbled when the host set another speed on
// its end than the box's. A host that has already taken the speed the box takes next (it
// may switch before the box's answer to the change has come) hears the answer as sent,
// as it would have heard it before switching.
std::string CSimServer::AsHostHears(const std::string& bytes,
                                    const std::deque<COutput>& following) const {
    termios settings{};
    const std::uint32_t hostBaud =
        ownSlaveFd >= 0 && tcgetattr(ownSlaveFd, &settings) == 0 ? SpeedOf(settings) : 0;
    if (hostBaud == 0 || hostBaud == line.baud)
        return bytes;
    for (const COutput& item : following)
        if (item.line && item.line->baud == hostBaud)
            return bytes;
    return ReceiveAt(bytes, line, hostBaud);
}

// Moves the answers that are due onto the wire, applying line changes and the drop and
// hang-up faults on the way. A host at another speed than the box's gets what its UART
// would make of them.
void CSimServer::ReleaseDue(std::int64_t now) {
    std::lock_guard<std::mutex> lock(mutex);
    box->Tick(now);
    auto& output = box->Output();
    const CFaults& faults = box->Faults();
    while (!output.empty() && output.front().due <= now && !hangUpPending) {
        if (output.front().line && !wire.empty())
            break; // the bytes before a line change still go out at the old settings
        COutput item = std::move(output.front());
        output.pop_front();
        // The box's settings are never put on the pty: the master's termios is the slave's on
        // Linux, so setting it would change the host's port under the host's feet (and a pty
        // refuses 7 bits and parity, which made the host's own tcsetattr fail at random).
        // The pacing follows them, and the host's speed is read to garble what differs.
        if (item.line)
            line = *item.line;
        // the box starts sending when the answer is due, not when this loop got to it: a
        // late wake-up must not idle the line (txFree still keeps the bytes in line)
        if (wire.empty())
            wireSince = item.due;
        for (char byte : AsHostHears(item.bytes, output)) {
            ++bytesReleased;
            if (faults.dropEvery != 0 && bytesReleased % faults.dropEvery == 0)
                continue;
            wire += byte;
            if (faults.hangUpAfter != 0 && bytesSent + wire.size() >= faults.hangUpAfter) {
                hangUpPending = true;
                break;
            }
        }
    }
}

bool CSimServer::WriteWire() {
    if (!options.pace) {
        ssize_t written = write(masterFd, wire.data(), wire.size());
        if (written > 0) {
            record.Bytes(CWireRecord::Direction::Sent, wire.data(), std::size_t(written),
                         MonotonicNow());
            wire.erase(0, std::size_t(written));
            bytesSent += std::uint64_t(written);
        }
        writeBlocked = !wire.empty();
        if (wire.empty())
            record.EndPiece();
        return written >= 0 || errno == EAGAIN || errno == EINTR;
    }
    std::int64_t burstEnd = MonotonicNow() + kPacedBurst;
    while (!wire.empty() && !stopRequested) {
        std::int64_t now = MonotonicNow();
        if (now > burstEnd)
            break;
        // a byte is on the wire for its whole character time before the far end has it;
        // the deadlines chain so that late wake-ups do not add up
        const std::int64_t byteTime = line.ByteNanoseconds();
        const std::int64_t start = std::max(txFree, wireSince);
        const std::size_t count = PacedGroup(wire.size(), byteTime);
        SleepUntil(start + std::int64_t(count) * byteTime);
        ssize_t written = write(masterFd, wire.data(), count);
        writeBlocked = written < 0;
        if (written < 0)
            return errno == EAGAIN || errno == EINTR;
        txFree = start + written * byteTime;
        record.Bytes(CWireRecord::Direction::Sent, wire.data(), std::size_t(written),
                     MonotonicNow());
        wire.erase(0, std::size_t(written));
        bytesSent += std::uint64_t(written);
    }
    if (wire.empty())
        record.EndPiece();
    return true;
}

void CSimServer::FeedInput(const std::uint8_t* data, std::size_t count, std::int64_t readAt) {
    if (!options.pace) {
        std::lock_guard<std::mutex> lock(mutex);
        box->Receive(data, count, readAt);
        return;
    }
    // the bytes left the host no later than now; each takes its character time after the
    // one before it
    for (std::size_t i = 0; i < count && !stopRequested;) {
        const std::int64_t byteTime = line.ByteNanoseconds();
        const std::size_t group = PacedGroup(count - i, byteTime);
        const std::int64_t arrival = std::max(rxFree, readAt) + std::int64_t(group) * byteTime;
        SleepUntil(arrival);
        rxFree = arrival;
        std::lock_guard<std::mutex> lock(mutex);
        box->Receive(data + i, group, arrival);
        i += group;
    }
}

// The own slave descriptor keeps an exclusive open of the host (TIOCEXCL) alive after the
// host has closed; lift it then, as the end of the last open does on a real port.
bool CSimServer::HostEvents() {
    alignas(inotify_event) char buffer[4096];
    for (ssize_t got; (got = read(inotifyFd, buffer, sizeof buffer)) > 0;)
        for (char* at = buffer; at < buffer + got;) {
            auto* event = reinterpret_cast<inotify_event*>(at);
            if (event->mask & IN_OPEN) {
                ++hostOpens;
                hostSeen = true;
            } else if ((event->mask & IN_CLOSE) && hostOpens > 0 && --hostOpens == 0) {
                ioctl(ownSlaveFd, TIOCNXCL);
            }
            at += sizeof(inotify_event) + event->len;
        }
    return !(options.once && hostSeen && hostOpens == 0);
}

void CSimServer::Run() {
    if (masterFd < 0)
        return;
    // a paced deadline is the moment a byte is through; the default slack of 50 us would
    // hold each group that much longer, and the box's answer with it
    if (options.pace)
        prctl(PR_SET_TIMERSLACK, 1UL);
    std::uint8_t buffer[kReadChunk];
    while (!stopRequested) {
        std::int64_t now = MonotonicNow();
        ReleaseDue(now);
        bool lineOk = wire.empty() || WriteWire();
        if (!lineOk || (hangUpPending && wire.empty())) {
            hungUp = hangUpPending;
            break;
        }
        std::int64_t next = INT64_MAX;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (!box->Output().empty())
                next = box->Output().front().due;
            next = std::min(next, box->NextTimer());
        }
        now = MonotonicNow();
        int timeout = -1;
        if (!wire.empty() && !writeBlocked)
            timeout = 0; // paced bytes still to go
        else if (wire.empty() && next != INT64_MAX)
            timeout = int(std::min<std::int64_t>(
                (std::max<std::int64_t>(next - now, 0) + 999999) / 1000000, INT_MAX));
        pollfd fds[3] = {{masterFd, short(POLLIN | (writeBlocked ? POLLOUT : 0)), 0},
                         {stopPipe[0], POLLIN, 0},
                         {inotifyFd, POLLIN, 0}};
        if (poll(fds, 3, timeout) < 0 && errno != EINTR)
            break;
        if (fds[1].revents & POLLIN)
            break;
        if ((fds[2].revents & POLLIN) && !HostEvents())
            break;
        if (fds[0].revents & POLLIN) {
            ssize_t got = read(masterFd, buffer, sizeof buffer);
            if (got > 0) {
                // taken before the record is written, which is no time of the line's
                const std::int64_t readAt = MonotonicNow();
                record.Bytes(CWireRecord::Direction::Received, buffer, std::size_t(got), readAt);
                record.EndPiece();
                FeedInput(buffer, std::size_t(got), readAt);
            }
        }
    }
    record.EndPiece();
    if (hungUp)
        CloseMaster();
}

} // namespace qtx::sim
