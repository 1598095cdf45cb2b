#pragma once
// The box's record of its line (qtxsim --record): every byte received and sent, in the
// project's one trace format, appended to a file and written line by line as it goes.
#include <cstddef>
#include <cstdint>
#include <string>

namespace qtx::sim {

// One text line per piece in the trace line format (traceline/traceline.h), stamped from
// the record's start, ">" for what the box received and "<" for what it sent. A line ends
// after a CR, when the direction changes, and at EndPiece: the end of each read, and when
// the box has sent all it had. The box adds no result word: each answer carries its
// status word itself.
class CWireRecord {
public:
    enum class Direction { Received, Sent };

    CWireRecord() = default;
    ~CWireRecord();
    CWireRecord(const CWireRecord&) = delete;
    CWireRecord& operator=(const CWireRecord&) = delete;

    // Appends to `path` (created if need be); `start` is the zero of the time stamps
    // (monotonic nanoseconds).
    bool Open(const std::string& path, std::int64_t start, std::string& error);
    bool IsOpen() const { return fd >= 0; }
    void Bytes(Direction direction, const void* data, std::size_t count, std::int64_t now);
    void EndPiece(); // writes the open line, if any
    // Why a line could not be written; empty while every line was.
    const std::string& WriteError() const { return writeError; }

private:
    int fd = -1;
    std::int64_t start = 0;
    std::string line; // the open line; empty when none is open
    Direction lineDirection = Direction::Received;
    std::string writeError;
};

} // namespace qtx::sim
