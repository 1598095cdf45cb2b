// Tests of qtxrun's command line.
#include <gtest/gtest.h>

#include "runner/options.h"
#include "support/tempdir.h"

namespace qtx::test {
namespace {

// Feeds argument lists straight to ParseRunOptions, with no qtxrun process started, and checks the
// RunOptions that come back or the error text. Parsed expects a list to be accepted and Refusal
// expects it to be turned down. Both use EXPECT, so a wrong outcome fails the test but still hands
// its value back to the caller's own checks. The test about the record file is the one that works
// on real files.
RunOptions Parsed(const std::vector<std::string>& arguments) {
    RunOptions options;
    std::string error;
    EXPECT_TRUE(ParseRunOptions(arguments, options, error)) << error;
    return options;
}

std::string Refusal(const std::vector<std::string>& arguments) {
    RunOptions options;
    std::string error;
    EXPECT_FALSE(ParseRunOptions(arguments, options, error));
    return error;
}

TEST(RunOptions, ValuesFollowAsTheNextArgumentOrAfterAnEqualsSign) {
    const RunOptions spaced = Parsed({"--port", "3", "--log", "a.log", "s.pbt"});
    EXPECT_EQ(spaced.port, "3");
    EXPECT_EQ(spaced.log, "a.log");
    EXPECT_EQ(spaced.script, "s.pbt");
    const RunOptions joined = Parsed({"s.pbt", "--port=/dev/serial/by-id/usb-x", "--log=b.log"});
    EXPECT_EQ(joined.port, "/dev/serial/by-id/usb-x") << "options after the script count too";
    EXPECT_EQ(joined.log, "b.log");
    EXPECT_EQ(joined.script, "s.pbt");
}

TEST(RunOptions, DoubleDashEndsTheOptions) {
    const RunOptions options = Parsed({"--check", "--", "--help"});
    EXPECT_TRUE(options.check);
    EXPECT_FALSE(options.help);
    EXPECT_EQ(options.script, "--help");
}

TEST(RunOptions, HelpAndVersionNeedNoScript) {
    EXPECT_TRUE(Parsed({"-h"}).help);
    EXPECT_TRUE(Parsed({"--help"}).help);
    EXPECT_TRUE(Parsed({"--version"}).version);
}

TEST(RunOptions, WrongCommandLinesSayWhatIsWrong) {
    // Each refusal is compared as a whole, so a new wording in the parser needs the same change
    // here.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{}, "no script named"},
        {{"a.pbt", "b.pbt"}, "one script only"},
        {{"--port"}, "--port needs a value (PORT)"},
        {{"--port", "7", "a.pbt"}, "--port needs a number from 1 to 6 or a device path"},
        {{"--port=", "a.pbt"}, "--port needs a number from 1 to 6 or a device path"},
        {{"--port", "ttyUSB0", "a.pbt"}, "--port needs a number from 1 to 6 or a device path"},
        {{"--log=", "a.pbt"}, "--log needs a file name"},
        {{"--bogus", "a.pbt"}, "unknown option --bogus"},
        {{"--bogus=1", "a.pbt"}, "unknown option --bogus"},
        {{"-x", "a.pbt"}, "unknown option -x"},
        {{"--check=1", "a.pbt"}, "--check takes no value"},
        {{"--json", "r.jsonl", "--record", "./r.jsonl", "a.pbt"},
         "--json would empty the --record file ./r.jsonl"},
    };
    // The empty list has no first argument to name the case by, hence the empty string.
    for (const auto& [arguments, error] : cases)
        EXPECT_EQ(Refusal(arguments), error) << (arguments.empty() ? "" : arguments[0]);
}

TEST(RunOptions, EventsNeverGoIntoTheRecordFileWhateverNameLeadsToIt) {
    CTempDir dir;
    const std::string records = dir.Write("records.jsonl", "{}\n").string();
    // The two names differ as text, so only the file they lead to can give the clash away.
    std::filesystem::create_symlink(records, dir / "events.jsonl");
    EXPECT_EQ(Refusal({"--record", records, "--json", (dir / "events.jsonl").string(), "a.pbt"}),
              "--json would empty the --record file " + records);
    // The records must outlive the refusal: opening the link for writing events would have emptied
    // them.
    EXPECT_EQ(dir.Read("records.jsonl"), "{}\n");
    // not a regular file: nothing a run could empty
    Parsed({"--json", "/dev/full", "--record", "/dev/full", "a.pbt"});
    // A file of its own for the events is accepted, though it does not exist yet.
    Parsed({"--json", (dir / "other.jsonl").string(), "--record", records, "a.pbt"});
}

TEST(RunOptions, TheHelpNamesEveryOption) {
    const std::string usage = RunUsage();
    for (const char* option : {"  --port PORT ", "  --log FILE ", "  --check ", "  -h, --help ",
                               "  --version ", "Exit status"})
        EXPECT_NE(usage.find(option), std::string::npos) << option << "\n" << usage;
}

} // namespace
} // namespace qtx::test
