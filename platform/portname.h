#pragma once
#include <cstdint>
#include <string>

namespace qtx {

// How a port is reached: a device node of this machine, a serial device server speaking
// Telnet with the Com Port Control option, or a bare TCP byte stream (no line settings).
enum class PortKind { Device, Rfc2217, RawTcp };

struct PortName {
    PortKind kind = PortKind::Device;
    std::string text; // the name as given
    std::string host; // network kinds: a host name or an address, without brackets
    std::uint16_t port = 0;
};

// A port name as every program takes it: a device path, rfc2217://HOST:PORT or
// tcp://HOST:PORT (an IPv6 address in brackets). False with the reason for a malformed name.
bool ParsePortName(const std::string& text, PortName& name, std::string& error);

// The port name of port n: $QTX_COM<n>, else key "COM<n>" of section [CommDevices] in the
// profile, else /dev/ttyS<n-1>. Empty for a number below 1.
std::string SerialPortPath(int portNumber);

// The same with where the name comes from: "QTX_COM<n>", "[CommDevices] COM<n>" or
// "default".
struct PortMapping {
    std::string name;
    std::string source;
};
PortMapping SerialPortMapping(int portNumber);

} // namespace qtx
