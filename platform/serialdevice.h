#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace qtx {

// Line settings in the codes the whole system stores: baud as a number, byte size 7 or 8,
// parity 0 none / 1 odd / 2 even, stop bits 0 one / 2 two.
struct SerialLineSettings {
    std::uint32_t baud = 9600;
    std::uint8_t byteSize = 8;
    std::uint8_t parity = 0;
    std::uint8_t stopBits = 2;
};

// Line-error flags reported by TakeLineErrors (the values the host's error word uses).
enum : std::uint32_t {
    kLineErrorQueueOverflow = 0x0001,
    kLineErrorOverrun = 0x0002,
    kLineErrorParity = 0x0004,
    kLineErrorFraming = 0x0008,
    kLineErrorBreak = 0x0010,
    kLineErrorDeviceGone = 0x8000, // hang-up, EIO, device unplugged
};

// One serial device node (a real tty or a pseudo-terminal slave), opened exclusively,
// non-blocking and raw. Every failing call keeps its errno in LastError().
class CSerialDevice {
public:
    CSerialDevice() = default;
    ~CSerialDevice();
    CSerialDevice(const CSerialDevice&) = delete;
    CSerialDevice& operator=(const CSerialDevice&) = delete;

    bool Open(const std::string& path); // fails if already open, missing, not a tty, held, denied
    bool Close();                       // false when nothing was open
    bool IsOpen() const { return fd >= 0; }
    bool IsPseudoTerminal() const { return pseudoTerminal; }
    const std::string& Path() const { return path; }
    int LastError() const { return lastError; }

    bool GetLine(SerialLineSettings& settings);
    bool SetLine(const SerialLineSettings& settings); // changes only these four settings
    bool SetDtr(bool on);

    // All bytes or false; a line that accepts nothing for the stall limit fails with
    // ETIMEDOUT instead of hanging the caller.
    bool Write(const void* data, std::size_t count);
    void SetWriteStallLimit(std::uint32_t ms) { writeStallLimit = ms; }
    // Waits until the output queue has gone out on the line; a queue that does not shrink
    // for the stall limit (the line held off by flow control) fails with ETIMEDOUT.
    bool Drain();
    // Bytes written that have not left the port yet; -1 on error. A pseudo-terminal keeps
    // no such count (its TIOCOUTQ always reads 0), so there it is what the line speed set
    // on it would still be carrying.
    long QueuedOutput();
    // Waits until at most atMost of the bytes written have not left the port, sleeping about
    // the line time of the excess between looks; fails as Drain does when the queue stalls.
    bool WaitOutputQueued(std::size_t atMost);
    long Read(void* data, std::size_t count); // queued bytes only; -1 on error
    long QueuedBytes();                       // -1 on error
    bool PurgeInput();
    std::uint32_t TakeLineErrors();      // flags since the previous call; 0 when the line is clean
    bool WaitReadable(std::uint32_t ms); // true when data, a hang-up or an error is pending

private:
    bool Fail(); // records errno, returns false
    bool FailWith(int error);
    void NoteFailure(); // records errno; EIO means the device is gone
    bool PollHangUp();  // true (and remembered) when the descriptor reports a hang-up
    bool ReadLineCounters(std::array<std::uint32_t, 5>& counters);
    void KeepSettings(const SerialLineSettings& kept);
    std::uint64_t LineNanoseconds(); // the program clock on a 64-bit scale

    int fd = -1;
    bool pseudoTerminal = false;
    bool deviceGone = false;
    bool lineCountersSupported = false;
    std::uint32_t writeStallLimit = 5000;
    std::string path;
    int lastError = 0;
    SerialLineSettings lineSettings; // as last read or set
    std::uint64_t characterNs = 0;
    // A pseudo-terminal's line: when it has carried everything written so far
    std::uint64_t lineIdleAtNs = 0;
    std::uint64_t lineNowNs = 0;
    std::uint32_t lineTick = 0;
    // kernel line-error counters at the previous TakeLineErrors, in the order of
    // kLineCounterFlags in the implementation
    std::array<std::uint32_t, 5> lineCounters{};
};

// The output queue's wait: asks queued() for the bytes still in the output queue (-1 on
// error, errno set) until it reports atMost or fewer, sleeping on the program clock between
// looks about the time the excess takes at baud. Fails with ETIMEDOUT in error once the
// count stays up for stallMs.
bool WaitOutputSent(const std::function<long()>& queued, std::size_t atMost, std::uint32_t baud,
                    std::uint32_t stallMs, int& error);

// Device path of port n: $QTX_COM<n>, else key "COM<n>" of section [CommDevices] in the
// profile, else /dev/ttyS<n-1>. Empty for a number below 1.
std::string SerialPortPath(int portNumber);

} // namespace qtx
