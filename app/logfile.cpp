// The log's copy in a file between Log on and Log off, each line end written as CR LF.
#include "app/logfile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/system.h"

namespace qtx {

CLogFile::~CLogFile() {
    if (fd >= 0)
        ::close(fd);
}

bool CLogFile::Open(const std::string& newPath, std::string& error) {
    std::string ignored;
    Close(ignored);
    failureShown = false;
    // emptied only once it is known not to be the guarded file
    fd = ::open(newPath.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY, 0644);
    if (fd < 0) {
        error = SystemErrorText(errno);
        return false;
    }
    struct stat info {};
    // Device and inode numbers identify the file itself, so a hard or symbolic link to the guarded
    // script is caught too.
    if (::fstat(fd, &info) == 0 && guarded && std::pair(info.st_dev, info.st_ino) == *guarded) {
        ::close(fd);
        fd = -1;
        error = "the log would overwrite the script being run";
        return false;
    }
    // Only a regular file is emptied; a terminal or pipe has no length to cut.
    if (S_ISREG(info.st_mode) && ::ftruncate(fd, 0) != 0) {
        error = SystemErrorText(errno);
        ::close(fd);
        fd = -1;
        return false;
    }
    path = newPath;
    return true;
}

// Takes effect at the next Open; a log that is already open is not compared again.
bool CLogFile::Guard(const std::filesystem::path& file) {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) {
        guarded.reset();
        return false;
    }
    guarded = std::pair(info.st_dev, info.st_ino);
    return true;
}

bool CLogFile::Close(std::string& error) {
    if (fd < 0)
        return false;
    const int closing = fd;
    // Cleared before the close, so a failing close still ends logging and the descriptor is not
    // closed twice.
    fd = -1;
    path.clear();
    if (::close(closing) != 0) {
        error = SystemErrorText(errno);
        return false;
    }
    return true;
}

// "a\nb" goes out as four bytes. After a failure partway, the part already written stays in the
// file.
bool CLogFile::Append(std::string_view text, std::string& error) {
    if (fd < 0)
        return false;
    buffer.clear();
    for (char c : text) {
        if (c == '\n')
            buffer += '\r';
        buffer += c;
    }
    std::size_t done = 0;
    while (done < buffer.size()) {
        const ssize_t n = ::write(fd, buffer.data() + done, buffer.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write that takes nothing sets no errno, so it is reported as a full disk.
            const int failure = n < 0 ? errno : ENOSPC;
            if (!failureShown)
                error = SystemErrorText(failure);
            failureShown = true;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    // A complete write re-arms the message, so the next failure is shown again.
    failureShown = false;
    return true;
}

} // namespace qtx
