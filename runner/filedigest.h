#pragma once
#include <cstdint>
#include <filesystem>
#include <string>

namespace qtx {

struct FileDigest {
    std::uintmax_t size = 0;
    std::string sha256; // 64 lower-case hex digits
};

// Reads the file whole; false with error holding the system's text.
bool DigestFile(const std::filesystem::path& path, FileDigest& digest, std::string& error);

} // namespace qtx
