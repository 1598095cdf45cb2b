// Test support: a temporary folder, removed with its contents.
#include "support/tempdir.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace qtx::test {

// Makes a uniquely named folder with mkdtemp, reads and writes whole files in it as raw bytes, and
// deletes the tree when the object goes.
CTempDir::CTempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qtxtest.XXXXXX").string();
    // mkdtemp replaces the X characters in place, so the buffer must be writable and afterwards
    // holds the real name.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    path = pattern;
}

CTempDir::~CTempDir() {
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(path, ignored);
}

std::filesystem::path CTempDir::Write(const std::string& name, const std::string& bytes) const {
    std::filesystem::path file = path / name;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
    return file;
}

std::string CTempDir::Read(const std::string& name) const {
    std::ifstream in(path / name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace qtx::test
