// Tests of the log file between Log on and Log off.
#include "app/logfile.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/tempdir.h"

namespace qtx {
namespace {

// Follows a log file from Open to Close and checks the bytes on disk and the error texts. Append
// writes through at once and stores each line feed as CR LF. Open, Append and Close report failure
// by returning false, with a text in the caller's string where one is due.
TEST(LogFile, OpenTruncatesAndEveryLineEndIsCrLf) {
    test::CTempDir dir;
    const auto path = dir.Write("old.log", "yesterday's text\r\n").string();
    CLogFile log;
    std::string error;
    ASSERT_TRUE(log.Open(path, error)) << error;
    EXPECT_TRUE(log.Logging());
    EXPECT_EQ(log.Path(), path);
    EXPECT_TRUE(log.Append(">Blank 000000H-00FFFFH\n *** finished ***", error));
    EXPECT_TRUE(log.Append("\n", error));
    // Written at once: the file holds it before the close.
    EXPECT_EQ(dir.Read("old.log"), ">Blank 000000H-00FFFFH\r\n *** finished ***\r\n");
    EXPECT_TRUE(log.Close(error));
    EXPECT_FALSE(log.Logging());
    EXPECT_EQ(log.Path(), "");
    EXPECT_FALSE(log.Close(error)) << "nothing open";
    EXPECT_FALSE(log.Append("late", error));
}

TEST(LogFile, UnwritablePathsFailWithTheSystemText) {
    test::CTempDir dir;
    CLogFile log;
    // The first path is a directory, the second lies in a folder that does not exist.
    for (std::string path : {dir.Path().string(), (dir / "missing" / "x.log").string()}) {
        std::string error;
        EXPECT_FALSE(log.Open(path, error)) << path;
        EXPECT_FALSE(error.empty());
        EXPECT_FALSE(log.Logging());
    }
}

TEST(LogFile, FullDeviceAsksForOneMessageUntilTheNextOpen) {
    // This Linux device opens normally but fails every write for lack of space.
    if (!std::filesystem::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    CLogFile log;
    std::string error;
    ASSERT_TRUE(log.Open("/dev/full", error)) << error;
    EXPECT_FALSE(log.Append("one\n", error));
    EXPECT_EQ(error, "No space left on device");
    for (int i = 0; i < 100; ++i) {
        std::string again;
        EXPECT_FALSE(log.Append("more\n", again));
        EXPECT_EQ(again, "");
    }
    EXPECT_TRUE(log.Logging()) << "logging stays on";
    error.clear();
    // Opening again without Close starts a new log, so the next failure brings its text again.
    ASSERT_TRUE(log.Open("/dev/full", error));
    EXPECT_FALSE(log.Append("after logon\n", error));
    EXPECT_FALSE(error.empty());
}

} // namespace
} // namespace qtx
