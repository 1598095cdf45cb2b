#pragma once
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qtx {

// The text of a private-profile file held in memory. Lines it does not understand
// (comments, junk, lines without "=") are kept verbatim and in place; sections and keys
// match without regard to ASCII case; a name that occurs twice is searched in file order.
class CIniDocument {
public:
    // Reads LF and CR LF line ends, a missing final line end, NUL bytes and any other bytes.
    static CIniDocument Parse(std::string_view text);
    // Every line ends with LF.
    std::string Format() const;
    // One more line as read, without its line end.
    void AppendLine(std::string text);

    // The value of the first matching entry, nullptr when there is none.
    const std::string* Find(std::string_view section, std::string_view key) const;
    std::string ReadString(std::string_view section, std::string_view key,
                           std::string_view fallback) const;
    // The leading decimal number of the value (optional sign, 32-bit wrap-around as the
    // Windows function); the fallback when the entry is missing or holds no number.
    int ReadInt(std::string_view section, std::string_view key, int fallback) const;
    std::vector<std::string> Keys(std::string_view section) const;

    // Replaces the first matching entry in place, keeping its key's spelling; a new key goes
    // to the end of its section, a new section to the end of the document.
    void Set(std::string_view section, std::string_view key, std::string_view value);
    void Remove(std::string_view section, std::string_view key);
    void RemoveSection(std::string_view section);

private:
    enum class Kind { Other, Section, Entry };
    struct Line {
        Kind kind = Kind::Other;
        std::string text; // as read or as formatted
        std::string name; // section name or key
        std::string value;
    };
    static Line ParseLine(std::string text);
    // For every line: whether it lies in a section of that name (its header included).
    std::vector<bool> Membership(std::string_view section) const;
    // Index of the first matching entry, or the number of lines.
    std::size_t FindEntry(std::string_view section, std::string_view key) const;
    void EraseLines(const std::vector<bool>& drop);

    std::vector<Line> lines;
};

// A Windows private-profile file: sections and keys match without regard to case, the
// file's order and every line it does not understand are kept, a missing file or entry
// reads as the caller's default, and every write replaces the file atomically.
class CIniFile {
public:
    explicit CIniFile(std::filesystem::path path);

    // The whole file at once, for several reads; empty when missing or unreadable.
    CIniDocument Read() const;
    // Why the file cannot be read (not a regular file, no permission); 0 when it can or
    // when it is missing.
    int ReadError() const;
    std::string ReadString(std::string_view section, std::string_view key,
                           std::string_view fallback) const;
    int ReadInt(std::string_view section, std::string_view key, int fallback) const;
    std::vector<std::string> Keys(std::string_view section) const;

    // Names and values that would change the file's structure (a line end, a NUL; "=" or
    // "[" at the start of a key; "]" in a section name) are refused with EINVAL.
    bool WriteString(std::string_view section, std::string_view key, std::string_view value);
    bool WriteInt(std::string_view section, std::string_view key, int value);
    bool RemoveKey(std::string_view section, std::string_view key);
    bool RemoveSection(std::string_view section);

    // Several changes in one atomic replacement: edit gets the current content and returns
    // false to refuse (nothing is written, EINVAL).
    bool Update(const std::function<bool(CIniDocument&)>& edit);

    // Reads the file once now; from then on reads and writes use that copy and the file is
    // never written again (a run that must leave the profile as it found it).
    void HoldInMemory();

    const std::filesystem::path& Path() const { return path; }
    int LastError() const { return lastError; } // errno of the last failed write

    // True when the text can be stored as that part of an entry.
    static bool ValidSection(std::string_view section);
    static bool ValidKey(std::string_view key);
    static bool ValidValue(std::string_view value);

private:
    std::filesystem::path path;
    int lastError = 0;
    std::optional<CIniDocument> held;
};

// The user's profile: $XDG_CONFIG_HOME/qtxstudio.ini (default ~/.config).
std::filesystem::path ProfilePath();

} // namespace qtx
