#pragma once
#include <cstdint>
#include <string>

#include "platform/portname.h"
#include "platform/serialdevice.h"
#include "platform/telnet.h"

namespace qtx {

// Com Port Control commands (client to server; the server answers with the code + 100).
enum : std::uint8_t {
    kComPortSetBaudRate = 1,
    kComPortSetDataSize = 2,
    kComPortSetParity = 3,
    kComPortSetStopSize = 4,
    kComPortSetControl = 5,
    kComPortNotifyLineState = 6,
    kComPortPurgeData = 12,
    kComPortServerOffset = 100,
};

// A serial line on a serial device server: rfc2217://HOST:PORT (Telnet with the Com Port
// Control option, which carries the line settings, DTR and purges to the server's port) or
// tcp://HOST:PORT (the bare byte stream; the line stays at the server's settings). Not
// locked here: the server allows one connection per port and refuses the others.
class CNetworkDevice : public CSerialDevice {
public:
    CNetworkDevice() = default;
    ~CNetworkDevice() override;

    bool Open(const std::string& name) override;
    bool Close() override;
    bool IsOpen() const override { return fd >= 0; }

    bool GetLine(SerialLineSettings& settings) override;
    bool SetLine(const SerialLineSettings& settings) override;
    bool SetDtr(bool on) override;
    bool Write(const void* data, std::size_t count) override;
    bool Drain() override;
    long QueuedOutput() override;
    long Read(void* data, std::size_t count) override;
    long QueuedBytes() override;
    bool PurgeInput() override;
    std::uint32_t TakeLineErrors() override;
    bool WaitReadable(std::uint32_t ms) override;

private:
    bool Connect(const PortName& name);
    bool Negotiate(); // the options agreed and the server's line settings known
    bool SendRaw(const std::string& bytes);
    // IAC verb option sequences, traced as sent.
    bool SendVerbs(const std::string& verbs);
    // The bytes of a Com Port command, traced as sent.
    std::string ComPortCommand(std::uint8_t command, const std::string& value) const;
    bool SendComPort(std::uint8_t command, const std::string& value);
    // Sends the four line settings and waits for the server's answers; false when it did
    // not answer in time. answer receives what the server set.
    bool ExchangeLine(const SerialLineSettings& asked, SerialLineSettings& answer);
    // Reads what the socket holds now: data to `pending`, commands answered. False once the
    // connection is lost or the server's Telnet is malformed.
    bool Pump();
    void Handle(const TelnetCommand& command);
    bool WaitSocket(std::uint32_t ms); // readable (or hung up) within ms
    bool Lost(int error, std::string why = {});
    std::size_t Pending() const { return pending.size() - pendingStart; }

    int fd = -1;
    bool telnet = false;
    bool gone = false;
    bool serverSpoke = false; // a Telnet command came: the server is one
    CTelnetDecoder decoder;
    CTelnetOptions options;
    std::string pending; // received data not yet read, from pendingStart on
    std::size_t pendingStart = 0;
    std::string answers[kComPortServerOffset]; // the server's last answer per command
    bool answered[kComPortServerOffset] = {};
    bool lineSent = false; // the first setting after the open goes out even when unchanged
    std::uint32_t lineErrors = 0;
    CLinePace pace; // the server's line: the socket's queue empties into the server
};

} // namespace qtx
