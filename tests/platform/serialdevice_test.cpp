// Tests of the termios serial device on a pseudo-terminal and of port paths.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/clock.h"
#include "platform/termiosdevice.h"
#include "support/ptypair.h"
#include "support/scopedenv.h"
#include "support/tempdir.h"

namespace qtx {
namespace {

using test::CPtyPair;
using test::CScopedEnv;
using test::CTempDir;
using Clock = std::chrono::steady_clock;

// Counts on the steady clock, so setting the system time does not disturb it. Fractions are cut
// off: 49.9 ms gives 49.
long ElapsedMs(Clock::time_point since) {
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

// Everything the far end has received, waiting up to ms for the first byte.
std::string DrainMaster(int masterFd, int ms = 50) {
    std::string got;
    pollfd entry{masterFd, POLLIN, 0};
    // The full wait applies only until the first byte; after that a timeout of 0 takes what is
    // there and ends at the first gap. A sender that pauses therefore needs several calls.
    while (poll(&entry, 1, got.empty() ? ms : 0) > 0) {
        char buffer[4096];
        ssize_t n = read(masterFd, buffer, sizeof buffer);
        // End of file or an error ends the loop, and what was collected so far is still returned.
        if (n <= 0)
            break;
        got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
}

class SerialDeviceOnPty : public ::testing::Test {
protected:
    // Opens the slave side by its path while pty keeps a descriptor of its own on the same
    // terminal, through which the tests inspect and change its state. A fatal failure here skips
    // the test body.
    void SetUp() override { ASSERT_TRUE(device.Open(pty.slavePath)) << device.LastError(); }

    void SendFromFarEnd(const std::string& bytes) {
        ASSERT_EQ(write(pty.masterFd, bytes.data(), bytes.size()),
                  static_cast<ssize_t>(bytes.size()));
    }

    // Declared before device, so it is destroyed after it and the terminal outlives the device's
    // descriptor.
    CPtyPair pty;
    CTermiosDevice device;
};

TEST_F(SerialDeviceOnPty, OpensExclusivelyAndCloses) {
    EXPECT_TRUE(device.IsOpen());
    EXPECT_TRUE(device.IsPseudoTerminal());
    EXPECT_EQ(device.Path(), pty.slavePath);

    int exclusive = 0;
    // Exclusive mode is a state of the terminal, not of a descriptor, so it can be read through
    // the pair's own slaveFd.
    ASSERT_EQ(ioctl(pty.slaveFd, TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 1);

    // flock holds even for root, whom TIOCEXCL lets through
    CTermiosDevice second;
    EXPECT_FALSE(second.Open(pty.slavePath));
    EXPECT_EQ(second.LastError(), EBUSY);
    EXPECT_FALSE(second.IsOpen());

    // Opening an open device is refused with an error of its own, and the port it already has
    // stays open.
    EXPECT_FALSE(device.Open(pty.slavePath));
    EXPECT_EQ(device.LastError(), EALREADY);
    EXPECT_TRUE(device.IsOpen());

    EXPECT_TRUE(device.Close());
    EXPECT_FALSE(device.IsOpen());
    EXPECT_FALSE(device.Close());
    ASSERT_EQ(ioctl(pty.slaveFd, TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 0) << "a closed port must not stay exclusive";

    // The object that was refused above can be used again, and the lock must have gone with the
    // close.
    EXPECT_TRUE(second.Open(pty.slavePath)) << second.LastError();
}

TEST(SerialDevice, OpenKeepsTheReasonOfFailure) {
    CTempDir dir;
    std::string file = dir.Write("plain", "text").string();
    struct Case {
        const char* what;
        std::string path;
        int error;
    } const cases[] = {
        {"missing path", (dir / "missing").string(), ENOENT},
        {"regular file", file, ENOTTY},
        {"character device that is no tty", "/dev/null", ENOTTY},
        {"folder", dir.Path().string(), EISDIR},
    };
    // A path that can be opened but is no terminal must give ENOTTY and leave the device closed.
    // The folder fails earlier, with EISDIR, as it cannot be opened for writing.
    for (const Case& c : cases) {
        CTermiosDevice device;
        EXPECT_FALSE(device.Open(c.path)) << c.what;
        EXPECT_EQ(device.LastError(), c.error) << c.what;
        EXPECT_FALSE(device.IsOpen()) << c.what;
    }
    // The refused attempt must not have truncated or written to the regular file.
    EXPECT_EQ(dir.Read("plain"), "text");
}

TEST(SerialDevice, OpenOfAForbiddenPortKeepsEacces) {
    CPtyPair pty;
    ASSERT_EQ(chmod(pty.slavePath.c_str(), 0), 0);
    // Done in a child because giving up root cannot be undone in the test process. The group ids
    // are changed before the user ids, since the right to change them goes with the user id.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // root passes every permission check: become nobody first
        if (geteuid() == 0 &&
            (setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0))
            _exit(255);
        CTermiosDevice device;
        // The exit status carries the result: 0 if the port opened, otherwise the error number,
        // which fits as EACCES is 13. The 255 above means that root could not be given up.
        _exit(device.Open(pty.slavePath) ? 0 : device.LastError());
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // WEXITSTATUS has a meaning only for a child that exited by itself, so a crash must stop the
    // test here.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), EACCES);
}

TEST_F(SerialDeviceOnPty, SetLineRoundTripOnAPseudoTerminal) {
    // A pty keeps baud and stop bits but always reports 8 data bits without parity.
    struct Case {
        SerialLineSettings set;
        SerialLineSettings expected;
    } const cases[] = {
        {{9600, 8, 0, 2}, {9600, 8, 0, 2}},
        {{115200, 8, 0, 0}, {115200, 8, 0, 0}},
        {{230400, 7, 2, 2}, {230400, 8, 0, 2}},
        {{19200, 8, 1, 0}, {19200, 8, 0, 0}},
    };
    // In the third case 7 data bits and parity code 2 are accepted, yet read back as 8 and 0,
    // while 230400 baud and stop code 2 survive.
    for (const Case& c : cases) {
        ASSERT_TRUE(device.SetLine(c.set)) << c.set.baud;
        // Starts with values that no case expects, so a field that GetLine leaves unset is
        // noticed.
        SerialLineSettings got{0, 0, 9, 9};
        ASSERT_TRUE(device.GetLine(got));
        EXPECT_EQ(got.baud, c.expected.baud);
        EXPECT_EQ(got.byteSize, c.expected.byteSize);
        EXPECT_EQ(got.parity, c.expected.parity);
        EXPECT_EQ(got.stopBits, c.expected.stopBits);
    }
}

TEST_F(SerialDeviceOnPty, SetLineLeavesEverythingElseAsTheDriverHasIt) {
    termios tio{};
    // The settings belong to the terminal and not to a descriptor, so a change made through
    // slaveFd is one the device meets on its own side.
    ASSERT_EQ(tcgetattr(pty.slaveFd, &tio), 0);
    tio.c_iflag |= IXON | IXOFF;
    tio.c_cflag |= CRTSCTS;
    tio.c_cc[VSTART] = 0x11;
    tio.c_cc[VTIME] = 3;
    // Changed after the device was opened: SetLine has to start from the current settings, as a
    // copy kept since Open would wipe out these flags.
    ASSERT_EQ(tcsetattr(pty.slaveFd, TCSANOW, &tio), 0);

    ASSERT_TRUE(device.SetLine({57600, 8, 0, 0}));
    termios after{};
    ASSERT_EQ(tcgetattr(pty.slaveFd, &after), 0);
    EXPECT_EQ(after.c_iflag, tio.c_iflag);
    EXPECT_EQ(after.c_oflag, tio.c_oflag);
    EXPECT_EQ(after.c_lflag, tio.c_lflag);
    EXPECT_TRUE(after.c_cflag & CRTSCTS);
    EXPECT_EQ(after.c_cc[VSTART], 0x11);
    EXPECT_EQ(after.c_cc[VTIME], 3);
    // The new speed shows that SetLine did take effect and that the checks above do not pass
    // merely because nothing was written.
    EXPECT_EQ(cfgetospeed(&after), B57600);
}

TEST_F(SerialDeviceOnPty, SetLineRefusesSettingsOutsideTheCodes) {
    // The state that must survive each refusal. Its speed occurs in none of the refused settings,
    // so a partly applied one would show.
    ASSERT_TRUE(device.SetLine({38400, 8, 0, 2}));
    const SerialLineSettings refused[] = {
        {12345, 8, 0, 2}, {0, 8, 0, 2}, {9600, 6, 0, 2}, {9600, 8, 3, 2}, {9600, 8, 0, 1},
    };
    // Each entry has one value out of range: the speed in the first two, then the data bits, the
    // parity and the stop bits.
    for (const SerialLineSettings& settings : refused) {
        EXPECT_FALSE(device.SetLine(settings)) << settings.baud;
        EXPECT_EQ(device.LastError(), EINVAL);
        SerialLineSettings got;
        ASSERT_TRUE(device.GetLine(got));
        EXPECT_EQ(got.baud, 38400u);
        EXPECT_EQ(got.stopBits, 2);
    }
}

TEST_F(SerialDeviceOnPty, DtrHasNoModemLineOnAPtyAndStillSucceeds) {
    // A pty has no DTR line to look at, so the return values are all that can be checked.
    EXPECT_TRUE(device.SetDtr(true));
    EXPECT_TRUE(device.SetDtr(false));
}

TEST_F(SerialDeviceOnPty, CarriesBytesBothWays) {
    // All 256 values include those a terminal in its usual mode would act on, such as 0x03, 0x0D,
    // 0x11 and 0x13.
    std::string all;
    for (int c = 0; c < 256; ++c)
        all += static_cast<char>(c);
    ASSERT_TRUE(device.Write(all.data(), all.size()));
    EXPECT_EQ(DrainMaster(pty.masterFd), all) << "raw mode passes every byte unchanged";

    SendFromFarEnd(all);
    ASSERT_TRUE(device.WaitReadable(50));
    std::string got;
    char buffer[100];
    long n;
    // The buffer is smaller than the data, so 256 bytes take at least three reads, such as 100,
    // 100 and 56, before the 0 that ends the loop.
    while ((n = device.Read(buffer, sizeof buffer)) > 0)
        got.append(buffer, static_cast<std::size_t>(n));
    EXPECT_EQ(n, 0) << "an empty queue reads as 0, not as an error";
    EXPECT_EQ(got, all);
    EXPECT_EQ(device.TakeLineErrors(), 0u);
}

TEST_F(SerialDeviceOnPty, WritesLargeBuffersWholeWhileTheFarEndReads) {
    // Far more than a pty buffers, so Write can finish only while the other thread reads. The i /
    // 251 term keeps the pattern from repeating every 256 bytes: byte 0 is 0, but byte 256 is 1792
    // + 1, which is 1 modulo 256. Lost or swapped blocks therefore show.
    std::vector<char> data(256 * 1024);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(i * 7 + i / 251);
    std::string received;
    std::thread farEnd([&] {
        while (received.size() < data.size()) {
            // A second without data ends the thread, so a Write that fails early cannot leave the
            // join below waiting for good.
            std::string part = DrainMaster(pty.masterFd, 1000);
            if (part.empty())
                return;
            received += part;
        }
    });
    // Not an ASSERT: returning from the test before the join would destroy a running std::thread,
    // which ends the whole program.
    EXPECT_TRUE(device.Write(data.data(), data.size())) << device.LastError();
    // The join also makes it valid to read received here, as no lock guards it.
    farEnd.join();
    EXPECT_EQ(received, std::string(data.begin(), data.end()));
}

TEST_F(SerialDeviceOnPty, WriteGivesUpWhenTheLineTakesNothing) {
    device.SetWriteStallLimit(50);
    // Nobody reads the far end, so the pty's buffers fill up long before 1 MiB is taken and the
    // stall limit has to end the call.
    std::vector<char> data(1024 * 1024, 'x');
    auto start = Clock::now();
    EXPECT_FALSE(device.Write(data.data(), data.size()));
    EXPECT_EQ(device.LastError(), ETIMEDOUT);
    EXPECT_LT(ElapsedMs(start), 1000);
}

// A line held off (as by XOFF) stops the writes; what it did not take is not waited for.
TEST_F(SerialDeviceOnPty, DrainReturnsWhileTheLineIsHeldOff) {
    // Stops the output through the pair's own descriptor; the device shares the terminal and so
    // finds its line held off.
    ASSERT_EQ(tcflow(pty.slaveFd, TCOOFF), 0);
    device.SetWriteStallLimit(50);
    const char request[] = "$00837D\r";
    auto start = Clock::now();
    EXPECT_FALSE(device.Write(request, sizeof request - 1));
    EXPECT_EQ(device.LastError(), ETIMEDOUT);
    EXPECT_TRUE(device.Drain()) << device.LastError();
    EXPECT_LT(ElapsedMs(start), 1000);
}

// The queue as a real port's driver reports it, look by look; the last count repeats.
struct DrainCase {
    const char* what;
    // An empty list stands for the long countdown that the test fills in itself.
    std::vector<long> counts;
    bool sent;
    // The expected error number; 0 goes with success.
    int error;
};

TEST(WaitOutputSent, WaitsWhileTheQueueShrinksAndGivesUpWhenItStalls) {
    const DrainCase cases[] = {
        {"empty at once", {0}, true, 0},
        {"empties at the line's pace", {300, 200, 100, 0}, true, 0},
        {"a byte a look, past the stall limit in all", std::vector<long>(), true, 0},
        {"held off by flow control", {64}, false, ETIMEDOUT},
        {"stalls after some progress", {300, 200, 150}, false, ETIMEDOUT},
        {"the query fails", {300, -1}, false, EIO},
    };
    constexpr std::uint32_t kStallMs = 100;
    for (const DrainCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A copy, because the case table is const and the empty list is filled with 31 counts,
        // from 30 down to 0. That case succeeds only if progress restarts the stall limit.
        std::vector<long> counts = c.counts;
        if (counts.empty())
            for (long n = 30; n >= 0; --n)
                counts.push_back(n); // 30 looks of at least 20 ms each: beyond kStallMs
        // Records the waits for the line in lineWaits, where the checks below read them, and so
        // must be installed before WaitOutputSent runs.
        CTestClock clock;
        CScopedClock installed(clock);
        std::size_t look = 0;
        auto queued = [&]() -> long {
            // The index stops at the last entry: {300, 200, 150} gives 300, 200, 150 and then 150
            // at each further look, which is the stall.
            const long count = counts[std::min(look++, counts.size() - 1)];
            // A negative count reports failure with its cause in errno, as a system call would;
            // WaitOutputSent has to hand that EIO on.
            errno = count < 0 ? EIO : 0;
            return count;
        };
        int error = 0;
        EXPECT_EQ(WaitOutputSent(queued, 0, 9600, kStallMs, error), c.sent);
        EXPECT_EQ(error, c.error);
        std::uint64_t slept = 0;
        for (std::uint32_t ms : clock.lineWaits) {
            EXPECT_GE(ms, 1u);
            EXPECT_LE(ms, 20u) << "a look at least every 20 ms";
            slept += ms;
        }
        // Only the {64} case gets here. The waits must add up to the limit of 100 ms and may pass
        // it by less than two looks of 20 ms.
        if (c.error == ETIMEDOUT && c.counts.size() == 1) { // no progress at all
            EXPECT_GE(slept, kStallMs);
            EXPECT_LT(slept, kStallMs + 40);
        }
    }
}

TEST(WaitOutputSent, SleepsAboutTheTimeTheQueuedBytesTakeOnTheLine) {
    CTestClock clock;
    CScopedClock installed(clock);
    // The lambda indexes this list without a bound, so it has to end with a count that ends the
    // wait.
    std::vector<long> counts{10, 5, 0};
    std::size_t look = 0;
    int error = 0;
    // 10 characters of 11 bits at 115200 bit/s take 0.95 ms, 5 take 0.48: the shortest look
    ASSERT_TRUE(WaitOutputSent([&] { return counts[look++]; }, 0, 115200, 100, error));
    EXPECT_EQ(clock.lineWaits, (std::vector<std::uint32_t>{1, 1}));

    // down to a given count: only the excess over it is waited for
    clock.lineWaits.clear();
    counts = {40, 20, 5};
    look = 0;
    ASSERT_TRUE(WaitOutputSent([&] { return counts[look++]; }, 10, 115200, 100, error));
    // From 40 down to 10 leaves 30 characters, 330 bits or 2.86 ms, cut to 2. From 20 it leaves
    // 10, or 0.95 ms, raised to 1. The third look finds 5, which is below 10, and ends the wait.
    EXPECT_EQ(clock.lineWaits, (std::vector<std::uint32_t>{2, 1}));
    EXPECT_EQ(look, 3u);
}

// The kernel hands a pty's bytes to the far end at once and counts none as queued, so the
// queue is what the line speed set on the pty would still be carrying.
TEST_F(SerialDeviceOnPty, ItsOutputQueueIsWhatTheLineSpeedStillCarries) {
    CTestClock clock;
    CScopedClock installed(clock);
    ASSERT_TRUE(device.SetLine({9600, 8, 0, 2})); // 11 bits a character: 1.146 ms
    EXPECT_EQ(device.QueuedOutput(), 0);
    // 96 characters of 1.146 ms give the 110 ms named below. The lower bound of 80 leaves room for
    // some 18 ms to pass between the write and the look.
    const std::string line(96, 'x');
    ASSERT_TRUE(device.Write(line.data(), line.size()));
    const long queued = device.QueuedOutput();
    EXPECT_LE(queued, 96);
    EXPECT_GE(queued, 80) << "110 ms of line time, of which hardly any has passed";

    ASSERT_TRUE(device.WaitOutputQueued(48));
    EXPECT_LE(device.QueuedOutput(), 48);
    std::uint64_t slept = 0;
    for (std::uint32_t ms : clock.lineWaits)
        slept += ms;
    // The 48 characters in excess take 55 ms at this speed. The range allows for rounding and for
    // the time already gone since the write.
    EXPECT_GE(slept, 40u);
    EXPECT_LE(slept, 60u) << "about the time 48 characters take, no more";
    EXPECT_LT(clock.lineWaits.size(), 6u) << "looks as long as the line needs, not a spin";
    EXPECT_TRUE(clock.sleeps.empty()) << "waits for the line are none of the protocol's pauses";

    ASSERT_TRUE(device.Drain());
    EXPECT_EQ(device.QueuedOutput(), 0);
    EXPECT_EQ(DrainMaster(pty.masterFd), line) << "the far end had every byte all along";
}

TEST_F(SerialDeviceOnPty, QueuedBytesAndPurge) {
    EXPECT_EQ(device.QueuedBytes(), 0);
    SendFromFarEnd("$0512345\r");
    ASSERT_TRUE(device.WaitReadable(50));
    // Eight visible characters and the carriage return make nine; the single read below must take
    // one and leave eight.
    EXPECT_EQ(device.QueuedBytes(), 9);
    char first = 0;
    ASSERT_EQ(device.Read(&first, 1), 1);
    EXPECT_EQ(first, '$');
    EXPECT_EQ(device.QueuedBytes(), 8);

    EXPECT_TRUE(device.PurgeInput());
    EXPECT_EQ(device.QueuedBytes(), 0);
    // A timeout of 0 only looks, so the false shows an empty queue without any delay.
    EXPECT_FALSE(device.WaitReadable(0));
    SendFromFarEnd("&");
    ASSERT_TRUE(device.WaitReadable(50));
    ASSERT_EQ(device.Read(&first, 1), 1);
    EXPECT_EQ(first, '&') << "purge must drop only what was queued before";
}

TEST_F(SerialDeviceOnPty, WaitReadableTimesOutAndWakesOnData) {
    auto start = Clock::now();
    EXPECT_FALSE(device.WaitReadable(50));
    long waited = ElapsedMs(start);
    // Slightly under the 50 ms asked for, while the upper bound is wide enough for a busy machine.
    EXPECT_GE(waited, 45);
    EXPECT_LT(waited, 500);

    std::thread farEnd([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        SendFromFarEnd("x");
    });
    start = Clock::now();
    // The byte comes after about 20 ms. Returning well before the 2000 ms shows that the data
    // ended the wait and not the timeout.
    EXPECT_TRUE(device.WaitReadable(2000));
    EXPECT_LT(ElapsedMs(start), 1000);
    farEnd.join();
    // Waiting only reports the byte; it must still be there for Read.
    EXPECT_EQ(device.QueuedBytes(), 1);
}

TEST_F(SerialDeviceOnPty, WaitReadableSitsOutASignal) {
    struct sigaction quiet {};
    // An empty handler rather than SIG_IGN: an ignored signal would not interrupt the wait, and
    // the default action of SIGUSR1 would end the process.
    quiet.sa_handler = [](int) {};
    struct sigaction previous {};
    ASSERT_EQ(sigaction(SIGUSR1, &quiet, &previous), 0);
    // Taken in the thread that waits, so that the signal is sent to it and not to whichever thread
    // the kernel picks.
    pthread_t waiter = pthread_self();
    std::thread interrupter([waiter] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        pthread_kill(waiter, SIGUSR1);
    });
    auto start = Clock::now();
    EXPECT_FALSE(device.WaitReadable(100));
    EXPECT_GE(ElapsedMs(start), 95) << "the wait resumes with the time left";
    // Joined before the old action returns, so a late signal cannot meet the default one and end
    // the program.
    interrupter.join();
    sigaction(SIGUSR1, &previous, nullptr);
}

TEST_F(SerialDeviceOnPty, UnpluggedLineIsReportedNotSpunOn) {
    SendFromFarEnd("ab");
    pty.CloseMaster();

    auto start = Clock::now();
    // A hang-up counts as readable, so the caller wakes at once and learns the cause from
    // TakeLineErrors instead of sitting out the second.
    EXPECT_TRUE(device.WaitReadable(1000));
    EXPECT_LT(ElapsedMs(start), 500);
    EXPECT_EQ(device.TakeLineErrors() & kLineErrorDeviceGone, kLineErrorDeviceGone);
    EXPECT_EQ(device.TakeLineErrors() & kLineErrorDeviceGone, kLineErrorDeviceGone)
        << "a vanished device stays vanished";
    char buffer[4];
    // Not even the two bytes sent before the hang-up are handed out: reading, counting and writing
    // all fail from here on.
    EXPECT_EQ(device.Read(buffer, sizeof buffer), -1);
    EXPECT_EQ(device.LastError(), EIO);
    EXPECT_EQ(device.QueuedBytes(), -1);
    EXPECT_FALSE(device.Write("x", 1));
    // Closing still succeeds, so the descriptor can be given up after the device has vanished.
    EXPECT_TRUE(device.Close());
}

TEST(SerialDevice, ClosedDeviceRefusesEverything) {
    CTermiosDevice device;
    SerialLineSettings settings;
    char byte;
    EXPECT_FALSE(device.GetLine(settings));
    EXPECT_FALSE(device.SetLine(settings));
    EXPECT_FALSE(device.SetDtr(true));
    EXPECT_FALSE(device.Write("x", 1));
    EXPECT_EQ(device.Read(&byte, 1), -1);
    EXPECT_EQ(device.QueuedBytes(), -1);
    EXPECT_FALSE(device.PurgeInput());
    EXPECT_EQ(device.TakeLineErrors(), 0u);
    auto start = Clock::now();
    // Must fail at once, as waiting out the 1000 ms for a port that is not open would only hold up
    // the caller.
    EXPECT_FALSE(device.WaitReadable(1000));
    EXPECT_LT(ElapsedMs(start), 500);
    EXPECT_EQ(device.LastError(), EBADF);
}

TEST(SerialPortPath, EnvironmentOverProfileOverDefault) {
    CTempDir config;
    // COM2 is set here alone, com3 here and in the environment, and COM4 is empty in both. That
    // gives one port for each step of the search.
    config.Write("qtxstudio.ini", "[CommDevices]\r\nCOM2=/dev/ttyUSB0\r\ncom3=/dev/ttyACM1\r\n"
                                  "COM4=\r\n");
    CScopedEnv configHome("XDG_CONFIG_HOME", config.Path().c_str());
    // A null value unsets the variable, so one from the shell that runs the tests cannot decide
    // the result.
    CScopedEnv com2("QTX_COM2", nullptr);
    CScopedEnv com3("QTX_COM3", "/tmp/qtxsim-port");
    CScopedEnv com4("QTX_COM4", "");
    CScopedEnv com1("QTX_COM1", nullptr);

    EXPECT_EQ(SerialPortPath(1), "/dev/ttyS0");
    EXPECT_EQ(SerialPortPath(2), "/dev/ttyUSB0");
    EXPECT_EQ(SerialPortPath(3), "/tmp/qtxsim-port");
    EXPECT_EQ(SerialPortPath(4), "/dev/ttyS3") << "empty values count as unset";
    // The default counts from zero: port 6 becomes ttyS5. Port 0 has no such name and gives an
    // empty path.
    EXPECT_EQ(SerialPortPath(6), "/dev/ttyS5");
    EXPECT_EQ(SerialPortPath(0), "");
}

} // namespace
} // namespace qtx
