#pragma once
#include <filesystem>
#include <string>

namespace qtx {

// Folder of table files, firmware and MCU information: $QTX_PROGRAM_DIR, else the folder
// of the running executable.
std::filesystem::path ProgramFolder();

// The system's text for a failed call's errno.
std::string SystemErrorText(int error);

// Holds the named single-instance lock until destroyed; the kernel drops it if the
// process dies. The lock file "<name>.lock" lives in $XDG_RUNTIME_DIR, else in the folder
// "qtx-<uid>" (0700, ours alone) under the temp folder.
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

private:
    int fd = -1;
    int lastError = 0;
};

} // namespace qtx
