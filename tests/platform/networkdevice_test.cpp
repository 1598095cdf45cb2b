// Tests of the network serial ports, also through ser2net.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <functional>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

#include "platform/networkdevice.h"
#include "platform/system.h"
#include "platform/telnet.h"
#include "support/ptypair.h"
#include "support/ser2net.h"
#include "support/tempdir.h"

namespace qtx {
namespace {

using test::CPtyPair;
using test::CSer2Net;
using Clock = std::chrono::steady_clock;

// Measured on the steady clock, so setting the system time during a test cannot distort a limit.
long ElapsedMs(Clock::time_point since) {
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

// Everything that arrives on fd until count bytes are there or ms pass without any.
std::string ReadFrom(int fd, std::size_t count, int ms = 2000) {
    std::string got;
    pollfd entry{fd, POLLIN, 0};
    // The wait starts anew after each chunk, so ms limits the silence and not the whole call. A
    // chunk is taken as it comes, so the result can be longer than count, and a comparison with
    // the expected text then also catches surplus bytes.
    while (got.size() < count && poll(&entry, 1, ms) > 0) {
        char buffer[4096];
        const ssize_t n = read(fd, buffer, sizeof buffer);
        // End of file or an error ends the loop, and the caller gets what had arrived by then.
        if (n <= 0)
            break;
        got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
}

// Reads from the device until count bytes are there or a wait of ms brings nothing.
std::string ReadDevice(CSerialDevice& device, std::size_t count, std::uint32_t ms = 2000) {
    std::string got;
    while (got.size() < count && device.WaitReadable(ms)) {
        char buffer[4096];
        const long n = device.Read(buffer, sizeof buffer);
        // A vanished line still counts as readable, so the result of Read has to end the loop;
        // waiting alone would never do it.
        if (n <= 0)
            break;
        got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
}

// Covers the bytes a transport is likely to spoil: 0xFF, which Telnet has to double, as well as
// NUL, CR, LF and the flow control characters.
std::string AllBytes() {
    std::string all;
    for (int c = 0; c < 256; ++c)
        all += static_cast<char>(c);
    return all;
}

// A pseudo terminal has no real speed but keeps the one last set, so its slave side shows what the
// server did to its line. If the call fails the result is B0, which no test expects.
speed_t PtySpeed(const CPtyPair& pty) {
    termios tio{};
    tcgetattr(pty.slaveFd, &tio);
    return cfgetospeed(&tio);
}

// A pseudo terminal plays the serial adapter: ser2net serves the slave side over the network, the
// tests hold the master side as the box. The members' order matters: the server needs the path of
// pty when it is built, and destruction runs backwards, device first and pty last.
class NetworkDeviceThroughSer2Net : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip or a failed assertion in SetUp keeps the test body from running, so the tests
        // need no check of their own.
        if (!test::Ser2NetInstalled())
            GTEST_SKIP() << "ser2net is not installed (tools/packages installs it)";
        std::string error;
        ASSERT_TRUE(server.Start(error)) << error;
    }

    CPtyPair pty;
    CSer2Net server{pty.slavePath};
    CNetworkDevice device;
};

TEST_F(NetworkDeviceThroughSer2Net, CarriesEveryByteBothWaysAndTheLineFollowsEverySetting) {
    ASSERT_TRUE(device.Open(server.PortName())) << device.FailureReason();
    EXPECT_TRUE(device.IsOpen());
    // Filled with zeros first, so that 9600 can only come from the device.
    SerialLineSettings line{0, 0, 0, 0};
    ASSERT_TRUE(device.GetLine(line));
    EXPECT_EQ(line.baud, 9600u) << "what the server's line runs at";

    ASSERT_TRUE(device.SetLine({9600, 8, 0, 2})) << device.FailureReason();
    // Checked without a pause: SetLine may return only after the server has answered, or the old
    // speed could still be seen here.
    EXPECT_EQ(PtySpeed(pty), B9600);
    ASSERT_TRUE(device.SetLine({115200, 8, 0, 2})) << device.FailureReason();
    EXPECT_EQ(PtySpeed(pty), B115200) << "ser2net set the line before it answered";
    ASSERT_TRUE(device.GetLine(line));
    EXPECT_EQ(line.baud, 115200u);
    termios tio{};
    tcgetattr(pty.slaveFd, &tio);
    // CSTOPB means two stop bits, the last number of the setting.
    EXPECT_TRUE(tio.c_cflag & CSTOPB);
    EXPECT_TRUE(device.SetDtr(true));

    const std::string all = AllBytes();
    // On the connection 0xFF travels doubled, so a missing escape or a missing removal of it
    // changes the 256 bytes in one direction or the other.
    ASSERT_TRUE(device.Write(all.data(), all.size()));
    EXPECT_TRUE(device.Drain());
    EXPECT_EQ(ReadFrom(pty.masterFd, all.size()), all) << "0xFF leaves as one byte";
    ASSERT_EQ(write(pty.masterFd, all.data(), all.size()), 256);
    EXPECT_EQ(ReadDevice(device, all.size()), all) << "and arrives as one";
    EXPECT_EQ(device.TakeLineErrors(), 0u);

    ASSERT_TRUE(device.SetLine({9600, 8, 0, 2}));
    EXPECT_EQ(PtySpeed(pty), B9600);
    EXPECT_TRUE(device.Close());
    EXPECT_FALSE(device.IsOpen());
}

TEST_F(NetworkDeviceThroughSer2Net, APurgeDropsWhatCameBeforeItAndNothingAfter) {
    ASSERT_TRUE(device.Open(server.PortName())) << device.FailureReason();
    ASSERT_EQ(write(pty.masterFd, "stale", 5), 5);
    // Makes sure the stale bytes have reached the device. Without this wait the purge could run
    // before they arrive and would prove nothing.
    ASSERT_TRUE(device.WaitReadable(2000));
    EXPECT_TRUE(device.PurgeInput());
    EXPECT_EQ(device.QueuedBytes(), 0);
    // the request after the purge and its answer
    ASSERT_TRUE(device.Write("$00837D\r", 8));
    EXPECT_EQ(ReadFrom(pty.masterFd, 8), "$00837D\r");
    ASSERT_EQ(write(pty.masterFd, "&fresh\r", 7), 7);
    // The comparison is with the whole text, so a leftover of "stale" in front of the answer would
    // fail it.
    EXPECT_EQ(ReadDevice(device, 7), "&fresh\r");
}

TEST_F(NetworkDeviceThroughSer2Net, ASecondClientIsToldThePortIsBusy) {
    ASSERT_TRUE(device.Open(server.PortName())) << device.FailureReason();
    CNetworkDevice second;
    EXPECT_FALSE(second.Open(server.PortName()));
    // The server accepts the connection and then turns the client away, so the refusal has to be
    // turned into EBUSY by the device; the network itself reports no such error.
    EXPECT_EQ(second.LastError(), EBUSY);
    EXPECT_NE(second.FailureReason().find("Device or resource busy"), std::string::npos)
        << second.FailureReason();
    EXPECT_FALSE(second.IsOpen());
    EXPECT_TRUE(device.Close());
    // Closing the first device has to free the port at the server, and a device whose open failed
    // must be usable for another try.
    EXPECT_TRUE(second.Open(server.PortName())) << second.FailureReason();
}

// ser2net that cannot open its device (the adapter unplugged at the server) says so and
// hangs up as it does on a second client: that is no busy port. (Its reset loses the words
// now and then; the open is tried until they come.)
TEST(NetworkDevice, AServerWhoseDeviceCannotBeOpenedSaysWhyAndIsNotBusy) {
    if (!test::Ser2NetInstalled())
        GTEST_SKIP() << "ser2net is not installed";
    test::CTempDir folder;
    // Nothing exists at this path. The server can start all the same, because the failure only
    // shows once a client connects.
    CSer2Net server((folder.Path() / "unplugged").string());
    std::string error;
    ASSERT_TRUE(server.Start(error)) << error;
    CNetworkDevice device;
    bool said = false;
    // Each attempt has to fail, but only one of the ten has to bring the server's words.
    for (int attempt = 0; attempt < 10 && !said; ++attempt) {
        EXPECT_FALSE(device.Open(server.PortName()));
        EXPECT_FALSE(device.IsOpen());
        said = device.FailureReason().find("saying") != std::string::npos;
    }
    ASSERT_TRUE(said) << device.FailureReason();
    EXPECT_NE(device.LastError(), EBUSY);
    EXPECT_EQ(device.FailureReason().find(SystemErrorText(EBUSY)), std::string::npos)
        << device.FailureReason();
    EXPECT_NE(device.FailureReason().find("the server ended the connection, saying \"Device open "
                                          "failure"),
              std::string::npos)
        << device.FailureReason();
}

TEST_F(NetworkDeviceThroughSer2Net, AServerKilledMidStreamIsAVanishedLineAndComesBack) {
    ASSERT_TRUE(device.Open(server.PortName())) << device.FailureReason();
    ASSERT_TRUE(device.SetLine({115200, 8, 0, 2}));
    server.Kill();
    const auto start = Clock::now();
    // A lost connection counts as readable, so that a waiting caller wakes up at once and learns
    // of the loss from Read. The wait must end well before its 2000 ms.
    EXPECT_TRUE(device.WaitReadable(2000));
    EXPECT_LT(ElapsedMs(start), 1000);
    char buffer[8];
    EXPECT_EQ(device.Read(buffer, sizeof buffer), -1);
    // Only this bit is checked, since other line errors may be reported along with it.
    EXPECT_EQ(device.TakeLineErrors() & kLineErrorDeviceGone, kLineErrorDeviceGone);
    EXPECT_EQ(device.QueuedBytes(), -1);
    // After the loss, writing and setting the line fail instead of waiting for a server that is
    // gone, yet Close still succeeds.
    EXPECT_FALSE(device.Write("x", 1));
    EXPECT_FALSE(device.SetLine({9600, 8, 0, 2}));
    EXPECT_TRUE(device.Close());

    EXPECT_FALSE(device.Open(server.PortName()));
    EXPECT_EQ(device.LastError(), ECONNREFUSED);
    EXPECT_EQ(device.FailureReason(), "Connection refused");
    std::string error;
    ASSERT_TRUE(server.Start(error)) << error;
    // The same object connects again after the loss and the refused attempt, so neither may leave
    // old state behind.
    ASSERT_TRUE(device.Open(server.PortName())) << device.FailureReason();
    ASSERT_TRUE(device.Write("ok", 2));
    EXPECT_EQ(ReadFrom(pty.masterFd, 2), "ok");
}

// The server takes at once far more than its line carries in any wait of the host: the
// output queue is what the line still has to send, or a stream runs seconds ahead of the box
// and the wait for its answer starts long before the box has the last line.
TEST(NetworkDevice, TheOutputQueueIsWhatTheServersLineHasNotSentYet) {
    if (!test::Ser2NetInstalled())
        GTEST_SKIP() << "ser2net is not installed";
    // A byte at 8N2 takes 11 bits: start, eight data bits and two stop bits. So 1152 bytes at
    // 115200 bit/s and 96 bytes at 9600 bit/s both last 110 ms. The bare TCP case keeps 9600
    // because such a port cannot change its speed.
    struct Case {
        const char* accepter;
        std::uint32_t baud;
        std::size_t bytes; // about 110 ms of the line at 8N2
    } const cases[] = {{"telnet(rfc2217)", 115200, 1152}, {"tcp", 9600, 96}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.accepter);
        CPtyPair pty;
        CSer2Net server(pty.slavePath, c.accepter);
        std::string error;
        ASSERT_TRUE(server.Start(error)) << error;
        CNetworkDevice device;
        ASSERT_TRUE(device.Open(server.PortName())) << device.FailureReason();
        ASSERT_TRUE(device.SetLine({c.baud, 8, 0, 2})) << device.FailureReason();
        // Telnet sends 0xFF twice but the serial line carries it once, so the 110 ms hold for both
        // kinds of port.
        const std::string bytes(c.bytes, '\xFF');
        const auto start = Clock::now();
        ASSERT_TRUE(device.Write(bytes.data(), bytes.size()));
        // Half of the bytes is a loose lower bound that leaves time for the line to send some
        // before the question is asked.
        EXPECT_GT(device.QueuedOutput(), static_cast<long>(c.bytes / 2));
        ASSERT_TRUE(device.Drain()) << device.FailureReason();
        // The time runs from before the write and the bound lies 10 ms below the computed 110,
        // which leaves room for rounding.
        EXPECT_GE(ElapsedMs(start), 100) << "the drain waited for the line";
        EXPECT_EQ(device.QueuedOutput(), 0);
        EXPECT_EQ(ReadFrom(pty.masterFd, c.bytes), bytes);
    }
}

TEST(NetworkDevice, ABareTcpPortCarriesBytesAsTheyAreAndRefusesSpeedChanges) {
    if (!test::Ser2NetInstalled())
        GTEST_SKIP() << "ser2net is not installed";
    CPtyPair pty;
    CSer2Net server(pty.slavePath, "tcp");
    std::string error;
    ASSERT_TRUE(server.Start(error)) << error;
    CNetworkDevice device;
    ASSERT_TRUE(device.Open(server.PortName())) << device.FailureReason();
    // Asking for the setting the line already has needs no change, so it succeeds even though this
    // port has no way to pass settings on.
    EXPECT_TRUE(device.SetLine({9600, 8, 0, 2})) << "the line it has";
    EXPECT_FALSE(device.SetLine({115200, 8, 0, 2}));
    EXPECT_EQ(device.LastError(), EOPNOTSUPP);
    EXPECT_NE(device.FailureReason().find("cannot take 115200 bit/s 8N2"), std::string::npos)
        << device.FailureReason();
    const std::string all = AllBytes();
    // No Telnet on this port: a doubled 0xFF would come out at the far end as two bytes.
    ASSERT_TRUE(device.Write(all.data(), all.size()));
    EXPECT_EQ(ReadFrom(pty.masterFd, all.size()), all);
}

// A server of the test's own on the loopback: accepts one client and plays script on it.
class CFakeServer {
public:
    // The socket listens before the thread starts, so Name() is valid once the constructor is done
    // and a client can connect even before accept is called; the backlog holds it.
    explicit CFakeServer(std::function<void(int client)> script) {
        listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        EXPECT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(listen(listener, 1), 0);
        // The address was bound with port 0, which lets the system choose a free one. It has to be
        // read back here to be known.
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);
        port = ntohs(address.sin_port);
        // The script is captured by copy because the constructor's parameter is gone by the time
        // the thread uses it.
        thread = std::thread([this, script] {
            const int client = accept(listener, nullptr, nullptr);
            if (client < 0)
                return;
            script(client);
            close(client);
        });
    }
    // The shutdown wakes an accept that no client ever reached, or join would wait forever. The
    // listener is closed only after the join, so its number cannot be given to another file while
    // the thread still uses it.
    ~CFakeServer() {
        shutdown(listener, SHUT_RDWR);
        thread.join();
        close(listener);
    }
    std::string Name() const { return "rfc2217://127.0.0.1:" + std::to_string(port); }

private:
    int listener = -1;
    int port = 0;
    std::thread thread;
};

void Send(int fd, const std::string& bytes) {
    // MSG_NOSIGNAL turns a client that has hung up into a failed check; otherwise SIGPIPE would
    // end the whole test program.
    ASSERT_EQ(send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(bytes.size()));
}

std::string Agreement() {
    // Binary has to be agreed for each direction on its own, hence DO and WILL; the third verb
    // accepts the Com Port option from the client.
    return TelnetVerb(kTelnetDo, kTelnetBinary) + TelnetVerb(kTelnetWill, kTelnetBinary) +
           TelnetVerb(kTelnetDo, kTelnetComPort);
}

// Waits for the client to hang up, so the server side lives as long as the test needs it.
void UntilClosed(int client) {
    // The count is never reached, so only a hangup or three seconds of silence ends the wait.
    ReadFrom(client, SIZE_MAX, 3000);
}

TEST(NetworkDevice, ServersThatDoNotServeALineFailTheOpenInTime) {
    struct Case {
        const char* what;
        std::function<void(int)> script;
        int error;
        const char* reason;
    } const cases[] = {
        {"never answers the negotiation", UntilClosed, ETIMEDOUT,
         "the server did not agree to the Com Port option within 100 ms"},
        {"agrees and never answers the settings",
         [](int client) {
             Send(client, Agreement());
             UntilClosed(client);
         },
         ETIMEDOUT, "the server did not answer the line settings within 100 ms"},
        {"refuses the Com Port option",
         [](int client) {
             Send(client, TelnetVerb(kTelnetDont, kTelnetComPort));
             UntilClosed(client);
         },
         EPROTONOSUPPORT, "the server refuses binary transmission or the Com Port option"},
        {"sends garbage",
         [](int client) {
             // The length is given explicitly. 0xFF announces a command, but 0x10 is none that
             // Telnet knows.
             Send(client, std::string("\xFF\x10", 2));
             UntilClosed(client);
         },
         EPROTO, "the server's Telnet stream is malformed"},
        {"an unending subnegotiation",
         [](int client) {
             // Opens a subnegotiation and never sends the end mark. The client has to give up on
             // its length, or a server could make it collect bytes without limit.
             Send(client, Agreement() + std::string("\xFF\xFA\x2C", 3) + std::string(200, 'x'));
             UntilClosed(client);
         },
         EPROTO, "the server's Telnet stream is malformed"},
        {"hangs up at once having read the options", [](int client) { ReadFrom(client, 15); },
         ECONNRESET, "the server closed the connection"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CFakeServer server(c.script);
        CNetworkDevice device;
        // Set before Open because the limit also governs the negotiation; the 100 ms in the
        // expected reasons are this value.
        device.SetWriteStallLimit(100);
        const auto start = Clock::now();
        EXPECT_FALSE(device.Open(server.Name()));
        // Far below the three seconds that UntilClosed holds the connection, so it must be the
        // client that gives up and not the server.
        EXPECT_LT(ElapsedMs(start), 1000);
        EXPECT_EQ(device.LastError(), c.error);
        EXPECT_EQ(device.FailureReason(), c.reason);
        EXPECT_FALSE(device.IsOpen());
    }
}

// The server's Com Port answers: a query (value 0) with a line at 9600 8N2, a SET-BAUDRATE
// with the value given, the rest as asked. Data from the client is echoed, a "?" answered
// with the given reply instead.
void AnswerSettings(int client, std::uint32_t baudAnswer, const std::string& reply = {}) {
    // The agreement is sent without waiting for the client's offers, so the client has to accept
    // it in either order.
    Send(client, Agreement());
    // The decoder lives across all reads because a command can be split between two of them. The
    // commands pile up in the vector, and handled marks the first one not yet answered, so each is
    // answered once.
    CTelnetDecoder decoder;
    std::string data;
    std::vector<TelnetCommand> commands;
    std::size_t handled = 0;
    char buffer[512];
    for (ssize_t n; (n = recv(client, buffer, sizeof buffer, 0)) > 0;) {
        decoder.Feed(buffer, static_cast<std::size_t>(n), data, commands);
        if (!data.empty()) {
            std::string echo;
            // The echo is escaped again, while the reply goes out raw: only that way can a test
            // put malformed Telnet on the connection.
            AppendTelnetData(echo, data.data(), data.size());
            Send(client, data == "?" ? reply : echo);
            data.clear();
        }
        for (; handled < commands.size(); ++handled) {
            TelnetCommand& command = commands[handled];
            // Option verbs need no answer here, and a subnegotiation without parameters has no
            // code byte to read below.
            if (command.verb != kTelnetSb || command.parameters.empty())
                continue;
            const auto code = static_cast<std::uint8_t>(command.parameters[0]);
            std::string value = command.parameters.substr(1);
            // A value of nothing but zero bytes asks for the present setting. An empty value
            // counts as a query too, since the search finds nothing in it either.
            const bool query = value.find_first_not_of('\0') == std::string::npos;
            const std::uint32_t baud = query ? 9600 : baudAnswer;
            // The speed goes out as four bytes, highest first: 57600 is 0x0000E100 and becomes 00
            // 00 E1 00. Queries for the other settings get 8 data bits, parity code 1 for none and
            // 2 stop bits; anything else is sent back as asked.
            if (code == kComPortSetBaudRate)
                value = {static_cast<char>(baud >> 24), static_cast<char>(baud >> 16),
                         static_cast<char>(baud >> 8), static_cast<char>(baud)};
            else if (query)
                value = std::string(1, static_cast<char>(code == kComPortSetDataSize ? 8
                                                         : code == kComPortSetParity ? 1
                                                                                     : 2));
            // Com Port answers carry the client's code plus 100, so a SET-BAUDRATE with code 1 is
            // answered with 101.
            Send(client,
                 TelnetSubnegotiation(kTelnetComPort,
                                      static_cast<char>(command.parameters[0] + 100) + value));
        }
    }
}

TEST(NetworkDevice, AServerThatSetsAnotherSpeedThanAskedFailsTheSetting) {
    // Queries are still answered with 9600, so the open succeeds and only the change of speed
    // meets the wrong value.
    CFakeServer server([](int client) { AnswerSettings(client, 57600); });
    CNetworkDevice device;
    device.SetWriteStallLimit(500);
    ASSERT_TRUE(device.Open(server.Name())) << device.FailureReason();
    // An answer alone is not enough: SetLine has to compare the value in it with the one asked
    // for.
    EXPECT_FALSE(device.SetLine({115200, 8, 0, 2}));
    EXPECT_EQ(device.LastError(), EINVAL);
    EXPECT_EQ(device.FailureReason(),
              "the server set 57600 bit/s 8N2 when asked for 115200 bit/s 8N2");
    SerialLineSettings line;
    ASSERT_TRUE(device.GetLine(line));
    EXPECT_EQ(line.baud, 9600u) << "the line keeps what it had";
}

// Garbage after a good start: the line is gone with a port error, nothing of it is data.
TEST(NetworkDevice, GarbageMidStreamDropsTheLineWithAPortError) {
    const std::string garbage = std::string("ok\xFF\x10junk", 7);
    // The script refers to garbage, which is declared before the server and so outlives its
    // thread. The device is declared after the server and goes first, which ends the connection
    // the script reads from before the destructor joins.
    CFakeServer server([&](int client) { AnswerSettings(client, 9600, garbage); });
    CNetworkDevice device;
    device.SetWriteStallLimit(500);
    ASSERT_TRUE(device.Open(server.Name())) << device.FailureReason();
    ASSERT_TRUE(device.Write("\xFF", 1));
    EXPECT_EQ(ReadDevice(device, 1), "\xFF") << "an escaped 0xFF comes back as one byte";
    // The question mark makes the server send its reply in place of an echo, so the stream turns
    // bad at a moment the test chooses.
    ASSERT_TRUE(device.Write("?", 1));
    EXPECT_EQ(ReadDevice(device, 2), "ok") << "what came before the garbage";
    char byte = 0;
    // The error shows only once the good bytes have been read; the text behind the bad command
    // must not turn up as data.
    EXPECT_EQ(device.Read(&byte, 1), -1);
    EXPECT_EQ(device.LastError(), EPROTO);
    EXPECT_EQ(device.TakeLineErrors() & kLineErrorDeviceGone, kLineErrorDeviceGone);
    EXPECT_FALSE(device.Write("x", 1));
}

TEST(NetworkDevice, NoServerAndMalformedNamesFailWithTheirReason) {
    CNetworkDevice device;
    // Nothing is expected to listen on port 1 of the loopback, so the connection is refused at
    // once and without a timeout.
    EXPECT_FALSE(device.Open("rfc2217://127.0.0.1:1"));
    EXPECT_EQ(device.LastError(), ECONNREFUSED);
    // The blank makes the name invalid, and the reason names the faulty part instead of reporting
    // a failed connection.
    EXPECT_FALSE(device.Open("rfc2217://my host:4001"));
    EXPECT_EQ(device.LastError(), EINVAL);
    EXPECT_EQ(
        device.FailureReason(),
        "not a port name: rfc2217://HOST:PORT expected, the host holds a character that no host name has");
    // No open has succeeded on this device, so writing reports EBADF in place of the earlier
    // EINVAL.
    EXPECT_FALSE(device.Write("x", 1));
    EXPECT_EQ(device.LastError(), EBADF);
}

} // namespace
} // namespace qtx
