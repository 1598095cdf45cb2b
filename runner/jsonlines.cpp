// JSON Lines files: the events of --json and the appended, synced records of --record.
#include "runner/jsonlines.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/system.h"

namespace qtx {

// Writes JSON objects as lines to a file or standard output and remembers what went wrong. Open
// chooses the descriptor and, for an append file, notes in lineCut whether its last line lacks an
// end; Write acts on that, sends the line made by JsonLine and keeps the first failure. A Write
// before Open, or after one that failed, does nothing.
std::string JsonLine(const nlohmann::json& object) {
    return object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

CJsonLines::~CJsonLines() {
    // Standard output is not owned and stays open.
    if (owned)
        ::close(fd);
}

bool CJsonLines::Open(const std::string& name, Mode mode, std::string& error) {
    path = name;
    sync = mode == Mode::Append;
    if (name == "-") {
        fd = STDOUT_FILENO;
        return true;
    }
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (sync ? O_APPEND : O_TRUNC);
    // Asked before open, because O_CREAT makes the file exist either way.
    const bool created = ::access(name.c_str(), F_OK) != 0;
    fd = ::open(name.c_str(), flags, 0644);
    if (fd < 0) {
        error = SystemErrorText(errno);
        return false;
    }
    owned = true;
    if (sync && created)
        SyncFolderOf(name);
    // an earlier writer cut off in its line (a power cut, a full disk) left it without its
    // end: ours must not become the rest of it
    struct stat status {};
    if (sync && ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0)
        if (const int reader = ::open(name.c_str(), O_RDONLY | O_CLOEXEC); reader >= 0) {
            char last = '\n';
            lineCut = ::pread(reader, &last, 1, status.st_size - 1) == 1 && last != '\n';
            ::close(reader);
        }
    return true;
}

bool CJsonLines::ReaderGone() const {
    // A timeout of 0 only looks and does not wait.
    pollfd pipe{fd, POLLOUT, 0};
    return fd >= 0 && ::poll(&pipe, 1, 0) == 1 && (pipe.revents & POLLERR) != 0;
}

void CJsonLines::Write(const nlohmann::json& object) {
    if (fd < 0)
        return;
    const std::string line = (lineCut ? "\n" : "") + JsonLine(object) + "\n";
    std::size_t done = 0;
    while (done < line.size()) {
        const ssize_t wrote = ::write(fd, line.data() + done, line.size() - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0) {
            // Part of a line is out, or an earlier cut is still not closed: the next Write begins
            // with a line end.
            lineCut = lineCut || done > 0;
            // A write of 0 sets no errno, so ENOSPC gives the reason.
            if (failure.empty())
                failure = SystemErrorText(wrote < 0 ? errno : ENOSPC);
            return;
        }
        done += static_cast<std::size_t>(wrote);
    }
    lineCut = false;
    if (sync && ::fsync(fd) != 0 && failure.empty())
        failure = SystemErrorText(errno);
}

} // namespace qtx
