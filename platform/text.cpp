// Text helpers: trim, case-blind compare, hex and decimal reading, hex formatting.
#include "platform/text.h"

#include <algorithm>

namespace qtx {

namespace {

// Cuts, compares and converts short texts, treating only ASCII letters as having case, whatever
// the locale. Trimming and splitting return views into the caller's text, which must outlive them.
// The number readers take the leading digits and ignore what follows; they differ in how they
// treat spaces, signs and overflow.
char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

int HexDigitValue(char c) {
    return c >= '0' && c <= '9'   ? c - '0'
           : c >= 'a' && c <= 'f' ? c - 'a' + 10
           : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                  : -1;
}

std::string_view TrimStart(std::string_view text, std::string_view set) {
    // Without a character to keep the search gives npos; the minimum turns that into the whole
    // length, so the result is empty.
    text.remove_prefix(std::min(text.find_first_not_of(set), text.size()));
    return text;
}

std::string_view TrimEnd(std::string_view text, std::string_view set) {
    std::size_t last = text.find_last_not_of(set);
    return text.substr(0, last == std::string_view::npos ? 0 : last + 1);
}

std::string_view Trim(std::string_view text, std::string_view set) {
    return TrimEnd(TrimStart(text, set), set);
}

// Empty pieces are kept: "a,,b" gives three pieces, "a," gives two and an empty text gives one
// empty piece.
std::vector<std::string_view> Split(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    for (;;) {
        std::size_t end = text.find(separator);
        pieces.push_back(text.substr(0, end));
        if (end == std::string_view::npos)
            return pieces;
        text.remove_prefix(end + 1);
    }
}

bool EqualNoCase(std::string_view a, std::string_view b) {
    // The sizes are compared first because std::equal reads as many characters from b as a has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return LowerAscii(x) == LowerAscii(y);
           });
}

bool ReadHexNumber(std::string_view text, std::uint32_t& value) {
    text = TrimStart(text);
    // The prefix goes only when a hex digit follows; a bare "0x" is read as the digit 0. "0x1Fz"
    // gives 31.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X') &&
        HexDigitValue(text[2]) >= 0)
        text.remove_prefix(2);
    std::uint32_t number = 0;
    std::size_t digits = 0;
    for (char c : text) {
        int digit = HexDigitValue(c);
        if (digit < 0)
            break;
        // Beyond eight significant digits the upper ones are shifted out: "123456789" gives
        // 0x23456789.
        number = number << 4 | static_cast<std::uint32_t>(digit);
        ++digits;
    }
    if (digits == 0)
        return false;
    value = number;
    return true;
}

// Leading spaces are not skipped, so " 5" fails here, and value is left untouched; DecimalOrZero
// trims first.
bool ReadDecimalNumber(std::string_view text, std::uint32_t& value) {
    std::uint32_t number = 0;
    std::size_t digits = 0;
    for (; digits < text.size() && text[digits] >= '0' && text[digits] <= '9'; ++digits)
        number = number * 10 + static_cast<std::uint32_t>(text[digits] - '0');
    if (digits == 0)
        return false;
    value = number;
    return true;
}

std::uint32_t ReadSignedNumber(std::string_view text, unsigned base) {
    text = TrimStart(text, " \t\n\v\f\r");
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    if (base == 16 && text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X') &&
        HexDigitValue(text[2]) >= 0)
        text.remove_prefix(2);
    std::uint64_t value = 0;
    for (char c : text) {
        const int digit = HexDigitValue(c);
        if (digit < 0 || static_cast<unsigned>(digit) >= base)
            break;
        value = value * base + digit;
        // Too large a number gives the highest value, even after a minus sign. Checking at each
        // digit also keeps the 64-bit product from overflowing.
        if (value > 0xFFFFFFFFu)
            return 0xFFFFFFFFu;
    }
    auto number = static_cast<std::uint32_t>(value);
    // A negative number comes back in two's complement: "-2" gives 0xFFFFFFFE.
    return negative ? 0u - number : number;
}

std::uint32_t HexOrZero(std::string_view text) {
    std::uint32_t value = 0;
    ReadHexNumber(text, value);
    return value;
}

std::uint32_t DecimalOrZero(std::string_view text) {
    std::uint32_t value = 0;
    ReadDecimalNumber(TrimStart(text), value);
    return value;
}

std::string FormatHex(std::uint32_t value, bool upperCase) {
    const char* digits = upperCase ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string text;
    // The body runs at least once, so 0 gives "0"; 0x1A puts down A, then 1 in front of it.
    do {
        text.insert(text.begin(), digits[value & 0xF]);
        value >>= 4;
    } while (value != 0);
    return text;
}

} // namespace qtx
