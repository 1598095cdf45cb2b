// The live rows of a terminal: when they are drawn again.
#include <gtest/gtest.h>

#include <cstdio>
#include <nlohmann/json.hpp>

#include "runner/boxrows.h"

namespace qtx::test {
namespace {

using nlohmann::json;

// A box waiting for a long operation's answer sends no event; its row still shows the time
// going on, and once every box has its verdict nothing is drawn any more.
TEST(BoxRows, ARunningBoxIsRedrawnEverySecondWithoutEvents) {
    char* text = nullptr;
    std::size_t size = 0;
    std::FILE* terminal = open_memstream(&text, &size);
    ASSERT_NE(terminal, nullptr);
    {
        CBoxRows rows(CBoxRows::Style::Table, false, terminal);
        const std::size_t left = rows.Add("left", "/dev/ttyUSB0");
        const std::size_t right = rows.Add("right", "/dev/ttyUSB1");
        for (const std::size_t box : {left, right})
            rows.Take(box, {{"event", "step"}, {"line", 2}, {"text", "B, 0, FFFF"}});
        rows.Finish(); // drawn: nothing new waits
        const int wait = rows.NextDrawInMs();
        EXPECT_GT(wait, 100) << "no event came, so no redraw at the event pace";
        EXPECT_LE(wait, 1000);

        rows.Take(left, {{"event", "end"}, {"status", 0}, {"verdict", "PASS"}});
        rows.Finish();
        EXPECT_GT(rows.NextDrawInMs(), 0) << "right still runs";
        rows.Take(right, {{"event", "end"}, {"status", 1}, {"verdict", "FAIL"}});
        rows.Finish();
        EXPECT_EQ(rows.NextDrawInMs(), -1);
    }
    std::fclose(terminal);
    std::free(text);
}

// -v shows each line's report in a station on a terminal too, above the rows.
TEST(BoxRows, VerboseRowsShowEachLinesReport) {
    for (const bool verbose : {false, true}) {
        char* text = nullptr;
        std::size_t size = 0;
        std::FILE* terminal = open_memstream(&text, &size);
        ASSERT_NE(terminal, nullptr);
        {
            CBoxRows rows(CBoxRows::Style::Table, verbose, terminal);
            const std::size_t left = rows.Add("left", "/dev/ttyUSB0");
            rows.Take(left, {{"event", "line"},
                             {"line", 2},
                             {"text", "B, 0, FFFF"},
                             {"ok", true},
                             {"report", ">Blank : 0.0 sec.\n *** finished ***\n"}});
            rows.Finish();
        }
        std::fclose(terminal);
        const std::string shown(text, size);
        std::free(text);
        EXPECT_EQ(shown.find("qtxrun: left: line 2 B, 0, FFFF: OK\n"
                             "qtxrun: left:   >Blank : 0.0 sec.\n"
                             "qtxrun: left:    *** finished ***\n") != std::string::npos,
                  verbose)
            << shown;
    }
}

} // namespace
} // namespace qtx::test
