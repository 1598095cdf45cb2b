// Tests of the link's serial port on a pseudo-terminal.
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <functional>

#include "link/serialport.h"
#include "platform/termiosdevice.h"
#include "linkfixture.h"

namespace qtx::test {
namespace {

// Opens port 1 before each test body; the fatal assertion in SetUp skips the body when that fails,
// so tests can use the port without checking it. TearDown looks at the peer's failures, so a test
// that asserts nothing about the peer still fails when the peer noted a problem.
class SerialPortOnPty : public PortOnPty {
protected:
    void SetUp() override { ASSERT_TRUE(port.Open(1)) << port.LastError(); }
    void TearDown() override { EXPECT_TRUE(peer.Failures().empty()); }

    CSerialPort port;
};

TEST(SerialPort, NumbersOutsideOneToSixFailWithoutTouchingTheDevice) {
    CPtyPair pty;
    // every number points at a real, free device: only the number test can refuse
    CScopedEnv com0("QTX_COM0", pty.slavePath.c_str());
    CScopedEnv com7("QTX_COM7", pty.slavePath.c_str());
    for (int number : {0, 7, 9, -1, INT_MIN, INT_MAX}) {
        // A fresh port per number makes the error and path below come from this open alone, not
        // from the number before.
        CSerialPort port;
        EXPECT_FALSE(port.Open(number)) << number;
        EXPECT_FALSE(port.IsOpen()) << number;
        EXPECT_EQ(port.PortNumber(), 0) << number;
        EXPECT_EQ(port.LastError(), EINVAL) << number;
        EXPECT_EQ(port.DevicePath(), "") << number;
    }
    CTermiosDevice stillFree;
    EXPECT_TRUE(stillFree.Open(pty.slavePath));
}

TEST(SerialPort, PortSixOpensTheDeviceNamedForIt) {
    CPtyPair pty;
    CScopedEnv com6("QTX_COM6", pty.slavePath.c_str());
    CSerialPort port;
    ASSERT_TRUE(port.Open(6)) << port.LastError();
    EXPECT_TRUE(port.IsOpen());
    EXPECT_EQ(port.PortNumber(), 6);
    EXPECT_EQ(port.DevicePath(), pty.slavePath);
    EXPECT_TRUE(port.Close());
    EXPECT_EQ(port.PortNumber(), 0);
    EXPECT_FALSE(port.Close()) << "closing a closed port fails";
    EXPECT_EQ(port.PortNumber(), 0);
    EXPECT_FALSE(port.Open(7));
    EXPECT_EQ(port.DevicePath(), "") << "no path of an earlier open explains this failure";
}

TEST(SerialPort, MissingDeviceKeepsItsPathAndReason) {
    CScopedEnv com1("QTX_COM1", "/nonexistent/ttyQTX");
    CSerialPort port;
    // The number is accepted and the device then fails, so the path stays for the message. A
    // refused number, as in the tests above, leaves the path empty.
    EXPECT_FALSE(port.Open(1));
    EXPECT_FALSE(port.IsOpen());
    EXPECT_EQ(port.PortNumber(), 0);
    EXPECT_EQ(port.DevicePath(), "/nonexistent/ttyQTX");
    EXPECT_EQ(port.LastError(), ENOENT);
}

TEST_F(SerialPortOnPty, AHeldPortCannotBeOpenedAgain) {
    CSerialPort second;
    EXPECT_FALSE(second.Open(1));
    EXPECT_EQ(second.LastError(), EBUSY);
    EXPECT_FALSE(second.IsOpen());
    EXPECT_EQ(second.PortNumber(), 0);

    // The refused call must leave the running connection as it was: still open, still number 1.
    EXPECT_FALSE(port.Open(1)) << "Open does not reopen an open port";
    EXPECT_TRUE(port.IsOpen());
    EXPECT_EQ(port.PortNumber(), 1);

    ASSERT_TRUE(port.Close());
    EXPECT_TRUE(second.Open(1)) << "released by Close";
}

TEST_F(SerialPortOnPty, LineSettingsRoundTripAndAFailedChangeKeepsThem) {
    ASSERT_TRUE(port.SetState(19200, 8, 0, 0));
    std::uint32_t baud = 0;
    // The 9s are values the test does not expect back, so reading 0 proves that GetState stored
    // it.
    std::uint8_t byteSize = 0, parity = 9, stopBits = 9;
    ASSERT_TRUE(port.GetState(&baud, &byteSize, &parity, &stopBits));
    EXPECT_EQ(baud, 19200u);
    EXPECT_EQ(byteSize, 8);
    EXPECT_EQ(parity, 0);
    EXPECT_EQ(stopBits, 0);

    // The stop bits differ from the current 0 as well as the rate. Finding them still 0 shows that
    // a refused rate leaves no other part of the call applied.
    EXPECT_FALSE(port.SetState(12345, 8, 0, 2));
    EXPECT_EQ(port.LastError(), EINVAL);
    ASSERT_TRUE(port.GetState(&baud, nullptr, nullptr, &stopBits)) << "outs are optional";
    EXPECT_EQ(baud, 19200u);
    EXPECT_EQ(stopBits, 0);

    // baud holds 19200 and byteSize 8 from the calls above, so their zeros show that a failed
    // GetState clears its outs.
    port.Close();
    EXPECT_FALSE(port.GetState(&baud, &byteSize, &parity, &stopBits));
    EXPECT_EQ(baud, 0u);
    EXPECT_EQ(byteSize, 0);
    EXPECT_EQ(parity, 0);
    EXPECT_EQ(stopBits, 0);
}

TEST_F(SerialPortOnPty, WritesEveryByteAndRefusesWhenClosed) {
    // The length is given because the text holds a zero byte: 7 characters, CR, 00 and FF make 10.
    // Without it the string would end after the CR.
    const std::string bytes("$00817F\r\0\xFF", 10);
    peer.Expect(bytes);
    std::uint32_t written = 0;
    EXPECT_TRUE(port.Write(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &written));
    EXPECT_EQ(written, bytes.size());
    EXPECT_TRUE(peer.WaitIdle());
    EXPECT_EQ(peer.Received(), bytes);

    port.Close();
    // written still holds 10 here; a refused write has to reset it.
    EXPECT_FALSE(port.Write("x", 1, &written));
    EXPECT_EQ(written, 0u);
}

struct BaseReadCase {
    const char* name;
    SerialReadTimeouts timeouts;
    std::string sent;
    std::uint32_t sentAfterMs; // the peer waits this long before sending
    std::uint32_t asked;
    std::string expected;
    // Bounds on the measured read. The lower one sits a little under the nominal wait; the upper
    // one of 900 stays below the 1000 ms constant, so a read that wrongly waits out the whole
    // total fails.
    long minMs, maxMs;
};

// The base read honours the port's time-outs, the way the update tool reads fixed-size
// answers.
TEST_F(SerialPortOnPty, BaseReadHonoursThePortTimeouts) {
    // The total limit is multiplier times bytes asked plus constant: 20 * 5 + 0 = 100 ms, hence at
    // least 95. With interval 30 the read ends about 30 ms after the last byte, long before its
    // total of 1000. In the last case 2 of 5 bytes arrive after 20 ms and are returned without
    // waiting for the rest.
    const BaseReadCase cases[] = {
        {"opening default returns what is queued", SerialReadTimeouts{}, "", 0, 4, "", 0, 50},
        {"total constant waits for every byte", {0, 0, 1000}, "&0281", 20, 5, "&0281", 15, 900},
        {"total constant ends a short answer", {0, 0, 100}, "&02", 0, 5, "&02", 95, 900},
        {"multiplier counts per byte", {0, 20, 0}, "", 0, 5, "", 95, 900},
        {"interval ends after the last byte", {30, 0, 1000}, "&0", 0, 5, "&0", 25, 900},
        {"first byte returns at once",
         {kTimeoutMax, kTimeoutMax, 1000},
         "&0",
         20,
         5,
         "&0",
         15,
         900},
    };
    for (const BaseReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(port.SetTimeouts(c.timeouts.interval, c.timeouts.totalMultiplier,
                                     c.timeouts.totalConstant, 0, 0));
        if (!c.sent.empty())
            peer.Send(c.sent, c.sentAfterMs);
        char buffer[16];
        // The filler makes the zero first byte checked below something Read must have written.
        std::memset(buffer, 'x', sizeof buffer);
        std::uint32_t got = 99;
        // The peer's delay may already be running when the clock is read, so a 20 ms delay is
        // checked as at least 15.
        auto start = SteadyClock::now();
        // Running out of time is not a failure: Read returns true even with no bytes, and only the
        // count tells a short answer.
        EXPECT_TRUE(port.Read(buffer, c.asked, &got));
        long elapsed = MillisecondsSince(start);
        EXPECT_EQ(std::string(buffer, got), c.expected);
        if (got == 0) {
            EXPECT_EQ(buffer[0], 0) << "an empty read leaves a zero first byte";
        }
        EXPECT_GE(elapsed, c.minMs);
        EXPECT_LE(elapsed, c.maxMs);
        // The peer must have finished before the purge, or its late bytes would land in the next
        // case's read.
        ASSERT_TRUE(peer.WaitIdle());
        port.Purge(kPurgeRxClear);
    }
}

TEST_F(SerialPortOnPty, QueueCountPurgeAndEscapes) {
    peer.Send("stale");
    // The peer's bytes arrive some time after Send returns, so the count is awaited before it is
    // compared.
    ASSERT_TRUE(QueueReaches(port, 5));
    std::uint32_t errors = 1;
    SerialPortStatus status;
    ASSERT_TRUE(port.ClearError(&errors, &status));
    EXPECT_EQ(errors, 0u);
    EXPECT_EQ(status.inQueue, 5u);

    EXPECT_FALSE(port.Purge(4)) << "only the receive queue can be purged";
    EXPECT_TRUE(port.Purge(kPurgeRxClear));
    ASSERT_TRUE(port.ClearError(nullptr, &status));
    EXPECT_EQ(status.inQueue, 0u);

    EXPECT_TRUE(port.EscapeFunction(kEscapeSetDtr)) << "a pty has no DTR and that is fine";
    EXPECT_TRUE(port.EscapeFunction(kEscapeClearDtr));
    EXPECT_FALSE(port.EscapeFunction(3));
    EXPECT_EQ(port.LastError(), EINVAL);
}

TEST_F(SerialPortOnPty, HangUpShowsAsALineErrorAndFailsReads) {
    peer.HangUp();
    // The hang-up has to have happened before the port is asked about it.
    ASSERT_TRUE(peer.WaitIdle());
    std::uint32_t errors = 0;
    port.ClearError(&errors, nullptr);
    EXPECT_NE(errors & kLineErrorDeviceGone, 0u);
    char byte;
    EXPECT_FALSE(port.Read(&byte, 1));
}

// A pty's output has left as soon as it is written, so this shows only that the call is made
// and succeeds; the wait itself shows on a real adapter.
TEST_F(SerialPortOnPty, DrainReturnsOnceTheWrittenBytesHaveLeft) {
    peer.Expect("$00837D\r");
    ASSERT_TRUE(port.Write("$00837D\r", 8));
    EXPECT_TRUE(port.Drain()) << port.LastError();
    EXPECT_TRUE(peer.WaitIdle());
}

TEST_F(SerialPortOnPty, ClosedPortRefusesEveryCall) {
    port.Close();
    // Non-zero start values let the checks after the loop show that the refused calls cleared
    // their outs. The lambdas capture by reference, so those results land here.
    std::uint32_t errors = 7;
    SerialPortStatus status{9};
    char byte;
    std::uint32_t baud = 1;
    const std::pair<const char*, std::function<bool()>> calls[] = {
        {"ClearError", [&] { return port.ClearError(&errors, &status); }},
        {"Purge", [&] { return port.Purge(kPurgeRxClear); }},
        {"EscapeFunction", [&] { return port.EscapeFunction(kEscapeSetDtr); }},
        {"SetState", [&] { return port.SetState(9600, 8, 0, 2); }},
        {"GetState", [&] { return port.GetState(&baud, nullptr, nullptr, nullptr); }},
        {"SetTimeouts", [&] { return port.SetTimeouts(0, 0, 100, 0, 0); }},
        {"Write", [&] { return port.Write("x", 1); }},
        {"Read", [&] { return port.Read(&byte, 1); }},
        {"Drain", [&] { return port.Drain(); }},
    };
    for (const auto& [name, call] : calls) {
        EXPECT_FALSE(call()) << name;
        EXPECT_EQ(port.LastError(), EBADF) << name << ": the reason reaches the message";
    }
    EXPECT_EQ(errors, 0u);
    EXPECT_EQ(status.inQueue, 0u);
    EXPECT_EQ(baud, 0u);
}

// The start-up opening sequence, on a pty exactly as on a real port.
TEST_F(PortOnPty, ConnectOpensSetsLineTimeoutAndDtr) {
    // The link needs port 1 free, so this test uses the base fixture; SerialPortOnPty would
    // already hold the port and the open would fail with EBUSY.
    CProgrammerLink link;
    ASSERT_TRUE(link.Connect(1, {9600, 8, 0, 2}, 7000)) << link.LastError();
    EXPECT_TRUE(link.IsOpen());
    EXPECT_EQ(link.PortNumber(), 1);
    EXPECT_EQ(link.readTimeout, 7000u);
    std::uint32_t baud = 0;
    std::uint8_t stopBits = 0;
    ASSERT_TRUE(link.GetState(&baud, nullptr, nullptr, &stopBits));
    EXPECT_EQ(baud, 9600u);
    EXPECT_EQ(stopBits, 2);
}

TEST_F(PortOnPty, ConnectClosesAgainWhenASettingFails) {
    CProgrammerLink link;
    // The device opens and only then is the rate 12345 refused, so Connect has an open port to
    // give back.
    EXPECT_FALSE(link.Connect(1, {12345, 8, 0, 2}, 7000));
    EXPECT_FALSE(link.IsOpen());
    EXPECT_EQ(link.PortNumber(), 0);
    EXPECT_EQ(link.LastError(), EINVAL) << "the reason of the failed step survives the close";
    EXPECT_EQ(link.DevicePath(), pty.slavePath);
    // link is still alive here, so this open succeeds only if Connect itself released the device,
    // not the destructor.
    CSerialPort other;
    EXPECT_TRUE(other.Open(1)) << "the port was released";
}

TEST(SerialPort, ConnectStopsAtAFailedOpen) {
    CScopedEnv com2("QTX_COM2", "/nonexistent/ttyQTX");
    CProgrammerLink link;
    // 55 differs from the 7000 passed to Connect, so an assignment made despite the failed open
    // would show.
    link.readTimeout = 55;
    EXPECT_FALSE(link.Connect(2, {}, 7000));
    EXPECT_EQ(link.readTimeout, 55u) << "nothing after the open ran";
    EXPECT_EQ(link.LastError(), ENOENT);
}

} // namespace
} // namespace qtx::test
