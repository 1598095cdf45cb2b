// The Telnet options and Com Port control of rfc2217: negotiation, encoding and decoding.
#include "platform/telnet.h"

#include <cstdio>

namespace qtx {
namespace {

// Splits the bytes of a Telnet server into serial data and commands, works out the replies to
// option requests and builds the bytes that go out. Received segments pass through Feed, and
// Answer takes the commands that come out of it. Its reply is ready for the wire and must not pass
// through AppendTelnetData, which would double its IAC bytes. Start has to run before Answer: it
// marks the options as asked, so the server's verbs count as answers rather than new requests.
// Decoder and negotiator share no state and meet only in TelnetCommand.
const char* VerbName(std::uint8_t verb) {
    switch (verb) {
    case kTelnetWill:
        return "WILL";
    case kTelnetWont:
        return "WONT";
    case kTelnetDo:
        return "DO";
    case kTelnetDont:
        return "DONT";
    default:
        return "SB";
    }
}

std::string OptionName(std::uint8_t option) {
    switch (option) {
    case kTelnetBinary:
        return "BINARY";
    case kTelnetSuppressGoAhead:
        return "SUPPRESS-GO-AHEAD";
    case kTelnetComPort:
        return "COM-PORT-OPTION";
    default:
        return "option " + std::to_string(option);
    }
}

} // namespace

bool CTelnetDecoder::Feed(const void* bytes, std::size_t count, std::string& data,
                          std::vector<TelnetCommand>& commands) {
    const auto* next = static_cast<const std::uint8_t*>(bytes);
    // A failure ends the loop at once: the rest of the segment is dropped, while data and commands
    // decoded before it stay in the outputs.
    for (const auto* end = next + count; next < end && state != State::Failed; ++next) {
        const std::uint8_t byte = *next;
        switch (state) {
        case State::Data:
            if (byte == kTelnetIac)
                state = State::Iac;
            else
                data += static_cast<char>(byte);
            break;
        case State::Iac:
            if (byte == kTelnetIac) {
                data += static_cast<char>(byte);
                state = State::Data;
            } else if (byte >= kTelnetWill && byte <= kTelnetDont) {
                // The previous command was moved out, so each field is set afresh before the new
                // one is collected.
                command = {byte, 0, {}, 0};
                state = State::Verb;
            } else if (byte == kTelnetSb) {
                command = {byte, 0, {}, 0};
                state = State::SbOption;
            } else if (byte >= kTelnetNop) {
                state = State::Data; // NOP, GA and the rest mean nothing on a serial line
            } else {
                state = State::Failed; // no command, or SE outside a subnegotiation
            }
            break;
        case State::Verb:
        case State::SbOption:
            command.option = byte;
            // A verb command is complete with its option byte; a subnegotiation still has its
            // parameters to come.
            if (state == State::Verb) {
                // The position counts what the caller's string already held: with "AB" in data,
                // the command gets 2 and belongs before the third byte.
                command.at = data.size();
                commands.push_back(std::move(command));
                state = State::Data;
            } else {
                state = State::SbData;
            }
            break;
        case State::SbData:
            // An IAC is held back until the next byte tells whether it ends the parameters or is
            // an escaped 0xFF. The 65th parameter byte fails the stream, so a missing SE can't
            // make the string grow without end.
            if (byte == kTelnetIac)
                state = State::SbIac;
            else if (command.parameters.size() < kTelnetLongestSubnegotiation)
                command.parameters += static_cast<char>(byte);
            else
                state = State::Failed;
            break;
        case State::SbIac:
            if (byte == kTelnetSe) {
                command.at = data.size();
                commands.push_back(std::move(command));
                state = State::Data;
            } else if (byte == kTelnetIac &&
                       command.parameters.size() < kTelnetLongestSubnegotiation) {
                command.parameters += static_cast<char>(byte);
                state = State::SbData;
            } else {
                state = State::Failed;
            }
            break;
        case State::Failed:
            break;
        }
    }
    // Once failed, each later call returns false too, without looking at its bytes.
    return state != State::Failed;
}

void AppendTelnetData(std::string& out, const void* data, std::size_t count) {
    const auto* bytes = static_cast<const char*>(data);
    for (std::size_t i = 0; i < count; ++i) {
        out += bytes[i];
        // The receiver would take a lone 0xFF as the start of a command: 41 FF 42 goes out as 41
        // FF FF 42.
        if (static_cast<std::uint8_t>(bytes[i]) == kTelnetIac)
            out += bytes[i];
    }
}

std::string TelnetVerb(std::uint8_t verb, std::uint8_t option) {
    // The list makes a string of exactly three bytes, so the zero of BINARY is kept: WILL BINARY
    // is FF FB 00.
    return {static_cast<char>(kTelnetIac), static_cast<char>(verb), static_cast<char>(option)};
}

// Only the parameters are escaped, not the frame around them: option 44 with 01 FF gives FF FA 2C
// 01 FF FF FF F0.
std::string TelnetSubnegotiation(std::uint8_t option, const std::string& parameters) {
    std::string out{static_cast<char>(kTelnetIac), static_cast<char>(kTelnetSb),
                    static_cast<char>(option)};
    AppendTelnetData(out, parameters.data(), parameters.size());
    out += static_cast<char>(kTelnetIac);
    out += static_cast<char>(kTelnetSe);
    return out;
}

std::string TelnetCommandText(const TelnetCommand& command) {
    std::string text = std::string(VerbName(command.verb)) + " " + OptionName(command.option);
    for (std::size_t i = 0; i < command.parameters.size(); ++i) {
        char number[8];
        // the first parameter of a Com Port subnegotiation is its command number
        std::snprintf(number, sizeof number, i == 0 ? " %u" : " %02X",
                      static_cast<unsigned>(static_cast<std::uint8_t>(command.parameters[i])));
        text += number;
    }
    return text;
}

bool CTelnetOptions::WantedHere(std::uint8_t option) {
    return option == kTelnetBinary || option == kTelnetSuppressGoAhead || option == kTelnetComPort;
}

// The Com Port option is missing here because only our side offers it; a server's own WILL for it
// is answered with DONT.
bool CTelnetOptions::WantedThere(std::uint8_t option) {
    return option == kTelnetBinary || option == kTelnetSuppressGoAhead;
}

bool CTelnetOptions::Required(std::uint8_t option) {
    return option == kTelnetBinary || option == kTelnetComPort;
}

std::string CTelnetOptions::Start() {
    std::string out;
    for (std::uint8_t option : {kTelnetBinary, kTelnetSuppressGoAhead, kTelnetComPort}) {
        // Asked is set along with the request, so that the server's agreement is not answered with
        // a second WILL or DO.
        here[option] = Side::Asked;
        out += TelnetVerb(kTelnetWill, option);
        if (WantedThere(option)) {
            there[option] = Side::Asked;
            out += TelnetVerb(kTelnetDo, option);
        }
    }
    return out;
}

void CTelnetOptions::Answer(const TelnetCommand& command, std::string& reply) {
    const std::uint8_t option = command.option;
    const bool enable = command.verb == kTelnetWill || command.verb == kTelnetDo;
    // DO and DONT speak of what we perform, WILL and WONT of what the server performs; this picks
    // the table and the pair of reply verbs.
    const bool ourSide = command.verb == kTelnetDo || command.verb == kTelnetDont;
    if (command.verb == kTelnetSb)
        return;
    Side& side = ourSide ? here[option] : there[option];
    const bool wanted = ourSide ? WantedHere(option) : WantedThere(option);
    const std::uint8_t yes = ourSide ? kTelnetWill : kTelnetDo;
    const std::uint8_t no = ourSide ? kTelnetWont : kTelnetDont;
    if (enable) {
        if (!wanted) {
            reply += TelnetVerb(no, option); // refused every time: it stays off
        } else if (side != Side::On) {
            // Off means the server spoke first and waits for our consent.
            if (side == Side::Off)
                reply += TelnetVerb(yes, option);
            side = Side::On; // an Asked side takes this as the answer
        }
        return;
    }
    if (side == Side::Off)
        return; // already off: a repeated refusal needs no answer
    if (side == Side::On)
        reply += TelnetVerb(no, option); // agreeing to switch it off
    // A side that was Asked gets here without a reply, since the refusal is itself the answer to
    // our request.
    side = Side::Off;
    // Nothing clears this flag again, even if the server agrees to the option later. A refused
    // SUPPRESS-GO-AHEAD does not set it.
    if (Required(option))
        refused = true;
}

bool CTelnetOptions::Agreed() const {
    return here[kTelnetBinary] == Side::On && there[kTelnetBinary] == Side::On &&
           here[kTelnetComPort] == Side::On;
}

} // namespace qtx
