#pragma once
#include <string>

#include <nlohmann/json.hpp>

namespace qtx {

// A file of JSON Lines that qtxrun writes: one object a line, each written with one write
// call. Append files (the production record) are opened with O_APPEND and synced after
// every object, so a power cut loses at most the object being written; they are never
// truncated. A failed write keeps the reason for the summary; later writes are still tried.
class CJsonLines {
public:
    enum class Mode { Create, Append };

    CJsonLines() = default;
    ~CJsonLines();
    CJsonLines(const CJsonLines&) = delete;
    CJsonLines& operator=(const CJsonLines&) = delete;

    // path "-" is standard output; "/dev/fd/N" an inherited descriptor. On failure error
    // holds the system's text.
    bool Open(const std::string& path, Mode mode, std::string& error);
    bool IsOpen() const { return fd >= 0; }
    void Write(const nlohmann::json& object);
    const std::string& Path() const { return path; }
    // Whether the file is a pipe that nobody reads any more.
    bool ReaderGone() const;
    // Empty while every write succeeded, else the reason of the first that failed.
    const std::string& Failure() const { return failure; }

private:
    int fd = -1;
    bool owned = false;
    bool sync = false;
    bool lineCut = false; // a write failed within a line: the next one starts a new line
    std::string path;
    std::string failure;
};

// One object as one line, without the line end; bytes that are not UTF-8 (a file name)
// become U+FFFD instead of failing.
std::string JsonLine(const nlohmann::json& object);

} // namespace qtx
