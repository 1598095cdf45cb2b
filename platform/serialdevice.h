#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <poll.h>
#include <string>

#include "platform/portname.h"

namespace qtx {

// Line settings in the codes the whole system stores: baud as a number, byte size 7 or 8,
// parity 0 none / 1 odd / 2 even, stop bits 0 one / 2 two.
struct SerialLineSettings {
    std::uint32_t baud = 9600;
    std::uint8_t byteSize = 8;
    std::uint8_t parity = 0;
    std::uint8_t stopBits = 2;
};

bool SameLineSettings(const SerialLineSettings& a, const SerialLineSettings& b);
// The four codes are ones the system uses (baud is checked by each back end).
bool ValidLineCodes(const SerialLineSettings& settings);

// Line-error flags reported by TakeLineErrors (the values the host's error word uses).
enum : std::uint32_t {
    kLineErrorQueueOverflow = 0x0001,
    kLineErrorOverrun = 0x0002,
    kLineErrorParity = 0x0004,
    kLineErrorFraming = 0x0008,
    kLineErrorBreak = 0x0010,
    kLineErrorDeviceGone = 0x8000, // hang-up, EIO, device unplugged, connection lost
};

// One serial line, opened exclusively, non-blocking and raw: a device node of this machine
// or a line on a serial device server. Every failing call keeps its errno in LastError()
// and its words in FailureReason().
class CSerialDevice {
public:
    // The line's own control exchanges (a server's option negotiation; none on a local
    // port), for the trace: sent or received, the bytes and what they say.
    using ControlTrace =
        std::function<void(bool sent, const std::string& bytes, const std::string& meaning)>;

    CSerialDevice() = default;
    virtual ~CSerialDevice() = default;
    CSerialDevice(const CSerialDevice&) = delete;
    CSerialDevice& operator=(const CSerialDevice&) = delete;

    virtual bool Open(const std::string& name) = 0; // fails if already open
    virtual bool Close() = 0;                       // false when nothing was open
    virtual bool IsOpen() const = 0;

    virtual bool GetLine(SerialLineSettings& settings) = 0;
    // Changes only these four settings; on failure the line keeps its previous ones.
    virtual bool SetLine(const SerialLineSettings& settings) = 0;
    virtual bool SetDtr(bool on) = 0;

    // All bytes or false; a line that accepts nothing for the stall limit fails with
    // ETIMEDOUT instead of hanging the caller.
    virtual bool Write(const void* data, std::size_t count) = 0;
    // Waits until the output queue has gone out on the line; a queue that does not shrink
    // for the stall limit (the line held off by flow control) fails with ETIMEDOUT.
    virtual bool Drain() = 0;
    // Bytes written that have not left the port yet; -1 on error.
    virtual long QueuedOutput() = 0;
    // Waits until at most atMost of the bytes written have not left the port, sleeping about
    // the line time of the excess between looks; fails as Drain does when the queue stalls.
    bool WaitOutputQueued(std::size_t atMost);
    virtual long Read(void* data, std::size_t count) = 0; // queued bytes only; -1 on error
    virtual long QueuedBytes() = 0;                       // -1 on error
    virtual bool PurgeInput() = 0;
    virtual std::uint32_t TakeLineErrors() = 0;      // flags since the previous call; 0 when clean
    virtual bool WaitReadable(std::uint32_t ms) = 0; // true when data, a hang-up or an error
    // Sleeps about the time count characters take at the line's speed, at most ms: a reader
    // that knows how many bytes are still on their way waits for them once instead of
    // waking for each.
    void AwaitCharacters(std::size_t count, std::uint32_t ms);

    const std::string& Path() const { return path; } // the name of the open line
    int LastError() const { return lastError; }
    // The last failure for a message: the system's reason and, where one helps, what to do
    // about it.
    std::string FailureReason() const;
    // Also bounds the wait for a server's answers.
    void SetWriteStallLimit(std::uint32_t ms) { writeStallLimit = ms; }
    void SetControlTrace(ControlTrace trace) { controlTrace = std::move(trace); }

protected:
    bool FailWith(int error, std::string why = {}); // returns false
    void TraceControl(bool sent, const std::string& bytes, const std::string& meaning) const {
        if (controlTrace)
            controlTrace(sent, bytes, meaning);
    }

    std::string path;
    int lastError = 0;
    std::string reason; // words beyond the errno's text; empty when that says it all
    std::uint32_t writeStallLimit = 5000;
    ControlTrace controlTrace;
    SerialLineSettings lineSettings; // as last read or set
};

// The time one character takes on a line with these settings: start bit, data bits, parity
// bit, stop bits.
std::uint64_t CharacterNanoseconds(const SerialLineSettings& settings);
// The most bits a character takes: start, 8 data, parity or a second stop bit, stop.
inline constexpr std::uint32_t kMostBitsPerCharacter = 11;

// What a line that keeps no count of its own would still be carrying of the bytes written
// to it, at the time each character takes: a pseudo-terminal, or a server's line behind a
// socket, whose queue empties into the server long before the line has sent it. On the
// program clock.
class CLinePace {
public:
    void Start(); // the line idle now
    void Wrote(std::size_t count, std::uint64_t characterNs);
    long Queued(std::uint64_t characterNs);

private:
    std::uint64_t Now(); // the program clock on a 64-bit scale
    std::uint64_t idleAtNs = 0;
    std::uint64_t nowNs = 0;
    std::uint32_t tick = 0;
};

// The back end for a port name, not yet open: the termios device for a device path, the
// network device for rfc2217:// and tcp://. Null for a malformed name, with the reason.
std::unique_ptr<CSerialDevice> MakeSerialDevice(const std::string& name, std::string& error);

// poll() for one descriptor up to ms, resuming after a signal with the time left.
int PollFor(pollfd& entry, std::uint32_t ms);

// The output queue's wait: asks queued() for the bytes still in the output queue (-1 on
// error, errno set) until it reports atMost or fewer, sleeping on the program clock between
// looks about the time the excess takes at baud. Fails with ETIMEDOUT in error once the
// count stays up for stallMs.
bool WaitOutputSent(const std::function<long()>& queued, std::size_t atMost, std::uint32_t baud,
                    std::uint32_t stallMs, int& error);

} // namespace qtx
