#pragma once
#include <filesystem>

namespace qtx {

// A folder of our own for the files an operation needs only while it runs: made with mode
// 0700 under $TMPDIR (else the system's temporary folder), so that no other user can put,
// read or link a file in it, and removed with its contents by the destructor on every path
// out of the operation.
class CPrivateFolder {
public:
    CPrivateFolder();
    ~CPrivateFolder();
    CPrivateFolder(const CPrivateFolder&) = delete;
    CPrivateFolder& operator=(const CPrivateFolder&) = delete;

    // False with Error() set when the folder could not be made.
    bool Made() const { return !path.empty(); }
    int Error() const { return error; }
    const std::filesystem::path& Path() const { return path; }
    std::filesystem::path operator/(const char* name) const { return path / name; }

private:
    std::filesystem::path path;
    int error = 0;
};

} // namespace qtx
