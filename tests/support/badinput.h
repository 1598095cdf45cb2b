#pragma once
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/system.h"
#include "support/tempdir.h"

// Inputs a reader must refuse or bound: files that are one endless line, and paths that are
// no regular file. Header-only, for the tests of every layer that reads files.
namespace qtx::test {

// A file of `size` bytes that is a single line: prefix, then NUL bytes up to the size. The
// NULs are a hole, so a gigabyte costs no disk.
inline std::filesystem::path WriteEndlessLine(const CTempDir& dir, const std::string& name,
                                              const std::string& prefix, off_t size) {
    const std::filesystem::path path = dir.Write(name, prefix);
    if (::truncate(path.c_str(), size) != 0)
        return {};
    return path;
}

// How much the process's peak resident memory grew while work ran, in MiB. The peak is
// the kernel's, so a reader that allocates a large line shows even when it frees it again.
template <typename Work> long PeakMemoryGrowthMiB(Work&& work) {
    rusage before{}, after{};
    ::getrusage(RUSAGE_SELF, &before);
    work();
    ::getrusage(RUSAGE_SELF, &after);
    return (after.ru_maxrss - before.ru_maxrss) / 1024; // ru_maxrss is in KiB
}

// Makes every write beyond `bytes` of any file fail with EFBIG ("File too large"), as a full
// disk fails them, until destroyed.
class CFileSizeLimit {
public:
    explicit CFileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved);
        oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~CFileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, oldHandler);
    }
    CFileSizeLimit(const CFileSizeLimit&) = delete;
    CFileSizeLimit& operator=(const CFileSizeLimit&) = delete;

private:
    rlimit saved{};
    void (*oldHandler)(int) = nullptr;
};

struct NonRegularFile {
    std::filesystem::path path;
    int error; // as OpenRegularFile reports it
};

// A FIFO (no writer: an open that blocks would hang the test), a folder and /dev/zero.
inline std::vector<NonRegularFile> NonRegularFiles(const CTempDir& dir) {
    std::filesystem::create_directories(dir / "folder");
    ::mkfifo((dir / "fifo").c_str(), 0600);
    return {{dir / "fifo", kErrorNotRegularFile},
            {dir / "folder", EISDIR},
            {"/dev/zero", kErrorNotRegularFile}};
}

} // namespace qtx::test
