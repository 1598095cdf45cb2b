// Tests of the programmer's RAM streams against a scripted peer and the emulator.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "sim/hexcodec.h"
#include "sim/simserver.h"
#include "support/programmerfixture.h"

namespace qtx::test {
namespace {

// Exercises four transfers: block dump (0x24), record download (0x90), text upload (0x92) and
// binary upload (0x93), with 0x82 as the Stop that follows a cancel or a broken text stream. The
// first two fixtures script the peer: a test queues the expected bytes and their answers in wire
// order, then makes the programmer call, then checks its result word, the collected cells or lines
// and the progress. The sinks passed to the uploads gather the data into fixture members. The last
// fixture runs the same programmer against a box emulator, which must be open and started before
// the connection, and compares what is uploaded with what was downloaded.
const std::string kAck = "\x06";

// Dump data field: the 24-bit field the host does not use, then the bytes.
std::string DumpData(std::uint32_t unused, const std::string& bytes) {
    return Hex(unused, 6) + bytes;
}

// Gives hex text of bytes that count up from first, not one byte repeated: (0x80, 64) runs from 80
// to BF. A misplaced cell therefore shows by its value.
std::string RepeatedBytes(unsigned first, std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i)
        text += HexByte(first + static_cast<unsigned>(i));
    return text;
}

// A line source over fixed lines, as the HEX-file layer will feed files.
CProgrammer::CLineSource LinesOf(const std::vector<std::string>& lines) {
    // The closure owns a copy of the lines, so a source built from a temporary list stays valid.
    // The position lives in the closure too, which makes a source good for one pass.
    return [lines, next = std::size_t{0}](std::string& line) mutable {
        // At the end the caller's line is left untouched. An empty list gives false on the first
        // call.
        if (next == lines.size())
            return false;
        line = lines[next++];
        return true;
    };
}

class RamTransfer : public ProgrammerOnPty {
protected:
    void SetUp() override {
        ProgrammerOnPty::SetUp();
        // Set after the base SetUp so that this value stands whatever the base does. With it,
        // device address 0x1040 is asked for as index 000040, and 0x0FFF has no index at all.
        record.offsetAddress = 0x1000; // RAM index = device address - 0x1000
    }

    CProgrammer::CLineSink Collect() {
        return [this](std::string_view line) {
            // The view is copied into a string of its own, so the collected lines do not depend on
            // the caller's buffer.
            uploaded.emplace_back(line);
            return true;
        };
    }

    // Nothing reaches the line after the mark.
    void MarkSent() {
        // Waiting first lets the bytes of earlier exchanges count as sent before the mark.
        ASSERT_TRUE(peer.WaitIdle());
        sentBefore = peer.Received();
    }
    void ExpectNothingSent() {
        // The silence gives a stray request time to arrive. The comparison then covers the whole
        // received text, so one extra byte is enough to fail it.
        peer.Silence(20);
        ASSERT_TRUE(peer.WaitIdle());
        EXPECT_EQ(peer.Received(), sentBefore);
    }

    std::vector<std::string> uploaded;
    std::string sentBefore;
};

// --- block read ---------------------------------------------------------------------------

TEST_F(RamTransfer, DumpCoversTheRangeInBlocksOf64Indices) {
    // exactly 64 indices: one request
    Expect(0x24,
           "000000"
           "00003F",
           0, DumpData(0, RepeatedBytes(0, 64)));
    std::vector<std::uint16_t> cells;
    // Both ends are inclusive: 0x1000 to 0x103F less the base is 0 to 3F, which is 64 cells.
    ASSERT_TRUE(programmer.DumpRange(0x1000, 0x103F, cells)) << std::hex << programmer.result;
    EXPECT_EQ(programmer.readTimeout, 500u);
    ASSERT_EQ(cells.size(), 64u);
    EXPECT_EQ(cells[0], 0x00);
    EXPECT_EQ(cells[63], 0x3F);

    // 65 indices: the second block holds the last index alone, stored at cell 64
    Expect(0x24,
           "000000"
           "00003F",
           0, DumpData(0, RepeatedBytes(0x80, 64)));
    Expect(0x24,
           "000040"
           "000040",
           0, DumpData(0x40, "5A"));
    // The vector still holds the 64 cells of the first dump. The size of 65 below shows that a
    // dump replaces the old contents instead of adding to them, which would give 129.
    ASSERT_TRUE(programmer.DumpRange(0x1000, 0x1040, cells));
    ASSERT_EQ(cells.size(), 65u);
    EXPECT_EQ(cells[63], 0xBF);
    EXPECT_EQ(cells[64], 0x5A);
    // The text holds the second dump alone although two have run, and it names device addresses,
    // not the RAM indices that went over the wire.
    EXPECT_EQ(theReporter.text,
              ">Dump : 0.0 sec.\n Start address   001000H\n End address     001040H\n"
              " *** finished ***\n");
}

TEST_F(RamTransfer, DumpPairsTheBytesOfWordDevicesHighByteFirst) {
    record.dataType = 1; // 10-bit cells
    std::string words;
    // Cell i has (i >> 2) & 3 as its high byte and i * 4 + 1 as its low byte. Cell 5 is sent as 01
    // 15 and must be read as 0x115; swapped bytes would give 0x1501.
    for (unsigned i = 0; i < 64; ++i)
        words += HexByte(i >> 2 & 0x03) + HexByte(i * 4 + 1);
    std::string answer = Answer(0x24, 0, DumpData(0, words));
    // 0x85 is 133: the 128 cell bytes, the 3 bytes of the field before them and 2 more. The count
    // is above 0x7F, so it must not be read as a signed byte.
    ASSERT_EQ(answer.substr(1, 2), "85"); // 128 data bytes
    peer.Expect(Request(0x24, "000000"
                              "00003F"))
        .Send(answer);
    std::vector<std::uint16_t> cells;
    ASSERT_TRUE(programmer.DumpRange(0x1000, 0x103F, cells));
    ASSERT_EQ(cells.size(), 64u);
    for (unsigned i = 0; i < 64; ++i)
        EXPECT_EQ(cells[i], ((i >> 2 & 0x03) << 8) | ((i * 4 + 1) & 0xFF)) << i;
}

TEST_F(RamTransfer, DumpRefusesAnAnswerShortOfTheCellsAsked) {
    // a success status with 63 of 64 cells: the last cell was never read
    Expect(0x24,
           "000000"
           "00003F",
           0, DumpData(0, RepeatedBytes(0, 63)));
    std::vector<std::uint16_t> cells;
    EXPECT_FALSE(programmer.DumpRange(0x1000, 0x103F, cells));
    // The box reported success, so this word comes from the host's own count of the cells.
    EXPECT_EQ(programmer.result, 0x200000u);
}

TEST_F(RamTransfer, DumpStopsAtTheFirstFailingBlockAndRefusesUnmappableRanges) {
    std::vector<std::uint16_t> cells;
    // The range 0x1000 to 0x10BF is 192 indices, or three blocks. Two are scripted, because the
    // failure of the second must keep the third from being asked for.
    Expect(0x24,
           "000000"
           "00003F",
           0, DumpData(0, RepeatedBytes(0, 64)));
    Expect(0x24,
           "000040"
           "00007F",
           0x2003);
    EXPECT_FALSE(programmer.DumpRange(0x1000, 0x10BF, cells));
    // The status of the box becomes the result unchanged, and the report below ends with its error
    // text in place of the finished line.
    EXPECT_EQ(programmer.result, 0x2003u);
    EXPECT_EQ(theReporter.text, ">Dump : 0.0 sec.\n Start address   001000H\n"
                                " End address     0010BFH\n Parameter error (03)\n");

    MarkSent();
    EXPECT_FALSE(programmer.DumpRange(0x0FFF, 0x1010, cells)); // below the RAM base
    EXPECT_EQ(programmer.result, 0x2000u);
    EXPECT_FALSE(programmer.DumpRange(0x1010, 0x100F, cells)); // start above end
    EXPECT_EQ(programmer.result, 0x2000u);
    // an index past six digits would reach the box as another index
    EXPECT_FALSE(programmer.DumpRange(0x1000, 0x1001000, cells));
    EXPECT_EQ(programmer.result, 0x2000u);
    ExpectNothingSent();
}

TEST_F(RamTransfer, DumpKeepsToTheBlockWhenTheBoxSendsTooMuch) {
    Expect(0x24,
           "000000"
           "000001",
           0, DumpData(0, RepeatedBytes(1, 8)));
    std::vector<std::uint16_t> cells;
    // Two cells are asked for and eight arrive. The surplus is dropped without an error, whereas
    // an answer with too few cells fails.
    ASSERT_TRUE(programmer.DumpRange(0x1000, 0x1001, cells));
    EXPECT_EQ(cells, (std::vector<std::uint16_t>{1, 2}));
}

TEST_F(RamTransfer, DumpTakesTheCellsWhateverTheFieldBeforeThemHolds) {
    // The box may fill the field with anything: another block's index, a count, all ones.
    for (std::uint32_t field : {0x000000u, 0x000040u, 0xABCDEFu, 0xFFFFFFu}) {
        SCOPED_TRACE(field);
        Expect(0x24,
               "000040"
               "00007F",
               0, DumpData(field, RepeatedBytes(0x10, 64)));
        std::vector<std::uint16_t> cells;
        // The block asked for starts at index 0x40, so the second field value matches it and the
        // others do not. All four must give the same cells.
        ASSERT_TRUE(programmer.DumpRange(0x1040, 0x107F, cells)) << std::hex << programmer.result;
        ASSERT_EQ(cells.size(), 64u);
        EXPECT_EQ(cells.front(), 0x10);
        EXPECT_EQ(cells.back(), 0x4F);
    }
}

TEST_F(RamTransfer, ALateDumpAnswerIsNeverTakenForTheNextRequest) {
    // The answer to 0-3F comes after its time-out, while the host is about to ask again.
    ExpectBytes(Request(0x24, "000000"
                              "00003F"),
                "");
    // The delay of 600 is longer than the dump's read time-out of 500, so the first call has given
    // up before these cells arrive.
    peer.Send(Answer(0x24, 0, DumpData(0, RepeatedBytes(0xA0, 64))), 600);
    std::vector<std::uint16_t> cells;
    EXPECT_FALSE(programmer.DumpRange(0x1000, 0x103F, cells));
    EXPECT_EQ(programmer.result, kResultTimeout);
    // This request is identical to the first one, so nothing in the request tells the two answers
    // apart. The cell values do: A0 onwards is the late answer, 01 to 40 the right one.
    Expect(0x24,
           "000000"
           "00003F",
           0, DumpData(0, RepeatedBytes(0x01, 64)));
    ASSERT_TRUE(programmer.DumpRange(0x1000, 0x103F, cells)) << std::hex << programmer.result;
    EXPECT_EQ(cells.front(), 0x01) << "the late answer's cells start with A0";
    EXPECT_EQ(cells.back(), 0x40);
}

// --- download -----------------------------------------------------------------------------

TEST_F(RamTransfer, DownloadSendsEachLineWithTwoCrsAndNoLineFeed) {
    // The offset sent is 0x100 + 0x1000 = 0x1100, followed by the record kind, 01 for Motorola.
    Expect(0x90, "001100"
                 "01"); // device address 0x100 plus the RAM base
    ASSERT_TRUE(programmer.DownloadStart(0x100, CProgrammer::kHexKindMotorola));
    EXPECT_EQ(programmer.readTimeout, 15000u);
    // the second line keeps the CR of a CR LF file, the third its whole line end
    peer.Expect("S1130000000102030405060708090A0B0C0D0E0F74\r\r")
        .Expect("S5030001FB\r\r")
        .Expect("S9030000FC\r\r")
        .Send(Answer(0x90, 0));
    EXPECT_TRUE(programmer.DownloadLines(
        LinesOf({"S1130000000102030405060708090A0B0C0D0E0F74", "S5030001FB\r", "S9030000FC\r\n"})))
        << std::hex << programmer.result;
    ExpectProgressOfLinesSent(user.progress, 3);
    EXPECT_EQ(user.pumps, 4) << "after each line, and once all have left";
    ASSERT_TRUE(peer.WaitIdle());
    // This searches all that the peer has received, the start request included, so a line feed
    // kept from the third line would be found.
    EXPECT_EQ(peer.Received().find('\n'), std::string::npos);
}

TEST_F(RamTransfer, DownloadOfAnEmptyFileWaitsForTheFinalAnswerAlone) {
    Expect(0x90, "001000"
                 "00");
    ASSERT_TRUE(programmer.DownloadStart(0, CProgrammer::kHexKindIntel));
    // With no line to send, the host goes straight to reading the closing answer, whose status
    // becomes the result of the download.
    peer.Send(Answer(0x90, 0x1402));
    EXPECT_FALSE(programmer.DownloadLines(LinesOf({})));
    EXPECT_EQ(programmer.result, 0x1402u);
    EXPECT_TRUE(user.progress.empty());
}

TEST_F(RamTransfer, DownloadRefusesAnUnknownKindOrAnUnfitOffsetWithoutSending) {
    MarkSent();
    EXPECT_FALSE(programmer.DownloadStart(0, 2));
    EXPECT_EQ(programmer.result, 0x400100u);
    // the RAM base 0x1000 takes the offset past six digits: the box would get another one
    EXPECT_FALSE(programmer.DownloadStart(0xFFF000, CProgrammer::kHexKindIntel));
    EXPECT_EQ(programmer.result, 0x2000u);
    // 0xFFFFF800 + 0x1000 wraps in 32 bits to 0x800, which would look like a fitting offset. The
    // check therefore has to catch the overflow and not just look at the sum.
    EXPECT_FALSE(programmer.DownloadStart(0xFFFFF800, CProgrammer::kHexKindMotorola));
    EXPECT_EQ(programmer.result, 0x2000u);
    ExpectNothingSent();
    Expect(0x90, "FFFFFF"
                 "00");
    // The largest offset that fits: 0xFFEFFF + 0x1000 = 0xFFFFFF.
    EXPECT_TRUE(programmer.DownloadStart(0xFFEFFF, CProgrammer::kHexKindIntel));
}

TEST_F(RamTransfer, CancelledDownloadSendsStopAfterTheLineInProgress) {
    Expect(0x90, "001000"
                 "00");
    ASSERT_TRUE(programmer.DownloadStart(0, CProgrammer::kHexKindIntel));
    user.BeginJob("Download progression");
    // The messages are pumped after each line, so the cancel comes once the second line is out.
    // The third line is not scripted and must not be sent; Stop takes its place.
    user.cancelAfterPumps = 2;
    peer.Expect(":00000001FF\r\r").Expect(":00000001FE\r\r");
    Expect(0x82, "");
    EXPECT_FALSE(programmer.DownloadLines(LinesOf({":00000001FF", ":00000001FE", ":3"})));
    EXPECT_EQ(programmer.result, 0xFFFF00u);
}

// --- text upload --------------------------------------------------------------------------

TEST_F(RamTransfer, TextUploadAsksForEachLineAndKeepsItAsReceived) {
    // Address 0x9000 loses the gap length and the RAM base: 0x9000 - 0x1000 - 0x1000 = 0x7000. The
    // record offset goes the other way: 5 + 0x1000 + 0x1000 = 0x2005.
    record.gapStart = 0x8000;
    record.gapEnd = 0x9000;
    record.gapLength = 0x1000;
    // start above the gap: the records' offset gets the gap length and the RAM base back
    Expect(0x92, "007000"
                 "0070FF"
                 "002005"
                 "00");
    // An ACK from the host asks for one line. The box sends nothing more until the next ACK, which
    // is what lets a cancel fall between two lines.
    peer.Expect(kAck).Send(":0200000290006C\r\n");
    peer.Expect(kAck).Send(":10000000000102030405060708090A0B0C0D0E0F78\r\n");
    // The byte 0x1A in place of a line ends the text, and the framed answer behind it carries the
    // final status.
    peer.Expect(kAck).Send("\x1A").Send(Answer(0x92, 0));
    EXPECT_TRUE(programmer.UploadText(0x9000, 0x90FF, 5, CProgrammer::kHexKindIntel, Collect()))
        << std::hex << programmer.result;
    EXPECT_EQ(uploaded,
              (std::vector<std::string>{":0200000290006C\r\n",
                                        ":10000000000102030405060708090A0B0C0D0E0F78\r\n"}));
    // Progress counts lines here, not bytes or addresses.
    EXPECT_EQ(user.progress, (std::vector<int>{1, 2}));
    EXPECT_EQ(programmer.readTimeout, 7000u);
}

TEST_F(RamTransfer, TextUploadStoresWhatTheBoxMayWriteDifferentlyAsReceived) {
    // Lower-case digits, blanks after a record and an empty line: each record's own count
    // and checksum hold, so each line is stored as it came and the upload goes on.
    const std::vector<std::string> lines = {
        ":020000020000fc\r\n",
        ":10000000000102030405060708090a0b0c0d0e0f78  \r\n",
        "\r\n",
        "s1130000000102030405060708090a0b0c0d0e0f74\n",
        ":00000001FF \t\n",
    };
    Expect(0x92, "000000"
                 "0000FF"
                 "001000"
                 "00");
    // The empty line is acknowledged like any other. The S1 record also passes although Intel HEX
    // was asked for, so a line is judged by its own form and not by the kind requested.
    for (const std::string& line : lines)
        peer.Expect(kAck).Send(line);
    peer.Expect(kAck).Send("\x1A").Send(Answer(0x92, 0));
    EXPECT_TRUE(programmer.UploadText(0x1000, 0x10FF, 0, CProgrammer::kHexKindIntel, Collect()))
        << std::hex << programmer.result;
    EXPECT_EQ(uploaded, lines);
}

TEST_F(RamTransfer, TextUploadEndsWithTheStatusOfAFrameInsteadOfText) {
    Expect(0x92, "000000"
                 "0000FF"
                 "001000"
                 "01");
    // The host has to tell a frame from text at the point where a line is due. The status in the
    // frame then becomes the result.
    peer.Expect(kAck).Send(Answer(0x92, 0x4102));
    EXPECT_FALSE(
        programmer.UploadText(0x1000, 0x10FF, 0, CProgrammer::kHexKindMotorola, Collect()));
    EXPECT_EQ(programmer.result, 0x4102u);
    // The first 11 characters of the answer are what is kept; whatever follows them in the frame
    // is left out.
    EXPECT_EQ(programmer.lastResponse, Answer(0x92, 0x4102).substr(0, 11));
    EXPECT_TRUE(uploaded.empty());
}

TEST_F(RamTransfer, TextUploadLineOver65BytesIsGarbledAndStopsTheBox) {
    // the longest record the box sends: 64 characters and the CR before the LF
    const std::string longest =
        "S31E00000000000102030405060708090A0B0C0D0E0F101112131415161718B5\r";
    // The count 1E is 30 bytes: 4 of address, 25 of data and 1 checksum. That makes 60 digits, 64
    // characters with S31E, and 65 with the CR.
    ASSERT_EQ(longest.size(), 65u);
    Expect(0x92, "000000"
                 "0000FF"
                 "001000"
                 "01");
    peer.Expect(kAck).Send(longest + "\n");
    // The 66th character is B where a line feed was due. The host has to give up there, since
    // without a limit it would go on waiting for the end of the line.
    peer.Expect(kAck).Send(longest + "B");
    Expect(0x82, "");
    EXPECT_FALSE(
        programmer.UploadText(0x1000, 0x10FF, 0, CProgrammer::kHexKindMotorola, Collect()));
    EXPECT_EQ(programmer.result, 0x100000u);
    EXPECT_EQ(uploaded, (std::vector<std::string>{longest + "\n"}));
    EXPECT_EQ(programmer.readTimeout, 7000u);
    // the stray text is gone: the next exchange gets its own answer
    Expect(0x81, "", 0, "12");
    EXPECT_TRUE(programmer.QueryStatus());
}

TEST_F(RamTransfer, CancelledTextUploadStopsBeforeTheNextLine) {
    Expect(0x92, "000000"
                 "0000FF"
                 "001000"
                 "01");
    user.BeginJob("Upload progression");
    user.cancelAfterPumps = 1;
    // One line is scripted and no second ACK. The cancel comes with the pump after this line, so
    // Stop is the next thing the peer must see while the line already received is kept.
    peer.Expect(kAck).Send("S104000010EB\r\n");
    Expect(0x82, "");
    EXPECT_FALSE(
        programmer.UploadText(0x1000, 0x10FF, 0, CProgrammer::kHexKindMotorola, Collect()));
    EXPECT_EQ(programmer.result, 0xFFFF00u);
    EXPECT_EQ(uploaded.size(), 1u);
}

TEST_F(RamTransfer, TextUploadRecordDamagedOnTheWireIsAReceptionError) {
    // Each case breaks one check. With a digit lost, 41 digits remain where the count 10 calls for
    // 42. With a digit changed, the length holds but the bytes add up to 0x909, and a sound record
    // ends in 00. The last line, closed by 0x1A, adds up to 0x1E before its checksum and so needs
    // E2, not E3.
    const struct Case {
        const char* name;
        std::string sent; // after one sound record
    } cases[] = {
        {"a digit lost", ":10001000737A81888F969DA4AB2B9C0C7CED5DC68\r\n"},
        {"a digit changed", ":10001000737A81888F969DA4AB2B9C0C7CED5DC683\r\n"},
        {"not a record", "hello\r\n"},
        {"an unended last line", ":0400100001020304E3\x1A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one fixture, so the lines kept from the case before must go.
        uploaded.clear();
        Expect(0x92, "000000"
                     "0000FF"
                     "001000"
                     "00");
        peer.Expect(kAck).Send(":0200000290006C\r\n");
        peer.Expect(kAck).Send(c.sent);
        Expect(0x82, "");
        EXPECT_FALSE(
            programmer.UploadText(0x1000, 0x10FF, 0, CProgrammer::kHexKindIntel, Collect()));
        EXPECT_EQ(programmer.result, 0x100200u);
        EXPECT_EQ(uploaded, (std::vector<std::string>{":0200000290006C\r\n"}));
        // The script of this case must be played out before the next one is queued behind it.
        ASSERT_TRUE(peer.WaitIdle());
    }
    // a sound last line without its LF is kept as received
    uploaded.clear();
    Expect(0x92, "000000"
                 "0000FF"
                 "001000"
                 "00");
    // The 0x1A both closes the record and ends the text, so no further ACK is sent. The record
    // adds up to 0x100, so it passes and is kept without a line end.
    peer.Expect(kAck).Send(":00000001FF\x1A").Send(Answer(0x92, 0));
    EXPECT_TRUE(programmer.UploadText(0x1000, 0x10FF, 0, CProgrammer::kHexKindIntel, Collect()));
    EXPECT_EQ(uploaded, (std::vector<std::string>{":00000001FF"}));
}

TEST_F(RamTransfer, TextUploadThatCannotKeepALineStopsTheBox) {
    Expect(0x92, "000000"
                 "0000FF"
                 "001000"
                 "01");
    peer.Expect(kAck).Send("S104000010EB\r\n");
    Expect(0x82, "");
    // The sink refuses the line. That ends the upload with a word of its own, and the box still
    // has to be told to stop because it is waiting for an ACK.
    EXPECT_FALSE(programmer.UploadText(0x1000, 0x10FF, 0, CProgrammer::kHexKindMotorola,
                                       [](std::string_view) { return false; }));
    EXPECT_EQ(programmer.result, 0x400000u);
}

TEST_F(RamTransfer, TextUploadRefusalsSendNothing) {
    MarkSent();
    EXPECT_FALSE(programmer.UploadText(0x1000, 0x10FF, 0, 3, Collect()));
    EXPECT_EQ(programmer.result, 0x400100u);
    EXPECT_FALSE(programmer.UploadText(0x0FFF, 0x10FF, 0, 0, Collect()));
    EXPECT_EQ(programmer.result, 0x2000u);
    EXPECT_FALSE(programmer.UploadText(0x1000, 0x1001000, 0, 1, Collect()));
    EXPECT_EQ(programmer.result, 0x2000u);
    // a record offset (offset + RAM base 0x1000) that six digits cannot carry
    EXPECT_FALSE(programmer.UploadText(0x1000, 0x10FF, 0xFFF000, 0, Collect()));
    EXPECT_EQ(programmer.result, 0x2000u);
    // 0xFFFFFFFF + 0x1000 wraps to 0xFFF in 32 bits, so the refusal must come from noticing the
    // overflow.
    EXPECT_FALSE(programmer.UploadText(0x1000, 0x10FF, 0xFFFFFFFF, 0, Collect()));
    EXPECT_EQ(programmer.result, 0x2000u);
    // The 0x11 cells from 0xFFFFF0 end at index 0x1000000, one past six digits; 0x10 cells would
    // still fit. This call takes RAM indices, so the base is not subtracted.
    EXPECT_FALSE(programmer.UploadBinary(
        0xFFFFF0, 0x11, [](std::uint32_t, std::span<const std::uint16_t>) { return true; }));
    EXPECT_EQ(programmer.result, 0x2000u);
    ExpectNothingSent();
}

// --- binary upload ------------------------------------------------------------------------

class BinaryUpload : public RamTransfer {
protected:
    // Hides the text sink of the base class under the same name. It also checks that the groups
    // join without a gap or overlap: each index must be firstIndex plus the cells already in, so a
    // test sets firstIndex before its upload.
    CProgrammer::CCellSink Collect() {
        return [this](std::uint32_t index, std::span<const std::uint16_t> group) {
            EXPECT_EQ(index, firstIndex + cells.size());
            groups.push_back(group.size());
            cells.insert(cells.end(), group.begin(), group.end());
            return true;
        };
    }

    // Raw bytes, not the hex text of RepeatedBytes. Appending char by char keeps a zero byte, at
    // which a string literal would be cut off when converted.
    static std::string Bytes(unsigned first, std::size_t count) {
        std::string bytes;
        for (std::size_t i = 0; i < count; ++i)
            bytes += static_cast<char>(first + i);
        return bytes;
    }

    std::uint32_t firstIndex = 0;
    std::vector<std::uint16_t> cells;
    std::vector<std::size_t> groups;
};

TEST_F(BinaryUpload, RaggedStartIsFetchedByItselfThenTheRestInOneRequest) {
    firstIndex = 0x1008;
    // The next multiple of 16 after 0x1008 is 0x1010, so 8 cells go first and the other 12 (0x0C)
    // follow. Both requests have an ACK and a closing answer of their own.
    Expect(0x93, "001008"
                 "000008");
    peer.Expect(kAck).Send(Bytes(0x80, 8)).Send(Answer(0x93, 0));
    Expect(0x93, "001010"
                 "00000C");
    peer.Expect(kAck).Send(Bytes(0x88, 12)).Send(Answer(0x93, 0));
    ASSERT_TRUE(programmer.UploadBinary(0x1008, 20, Collect())) << std::hex << programmer.result;
    EXPECT_EQ(groups, (std::vector<std::size_t>{8, 12}));
    ASSERT_EQ(cells.size(), 20u);
    for (unsigned i = 0; i < 20; ++i)
        EXPECT_EQ(cells[i], 0x80 + i);
    // Progress counts cells and runs on across the two requests instead of starting again.
    EXPECT_EQ(user.progress, (std::vector<int>{8, 20}));
}

TEST_F(BinaryUpload, FileAddressesDecideTheSplitWhenTheyDifferFromTheRam) {
    firstIndex = 0x20;
    Expect(0x93, "000020"
                 "000003"); // file address 0x100D: three cells to 0x1010
    peer.Expect(kAck).Send(Bytes(0, 3)).Send(Answer(0x93, 0));
    Expect(0x93, "000023"
                 "000010");
    peer.Expect(kAck).Send(Bytes(3, 16)).Send(Answer(0x93, 0));
    // Index 0x20 is already a multiple of 16 and would need no split. The file address 0x100D is 3
    // short of 0x1010, which gives 3 cells and then 16 from index 0x23.
    ASSERT_TRUE(programmer.UploadBinary(0x20, 19, Collect(), 0x100D));
    EXPECT_EQ(groups, (std::vector<std::size_t>{3, 16}));
}

TEST_F(BinaryUpload, AlignedRangeComesInGroupsOf16WithAnAckEach) {
    firstIndex = 0x20;
    // 0x24 is 36 cells in groups of 16, 16 and 4. The closing answer comes once, after the last
    // group.
    Expect(0x93, "000020"
                 "000024");
    peer.Expect(kAck).Send(Bytes(0, 16));
    peer.Expect(kAck).Send(Bytes(16, 16));
    peer.Expect(kAck).Send(Bytes(32, 4)).Send(Answer(0x93, 0));
    ASSERT_TRUE(programmer.UploadBinary(0x20, 36, Collect()));
    EXPECT_EQ(groups, (std::vector<std::size_t>{16, 16, 4}));
    EXPECT_EQ(cells.back(), 35);
}

TEST_F(BinaryUpload, ShortRangeInsideOneGroupIsOneRequest) {
    firstIndex = 0x1003;
    Expect(0x93, "001003"
                 "000005");
    peer.Expect(kAck).Send(Bytes(1, 5)).Send(Answer(0x93, 0));
    // Cells 0x1003 to 0x1007 end before 0x1010, so the ragged start is cut to the length asked
    // for.
    ASSERT_TRUE(programmer.UploadBinary(0x1003, 5, Collect()));
    EXPECT_EQ(groups, (std::vector<std::size_t>{5}));
}

// The next group is asked for as soon as one is in, before the window messages run: a
// cancel that comes with them lets that group in, then Stop goes to a box that waits.
TEST_F(BinaryUpload, CancelBetweenGroupsStopsTheBox) {
    firstIndex = 0;
    user.BeginJob("Upload progression");
    user.cancelAfterPumps = 1;
    Expect(0x93, "000000"
                 "000030");
    peer.Expect(kAck).Send(Bytes(0, 16));
    peer.Expect(kAck).Send(Bytes(16, 16));
    // 48 cells were asked for and 32 arrive: the group during which the cancel came and the one
    // already requested. The third ACK is not sent.
    Expect(0x82, "");
    EXPECT_FALSE(programmer.UploadBinary(0, 48, Collect()));
    EXPECT_EQ(programmer.result, 0xFFFF00u);
    EXPECT_EQ(cells.size(), 32u);
}

TEST_F(BinaryUpload, ACancelWithTheLastGroupTakesTheFinalAnswerThenStops) {
    firstIndex = 0;
    user.BeginJob("Upload progression");
    user.cancelAfterPumps = 2;
    Expect(0x93, "000000"
                 "000020");
    peer.Expect(kAck).Send(Bytes(0, 16));
    // The cancel comes with the pump after the second group, when the box is already sending its
    // closing answer. That answer is read first, so that it is not mistaken for the answer to
    // Stop.
    peer.Expect(kAck).Send(Bytes(16, 16)).Send(Answer(0x93, 0));
    Expect(0x82, "");
    EXPECT_FALSE(programmer.UploadBinary(0, 32, Collect()));
    // The result is that of a cancel although all 32 cells have arrived.
    EXPECT_EQ(programmer.result, 0xFFFF00u);
    EXPECT_EQ(cells.size(), 32u);
}

TEST_F(BinaryUpload, RefusedRequestEndsWithItsStatus) {
    Expect(0x93,
           "000000"
           "000010",
           0x2002);
    // The status ends the call before any ACK, so the sink is not called.
    EXPECT_FALSE(programmer.UploadBinary(0, 16, Collect()));
    EXPECT_EQ(programmer.result, 0x2002u);
    EXPECT_TRUE(cells.empty());
}

} // namespace
} // namespace qtx::test

// --- against the box emulator -------------------------------------------------------------

namespace qtx::test {
namespace {

class RamStreamsOnEmulator : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        // The order matters: the path for QTX_COM1 is known once the server is open, which is why
        // port1 is filled in here, and the server must run before Connect can be answered.
        ASSERT_TRUE(server.Open(error)) << error;
        port1.emplace("QTX_COM1", server.SlavePath().c_str());
        ASSERT_TRUE(server.Start());
        record.endAddress = 0xFFFF;
        record.dataType = 2;
        record.showTime = 0;
        ASSERT_TRUE(programmer.Connect(1, SerialLineSettings{}, 2000)) << programmer.LastError();
    }

    void TearDown() override {
        programmer.Close();
        server.Stop();
        // Join comes after Stop, since the server has to be told to end before it can be waited
        // for.
        server.Join();
    }

    // Deterministic bytes that differ from cell to cell.
    static std::vector<std::uint8_t> Pattern(std::size_t count, unsigned seed) {
        std::vector<std::uint8_t> bytes(count);
        // Because 7 * 256 is a multiple of 256, i * 7 alone would repeat every 256 cells. The term
        // i >> 8 moves each such page on by one: cell 0 is seed, cell 256 is seed + 1. Data stored
        // a page off is thus noticed.
        for (std::size_t i = 0; i < count; ++i)
            bytes[i] = static_cast<std::uint8_t>((i * 7 + seed + (i >> 8)) & 0xFF);
        return bytes;
    }

    // The records a HEX file of those bytes holds, in the box's own record layout.
    static std::vector<std::string>
    Records(std::uint32_t first, const std::vector<std::uint8_t>& bytes, std::uint8_t kind) {
        // The last address is inclusive, so the bytes must not be empty: a size of 0 would make
        // the end wrap below first.
        return sim::FormatRecords(first, first + static_cast<std::uint32_t>(bytes.size()) - 1,
                                  kind == CProgrammer::kHexKindIntel,
                                  [&](std::uint32_t address) { return bytes[address - first]; });
    }

    std::vector<std::uint16_t> BoxRam(std::uint32_t index, std::uint32_t count) {
        return server.Access([&](sim::CSimBox& box) { return box.Ram(index, count); });
    }

    bool Download(std::uint32_t address, std::uint8_t kind, const std::vector<std::string>& lines) {
        // A refused start ends the helper, so no line is sent to a box that is not expecting any.
        return programmer.DownloadStart(address, kind) && programmer.DownloadLines(LinesOf(lines));
    }

    // After whatever went before, the next exchange gets exactly its own answer.
    void ExpectLinkUsable() {
        // Faults set by the test are cleared first, so a failure here points to bytes left on the
        // link and not to a fault still in force.
        server.Access([](sim::CSimBox& box) { box.Faults() = {}; });
        UnitStatus status;
        EXPECT_TRUE(programmer.QueryStatus(&status)) << std::hex << programmer.result;
        EXPECT_EQ(status.unitNumber, 0x12u);
    }

    // Members are built in this order and destroyed in reverse. The programmer comes last because
    // it is built from record, and so it is gone before the record, the clock and the server.
    sim::CSimServer server{sim::CBoxConfig{}};
    std::optional<CScopedEnv> port1;
    CTestClock clock;
    CScopedClock installedClock{clock};
    CScriptedUserPort user;
    CMcuInfo record;
    CProgrammer programmer{record};
};

TEST_F(RamStreamsOnEmulator, DownloadThenUploadReproducesRecordsAndData) {
    struct Case {
        const char* name;
        std::uint8_t kind;
        std::uint32_t first;
        std::size_t count;
    };
    // the S-record range crosses from S1 into S2 addresses, the Intel one a segment
    for (Case c : {Case{"Intel HEX", CProgrammer::kHexKindIntel, 0xFFF8, 0x1010},
                   Case{"S-record", CProgrammer::kHexKindMotorola, 0xFF03, 0x211}}) {
        SCOPED_TRACE(c.name);
        const std::vector<std::uint8_t> data = Pattern(c.count, c.kind);
        const std::vector<std::string> records = Records(c.first, data, c.kind);
        ASSERT_TRUE(Download(0, c.kind, records)) << std::hex << programmer.result;
        const std::vector<std::uint16_t> ram = BoxRam(c.first, static_cast<std::uint32_t>(c.count));
        // The form with four iterators compares the lengths too, so missing cells fail as well as
        // wrong ones.
        EXPECT_TRUE(std::equal(ram.begin(), ram.end(), data.begin(), data.end()));

        const std::uint32_t last = c.first + static_cast<std::uint32_t>(c.count) - 1;
        std::vector<std::string> uploaded;
        ASSERT_TRUE(programmer.UploadText(c.first, last, 0, c.kind,
                                          [&](std::string_view line) {
                                              // The records to compare with have no line ends, so
                                              // the CR LF is checked here and then cut off.
                                              EXPECT_EQ(line.substr(line.size() - 2), "\r\n");
                                              uploaded.emplace_back(
                                                  line.substr(0, line.size() - 2));
                                              return true;
                                          }))
            << std::hex << programmer.result;
        EXPECT_EQ(uploaded, records);

        std::vector<std::uint8_t> raw;
        ASSERT_TRUE(
            programmer.UploadBinary(c.first, static_cast<std::uint32_t>(c.count),
                                    [&](std::uint32_t, std::span<const std::uint16_t> cells) {
                                        raw.insert(raw.end(), cells.begin(), cells.end());
                                        return true;
                                    }));
        EXPECT_EQ(raw, data);
    }
}

TEST_F(RamStreamsOnEmulator, DumpReadsTheBoxRam) {
    const std::vector<std::uint8_t> data = Pattern(100, 3);
    ASSERT_TRUE(Download(0, CProgrammer::kHexKindIntel, Records(0x20, data, 0)));
    std::vector<std::uint16_t> cells;
    // 0x20 to 0x83 is 100 cells, which takes one full block of 64 and a second of 36.
    ASSERT_TRUE(programmer.DumpRange(0x20, 0x83, cells)) << std::hex << programmer.result;
    EXPECT_TRUE(std::equal(cells.begin(), cells.end(), data.begin(), data.end()));
}

TEST_F(RamStreamsOnEmulator, CancelStopsTheBoxAndEndsAsForced) {
    const std::vector<std::string> records = Records(0, Pattern(0x1000, 1), 0);
    user.BeginJob("Download progression");
    user.cancelAfterPumps = 10;
    EXPECT_TRUE(programmer.DownloadStart(0, CProgrammer::kHexKindIntel));
    EXPECT_FALSE(programmer.DownloadLines(LinesOf(records)));
    EXPECT_EQ(programmer.result, 0xFFFF00u);
    EXPECT_EQ(user.progress.size(), 10u);
    auto stops = [&] {
        return server.Access([](sim::CSimBox& box) { return box.RequestCount(0x82); });
    };
    EXPECT_EQ(stops(), 1);
    ExpectLinkUsable();

    // The cancel depends on the number of pumps, so the count starts again to let the upload get
    // its own ten lines.
    user.pumps = 0;
    std::vector<std::string> uploaded;
    EXPECT_FALSE(
        programmer.UploadText(0, 0xFFF, 0, CProgrammer::kHexKindIntel, [&](std::string_view line) {
            uploaded.emplace_back(line);
            return true;
        }));
    EXPECT_EQ(programmer.result, 0xFFFF00u);
    EXPECT_EQ(uploaded.size(), 10u);
    // The emulator's count runs on through the test: one Stop from the download and one from the
    // upload.
    EXPECT_EQ(stops(), 2);
    ExpectLinkUsable();
}

TEST_F(RamStreamsOnEmulator, TimeOutGivesItsWordAndTheNextExchangeWorks) {
    // The box leaves dump requests alone unanswered, so the status query in ExpectLinkUsable can
    // show that the link itself still works.
    server.Access([](sim::CSimBox& box) { box.Faults().mute.insert(0x24); });
    std::vector<std::uint16_t> cells;
    EXPECT_FALSE(programmer.DumpRange(0, 0x3F, cells));
    EXPECT_EQ(programmer.result, 0x100300u);
    ExpectLinkUsable();
}

TEST_F(RamStreamsOnEmulator, HangUpDuringAnUploadIsAReceptionErrorNotAHang) {
    ASSERT_TRUE(Download(0, CProgrammer::kHexKindIntel, Records(0, Pattern(0x100, 2), 0)));
    const std::uint64_t sent = server.BytesSent();
    // The limit counts from all that the box has sent so far, the download's answers included.
    // Adding 30 to that puts the hang-up inside the upload.
    server.Access([&](sim::CSimBox& box) { box.Faults().hangUpAfter = sent + 30; });
    auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(programmer.UploadText(0, 0xFF, 0, CProgrammer::kHexKindIntel,
                                       [](std::string_view) { return true; }));
    EXPECT_EQ(programmer.result, 0x100200u);
    // the line is gone: the next exchange fails at once instead of waiting out its time
    EXPECT_FALSE(programmer.QueryStatus());
    EXPECT_TRUE(programmer.result == 0x100100u || programmer.result == 0x100200u)
        << std::hex << programmer.result;
    // Measured on the real clock, not the test clock. The bound covers both failing calls and is
    // far below the 7000 that a text upload allows for a read, so waiting out that time would fail
    // here.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1500));
}

} // namespace
} // namespace qtx::test
