#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qtx {

// Telnet bytes and the options a serial device server needs.
constexpr std::uint8_t kTelnetIac = 255;
constexpr std::uint8_t kTelnetDont = 254;
constexpr std::uint8_t kTelnetDo = 253;
constexpr std::uint8_t kTelnetWont = 252;
constexpr std::uint8_t kTelnetWill = 251;
constexpr std::uint8_t kTelnetSb = 250;
constexpr std::uint8_t kTelnetNop = 241;
constexpr std::uint8_t kTelnetSe = 240;
constexpr std::uint8_t kTelnetBinary = 0;
constexpr std::uint8_t kTelnetSuppressGoAhead = 3;
constexpr std::uint8_t kTelnetComPort = 44;

// A subnegotiation longer than this is garbage: no Com Port answer comes near it.
constexpr std::size_t kTelnetLongestSubnegotiation = 64;

// One command out of the stream: an option verb (WILL, WONT, DO, DONT) or a
// subnegotiation (SB) with its parameter bytes, IAC IAC already undone.
struct TelnetCommand {
    std::uint8_t verb = 0;
    std::uint8_t option = 0;
    std::string parameters;
    std::size_t at = 0; // the length of the data output when the command ended: its place
};

// Splits a received Telnet stream into data and commands, keeping its state between calls
// so that a command or an escaped 0xFF split over two segments comes out whole. A malformed
// stream (IAC before a byte that is no command, a subnegotiation that does not end) fails
// the decoder for good.
class CTelnetDecoder {
public:
    // Appends the data bytes to data and the commands to commands; false once failed.
    bool Feed(const void* bytes, std::size_t count, std::string& data,
              std::vector<TelnetCommand>& commands);
    bool Failed() const { return state == State::Failed; }

private:
    enum class State { Data, Iac, Verb, SbOption, SbData, SbIac, Failed };
    State state = State::Data;
    TelnetCommand command;
};

// Data for the wire: every 0xFF doubled.
void AppendTelnetData(std::string& out, const void* data, std::size_t count);
// IAC verb option.
std::string TelnetVerb(std::uint8_t verb, std::uint8_t option);
// IAC SB option parameters IAC SE, 0xFF in the parameters doubled.
std::string TelnetSubnegotiation(std::uint8_t option, const std::string& parameters);
// "WILL BINARY", "SB COM-PORT-OPTION 101 00 00 25 80": for the trace.
std::string TelnetCommandText(const TelnetCommand& command);

// The option negotiation of a client that wants BINARY both ways, SUPPRESS-GO-AHEAD both
// ways and to use the Com Port Control option, and refuses everything else, answering each
// request once so that neither side waits on the other and no answer loops.
class CTelnetOptions {
public:
    // The client's opening requests.
    std::string Start();
    // Appends to reply what the command needs as an answer (often nothing).
    void Answer(const TelnetCommand& command, std::string& reply);
    // BINARY both ways and the server's DO COM-PORT-OPTION.
    bool Agreed() const;
    // The server refused BINARY or the Com Port option: no serial line through it.
    bool Refused() const { return refused; }

private:
    enum class Side { Off, Asked, On };
    static bool WantedHere(std::uint8_t option);
    static bool WantedThere(std::uint8_t option);
    static bool Required(std::uint8_t option);

    Side here[256] = {};  // options we perform (WILL)
    Side there[256] = {}; // options the server performs (DO)
    bool refused = false;
};

} // namespace qtx
