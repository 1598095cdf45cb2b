#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "platform/serialdevice.h"

namespace qtx {

// Codes of EscapeFunction and Purge, as the rest of the system passes them.
constexpr std::uint32_t kEscapeSetDtr = 5;
constexpr std::uint32_t kEscapeClearDtr = 6;
constexpr std::uint32_t kPurgeRxClear = 8;

// Read time-out values that mean "wait no time at all" (together with zero multiplier and
// zero constant) or, with a multiplier of the same value, "return at the first byte".
constexpr std::uint32_t kTimeoutMax = 0xFFFFFFFF;

constexpr int kHighestPortNumber = 6;

struct SerialPortStatus {
    std::uint32_t inQueue = 0; // bytes waiting in the input queue
};

// The read time-outs of a port, in milliseconds. Writes need none: a line that takes
// nothing fails at the device's stall limit.
struct SerialReadTimeouts {
    std::uint32_t interval = kTimeoutMax;
    std::uint32_t totalMultiplier = 0;
    std::uint32_t totalConstant = 0;
};

// One of the serial ports 1..6, opened exclusively. Synchronous: reads never take more than
// the time-outs allow, and a port opens with time-outs that return at once with what is
// queued. Failures are reported by the return value; LastError() keeps the errno,
// DevicePath() the port name tried by the last Open and FailureReason() the words that
// explain the failure.
class CSerialPort {
public:
    CSerialPort() = default;
    virtual ~CSerialPort();
    CSerialPort(const CSerialPort&) = delete;
    CSerialPort& operator=(const CSerialPort&) = delete;

    // All bytes or false; written (optional) receives the count written.
    virtual bool Write(const void* buffer, std::uint32_t count, std::uint32_t* written = nullptr);
    // Reads up to count bytes under the port's time-outs; the first byte of the buffer is 0
    // when nothing arrives. False on a read error or a vanished device.
    virtual bool Read(void* buffer, std::uint32_t count, std::uint32_t* got = nullptr);
    // Each out-value is optional; on failure every given one receives 0.
    virtual bool GetState(std::uint32_t* baud, std::uint8_t* byteSize, std::uint8_t* parity,
                          std::uint8_t* stopBits);
    // Changes only these four settings; on failure the port keeps its previous ones.
    virtual bool SetState(std::uint32_t baud, std::uint8_t byteSize, std::uint8_t parity,
                          std::uint8_t stopBits);
    virtual bool SetTimeouts(std::uint32_t readInterval, std::uint32_t readTotalMultiplier,
                             std::uint32_t readTotalConstant, std::uint32_t writeTotalMultiplier,
                             std::uint32_t writeTotalConstant);

    // Port numbers 1..6; any other number fails without touching the device. Does not close
    // a port that is already open.
    bool Open(int number);
    // A port by its name (a device path, rfc2217:// or tcp://), with no number of its own.
    bool OpenNamed(const std::string& name);
    bool Close(); // false when nothing is open
    bool EscapeFunction(std::uint32_t code);
    // Returns when every byte written has left the port, as before a change of line speed.
    bool Drain();
    // Bytes written that have not left the port yet.
    bool QueuedOutput(std::uint32_t& bytes);
    // Returns when at most atMost of the bytes written have not left the port yet.
    bool WaitOutputQueued(std::uint32_t atMost);
    virtual bool Purge(std::uint32_t flags);
    // Line-error flags since the last call (0 when clean) and the queue count; either
    // out-value may be null.
    bool ClearError(std::uint32_t* errors, SerialPortStatus* status);

    // Open, line settings, read time-out, DTR; on any failure after the open the port is
    // closed again. The read time-out goes through SetTimeouts as (0, 0, t, 0, 0).
    bool Connect(int number, const SerialLineSettings& settings, std::uint32_t readTimeoutMs);

    bool IsOpen() const { return device && device->IsOpen(); }
    int PortNumber() const { return portNumber; }
    const std::string& DevicePath() const { return devicePath; }
    int LastError() const { return lastError; }
    // The system's reason of the last failure, with the hint that helps where there is one.
    const std::string& FailureReason() const { return failureReason; }

protected:
    // Waits until bytes, a hang-up or an error are pending, or ms have passed.
    bool WaitReadable(std::uint32_t ms);
    // Sleeps about the time count characters take on the line, at most ms.
    void AwaitCharacters(std::uint32_t count, std::uint32_t ms);
    // One read of at most count of the bytes already queued, without waiting and without
    // tracing them: the caller traces them when it hands them on.
    bool ReadQueued(void* buffer, std::uint32_t count, std::uint32_t& got);

private:
    bool Failed() { return FailedFrom(*device); }
    bool FailedFrom(const CSerialDevice& failing); // takes its errno and words
    bool FailedWith(int error);
    bool NotOpen(); // EBADF
    bool OpenDevice(int number, const std::string& name);
    // Milliseconds the base read may still wait, 0 when it must return now.
    std::uint32_t ReadWaitLeft(std::uint32_t start, std::uint32_t lastByte, std::uint32_t got,
                               std::uint32_t count) const;

    std::unique_ptr<CSerialDevice> device; // the back end the port name chose; null when closed
    int portNumber = 0;
    std::string devicePath;
    int lastError = 0;
    std::string failureReason;
    SerialReadTimeouts timeouts;
};

} // namespace qtx
