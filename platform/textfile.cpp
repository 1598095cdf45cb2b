// Windows text files: the reader that strips CR, the writer that replaces a file when complete.
#include "platform/textfile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qtx {

CTextLines::CTextLines(std::size_t maxLength, LongLine longLine)
    : maxLength(maxLength), longLine(longLine) {}

CTextLines::~CTextLines() {
    if (fd >= 0)
        ::close(fd);
}

bool CTextLines::Open(const std::filesystem::path& path) {
    error = OpenRegularFile(path, fd);
    return error == 0;
}

bool CTextLines::Next(std::string& line) {
    if (handedBack) {
        handedBack = false;
        line = current;
        return true;
    }
    if (overlong)
        return false;
    bool tooLong = false;
    do {
        if (!ReadRawLine(reading, tooLong))
            return false;
        ++rawLines;
        if (tooLong && longLine == LongLine::End) {
            overlong = true;
            lineNumber = rawLines;
            return false;
        }
    } while (tooLong);
    while (!reading.empty() && reading.back() == '\r')
        reading.pop_back();
    lineNumber = rawLines;
    current.swap(reading);
    line = current;
    return true;
}

bool CTextLines::ReadRawLine(std::string& text, bool& tooLong) {
    text.clear();
    tooLong = false;
    bool any = false;
    while (position < filled || Fill()) {
        any = true;
        const char* start = buffer + position;
        const std::size_t available = filled - position;
        const char* lineEnd = static_cast<const char*>(std::memchr(start, '\n', available));
        const std::size_t length = lineEnd ? static_cast<std::size_t>(lineEnd - start) : available;
        position += lineEnd ? length + 1 : length;
        const std::size_t room = maxLength - text.size();
        tooLong = tooLong || length > room;
        text.append(start, std::min(length, room));
        if (lineEnd || (tooLong && longLine == LongLine::End)) // the rest is never needed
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
    if (temporary.empty())
        Close();
    else
        Abandon(false);
}

bool CTextWriter::Create(const std::filesystem::path& path, Creation creation) {
    Abandon(false); // an unfinished replacement is dropped, never committed
    error = 0;
    if (creation == Creation::Replace && CreateReplacement(path))
        return fd >= 0;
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

// True when a replacement was begun (fd set, or error set when it failed); false when the
// target is no regular file and is to be written directly.
bool CTextWriter::CreateReplacement(const std::filesystem::path& path) {
    std::error_code ec;
    target = std::filesystem::canonical(path, ec); // through every link
    if (ec)
        target = path; // a new file (or a dangling link, which is replaced)
    struct stat old {};
    const bool replacing = ::stat(target.c_str(), &old) == 0;
    if (replacing && !S_ISREG(old.st_mode)) {
        target.clear();
        if (!S_ISDIR(old.st_mode))
            return false;
        error = EISDIR;
        return true;
    }
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        temporary = target;
        temporary.replace_filename("." + target.filename().string() + ".tmp" +
                                   std::to_string(::getpid()) + "." + std::to_string(attempt));
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        error = errno;
        temporary.clear();
        target.clear();
        return true;
    }
    if (replacing) {
        ::fchmod(fd, old.st_mode & 07777);
        if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
            // Only a privileged writer can keep a foreign owner; the content matters more.
        }
    }
    buffer.reserve(kWriteChunk);
    return true;
}

std::filesystem::path CTextWriter::Abandon(bool keepPartial) {
    if (temporary.empty()) {
        Close();
        return {};
    }
    if (fd >= 0) {
        Flush();
        ::close(fd);
        fd = -1;
    }
    std::filesystem::path partial = target;
    partial += ".partial";
    if (!keepPartial || ::rename(temporary.c_str(), partial.c_str()) != 0) {
        ::unlink(temporary.c_str());
        partial.clear();
    }
    temporary.clear();
    target.clear();
    return partial;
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
    if (!temporary.empty() && error == 0 && ::fsync(fd) != 0)
        error = errno;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    fd = -1;
    if (temporary.empty() || error != 0)
        return error == 0;
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        error = errno;
        return false;
    }
    temporary.clear();
    SyncFolderOf(target);
    target.clear();
    return true;
}

} // namespace qtx
