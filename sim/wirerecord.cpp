// The box's record of its line: the trace line format and the appending writer.
#include "sim/wirerecord.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "traceline/traceline.h"

namespace qtx::sim {

CWireRecord::~CWireRecord() {
    EndPiece();
    if (fd >= 0)
        close(fd);
}

bool CWireRecord::Open(const std::string& path, std::int64_t startNs, std::string& error) {
    int opened = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (opened < 0) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    if (fd >= 0)
        close(fd);
    fd = opened;
    start = startNs;
    return true;
}

void CWireRecord::Bytes(Direction direction, const void* data, std::size_t count,
                        std::int64_t now) {
    if (fd < 0 || count == 0)
        return;
    if (direction != lineDirection)
        EndPiece();
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    for (std::size_t i = 0; i < count; ++i) {
        if (line.empty()) {
            BeginTraceLine(line, (now - start) / 1000,
                           direction == Direction::Sent ? TraceDirection::BoxToHost
                                                        : TraceDirection::HostToBox);
            lineDirection = direction;
        }
        AppendTraceByte(line, bytes[i]);
        if (bytes[i] == '\r')
            EndPiece();
    }
}

void CWireRecord::EndPiece() {
    if (line.empty())
        return;
    // one write per line: the file is complete up to the last byte at any moment
    if (!WriteTraceLine(fd, line) && writeError.empty())
        writeError = errno != 0 ? std::strerror(errno) : "nothing written";
}

} // namespace qtx::sim
