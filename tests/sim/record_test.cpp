// The box's record of its line (--record): the trace line format and what the server puts
// into it.
#include "simclient.h"
#include "support/tempdir.h"

#include "sim/wirerecord.h"

#include <sstream>

namespace qtx::test {
namespace {

using sim::CWireRecord;
using Direction = CWireRecord::Direction;
constexpr std::int64_t kStart = 5'000'000'000; // an arbitrary zero of the monotonic clock

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Splits "<seconds>.<three digits> <rest>" into the milliseconds and the rest.
bool SplitStamp(const std::string& line, double& ms, std::string& rest) {
    std::size_t dot = line.find('.');
    if (dot == 0 || dot == std::string::npos || line.size() < dot + 6 || line[dot + 4] != ' ')
        return false;
    const std::string digits = line.substr(0, dot) + line.substr(dot + 1, 3);
    if (digits.find_first_not_of("0123456789") != std::string::npos)
        return false;
    rest = line.substr(dot + 5);
    if (rest.size() < 2 || (rest[0] != '<' && rest[0] != '>') || rest[1] != ' ')
        return false;
    ms = std::stod(line.substr(0, dot + 4));
    return true;
}

// The lines without their time stamps, after checking that every line has one.
std::vector<std::string> Contents(const std::string& text) {
    std::vector<std::string> contents;
    double last = 0;
    for (const std::string& line : Lines(text)) {
        double ms = 0;
        std::string rest;
        EXPECT_TRUE(SplitStamp(line, ms, rest)) << line;
        if (rest.empty())
            continue;
        EXPECT_GE(ms, last) << line;
        last = ms;
        contents.push_back(rest);
    }
    return contents;
}

TEST(SimRecord, LineFormatOfEveryKindOfByteAndPiece) {
    struct Piece {
        Direction direction;
        std::string bytes;
        std::int64_t atUs; // microseconds after the start
        bool endPiece;     // the read or the sending ends here
    };
    const std::vector<Piece> pieces = {
        {Direction::Received, "$00837D\r", 12345, true},
        {Direction::Sent, "&058300000428103C\r", 12352'400, true},
        {Direction::Received, ":0100000011EE\r\r:01", 7'005, false},
        {Direction::Received, "00010022DC\r", 9'000, true},
        {Direction::Sent, std::string("\x06\x1a\n\x00\x7f\xff<a b>", 11), 100'000'001, false},
        {Direction::Received, "$", 100'000'002, true},
        {Direction::Sent, "&", 100'000'003, true},
    };
    const std::vector<std::string> expected = {
        "old line",
        "12.345 > $00837D<CR>",
        "12352.400 < &058300000428103C<CR>",
        "7.005 > :0100000011EE<CR>",
        "7.005 > <CR>",
        "7.005 > :0100010022DC<CR>", // a line open at the end of a read goes on in the next
        "100000.001 < <ACK><SUB><LF><00><7F><FF><a b>",
        "100000.002 > $",
        "100000.003 < &",
    };
    CTempDir dir;
    dir.Write("record.txt", "old line\n");
    {
        CWireRecord record;
        std::string error;
        ASSERT_TRUE(record.Open((dir / "record.txt").string(), kStart, error)) << error;
        for (const Piece& piece : pieces) {
            record.Bytes(piece.direction, piece.bytes.data(), piece.bytes.size(),
                         kStart + piece.atUs * 1000);
            if (piece.endPiece)
                record.EndPiece();
        }
    }
    EXPECT_EQ(Lines(dir.Read("record.txt")), expected);
}

TEST(SimRecord, RecordThatCannotBeOpenedOrWrittenSaysSo) {
    CWireRecord record;
    std::string error;
    EXPECT_FALSE(record.Open("/nonexistent/folder/record.txt", kStart, error));
    EXPECT_NE(error.find("/nonexistent/folder/record.txt: "), std::string::npos) << error;
    ASSERT_TRUE(record.Open("/dev/full", kStart, error)) << error;
    record.Bytes(Direction::Sent, "&\r", 2, kStart);
    EXPECT_FALSE(record.WriteError().empty());
}

// The server records the bytes as they go over the line, each line written as soon as it
// is complete: the requests and stream lines it received and the answers it sent, without
// the bytes a fault dropped.
TEST(SimRecord, ServerRecordsRequestsStreamLinesAndAnswersAsTheyGo) {
    CTempDir dir;
    std::string path = (dir / "box.txt").string();
    sim::CServerOptions options;
    options.record = path;
    CSimFixture sim({}, options);
    CSimClient& c = *sim.client;
    EXPECT_EQ(c.Exchange(0x83).raw, "&058300000428103C");
    EXPECT_EQ(c.Exchange(0x90, "00000000").status, 0);
    c.Send(":0100000011EE\r\r");
    c.Send(":00000001FF\r\r");
    EXPECT_EQ(c.ReadAnswer().command, 0x90);
    sim.Box([](sim::CSimBox& b) { b.Faults().dropEvery = 2; });
    c.Send(Request(0x81));
    std::string arrived = c.ReadBytes(64, 50);
    EXPECT_LT(arrived.size(), 33u) << "half of the answer's bytes are lost";
    std::string shown;
    for (char ch : arrived)
        shown += ch == '\r' ? std::string("<CR>") : std::string(1, ch);
    const std::vector<std::string> expected = {"> $00837D<CR>",
                                               "< &058300000428103C<CR>",
                                               "> $0490000000006C<CR>",
                                               "< &029000006E<CR>",
                                               "> :0100000011EE<CR>",
                                               "> <CR>",
                                               "> :00000001FF<CR>",
                                               "> <CR>",
                                               "< &029000006E<CR>",
                                               "> $00817F<CR>",
                                               "< " + shown};
    // read while the box still serves: nothing waits for the end of the run
    EXPECT_EQ(Contents(dir.Read("box.txt")), expected);
}

} // namespace
} // namespace qtx::test
