#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qtx {

enum class WireDirection { Sent, Received };

// The wire trace: what went over the line, one text line per frame or stream piece in the
// trace line format (traceline/traceline.h), on a descriptor (standard error for the
// program). A line ends after a CR, when the direction changes, at the end of a write and
// when a read ends without more; a response line gets its result word on the end.
// Switched off, the calls return at the first test: nothing is formatted.
class CWireTrace {
public:
    explicit CWireTrace(bool on, int fd = 2, bool controlOn = false);
    ~CWireTrace();
    CWireTrace(const CWireTrace&) = delete;
    CWireTrace& operator=(const CWireTrace&) = delete;

    bool On() const { return on; }
    // Switching off ends the open line first.
    void SetOn(bool enabled);

    void Sent(const void* data, std::size_t count) {
        if (on)
            Bytes(WireDirection::Sent, data, count);
    }
    void Received(const void* data, std::size_t count) {
        if (on)
            Bytes(WireDirection::Received, data, count);
    }
    // The read is over: nothing more came for the open line.
    void EndPiece() {
        if (on)
            Flush();
    }
    // The result word of the response line just received goes on the end of that line.
    void Result(std::uint32_t word);

    // A step of the host's own that explains the bytes around it (the start's recovery of
    // the box): a line of its own, marked "=".
    void Note(const std::string& text);

    // The line's own control exchanges (a device server's Telnet options), traced only
    // when asked for: a line of their own each, marked with what they say.
    bool ControlOn() const { return on && controlOn; }
    void Control(WireDirection direction, const std::string& bytes, const std::string& meaning);

private:
    void Bytes(WireDirection direction, const void* data, std::size_t count);
    void Begin(WireDirection direction);
    void Flush();                // writes the open line, if any
    std::int64_t Micros() const; // since the trace began

    bool on;
    int fd;
    bool controlOn;
    std::chrono::steady_clock::time_point start;
    std::string line; // the open line; empty when none is open
    WireDirection lineDirection = WireDirection::Sent;
    bool lineComplete = false; // it ended in a CR and waits only for a result word
};

// The program's trace on standard error, on when QTX_TRACE is "1" at start-up, with the
// control exchanges as well when it is "2".
CWireTrace& WireTrace();

} // namespace qtx
