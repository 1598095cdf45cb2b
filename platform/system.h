#pragma once
#include <filesystem>
#include <string>

namespace qtx {

// The program folder holds the programmer maker's files: the tables, FirmWare/, MCU
// information, boot and map files, qtxstudio.conf. They never come with the program, and an
// installed program's own folder belongs to the package manager, so the folder is the first
// of: the one named by QTX_PROGRAM_DIR, the executable's own folder when it holds such files
// (a build or a portable copy), the administrator's copy in /etc/qtxstudio.
struct ProgramFolderRoots {
    std::filesystem::path named;      // $QTX_PROGRAM_DIR; empty when unset
    std::filesystem::path executable; // the running program's folder
    std::filesystem::path system;     // the administrator's copy
};
enum class ProgramFolderSource { Named, Executable, System };
struct ProgramFolderChoice {
    std::filesystem::path folder;
    ProgramFolderSource source;
};

inline constexpr const char* kProgramFolderVariable = "QTX_PROGRAM_DIR";
inline constexpr const char* kSystemProgramFolder = "/etc/qtxstudio";

ProgramFolderRoots CurrentProgramFolderRoots();
ProgramFolderChoice ChooseProgramFolder(const ProgramFolderRoots& roots);
std::filesystem::path ProgramFolder(); // of the current roots

// What to tell a user whose program folder lacks a file: which folder was searched and why,
// whose files belong there and how to point the program at them. The caller's own message
// (such as "... was not found.") goes before it.
std::string MissingProgramFileAdvice(const ProgramFolderRoots& roots);

// A file of the program folder named as the tables and the programs name it. The files
// come from Windows installations, where names match whatever their case, so a part that
// does not exist exactly is looked up without regard to case; when nothing matches, the
// exact path is returned and opening it reports the missing file.
std::filesystem::path ProgramFile(const std::filesystem::path& relative);

// The error of a file that is opened for reading but is neither a regular file nor a folder
// (a FIFO, a device, a socket): no errno says it, so it lies outside their range.
constexpr int kErrorNotRegularFile = -1;

// The system's text for a failed call's errno (or kErrorNotRegularFile).
std::string SystemErrorText(int error);

// Puts the folder of file on the disk, after a name in it was made or changed: only then
// does the name outlast a power cut.
void SyncFolderOf(const std::filesystem::path& file);

// Opens a regular file for reading without blocking; 0 with fd set, else the error (EISDIR
// for a folder, kErrorNotRegularFile) with fd -1. Every file the program reads comes here.
int OpenRegularFile(const std::filesystem::path& path, int& fd);

// Holds the named single-instance lock until destroyed; the kernel drops it if the
// process dies. The lock file "<name>.lock" lives in $XDG_RUNTIME_DIR when that folder
// exists, else in the folder "qtx-<uid>" (0700, ours alone) under the temp folder.
class CInstanceLock {
public:
    explicit CInstanceLock(const std::string& name);
    ~CInstanceLock();
    CInstanceLock(const CInstanceLock&) = delete;
    CInstanceLock& operator=(const CInstanceLock&) = delete;

    bool Held() const { return fd >= 0; } // false: another copy runs (or the lock failed)
    // EWOULDBLOCK when another copy holds the lock; EPERM when the per-user folder is not
    // private; otherwise the errno of the failing call.
    int LastError() const { return lastError; }
    // Where the lock file is (or was to be) made, for the message that explains a failure.
    const std::filesystem::path& Folder() const { return folder; }

private:
    std::filesystem::path folder;
    int fd = -1;
    int lastError = 0;
};

} // namespace qtx
