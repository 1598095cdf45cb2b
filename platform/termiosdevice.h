#pragma once
#include <array>

#include "platform/serialdevice.h"

namespace qtx {

// A serial device node of this machine (a real tty or a pseudo-terminal slave) through
// termios, locked against every other opener.
class CTermiosDevice : public CSerialDevice {
public:
    CTermiosDevice() = default;
    ~CTermiosDevice() override;

    // fails if missing, not a tty, held, denied
    bool Open(const std::string& devicePath) override;
    bool Close() override;
    bool IsOpen() const override { return fd >= 0; }
    bool IsPseudoTerminal() const { return pseudoTerminal; }

    bool GetLine(SerialLineSettings& settings) override;
    bool SetLine(const SerialLineSettings& settings) override;
    bool SetDtr(bool on) override;
    bool Write(const void* data, std::size_t count) override;
    bool Drain() override;
    // A pseudo-terminal keeps no count (its TIOCOUTQ always reads 0), so there it is what the
    // line speed set on it would still be carrying.
    long QueuedOutput() override;
    long Read(void* data, std::size_t count) override;
    long QueuedBytes() override;
    bool PurgeInput() override;
    std::uint32_t TakeLineErrors() override;
    bool WaitReadable(std::uint32_t ms) override;

private:
    bool Fail();        // records errno, returns false
    void NoteFailure(); // records errno; EIO means the device is gone
    bool PollHangUp();  // true (and remembered) when the descriptor reports a hang-up
    bool ReadLineCounters(std::array<std::uint32_t, 5>& counters);
    void KeepSettings(const SerialLineSettings& kept);

    int fd = -1;
    bool pseudoTerminal = false;
    bool deviceGone = false;
    // the wait just polled the descriptor: its hang-up is known without another poll
    bool hangUpSeen = false;
    bool lineCountersSupported = false;
    std::uint64_t characterNs = 0;
    CLinePace pace; // a pseudo-terminal's line
    // kernel line-error counters at the previous TakeLineErrors, in the order of
    // kLineCounterFlags in the implementation
    std::array<std::uint32_t, 5> lineCounters{};
};

} // namespace qtx
