#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qtx {

enum class WireDirection { Sent, Received };

// The wire trace: what went over the line, one text line per frame or stream piece, on a
// descriptor (standard error for the program):
//   12.345 > $00837D<CR>
//   12.352 < &058300000428103C<CR>  result 000000
// milliseconds since the trace started, ">" host to box or "<" box to host, printable ASCII
// as it is and every other byte as <CR>, <LF>, <ACK>, <SUB> or <xx>. A line ends after a
// CR, when the direction changes, at the end of a write and when a read ends without more.
// Switched off, the calls return at the first test: nothing is formatted.
class CWireTrace {
public:
    explicit CWireTrace(bool on, int fd = 2);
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

private:
    void Bytes(WireDirection direction, const void* data, std::size_t count);
    void Begin(WireDirection direction);
    void Flush(); // writes the open line, if any

    bool on;
    int fd;
    std::chrono::steady_clock::time_point start;
    std::string line; // the open line; empty when none is open
    WireDirection lineDirection = WireDirection::Sent;
    bool lineComplete = false; // it ended in a CR and waits only for a result word
};

// The program's trace on standard error, on when QTX_TRACE is "1" at start-up.
CWireTrace& WireTrace();

} // namespace qtx
