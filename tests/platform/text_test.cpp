// Tests of the text helpers.
#include <gtest/gtest.h>

#include <optional>
#include <tuple>

#include "platform/text.h"

namespace qtx {
namespace {

TEST(ReadHexNumber, ReadsAsTheUserTypesIt) {
    // No value means that no number is read. Otherwise reading stops at the first character that
    // is no digit, and too many digits keep the low 32 bits: 123456789 gives 0x23456789.
    const std::pair<const char*, std::optional<std::uint32_t>> cases[] = {
        {"FFF0", 0xFFF0},     {"0x1a", 0x1A},
        {" 12G", 0x12},       {"0x", 0},
        {"", std::nullopt},   {"G1", std::nullopt},
        {"-1", std::nullopt}, {"123456789", 0x23456789},
        {"\t0X1F", 0x1F},     {"0xG", 0},
        {"0x 1", 0},          {"1 2", 1},
        {"abcdef", 0xABCDEF}, {"FFFFFFFF", 0xFFFFFFFF},
        {"  ", std::nullopt}, {"+1", std::nullopt},
        {"x1", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        // A value no case expects, to show that a failed read leaves the caller's variable as it
        // was.
        const std::uint32_t untouched = 0xDEADBEEF;
        std::uint32_t value = untouched;
        EXPECT_EQ(ReadHexNumber(text, value), expected.has_value()) << text;
        EXPECT_EQ(value, expected.value_or(untouched)) << text;
        EXPECT_EQ(HexOrZero(text), expected.value_or(0)) << text;
    }
}

// The plain reader takes digits right at the start; the field reader skips blanks first.
TEST(ReadDecimalNumber, DigitsAtTheStartFieldsAfterBlanks) {
    // Text, result of the plain reader, result of the field reader. 4294967296 is 2^32: it wraps
    // to 0 yet counts as read.
    const std::tuple<const char*, std::optional<std::uint32_t>, std::uint32_t> cases[] = {
        {"50", 50, 50},          {"5.0", 5, 5},         {" \t7x", std::nullopt, 7},
        {"-1", std::nullopt, 0}, {"", std::nullopt, 0}, {"4294967296", 0, 0},
    };
    for (const auto& [text, plain, field] : cases) {
        std::uint32_t value = 99;
        EXPECT_EQ(ReadDecimalNumber(text, value), plain.has_value()) << text;
        EXPECT_EQ(value, plain.value_or(99)) << text;
        EXPECT_EQ(DecimalOrZero(text), field) << text;
    }
}

TEST(Trim, TakesOnlyTheCharactersOfTheSet) {
    EXPECT_EQ(Trim("\t a b \t"), "a b");
    // The default set holds the blank and the tab but not CR, so the CR stays.
    EXPECT_EQ(Trim(" \r"), "\r");
    EXPECT_EQ(Trim(" \r\v ", " \t\r\v\f"), "");
    EXPECT_EQ(TrimStart(" a "), "a ");
    EXPECT_EQ(TrimEnd("x \r \r", " \t\r"), "x");
    EXPECT_EQ(TrimEnd("   "), "");
}

TEST(EqualNoCase, FoldsAsciiLettersOnly) {
    EXPECT_TRUE(EqualNoCase("Erase Comm.", "ERASE comm."));
    // These bytes differ by 0x20, as do "@" and "`" below. Folding by that bit alone would wrongly
    // match both pairs.
    EXPECT_FALSE(EqualNoCase("\xC4", "\xE4"));
    EXPECT_FALSE(EqualNoCase("@", "`"));
    EXPECT_FALSE(EqualNoCase("ab", "abc"));
}

TEST(FormatHex, NoLeadingZerosInEitherCase) {
    EXPECT_EQ(FormatHex(0, true), "0");
    EXPECT_EQ(FormatHex(0xFFFFFFFF, false), "ffffffff");
    EXPECT_EQ(FormatHex(0xA0B, true), "A0B");
}

TEST(ReadSignedNumber, ScriptArgumentsInBothBases) {
    struct Case {
        const char* text;
        unsigned base;
        // Too large a number gives 0xFFFFFFFF here, where ReadHexNumber wraps. A minus gives the
        // two's complement, so -10 in base 16 is 0xFFFFFFF0. Leading zeros do not count as
        // overflow: 00000000012 is 0x12.
        std::uint32_t value;
    } cases[] = {
        {"1ffff", 16, 0x1FFFF},
        {"1234h", 16, 0x1234},
        {"  0x1F", 16, 0x1F},
        {"0X1f", 16, 0x1F},
        {"", 16, 0},
        {"zz", 16, 0},
        {"-1", 16, 0xFFFFFFFF},
        {"-10", 16, 0xFFFFFFF0},
        {"+20", 16, 0x20},
        {"123456789", 16, 0xFFFFFFFF},
        {"FFFFFFFF", 16, 0xFFFFFFFF},
        {"00000000012", 16, 0x12},
        {"0x", 16, 0},
        {"115200", 10, 115200},
        {"5x", 10, 5},
        {"4294967296", 10, 0xFFFFFFFF},
        {"-1", 10, 0xFFFFFFFF},
        {"0x10", 10, 0},
        {"\t 7", 10, 7},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadSignedNumber(c.text, c.base), c.value) << c.text << " base " << c.base;
}

} // namespace
} // namespace qtx
