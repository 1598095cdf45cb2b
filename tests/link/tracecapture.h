#pragma once
#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "link/wiretrace.h"

namespace qtx::test {

// Everything written to a pipe's write end, read back once the writer is done.
class CPipeCapture {
public:
    CPipeCapture() { EXPECT_EQ(pipe2(fds, O_CLOEXEC), 0); }
    ~CPipeCapture() {
        for (int fd : fds)
            if (fd >= 0)
                close(fd);
    }
    int WriteEnd() const { return fds[1]; }
    std::string Take() {
        close(fds[1]);
        fds[1] = -1;
        std::string text;
        char buffer[4096];
        for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;)
            text.append(buffer, static_cast<std::size_t>(n));
        return text;
    }

private:
    int fds[2] = {-1, -1};
};

// The lines of a trace with their time stamps ("12.345 ") checked and taken off.
inline std::vector<std::string> Unstamped(const std::string& text) {
    auto stamped = [](const std::string& line) {
        const std::size_t point = line.find('.');
        const auto digits = [&](std::size_t from, std::size_t to) {
            return to > from && line.find_first_not_of("0123456789", from) >= to;
        };
        return point != std::string::npos && digits(0, point) && line.size() >= point + 7 &&
               digits(point + 1, point + 4) && line[point + 4] == ' ' &&
               (line[point + 5] == '<' || line[point + 5] == '>' || line[point + 5] == '=') &&
               line[point + 6] == ' ';
    };
    std::vector<std::string> lines;
    std::size_t begin = 0;
    for (std::size_t end; (end = text.find('\n', begin)) != std::string::npos; begin = end + 1) {
        std::string line = text.substr(begin, end - begin);
        EXPECT_TRUE(stamped(line)) << line;
        lines.push_back(stamped(line) ? line.substr(line.find('.') + 5) : line);
    }
    EXPECT_EQ(begin, text.size()) << "unfinished line";
    return lines;
}

// The program's own wire trace (QTX_TRACE=1) switched on for the lifetime of the capture,
// its standard error going into a pipe meanwhile.
class CProgramTraceCapture {
public:
    CProgramTraceCapture() : savedErr(dup(2)) {
        EXPECT_EQ(dup2(pipe.WriteEnd(), 2), 2);
        WireTrace().SetOn(true);
    }
    ~CProgramTraceCapture() { Restore(); }
    CProgramTraceCapture(const CProgramTraceCapture&) = delete;
    CProgramTraceCapture& operator=(const CProgramTraceCapture&) = delete;

    // The trace's lines so far without their stamps; the trace is off afterwards.
    std::vector<std::string> Take() {
        Restore();
        return Unstamped(pipe.Take());
    }

private:
    void Restore() {
        if (savedErr < 0)
            return;
        WireTrace().SetOn(false);
        dup2(savedErr, 2);
        close(savedErr);
        savedErr = -1;
    }

    CPipeCapture pipe;
    int savedErr;
};

} // namespace qtx::test
