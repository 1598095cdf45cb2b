// Tests of the firmware update's steps on the wire and its messages.
#include "updatefixture.h"

#include "firmtool/updatetool.h"
#include "sim/hexcodec.h"

#include <chrono>

namespace qtx::test {
namespace {

TEST(UpdateSteps, AreTheBoxsFixedRequestsWithTheirWaits) {
    struct Expected {
        const char* frame;
        std::uint32_t timeoutMs, pauseMs, answerBytes;
        int barFrom, barTo;
        UpdateFailure failure;
    };
    // A frame is $, the number of data bytes, the command, the data and a checksum that brings the
    // byte sum to a multiple of 256. For Download, 04 + 90 is 94 and 100 - 94 is 6C, all in hex.
    // Firm Reset awaits no answer, hence its zero wait and zero bytes, and it has no failure of
    // its own.
    const Expected expected[] = {
        {"$0055AB\r", 0, 5000, 0, 0, 10, kUpdateSucceeded},
        {"$043101020002C6\r", 10000, 30, 12, 11, 20, kFailedSpeed},
        {"$0027D9\r", 10000, 0, 12, 21, 30, kFailedRamClear},
        {"$0490000000006C\r", 10000, 0, 12, 31, 95, kFailedDownload},
        {"$0053AD\r", 15000, 0, 30, 96, 100, kFailedFirmProgram},
        {"$062000000001FFFFDB\r", 10000, 0, 16, 100, 100, kFailedChecksum},
    };
    const std::vector<UpdateStep> steps = DefaultUpdateSteps();
    // This has to stop the test, since the loop runs over the steps and would read past the table
    // if there were more of them.
    ASSERT_EQ(steps.size(), std::size(expected));
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(expected[i].frame);
        EXPECT_EQ(StepFrame(steps[i], 9600), expected[i].frame);
        EXPECT_EQ(steps[i].timeoutMs, expected[i].timeoutMs);
        EXPECT_EQ(steps[i].pauseMs, expected[i].pauseMs);
        EXPECT_EQ(steps[i].answerBytes, expected[i].answerBytes);
        EXPECT_EQ(steps[i].barFrom, expected[i].barFrom);
        EXPECT_EQ(steps[i].barTo, expected[i].barTo);
        EXPECT_EQ(steps[i].failure, expected[i].failure);
    }
    // These flags sit on the steps that do more than send a fixed frame: the speed switch, the
    // Download with its file and the Checksum with its value.
    EXPECT_TRUE(steps[1].switchesSpeed);
    EXPECT_TRUE(steps[3].transfersFile);
    EXPECT_TRUE(steps[5].answersChecksum);
}

TEST(UpdateSteps, SpeedFrameCarriesTheSpeedCodeAndItsChecksum) {
    // checksum (0 - (0x39 + code)) AND 0xFF
    const std::pair<std::uint32_t, const char*> cases[] = {
        {9600, "$043101020002C6\r"},   {19200, "$043102020002C5\r"},  {38400, "$043103020002C4\r"},
        {57600, "$043104020002C3\r"},  {115200, "$043105020002C2\r"}, {4800, "$043101020002C6\r"},
        {230400, "$043101020002C6\r"},
    };
    // For 115200 the code is 5, and 0x39 + 5 is 0x3E, which gives C2. Speeds outside the list,
    // such as 4800 and 230400, get the frame of 9600.
    for (auto [baud, frame] : cases)
        EXPECT_EQ(StepFrame(DefaultUpdateSteps()[1], baud), frame) << baud;
}

TEST(UpdateMessages, FailureNumbersNameTheirTexts) {
    const std::pair<int, const char*> cases[] = {
        {0, "RS-232C setting is failed."},
        {1, "RAM clear command is failed."},
        {2, "Download command is failed."},
        {3, "F/W program command is failed."},
        {4, "Check sum command is failed."},
        {5, "\"QTX.HEX\" not found."},
        {6, "Opening of a port or setting is failed."},
        {7, "\"QTX1024.HEX\" not found."},
        {8, "Error."},
        {-2, "Error."},
    };
    // Numbers outside 0 to 7, negative ones included, fall back to the general error text.
    for (auto [failure, text] : cases)
        EXPECT_EQ(MessageText(FailureMessageId(failure)), text) << failure;
    // The ids do not follow the order of the failure numbers: 7 has the higher id 110 and the
    // fallback has 109, so an id cannot be found by adding a fixed offset.
    EXPECT_EQ(FailureMessageId(7), 110);
    EXPECT_EQ(FailureMessageId(8), 109);
    EXPECT_EQ(ChecksumText(0xD42B), "Check sum : D42BH");
    EXPECT_EQ(ChecksumText(0x0603), "Check sum : 0603H");
}

// Port 1 is a pseudo-terminal whose far end plays the box; the port is open as OK opens it.
class UpdateRun : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running on a port that is not open. The
    // port starts at 9600 bit/s, and the run itself switches the speed.
    void SetUp() override { ASSERT_TRUE(OpenUpdatePort(port, 1)) << port.LastError(); }

    void TearDown() override {
        // The peer must have finished its script before its failures are read. Taking front() is
        // fine, because the message is evaluated only when the list is not empty.
        EXPECT_TRUE(peer.WaitIdle());
        EXPECT_TRUE(peer.Failures().empty()) << peer.Failures().front();
    }

    UpdateOutcome Run(const std::string& file, std::vector<UpdateStep> steps = QuickSteps()) {
        // Progress must begin and end exactly once whatever the outcome, a refused file included.
        // The counters add up over runs, so a test that calls this in a loop sets progress back to
        // {} before each call.
        UpdateOutcome outcome = RunUpdate(port, 115200, folder / file, progress, steps);
        EXPECT_EQ(progress.begins, 1);
        EXPECT_EQ(progress.ends, 1);
        return outcome;
    }

    // Everything the box heard once the line has been quiet for a while.
    std::string Wire() {
        // The text returned covers everything since the peer was made, not just the latest run. A
        // caller that wants one run has to cut off what was there before.
        peer.Silence(30);
        EXPECT_TRUE(peer.WaitIdle());
        return peer.Received();
    }

    std::uint32_t PortBaud() {
        std::uint32_t baud = 0;
        EXPECT_TRUE(port.GetState(&baud, nullptr, nullptr, nullptr));
        return baud;
    }

    // Firm Reset, the speed switch and RAM Clear, answered.
    void ExpectRestart() {
        // Firm Reset is followed by no Send because its step waits for no answer. A test adds its
        // own exchanges from Download onward to this script.
        peer.Expect(kResetFrame)
            .Expect(kSpeedFrame)
            .Send(Answer(0x31, 0x0000))
            .Expect(kRamClearFrame)
            .Send(Answer(0x27, 0x0000));
    }

    // The pseudo-terminal comes first because the variable and the peer are built from it. The
    // port is declared after them and is therefore closed before they go away.
    CPtyPair pty;
    CScopedEnv port1{"QTX_COM1", pty.slavePath.c_str()};
    CScriptedPeer peer{pty};
    CTestClock clock;
    CScopedClock installedClock{clock};
    CSerialPort port;
    CRecordedProgress progress;
    CTempDir folder;
};

TEST_F(UpdateRun, SendsTheFileLineByLineAndShowsTheChecksum) {
    // 45 records, with blank lines, CR LF and bare LF line ends and no end at the last one
    std::string file, lines;
    // Record 0 ends in CR LF and a blank CR LF line, record 1 in a bare LF, record 2 in LF and a
    // blank LF line, and so on. On the wire each becomes the record and one CR. The addresses
    // differ, so a lost or swapped line would show.
    for (int i = 0; i < 45; ++i) {
        const std::string record =
            sim::IntelRecord(0, static_cast<std::uint16_t>(0x10 + i), {0xAA});
        file += record + (i % 3 == 0 ? "\r\n\r\n" : i % 3 == 1 ? "\n" : "\n\n");
        lines += record + "\r";
    }
    file += "\r\n\n:00000001FF";
    lines += ":00000001FF\r";
    folder.Write("QTX.HEX", file);

    ExpectRestart();
    // Download is answered twice: once for the command, before any line is sent, and once after
    // the end record, for the whole file.
    peer.Expect(kDownloadFrame)
        .Send(Answer(0x90, 0x0000))
        .Expect(lines)
        .Send(Answer(0x90, 0x0000))
        .Expect(kFirmProgramFrame)
        .Send(Answer(0x53, 0x0000))
        .Expect(kChecksumFrame)
        .Send(Answer(0x20, 0x0000, "D42B"));
    const UpdateOutcome outcome = Run("QTX.HEX");

    EXPECT_EQ(outcome.failure, kUpdateSucceeded);
    EXPECT_EQ(outcome.checksum, 0xD42B);
    EXPECT_EQ(Wire(), kResetFrame + kSpeedFrame + kRamClearFrame + kDownloadFrame + lines +
                          kFirmProgramFrame + kChecksumFrame);
    EXPECT_EQ(clock.sleeps, (std::vector<std::uint32_t>{5000, 30}));
    EXPECT_EQ(PortBaud(), 115200u);
    // 46 kept lines: after lines 20 and 40 the step's progress is the share of lines that
    // have left the port, never more than were written, never going back
    const std::vector<int>& bar = progress.bar;
    // Five entries are needed so that the first three and the last two, compared below, do not
    // overlap.
    ASSERT_GE(bar.size(), 5u);
    EXPECT_EQ(std::vector<int>(bar.begin(), bar.begin() + 3), (std::vector<int>{10, 20, 30}));
    EXPECT_EQ(std::vector<int>(bar.end() - 2, bar.end()), (std::vector<int>{95, 100}));
    EXPECT_LE(bar.size(), 8u) << "a move after every 20th line at the most";
    // The loop looks at the moves made while the file is sent, and the first of them is compared
    // with the 30 before it. In whole numbers the limit is 31 + 62 = 93, below the 95 that marks
    // the finished step.
    for (std::size_t i = 3; i + 2 < bar.size(); ++i) {
        EXPECT_LT(bar[i - 1], bar[i]);
        EXPECT_LE(bar[i], 31 + 64 * 98 / 100);
    }
}

TEST_F(UpdateRun, StatusCheckJudgesOnlyTheBytesThatCame) {
    struct Case {
        const char* name;
        std::string answer;
        bool passes;
    };
    folder.Write("QTX.HEX", ":00000001FF\r\n");
    // An answer is &, a count, the command, four status digits, a checksum and CR, 12 bytes in
    // all. The first two status digits are bytes 6 and 7, so 7 bytes are enough to pass and 6 are
    // not. The answer's own checksum is not judged.
    const Case cases[] = {
        {"status 00", Answer(0x27, 0x0000), true},
        {"status 04", Answer(0x27, 0x0400), false},
        {"status 00, wrong checksum", "&02270000FF\r", true},
        {"nothing", "", false},
        {"3 bytes", "&02", false},
        {"6 bytes", "&02270", false},
        {"7 bytes", "&022700", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        progress = {};
        // the speed answer leaves "00" where a short answer's status would be
        peer.Expect(kResetFrame)
            .Expect(kSpeedFrame)
            .Send(Answer(0x31, 0x0000))
            .Expect(kRamClearFrame)
            .Send(c.answer);
        // A passed RAM Clear shows by the failure moving on to Download, while a failed one ends
        // the run before that request is sent.
        if (c.passes)
            peer.Expect(kDownloadFrame); // and no answer: the Download fails
        const UpdateOutcome outcome = Run("QTX.HEX");
        EXPECT_EQ(outcome.failure, c.passes ? kFailedDownload : kFailedRamClear);
        ASSERT_TRUE(peer.WaitIdle());
        peer.Silence(20);
    }
}

TEST_F(UpdateRun, ChecksumComesFromTheWholeAnswerOnly) {
    struct Case {
        const char* name;
        std::string answer;
        UpdateFailure failure;
        std::uint16_t checksum;
    };
    folder.Write("QTX.HEX", ":00000001FF\r\n");
    // The value stands in bytes 10 to 13 of the 16, so 13 bytes give 1234 and 12 bytes give a
    // failure. A refusal fails even at full length, and each failure leaves the checksum at 0.
    const Case cases[] = {
        {"whole", Answer(0x20, 0x0000, "0603"), kUpdateSucceeded, 0x0603},
        {"wrong frame checksum", "&0420000012AB00\r", kUpdateSucceeded, 0x12AB},
        {"up to the value", "&042000001234", kUpdateSucceeded, 0x1234},
        {"12 bytes", Answer(0x20, 0x0000), kFailedChecksum, 0},
        {"value cut", "&04200000123", kFailedChecksum, 0},
        {"refused", Answer(0x20, 0x2001, "0000"), kFailedChecksum, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        progress = {};
        ExpectRestart();
        peer.Expect(kDownloadFrame)
            .Send(Answer(0x90, 0x0000))
            .Expect(":00000001FF\r")
            .Send(Answer(0x90, 0x0000))
            .Expect(kFirmProgramFrame)
            .Send(Answer(0x53, 0x0000))
            .Expect(kChecksumFrame)
            .Send(c.answer);
        const UpdateOutcome outcome = Run("QTX.HEX");
        EXPECT_EQ(outcome.failure, c.failure);
        EXPECT_EQ(outcome.checksum, c.checksum);
        // The next case adds to the same peer's script, so this one has to be played to its end
        // first.
        ASSERT_TRUE(peer.WaitIdle());
    }
}

TEST_F(UpdateRun, FirstFailingStepEndsTheRunAndNothingFollows) {
    struct Exchange {
        std::string request, answer; // an empty answer: the box stays silent
    };
    const std::string end = ":00000001FF\r";
    // The file holds the end record with CR LF, while the wire carries it with CR alone; the same
    // string therefore serves as the line expected in the exchanges.
    folder.Write("QTX.HEX", end + "\n");
    const std::vector<Exchange> good = {
        {kResetFrame, ""},
        {kSpeedFrame, Answer(0x31, 0x0000)},
        {kRamClearFrame, Answer(0x27, 0x0000)},
        {kDownloadFrame, Answer(0x90, 0x0000)},
        {end, Answer(0x90, 0x0000)},
        {kFirmProgramFrame, Answer(0x53, 0x0000)},
        {kChecksumFrame, Answer(0x20, 0x0000, "1234")},
    };
    struct Case {
        const char* name;
        std::size_t at; // the exchange answered otherwise
        std::string answer;
        UpdateFailure failure;
    };
    // The status starts with 10 instead of 00, which is a refusal wherever the status is judged.
    const std::string refused = Answer(0x00, 0x1001);
    const Case cases[] = {
        {"speed", 1, refused, kFailedSpeed},
        {"RAM Clear", 2, refused, kFailedRamClear},
        {"Download", 3, "", kFailedDownload},
        {"final answer", 4, refused, kFailedDownload},
        {"F/W program", 5, refused, kFailedFirmProgram},
        {"Checksum", 6, refused, kFailedChecksum},
        // the first Download answer only has to come
        {"Download refused", 3, refused, kUpdateSucceeded},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A run that fails at one exchange has sent that request and nothing later. F/W program at
        // index 5 gives 6 exchanges, without Checksum. The refused first Download answer does not
        // stop the run, so all 7 are expected.
        const std::size_t heard = c.failure == kUpdateSucceeded ? good.size() : c.at + 1;
        const std::string before = Wire();
        std::string wire;
        for (std::size_t i = 0; i < heard; ++i) {
            peer.Expect(good[i].request);
            const std::string& answer = i == c.at ? c.answer : good[i].answer;
            if (!answer.empty())
                peer.Send(answer);
            wire += good[i].request;
        }
        progress = {};
        EXPECT_EQ(Run("QTX.HEX").failure, c.failure);
        // The comparison is exact, so a request sent after the failing step would fail the test as
        // surely as a missing one.
        EXPECT_EQ(Wire().substr(before.size()), wire);
        EXPECT_EQ(PortBaud(), 115200u); // left at the transfer speed
    }
}

TEST_F(UpdateRun, FileTheBoxCouldNotTakeIsRefusedBeforeTheReset) {
    const std::string end = ":00000001FF\r\n";
    const std::string record = sim::IntelRecord(0, 0x0100, {0x12, 0x34}) + "\r\n";
    std::filesystem::create_directory(folder / "folder.hex");
    // Empty lines are dropped, but a line of two spaces counts as a bad record. Sound records are
    // not enough either: the last line kept must be the end record, which is why a record after it
    // is refused too.
    const struct Case {
        const char* file;
        std::string text; // none: the file is made otherwise or not at all
        const char* why;
    } cases[] = {
        {"folder.hex", {}, "cannot be read"},
        {"missing.hex", {}, "cannot be read"},
        {"blank.hex", "\r\n\n\r\n", "does not end with the end record"},
        {"cut.hex", record + record, "does not end with the end record"},
        {"cutinline.hex", record + record.substr(0, 9), "line 2 "},
        {"checksum.hex", ":0201000012340000\r\n" + end, "line 1 "},
        {"blanks.hex", record + "  \r\n" + end, "line 2 "},
        {"srecord.hex", "S9030000FC\r\n", "line 1 "},
        {"long.hex", record + ":" + std::string(600, '0') + "\r\n" + end, "line 2 "},
        {"afterend.hex", end + record, "does not end with the end record"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        if (!c.text.empty())
            folder.Write(c.file, c.text);
        progress = {};
        const UpdateOutcome outcome = Run(c.file);
        // The refusal is reported as a Download failure although no Download was sent. The detail
        // text is what tells the user the file and the reason.
        EXPECT_EQ(outcome.failure, kFailedDownload);
        EXPECT_NE(outcome.detail.find(c.file), std::string::npos) << outcome.detail;
        EXPECT_NE(outcome.detail.find(c.why), std::string::npos) << outcome.detail;
        EXPECT_NE(outcome.detail.find("nothing was sent"), std::string::npos);
        // The port is still at the speed it was opened with, so the run did not get to the speed
        // switch.
        EXPECT_EQ(PortBaud(), 9600u);
    }
    // The peer's record spans all the cases, so one check after the loop proves that none of them
    // sent a byte. The empty list of sleeps likewise rules out the pause after Firm Reset.
    EXPECT_EQ(Wire(), "");
    EXPECT_TRUE(clock.sleeps.empty());
}

TEST(UpdateLineDrop, EndsAsTheFailureOfTheStepItCutsWithinItsWait) {
    std::string file, lines;
    // This makes 1024 records of 16 data bytes, each 44 characters on the wire with its CR, about
    // 45000 in all. The file is therefore far from sent when the line drops.
    for (std::uint16_t address = 0; address < 0x4000; address += 0x10) {
        const std::string record =
            sim::IntelRecord(0, address, std::vector<std::uint8_t>(16, 0x5A));
        file += record + "\r\n";
        lines += record + "\r";
    }
    file += ":00000001FF\r\n";
    const std::vector<std::pair<std::string, std::string>> exchanges = {
        {kResetFrame, ""},
        {kSpeedFrame, Answer(0x31, 0x0000)},
        {kRamClearFrame, Answer(0x27, 0x0000)},
        {kDownloadFrame, Answer(0x90, 0x0000)},
        {lines.substr(0, 200), ""}, // the cable pulled in the middle of the file
        {lines.substr(200) + ":00000001FF\r", Answer(0x90, 0x0000)},
        {kFirmProgramFrame, Answer(0x53, 0x0000)},
        {kChecksumFrame, Answer(0x20, 0x0000, "1234")},
    };
    const struct Case {
        std::size_t after; // the line drops once this request has arrived
        UpdateFailure failure;
    } cases[] = {
        {1, kFailedSpeed},    {2, kFailedRamClear},    {3, kFailedDownload},
        {4, kFailedDownload}, {6, kFailedFirmProgram}, {7, kFailedChecksum},
    };
    CTempDir folder;
    const std::filesystem::path path = folder.Write("QTX.HEX", file);
    CTestClock clock;
    CScopedClock installedClock{clock};
    // A line that has been hung up cannot be used again, so each case builds its own terminal,
    // peer and port, unlike the tests on the shared fixture.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.after);
        CPtyPair pty;
        CScopedEnv port1{"QTX_COM1", pty.slavePath.c_str()};
        CScriptedPeer peer{pty};
        CSerialPort port;
        ASSERT_TRUE(OpenUpdatePort(port, 1)) << port.LastError();
        // This comes after the port has been opened, so that the line has a holder at each moment
        // and the peer sees no hang-up before the planned one.
        pty.CloseSlave(); // only the port holds the line, as with a real cable
        // The requests before the chosen one are answered as usual, and the chosen one is heard
        // but not answered. With 2, Firm Reset and the speed switch go through and the line drops
        // during RAM Clear.
        for (std::size_t i = 0; i <= c.after; ++i) {
            peer.Expect(exchanges[i].first);
            if (i < c.after && !exchanges[i].second.empty())
                peer.Send(exchanges[i].second);
        }
        peer.HangUp();
        CRecordedProgress progress;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(RunUpdate(port, 115200, path, progress, QuickSteps()).failure, c.failure);
        // Real time is measured here, while the pauses of 5000 and 30 ms go to the test clock.
        // With waits of 500 ms, a run that took 3 seconds would be stuck on the dead line.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
        // The end must be reported after a dropped line too, since a progress window would
        // otherwise stay open.
        EXPECT_EQ(progress.ends, 1);
        EXPECT_TRUE(peer.WaitIdle());
        EXPECT_TRUE(peer.Failures().empty()) << peer.Failures().front();
    }
}

} // namespace
} // namespace qtx::test
