#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qtx {

// What the table and information files count as blanks.
inline constexpr std::string_view kBlanks = " \t";

// The text without the characters of `set` at its start, its end, or both.
std::string_view TrimStart(std::string_view text, std::string_view set = kBlanks);
std::string_view TrimEnd(std::string_view text, std::string_view set = kBlanks);
std::string_view Trim(std::string_view text, std::string_view set = kBlanks);

// The pieces between the separators: n separators give n + 1 pieces, empty ones included.
std::vector<std::string_view> Split(std::string_view text, char separator);

// Equal but for the case of ASCII letters.
bool EqualNoCase(std::string_view a, std::string_view b);

// The value of a hexadecimal digit of either case; -1 for any other character.
int HexDigitValue(char c);

// Hexadecimal text as the user types it: leading blanks, an optional "0x", digits up to the
// first other character (the last eight count). False, value untouched, when there is no digit.
bool ReadHexNumber(std::string_view text, std::uint32_t& value);
// Decimal digits right at the start of the text up to the first other character, wrapping
// at 32 bits. False, value untouched, when there is no digit.
bool ReadDecimalNumber(std::string_view text, std::uint32_t& value);

// A number as a script line writes it, in base 10 or 16: leading white space, an optional
// sign, in base 16 an optional "0x", digits up to the first other character. No digit reads
// 0, a value past 32 bits reads FFFFFFFFh, and "-" negates modulo 2^32.
std::uint32_t ReadSignedNumber(std::string_view text, unsigned base);

// Number fields of the table and information files: 0 when they hold no number. The decimal
// one skips leading blanks as the hexadecimal one does.
std::uint32_t HexOrZero(std::string_view text);
std::uint32_t DecimalOrZero(std::string_view text);

// "%x" or "%X": hexadecimal without leading zeros.
std::string FormatHex(std::uint32_t value, bool upperCase);

} // namespace qtx
