/*
 * Turns INI text into a list of classified lines, answers lookups and edits on that list, and
 * writes it back by replacing the file on disk. ParseLine keeps a line's text beside its parsed
 * name and value, so Format can give back untouched lines as they were, line ends apart. CIniFile
 * holds no content: its reads load and parse the file anew, and its writes go through Update,
 * which loads, edits, formats and then calls ReplaceFile. An existing file that cannot be read
 * stops a write before anything is replaced.
 */
#include "platform/inifile.h"

#include "platform/text.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qtx {

namespace {

// What the profile counts as blanks around names and values.
constexpr std::string_view profileBlanks = " \t\r\v\f";

bool IsBlankLine(std::string_view text) {
    return Trim(text, profileBlanks).empty();
}

bool HasLineBreakOrNul(std::string_view text) {
    // The explicit length 3 keeps the NUL in the search set; built from the bare literal, the view
    // would end before it.
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

bool HasOuterBlanks(std::string_view text) {
    return Trim(text, profileBlanks).size() != text.size();
}

// Whole file into text. A missing file is an empty profile (exists = false); any other
// failure leaves error set, so that a write never replaces a file it could not read.
bool LoadText(const std::filesystem::path& path, std::string& text, bool& exists, int& error) {
    text.clear();
    exists = false;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // ENOTDIR means that a parent in the path is not a folder, so the file cannot exist
        // either.
        if (errno == ENOENT || errno == ENOTDIR)
            return true;
        error = errno;
        return false;
    }
    exists = true;
    char buffer[16384];
    for (;;) {
        ssize_t got = read(fd, buffer, sizeof buffer);
        if (got > 0) {
            text.append(buffer, static_cast<std::size_t>(got));
        } else if (got == 0) {
            break;
        } else if (errno != EINTR) {
            // text may already hold part of the file here, so a caller must not use it after
            // false.
            error = errno;
            close(fd);
            return false;
        }
    }
    close(fd);
    return true;
}

bool WriteAll(int fd, std::string_view data) {
    while (!data.empty()) {
        // write may take fewer bytes than offered; the loop drops what was taken and goes on with
        // the rest. On failure errno is left for the caller.
        ssize_t done = write(fd, data.data(), data.size());
        if (done < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(done));
    }
    return true;
}

// Writes a sibling temporary file and renames it over the target, so that a reader sees
// the old or the new profile and never a half-written one. The target's mode and owner
// are kept; a symbolic link is followed so that the link itself survives.
bool ReplaceFile(const std::filesystem::path& path, std::string_view text, int& error) {
    std::error_code ec;
    std::filesystem::path target = std::filesystem::canonical(path, ec);
    // canonical fails for a file that does not exist yet; a new profile is then created at the
    // path as given.
    if (ec)
        target = path;
    std::filesystem::path folder = target.parent_path();
    if (!folder.empty()) {
        std::filesystem::create_directories(folder, ec);
        if (ec) {
            error = ec.value();
            return false;
        }
    }

    struct stat old {};
    bool replacing = stat(target.c_str(), &old) == 0;

    std::filesystem::path temporary;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        // The temporary file sits in the target's own folder because rename cannot cross file
        // systems. For qtxstudio.ini and process 42 the first name is .qtxstudio.ini.tmp42.0.
        temporary = target;
        std::string name(1, '.');
        name += target.filename().string();
        name += ".tmp";
        name += std::to_string(getpid());
        name += '.';
        name += std::to_string(attempt);
        temporary.replace_filename(name);
        // O_EXCL refuses a name that is already there, such as a leftover of an earlier run, and
        // the next attempt number is tried. Any other error ends the loop at once.
        fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        error = errno;
        return false;
    }
    if (replacing) {
        // The mode given to open is cut by the umask, so the old permission bits have to be set
        // explicitly.
        fchmod(fd, old.st_mode & 07777);
        if (fchown(fd, old.st_uid, old.st_gid) != 0) {
            // Only a privileged writer can keep a foreign owner; the content matters more.
        }
    }
    // The data is flushed before the rename, so that after a crash the profile's name does not
    // stand for content that never reached the disk.
    bool written = WriteAll(fd, text) && fsync(fd) == 0;
    if (!written)
        error = errno;
    // close runs in either case, but its error counts only if writing succeeded; otherwise the
    // earlier errno, already saved, would be overwritten.
    if (close(fd) != 0 && written) {
        written = false;
        error = errno;
    }
    if (written && rename(temporary.c_str(), target.c_str()) != 0) {
        written = false;
        error = errno;
    }
    if (!written) {
        unlink(temporary.c_str());
        return false;
    }
    // Flushing the folder makes the rename itself durable. Its failure is not reported, since the
    // new profile is already in place.
    int folderFd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        fsync(folderFd);
        close(folderFd);
    }
    return true;
}

} // namespace

// ---- CIniDocument

CIniDocument::Line CIniDocument::ParseLine(std::string text) {
    Line line;
    std::string_view rest = TrimStart(text, profileBlanks);
    if (!rest.empty() && rest.front() == '[') {
        // The last bracket closes the name: "[a]b] x" is section "a]b" and the rest is ignored.
        // Without a closing bracket the line stays Other, even if it contains "=".
        std::size_t close = rest.rfind(']');
        if (close != std::string_view::npos) {
            line.kind = Kind::Section;
            line.name = Trim(rest.substr(1, close - 1), profileBlanks);
        }
    } else if (!rest.empty() && rest.front() != ';') {
        // The first "=" separates, so "a=b=c" is key "a" with value "b=c". A line without "=" or
        // with nothing before it stays Other.
        std::size_t equals = rest.find('=');
        std::string_view key = Trim(rest.substr(0, equals), profileBlanks);
        if (equals != std::string_view::npos && !key.empty()) {
            line.kind = Kind::Entry;
            line.name = key;
            std::string_view value = Trim(rest.substr(equals + 1), profileBlanks);
            line.value = value.substr(0, value.find('\0')); // C strings end there
        }
    }
    // rest, key and value are views into text, so it may be moved only after name and value have
    // been copied out.
    line.text = std::move(text);
    return line;
}

CIniDocument CIniDocument::Parse(std::string_view text) {
    CIniDocument document;
    document.lines.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) +
                           1);
    // A final line end adds no empty line: "a\nb" and "a\nb\n" both give two lines, and Format
    // writes both as "a\nb\n".
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        // Every trailing CR goes, not only the one of a CR LF end: a kept one would lose
        // one more on each write and read, so a rewritten file would not read as itself.
        while (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        document.lines.push_back(ParseLine(std::string(line)));
    }
    return document;
}

std::string CIniDocument::Format() const {
    std::string text;
    for (const Line& line : lines) {
        text += line.text;
        text += '\n';
    }
    return text;
}

std::vector<bool> CIniDocument::Membership(std::string_view section) const {
    // Sections that share a name count as one. For "[A]", "x=1", "[B]", "[a]" and the name "a" the
    // result is true, true, false, true. Lines above the first header belong to no section.
    std::vector<bool> member(lines.size());
    bool inSection = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].kind == Kind::Section)
            inSection = EqualNoCase(lines[i].name, section);
        member[i] = inSection;
    }
    return member;
}

std::size_t CIniDocument::FindEntry(std::string_view section, std::string_view key) const {
    std::vector<bool> member = Membership(section);
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (member[i] && lines[i].kind == Kind::Entry && EqualNoCase(lines[i].name, key))
            return i;
    return lines.size();
}

const std::string* CIniDocument::Find(std::string_view section, std::string_view key) const {
    std::size_t at = FindEntry(section, key);
    // The pointer leads into lines and holds only until the document is changed or destroyed. An
    // entry with an empty value gives a pointer to an empty string, not nullptr.
    return at < lines.size() ? &lines[at].value : nullptr;
}

std::string CIniDocument::ReadString(std::string_view section, std::string_view key,
                                     std::string_view fallback) const {
    const std::string* value = Find(section, key);
    return value ? *value : std::string(fallback);
}

int CIniDocument::ReadInt(std::string_view section, std::string_view key, int fallback) const {
    const std::string* text = Find(section, key);
    if (!text)
        return fallback;
    std::string_view digits = *text;
    bool negative = false;
    if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    std::uint32_t number = 0;
    if (!ReadDecimalNumber(digits, number))
        return fallback;
    // Unsigned negation wraps without overflow: for 5, 0u - 5 is 4294967291, which converts to -5.
    return static_cast<int>(negative ? 0u - number : number);
}

std::vector<std::string> CIniDocument::Keys(std::string_view section) const {
    std::vector<bool> member = Membership(section);
    std::vector<std::string> keys;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& name = lines[i].name;
        // A repeated key is listed once, at its first place and in its first spelling, which is
        // also the entry Find returns.
        if (member[i] && lines[i].kind == Kind::Entry &&
            std::none_of(keys.begin(), keys.end(),
                         [&](const std::string& known) { return EqualNoCase(known, name); }))
            keys.push_back(name);
    }
    return keys;
}

// Nothing is checked here. A caller that edits through Update has to test its strings with the
// Valid functions first, because a line end in a value would read back as two lines.
void CIniDocument::Set(std::string_view section, std::string_view key, std::string_view value) {
    if (std::size_t at = FindEntry(section, key); at < lines.size()) {
        lines[at].value = value;
        // The line is rebuilt from the parsed name, so indentation and blanks around "=" go:
        // "Speed = 1" set to 2 becomes "Speed=2".
        lines[at].text = lines[at].name + "=" + lines[at].value;
        return;
    }

    // Parsing the new line gives it the same kind, name and value that a later read of the file
    // would.
    Line entry = ParseLine(std::string(key) + "=" + std::string(value));
    // If several sections share the name, a new key goes into the first.
    auto header = std::find_if(lines.begin(), lines.end(), [&](const Line& line) {
        return line.kind == Kind::Section && EqualNoCase(line.name, section);
    });
    if (header == lines.end()) {
        // One blank line sets a new section off, unless the document is empty or already ends in a
        // blank line.
        if (!lines.empty() && !IsBlankLine(lines.back().text))
            lines.push_back(Line{});
        std::string headerText(1, '[');
        headerText += section;
        headerText += ']';
        lines.push_back(ParseLine(std::move(headerText)));
        lines.push_back(std::move(entry));
        return;
    }
    // With "[A]", "x=1", "", "[B]" end starts at index 3 and steps back to 2, so the entry lands
    // right after "x=1". The test against header stops the walk in a section that holds only blank
    // lines.
    auto end = std::find_if(header + 1, lines.end(),
                            [](const Line& line) { return line.kind == Kind::Section; });
    // Behind the section's last line, before the blank lines that separate it from the next.
    while (end - 1 != header && IsBlankLine((end - 1)->text))
        --end;
    lines.insert(end, std::move(entry));
}

// drop needs one element per line, as Membership returns it.
void CIniDocument::EraseLines(const std::vector<bool>& drop) {
    std::vector<Line> kept;
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (!drop[i])
            kept.push_back(std::move(lines[i]));
    lines = std::move(kept);
}

void CIniDocument::Remove(std::string_view section, std::string_view key) {
    std::vector<bool> drop = Membership(section);
    // Duplicates go too, in every section of that name. If only the first went, the next one would
    // become the value that Find returns.
    for (std::size_t i = 0; i < lines.size(); ++i)
        drop[i] = drop[i] && lines[i].kind == Kind::Entry && EqualNoCase(lines[i].name, key);
    EraseLines(drop);
}

void CIniDocument::RemoveSection(std::string_view section) {
    // Membership includes headers, comments and blank lines, so these leave with the entries.
    EraseLines(Membership(section));
}

// ---- CIniFile

CIniFile::CIniFile(std::filesystem::path path) : path(std::move(path)) {}

bool CIniFile::ValidSection(std::string_view section) {
    // ParseLine trims names, so one with outer blanks would be stored but not found again under
    // the same spelling.
    return !section.empty() && !HasLineBreakOrNul(section) && !HasOuterBlanks(section) &&
           section.find(']') == std::string_view::npos;
}

bool CIniFile::ValidKey(std::string_view key) {
    // A leading "[" would read back as a header and a leading ";" as a comment, while "=" would
    // cut the key short.
    return !key.empty() && !HasLineBreakOrNul(key) && !HasOuterBlanks(key) &&
           key.find('=') == std::string_view::npos && key.front() != '[' && key.front() != ';';
}

bool CIniFile::ValidValue(std::string_view value) {
    // Outer blanks are accepted, but ParseLine trims them when the file is next read.
    return !HasLineBreakOrNul(value);
}

CIniDocument CIniFile::Read() const {
    std::string text;
    bool exists = false;
    int error = 0;
    // A failed load gives an empty document and drops the error; LastError stays as the last
    // failed write left it.
    if (!LoadText(path, text, exists, error))
        return {};
    return CIniDocument::Parse(text);
}

std::string CIniFile::ReadString(std::string_view section, std::string_view key,
                                 std::string_view fallback) const {
    return Read().ReadString(section, key, fallback);
}

int CIniFile::ReadInt(std::string_view section, std::string_view key, int fallback) const {
    return Read().ReadInt(section, key, fallback);
}

std::vector<std::string> CIniFile::Keys(std::string_view section) const {
    return Read().Keys(section);
}

bool CIniFile::Update(const std::function<bool(CIniDocument&)>& edit) {
    std::string old;
    bool exists = false;
    if (!LoadText(path, old, exists, lastError))
        return false;
    CIniDocument document = CIniDocument::Parse(old);
    // The edit works on a copy in memory, so refusing leaves the file untouched.
    if (!edit(document)) {
        lastError = EINVAL;
        return false;
    }
    std::string text = document.Format();
    // Unchanged text is not written again, but a missing file is created even if the result is
    // empty. A file with CR LF ends differs from its formatted text and is therefore rewritten
    // with LF, even when the edit changed nothing.
    if (exists && text == old)
        return true;
    return ReplaceFile(path, text, lastError);
}

bool CIniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
    return Update([&](CIniDocument& document) {
        // The test sits inside the edit so that Update turns a refusal into EINVAL. The file is
        // loaded first, so an unreadable file reports its own error instead.
        if (!ValidSection(section) || !ValidKey(key) || !ValidValue(value))
            return false;
        document.Set(section, key, value);
        return true;
    });
}

bool CIniFile::WriteInt(std::string_view section, std::string_view key, int value) {
    return WriteString(section, key, std::to_string(value));
}

bool CIniFile::RemoveKey(std::string_view section, std::string_view key) {
    return Update([&](CIniDocument& document) {
        // Removing a key that is not there still succeeds.
        document.Remove(section, key);
        return true;
    });
}

bool CIniFile::RemoveSection(std::string_view section) {
    return Update([&](CIniDocument& document) {
        document.RemoveSection(section);
        return true;
    });
}

std::filesystem::path ProfilePath() {
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    if (configHome && configHome[0] == '/') // relative values are to be ignored
        return std::filesystem::path(configHome) / "qtxstudio.ini";
    std::filesystem::path home;
    // The user database is asked only when HOME is unset or empty. If that gives nothing either,
    // home stays empty and the result is a path relative to the working directory.
    if (const char* value = std::getenv("HOME"); value && value[0])
        home = value;
    else if (const passwd* user = getpwuid(getuid()); user && user->pw_dir)
        home = user->pw_dir;
    return home / ".config" / "qtxstudio.ini";
}

} // namespace qtx
