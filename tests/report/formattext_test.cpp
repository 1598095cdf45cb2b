// Tests of the typed formatter.
#include "report/formattext.h"
#include "platform/clock.h"

#include <gtest/gtest.h>

namespace qtx {
namespace {

// Checks a formatter that takes a printf-like format and a list of typed values. Matching values
// must print as printf would print them; missing, surplus or mistyped ones must still give a
// defined text. The last test feeds it with the seconds and tenths that ElapsedOf makes from
// milliseconds.
TEST(FormatText, PrintsLikePrintfForTheFormatsInUse) {
    struct Case {
        const char* format;
        std::initializer_list<CFormatArg> values;
        const char* expected;
    };
    const std::string on = "ON";
    // The width is a minimum: 0x12345678 keeps its eight digits under %06X. Precision rounds, so
    // 5.96 with one decimal becomes 6.0.
    const Case cases[] = {
        {" Start address   %06XH", {0xABCu}, " Start address   000ABCH"},
        {"%06XH", {0x12345678u}, "12345678H"},
        {"(%02X)", {0x3}, "(03)"},
        {"%d.%d sec.", {0, 2}, "0.2 sec."},
        {"%d.%d sec.", {12, 7}, "12.7 sec."},
        {"%1.2fV", {5.956}, "5.96V"},
        {"%1.1f", {5.96}, "6.0"},
        {"Ver.%c.%c%c", {'1', '2', '3'}, "Ver.1.23"},
        {"COM%d %dbps", {3, 115200}, "COM3 115200bps"},
        {"%s command : %s", {"Read", on}, "Read command : ON"},
        {"100%% done", {}, "100% done"},
        {"%02d%02dH", {9, 42}, "0942H"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatText(c.format, c.values), c.expected) << c.format;
}

TEST(FormatText, NeverReadsBeyondOrAcrossTheValuesGiven) {
    // Missing values print as zero or empty text, a text where a number belongs as 0 and a
    // number where a text belongs as empty text; an unfinished or unknown conversion stays.
    EXPECT_EQ(FormatText(" Write defect (%02X) (address:%06XH, write:%04XH)", {0x50}),
              " Write defect (50) (address:000000H, write:0000H)");
    // Each conversion uses up its value even when the type does not fit: 7 goes to %s and "x" to
    // %d.
    EXPECT_EQ(FormatText("[%s] [%d]", {7, "x"}), "[] [0]");
    EXPECT_EQ(FormatText("50%", {}), "50%");
    // An unknown conversion is copied as it stands, and %n stores nothing.
    EXPECT_EQ(FormatText("%y and %n", {1, 2}), "%y and %n");
    EXPECT_EQ(FormatText("%d", {1, 2, 3}), "1");
    EXPECT_EQ(FormatText("%5s|%-4d|", {"ab", 7}), "   ab|7   |");
}

TEST(FormatText, ElapsedTimesPrintTheirTenths) {
    struct Case {
        std::uint32_t ms;
        const char* shown;
    };
    // Tenths are cut off, not rounded: 999 ms gives 0.9, and 10900 ms gives 10 seconds and 9
    // tenths.
    const Case cases[] = {{0, "0.0"},    {50, "0.0"},     {200, "0.2"},   {999, "0.9"},
                          {1000, "1.0"}, {10900, "10.9"}, {11100, "11.1"}};
    for (const Case& c : cases) {
        const ElapsedTime elapsed = ElapsedOf(c.ms);
        EXPECT_EQ(FormatText("%d.%d", {elapsed.seconds, elapsed.tenths}), c.shown) << c.ms;
    }
}

} // namespace
} // namespace qtx
