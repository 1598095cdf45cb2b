/*
 * Finds the files that belong to the program and lets one copy at a time hold a named lock. Lookup
 * starts at a folder from the environment or the executable's own, and tries exact names before
 * caseless ones. The lock is a flock on a descriptor kept open for the object's lifetime, so
 * closing it is all the release needed.
 */
#include "platform/system.h"

#include "platform/text.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qtx {
namespace {

namespace fs = std::filesystem;

const char* NonEmptyEnv(const char* name) {
    const char* value = std::getenv(name);
    return value && value[0] ? value : nullptr;
}

// The per-user folder under the temp folder. Someone else may have made it first to
// plant files in it, so it must be a real folder of ours that nobody else can enter.
bool PrivateTempFolder(fs::path& folder, int& error) {
    std::error_code ignored;
    folder = fs::temp_directory_path(ignored) / ("qtx-" + std::to_string(geteuid()));
    // An existing folder is accepted for now; the checks below decide whether it may be used.
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        error = errno;
        return false;
    }
    struct stat info {};
    // lstat looks at a symbolic link itself, so a link to a folder fails the S_ISDIR test.
    if (lstat(folder.c_str(), &info) != 0) {
        error = errno;
        return false;
    }
    // Any permission for group or others is refused: mode 0750 leaves 050 after the mask.
    if (!S_ISDIR(info.st_mode) || info.st_uid != geteuid() || (info.st_mode & 077) != 0) {
        error = EPERM;
        return false;
    }
    return true;
}

} // namespace

// Gives an empty path when the link cannot be read, which makes ProgramFile's results relative to
// the current folder.
fs::path ProgramFolder() {
    if (const char* folder = NonEmptyEnv("QTX_PROGRAM_DIR"))
        return folder;
    std::error_code error;
    fs::path program = fs::read_symlink("/proc/self/exe", error);
    return error ? fs::path() : program.parent_path();
}

fs::path ProgramFile(const fs::path& relative) {
    // relative_path drops a leading slash, which would otherwise make the operator discard the
    // program folder.
    const fs::path exact = ProgramFolder() / relative.relative_path();
    std::error_code error;
    if (fs::exists(exact, error))
        return exact;
    fs::path found = ProgramFolder();
    // Resolves one part at a time, each inside the folder already found, so "Tables/a.bin" can
    // match "TABLES/A.BIN".
    for (const fs::path& part : relative.relative_path()) {
        fs::path match;
        if (fs::exists(found / part, error)) {
            match = found / part;
        } else {
            // An unreadable folder yields no entries here, and the lookup then falls back to the
            // exact path.
            for (const fs::directory_entry& entry : fs::directory_iterator(found, error)) {
                if (EqualNoCase(entry.path().filename().string(), part.string())) {
                    match = entry.path();
                    break;
                }
            }
        }
        if (match.empty())
            return exact;
        found = match;
    }
    return found;
}

std::string SystemErrorText(int error) {
    return std::strerror(error);
}

CInstanceLock::CInstanceLock(const std::string& name) {
    if (const char* runtime = NonEmptyEnv("XDG_RUNTIME_DIR"))
        folder = runtime;
    else if (!PrivateTempFolder(folder, lastError))
        return;
    fs::path file = folder / (name + ".lock");
    int opened = open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (opened < 0) {
        lastError = errno;
        return;
    }
    // LOCK_NB makes a second copy fail at once instead of waiting for the first to end.
    if (flock(opened, LOCK_EX | LOCK_NB) != 0) {
        lastError = errno; // EWOULDBLOCK: another copy holds it
        close(opened);
        return;
    }
    fd = opened;
}

// The lock file stays on disk; its existence means nothing, only the flock on it does.
CInstanceLock::~CInstanceLock() {
    if (fd >= 0)
        close(fd);
}

} // namespace qtx
