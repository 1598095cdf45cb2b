// The INI store with private-profile semantics, written atomically.
#include "platform/inifile.h"

#include "platform/text.h"
#include "platform/textfile.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <pwd.h>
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

// Far beyond any entry the programs write; a longer line is unreadable and skipped, so
// that memory follows this limit and never the file.
constexpr std::size_t kProfileLineLimit = 64 * 1024;

// The whole file, line by line. A missing file is an empty profile (exists = false); any
// other failure (a FIFO or a device instead of a file among them) leaves error set, so
// that a write never replaces a file it could not read.
bool LoadDocument(const std::filesystem::path& path, CIniDocument& document, bool& exists,
                  int& error) {
    document = {};
    exists = false;
    CTextLines lines(kProfileLineLimit, CTextLines::LongLine::Skip);
    if (!lines.Open(path)) {
        if (lines.Error() == ENOENT || lines.Error() == ENOTDIR)
            return true;
        error = lines.Error();
        return false;
    }
    exists = true;
    for (std::string line; lines.Next(line);)
        document.AppendLine(std::move(line));
    if (lines.Error() != 0) {
        error = lines.Error();
        document = {};
        return false;
    }
    return true;
}

// The old or the new profile and never a half-written one for every reader; the folder is
// made when missing.
bool ReplaceFile(const std::filesystem::path& path, std::string_view text, int& error) {
    std::error_code ec;
    std::filesystem::path target = std::filesystem::canonical(path, ec);
    const std::filesystem::path folder = (ec ? path : target).parent_path();
    if (!folder.empty()) {
        std::filesystem::create_directories(folder, ec);
        if (ec) {
            error = ec.value();
            return false;
        }
    }
    CTextWriter out;
    if (out.Create(path, CTextWriter::Creation::Replace) && out.Write(text) && out.Close())
        return true;
    error = out.Error();
    return false;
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
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        // Every trailing CR goes, not only the one of a CR LF end: a kept one would lose
        // one more on each write and read, so a rewritten file would not read as itself.
        while (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        document.AppendLine(std::string(line));
    }
    return document;
}

void CIniDocument::AppendLine(std::string text) {
    lines.push_back(ParseLine(std::move(text)));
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

void CIniFile::HoldInMemory() {
    held = Read();
}

CIniDocument CIniFile::Read() const {
    if (held)
        return *held;
    CIniDocument document;
    bool exists = false;
    int error = 0;
    LoadDocument(path, document, exists, error);
    return document;
}

int CIniFile::ReadError() const {
    if (held)
        return 0;
    CIniDocument document;
    bool exists = false;
    int error = 0;
    LoadDocument(path, document, exists, error);
    return error;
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
    if (held) {
        CIniDocument document = *held;
        if (!edit(document)) {
            lastError = EINVAL;
            return false;
        }
        held = std::move(document);
        return true;
    }
    CIniDocument document;
    bool exists = false;
    if (!LoadDocument(path, document, exists, lastError))
        return false;
    const std::string old = document.Format();
    if (!edit(document)) {
        lastError = EINVAL;
        return false;
    }
    std::string text = document.Format();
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
