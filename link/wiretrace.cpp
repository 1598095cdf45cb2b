// The wire trace of QTX_TRACE=1: each frame and stream piece as one line on standard error.
#include "link/wiretrace.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "traceline/traceline.h"

namespace qtx {
namespace {

// The trace's clock starts with the program, before the first byte goes out.
[[maybe_unused]] const CWireTrace& startedWithTheProgram = WireTrace();

TraceDirection TraceDirectionOf(WireDirection direction) {
    return direction == WireDirection::Sent ? TraceDirection::HostToBox : TraceDirection::BoxToHost;
}

} // namespace

CWireTrace::CWireTrace(bool on, int fd, bool controlOn)
    : on(on), fd(fd), controlOn(controlOn), start(std::chrono::steady_clock::now()) {}

CWireTrace::~CWireTrace() {
    EndPiece();
}

void CWireTrace::SetOn(bool enabled) {
    EndPiece();
    on = enabled;
}

std::int64_t CWireTrace::Micros() const {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                                 start)
        .count();
}

void CWireTrace::Begin(WireDirection direction) {
    BeginTraceLine(line, Micros(), TraceDirectionOf(direction));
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
        AppendTraceByte(line, bytes[i]);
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

void CWireTrace::Note(const std::string& text) {
    if (!on)
        return;
    Flush();
    std::string note;
    BeginTraceLine(note, Micros(), TraceDirection::Note);
    note += text;
    WriteTraceLine(fd, note);
}

void CWireTrace::Control(WireDirection direction, const std::string& bytes,
                         const std::string& meaning) {
    if (!ControlOn())
        return;
    // a line of its own that leaves the open data line as it is, so that the data lines
    // read as with QTX_TRACE=1
    std::string control;
    BeginTraceLine(control, Micros(), TraceDirectionOf(direction));
    for (char byte : bytes)
        AppendTraceByte(control, static_cast<unsigned char>(byte));
    control += "  telnet " + meaning;
    WriteTraceLine(fd, control);
}

void CWireTrace::Flush() {
    if (line.empty())
        return;
    WriteTraceLine(fd, line); // a trace that cannot be written is not worth stopping for
    lineComplete = false;
}

CWireTrace& WireTrace() {
    static const char* const level = std::getenv("QTX_TRACE");
    static CWireTrace trace(level && (std::strcmp(level, "1") == 0 || std::strcmp(level, "2") == 0),
                            2, level && std::strcmp(level, "2") == 0);
    return trace;
}

} // namespace qtx
