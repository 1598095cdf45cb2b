// The live rows of a terminal: when they are drawn again, what they show above them.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "runner/boxrows.h"

namespace qtx::test {
namespace {

using nlohmann::json;

// What the rows write, kept in memory.
class CScreen {
public:
    CScreen() : file(open_memstream(&text, &size)) {}
    ~CScreen() {
        if (file)
            std::fclose(file);
        std::free(text);
    }
    CScreen(const CScreen&) = delete;
    CScreen& operator=(const CScreen&) = delete;
    std::string Text() {
        std::fflush(file);
        return std::string(text, size);
    }

    char* text = nullptr;
    std::size_t size = 0;
    std::FILE* file;
};

// A box waiting for a long operation's answer sends no event; its row still shows the time
// going on, and once every box has its verdict nothing is drawn any more.
TEST(BoxRows, ARunningBoxIsRedrawnEverySecondWithoutEvents) {
    CScreen screen;
    ASSERT_NE(screen.file, nullptr);
    CBoxRows rows(CBoxRows::Style::Table, false, screen.file);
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

// -v shows each line's report in a station on a terminal too, above the rows.
TEST(BoxRows, VerboseRowsShowEachLinesReport) {
    for (const bool verbose : {false, true}) {
        CScreen screen;
        ASSERT_NE(screen.file, nullptr);
        CBoxRows rows(CBoxRows::Style::Table, verbose, screen.file);
        const std::size_t left = rows.Add("left", "/dev/ttyUSB0");
        rows.Take(left, {{"event", "line"},
                         {"line", 2},
                         {"text", "B, 0, FFFF"},
                         {"ok", true},
                         {"report", ">Blank : 0.0 sec.\n *** finished ***\n"}});
        rows.Finish();
        const std::string shown = screen.Text();
        EXPECT_EQ(shown.find("qtxrun: left: line 2 B, 0, FFFF: OK\n"
                             "qtxrun: left:   >Blank : 0.0 sec.\n"
                             "qtxrun: left:    *** finished ***\n") != std::string::npos,
                  verbose)
            << shown;
    }
}

} // namespace
} // namespace qtx::test
