// The one line format of every wire trace: stamp, direction, the bytes by name or hex.
#include "traceline/traceline.h"

#include <cerrno>
#include <cstdio>
#include <unistd.h>

namespace qtx {

void BeginTraceLine(std::string& line, std::int64_t micros, TraceDirection direction) {
    char stamp[40];
    std::snprintf(stamp, sizeof stamp, "%lld.%03lld %c ", static_cast<long long>(micros / 1000),
                  static_cast<long long>(micros % 1000),
                  direction == TraceDirection::HostToBox   ? '>'
                  : direction == TraceDirection::BoxToHost ? '<'
                                                           : '=');
    line = stamp;
}

// The control bytes of the protocol go by name, every other one as two hex digits.
void AppendTraceByte(std::string& line, unsigned char byte) {
    switch (byte) {
    case '\r':
        line += "<CR>";
        return;
    case '\n':
        line += "<LF>";
        return;
    case 0x06:
        line += "<ACK>";
        return;
    case 0x1A:
        line += "<SUB>";
        return;
    default:
        break;
    }
    // 0x7F is a control character too and falls through to the hex form.
    if (byte >= 0x20 && byte < 0x7F) {
        line += static_cast<char>(byte);
        return;
    }
    // Four characters such as "<1F>" and the terminating zero.
    char hex[5];
    std::snprintf(hex, sizeof hex, "<%02X>", byte);
    line += hex;
}

bool WriteTraceLine(int fd, std::string& line) {
    line += '\n';
    bool whole = true;
    for (std::size_t done = 0; done < line.size();) {
        // A short write continues with the rest, and an interrupted one is tried again from the
        // same place.
        const ssize_t n = ::write(fd, line.data() + done, line.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = 0;
            whole = false;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    // Cleared after a failure as well, so an unwritten rest does not run into the next line.
    line.clear();
    return whole;
}

} // namespace qtx
