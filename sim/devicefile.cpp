// The emulator's device descriptions (key=value files).
#include "sim/devicefile.h"

#include "sim/hexcodec.h"

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace qtx::sim {

// Takes decimal digits, or 0x and hex digits, without sign or blanks; 010 is ten, as a leading
// zero does not mean octal. On failure value keeps its content.
bool ParseNumber(const std::string& text, std::uint32_t& value) {
    if (text.empty())
        return false;
    bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    std::string digits = hex ? text.substr(2) : text;
    // The length limit keeps strtoull from overflowing. Ten digits can still exceed 32 bits:
    // 4294967296 passes here and is refused by the comparison below.
    if (digits.empty() || digits.size() > (hex ? 8u : 10u))
        return false;
    for (char c : digits)
        if (hex ? HexDigitValue(c) < 0 : (c < '0' || c > '9'))
            return false;
    unsigned long long parsed = std::strtoull(digits.c_str(), nullptr, hex ? 16 : 10);
    if (parsed > 0xFFFFFFFFull)
        return false;
    value = std::uint32_t(parsed);
    return true;
}

namespace {

// The carriage return counts as a blank, so files with CR LF line ends parse the same.
std::string Trim(const std::string& text) {
    std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    std::size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

std::vector<std::string> Words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

// Looks at the first count words only, so callers check the exact number themselves; the block key
// relies on this for its third word. After a failure values may be partly filled.
bool Numbers(const std::vector<std::string>& words, std::size_t count,
             std::vector<std::uint32_t>& values) {
    if (words.size() < count)
        return false;
    values.resize(count);
    for (std::size_t i = 0; i < count; ++i)
        if (!ParseNumber(words[i], values[i]))
            return false;
    return true;
}

using Description = CDeviceDescription;

// The keys of one number: the largest value each takes and where it goes.
const struct {
    const char* key;
    // ApplyKey checks the limit before it calls set, so the narrowing casts in the setters lose no
    // bits.
    std::uint32_t limit;
    void (*set)(Description&, std::uint32_t);
} kNumberKeys[] = {
    {"unit", 0xFF, [](Description& d, std::uint32_t v) { d.unit = std::uint8_t(v); }},
    {"device", 0xFF, [](Description& d, std::uint32_t v) { d.device = std::uint8_t(v); }},
    {"start", 0xFFFFFF, [](Description& d, std::uint32_t v) { d.start = v; }},
    {"end", 0xFFFFFF, [](Description& d, std::uint32_t v) { d.end = v; }},
    {"ram_base", 0xFFFFFF, [](Description& d, std::uint32_t v) { d.ramBase = v; }},
    {"id_address", 0xFFFFFF, [](Description& d, std::uint32_t v) { d.idAddress = v; }},
    {"data_type", 3, [](Description& d, std::uint32_t v) { d.dataType = std::uint8_t(v); }},
    {"erased", 0xFFFF, [](Description& d, std::uint32_t v) { d.erased = std::uint16_t(v); }},
    {"mcu_status", 0xFFFF, [](Description& d, std::uint32_t v) { d.mcuStatus = std::uint16_t(v); }},
};

// One key; false when the value does not fit it.
bool ApplyKey(const std::string& key, const std::string& value, CDeviceDescription& d,
              bool& known) {
    // Stays true for every key handled below, which lets the caller tell a bad value from an
    // unknown key when the result is false.
    known = true;
    std::vector<std::string> words = Words(value);
    std::vector<std::uint32_t> n;
    if (key == "name") {
        d.name = value;
        return !value.empty();
    }
    for (const auto& number : kNumberKeys)
        if (key == number.key) {
            if (words.size() != 1 || !Numbers(words, 1, n) || n[0] > number.limit)
                return false;
            number.set(d, n[0]);
            return true;
        }
    if (key == "block") {
        bool locked = words.size() == 3 && words[2] == "locked";
        // "0x0 0xFFFF locked" gives a locked block; any other third word is refused. Checking the
        // end against the limit covers the start too, which is no higher.
        if (!(words.size() == 2 || locked) || !Numbers(words, 2, n) || n[0] > n[1] ||
            n[1] > 0xFFFFFF)
            return false;
        d.blocks.push_back({n[0], n[1], locked});
        return true;
    }
    // The second number is a length for gap but an end address for boot, which may equal the
    // start. The fields are set before the final test of each, but the caller drops d on failure.
    if (key == "gap" || key == "boot") {
        if (words.size() != 2 || !Numbers(words, 2, n) || n[0] > 0xFFFFFF || n[1] > 0xFFFFFF)
            return false;
        if (key == "gap") {
            d.gapStart = n[0];
            d.gapLength = n[1];
            return n[1] > 0;
        }
        d.hasBoot = true;
        d.bootStart = n[0];
        d.bootEnd = n[1];
        return n[0] <= n[1];
    }
    if (key == "boot_version") {
        d.bootVersion = value;
        return value.size() == 3;
    }
    if (key == "id_code") {
        d.idCode = value;
        for (char& c : d.idCode)
            c = char(std::toupper(static_cast<unsigned char>(c)));
        // Two digits make a byte, so an odd count is refused: 12a is bad, while 12ab is stored as
        // 12AB.
        return !value.empty() && value.size() % 2 == 0 && IsHexText(value);
    }
    if (key == "cell") {
        if (words.size() != 2 || !Numbers(words, 2, n) || n[0] > 0xFFFFFF || n[1] > 0xFFFF)
            return false;
        d.cells[n[0]] = std::uint16_t(n[1]);
        return true;
    }
    if (key == "voltage") {
        char* end = nullptr;
        d.voltage = std::strtod(value.c_str(), &end);
        // The whole value must be consumed, so 3.3V is refused; NaN and infinity fail the range
        // test.
        return !value.empty() && *end == '\0' && d.voltage >= 0 && d.voltage < 100;
    }
    known = false;
    return false;
}

} // namespace

bool ParseDeviceDescription(std::istream& in, CDeviceDescription& description, std::string& error) {
    // Filled apart from description, which changes only when the whole text is valid. Its earlier
    // content is then replaced, not merged.
    CDeviceDescription d;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        line = Trim(line);
        // Only a # at the start of a line makes a comment; after a value it belongs to the value,
        // so "unit=1 # x" is refused for having three words.
        if (line.empty() || line[0] == '#')
            continue;
        std::size_t equals = line.find('=');
        if (equals == std::string::npos) {
            error = "line " + std::to_string(number) + ": expected key=value";
            return false;
        }
        std::string key = Trim(line.substr(0, equals)), value = Trim(line.substr(equals + 1));
        bool known = false;
        if (!ApplyKey(key, value, d, known)) {
            error = "line " + std::to_string(number) +
                    (known ? ": bad value for " + key : ": unknown key " + key);
            return false;
        }
    }
    // Tested after the last line because start and end may come in either order.
    if (d.start > d.end) {
        error = "start lies above end";
        return false;
    }
    description = std::move(d);
    return true;
}

bool LoadDeviceDescription(const std::filesystem::path& path, CDeviceDescription& description,
                           std::string& error) {
    std::ifstream in(path);
    if (!in) {
        error = path.string() + ": cannot be opened";
        return false;
    }
    CDeviceDescription d;
    d.name = path.stem().string();
    if (!ParseDeviceDescription(in, d, error)) {
        error = path.string() + ": " + error;
        return false;
    }
    // The parse replaced the whole description, name included, so the stem is set here. A file
    // that itself says name=generic gets its stem as well.
    if (d.name == "generic")
        d.name = path.stem().string();
    description = std::move(d);
    return true;
}

} // namespace qtx::sim
