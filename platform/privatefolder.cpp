// A private temporary folder, removed with its contents.
#include "platform/privatefolder.h"

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>

namespace qtx {

CPrivateFolder::CPrivateFolder() {
    std::error_code ignored;
    std::filesystem::path root = std::filesystem::temp_directory_path(ignored);
    if (root.empty())
        root = "/tmp";
    // mkdtemp makes the folder with mode 0700
    std::string name = (root / "qtx-XXXXXX").string();
    if (::mkdtemp(name.data()))
        path = name;
    else
        error = errno;
}

CPrivateFolder::~CPrivateFolder() {
    if (path.empty())
        return;
    // remove_all takes symbolic links themselves, never what they point to
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

} // namespace qtx
