// System services: error texts, the program folder and its files, regular files, temporary folder.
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

// Finds the folder of the maker's files and the files in it, opens and syncs files, and holds a
// named lock for a running program. CurrentProgramFolderRoots gathers the candidate folders,
// ChooseProgramFolder picks one, and ProgramFile resolves a name inside it; the choice is made
// anew on each call, so a changed environment or folder shows at once. The lock file lives in the
// session's runtime folder or, failing that, in a per-user temporary folder that is checked before
// use. The environment variables read here count as unset when empty.
const char* NonEmptyEnv(const char* name) {
    const char* value = std::getenv(name);
    return value && value[0] ? value : nullptr;
}

// The per-user folder under the temp folder. Someone else may have made it first to
// plant files in it, so it must be a real folder of ours that nobody else can enter.
bool PrivateTempFolder(fs::path& folder, int& error) {
    std::error_code ignored;
    folder = fs::temp_directory_path(ignored) / ("qtx-" + std::to_string(geteuid()));
    // An existing folder is no failure yet; the checks below decide whether it can be used.
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        error = errno;
        return false;
    }
    struct stat info {};
    // lstat and not stat: a symbolic link must show as a link and be refused, not be judged by its
    // target.
    if (lstat(folder.c_str(), &info) != 0) {
        error = errno;
        return false;
    }
    // 077 covers all group and other bits: mode 0700 passes, 0750 is refused.
    if (!S_ISDIR(info.st_mode) || info.st_uid != geteuid() || (info.st_mode & 077) != 0) {
        error = EPERM;
        return false;
    }
    return true;
}

// A build folder or a portable copy keeps the maker's files beside the program: table files,
// firmware files or the FirmWare folder, named in whatever case Windows left them.
bool HoldsMakersFiles(const fs::path& folder) {
    std::error_code error;
    // A folder that cannot be opened yields no entries and so counts as holding none of the files.
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        const std::string extension = entry.path().extension().string();
        if (EqualNoCase(name, "FirmWare") || EqualNoCase(extension, ".tbl") ||
            EqualNoCase(extension, ".hex"))
            return true;
    }
    return false;
}

} // namespace

ProgramFolderRoots CurrentProgramFolderRoots() {
    ProgramFolderRoots roots;
    if (const char* folder = NonEmptyEnv(kProgramFolderVariable))
        roots.named = folder;
    std::error_code error;
    // The link leads to the running binary itself, even when it was started through PATH or a
    // symbolic link. If it cannot be read, executable stays empty and ChooseProgramFolder passes
    // over it.
    fs::path program = fs::read_symlink("/proc/self/exe", error);
    if (!error)
        roots.executable = program.parent_path();
    roots.system = kSystemProgramFolder;
    return roots;
}

ProgramFolderChoice ChooseProgramFolder(const ProgramFolderRoots& roots) {
    // A named folder wins without a look at its contents, so a wrong name is not replaced by a
    // later candidate.
    if (!roots.named.empty())
        return {roots.named, ProgramFolderSource::Named};
    if (!roots.executable.empty() && HoldsMakersFiles(roots.executable))
        return {roots.executable, ProgramFolderSource::Executable};
    return {roots.system, ProgramFolderSource::System};
}

fs::path ProgramFolder() {
    return ChooseProgramFolder(CurrentProgramFolderRoots()).folder;
}

std::string MissingProgramFileAdvice(const ProgramFolderRoots& roots) {
    // Chosen again from the same roots, so that the advice can say why this folder is the one in
    // use.
    const ProgramFolderChoice choice = ChooseProgramFolder(roots);
    const std::string folder = choice.folder.string();
    const std::string variable = kProgramFolderVariable;
    const std::string files =
        "the programmer maker's files (the tables, the FirmWare folder, MCU information, boot "
        "and map files, qtxstudio.conf), which come with the programmer, not with this program";
    switch (choice.source) {
    case ProgramFolderSource::Named:
        return "The program folder is " + folder + ", named by " + variable + ". It holds " +
               files + ": copy them there, or set " + variable + " to the folder that holds them.";
    case ProgramFolderSource::Executable:
        return "The program folder is " + folder + ", the program's own, since it holds some of " +
               files + ". Copy the missing ones there, or name another folder in " + variable + ".";
    case ProgramFolderSource::System:
        break;
    }
    return "The program folder is " + folder + ": " + variable +
           " is not set and the program's own folder (" + roots.executable.string() +
           ") holds none of " + files + ". Copy them into " + folder +
           " for every user of this computer, or name the folder that holds them in " + variable +
           ".";
}

// Tries the name as given, then walks it part by part ignoring case: "FirmWare/a.hex" finds
// "firmware/A.HEX" and returns the spelling on disk. If a part has no match, the exact path comes
// back although nothing is there, so the caller must expect its open to fail.
fs::path ProgramFile(const fs::path& relative) {
    fs::path found = ProgramFolder();
    // relative_path drops a leading slash; joined as it is, an absolute path would replace the
    // program folder.
    const fs::path exact = found / relative.relative_path();
    std::error_code error;
    if (fs::exists(exact, error))
        return exact;
    for (const fs::path& part : relative.relative_path()) {
        fs::path match;
        if (fs::exists(found / part, error)) {
            match = found / part;
        } else {
            // Reached only when the exact spelling is absent. Of several entries that differ in
            // case alone, the first one the directory yields is taken, in no set order.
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
    return error == kErrorNotRegularFile ? "Not a regular file" : std::strerror(error);
}

// Syncing a file does not cover its entry in the folder, so a file just created or renamed needs
// this to last through a crash. Failures are not reported.
void SyncFolderOf(const fs::path& file) {
    const fs::path folder = file.parent_path();
    const int fd =
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Returns 0 with fd open and the caller's to close, or an error code with fd at -1.
int OpenRegularFile(const fs::path& path, int& fd) {
    // O_NONBLOCK: a FIFO opens at once instead of waiting for a writer, and is then refused.
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return errno;
    struct stat info {};
    // The type is read from the open descriptor, so it belongs to the very file the caller will
    // read even if the path changes meanwhile. A folder can be opened read-only, hence its own
    // test.
    const int error = ::fstat(fd, &info) != 0  ? errno
                      : S_ISDIR(info.st_mode)  ? EISDIR
                      : !S_ISREG(info.st_mode) ? kErrorNotRegularFile
                                               : 0;
    if (error != 0) {
        ::close(fd);
        fd = -1;
    }
    return error;
}

CInstanceLock::CInstanceLock(const std::string& name) {
    // A runtime folder that is named but missing (a session without one) is as good as none.
    const char* runtime = NonEmptyEnv("XDG_RUNTIME_DIR");
    std::error_code ignored;
    if (runtime && fs::is_directory(runtime, ignored))
        folder = runtime;
    else if (!PrivateTempFolder(folder, lastError))
        return;
    fs::path file = folder / (name + ".lock");
    // The file may be left from an earlier run: what counts is the lock on it, not that it exists.
    int opened = open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (opened < 0) {
        lastError = errno;
        return;
    }
    if (flock(opened, LOCK_EX | LOCK_NB) != 0) {
        lastError = errno; // EWOULDBLOCK: another copy holds it
        close(opened);
        return;
    }
    // Stored only once the lock is held; the failing returns above leave no descriptor open.
    fd = opened;
}

CInstanceLock::~CInstanceLock() {
    // Closing gives up the lock. The file stays, since removing it could let two programs lock
    // different files under one name.
    if (fd >= 0)
        close(fd);
}

} // namespace qtx
