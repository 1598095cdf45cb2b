// Port names: device path, COM number or network address; the path of a COM number.
#include "platform/portname.h"

#include <cstdlib>
#include <string_view>

#include "platform/inifile.h"
#include "platform/text.h"

namespace qtx {
namespace {

// Splits a port name into its parts and turns a port number into a name. ParsePortName picks the
// kind by prefix from a fixed table; a name with no known prefix passes as a device path, refused
// only when empty or holding a NUL byte. A network name is cut into host and port, and both are
// checked before either is stored. SerialPortMapping is a separate lookup whose result is not
// parsed here.
struct Scheme {
    std::string_view prefix;
    PortKind kind;
};

constexpr Scheme kSchemes[] = {
    {"rfc2217://", PortKind::Rfc2217},
    {"tcp://", PortKind::RawTcp},
};

bool IsHostNameCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_';
}

bool IsAddress6Character(char c) {
    return HexDigitValue(c) >= 0 || c == ':' || c == '.';
}

// Empty text fails the test, so an address such as "[]" is refused without a check of its own.
template <class Test> bool AllOf(std::string_view text, Test test) {
    for (char c : text)
        if (!test(c))
            return false;
    return !text.empty();
}

} // namespace

bool ParsePortName(const std::string& text, PortName& name, std::string& error) {
    name = {};
    name.text = text;
    const Scheme* scheme = nullptr;
    for (const Scheme& candidate : kSchemes)
        if (text.compare(0, candidate.prefix.size(), candidate.prefix) == 0)
            scheme = &candidate;
    if (!scheme) {
        // A NUL inside the name would cut the path short in any C call that takes it.
        if (text.empty() || text.find('\0') != std::string::npos) {
            error = "no port name";
            return false;
        }
        return true;
    }
    name.kind = scheme->kind;
    auto refuse = [&](const char* why) {
        error = "not a port name: " + std::string(scheme->prefix) + "HOST:PORT expected, " + why;
        return false;
    };
    std::string_view rest = std::string_view(text).substr(scheme->prefix.size());
    std::string_view host;
    std::string_view port;
    if (!rest.empty() && rest.front() == '[') {
        // For "[::1]:4000" the bracket closes at index 4, so the host is "::1" and the port starts
        // at index 6.
        const std::size_t close = rest.find(']');
        if (close == std::string_view::npos ||
            !AllOf(rest.substr(1, close - 1), IsAddress6Character))
            return refuse("the address in brackets is not an IPv6 address");
        host = rest.substr(1, close - 1);
        if (close + 1 >= rest.size() || rest[close + 1] != ':')
            return refuse("no port after the address");
        port = rest.substr(close + 2);
    } else {
        // The last colon splits. "::1:4000" without brackets gives the host "::1", whose colons
        // the host check refuses.
        const std::size_t colon = rest.rfind(':');
        if (colon == std::string_view::npos)
            return refuse("no port after the host");
        host = rest.substr(0, colon);
        port = rest.substr(colon + 1);
        if (host.empty())
            return refuse("no host");
        if (!AllOf(host, IsHostNameCharacter))
            return refuse("the host holds a character that no host name has");
    }
    std::uint32_t number = 0;
    // Five digits keep the value below 100000, so it cannot overflow before the range test;
    // "65536" passes the length and fails the range.
    if (port.empty() || port.size() > 5 ||
        !AllOf(port, [](char c) { return c >= '0' && c <= '9'; }) ||
        !ReadDecimalNumber(port, number) || number < 1 || number > 65535)
        return refuse("the port is not a number from 1 to 65535");
    name.host = std::string(host);
    name.port = static_cast<std::uint16_t>(number);
    return true;
}

PortMapping SerialPortMapping(int portNumber) {
    if (portNumber < 1)
        return {};
    std::string key = "COM" + std::to_string(portNumber);
    // A variable that is set but empty counts as unset, and the profile is asked next.
    if (const char* value = std::getenv(("QTX_" + key).c_str()); value && value[0])
        return {value, "QTX_" + key};
    std::string configured = CIniFile(ProfilePath()).ReadString("CommDevices", key, "");
    if (!configured.empty())
        return {configured, "[CommDevices] " + key};
    return {"/dev/ttyS" + std::to_string(portNumber - 1), "default"};
}

std::string SerialPortPath(int portNumber) {
    return SerialPortMapping(portNumber).name;
}

} // namespace qtx
