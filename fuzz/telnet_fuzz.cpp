// The Telnet decoder of the network serial port, with the input as what a device server
// sends. The first byte picks where the stream is cut into segments.
#include "support.h"

#include "platform/telnet.h"

namespace {

using namespace qtx;

struct Decoded {
    std::string data;
    std::vector<TelnetCommand> commands;
    bool ok = true;
};

Decoded Decode(std::string_view stream, std::size_t cutEvery) {
    CTelnetDecoder decoder;
    Decoded out;
    for (std::size_t at = 0; at < stream.size(); at += cutEvery) {
        const std::string_view piece = stream.substr(at, cutEvery);
        out.ok = decoder.Feed(piece.data(), piece.size(), out.data, out.commands);
    }
    return out;
}

bool Same(const Decoded& a, const Decoded& b) {
    if (a.ok != b.ok || a.data != b.data || a.commands.size() != b.commands.size())
        return false;
    for (std::size_t i = 0; i < a.commands.size(); ++i) {
        const TelnetCommand& x = a.commands[i];
        const TelnetCommand& y = b.commands[i];
        if (x.verb != y.verb || x.option != y.option || x.parameters != y.parameters ||
            x.at != y.at)
            return false;
    }
    return true;
}

// The stream as a server would send it for what was decoded: data escaped, each command in
// its place.
std::string Encode(const Decoded& decoded) {
    std::string out;
    std::size_t taken = 0;
    for (const TelnetCommand& command : decoded.commands) {
        AppendTelnetData(out, decoded.data.data() + taken, command.at - taken);
        taken = command.at;
        out += command.verb == kTelnetSb ? TelnetSubnegotiation(command.option, command.parameters)
                                         : TelnetVerb(command.verb, command.option);
    }
    AppendTelnetData(out, decoded.data.data() + taken, decoded.data.size() - taken);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    if (size == 0)
        return 0;
    const std::size_t cutEvery = 1 + bytes[0] % 16;
    const std::string_view stream(reinterpret_cast<const char*>(bytes) + 1, size - 1);

    // segments change nothing
    const Decoded whole = Decode(stream, stream.size() + 1);
    QTX_FUZZ_CHECK(Same(whole, Decode(stream, cutEvery)));
    for (std::size_t i = 0; i < whole.commands.size(); ++i) {
        const TelnetCommand& command = whole.commands[i];
        QTX_FUZZ_CHECK(command.at <= whole.data.size());
        QTX_FUZZ_CHECK(i == 0 || whole.commands[i - 1].at <= command.at);
        QTX_FUZZ_CHECK(command.parameters.size() <= kTelnetLongestSubnegotiation);
        QTX_FUZZ_CHECK(command.verb == kTelnetSb ||
                       (command.verb >= kTelnetWill && command.verb <= kTelnetDont));
    }
    // what was decoded, sent again, decodes the same
    Decoded again = Decode(Encode(whole), cutEvery);
    again.ok = whole.ok;
    QTX_FUZZ_CHECK(Same(whole, again));

    // the negotiation answers each request with one verb at most, so no answer can loop
    CTelnetOptions options;
    options.Start();
    for (const TelnetCommand& command : whole.commands) {
        std::string reply;
        options.Answer(command, reply);
        QTX_FUZZ_CHECK(reply.empty() ||
                       (reply.size() == 3 && static_cast<std::uint8_t>(reply[0]) == kTelnetIac &&
                        static_cast<std::uint8_t>(reply[2]) == command.option));
    }
    return 0;
}
