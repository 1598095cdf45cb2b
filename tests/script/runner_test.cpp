// Tests of the script runner and script files.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <sys/stat.h>

#include "platform/system.h"
#include "script/scriptfile.h"
#include "scriptfixture.h"
#include "support/badinput.h"

namespace qtx::test {
namespace {

class ScriptRunner : public ScriptOnEmulator {
protected:
    // Replaces the lines only and leaves the caret where it was, so a test that uses Run or Step
    // sets the caret itself.
    void SetText(std::vector<std::string> lines) { text.lines = std::move(lines); }
    // The echoed lines of the log, in order.
    std::vector<std::string> Echoes() const {
        // Takes each log line that starts with ">", without that sign; an echoed blank line comes
        // back as "". Titles such as ">Blank : 0.0 sec." start the same way, so scripts checked
        // with this must not run commands that write one.
        std::vector<std::string> echoes;
        std::istringstream in(user.log);
        for (std::string line; std::getline(in, line);)
            if (!line.empty() && line[0] == '>')
                echoes.push_back(line.substr(1));
        return echoes;
    }
    using Lines = std::vector<std::string>;
};

TEST_F(ScriptRunner, RunStartsAtTheCaretAndRestartAtTheTop) {
    SetText({"TIMEON", "", "  ", "TIMEOFF", "ZZZ", "TIMEON"});
    text.SetCaret(3);
    clock.sleeps.clear();
    runner.Run();
    EXPECT_EQ(Echoes(), (Lines{"TIMEOFF", "ZZZ", "TIMEON"}));
    EXPECT_EQ(user.log, ">TIMEOFF\n>ZZZ\nThe invalid command is appointed.\n\n>TIMEON\n");
    EXPECT_EQ(text.CaretLine(), 6u);
    EXPECT_EQ(clock.sleeps, (std::vector<std::uint32_t>{250, 250}));
    EXPECT_TRUE(user.messages.empty()); // DISREGARD: no message box

    user.log.clear();
    clock.sleeps.clear();
    runner.Restart();
    EXPECT_EQ(Echoes(), (Lines{"TIMEON", "", "  ", "TIMEOFF", "ZZZ", "TIMEON"}));
    EXPECT_EQ(clock.sleeps.size(), 3u); // blank lines do not pause
    EXPECT_FALSE(runner.Running());
}

TEST_F(ScriptRunner, StepFollowsJumpsAndWrapsAtTheEnd) {
    SetText({"TIMEON", "GOTO, END", ":END", "GOTO, nowhere"});
    text.SetCaret(1);
    runner.Step();
    EXPECT_EQ(text.CaretLine(), 2u);
    text.SetCaret(3);
    runner.Step(); // a missing label goes on with the next line, past the end to the top
    EXPECT_EQ(text.CaretLine(), 0u);
    EXPECT_EQ(Echoes(), (Lines{"GOTO, END", "GOTO, nowhere"}));
}

TEST_F(ScriptRunner, LabelsMatchExactlyWithCaseAndBlanks) {
    // A line counts as a label only if ":" is its first character, so " :LOOP" is passed over, and
    // the blank after ":LOOP " belongs to the name: LOOP is found at 3, not at 1 or 2.
    SetText({":loop", ":LOOP ", " :LOOP", ":LOOP", ":", "GOTO, LOOP"});
    // The second argument is what comes back when there is no such label; 9 lies beyond the six
    // lines and cannot be mistaken for a hit.
    EXPECT_EQ(runner.FindLabel("LOOP", 9), 3u);
    EXPECT_EQ(runner.FindLabel("loop", 9), 0u);
    EXPECT_EQ(runner.FindLabel("LOOP ", 9), 1u);
    EXPECT_EQ(runner.FindLabel("", 9), 9u); // a lone ":" is no label
    EXPECT_EQ(runner.FindLabel("Loop", 9), 9u);
}

TEST_F(ScriptRunner, GotoUpLoopsUntilStop) {
    SetText({":TOP", "TIMEOFF", "GOTO, TOP", "TIMEON"});
    // The script never ends by itself. The pump comes ahead of each line, so a stop at the seventh
    // leaves six lines echoed, two full rounds.
    tee.stopAtPump = 7;
    tee.onStop = [&] { runner.Stop(); };
    runner.Restart();
    EXPECT_EQ(Echoes(), (Lines{":TOP", "TIMEOFF", "GOTO, TOP", ":TOP", "TIMEOFF", "GOTO, TOP"}));
    EXPECT_FALSE(runner.Running());
}

TEST_F(ScriptRunner, GotoDownSkipsLines) {
    SetText({"GOTO, END", "ZZZ", ":END", "TIMEOFF"});
    runner.Restart();
    EXPECT_EQ(Echoes(), (Lines{"GOTO, END", ":END", "TIMEOFF"}));
    EXPECT_EQ(doc.device.showTime, 0);
}

TEST_F(ScriptRunner, DetectStopsWithTheMessageAndTheCaretOnTheNextLine) {
    SetText({"OPE MODE DETECT", "RESTART", "TIMEOFF"});
    runner.Restart();
    EXPECT_EQ(Echoes(), (Lines{"OPE MODE DETECT", "RESTART"}));
    ASSERT_EQ(user.messages.size(), 1u);
    EXPECT_EQ(user.messages[0].text, "Command is not executed.");
    EXPECT_EQ(user.messages[0].caption, "Error:");
    EXPECT_EQ(user.messages[0].icon, MessageIcon::Error);
    EXPECT_EQ(text.CaretLine(), 2u);
}

TEST_F(ScriptRunner, DisregardWithErrorRestartGoesOnAtTheSecondLine) {
    SetText({"ERROR RESTART", "TIMEOFF", "ZZZ", "TIMEON"});
    // After a failure the run goes on at index 1, so ERROR RESTART itself is not repeated and
    // TIMEON is never reached. The stop at the eighth pump leaves seven echoes: one for the first
    // line and three rounds of TIMEOFF and ZZZ.
    tee.stopAtPump = 8;
    tee.onStop = [&] { runner.Stop(); };
    runner.Restart();
    EXPECT_EQ(Echoes(),
              (Lines{"ERROR RESTART", "TIMEOFF", "ZZZ", "TIMEOFF", "ZZZ", "TIMEOFF", "ZZZ"}));
    EXPECT_TRUE(user.messages.empty());
}

TEST_F(ScriptRunner, DetectWithErrorRestartShowsEachFailureAndGoesOn) {
    SetText({"OPE MODE DETECT", "ERROR RESTART", "ZZZ"});
    tee.stopAtPump = 6;
    tee.onStop = [&] { runner.Stop(); };
    runner.Restart();
    EXPECT_EQ(Echoes(), (Lines{"OPE MODE DETECT", "ERROR RESTART", "ZZZ", "ERROR RESTART", "ZZZ"}));
    EXPECT_EQ(user.messages.size(), 2u);
}

TEST_F(ScriptRunner, PauseWithEnterGoesOnAndWithEscEnds) {
    SetText({"PAUSE", "TIMEOFF", "PAUSE", "TIMEON"});
    host.keys = {PauseKey::Enter, PauseKey::Escape};
    runner.Restart();
    EXPECT_EQ(Echoes(), (Lines{"PAUSE", "TIMEOFF", "PAUSE"}));
    EXPECT_EQ(host.pauses, 2);
    EXPECT_EQ(doc.device.showTime, 0);
}

TEST_F(ScriptRunner, QuitEndsTheRunBeforeTheNextLine) {
    SetText({"Q", "TIMEOFF"});
    runner.Restart();
    EXPECT_EQ(Echoes(), (Lines{"Q"}));
    EXPECT_TRUE(runner.quitSeen);
}

// The script named on the command line runs once, from its first line.
TEST_F(ScriptRunner, RunOnStartLoadsTheNamedFileOnceAndRestarts) {
    const std::filesystem::path path = programCopy.Path() / "start.pbt";
    std::ofstream(path, std::ios::binary) << "TIMEOFF\r\nTIMEON\r\n";
    text.lines = {"OLD"};
    text.SetCaret(0);
    // Taken by reference and cleared by the call, whether or not the file could be loaded, so a
    // failed start is not tried again.
    bool flag = true;
    EXPECT_TRUE(RunOnStart(flag, path, text, runner));
    EXPECT_FALSE(flag);
    EXPECT_EQ(Echoes(), (Lines{"TIMEOFF", "TIMEON", ""}));
    user.log.clear();
    EXPECT_FALSE(RunOnStart(flag, path, text, runner)) << "only once";
    EXPECT_EQ(user.log, "");

    flag = true;
    EXPECT_FALSE(RunOnStart(flag, programCopy.Path() / "missing.pbt", text, runner));
    EXPECT_FALSE(flag);
    ASSERT_EQ(user.messages.size(), 1u);
    EXPECT_EQ(user.messages[0].caption, "Error:");
    EXPECT_EQ(user.messages[0].text, "No such file or directory");
    EXPECT_EQ(user.log, "") << "nothing runs";
}

TEST_F(ScriptRunner, ExecutedLineSelectsTheStrippedTextAndLongLinesRunAndEchoCut) {
    // "GOTO, " and the label fill the 255 characters read: the tail is neither run nor shown
    const std::string label(249, 'x');
    const std::string comment = "; " + std::string(400, 'c');
    // The label line matches only the cut name. Had the jump used the TAIL as well, it would have
    // found nothing and ZZZ would have been echoed.
    SetText({"   TIMEOFF", "GOTO, " + label + "TAIL", "ZZZ", ":" + label, comment});
    runner.ExecuteLine(0);
    EXPECT_EQ(text.selection.line, 0u);
    EXPECT_EQ(text.selection.column, 3u);
    EXPECT_EQ(text.selection.length, 7u);
    user.log.clear();
    text.SetCaret(1);
    runner.Run();
    EXPECT_EQ(Echoes(), (Lines{"GOTO, " + label, ":" + label, comment.substr(0, 255)}));
}

// ---- files ---------------------------------------------------------------------------

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class ScriptFiles : public ::testing::Test {
protected:
    std::filesystem::path Write(const std::string& name, const std::string& bytes) {
        std::filesystem::path path = folder.Path() / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    CTempDir folder;
};

TEST_F(ScriptFiles, LoadTakesEveryLineEndAlike) {
    using Lines = std::vector<std::string>;
    // Each result ends with an empty line, also when the last line has no line end, and an empty
    // file gives just that one.
    const std::pair<const char*, Lines> cases[] = {
        {"B, 0\nV\n", {"B, 0", "V", ""}}, {"B, 0\r\nV\r\n", {"B, 0", "V", ""}},
        {"B, 0\r\nV", {"B, 0", "V", ""}}, {"", {""}},
        {"A\rB\r", {"A\rB", ""}}, // a CR alone cuts the line only when it is run
    };
    for (const auto& [bytes, expected] : cases) {
        std::vector<std::string> lines;
        std::string error;
        ASSERT_TRUE(LoadScriptFile(Write("a.pbt", bytes), lines, error)) << error;
        EXPECT_EQ(lines, expected) << bytes;
    }
    std::vector<std::string> lines;
    std::string error;
    // The length is given because a plain literal would stop at the NUL; the loader keeps that
    // byte in the line.
    const std::string withNul("A\0B\n", 4);
    ASSERT_TRUE(LoadScriptFile(Write("n.pbt", withNul), lines, error));
    EXPECT_EQ(lines[0], std::string("A\0B", 3));
    EXPECT_FALSE(LoadScriptFile(folder.Path(), lines, error));
    EXPECT_EQ(error, "Is a directory");
    EXPECT_FALSE(LoadScriptFile(folder.Path() / "none.pbt", lines, error));
    EXPECT_EQ(error, "No such file or directory");
}

TEST_F(ScriptFiles, LoadRefusesWhatIsNoRegularFileAndAnEndlessLineAtOnce) {
    std::vector<std::string> lines{"kept"};
    std::string error;
    test::CTempDir odd;
    for (const test::NonRegularFile& bad : test::NonRegularFiles(odd)) {
        EXPECT_FALSE(LoadScriptFile(bad.path, lines, error)) << bad.path;
        EXPECT_EQ(error, SystemErrorText(bad.error)) << bad.path;
    }
    const std::string longest = "; " + std::string(kScriptFileLineLimit - 2, 'x');
    ASSERT_TRUE(LoadScriptFile(Write("edge.pbt", "A\r\n" + longest + "\n"), lines, error));
    EXPECT_EQ(lines[1], longest);
    EXPECT_FALSE(LoadScriptFile(Write("over.pbt", "A\r\n" + longest + "x\r\nB\r\n"), lines, error));
    EXPECT_EQ(error, "Line 2 is longer than 65536 characters.");

    // A line of 1 << 30 bytes could also be refused after reading all of it; the bound of 64 MiB
    // on the memory growth shows that the loader gives up early.
    const auto endless = test::WriteEndlessLine(folder, "endless.pbt", "B, 0, ", 1L << 30);
    ASSERT_FALSE(endless.empty());
    const long grown =
        test::PeakMemoryGrowthMiB([&] { EXPECT_FALSE(LoadScriptFile(endless, lines, error)); });
    EXPECT_LT(grown, 64);
    EXPECT_EQ(error, "Line 1 is longer than 65536 characters.");
    EXPECT_EQ(lines[1], longest) << "the lines of a refused file are not handed out";
}

TEST_F(ScriptFiles, SaveWritesCrLfAndKeepsLongLines) {
    const std::string longLine(400, 'L');
    const std::filesystem::path path = folder.Path() / "s.pbt";
    std::string error;
    // The CR and the 01 bytes are expected to vanish on saving. "\x01" and "C" are two literals
    // because a hex escape takes all hex digits that follow: "\x01C" would be the single character
    // 1C.
    CScriptBuffer text({"B, 0", "V\r", "P\x01",
                        "\x01"
                        "C",
                        longLine});
    ASSERT_TRUE(SaveScriptFile(path, text, error)) << error;
    // CR LF stands between lines, not after the last one. A file that ends with a line end
    // therefore needs an empty last line in the buffer, as in the next case, and loading gives it
    // back.
    EXPECT_EQ(ReadFile(path), "B, 0\r\nV\r\nP\r\nC\r\n" + longLine);
    CScriptBuffer ending({"A", ""});
    ASSERT_TRUE(SaveScriptFile(path, ending, error)) << error;
    EXPECT_EQ(ReadFile(path), "A\r\n");

    std::vector<std::string> lines;
    ASSERT_TRUE(LoadScriptFile(path, lines, error));
    EXPECT_EQ(lines, ending.lines);
    // The script is the only entry left in the folder: a save leaves no helper file behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 1);
}

TEST_F(ScriptFiles, SaveWritesThroughALinkAndKeepsTheMode) {
    const std::filesystem::path real = Write("real.pbt", "OLD\r\n");
    ::chmod(real.c_str(), 0604);
    const std::filesystem::path link = folder.Path() / "link.pbt";
    std::filesystem::create_symlink(real, link);
    std::string error;
    ASSERT_TRUE(SaveScriptFile(link, CScriptBuffer({"NEW"}), error)) << error;
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(ReadFile(real), "NEW");
    struct stat info {};
    ASSERT_EQ(::stat(real.c_str(), &info), 0);
    // The mask drops the file type bits from st_mode. 0604 is an uncommon mode, so a file created
    // anew with ordinary rights would be noticed.
    EXPECT_EQ(info.st_mode & 0777, 0604u);
}

// A save that fails half-way (here: the file-size limit) leaves the old script whole.
TEST_F(ScriptFiles, FailedSaveKeepsTheOldFile) {
    const std::filesystem::path path = Write("old.pbt", "OLD\r\n");
    // 2000 lines of 10 characters with their line ends make about 24000 bytes, well above the
    // limit of 1000.
    CScriptBuffer text(std::vector<std::string>(2000, "B, 0, FFFF"));
    std::string error;
    bool saved_ok = true;
    {
        test::CFileSizeLimit full(1000);
        // The result is only stored here and judged after the block, when the limit is gone and
        // the test's own output cannot run into it.
        saved_ok = SaveScriptFile(path, text, error);
    }
    EXPECT_FALSE(saved_ok);
    EXPECT_EQ(error, "File too large");
    EXPECT_EQ(ReadFile(path), "OLD\r\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 1);
}

TEST_F(ScriptFiles, OpenShowsTheSystemTextUnderError) {
    CScriptedUserPort user;
    CScriptBuffer text({"keep"});
    EXPECT_FALSE(OpenScript(folder.Path() / "none.pbt", text));
    ASSERT_EQ(user.messages.size(), 1u);
    EXPECT_EQ(user.messages[0].text, "No such file or directory");
    EXPECT_EQ(user.messages[0].caption, "Error:");
    // A failed open leaves the buffer as it was.
    EXPECT_EQ(text.lines, (std::vector<std::string>{"keep"}));
}

} // namespace
} // namespace qtx::test
