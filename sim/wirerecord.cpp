// The box's record of its line: the trace line format and the appending writer.
#include "sim/wirerecord.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace qtx::sim {

namespace {

void AppendByte(std::string& text, std::uint8_t byte) {
    switch (byte) {
    case '\r':
        text += "<CR>";
        return;
    case '\n':
        text += "<LF>";
        return;
    case 0x06:
        text += "<ACK>";
        return;
    case 0x1A:
        text += "<SUB>";
        return;
    default:
        break;
    }
    if (byte >= 0x20 && byte < 0x7F) {
        text += char(byte);
        return;
    }
    char hex[8];
    std::snprintf(hex, sizeof hex, "<%02X>", byte);
    text += hex;
}

} // namespace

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
            std::int64_t micros = (now - start) / 1000;
            char stamp[48];
            std::snprintf(stamp, sizeof stamp, "%lld.%03lld %c ", (long long)(micros / 1000),
                          (long long)(micros % 1000), direction == Direction::Sent ? '<' : '>');
            line = stamp;
            lineDirection = direction;
        }
        AppendByte(line, bytes[i]);
        if (bytes[i] == '\r')
            EndPiece();
    }
}

void CWireRecord::EndPiece() {
    if (line.empty())
        return;
    line += '\n';
    // one write per line: the file is complete up to the last byte at any moment
    for (std::size_t done = 0; done < line.size();) {
        ssize_t written = write(fd, line.data() + done, line.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            if (writeError.empty())
                writeError = written < 0 ? std::strerror(errno) : "nothing written";
            break;
        }
        done += std::size_t(written);
    }
    line.clear();
}

} // namespace qtx::sim
