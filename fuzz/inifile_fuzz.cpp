// The INI store: parse, query, edit, format and read back. The input's first line gives a
// section, a key and a value for the edits; the rest is the file.
#include "support.h"

#include "platform/inifile.h"
#include "platform/text.h"

#include <vector>

namespace {

std::vector<std::string_view> Fields(std::string_view line) {
    std::vector<std::string_view> fields;
    while (fields.size() < 3) {
        std::size_t bar = line.find('|');
        fields.push_back(line.substr(0, bar));
        if (bar == std::string_view::npos)
            break;
        line.remove_prefix(bar + 1);
    }
    while (fields.size() < 3)
        fields.push_back({});
    return fields;
}

// As a profile file is read, a value loses its edge blanks (the Windows functions do the
// same), so only what survives that reads back.
std::string_view Readable(std::string_view value) {
    return qtx::Trim(value, " \t\r\v\f");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qtx;
    std::string_view text = fuzz::Text(data, size);
    std::size_t lineEnd = text.find('\n');
    const std::vector<std::string_view> edit =
        Fields(text.substr(0, lineEnd == std::string_view::npos ? text.size() : lineEnd));
    const std::string_view section = edit[0], key = edit[1], value = edit[2];
    const std::string_view file =
        lineEnd == std::string_view::npos ? std::string_view() : text.substr(lineEnd + 1);

    CIniDocument document = CIniDocument::Parse(file);
    const std::string formatted = document.Format();
    // What it writes reads back as itself.
    QTX_FUZZ_CHECK(CIniDocument::Parse(formatted).Format() == formatted);

    const std::string* found = document.Find(section, key);
    QTX_FUZZ_CHECK(document.ReadString(section, key, "\x01") == (found ? *found : "\x01"));
    document.ReadInt(section, key, -1);
    for (const std::string& name : document.Keys(section))
        QTX_FUZZ_CHECK(document.Find(section, name) != nullptr);

    if (CIniFile::ValidSection(section) && CIniFile::ValidKey(key) && CIniFile::ValidValue(value)) {
        document.Set(section, key, value);
        const std::string* stored = document.Find(section, key);
        QTX_FUZZ_CHECK(stored && Readable(*stored) == Readable(value));
        CIniDocument reread = CIniDocument::Parse(document.Format());
        stored = reread.Find(section, key);
        QTX_FUZZ_CHECK(stored && *stored == Readable(value));

        // The file form: an atomic write, read back from disk.
        CIniFile ini(fuzz::WriteInput("fuzz.ini", file));
        QTX_FUZZ_CHECK(ini.WriteString(section, key, value));
        QTX_FUZZ_CHECK(ini.ReadString(section, key, "\x01") == Readable(value));
        QTX_FUZZ_CHECK(ini.RemoveKey(section, key));
        QTX_FUZZ_CHECK(ini.Read().Find(section, key) == nullptr);
    }
    document.Remove(section, key);
    QTX_FUZZ_CHECK(document.Find(section, key) == nullptr);
    document.RemoveSection(section);
    QTX_FUZZ_CHECK(document.Keys(section).empty());
    return 0;
}
