// Tests of the emulator's streams, firmware rewrite and line.
#include "simclient.h"

#include <fstream>
#include <sstream>

namespace qtx::test {
namespace {

using sim::CSimBox;

// In an upload or raw read the host sends this to ask for the next piece; in a boot download the
// box sends it to ask for the next line.
const char kAck = 0x06;

// Sends without waiting, because this download does not acknowledge single lines. An empty string
// sends just the two CRs, a blank line.
void SendDownloadLines(CSimClient& c, const std::vector<std::string>& lines) {
    for (const std::string& line : lines)
        c.Send(line + "\r\r");
}

// Sends one ACK per record and tells by the first byte whether a record follows. Any other byte
// ends the loop and goes to `tail`: SUB at a normal end, nothing after a time-out. The final frame
// is left unread for the caller.
std::vector<std::string> UploadLines(CSimClient& c, std::string& tail) {
    std::vector<std::string> lines;
    // The bound keeps a box that never ends its upload from hanging the test.
    for (int i = 0; i < 100; ++i) {
        c.Send(std::string(1, kAck));
        std::string first = c.ReadBytes(1);
        if (first != ":" && first != "S") {
            tail = first;
            return lines;
        }
        lines.push_back(first + c.ReadUntil('\n'));
    }
    return lines;
}

std::vector<std::string> FileLines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        // Strips the CR of files with CRLF line ends, since the callers add their own.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

TEST(SimStreams, IntelDownloadLandsAtTheOffsetAndAnswersAfterTheEndRecord) {
    CSimFixture sim;
    CSimClient& c = *sim.client;
    EXPECT_EQ(c.Exchange(0x90, Join("000100", "00")).status, 0);
    // The download offset 0x100 is subtracted from the file's addresses: 0x0110 lands at 0x10. The
    // second segment record, 1000, moves the base to 0x10000, so its data lands at 0xFF00.
    SendDownloadLines(
        c, {":020000020000FC", ":0301100011223386", ":020000021000EC", ":020000000102FB", ""});
    EXPECT_TRUE(c.Silent(30)) << "no answer before the end record";
    SendDownloadLines(c, {":00000001FF"});
    CAnswer final = c.ReadAnswer();
    EXPECT_EQ(final.command, 0x90);
    EXPECT_EQ(final.status, 0);
    EXPECT_EQ(sim.Box([](CSimBox& b) { return b.Ram(0x10, 3); }),
              (std::vector<std::uint16_t>{0x11, 0x22, 0x33}));
    EXPECT_EQ(sim.Box([](CSimBox& b) { return b.Ram(0x10000 - 0x100, 2); }),
              (std::vector<std::uint16_t>{0x01, 0x02}));
}

TEST(SimStreams, MotorolaDownloadAndItsRecordErrors) {
    CSimFixture sim;
    CSimClient& c = *sim.client;
    EXPECT_EQ(c.Exchange(0x90, Join("000000", "01")).status, 0);
    // S1 carries a 16-bit address and S2 a 24-bit one. In the S1 record the count 05 covers two
    // address bytes, two data bytes and the checksum.
    SendDownloadLines(c,
                      {"S00600004844521B", "S1051000AABB85", "S2060100000102F5", "S804000000FB"});
    EXPECT_EQ(c.ReadAnswer().status, 0);
    EXPECT_EQ(sim.Box([](CSimBox& b) { return b.Ram(0x1000, 2); }),
              (std::vector<std::uint16_t>{0xAA, 0xBB}));
    EXPECT_EQ(sim.Box([](CSimBox& b) { return b.Ram(0x10000, 2); }),
              (std::vector<std::uint16_t>{0x01, 0x02}));
    // the trailing S9 after the S8 end record is noise to the command parser
    c.Send("S9030000FC\r\r");
    EXPECT_TRUE(c.Silent(20));

    // Each line breaks one rule and is followed by good records, so the final status must still
    // report the bad line. The first would be right with 85 as its checksum.
    const std::vector<std::pair<std::string, std::uint16_t>> faults = {
        {"S1051000AABB80", 0x1301},    // checksum
        {"S1051000AAXB8F", 0x1101},    // character
        {"S1091000AABB8F", 0x1402},    // count disagrees with the length
        {":0301100011223386", 0x1403}, // Intel record in an S-record download
        {"S1050010AABB85", 0x2003},    // below the download offset
    };
    for (const auto& [line, status] : faults) {
        SCOPED_TRACE(line);
        EXPECT_EQ(c.Exchange(0x90, Join("000020", "01")).status, 0);
        SendDownloadLines(c, {line, "S1052000CCDD31", "S9030000FC"});
        CAnswer final = c.ReadAnswer();
        EXPECT_EQ(final.status, status);
        // The good record is for 0x2000, which the offset 0x20 moves to 0x1FE0.
        EXPECT_EQ(sim.Box([](CSimBox& b) { return b.Ram(0x1FE0, 1)[0]; }), 0xCC)
            << "good records after a bad one are still stored";
    }
}

TEST(SimStreams, StopOrAnyRequestEndsAStream) {
    CSimFixture sim;
    CSimClient& c = *sim.client;
    EXPECT_EQ(c.Exchange(0x90, Join("000000", "00")).status, 0);
    SendDownloadLines(c, {":0100000011EE"});
    // Nothing has ended the download yet, so a box that also closed it with a 0x90 frame would
    // fail the silence check below.
    CAnswer stop = c.Exchange(0x82);
    EXPECT_EQ(stop.command, 0x82);
    EXPECT_EQ(stop.status, 0);
    EXPECT_TRUE(c.Silent(20)) << "Stop is the only answer";
    EXPECT_EQ(c.Exchange(0x81).status, 0);

    // a host that gave up in the middle of a download is served with its next request
    EXPECT_EQ(c.Exchange(0x90, Join("000000", "00")).status, 0);
    // No CR follows, so the "$" of the next request arrives in the middle of a record and must
    // still start a new request.
    c.Send(":0100000011");
    EXPECT_EQ(c.Exchange(0x81).status, 0);

    sim.Box([](CSimBox& b) { b.SetRam(0, std::vector<std::uint16_t>(64, 0x11)); });
    // 64 cells need several records, so the Stop below arrives with most of the upload still
    // unsent.
    EXPECT_EQ(c.Exchange(0x92, Join("000000", "00003F", "000000", "00")).status, 0);
    c.Send(std::string(1, kAck));
    EXPECT_EQ(c.ReadUntil('\n'), ":020000020000FC\r\n");
    EXPECT_EQ(c.Exchange(0x82).status, 0);
    EXPECT_EQ(c.Exchange(0x81).status, 0);
    c.Send(std::string(1, kAck));
    EXPECT_TRUE(c.Silent(20)) << "an ACK outside a stream is noise";
}

TEST(SimStreams, IntelUploadCrossingASegmentEndsWithSubAndAFinalFrame) {
    CSimFixture sim;
    CSimClient& c = *sim.client;
    std::vector<std::uint16_t> cells(24);
    for (std::size_t i = 0; i < cells.size(); ++i)
        cells[i] = std::uint16_t(i);
    sim.Box([&](CSimBox& b) { b.SetRam(0, cells); });
    // Cell 0 is shown at 0xFFF8, so cell 8 falls on 0x10000. The first data record therefore stops
    // after 8 bytes, and a new segment record comes before the other 16.
    EXPECT_EQ(c.Exchange(0x92, Join("000000", "000017", "00FFF8", "00")).status, 0);
    std::string tail;
    std::vector<std::string> lines = UploadLines(c, tail);
    EXPECT_EQ(lines,
              (std::vector<std::string>{
                  ":020000020000FC\r\n", ":08FFF8000001020304050607E5\r\n", ":020000021000EC\r\n",
                  ":1000000008090A0B0C0D0E0F1011121314151617F8\r\n", ":00000001FF\r\n"}));
    EXPECT_EQ(tail, "\x1A");
    // The final frame follows SUB without another ACK.
    CAnswer final = c.ReadAnswer();
    EXPECT_EQ(final.command, 0x92);
    EXPECT_EQ(final.status, 0);
}

TEST(SimStreams, UploadShowsTheRamAsItWasWhenAskedFor) {
    CSimFixture sim;
    CSimClient& c = *sim.client;
    sim.Box([](CSimBox& b) { b.SetRam(0, std::vector<std::uint16_t>(32, 0x11)); });
    EXPECT_EQ(c.Exchange(0x92, Join("000000", "00001F", "000000", "00")).status, 0);
    c.Send(std::string(1, kAck));
    EXPECT_EQ(c.ReadUntil('\n'), ":020000020000FC\r\n");
    // The upload is already open, so the remaining records must still show 0x11; a box that read
    // its RAM record by record would send 0x22.
    sim.Box([](CSimBox& b) { b.SetRam(0, std::vector<std::uint16_t>(32, 0x22)); });
    std::string tail;
    EXPECT_EQ(UploadLines(c, tail),
              (std::vector<std::string>{":1000000011111111111111111111111111111111E0\r\n",
                                        ":1000100011111111111111111111111111111111D0\r\n",
                                        ":00000001FF\r\n"}));
    EXPECT_EQ(tail, "\x1A");
    EXPECT_EQ(c.ReadAnswer().status, 0);
}

TEST(SimStreams, MotorolaUploadPicksTheRecordTypeByAddress) {
    CSimFixture sim;
    CSimClient& c = *sim.client;
    sim.Box([](CSimBox& b) { b.SetRam(0, std::vector<std::uint16_t>(32, 0xAB)); });
    // With the offset 0xFFF0 the first 16 cells end at 0xFFFF and fit S1; the next 16 start at
    // 0x10000 and need S2.
    EXPECT_EQ(c.Exchange(0x92, Join("000000", "00001F", "00FFF0", "01")).status, 0);
    std::string tail;
    std::vector<std::string> lines = UploadLines(c, tail);
    ASSERT_EQ(lines.size(), 4u);
    // The count is 0x13 for 2 address bytes, 16 data bytes and the checksum; S2 has one more
    // address byte, hence 0x14.
    EXPECT_EQ(lines[0].substr(0, 8), "S113FFF0");
    EXPECT_EQ(lines[1].substr(0, 10), "S214010000");
    EXPECT_EQ(lines[2], "S804000000FB\r\n");
    EXPECT_EQ(lines[3], "S9030000FC\r\n");
    EXPECT_EQ(tail, "\x1A");
    EXPECT_EQ(c.ReadAnswer().status, 0);
}

TEST(SimStreams, UploadedTextDownloadsBackToTheSameRam) {
    sim::CDeviceDescription words;
    words.dataType = 0;
    CSimFixture sim(WithDevice(words));
    CSimClient& c = *sim.client;
    EXPECT_EQ(c.Exchange(0x30, Join("000000", "00FFFF", "000000", "01", "12", "00", "32", "0", "0"))
                  .status,
              0);
    // 0x1FF and 0x123 do not fit in one byte, so losing the high byte would show.
    std::vector<std::uint16_t> cells = {0x1FF, 0x000, 0x123, 0x0A5};
    sim.Box([&](CSimBox& b) { b.SetRam(0x100, cells); });
    EXPECT_EQ(c.Exchange(0x92, Join("000100", "000103", "000000", "00")).status, 0);
    std::string tail;
    std::vector<std::string> lines = UploadLines(c, tail);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1].substr(0, 9), ":08020000") << "two bytes per word at twice the address";
    EXPECT_EQ(c.ReadAnswer().status, 0);
    // Clears the cells, so that the comparison at the end cannot pass on what was there before.
    sim.Box([](CSimBox& b) { b.SetRam(0x100, {0, 0, 0, 0}); });
    EXPECT_EQ(c.Exchange(0x90, Join("000000", "00")).status, 0);
    // Drops the CR LF kept by UploadLines, because SendDownloadLines adds its own line end.
    for (std::string& line : lines)
        line.resize(line.size() - 2);
    SendDownloadLines(c, lines);
    EXPECT_EQ(c.ReadAnswer().status, 0);
    EXPECT_EQ(sim.Box([](CSimBox& b) { return b.Ram(0x100, 4); }), cells);
}

TEST(SimStreams, RamReadSendsRawGroupsPerAck) {
    CSimFixture sim;
    CSimClient& c = *sim.client;
    std::vector<std::uint16_t> cells(20);
    for (std::size_t i = 0; i < cells.size(); ++i)
        cells[i] = std::uint16_t(0x1100 + i);
    sim.Box([&](CSimBox& b) { b.SetRam(0x1008, cells); });
    // The second field is a count, not an end address: 0x14 is 20 cells, sent as a group of 16 and
    // one of 4.
    EXPECT_EQ(c.Exchange(0x93, Join("001008", "000014")).status, 0);
    EXPECT_TRUE(c.Silent(20)) << "nothing before the first ACK";
    c.Send(std::string(1, kAck));
    std::string group = c.ReadBytes(16);
    ASSERT_EQ(group.size(), 16u);
    // One byte is sent per cell, the low one: 0x1100 arrives as 0x00 and 0x110F as 0x0F.
    EXPECT_EQ(std::uint8_t(group[0]), 0x00);
    EXPECT_EQ(std::uint8_t(group[15]), 0x0F);
    c.Send(std::string(1, kAck));
    group = c.ReadBytes(4);
    EXPECT_EQ(group, std::string("\x10\x11\x12\x13"));
    CAnswer final = c.ReadAnswer();
    EXPECT_EQ(final.command, 0x93);
    EXPECT_EQ(final.status, 0);
    // The first cell is the last one of the RAM, so the second lies outside it and the request is
    // refused.
    EXPECT_EQ(c.Exchange(0x93, Join("07FFFF", "000002")).status, 0x2002);
}

sim::CBoxConfig BootConfig() {
    sim::CDeviceDescription d;
    d.hasBoot = true;
    d.bootStart = 0x800;
    d.bootEnd = 0x8FF;
    d.bootVersion = "100";
    d.start = 0x1000;
    return WithDevice(d);
}

TEST(SimStreams, BootDownloadAsksForEveryLineAndChecksCountAndSum) {
    std::vector<std::string> lines = FileLines(std::string(QTX_DATA_DIR) + "/KX2BT105.UDP");
    ASSERT_GT(lines.size(), 3u);
    unsigned count = 0, sum = 0;
    // Adds up the data bytes of the type 00 records, from character 9 to before the two checksum
    // digits. ":0108000011E6" adds 1 to the count and 0x11 to the sum. The length test skips the
    // end record, which has 11 characters.
    for (const std::string& line : lines)
        if (line.size() > 11 && line.substr(7, 2) == "00")
            for (std::size_t i = 9; i + 2 < line.size(); i += 2, ++count)
                sum += unsigned(std::stoul(line.substr(i, 2), nullptr, 16));
    // The first pass announces the right sum, the second a sum that is one too high and must be
    // refused.
    for (unsigned sentSum : {sum & 0xFF, (sum + 1) & 0xFF}) {
        SCOPED_TRACE(sentSum);
        CSimFixture sim(BootConfig());
        CSimClient& c = *sim.client;
        // Sent without Exchange, because the first reply is an ACK and not a frame.
        c.Send(Request(0x85, Hex(count, 4) + Hex(sentSum, 2) + "0000"));
        CAnswer final;
        for (const std::string& line : lines) {
            std::string byte = c.ReadBytes(1);
            // A byte other than ACK is the "&" of an early answer. It is put back in front of the
            // rest; ReadAnswer did not see it and so left command and status unset, which is why
            // the checks below use `raw`.
            if (byte != std::string(1, kAck)) {
                final = c.ReadAnswer();
                final.raw = byte + final.raw;
                break;
            }
            c.Send(line + "\r");
        }
        // Still empty when the box took every line; its answer then comes after the last one.
        if (final.raw.empty())
            final = c.ReadAnswer();
        bool match = sentSum == (sum & 0xFF);
        EXPECT_EQ(final.raw.substr(3, 6), match ? "850000" : "858401") << final.raw;
        // After a wrong sum the box must keep its old boot version.
        EXPECT_EQ(sim.Box([](CSimBox& b) { return b.BootVersion(); }), match ? "105" : "100");
        // The third payload byte is the ASCII code of the version's last digit, 0x35 for "5".
        EXPECT_EQ(c.Exchange(0x86, "00").Field(13, 2), std::uint32_t(match ? '5' : '0'));
    }
}

TEST(SimStreams, BootDownloadEndsOnABadLine) {
    CSimFixture sim(BootConfig());
    CSimClient& c = *sim.client;
    c.Send(Request(0x85, Join("0010", "00", "00", "00")));
    EXPECT_EQ(c.ReadBytes(1), std::string(1, kAck));
    c.Send(":10081000XX\r");
    CAnswer a = c.ReadAnswer();
    EXPECT_EQ(a.command, 0x85);
    EXPECT_EQ(a.status, 0x1101);
    EXPECT_EQ(c.Exchange(0x81).status, 0);
}

// The longest request is 517 characters from "$" to before the CR; anything longer is no
// request, inside a stream as outside, so it neither answers nor ends the stream.
TEST(SimStreams, OverlongRequestInsideAStreamIsDroppedAsOutside) {
    // With the "$" this makes 518 characters before the CR, one too many.
    const std::string overlong = "$" + std::string(517, '0') + "\r";
    {
        CSimFixture sim;
        CSimClient& c = *sim.client;
        EXPECT_EQ(c.Exchange(0x90, Join("000000", "00")).status, 0);
        c.Send(":0100000011EE\r\r" + overlong);
        EXPECT_TRUE(c.Silent(30));
        SendDownloadLines(c, {":0100010022DC", ":00000001FF"});
        CAnswer final = c.ReadAnswer();
        EXPECT_EQ(final.command, 0x90);
        EXPECT_EQ(final.status, 0);
        EXPECT_EQ(sim.Box([](CSimBox& b) { return b.Ram(0, 2); }),
                  (std::vector<std::uint16_t>{0x11, 0x22}));
    }
    {
        CSimFixture sim(BootConfig());
        CSimClient& c = *sim.client;
        // Announces one byte with the sum 0x11, which is exactly what the single data record below
        // carries.
        c.Send(Request(0x85, Join("0001", "11", "00", "00")));
        EXPECT_EQ(c.ReadBytes(1), std::string(1, kAck));
        c.Send(overlong);
        // The box must not send another ACK either: it still waits for the line it asked for.
        EXPECT_TRUE(c.Silent(30));
        c.Send(":0108000011E6\r");
        EXPECT_EQ(c.ReadBytes(1), std::string(1, kAck));
        c.Send(":00000001FF\r");
        EXPECT_EQ(c.ReadAnswer().raw.substr(3, 6), "850000");
    }
}

TEST(SimLine, CommunicationSetAnswersThenTakesTheNewSettings) {
    CSimFixture sim;
    CSimClient& c = *sim.client;
    termios hostLine{};
    ASSERT_EQ(tcgetattr(c.fd, &hostLine), 0);
    // One code each for speed, data bits, parity and stop bits; here 05 stands for 115200 and 02
    // for 8 data bits.
    CAnswer a = c.Exchange(0x31, "05020002");
    EXPECT_EQ(a.raw, "&02310000CD");
    sim::CLineSettings line = sim.Box([](CSimBox& b) { return b.Line(); });
    EXPECT_EQ(line, (sim::CLineSettings{115200, 8, 0, 2}));
    // A box cannot touch the host's port: the host's settings stay as the host made them.
    EXPECT_TRUE(c.Silent(20)); // the box has taken its new settings by now
    termios after{};
    ASSERT_EQ(tcgetattr(c.fd, &after), 0);
    EXPECT_EQ(cfgetospeed(&after), cfgetospeed(&hostLine));
    EXPECT_EQ(after.c_cflag, hostLine.c_cflag);
    EXPECT_EQ(c.Exchange(0x31, "01010101").status, 0);
    EXPECT_EQ(sim.Box([](CSimBox& b) { return b.Line(); }), (sim::CLineSettings{9600, 7, 1, 1}));
    // Each entry has one bad code, and the last digit of the status gives its position. A refused
    // request must leave all four settings as they were.
    const std::vector<std::pair<std::string, std::uint16_t>> refused = {
        {"FF020002", 0x2001}, {"05030002", 0x2002}, {"05020302", 0x2003}, {"05020003", 0x2004}};
    for (const auto& [codes, status] : refused) {
        EXPECT_EQ(c.Exchange(0x31, codes).status, status) << codes;
        EXPECT_EQ(sim.Box([](CSimBox& b) { return b.Line(); }),
                  (sim::CLineSettings{9600, 7, 1, 1}));
    }
}

// The update tool's fixed frames, with the shipped firmware file of the QTX-I.
TEST(SimFirmware, UpdateToolSequenceRewritesAndRestartsWithTheFilesVersion) {
    sim::CBoxConfig config;
    config.version = "4.28.10";
    CSimFixture sim(config);
    CSimClient& c = *sim.client;
    c.Send("$0055AB\r");
    c.Send("$00817F\r");
    EXPECT_TRUE(c.Silent(50)) << "a resetting box hears nothing";
    EXPECT_EQ(c.Exchange(0x81).status, 0);

    c.Send("$043105020002C2\r");
    std::string answer = c.ReadBytes(12);
    EXPECT_EQ(answer.substr(5, 2), "00");
    EXPECT_EQ(answer.size(), 12u);
    c.SetSpeed(B115200); // as the tool follows the box
    c.Send("$0027D9\r");
    EXPECT_EQ(c.ReadBytes(12).substr(5, 2), "00");
    c.Send("$0490000000006C\r");
    EXPECT_EQ(c.ReadBytes(12).substr(5, 2), "00");
    for (const std::string& line : FileLines(std::string(QTX_DATA_DIR) + "/QTX.HEX"))
        if (!line.empty())
            c.Send(line + "\r");
    EXPECT_EQ(c.ReadBytes(12).substr(0, 7), "&029000");
    c.Send("$0053AD\r");
    EXPECT_EQ(c.ReadUntil('\r').substr(0, 7), "&025300");
    // the tool waits out its 30-byte read before it asks for the checksum
    EXPECT_TRUE(c.Silent(100));
    EXPECT_EQ(sim.Box([](CSimBox& b) { return b.Line().baud; }), 115200u);
    c.Send("$062000000001FFFFDB\r");
    answer = c.ReadBytes(16);
    EXPECT_EQ(answer.substr(0, 7), "&042000");
    EXPECT_EQ(sim.Box([](CSimBox& b) { return b.Line().baud; }), 115200u);

    // after the restart: 9600 baud and the version of the file's second line
    c.SetSpeed(B9600);
    EXPECT_TRUE(c.Silent(100));
    EXPECT_EQ(sim.Box([](CSimBox& b) { return b.Line().baud; }), 9600u);
    EXPECT_EQ(c.Exchange(0x83).Field(9, 6), 0x042010u);
    EXPECT_EQ(sim.Box([](CSimBox& b) { return b.Kind(); }), 'P');
}

TEST(SimLine, AHostAtAnotherSpeedHearsTheAnswersGarbledAsAUartWould) {
    CSimFixture sim;
    CSimClient& c = *sim.client;
    const std::string version = c.Exchange(0x83).raw;
    ASSERT_FALSE(version.empty());
    c.SetSpeed(B115200); // the box stays at 9600
    c.Send("$00837D\r");
    // a 9600 bit/s bit lasts 12 bit times at 115200: every fall starts a character that is
    // sampled low throughout
    const std::string heard = c.ReadBytes(64, 200);
    EXPECT_FALSE(heard.empty());
    EXPECT_EQ(heard, std::string(heard.size(), '\0')) << "nothing of the answer comes through";
    c.SetSpeed(B9600);
    EXPECT_EQ(c.Exchange(0x83).raw, version) << "the same speed again: the same answer";
}

TEST(SimFirmware, FirmRewriteNeedsACompleteFirmwareDownload) {
    CSimFixture sim;
    CSimClient& c = *sim.client;
    EXPECT_EQ(c.Exchange(0x90, Join("000000", "00")).status, 0);
    // The data bytes 05 22 33 at address 0 are the version that the box reports as "5.22.33" after
    // the rewrite.
    SendDownloadLines(c, {":020000020000FC", ":03000000052233A3", ":00000001FF"});
    EXPECT_EQ(c.ReadAnswer().status, 0);
    EXPECT_EQ(c.Exchange(0x27).status, 0);
    EXPECT_EQ(c.Exchange(0x53).status, 0x1404) << "RAM Clear discards the image";
    // The same download again, this time without a RAM Clear, so that the clear alone explains the
    // refusal.
    EXPECT_EQ(c.Exchange(0x90, Join("000000", "00")).status, 0);
    SendDownloadLines(c, {":020000020000FC", ":03000000052233A3", ":00000001FF"});
    EXPECT_EQ(c.ReadAnswer().status, 0);
    EXPECT_EQ(c.Exchange(0x53).status, 0);
    EXPECT_EQ(sim.Box([](CSimBox& b) { return b.Version(); }), "5.22.33");
}

} // namespace
} // namespace qtx::test
