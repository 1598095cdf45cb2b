#include "link/wiretrace.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace qtx {
namespace {

// The control bytes of the protocol go by name, every other one as two hex digits.
void AppendByte(std::string& text, unsigned char byte) {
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
        text += static_cast<char>(byte);
        return;
    }
    char hex[5];
    std::snprintf(hex, sizeof hex, "<%02X>", byte);
    text += hex;
}

// The trace's clock starts with the program, before the first byte goes out.
[[maybe_unused]] const CWireTrace& startedWithTheProgram = WireTrace();

} // namespace

CWireTrace::CWireTrace(bool on, int fd) : on(on), fd(fd), start(std::chrono::steady_clock::now()) {}

CWireTrace::~CWireTrace() {
    EndPiece();
}

void CWireTrace::SetOn(bool enabled) {
    EndPiece();
    on = enabled;
}

void CWireTrace::Begin(WireDirection direction) {
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
                            std::chrono::steady_clock::now() - start)
                            .count();
    char stamp[40];
    std::snprintf(stamp, sizeof stamp, "%lld.%03lld %c ", static_cast<long long>(micros / 1000),
                  static_cast<long long>(micros % 1000),
                  direction == WireDirection::Sent ? '>' : '<');
    line = stamp;
    lineDirection = direction;
    lineComplete = false;
}

void CWireTrace::Bytes(WireDirection direction, const void* data, std::size_t count) {
    if (!line.empty() && (lineComplete || lineDirection != direction))
        Flush();
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < count; ++i) {
        if (lineComplete)
            Flush();
        if (line.empty())
            Begin(direction);
        AppendByte(line, bytes[i]);
        lineComplete = bytes[i] == '\r';
    }
    // a write is one piece; a received line stays open for more bytes or its result word
    if (direction == WireDirection::Sent)
        Flush();
}

void CWireTrace::Result(std::uint32_t word) {
    if (!on || line.empty() || lineDirection != WireDirection::Received)
        return;
    char text[24];
    std::snprintf(text, sizeof text, "  result %06X", word);
    line += text;
    Flush();
}

void CWireTrace::Flush() {
    if (line.empty())
        return;
    line += '\n';
    // one write per line, so that lines of several writers on one descriptor stay whole
    for (std::size_t done = 0; done < line.size();) {
        ssize_t n = ::write(fd, line.data() + done, line.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break; // a trace that cannot be written is not worth stopping the program for
        done += static_cast<std::size_t>(n);
    }
    line.clear();
    lineComplete = false;
}

CWireTrace& WireTrace() {
    static CWireTrace trace([] {
        const char* value = std::getenv("QTX_TRACE");
        return value && std::strcmp(value, "1") == 0;
    }());
    return trace;
}

} // namespace qtx
