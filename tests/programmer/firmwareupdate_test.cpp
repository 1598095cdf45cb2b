// Tests of the programmer's firmware rewrite on the wire.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/hexcodec.h"
#include "sim/simserver.h"
#include "support/programmerfixture.h"
#include "support/tempdir.h"

namespace qtx::test {
namespace {

// An Intel HEX text of the given number of lines: distinct data records, then the end
// record; CR LF line ends.
std::string HexFileOf(int lines) {
    std::string text;
    for (int i = 0; i + 1 < lines; ++i)
        text += sim::IntelRecord(0, static_cast<std::uint16_t>(i), {static_cast<std::uint8_t>(i)}) +
                "\r\n";
    return text + ":00000001FF\r\n";
}

// The same lines as the box must see them: no line end of the file, two CRs each.
std::string OnTheWire(const std::string& file) {
    std::string wire;
    for (std::size_t at = 0; at < file.size();) {
        std::size_t end = file.find("\r\n", at);
        wire += file.substr(at, end - at) + "\r\r";
        at = end + 2;
    }
    return wire;
}

// The bar within a segment for a step's own progress.
std::vector<int> SegmentSteps(int from, int to, int steps) {
    std::vector<int> bar;
    for (int p = 1; p <= steps; ++p)
        bar.push_back(from + (to - from) * p / 100);
    return bar;
}

class FirmwareUpdate : public ProgrammerOnPty {
protected:
    // Firm Reset, the speed switch and RAM Clear, as every update begins.
    void ExpectRestartAtSpeed() {
        peer.Expect(Request(0x55, ""));
        Expect(0x31, "05"
                     "02"
                     "00"
                     "02");
        Expect(0x27, "");
    }

    std::uint32_t PortBaud() {
        std::uint32_t baud = 0;
        EXPECT_TRUE(programmer.GetState(&baud, nullptr, nullptr, nullptr));
        return baud;
    }

    CTempDir folder;
};

TEST_F(FirmwareUpdate, RunsItsStepsInOrderWithTheirPausesAndProgress) {
    const std::string file = HexFileOf(250);
    const std::string path = folder.Write("QTX1_S.HEX", file);
    ExpectRestartAtSpeed();
    Expect(0x90, "000000"
                 "00");
    peer.Expect(OnTheWire(file)).Send(Answer(0x90, 0));
    Expect(0x53, "");
    Expect(0x20,
           "000000"
           "07FFFF",
           0, "1234");
    programmer.result = 0x100300; // a failure before the update does not end it

    ASSERT_TRUE(programmer.UpdateFirmware(path, 115200)) << std::hex << programmer.result;
    EXPECT_EQ(clock.sleeps, (std::vector<std::uint32_t>{7000, 30, 6000, 1000}));
    EXPECT_EQ(programmer.baudRate, 9600u);
    EXPECT_EQ(PortBaud(), 9600u);
    EXPECT_EQ(user.jobs, (std::vector<std::string>{"Firmware update"}));
    EXPECT_EQ(user.jobStyles, (std::vector<JobStyle>{JobStyle::Update}));
    EXPECT_FALSE(user.jobOpen);
    EXPECT_EQ(user.progressRange, 100);
    EXPECT_EQ(user.progressTexts, (std::vector<std::string>{"Update of firmware is started.",
                                                            "Firmware file is downloading..."}));
    // 250 lines: one step every 2 lines, the step's progress stopping at 100
    std::vector<int> bar{5, 10, 20};
    for (int position : SegmentSteps(21, 75, 100))
        bar.push_back(position);
    bar.insert(bar.end(), {75, 85, 95, 100});
    EXPECT_EQ(user.progress, bar);
}

TEST_F(FirmwareUpdate, ShortFileStepsEveryLine) {
    const std::string file = HexFileOf(40);
    const std::string path = folder.Write("QTX1_P.HEX", file);
    ExpectRestartAtSpeed();
    Expect(0x90, "000000"
                 "00");
    peer.Expect(OnTheWire(file)).Send(Answer(0x90, 0));
    Expect(0x53, "");
    Expect(0x20, "000000"
                 "07FFFF");
    ASSERT_TRUE(programmer.UpdateFirmware(path, 115200));
    std::vector<int> steps(user.progress.begin() + 3, user.progress.end() - 4);
    EXPECT_EQ(steps, SegmentSteps(21, 75, 40));
}

// A file that cannot be sent whole never makes the box reset and clear its RAM.
TEST_F(FirmwareUpdate, AMissingOrDamagedFileEndsBeforeTheReset) {
    const std::string good = HexFileOf(4);
    const std::uint32_t baud = PortBaud();
    const struct Case {
        const char* name;
        std::string path;
        std::uint32_t result;
    } cases[] = {
        {"missing", (folder / "QTX1M_S.HEX").string(), 0x400000},
        {"a folder", folder.Path().string(), 0x400000},
        {"cut short", folder.Write("cut.hex", good.substr(0, good.rfind(":00000001FF"))), 0x1400},
        {"cut in a line", folder.Write("half.hex", good.substr(0, 20)), 0x1400},
        {"a wrong checksum", folder.Write("sum.hex", ":0100000001FF\r\n:00000001FF\r\n"), 0x1400},
        {"a line longer than any record",
         folder.Write("long.hex", ":" + std::string(600, '0') + "\r\n:00000001FF\r\n"), 0x1400},
        {"the other format", folder.Write("s.hex", "S9030000FC\r\n"), 0x1400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clock.sleeps.clear();
        EXPECT_FALSE(programmer.UpdateFirmware(c.path, 115200));
        EXPECT_EQ(programmer.result, c.result);
        EXPECT_TRUE(clock.sleeps.empty());
        EXPECT_EQ(PortBaud(), baud);
        EXPECT_FALSE(user.jobOpen);
    }
    peer.Silence(20);
    ASSERT_TRUE(peer.WaitIdle());
    EXPECT_EQ(peer.Received(), "");
}

TEST_F(FirmwareUpdate, EndsAtTheFirstRefusedStep) {
    struct Case {
        const char* name;
        std::uint8_t refused;
    };
    const std::string file = HexFileOf(3);
    const std::string path = folder.Write("QTX1_S.HEX", file);
    for (Case c :
         {Case{"speed switch", 0x31}, Case{"RAM Clear", 0x27}, Case{"Download", 0x90},
          Case{"final answer", 0x91}, Case{"Firm Rewrite", 0x53}, Case{"Checksum", 0x20}}) {
        SCOPED_TRACE(c.name);
        const std::uint16_t status = 0x1001;
        auto step = [&](std::uint8_t command, const std::string& payload) {
            peer.Expect(Request(command, payload))
                .Send(Answer(command, command == c.refused ? status : 0));
            return command != c.refused;
        };
        peer.Expect(Request(0x55, ""));
        if (step(0x31, "05020002") && step(0x27, "") && step(0x90, "00000000")) {
            peer.Expect(OnTheWire(file)).Send(Answer(0x90, c.refused == 0x91 ? status : 0));
            if (c.refused != 0x91 && step(0x53, ""))
                step(0x20, "00000007FFFF");
        }
        EXPECT_FALSE(programmer.UpdateFirmware(path, 115200));
        EXPECT_EQ(programmer.result, status);
        EXPECT_FALSE(user.jobOpen);
        ASSERT_TRUE(peer.WaitIdle());
    }
}

// --- map file -----------------------------------------------------------------------------

TEST_F(FirmwareUpdate, MapFileIsDownloadedEvenWhenTheFillIsRefused) {
    const std::string file =
        sim::MotorolaRecord('1', 0, std::vector<std::uint8_t>(16, 0xFF)) + "\r\nS9030000FC\r\n";
    const std::string path = folder.Write("KX.MAP", file);
    Expect(0x21,
           "000100"
           "0001FF"
           "FFFF",
           0x2002);
    Expect(0x90, "000000"
                 "01");
    peer.Expect(OnTheWire(file)).Send(Answer(0x90, 0));
    ASSERT_TRUE(programmer.UpdateMapFile(path, 0x100, 0x1FF)) << std::hex << programmer.result;
    EXPECT_EQ(user.jobs, (std::vector<std::string>{"Map file update"}));
    EXPECT_EQ(user.jobStyles, (std::vector<JobStyle>{JobStyle::Update}));
    EXPECT_EQ(user.progressTexts, (std::vector<std::string>{"Map file is downloading..."}));
    EXPECT_EQ(user.progress, (std::vector<int>{5, 10, 10 + 90 / 100, 10 + 90 * 2 / 100, 100}));
    EXPECT_FALSE(user.jobOpen);
    EXPECT_TRUE(clock.sleeps.empty());
}

TEST_F(FirmwareUpdate, MissingMapFileSendsNothing) {
    EXPECT_FALSE(programmer.UpdateMapFile((folder / "none.map").string(), 0, 0xFF));
    EXPECT_EQ(programmer.result, 0x400000u);
    EXPECT_FALSE(programmer.UpdateMapFile(folder.Path().string(), 0, 0xFF)); // a folder
    EXPECT_EQ(programmer.result, 0x400000u);
    EXPECT_FALSE(programmer.UpdateMapFile(folder.Write("cut.map", "S1130000FF"), 0, 0xFF));
    EXPECT_EQ(programmer.result, 0x1400u);
    peer.Silence(20);
    ASSERT_TRUE(peer.WaitIdle());
    EXPECT_EQ(peer.Received(), "");
}

// --- against the box emulator -------------------------------------------------------------

TEST(FirmwareUpdateOnEmulator, BoxRunsTheNewFirmwareAtTheStartSpeed) {
    sim::CBoxConfig config;
    config.resetSilenceMs = 0; // the test clock skips the host's pauses, so the box must not
    config.restartDelayMs = 0; // stay deaf for real seconds
    sim::CSimServer server{config};
    std::string error;
    ASSERT_TRUE(server.Open(error)) << error;
    CScopedEnv port1{"QTX_COM1", server.SlavePath().c_str()};
    ASSERT_TRUE(server.Start());
    CTestClock clock;
    CScopedClock installedClock{clock};
    CScriptedUserPort user;
    CMcuInfo record;
    CProgrammer programmer{record};
    ASSERT_TRUE(programmer.Connect(1, SerialLineSettings{}, 2000));

    // a firmware file carries its version in the first data bytes of its second line
    std::string file = sim::IntelRecord(2, 0, {0, 0}) + "\r\n" +
                       sim::IntelRecord(0, 0, {0x04, 0x2A, 0x10, 0x55}) + "\r\n";
    for (std::uint16_t address = 0x10; address < 0x400; address += 0x10)
        file += sim::IntelRecord(0, address, std::vector<std::uint8_t>(16, 0x5A)) + "\r\n";
    file += ":00000001FF\r\n";
    CTempDir folder;
    ASSERT_TRUE(programmer.UpdateFirmware(folder.Write("QTX1_S.HEX", file).string(), 115200))
        << std::hex << programmer.result;

    std::string version;
    ASSERT_TRUE(programmer.QueryVersion(version)) << std::hex << programmer.result;
    EXPECT_EQ(version, server.Access([](sim::CSimBox& box) { return box.Version(); }));
    EXPECT_EQ(version, "4.2A.10");
    EXPECT_EQ(server.Access([](sim::CSimBox& box) { return box.Ram(0x10, 1); }),
              std::vector<std::uint16_t>{0x5A});
    programmer.Close();
    server.Stop();
    server.Join();
}

} // namespace
} // namespace qtx::test
