// Tests of the Telnet options, their encoding and decoding, and port names.
#include <gtest/gtest.h>

#include "platform/portname.h"
#include "platform/telnet.h"

namespace qtx {
namespace {

// Takes ints so that values above 127 and character literals mix in one list. The cast keeps the
// low eight bits, so 255 becomes the byte 0xFF, and zeros stay in the string because it carries
// its own length.
std::string Bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values)
        out += static_cast<char>(v);
    return out;
}

constexpr int IAC = 255, WILL = 251, WONT = 252, DO = 253, DONT = 254, SB = 250, SE = 240;

// What one decoder gave over a whole stream. Data and commands pile up across the pieces, so a
// result can be compared whatever the cuts were.
struct Decoded {
    std::string data;
    std::vector<TelnetCommand> commands;
    bool ok = true;
};

// Feeds the stream in pieces cut at the given offsets.
Decoded FeedSplit(const std::string& stream, const std::vector<std::size_t>& cuts) {
    // One decoder serves all pieces, because what it remembers between two calls is exactly what
    // the split tests are about.
    CTelnetDecoder decoder;
    Decoded out;
    std::size_t from = 0;
    // The cuts must ascend and lie within the stream, since `end - from` is unsigned. The stream's
    // size is added as the last end, so an empty list of cuts feeds everything as one piece.
    std::vector<std::size_t> ends = cuts;
    ends.push_back(stream.size());
    for (std::size_t end : ends) {
        // Feed stands left of the && so that it still runs after an earlier piece failed, while ok
        // stays false from the first failure on.
        out.ok = decoder.Feed(stream.data() + from, end - from, out.data, out.commands) && out.ok;
        from = end;
    }
    return out;
}

// A stream with every kind of thing the decoder must pull apart: data, an escaped 0xFF, an
// option verb between two data bytes, a subnegotiation holding an escaped 0xFF, NOP.
const std::string kStream =
    Bytes({'a', IAC, IAC, 'b',  IAC,  WILL, 0,  'c', IAC, SB,       44,  101,
           0,   IAC, IAC, 0x25, 0x80, IAC,  SE, IAC, 241, 0xFF - 1, IAC, IAC});

TEST(TelnetDecoder, GivesTheSameDataAndCommandsAtEverySplitOfTheSegments) {
    // The two escaped pairs each give one 0xFF. The byte 0xFE (written 0xFF - 1) is no IAC and
    // passes as plain data.
    const std::string data = Bytes({'a', 0xFF, 'b', 'c', 0xFE, 0xFF});
    // every single cut, and cuts around every IAC at once
    std::vector<std::vector<std::size_t>> splits{{}};
    // The stream has 24 bytes, so the cuts run from 1 to 23 and neither piece is ever empty.
    for (std::size_t cut = 1; cut < kStream.size(); ++cut)
        splits.push_back({cut});
    // All 23 cuts at once make pieces of one byte, which puts a call boundary inside every escape
    // and command.
    std::vector<std::size_t> everyByte;
    for (std::size_t cut = 1; cut < kStream.size(); ++cut)
        everyByte.push_back(cut);
    splits.push_back(everyByte);
    for (const auto& cuts : splits) {
        SCOPED_TRACE(cuts.empty() ? std::string("whole")
                                  : "cut at " + std::to_string(cuts[0]) +
                                        (cuts.size() > 1 ? " and every byte" : ""));
        Decoded got = FeedSplit(kStream, cuts);
        EXPECT_TRUE(got.ok);
        EXPECT_EQ(got.data, data);
        // An ASSERT, because the lines below index the commands. NOP (241) must vanish without an
        // entry, which leaves WILL and the subnegotiation.
        ASSERT_EQ(got.commands.size(), 2u);
        EXPECT_EQ(got.commands[0].verb, kTelnetWill);
        EXPECT_EQ(got.commands[0].option, kTelnetBinary);
        // `at` counts the data bytes given before the command: a, 0xFF and b make 3. The count
        // runs over the whole stream and not over the current piece, so it is the same at every
        // split.
        EXPECT_EQ(got.commands[0].at, 3u) << "between b and c";
        EXPECT_EQ(got.commands[1].verb, kTelnetSb);
        EXPECT_EQ(got.commands[1].option, kTelnetComPort);
        // The parameters leave out the option byte 44, and the escaped pair inside them has become
        // a single 0xFF.
        EXPECT_EQ(got.commands[1].parameters, Bytes({101, 0, 0xFF, 0x25, 0x80}));
        EXPECT_EQ(got.commands[1].at, 4u);
    }
}

TEST(TelnetDecoder, AMalformedStreamFailsForGood) {
    // One byte more than the limit and no IAC SE behind it, so the length alone has to cause the
    // failure.
    const std::string tooLong =
        Bytes({IAC, SB, 44}) + std::string(kTelnetLongestSubnegotiation + 1, 'x');
    struct Case {
        const char* what;
        std::string stream;
    } const cases[] = {
        {"IAC before a byte that is no command", Bytes({'a', IAC, 0x10, 'b'})},
        {"SE outside a subnegotiation", Bytes({IAC, SE})},
        {"a subnegotiation that does not end", tooLong},
        {"IAC inside a subnegotiation before neither SE nor IAC",
         Bytes({IAC, SB, 44, 1, IAC, 'x'})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new decoder for each case, since a failed one refuses all later input.
        CTelnetDecoder decoder;
        std::string data;
        std::vector<TelnetCommand> commands;
        EXPECT_FALSE(decoder.Feed(c.stream.data(), c.stream.size(), data, commands));
        EXPECT_TRUE(decoder.Failed());
        // These two bytes would be ordinary data for a fresh decoder. They are refused because the
        // failure sticks.
        EXPECT_FALSE(decoder.Feed("ok", 2, data, commands));
        // Looks for "ok" instead of expecting empty data, as the first case has a good byte ahead
        // of its fault.
        EXPECT_EQ(data.find("ok"), std::string::npos) << "nothing after the fault passes";
    }
}

TEST(TelnetEncoding, DoublesEveryIacOfDataAndSubnegotiations) {
    std::string out;
    const std::string data = Bytes({0xFF, 'x', 0xFF, 0xFF});
    AppendTelnetData(out, data.data(), data.size());
    EXPECT_EQ(out, Bytes({IAC, IAC, 'x', IAC, IAC, IAC, IAC}));
    // Doubling applies to the parameters alone. The IAC before SB and the one before SE stay
    // single, or the receiver could not find the frame.
    EXPECT_EQ(TelnetSubnegotiation(44, Bytes({1, 0, 0, 0xFF, 0})),
              Bytes({IAC, SB, 44, 1, 0, 0, IAC, IAC, 0, IAC, SE}));
    // and the decoder undoes both
    CTelnetDecoder decoder;
    std::string back;
    std::vector<TelnetCommand> commands;
    const std::string sub = TelnetSubnegotiation(44, Bytes({101, 0xFF}));
    // Both pieces go through the same decoder. The data collects in `back`, and the subnegotiation
    // adds a command but no data.
    ASSERT_TRUE(decoder.Feed(out.data(), out.size(), back, commands));
    ASSERT_TRUE(decoder.Feed(sub.data(), sub.size(), back, commands));
    EXPECT_EQ(back, data);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].parameters, Bytes({101, 0xFF}));
    // The first parameter, the command code, is shown in decimal and the one after it in hex: 101,
    // then FF.
    EXPECT_EQ(TelnetCommandText(commands[0]), "SB COM-PORT-OPTION 101 FF");
}

// Plays a command of the server without parameters and returns the bytes sent back for it. The
// reply starts empty, so "" means that no answer was given.
std::string Answer(CTelnetOptions& options, int verb, int option) {
    std::string reply;
    options.Answer({static_cast<std::uint8_t>(verb), static_cast<std::uint8_t>(option), {}, 0},
                   reply);
    return reply;
}

TEST(TelnetOptions, AgreesOnWhatASerialLineNeedsAndRefusesTheRestOnce) {
    CTelnetOptions options;
    // Binary (0) and SUPPRESS-GO-AHEAD (3) are asked for in both directions. Option 44 is just
    // offered with WILL, as the client's side of it is the one used.
    EXPECT_EQ(options.Start(),
              Bytes({IAC, WILL, 0, IAC, DO, 0, IAC, WILL, 3, IAC, DO, 3, IAC, WILL, 44}));
    EXPECT_FALSE(options.Agreed());
    // what ser2net sends first: answers to our requests need no answer of their own
    EXPECT_EQ(Answer(options, WILL, 3), "");
    EXPECT_EQ(Answer(options, DO, 3), "");
    EXPECT_EQ(Answer(options, WILL, 1), Bytes({IAC, DONT, 1})) << "no echo from the server";
    // Answering a request that changes nothing could make both ends answer each other without end.
    EXPECT_EQ(Answer(options, DONT, 1), "") << "already off";
    EXPECT_EQ(Answer(options, DO, 0), "");
    EXPECT_EQ(Answer(options, WILL, 0), "");
    // Options 0 and 3 are settled in both directions by now, but the offer of 44 is still open, so
    // the line is not yet agreed.
    EXPECT_FALSE(options.Agreed());
    EXPECT_EQ(Answer(options, DO, 44), "");
    EXPECT_TRUE(options.Agreed());
    EXPECT_EQ(Answer(options, DO, 24), Bytes({IAC, WONT, 24})) << "terminal type refused";
    // The same option was accepted four lines earlier as DO. Each direction has a state of its
    // own, so agreeing to one says nothing about the other.
    EXPECT_EQ(Answer(options, WILL, 44), Bytes({IAC, DONT, 44})) << "we are the client";
    EXPECT_EQ(Answer(options, DO, 0), "") << "a repeated request is not answered again";
    EXPECT_FALSE(options.Refused());
    // switching SUPPRESS-GO-AHEAD off is agreed to, and the line still works
    EXPECT_EQ(Answer(options, DONT, 3), Bytes({IAC, WONT, 3}));
    // The option went off with the line before, so the repeat changes nothing and gets no answer.
    EXPECT_EQ(Answer(options, DONT, 3), "");
    EXPECT_TRUE(options.Agreed());
    // The server takes back binary, which had been agreed. The change is confirmed with DONT and
    // also ends the agreement.
    EXPECT_EQ(Answer(options, WONT, 0), Bytes({IAC, DONT, 0}));
    EXPECT_TRUE(options.Refused()) << "no binary line, no serial line";
    EXPECT_FALSE(options.Agreed());
}

TEST(TelnetOptions, AServerThatRefusesTheComPortOptionIsNoDeviceServer) {
    CTelnetOptions options;
    // Start puts WILL 44 on the way, which makes the DONT below a refusal of it and not a request
    // from the server.
    options.Start();
    EXPECT_EQ(Answer(options, DONT, 44), "") << "a refusal of a request is not answered";
    EXPECT_TRUE(options.Refused());
}

TEST(PortName, ReadsPathsAndNetworkNamesAndRefusesMalformedOnes) {
    struct Case {
        const char* text;
        bool ok;
        // The kind is checked for malformed names too: the prefix decides it before host and port
        // are looked at.
        PortKind kind;
        const char* host;
        // Valid ports run from 1 to 65535. The cases try 0, 65536, a number too large for 32 bits
        // and one with a sign.
        std::uint16_t port;
    } const cases[] = {
        {"/dev/ttyUSB0", true, PortKind::Device, "", 0},
        {"/dev/serial/by-id/usb-FTDI_FT232R_A1-if00-port0", true, PortKind::Device, "", 0},
        {"rfc2217://127.0.0.1:4001", true, PortKind::Rfc2217, "127.0.0.1", 4001},
        {"rfc2217://lab-server.example:65535", true, PortKind::Rfc2217, "lab-server.example",
         65535},
        {"rfc2217://[::1]:2217", true, PortKind::Rfc2217, "::1", 2217},
        {"tcp://10.0.0.5:1", true, PortKind::RawTcp, "10.0.0.5", 1},
        {"rfc2217://", false, PortKind::Rfc2217, "", 0},
        {"rfc2217://host", false, PortKind::Rfc2217, "", 0},
        {"rfc2217://host:", false, PortKind::Rfc2217, "", 0},
        {"rfc2217://:4001", false, PortKind::Rfc2217, "", 0},
        {"rfc2217://host:0", false, PortKind::Rfc2217, "", 0},
        {"rfc2217://host:65536", false, PortKind::Rfc2217, "", 0},
        {"rfc2217://host:99999999999", false, PortKind::Rfc2217, "", 0},
        {"rfc2217://host:+80", false, PortKind::Rfc2217, "", 0},
        {"rfc2217://my host:4001", false, PortKind::Rfc2217, "", 0},
        {"rfc2217://host;rm -rf:4001", false, PortKind::Rfc2217, "", 0},
        {"rfc2217://[::1:4001", false, PortKind::Rfc2217, "", 0},
        {"tcp://[::1]", false, PortKind::RawTcp, "", 0},
        {"", false, PortKind::Device, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Fresh for each name, so nothing from an earlier case can make a later one pass.
        PortName name;
        std::string error;
        EXPECT_EQ(ParsePortName(c.text, name, error), c.ok) << error;
        EXPECT_EQ(name.kind, c.kind);
        if (c.ok) {
            // An IPv6 host comes out without its brackets: "[::1]" gives "::1". The name's text
            // keeps the whole input.
            EXPECT_EQ(name.host, c.host);
            EXPECT_EQ(name.port, c.port);
            EXPECT_EQ(name.text, c.text);
        } else {
            EXPECT_FALSE(error.empty());
        }
    }
    PortName name;
    std::string error;
    ParsePortName("rfc2217://host", name, error);
    EXPECT_EQ(error, "not a port name: rfc2217://HOST:PORT expected, no port after the host");
}

} // namespace
} // namespace qtx
