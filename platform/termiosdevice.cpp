// The termios serial device: exclusive open, line settings, DTR, queue counts and line errors.
#include "platform/termiosdevice.h"

#include "platform/portinfo.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

namespace qtx {
namespace {

// Drives a serial tty through a non-blocking descriptor. Open takes the locks, switches the line
// to raw mode and records the starting settings and error counters; the other operations work on
// that descriptor until Close gives it up. Failed system calls leave their errno in lastError, and
// EIO or a hang-up sets deviceGone, which lasts until the next successful Open or Close. A
// pseudo-terminal has no real line, so Write reports the accepted bytes to pace and QueuedOutput
// works out the backlog from it. WaitReadable leaves its poll result for the TakeLineErrors call
// after it.
struct BaudCode {
    std::uint32_t baud;
    speed_t code;
};

// SetLine accepts only the speeds listed here; a new one needs just a new entry, as both
// directions of the conversion search this table.
constexpr BaudCode kBaudCodes[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},
    {150, B150},         {200, B200},         {300, B300},         {600, B600},
    {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
    {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
    {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000},
};

bool BaudToCode(std::uint32_t baud, speed_t& code) {
    for (const BaudCode& entry : kBaudCodes)
        if (entry.baud == baud) {
            code = entry.code;
            return true;
        }
    return false;
}

std::uint32_t CodeToBaud(speed_t code) {
    for (const BaudCode& entry : kBaudCodes)
        if (entry.code == code)
            return entry.baud;
    // Zero is no speed in the table, so it marks a line running at an unlisted one.
    return 0;
}

SerialLineSettings SettingsOf(const termios& tio) {
    SerialLineSettings settings;
    settings.baud = CodeToBaud(cfgetospeed(&tio));
    switch (tio.c_cflag & CSIZE) {
    case CS5:
        settings.byteSize = 5;
        break;
    case CS6:
        settings.byteSize = 6;
        break;
    case CS7:
        settings.byteSize = 7;
        break;
    default:
        settings.byteSize = 8;
        break;
    }
    // 0 is no parity, 1 odd and 2 even; PARODD counts only while PARENB is set.
    settings.parity = !(tio.c_cflag & PARENB) ? 0 : (tio.c_cflag & PARODD) ? 1 : 2;
    // One stop bit is coded as 0 and two as 2; SetLine uses the same codes.
    settings.stopBits = (tio.c_cflag & CSTOPB) ? 2 : 0;
    return settings;
}

// Unix98 pseudo-terminal slaves (/dev/pts/N) use these character-device majors.
bool IsPtySlave(int fd) {
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISCHR(info.st_mode))
        return false;
    unsigned deviceMajor = major(info.st_rdev);
    return deviceMajor >= 136 && deviceMajor <= 143;
}

// Kernel counters in the order of lineCounters, with the flag each one raises.
constexpr std::uint32_t kLineCounterFlags[] = {
    kLineErrorFraming, kLineErrorOverrun,       kLineErrorParity,
    kLineErrorBreak,   kLineErrorQueueOverflow,
};

// poll reports these events even when they are not asked for, which lets PollHangUp pass an empty
// event mask.
constexpr short kHangUpEvents = POLLHUP | POLLERR | POLLNVAL;

} // namespace

CTermiosDevice::~CTermiosDevice() {
    Close();
}

bool CTermiosDevice::Fail() {
    NoteFailure();
    return false;
}

// Must run directly after the failed call, before another call can overwrite errno.
void CTermiosDevice::NoteFailure() {
    FailWith(errno);
    if (lastError == EIO)
        deviceGone = true;
}

bool CTermiosDevice::Open(const std::string& devicePath) {
    if (fd >= 0)
        return FailWith(EALREADY);
    path = devicePath;
    // O_NONBLOCK keeps the open from waiting for a carrier, and Write and Read later rely on it to
    // get EAGAIN instead of blocking. O_NOCTTY keeps the tty from becoming our controlling
    // terminal, and O_CLOEXEC keeps a started program from inheriting the descriptor and with it
    // the lock.
    int opened = open(devicePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    int error = 0;
    termios tio{};
    if (opened < 0) {
        error = errno;
    } else if (!isatty(opened)) {
        error = ENOTTY;
    } else if (flock(opened, LOCK_EX | LOCK_NB) != 0) {
        // flock also holds against root, which TIOCEXCL does not
        error = errno == EWOULDBLOCK ? EBUSY : errno;
    } else if (ioctl(opened, TIOCEXCL) != 0 || tcgetattr(opened, &tio) != 0) {
        error = errno;
    } else {
        cfmakeraw(&tio);
        // CLOCAL ignores the modem status lines, so a device without carrier still works; CREAD
        // switches the receiver on.
        tio.c_cflag |= CLOCAL | CREAD;
        // With both values zero a read returns at once even when nothing has arrived.
        tio.c_cc[VMIN] = 0;
        tio.c_cc[VTIME] = 0;
        if (tcsetattr(opened, TCSANOW, &tio) != 0)
            error = errno;
    }
    if (error != 0) {
        // TIOCEXCL stays as it was: it may be another holder's
        if (opened >= 0)
            close(opened);
        return FailWith(error, OpenFailureReason(devicePath, error));
    }
    // The descriptor is stored only after each step succeeded, so a failed Open leaves IsOpen
    // false.
    fd = opened;
    pseudoTerminal = IsPtySlave(fd);
    deviceGone = false;
    hangUpSeen = false;
    KeepSettings(SettingsOf(tio));
    pace.Start();
    lineCounters = {};
    // Errors counted before this moment become the baseline and are not reported. A driver without
    // these counters just turns the check off.
    lineCountersSupported = ReadLineCounters(lineCounters);
    // The counter query may have recorded an error, which is no failure of Open.
    FailWith(0);
    return true;
}

bool CTermiosDevice::Close() {
    if (fd < 0)
        return FailWith(EBADF);
    ioctl(fd, TIOCNXCL);    // the flag outlives our descriptor while others hold the tty
    int result = close(fd); // the descriptor is gone on Linux even when close reports an error
    fd = -1;
    path.clear();
    pseudoTerminal = false;
    deviceGone = false;
    return result == 0 || Fail();
}

bool CTermiosDevice::GetLine(SerialLineSettings& settings) {
    termios tio{};
    if (tcgetattr(fd, &tio) != 0)
        return Fail();
    settings = SettingsOf(tio);
    return true;
}

bool CTermiosDevice::SetLine(const SerialLineSettings& settings) {
    speed_t code{};
    // Checked before the device is touched, so a bad request leaves the line as it was.
    if (!BaudToCode(settings.baud, code) || !ValidLineCodes(settings))
        return FailWith(EINVAL);
    termios before{};
    if (tcgetattr(fd, &before) != 0)
        return Fail();
    termios tio = before;
    // CMSPAR is cleared as well, since left set it would turn odd or even parity into mark or
    // space parity.
    tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB);
    tio.c_cflag |= settings.byteSize == 7 ? CS7 : CS8;
    if (settings.parity != 0)
        tio.c_cflag |= PARENB | (settings.parity == 1 ? PARODD : 0);
    if (settings.stopBits == 2)
        tio.c_cflag |= CSTOPB;
    if (cfsetispeed(&tio, code) != 0 || cfsetospeed(&tio, code) != 0)
        return Fail();
    if (tcsetattr(fd, TCSANOW, &tio) != 0)
        return Fail();
    // tcsetattr succeeds when any part was taken, so read back what the driver kept
    termios after{};
    if (tcgetattr(fd, &after) != 0)
        return Fail();
    // A pseudo-terminal is taken at the requested settings even if it reads back others, because
    // its pace is computed from them.
    if (SameLineSettings(SettingsOf(after), settings) || pseudoTerminal) {
        KeepSettings(settings);
        return true;
    }
    // The driver kept something else, so the old line comes back and the kept settings stay
    // unchanged.
    tcsetattr(fd, TCSANOW, &before);
    return FailWith(EINVAL);
}

bool CTermiosDevice::SetDtr(bool on) {
    int bits = TIOCM_DTR;
    if (ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &bits) == 0)
        return true;
    if (pseudoTerminal && (errno == ENOTTY || errno == EINVAL))
        return true; // a pty has no modem lines
    return Fail();
}

// The character time is derived from the settings, so both change together here.
void CTermiosDevice::KeepSettings(const SerialLineSettings& kept) {
    lineSettings = kept;
    characterNs = CharacterNanoseconds(kept);
}

// Success means the kernel has taken all the bytes, not that they have left the port; Drain waits
// for that. On failure a first part may already have been accepted.
bool CTermiosDevice::Write(const void* data, std::size_t count) {
    const auto* next = static_cast<const unsigned char*>(data);
    std::size_t left = count;
    while (left > 0) {
        ssize_t written = write(fd, next, left);
        if (written > 0) {
            if (pseudoTerminal)
                pace.Wrote(static_cast<std::size_t>(written), characterNs);
            next += written;
            left -= static_cast<std::size_t>(written);
            continue;
        }
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0 && errno != EAGAIN)
            return Fail();
        // Output queue full: wait for room, up to the stall limit since the last progress.
        pollfd entry{fd, POLLOUT, 0};
        // Each wait gets the full limit again, so a slow line that keeps moving can take much
        // longer in total.
        int ready = PollFor(entry, writeStallLimit);
        if (ready < 0)
            return Fail();
        if (ready == 0)
            return FailWith(ETIMEDOUT);
        // With POLLOUT also set, the loop goes on and the next write reports the error itself.
        if ((entry.revents & kHangUpEvents) && !(entry.revents & POLLOUT)) {
            deviceGone = true;
            return FailWith(EIO);
        }
    }
    return true;
}

bool CTermiosDevice::Drain() {
    if (fd < 0)
        return FailWith(EBADF);
    // tcdrain has no time limit and a line held off by flow control never empties, so the
    // queue is waited for first, as Write waits for room; what tcdrain then waits for is
    // the transmitter's own buffer, which the drivers bound.
    if (!WaitOutputQueued(0))
        return false;
    while (tcdrain(fd) != 0) {
        if (errno != EINTR)
            return Fail();
    }
    return true;
}

long CTermiosDevice::QueuedOutput() {
    if (fd < 0) {
        FailWith(EBADF);
        return -1;
    }
    if (pseudoTerminal)
        return pace.Queued(characterNs);
    int count = 0;
    if (ioctl(fd, TIOCOUTQ, &count) != 0) {
        NoteFailure();
        return -1;
    }
    return count;
}

long CTermiosDevice::Read(void* data, std::size_t count) {
    // A read of zero bytes would return 0 and look like an empty queue or a hang-up.
    if (count == 0)
        return 0;
    ssize_t got = read(fd, data, count);
    if (got > 0)
        return static_cast<long>(got);
    if (got < 0 && errno != EAGAIN && errno != EINTR) {
        NoteFailure();
        return -1;
    }
    // A hung-up tty reads as end of file; tell it apart from an empty queue.
    if (PollHangUp()) {
        // Set directly, because poll succeeded and errno says nothing about the hang-up.
        lastError = EIO;
        return -1;
    }
    return 0;
}

long CTermiosDevice::QueuedBytes() {
    int queued = 0;
    if (ioctl(fd, FIONREAD, &queued) != 0) {
        NoteFailure();
        return -1;
    }
    return queued;
}

bool CTermiosDevice::PurgeInput() {
    return tcflush(fd, TCIFLUSH) == 0 || Fail();
}

bool CTermiosDevice::PollHangUp() {
    pollfd entry{fd, 0, 0};
    if (poll(&entry, 1, 0) > 0 && (entry.revents & kHangUpEvents))
        deviceGone = true;
    // Returns the remembered state, so a hang-up seen once is still reported when this poll shows
    // none.
    return deviceGone;
}

bool CTermiosDevice::ReadLineCounters(std::array<std::uint32_t, 5>& counters) {
    serial_icounter_struct icount{};
    if (ioctl(fd, TIOCGICOUNT, &icount) != 0) {
        NoteFailure();
        return false;
    }
    // The order must match kLineCounterFlags, since TakeLineErrors pairs the two by index.
    counters = {static_cast<std::uint32_t>(icount.frame),
                static_cast<std::uint32_t>(icount.overrun),
                static_cast<std::uint32_t>(icount.parity), static_cast<std::uint32_t>(icount.brk),
                static_cast<std::uint32_t>(icount.buf_overrun)};
    return true;
}

std::uint32_t CTermiosDevice::TakeLineErrors() {
    if (fd < 0)
        return 0;
    std::uint32_t flags = 0;
    std::array<std::uint32_t, 5> now{};
    // If the counters can't be read, the old baseline stays and the next successful call still
    // finds the difference.
    if (lineCountersSupported && ReadLineCounters(now)) {
        // Testing for a difference also works when a counter wraps. Parity errors rising from 3 to
        // 5 raise one flag, not two.
        for (std::size_t i = 0; i < now.size(); ++i)
            if (now[i] != lineCounters[i])
                flags |= kLineCounterFlags[i];
        lineCounters = now;
    }
    if (hangUpSeen ? deviceGone : PollHangUp())
        flags |= kLineErrorDeviceGone;
    // The wait's result serves one call; without a new wait the next call polls for itself.
    hangUpSeen = false;
    return flags;
}

bool CTermiosDevice::WaitReadable(std::uint32_t ms) {
    if (fd < 0)
        return FailWith(EBADF); // poll would just sleep on a negative descriptor
    pollfd entry{fd, POLLIN, 0};
    int ready = PollFor(entry, ms);
    if (ready < 0)
        return Fail();
    if (entry.revents & kHangUpEvents)
        deviceGone = true;
    // After a timeout this is false, so TakeLineErrors polls for itself.
    hangUpSeen = ready > 0;
    // A hang-up counts as readable too, so the caller goes on to Read and learns of the loss
    // there.
    return ready > 0;
}

} // namespace qtx
