#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <utility>

namespace qtx {

// The copy of the log in a file between Log on and Log off: exactly the appended text, each
// "\n" written as CR LF. Every append goes to the file at once, so a crash or a pulled plug
// loses nothing the log window shows. A failing file keeps logging on but asks for one
// message only, until a write succeeds again or the next Log on.
class CLogFile {
public:
    CLogFile() = default;
    ~CLogFile();
    CLogFile(const CLogFile&) = delete;
    CLogFile& operator=(const CLogFile&) = delete;

    // Closes an open file first, then creates or truncates path. On failure error holds the
    // system's text and logging is off. The guarded file is refused before it is touched.
    bool Open(const std::string& path, std::string& error);
    // A file no log may replace (the script being run), whatever name or link leads to it.
    // False when it cannot be looked at; then nothing is guarded.
    bool Guard(const std::filesystem::path& file);
    // False when not logging; a failed close sets error to the system's text. Logging is off
    // afterwards either way.
    bool Close(std::string& error);
    // False on a write failure; error is set only when that failure is to be shown.
    bool Append(std::string_view text, std::string& error);

    bool Logging() const { return fd >= 0; }
    const std::string& Path() const { return path; }

private:
    int fd = -1;
    bool failureShown = false;
    std::optional<std::pair<dev_t, ino_t>> guarded;
    std::string path;
    std::string buffer; // reused for the CR LF text
};

} // namespace qtx
