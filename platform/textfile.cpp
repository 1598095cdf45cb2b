/*
 * Reads and writes text files through raw file descriptors. The reader takes blocks into a fixed
 * buffer: Next asks ReadRawLine for one line, and that calls Fill whenever the block is used up,
 * so a line may span several blocks. The writer gathers bytes in a string that Flush empties. Both
 * keep the errno of a failure in a field instead of throwing.
 */
#include "platform/textfile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qtx {

CTextLines::CTextLines(std::size_t maxLength) : maxLength(maxLength) {}

CTextLines::~CTextLines() {
    if (fd >= 0)
        ::close(fd);
}

bool CTextLines::Open(const std::filesystem::path& path) {
    // O_NONBLOCK lets the open of a FIFO without a writer return at once, so that the check below
    // can refuse it. Reads of a regular file are not affected.
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        error = errno;
        return false;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        error = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
        ::close(fd);
        fd = -1;
        return false;
    }
    return true;
}

bool CTextLines::Next(std::string& line) {
    if (handedBack) {
        handedBack = false;
        line = current;
        return true;
    }
    // An overlong line is read to its end, counted and dropped, and the loop goes on with the next
    // one. An overlong last line therefore gives false.
    bool overlong = false;
    do {
        if (!ReadRawLine(reading, overlong))
            return false;
        ++rawLines;
    } while (overlong);
    while (!reading.empty() && reading.back() == '\r')
        reading.pop_back();
    lineNumber = rawLines;
    // The swap keeps the line for HandBack and gives its old storage to the next read.
    current.swap(reading);
    line = current;
    return true;
}

// Bytes read before a read error still come out as a last line; the call after that gives false.
bool CTextLines::ReadRawLine(std::string& text, bool& overlong) {
    text.clear();
    overlong = false;
    bool any = false;
    while (position < filled || Fill()) {
        any = true;
        const char* start = buffer + position;
        const std::size_t available = filled - position;
        const char* lineEnd = static_cast<const char*>(std::memchr(start, '\n', available));
        const std::size_t length = lineEnd ? static_cast<std::size_t>(lineEnd - start) : available;
        position += lineEnd ? length + 1 : length;
        // With maxLength 5 and 4 bytes already held, room is 1: a further piece of 3 bytes adds
        // one byte and marks the line overlong.
        const std::size_t room = maxLength - text.size();
        overlong = overlong || length > room;
        text.append(start, std::min(length, room));
        if (lineEnd)
            break;
    }
    return any;
}

bool CTextLines::Fill() {
    if (fd < 0 || atEnd)
        return false;
    ssize_t got;
    do
        got = ::read(fd, buffer, sizeof buffer);
    while (got < 0 && errno == EINTR);
    if (got <= 0) {
        atEnd = true;
        if (got < 0)
            error = errno;
        return false;
    }
    position = 0;
    filled = static_cast<std::size_t>(got);
    return true;
}

// --- writer -------------------------------------------------------------------------------

namespace {
constexpr std::size_t kWriteChunk = 64 * 1024;
}

CTextWriter::~CTextWriter() {
    Close();
}

bool CTextWriter::Create(const std::filesystem::path& path, Creation creation) {
    Close();
    error = 0;
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC;
    flags |= creation == Creation::Exclusive ? O_EXCL | O_NOFOLLOW : O_TRUNC;
    fd = ::open(path.c_str(), flags, 0666);
    if (fd < 0) {
        error = errno;
        return false;
    }
    buffer.reserve(kWriteChunk);
    return true;
}

bool CTextWriter::Write(std::string_view bytes) {
    if (fd < 0 || error != 0)
        return false;
    buffer.append(bytes);
    return buffer.size() < kWriteChunk || Flush();
}

bool CTextWriter::WriteLine(std::string_view text) {
    return Write(text) && Write("\r\n");
}

// Short writes go on from where they stopped. A write of 0 bytes counts as EIO, or the loop would
// never end. The buffer is emptied even on failure.
bool CTextWriter::Flush() {
    std::size_t done = 0;
    while (error == 0 && done < buffer.size()) {
        ssize_t put = ::write(fd, buffer.data() + done, buffer.size() - done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            error = put < 0 ? errno : EIO;
        else
            done += static_cast<std::size_t>(put);
    }
    buffer.clear();
    return error == 0;
}

bool CTextWriter::Close() {
    if (fd < 0)
        return error == 0;
    Flush();
    // An earlier write error is kept in preference to that of the close.
    if (::close(fd) != 0 && error == 0)
        error = errno;
    fd = -1;
    return error == 0;
}

} // namespace qtx
