#pragma once
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace qtx {

// A Windows private-profile file: sections and keys match without regard to case, the
// file's order and every line it does not understand are kept, a missing file or entry
// reads as the caller's default, and every write replaces the file atomically.
class CIniFile {
public:
    explicit CIniFile(std::filesystem::path path);

    std::string ReadString(std::string_view section, std::string_view key,
                           std::string_view fallback) const;
    int ReadInt(std::string_view section, std::string_view key, int fallback) const;
    std::vector<std::string> Keys(std::string_view section) const;

    bool WriteString(std::string_view section, std::string_view key, std::string_view value);
    bool WriteInt(std::string_view section, std::string_view key, int value);
    bool RemoveKey(std::string_view section, std::string_view key);
    bool RemoveSection(std::string_view section);

    const std::filesystem::path& Path() const { return path; }
    int LastError() const { return lastError; } // errno of the last failed write

private:
    std::filesystem::path path;
    int lastError = 0;
};

// The user's profile: $XDG_CONFIG_HOME/qtxstudio.ini (default ~/.config).
std::filesystem::path ProfilePath();

} // namespace qtx
