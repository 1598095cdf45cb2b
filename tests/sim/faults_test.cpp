// Tests of the emulator's faults, pacing and robustness.
#include "simclient.h"

#include <chrono>

namespace qtx::test {
namespace {

using sim::CSimBox;

// Everything but the faults keeps its default, so a difference in behaviour comes from the fault
// alone.
sim::CBoxConfig WithFaults(const sim::CFaults& faults) {
    sim::CBoxConfig config;
    config.faults = faults;
    return config;
}

TEST(SimFaults, DropEveryNthSentByte) {
    sim::CFaults faults;
    faults.dropEvery = 3;
    CSimFixture sim(WithFaults(faults));
    sim.client->Send(Request(0x81));
    // A full Status answer has 36 characters. Losing every third leaves 36 - 12 = 24, so the read
    // asks for 36 and ends by its timeout.
    std::string got = sim.client->ReadBytes(36, 50);
    EXPECT_EQ(got.size(), 24u);
    EXPECT_EQ(got.substr(0, 2), "&0") << "bytes 1 and 2 pass, byte 3 is lost";
    // Turning the fault off on the running box is enough for the next answer to arrive whole.
    sim.Box([](CSimBox& b) { b.Faults().dropEvery = 0; });
    EXPECT_TRUE(sim.client->Exchange(0x81).checksumOk);
}

TEST(SimFaults, CorruptChecksumOfOneCommandOnly) {
    sim::CFaults faults;
    faults.corruptChecksum = {0x81};
    CSimFixture sim(WithFaults(faults));
    CAnswer bad = sim.client->Exchange(0x81);
    // The frame keeps its length and its end. Only the sum is wrong, so a host has to check it to
    // notice.
    EXPECT_TRUE(bad.complete);
    EXPECT_FALSE(bad.checksumOk);
    EXPECT_TRUE(sim.client->Exchange(0x83).checksumOk);
}

TEST(SimFaults, DelayedAnswerComesAfterTheGivenTime) {
    sim::CFaults faults;
    faults.delayMs[0x83] = 120;
    CSimFixture sim(WithFaults(faults));
    sim.client->Send(Request(0x83));
    // The wait of 60 ms lies well within the delay of 120 ms. If the answer came early, it would
    // break the silence here.
    EXPECT_TRUE(sim.client->Silent(60));
    CAnswer late = sim.client->ReadAnswer(500);
    EXPECT_EQ(late.command, 0x83);
    EXPECT_TRUE(late.checksumOk);
}

TEST(SimFaults, MutedCommandIsNeitherAnsweredNorCarriedOut) {
    sim::CFaults faults;
    faults.mute = {0x21};
    CSimFixture sim(WithFaults(faults));
    sim.client->Send(Request(0x21, Join("000000", "000003", "1234")));
    EXPECT_TRUE(sim.client->Silent(40));
    // Fresh RAM reads 0xFFFF, so the missing 0x1234 shows that the Fill was never carried out.
    EXPECT_EQ(sim.Box([](CSimBox& b) { return b.Ram(0, 1)[0]; }), 0xFFFF);
    EXPECT_EQ(sim.client->Exchange(0x81).status, 0);

    // a muted Stop leaves a running download as it was
    sim.Box([](CSimBox& b) { b.Faults().mute = {0x82}; });
    // After this first answer the box takes Intel records until the end record arrives, so what
    // follows goes into the stream.
    EXPECT_EQ(sim.client->Exchange(0x90, Join("000000", "00")).status, 0);
    // The record puts 0x11 at address 0. Its sum 0x01 + 0x11 + 0xEE is 0x100, so it is valid. The
    // Stop behind it would normally end the download.
    sim.client->Send(":0100000011EE\r\r" + Request(0x82));
    EXPECT_TRUE(sim.client->Silent(40));
    sim.client->Send(":0100010022DC\r\r:00000001FF\r\r");
    // The download ends by its own end record and answers under its own command. Both data cells
    // have arrived, one sent before the muted Stop and one after it.
    CAnswer final = sim.client->ReadAnswer();
    EXPECT_EQ(final.command, 0x90);
    EXPECT_EQ(final.status, 0);
    EXPECT_EQ(sim.Box([](CSimBox& b) { return b.Ram(0, 2); }),
              (std::vector<std::uint16_t>{0x11, 0x22}));
    // A muted request is still counted, so a test can tell that it reached the box.
    EXPECT_EQ(sim.Box([](CSimBox& b) { return b.RequestCount(0x82); }), 1);
}

TEST(SimFaults, ForcedStatusWord) {
    sim::CFaults faults;
    faults.status[0x14] = 0x5003;
    faults.status[0x81] = 0x0005;
    CSimFixture sim(WithFaults(faults));
    CSimClient& c = *sim.client;
    // RAM 0 in cell 0 would clear the flash cell if Program ran, so the 0xFF found later proves
    // that it did not.
    sim.Box([](CSimBox& b) { b.SetRam(0, {0x00}); });
    // an error status: the command is not carried out, the answer keeps its layout
    CAnswer program = c.Exchange(0x14, Join("000000", "000000", "00"));
    EXPECT_EQ(program.status, 0x5003);
    // Status 2, address 3, two values of 2 each and checksum 2 make 11, the length of a normal
    // Program answer.
    EXPECT_EQ(program.Field(1, 2), 11u);
    EXPECT_EQ(sim.Box([](CSimBox& b) { return b.Flash(0, 1)[0]; }), 0xFF);
    // a success status: carried out, answered with that status and the real fields
    CAnswer status = c.Exchange(0x81);
    EXPECT_EQ(status.status, 0x0005);
    EXPECT_EQ(status.Field(9, 2), 0x12u);
}

// The limit counts bytes over all answers. The Version answer uses 18 of the 20, so the line
// breaks after two characters of the Status answer.
TEST(SimFaults, HangUpAfterNBytes) {
    sim::CFaults faults;
    faults.hangUpAfter = 20;
    CSimFixture sim(WithFaults(faults));
    CSimClient& c = *sim.client;
    EXPECT_EQ(c.Exchange(0x83).status, 0); // 18 bytes
    c.Send(Request(0x81));
    std::string got = c.ReadBytes(36, 200);
    // At most two characters, not exactly two, since those still on the way may be lost when the
    // line goes down.
    EXPECT_LE(got.size(), 2u);
    // Waits until the server has ended, so the two values read next are final.
    sim.server.Join();
    EXPECT_TRUE(sim.server.HungUp());
    EXPECT_EQ(sim.server.BytesSent(), 20u);
    pollfd p{c.fd, POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 200), 1);
    EXPECT_TRUE(p.revents & (POLLHUP | POLLERR)) << "the host sees the line gone";
}

TEST(SimFaults, AHungUpBoxOpensAgainWithItsState) {
    sim::CFaults faults;
    faults.hangUpAfter = 5;
    CSimFixture sim(WithFaults(faults));
    sim.Box([](CSimBox& b) { b.SetRam(0, {0x5A}); });
    sim.client->Send(Request(0x83));
    // The hang-up ends the serving. Join must come first, or the checks below could run while it
    // is still under way.
    sim.server.Join();
    ASSERT_TRUE(sim.server.HungUp());
    EXPECT_FALSE(sim.server.Start()) << "no line until it is opened again";
    std::string error;

    // The limit has to go before the line opens again: the 16-character answer read below would
    // not fit into 5.
    sim.Box([](CSimBox& b) { b.Faults().hangUpAfter = 0; });
    ASSERT_TRUE(sim.server.Open(error)) << error;
    ASSERT_TRUE(sim.server.Start());
    EXPECT_FALSE(sim.server.Open(error)) << "not while it serves";
    EXPECT_FALSE(sim.server.HungUp());
    // The old client is tied to the line that was cut, so a new one connects to the path the
    // server has now.
    sim.client = std::make_unique<CSimClient>(sim.server.SlavePath());
    CAnswer read = sim.client->Exchange(0x22, Join("000000", "0000", "00"));
    EXPECT_EQ(read.status, 0);
    EXPECT_EQ(read.Field(9, 4), 0x5Au) << "the RAM survived the line";
}

TEST(SimPacing, AnswerTakesItsCharacterTimesAtTheLineRate) {
    sim::CServerOptions options;
    options.pace = true;
    CSimFixture sim(sim::CBoxConfig{}, options);
    // The clock starts before the request is sent, because the request characters count towards
    // the time too.
    auto start = std::chrono::steady_clock::now();
    CAnswer a = sim.client->Exchange(0x81);
    auto elapsed = std::chrono::steady_clock::now() - start;
    // Only a lower limit is checked, as a busy machine can make the exchange slower but not faster
    // than the line: 44 * 11 / 9600 s is about 50.4 ms.
    EXPECT_TRUE(a.checksumOk);
    // 8 request bytes in, 36 answer bytes out, 11 bit times each at 9600 baud
    EXPECT_GE(elapsed, std::chrono::microseconds((8 + 36) * 11 * 1000000 / 9600));
}

TEST(SimPacing, CommunicationSetIsAnsweredAtTheOldRate) {
    sim::CServerOptions options;
    options.pace = true;
    CSimFixture sim(sim::CBoxConfig{}, options);
    auto start = std::chrono::steady_clock::now();
    // Asks for 115200 baud. The host still listens at the old rate, so the answer must go out
    // before the change takes effect.
    CAnswer a = sim.client->Exchange(0x31, "05020002");
    auto elapsed = std::chrono::steady_clock::now() - start;
    // All 28 characters at 9600 baud take about 32 ms. With the answer already at 115200 it would
    // be about 19.5 ms, so the limit below tells the two apart.
    EXPECT_EQ(a.status, 0);
    // 16 request bytes in and 12 answer bytes out, all at 9600 baud
    EXPECT_GE(elapsed, std::chrono::microseconds((16 + 12) * 11 * 1000000 / 9600));
    // The new rate is in force once the answer is out.
    EXPECT_EQ(sim.Box([](CSimBox& b) { return b.Line().baud; }), 115200u);
}

} // namespace
} // namespace qtx::test

namespace qtx::test {
namespace {

// Line noise of every kind the parser distinguishes, in every state: the box keeps serving.
TEST(SimRobustness, RandomInputNeverStopsTheBox) {
    sim::CBoxConfig config;
    std::string error;
    // Without a server around it, the test has to resolve the configuration itself before it
    // builds the box.
    ASSERT_TRUE(sim::CSimBox::Resolve(config, error));
    sim::CSimBox box(config);
    // \r is listed twice, so frames and records end more often and the noise gets past the first
    // character checks.
    const std::string alphabet = "$0123456789ABCDEFaf:SZ\r\r\n\x06\x1A&";
    const std::vector<std::string> starts = {
        Request(0x90, Join("000000", "00")), Request(0x90, Join("000000", "01")),
        Request(0x92, Join("000000", "0000FF", "000000", "01")),
        Request(0x93, Join("000000", "000100")),
        Request(0x30, Join("000000", "00FFFF", "000000", "01", "0E", "00", "32", "0", "0"))};
    // A fixed seed gives the same bytes in every run, so a failing round can be repeated. The
    // unsigned arithmetic wraps by definition, and the upper bits are used because the low ones of
    // such a generator repeat quickly.
    std::uint32_t seed = 12345;
    auto next = [&seed] { return seed = seed * 1103515245 + 12345, (seed >> 16) & 0x7FFF; };
    std::int64_t now = 1;
    for (int round = 0; round < 400; ++round) {
        // A valid request comes first to bring the box into a stream or change its device setting.
        // Up to 199 random characters then hit that state.
        std::string bytes = starts[next() % starts.size()];
        for (int i = 0, n = int(next() % 200); i < n; ++i)
            bytes += alphabet[next() % alphabet.size()];
        box.Receive(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), now += 1000);
        box.Output().clear();
        // The leading \r closes a frame or record the noise left half finished, which would
        // otherwise swallow the Status request.
        std::string status = "\r" + Request(0x81);
        box.Receive(reinterpret_cast<const std::uint8_t*>(status.data()), status.size(),
                    now += 1000);
        // Fatal because back() on an empty output is undefined.
        ASSERT_FALSE(box.Output().empty()) << "round " << round;
        // The \r may draw an answer of its own, so only the last one counts. Just length, command
        // and status are compared, since MCU Set may have changed the fields behind them.
        EXPECT_EQ(box.Output().back().bytes.substr(0, 9), "&0E810000") << "round " << round;
        box.Output().clear();
    }
}

} // namespace
} // namespace qtx::test
