// Tests of the framed transaction on a pseudo-terminal and against the emulator.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "link/programmerlink.h"
#include "linkfixture.h"
#include "platform/clock.h"
#include "sim/simserver.h"
#include "tracecapture.h"

namespace qtx::test {
namespace {

using Link = CProgrammerLink;

struct FrameCase {
    std::uint8_t command;
    // Hexadecimal text, two digits for each byte sent.
    std::string payload;
    std::string frame;
};

// A frame is the start character, a length, the command, the payload, a checksum and CR. The
// length counts payload bytes, not digits. For command 10h with payload 0A the bytes 01h + 10h +
// 0Ah make 1Bh, and the checksum is 100h - 1Bh = E5h.
TEST(ProgrammerLinkFrame, BuildsRequestsByteForByte) {
    const FrameCase cases[] = {
        {0x81, "", "$00817F\r"},
        {0x27, "", "$0027D9\r"},
        {0x10, "0A", "$01100AE5\r"},
        {0x10, "0a", "$01100AE5\r"}, // lowercase goes out uppercase, same checksum
        {0x83, "abcdef", "$0383ABCDEF13\r"},
    };
    for (const FrameCase& c : cases) {
        // Old text in the output must be replaced, not added to.
        std::string frame = "old";
        EXPECT_TRUE(Link::BuildFrame(kRequestStart, frame, c.command, c.payload));
        EXPECT_EQ(frame, c.frame) << c.payload;
    }
}

// The length field has two digits and so counts up to 255 bytes. 510 digits are 255 bytes, sent as
// FF, and the frame has 1 + 2 + 2 + 510 + 2 + 1 = 518 characters. 512 digits would need 100h; the
// build fails and leaves an empty frame, so no old request can be sent by mistake.
TEST(ProgrammerLinkFrame, PayloadIsLimitedToWhatTheLengthFieldCounts) {
    std::string frame;
    EXPECT_TRUE(Link::BuildFrame(kRequestStart, frame, 0x13, std::string(510, '0')));
    EXPECT_EQ(frame.substr(0, 5), "$FF13");
    EXPECT_EQ(frame.size(), 518u);
    EXPECT_FALSE(Link::BuildFrame(kRequestStart, frame, 0x13, std::string(512, '0')));
    EXPECT_EQ(frame, "");
}

TEST(ProgrammerLinkFrame, HexHelpers) {
    struct ChecksumCase {
        std::string text;
        std::uint8_t sum;
    };
    // The checksum brings the sum of the byte pairs to 0 modulo 256: 02h + 81h = 83h gives 7Dh.
    // FFh + 01h is already 100h, so its checksum is 0.
    for (const ChecksumCase& c : std::vector<ChecksumCase>{{"0081", 0x7F},
                                                           {"02810000", 0x7D},
                                                           {"00817", 0x7F}, // odd digit ignored
                                                           {"", 0x00},
                                                           {"FF01", 0x00},
                                                           {"0a", 0xF6}})
        EXPECT_EQ(Link::Checksum(c.text), c.sum) << c.text;

    const std::string digits = "0123456789ABCDEFabcdefG &";
    // Characters that are no digits read as 0 and raise no error, so a caller has to test for them
    // itself.
    const int values[] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9, 10, 11, 12,
                          13, 14, 15, 10, 11, 12, 13, 14, 15, 0, 0,  0};
    for (std::size_t i = 0; i < digits.size(); ++i)
        EXPECT_EQ(Link::HexDigit(digits[i]), values[i]) << digits[i];

    // The arguments are the position and the number of digits, counted from the start character at
    // 0: the length stands at 1, the command at 3, the status word at 5 and the data from 9 on.
    EXPECT_EQ(Link::HexValue("&028100007D", 1, 2), 0x02u);
    EXPECT_EQ(Link::HexValue("&0E810000050010000", 11, 6), 0x001000u);
    EXPECT_EQ(Link::HexValue("&0E81", 3, 4), 0x8100u) << "digits past the end read as 0";
}

TEST(ProgrammerLinkFrame, SetTimeoutsKeepsOnlyTheReadConstant) {
    Link link; // not even open: the port is not involved
    EXPECT_TRUE(link.SetTimeouts(kTimeoutMax, kTimeoutMax, 345, 4, 5));
    EXPECT_EQ(link.readTimeout, 345u);
}

struct AnswerCase {
    const char* name;
    std::string answer; // empty: the peer stays silent
    // Words below 100h count as success. Larger words up to FFFFh come from the box, and those
    // from 100000h on are set by the link itself, so one number tells the two sources apart.
    std::uint32_t result;
    std::string lastResponse;
    std::size_t pieceSize = 0; // 0: sent in one write
};

// Every answer, good or bad, ends within the time-out with its result word, and the next
// exchange sees only its own answer.
TEST_F(LinkOnPty, EveryAnswerGivesItsResultWordAndLeavesTheLineClean) {
    const std::string overlong = "&" + std::string(399, 'A') + "\r";
    // The cases with two faults fix the order of the checks: start, length, command code,
    // checksum. "&0282007C" has 9 characters where length 02 needs 11, so its wrong command is not
    // reported. In "&028100G07D" the G would read as 0 and the sum would then match 7D, so the
    // digits must be tested apart from the sum.
    const AnswerCase cases[] = {
        {"status 0000", "&028100007D\r", 0x0000, "&028100007D"},
        {"status 0005 is success", "&0281000578\r", 0x0005, "&0281000578"},
        {"status 5213 is the box's error", "&0281521318\r", 0x5213, "&0281521318"},
        {"wrong start", "X028100007D\r", 0x100000, ""},
        {"garbage", "\x01\xFFgarbage\r", 0x100000, ""},
        {"a lone CR", "\r", 0x100000, ""},
        {"one character missing", "&02810007D\r", 0x200000, "&02810007D"},
        {"length is checked before the command code", "&0282007C\r", 0x200000, "&0282007C"},
        {"wrong command code", "&028200007C\r", 0x200100, "&028200007C"},
        {"command code is checked before the checksum", "&0282000000\r", 0x200100, "&0282000000"},
        {"wrong checksum", "&0281000000\r", 0x200200, "&0281000000"},
        {"a character that is no digit", "&028100G07D\r", 0x200200, "&028100G07D"},
        {"no room for a status word", "&00817F\r", 0x200000, "&00817F"},
        {"bytes after the CR are dropped", "&028100007D\r&0281521318\r", 0x0000, "&028100007D"},
        {"an answer in pieces", "&0281521318\r", 0x5213, "&0281521318", 3},
        {"overlong line is cut", overlong, 0x200000, overlong.substr(0, 300)},
        {"nothing at all", "", 0x100300, ""},
        {"partial frame", "&0281", 0x100300, ""},
    };
    for (const AnswerCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Old text shows whether an exchange without a usable line empties lastResponse or leaves
        // the answer of an earlier one standing.
        link.lastResponse = "from before";
        peer.Expect("$00817F\r");
        if (c.pieceSize > 0)
            peer.SendInPieces(c.answer, c.pieceSize, 5);
        else if (!c.answer.empty())
            peer.Send(c.answer);
        auto start = SteadyClock::now();
        // The return value is only a short form of the word: 0005h returns true, 5213h returns
        // false.
        EXPECT_EQ(link.Exchange(kCommandStatus, {}, kShortTimeoutMs), c.result < 0x100);
        EXPECT_LT(MillisecondsSince(start), 800) << "never hangs past the time-out";
        EXPECT_EQ(link.result, c.result);
        EXPECT_EQ(link.lastResponse, c.lastResponse);
        EXPECT_EQ(link.lastRequest, "$00817F\r");
        // Run after each case, because a byte left over from a bad answer would do its harm only
        // in the following exchange.
        ExpectNextExchangeClean();
    }
}

// Whatever follows a rejected or completed line is gone from the queue as soon as the
// line is read, not only at the next request.
TEST_F(LinkOnPty, ReadingALinePurgesWhatIsQueuedBehindIt) {
    const std::string overlong = "&" + std::string(399, 'A') + "\r";
    const AnswerCase cases[] = {
        {"wrong start", "X028100007D\r&028100007D\r", 0x100000, ""},
        {"complete line", "&0281521318\r&028100007D\r", 0x5213, "&0281521318"},
        {"line cut at 300", overlong + "&028100007D\r", 0x200000, overlong.substr(0, 300)},
    };
    for (const AnswerCase& c : cases) {
        SCOPED_TRACE(c.name);
        // No request is sent here, so the one that ReceiveResponse compares the command code with
        // is put in by hand.
        link.lastRequest = "$00817F\r";
        peer.Send(c.answer);
        ASSERT_TRUE(peer.WaitIdle());
        // The line may be read only when the bytes behind it have arrived. Otherwise they could
        // come in after the purge, and the test would depend on timing.
        ASSERT_TRUE(QueueReaches(link, static_cast<std::uint32_t>(c.answer.size())));
        EXPECT_EQ(link.ReceiveResponse(), c.result);
        EXPECT_EQ(link.lastResponse, c.lastResponse);
        EXPECT_EQ(QueuedBytes(link), 0u);
    }
}

// However the answer is cut into the reads of the link, the exchange gives the same result and
// the wire trace the same lines: the trace shows what the protocol took, not how it came.
struct SplitCase {
    const char* name;
    std::vector<std::string> pieces; // sent with a pause between them
    std::uint32_t result;
    std::vector<std::string> trace; // after the request's line
};

// The table cuts the same bytes at the places where a reader changes state: after the start
// character, before the CR and behind it. A wrong start leaves just "< X" in the trace, without a
// result, because only that character is taken from the line.
TEST_F(LinkOnPty, AnAnswerCutAnywhereGivesTheSameResultAndTrace) {
    const std::vector<std::string> error5213 = {"< &0281521318<CR>  result 005213"};
    const SplitCase cases[] = {
        {"in one piece", {"&0281521318\r"}, 0x5213, error5213},
        {"byte by byte",
         {"&", "0", "2", "8", "1", "5", "2", "1", "3", "1", "8", "\r"},
         0x5213,
         error5213},
        {"the start alone", {"&", "0281521318\r"}, 0x5213, error5213},
        {"the CR alone", {"&0281521318", "\r"}, 0x5213, error5213},
        {"the CR with the next frame's start", {"&0281521318\r&02"}, 0x5213, error5213},
        {"the next frame whole behind the CR", {"&0281521318\r&028100007D\r"}, 0x5213, error5213},
        {"a wrong start with a frame behind it",
         {"X0281\r&028100007D\r"},
         kResultBadStart,
         {"< X"}},
        {"a bad checksum in two pieces",
         {"&02810000", "00\r"},
         kResultBadChecksum,
         {"< &0281000000<CR>  result 200200"}},
    };
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new capture for each case keeps out the lines of the clean exchange that closes the
        // case before.
        CProgramTraceCapture trace;
        peer.Expect("$00817F\r");
        for (const std::string& piece : c.pieces)
            peer.Send(piece, 3);
        // The time-out is well above the pauses: twelve pieces at 3 ms each take some 36 ms, so
        // only the cutting is tested and not the waiting.
        EXPECT_EQ(link.Exchange(kCommandStatus, {}, 500), c.result < 0x100);
        EXPECT_EQ(link.result, c.result);
        ASSERT_TRUE(peer.WaitIdle());
        std::vector<std::string> expected = {"> $00817F<CR>"};
        expected.insert(expected.end(), c.trace.begin(), c.trace.end());
        // The trace is taken before the clean exchange below, which would add its own two lines.
        EXPECT_EQ(trace.Take(), expected);
        ExpectNextExchangeClean();
    }
}

// An answer too late for its request is read and dropped before the next request goes out;
// the next answer is that request's own, in the trace as on the line.
TEST_F(LinkOnPty, ALateAnswerAfterATimeOutThenTheNextAnswer) {
    CProgramTraceCapture trace;
    // The answer is sent 150 ms after the request while the link waits 100 ms, so it falls between
    // the two requests.
    peer.Expect("$00817F\r").Send("&0281000578\r", 150);
    EXPECT_FALSE(link.Exchange(kCommandStatus, {}, kShortTimeoutMs));
    EXPECT_EQ(link.result, kResultTimeout);
    ASSERT_TRUE(peer.WaitIdle());
    // The second request has another command code on purpose: the late 81 answer, taken for this
    // one, would end as a wrong command. In its own answer the byte 23 stands for version 2.3.
    peer.Expect("$00837D\r").Send("&038300002357\r");
    std::string version;
    EXPECT_TRUE(link.QueryVersion(version));
    EXPECT_EQ(version, "2.3");
    ASSERT_TRUE(peer.WaitIdle());
    // The dropped answer appears in the trace without a result, which is how it differs from an
    // answer that was used.
    EXPECT_EQ(trace.Take(), (std::vector<std::string>{
                                "> $00817F<CR>",
                                "< &0281000578<CR>",
                                "> $00837D<CR>",
                                "< &038300002357<CR>  result 000000",
                            }));
}

// Bytes that the link has taken in but not handed on go with a purge, as the queued ones do.
TEST_F(LinkOnPty, APurgeDropsWhatTheBufferHolds) {
    peer.Send("&0281000578\r&028100007D\r");
    ASSERT_TRUE(peer.WaitIdle());
    // Both frames, 12 bytes each, must be queued before the first read, or that read could not
    // take in both.
    ASSERT_TRUE(QueueReaches(link, 24));
    char first = 0;
    ASSERT_TRUE(link.Read(&first, 1));
    EXPECT_EQ(first, '&');
    EXPECT_EQ(QueuedBytes(link), 0u) << "one read took in both frames";
    // The queue is already empty here, so a purge that cleared only the port's queue would leave
    // 23 bytes in the link's buffer, and the next read would return one of them.
    EXPECT_TRUE(link.Purge(kPurgeRxClear));
    EXPECT_FALSE(link.Read(&first, 1)) << "nothing is left to read";
    EXPECT_EQ(link.result, kResultTimeout);
    ExpectNextExchangeClean();
}

TEST_F(LinkOnPty, SilenceTimesOutAfterTheReadTimeout) {
    peer.Expect("$00817F\r");
    auto start = SteadyClock::now();
    EXPECT_FALSE(link.Exchange(kCommandStatus, {}, kShortTimeoutMs));
    long elapsed = MillisecondsSince(start);
    EXPECT_EQ(link.result, kResultTimeout);
    EXPECT_EQ(link.lastResponse, "");
    // The lower bound matters as much as the upper: a link that gave up early would lose answers
    // that are merely slow.
    EXPECT_GE(elapsed, static_cast<long>(kShortTimeoutMs));
    EXPECT_LT(elapsed, 600);
}

TEST_F(LinkOnPty, AnAnswerArrivingAfterItsTimeOutDoesNotPassForTheNextOne) {
    peer.Expect("$00817F\r");
    EXPECT_FALSE(link.Exchange(kCommandStatus, {}, kShortTimeoutMs));
    EXPECT_EQ(link.result, kResultTimeout);
    peer.Send("&028100007D\r"); // the late answer, queued before the next request
    EXPECT_TRUE(peer.WaitIdle());
    // The late answer carries 0000 and the clean exchange expects 0005, so taking one for the
    // other shows up.
    ExpectNextExchangeClean();
}

TEST(ProgrammerLinkOnEmulator, ALateAnswerNeverPassesForTheNextRequestsAnswer) {
    sim::CFaults faults;
    // Set for the Status command alone. 250 ms lies between the 100 ms that the first request
    // waits and the 1000 ms of the second.
    faults.delayMs[kCommandStatus] = 250; // later than the first request waits
    sim::CBoxConfig config;
    config.faults = faults;
    sim::CSimServer server{config};
    std::string error;
    ASSERT_TRUE(server.Open(error)) << error;
    // The emulator's device name is known only after Open, so the port is mapped here and before
    // the link connects.
    CScopedEnv port1{"QTX_COM1", server.SlavePath().c_str()};
    ASSERT_TRUE(server.Start());
    CProgrammerLink link;
    ASSERT_TRUE(link.Connect(1, SerialLineSettings{}, 2000));

    EXPECT_FALSE(link.Exchange(kCommandStatus, {}, 100));
    EXPECT_EQ(link.result, kResultTimeout);
    // The box has taken the first request; its next Status answer carries another word and
    // comes as late, so the first one, still on its way, is there before it.
    server.Access([](sim::CSimBox& box) { box.Faults().status[kCommandStatus] = 0x0005; });
    EXPECT_TRUE(link.Exchange(kCommandStatus, {}, 1000));
    EXPECT_EQ(link.result, 0x0005u);
    // The text of the answer is checked besides the result word, so both must come from the second
    // answer.
    EXPECT_EQ(CProgrammerLink::HexValue(link.lastResponse, 5, 4), 0x0005u);
    link.Close();
    server.Stop();
    server.Join();
}

// After a time-out the next request waits for the line to fall quiet, but that wait has an end.
// With a character every 100 ms for 3 s the request must still go out after about 2 s, which the
// two bounds enclose. The exchange then fails, since an x is no start character.
TEST_F(LinkOnPty, AfterATimeOutALineThatNeverFallsQuietDelaysTheNextRequestOnlySoLong) {
    peer.Expect("$00817F\r");
    EXPECT_FALSE(link.Exchange(kCommandStatus, {}, kShortTimeoutMs));
    peer.SendInPieces(std::string(30, 'x'), 1, 100); // a chattering line for three seconds
    auto start = SteadyClock::now();
    EXPECT_FALSE(link.Exchange(kCommandVersion, {}, kShortTimeoutMs));
    long elapsed = MillisecondsSince(start);
    EXPECT_NE(peer.Received().find("$00837D\r"), std::string::npos);
    EXPECT_GE(elapsed, 1900);
    EXPECT_LT(elapsed, 3000);
    // The rest of the chatter has to be played out first, so the default wait is raised.
    EXPECT_TRUE(peer.WaitIdle(6000));
}

// A tick clock about to wrap: an end time computed as start + time-out would lie "before"
// the start and end the wait at once.
class CWrappingClock : public CClock {
public:
    std::uint32_t TickCount() override { return 0xFFFFFFF0u + system.TickCount() - origin; }
    std::int64_t WallSeconds() override { return system.WallSeconds(); }
    void Sleep(std::uint32_t ms) override { system.Sleep(ms); }

private:
    CSystemClock system;
    // Must stay below system: members are initialised in the order of declaration, and this one
    // calls the other.
    std::uint32_t origin = system.TickCount();
};

TEST_F(LinkOnPty, TimeOutIsKeptWhenTheTickCountWraps) {
    CWrappingClock wrapping;
    CScopedClock installed(wrapping);
    peer.Expect("$00817F\r");
    auto start = SteadyClock::now();
    EXPECT_FALSE(link.Exchange(kCommandStatus, {}, kShortTimeoutMs));
    EXPECT_EQ(link.result, kResultTimeout);
    EXPECT_GE(MillisecondsSince(start), static_cast<long>(kShortTimeoutMs));

    // The count has wrapped by now; an answer after 30 ms must still be accepted inside the 100
    // ms.
    peer.Expect("$00817F\r").Send("&028100007D\r", 30);
    EXPECT_TRUE(link.Exchange(kCommandStatus, {}, kShortTimeoutMs)) << link.result;
}

// A line that is gone is told apart from one that is silent: the link reports it well before the
// 2000 ms are over, and the part of a frame already received is not kept as an answer.
TEST_F(LinkOnPty, HangUpMidFrameIsAReceptionErrorAtOnce) {
    peer.Expect("$00817F\r").Send("&0281").HangUp();
    auto start = SteadyClock::now();
    EXPECT_FALSE(link.Exchange(kCommandStatus, {}, 2000));
    EXPECT_LT(MillisecondsSince(start), 1000);
    EXPECT_EQ(link.result, kResultReceptionError);
    EXPECT_EQ(link.lastResponse, "");

    start = SteadyClock::now();
    EXPECT_FALSE(link.Exchange(kCommandStatus, {}, 2000));
    EXPECT_LT(MillisecondsSince(start), 1000) << "a dead line fails fast, it is not waited on";
    // Accepts the write failure and any word above it, so the test does not fix at which step the
    // dead line is noticed.
    EXPECT_GE(link.result, kResultWriteFailed);
}

// A whole valid answer is waiting when the line drops, and the error is still reported. The
// exchange is taken apart into build, send and receive so that WaitIdle can stand between them;
// both the answer and the hang-up are then there before the read begins.
TEST_F(LinkOnPty, ALineErrorWinsOverQueuedData) {
    peer.Expect("$00817F\r").Send("&028100007D\r").HangUp();
    std::string frame;
    ASSERT_TRUE(Link::BuildFrame(kRequestStart, frame, kCommandStatus, {}));
    ASSERT_TRUE(link.SendFrame(frame));
    ASSERT_TRUE(peer.WaitIdle());
    EXPECT_EQ(link.ReceiveResponse(), kResultReceptionError);
    EXPECT_EQ(link.result, kResultReceptionError);
}

TEST_F(LinkOnPty, OversizedPayloadIsRefusedBeforeAnythingIsSent) {
    EXPECT_FALSE(link.Exchange(0x13, std::string(512, '0'), kShortTimeoutMs));
    // The link gives its own result here, since BuildFrame only returns false, and the far end
    // sees no byte.
    EXPECT_EQ(link.result, kResultParameterError);
    peer.Silence(20);
    ASSERT_TRUE(peer.WaitIdle());
    EXPECT_EQ(peer.Received(), "");
}

// This link was never connected. The failed write empties lastRequest, so it does not name a frame
// that was not sent, while lastResponse keeps its text because the exchange ends before the
// receiving step.
TEST(ProgrammerLinkClosed, AFailedWriteIsReportedAndNoReadIsMade) {
    Link link;
    link.lastRequest = "$0027D9\r";
    link.lastResponse = "&028100007D";
    auto start = SteadyClock::now();
    EXPECT_FALSE(link.Exchange(kCommandStatus, {}, 2000));
    EXPECT_LT(MillisecondsSince(start), 100);
    EXPECT_EQ(link.result, kResultWriteFailed);
    EXPECT_EQ(link.lastRequest, "");
    EXPECT_EQ(link.lastResponse, "&028100007D") << "no answer was read";
}

TEST_F(LinkOnPty, ReadLineWithoutStartTestTakesTheRestOfAFrame) {
    peer.Send("028100007D\rjunk");
    std::string line;
    // With the last argument true the line is taken although it begins with 0 and not with the
    // start character. The CR is left out of the result, and the text behind it is gone before the
    // next exchange.
    ASSERT_TRUE(link.ReadLine(line, kResponseStart, kFrameTerminator, true));
    EXPECT_EQ(line, "028100007D");
    EXPECT_EQ(link.result, kResultOk);
    ExpectNextExchangeClean();
}

struct RawCase {
    const char* name;
    std::string sent;
    std::size_t count;
    bool ok;
    // One received byte goes into one 16-bit cell, with the upper half 0.
    std::vector<std::uint16_t> cells;
    std::uint32_t result;
};

// In raw reading CR and the start character are plain data and only the count ends the read. A
// count of 0 succeeds at once. With too few bytes the read times out and returns no cells, so a
// caller does not get half a block. The explicit length of the first string is needed because it
// begins with a zero byte.
TEST_F(LinkOnPty, ReadRawTakesExactlyTheBytesAsked) {
    const RawCase cases[] = {
        {"binary bytes", std::string("\x00\xFF\r&", 4), 4, true, {0x00, 0xFF, 0x0D, 0x26}, 0},
        {"nothing asked", "", 0, true, {}, 0},
        {"too few bytes", "\x01\x02", 4, false, {}, kResultTimeout},
        {"nothing sent", "", 2, false, {}, kResultTimeout},
    };
    for (const RawCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.sent.empty())
            peer.Send(c.sent);
        ASSERT_TRUE(peer.WaitIdle());
        // Two old cells show that the output is replaced on success and emptied on failure.
        std::vector<std::uint16_t> cells = {7, 7};
        EXPECT_EQ(link.ReadRaw(cells, c.count), c.ok);
        EXPECT_EQ(cells, c.cells);
        EXPECT_EQ(link.result, c.result);
        ExpectNextExchangeClean();
    }
}

// Length 0E is 14 bytes: the status word (2), the unit number (1), three addresses of 3 bytes each
// (9), the device number (1) and the extra byte (1).
TEST_F(LinkOnPty, QueryStatusDecodesTheSixValues) {
    peer.Expect("$00817F\r").Send("&0E8100000500100000FFFF1234562A7F19\r");
    UnitStatus status;
    ASSERT_TRUE(link.QueryStatus(&status)) << link.result;
    // The query sets its own time-out in place of the 100 ms the link was connected with, and that
    // value stays in force after it.
    EXPECT_EQ(link.readTimeout, kIdentifyTimeoutMs);
    EXPECT_EQ(status.unitNumber, 0x05u);
    EXPECT_EQ(status.deviceStart, 0x001000u);
    EXPECT_EQ(status.deviceEnd, 0x00FFFFu);
    EXPECT_EQ(status.thirdAddress, 0x123456u);
    EXPECT_EQ(status.deviceNumber, 0x2Au);
    EXPECT_EQ(status.extraByte, 0x7Fu);

    peer.Expect("$00817F\r").Send("&0281521318\r");
    EXPECT_FALSE(link.QueryStatus(&status));
    // The structure still holds the values of the first query. They must be cleared on failure, or
    // they would pass for what the box reports now.
    EXPECT_EQ(status.unitNumber, 0u);
    EXPECT_EQ(status.deviceStart, 0u);
    EXPECT_EQ(status.extraByte, 0u);
    EXPECT_EQ(link.result, 0x5213u);

    peer.Expect("$00817F\r").Send("&028100007D\r");
    EXPECT_TRUE(link.QueryStatus()) << "the outputs are optional";
}

// The number of data bytes selects the format. Length 03 leaves one byte after the status word,
// and 23 is split into its digits as 2.3. Length 05 leaves three bytes, and 01 02 03 become
// 1.02.03 with two digits in the later places.
TEST_F(LinkOnPty, QueryVersionReadsBothLengths) {
    struct VersionCase {
        std::string answer;
        bool ok;
        std::string version;
        std::uint32_t result;
    };
    const VersionCase cases[] = {
        {"&038300002357\r", true, "2.3", 0},
        {"&0583000001020372\r", true, "1.02.03", 0},
        {"&04830000010276\r", false, "", 0},  // success word, but no known length
        {"&0283000A71\r", false, "", 0x000A}, // success word, too short for a version
        {"&0281000578\r", false, "", kResultBadCommand},
    };
    for (const VersionCase& c : cases) {
        SCOPED_TRACE(c.answer);
        peer.Expect("$00837D\r").Send(c.answer);
        std::string version = "old";
        // The return value has to be checked apart from the result word: a version of unknown
        // length returns false while the word stays 0.
        EXPECT_EQ(link.QueryVersion(version), c.ok);
        // A failed query empties the string, so the old version cannot be taken for the answer.
        EXPECT_EQ(version, c.version);
        EXPECT_EQ(link.result, c.result);
        ASSERT_TRUE(peer.WaitIdle());
    }
}

} // namespace
} // namespace qtx::test
