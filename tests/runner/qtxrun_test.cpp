// Tests of qtxrun as a program against the emulator.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/system.h"
#include "platform/version.h"
#include "runnertest.h"
#include "support/badinput.h"
#include "support/frames.h"
#include "support/savedprofile.h"
#include "support/scopedenv.h"
#include "support/ser2net.h"
#include "support/tempdir.h"

// Runs the qtxrun program as a child process against emulated boxes and judges it from outside: by
// exit status, standard output, standard error, the files it leaves and the requests the box
// recorded. A test sets up its box, writes a script, then either runs it to the end or starts it,
// waits for a sign of progress and interferes with a signal, a key or a killed server. The
// statuses expected are 0 for success, 1 for failed lines, 2 for unusable arguments or files, 3
// for a failed start, 4 for a stopped run and 5 for output that could not be written.
extern char** environ;

namespace qtx::test {
namespace {

// The script mixes indentation, lower case and CR LF ends; the log must echo each line as written,
// without its CR. Three lines are written, but the empty one after the last line end is run too,
// which gives the lone > and the count of 4.
TEST_F(Qtxrun, ACleanScriptLogsOnStandardOutputAndSucceeds) {
    CBox box(dir, "com1", "kv310.sim");
    EXPECT_EQ(Run({Script("TIMEOFF\r\n  b, 800, 8ff\r\n; done\r\n")}), 0) << Err();
    EXPECT_EQ(Out().rfind(">Environment Setting", 0), 0u) << "the start-up report first\n" << Out();
    EXPECT_EQ(ScriptLog(">TIMEOFF"), ">TIMEOFF\n"
                                     ">  b, 800, 8ff\n"
                                     ">Blank : 0.0 sec.\n"
                                     " Start address   000800H\n"
                                     " End address     0008FFH\n"
                                     " *** finished ***\n\n"
                                     ">; done\n"
                                     ">\n");
    EXPECT_EQ(Summary(), "qtxrun: OK: 4 lines run, none failed");
    const std::vector<std::string> requests = box.Requests();
    ASSERT_FALSE(requests.empty());
    // The last request on record is the one that matters: whatever speed a run used, it has to
    // leave the box at the speed the next run expects to find.
    EXPECT_EQ(requests.back(), Listed(0x31, "01020002")) << "back at 9600 8N2";
}

TEST_F(Qtxrun, AFailingLineGivesOneAndIsNamedInTheSummary) {
    CBox box(dir, "com1", "kv310.sim");
    EXPECT_EQ(Run({Script("TIMEOFF\nZZZ\nB, 0, 0, 1\nTIMEON")}), 1) << Err();
    EXPECT_EQ(ScriptLog(">TIMEOFF"), ">TIMEOFF\n"
                                     ">ZZZ\nThe invalid command is appointed.\n\n"
                                     ">B, 0, 0, 1\nArgument is unjust.\n\n"
                                     ">TIMEON\n"
                                     ">\n");
    EXPECT_EQ(Summary(), "qtxrun: FAILED: 5 lines run, 2 failed (lines 2, 3)");
}

// A line run again by a loop counts again, also in the list of failed lines.
TEST_F(Qtxrun, TheSummaryCountsEveryRunOfALine) {
    CBox box(dir, "com1", "kv310.sim");
    const std::string keys = dir.Write("keys", "\n\x1B\n").string();
    EXPECT_EQ(Run({Script(":LOOP\nZZZ\nPAUSE\nGOTO, LOOP\n")}, keys), 1) << Err();
    EXPECT_EQ(Summary(), "qtxrun: FAILED: 7 lines run, 2 failed (lines 2, 2)");
}

TEST_F(Qtxrun, ALogThatCannotBeWrittenGivesFive) {
    CBox box(dir, "com1", "kv310.sim");
    // Started directly so that standard output can be /dev/full, a device that takes the open and
    // then fails every write with "No space left on device".
    CProcess run(QTXRUN_PATH, {Script("TIMEOFF\n")},
                 {{"QTX_COM1", box.link.string()},
                  {"QTX_PROGRAM_DIR", QTX_DATA_DIR},
                  {"XDG_CONFIG_HOME", configHome.Path().string()}},
                 "/dev/null", "/dev/full", dir / "run.err");
    // The script itself succeeded, so 5 stands for the lost log alone. Both messages are expected
    // on standard error: the result of the lines first, the log's failure last.
    EXPECT_EQ(run.Wait(), 5) << Err();
    EXPECT_NE(Err().find("qtxrun: OK: 2 lines run, none failed\n"), std::string::npos)
        << "the lines themselves ran\n"
        << Err();
    EXPECT_EQ(Summary(), "qtxrun: the log could not be written completely: standard output: No "
                         "space left on device");
}

TEST_F(Qtxrun, EventsAndARecordThatCannotBeWrittenGiveFiveAndAreNamed) {
    CBox box(dir, "com1", "kv310.sim");
    // Both options may name the same device, as it is not a regular file that one could empty for
    // the other. The failure shows up only in writing, so the lines run first and the status is 5.
    EXPECT_EQ(Run({"--json", "/dev/full", "--record", "/dev/full", Script("TIMEOFF\n")}), 5)
        << Err();
    EXPECT_NE(Err().find("qtxrun: OK: 2 lines run, none failed\n"), std::string::npos) << Err();
    EXPECT_EQ(Summary(),
              "qtxrun: the file /dev/full could not be written: No space left on device");
    // A record file that cannot even be opened is a different case: the run ends with 2, and the
    // error is all that standard error holds, with no summary of lines.
    EXPECT_EQ(Run({"--record", (dir / "none" / "r").string(), Script("TIMEOFF\n")}), 2);
    EXPECT_EQ(Err(),
              "qtxrun: Error: " + (dir / "none" / "r").string() + ": No such file or directory\n");
}

TEST_F(Qtxrun, DetectModeShowsTheErrorOnStandardErrorAndStops) {
    CBox box(dir, "com1", "kv310.sim");
    // With OPE MODE DETECT in force the failure of RESTART ends the script. The count stops at 2
    // and TIMEON never reaches the log, unlike in a run without this mode, where the lines after a
    // failed one still run.
    EXPECT_EQ(Run({Script("OPE MODE DETECT\nRESTART\nTIMEON\n")}), 1) << Err();
    EXPECT_NE(Err().find("qtxrun: Error: Command is not executed.\n"), std::string::npos) << Err();
    EXPECT_EQ(Summary(), "qtxrun: FAILED: 2 lines run, 1 failed (line 2)");
    EXPECT_EQ(Out().find(">TIMEON"), std::string::npos);
}

// A first run on a profile that names no port says how to name one, and that way works.
TEST_F(Qtxrun, AFreshProfileWithoutAPortSaysHowToNameOne) {
    CBox box(dir, "com1", "kv310.sim");
    const CTempDir fresh;
    // An empty configuration directory takes the place of the fixture's, so neither a port nor a
    // speed is saved. The second run below uses the same directory and gets both from its options.
    const std::map<std::string, std::string> profile{{"XDG_CONFIG_HOME", fresh.Path().string()}};
    EXPECT_EQ(Run({Script("TIMEOFF\n")}, "/dev/null", profile), 3) << Err();
    EXPECT_EQ(Err(), "qtxrun: the environment names no port (COM1 to COM6): choose the device, "
                     "the port and the speed in qtxstudio first, or name the port and the speed "
                     "with --port and --baud\n");
    // The box is up and reachable, so an empty list of requests shows that the run did not simply
    // fall back to COM1.
    EXPECT_TRUE(box.Requests().empty());
    EXPECT_EQ(Run({"--port", "1", "--baud", "9600", Script("TIMEOFF\n")}, "/dev/null", profile), 0)
        << Err();
}

TEST_F(Qtxrun, AMissingPortEndsTheStartWithThreeAndNothingSent) {
    // This box sits on COM1 while the run is told to use COM2, so a run that strayed to the wrong
    // port would show up in its requests.
    CBox box(dir, "com1", "kv310.sim");
    EXPECT_EQ(Run({"--port", "2", Script("B, 800, 8FF\n")}, "/dev/null",
                  {{"QTX_COM2", (dir / "no-such-port").string()}}),
              3)
        << Err();
    EXPECT_EQ(Err(), "qtxrun: the port COM2 (" + (dir / "no-such-port").string() +
                         ") cannot be opened: No such file or directory\n")
        << "the port's failure once, in its own words";
    EXPECT_TRUE(box.Requests().empty());
}

// The port's exclusive open keeps a second run off a box that one run holds: it ends at
// the start and sends nothing, and the first run goes on undisturbed.
TEST_F(Qtxrun, APortThatAnotherRunHoldsGivesThreeAndNothingSent) {
    CBox box(dir, "com1", "kv310.sim");
    const std::filesystem::path keys = dir / "keys";
    // A FIFO as the keyboard lets the test decide when the first run may leave PAUSE, so the port
    // stays held for as long as the second run needs.
    ASSERT_EQ(mkfifo(keys.c_str(), 0600), 0);
    const int keyboard = open(keys.c_str(), O_RDWR); // a writer, so the reader never sees its end
    ASSERT_GE(keyboard, 0);
    CProcess holder = Start({Script("PAUSE\nTIMEON\n")}, keys.string(), {}, "holder");
    // The prompt shows that the holder has its port open and is waiting. Starting the second run
    // earlier would leave it to chance which of the two gets the port.
    ASSERT_TRUE(Shows(" Push Enter key!", "holder")) << dir.Read("holder.err");
    // Counted while the holder waits at PAUSE, so the box is quiet and a higher count after the
    // second run can only be that run's doing.
    const std::size_t requests = box.Requests().size();

    EXPECT_EQ(Run({Script("B, 800, 8FF\n")}), 3) << Err();
    EXPECT_EQ(Summary(), "qtxrun: the port COM1 (" + box.link.string() +
                             ") cannot be opened: Device or resource busy; held by process " +
                             std::to_string(holder.pid) + " (qtxrun)")
        << Err();
    EXPECT_EQ(box.Requests().size(), requests) << "the second run sent something";

    // One empty line releases PAUSE. The holder then has to run TIMEON and end with 0, which shows
    // that the refused open did its connection no harm.
    ASSERT_EQ(write(keyboard, "\n", 1), 1);
    EXPECT_EQ(holder.Wait(), 0) << dir.Read("holder.err");
    close(keyboard);
    EXPECT_NE(dir.Read("holder.out").find(">TIMEON\n"), std::string::npos);
}

TEST_F(Qtxrun, APortNamedForTheRunStaysOutOfTheProfile) {
    CBox box(dir, "com2", "kv310.sim");
    // The run saves one thing and must not save another: T writes its new speed to the profile,
    // yet the port given by --port must not go along with it. CommPort therefore still reads 1
    // after a run on port 2.
    EXPECT_EQ(Run({"--port", "2", Script("T, 2, , , , 1\n")}, "/dev/null",
                  {{"QTX_COM2", box.link.string()}}),
              0)
        << Err();
    const std::string profile = configHome.Read("qtxstudio.ini");
    EXPECT_NE(profile.find("CommPort=1\n"), std::string::npos) << profile;
    EXPECT_NE(profile.find("BaudRate=19200\n"), std::string::npos) << "T's default flag\n"
                                                                   << profile;
}

// No person is there for a dialog: the start ends with 3 and says why.
TEST_F(Qtxrun, AStartThatNeedsADialogGivesThree) {
    CBox box(dir, "com1", "kx120b.sim");
    {
        // WriteSavedProfile runs in the test's own process, not in qtxrun, so the variable has to
        // be set here for the profile to land in the directory that the run will read.
        CScopedEnv xdg{"XDG_CONFIG_HOME", configHome.Path().c_str()};
        ASSERT_TRUE(WriteSavedProfile(0x12, 0x02)); // KX-120B asks for its password
    }
    EXPECT_EQ(Run({Script("B, 0, FF\n")}), 3) << Err();
    EXPECT_NE(Err().find("qtxrun: the device asks for its password, which only a terminal can "
                         "give\n"),
              std::string::npos)
        << Err();
    // The script's first line must be absent from the log: the run ends before any line is read
    // out, not at the first command that needs the device.
    EXPECT_EQ(Out().find(">B, 0, FF"), std::string::npos) << Out();

    std::filesystem::remove(configHome / "qtxstudio.ini"); // no device chosen yet, no port
    EXPECT_EQ(Run({Script("B, 0, FF\n")}), 3) << Err();
    EXPECT_EQ(Out().find(">B, 0, FF"), std::string::npos) << Out();
}

TEST_F(Qtxrun, PauseWithItsInputClosedStopsWithFour) {
    CBox box(dir, "com1", "kv310.sim");
    EXPECT_EQ(Run({Script("TIMEOFF\nPAUSE\nTIMEON\n")}), 4) << Err();
    EXPECT_EQ(ScriptLog(">TIMEOFF"), ">TIMEOFF\n>PAUSE\n Push Enter key!\n\n");
    EXPECT_EQ(Summary(), "qtxrun: STOPPED after line 2: end of input at PAUSE");
}

TEST_F(Qtxrun, PauseTakesALineToGoOnAndAnEscapeLineToEnd) {
    CBox box(dir, "com1", "kv310.sim");
    // Same keys as in the loop test above: an empty line, then an Escape on a line of its own.
    const std::string keys = dir.Write("keys", "\n\x1B\n").string();
    EXPECT_EQ(Run({Script("PAUSE\nPAUSE\nZZZ\n")}, keys), 0) << Err();
    EXPECT_EQ(ScriptLog(">PAUSE"), ">PAUSE\n Push Enter key!\n\n>PAUSE\n Push Enter key!\n\n");
    EXPECT_EQ(Summary(), "qtxrun: OK: 2 lines run, none failed");
}

TEST_F(Qtxrun, SigtermEndsALoopAndTheBoxIsSetBackTo9600) {
    CBox box(dir, "com1", "kv310.sim");
    CProcess run = Start({Script(":LOOP\nTIMEOFF\nGOTO, LOOP\n")});
    // Waits for :LOOP to come up again after GOTO, so the signal meets a script that is really
    // looping and would not end by itself.
    ASSERT_TRUE(Shows(">GOTO, LOOP\n>:LOOP")) << Out() << Err();
    kill(run.pid, SIGTERM);
    EXPECT_EQ(run.Wait(), 4) << Err();
    // The signal can land on any line of the loop, so the line number is left open and only the
    // text around it is checked.
    EXPECT_EQ(Summary().rfind("qtxrun: STOPPED after line ", 0), 0u) << Err();
    EXPECT_NE(Summary().find(": SIGTERM"), std::string::npos) << Err();
    const std::vector<std::string> requests = box.Requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back(), Listed(0x31, "01020002"));
}

// The dump reads 128 cells a chunk in two requests, each answered late, so a signal lands
// mid-range.
TEST_F(Qtxrun, SigintCancelsARunningDumpAfterItsChunkAndTheBoxIsSetBackTo9600) {
    // Request 24 is the one that reads cells, as the count further down relies on. Delaying its
    // answer stretches the dump, so that the signal finds most of the range still unread.
    CBox box(dir, "com1", "kv310.sim", {"--delay", "24:100"});
    CProcess run = Start({Script("TIMEOFF\nD, 800, FFF\nTIMEON\n")});
    ASSERT_TRUE(Shows("\n 000800  ")) << Out() << Err();
    kill(run.pid, SIGINT);
    EXPECT_EQ(run.Wait(), 4) << Err();
    EXPECT_EQ(Summary(), "qtxrun: STOPPED after line 2: SIGINT");

    // The header, whole chunks of eight rows from 000800 on, then the cancel's report.
    const std::string log = ScriptLog(">TIMEOFF");
    const std::string head = ">TIMEOFF\n>D, 800, FFF\n Address   0   1   2   3   4   5   6   7   8"
                             "   9   A   B   C   D   E   F\n";
    // An assertion rather than an expectation: the walk below starts at head.size(), and compare
    // throws when that lies beyond the end of a shorter log.
    ASSERT_EQ(log.substr(0, head.size()), head) << log;
    std::size_t rows = 0, at = head.size();
    // Walks row by row: a row starts with a blank and a 0, and the step moves past its line end. "
    // Forced end" breaks the pattern and ends the walk. The address grows by 16 a row, so the
    // third row must read 000820.
    for (; log.compare(at, 2, " 0") == 0; at = log.find('\n', at) + 1, ++rows)
        EXPECT_EQ(log.substr(at, 9), " " + Hex(0x800 + 16 * unsigned(rows), 6) + "  ") << log;
    EXPECT_EQ(log.substr(at, 12), " Forced end\n") << log;
    EXPECT_EQ(log.find(">TIMEON", at), std::string::npos) << "no line after the stop\n" << log;
    EXPECT_GT(rows, 0u);
    // 800 to FFF is 2048 cells, or 128 rows of 16. Fewer than that means the cancel took effect.
    EXPECT_LT(rows, 128u) << "the whole range was dumped";
    // A chunk of 128 cells is 8 rows, so a count such as 12 would mean that the cancel broke into
    // a chunk already begun.
    EXPECT_EQ(rows % 8, 0u) << "a chunk cut short";

    const std::vector<std::string> requests = box.Requests();
    // Characters 3 and 4 of a request are its command, as the 90 in $0490.
    const auto dumps = std::count_if(requests.begin(), requests.end(),
                                     [](const std::string& r) { return r.substr(3, 2) == "24"; });
    // 64 cells fill four rows. If the cancel comes after three chunks, 24 rows are logged and
    // exactly 6 requests may be on record; a seventh would be data read and thrown away.
    EXPECT_EQ(std::size_t(dumps), rows / 4) << "a request reads 64 cells; none after the cancel\n"
                                            << dir.Read("com1.rec");
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back(), Listed(0x31, "01020002"));
}

// Intel HEX of count 16-byte records from address from, every digit of their data the
// one given, and the end record.
std::string FilledHex(unsigned count, unsigned from, char digit) {
    // With count 64 and from 0x1000 the records start at 1000, 1010 and so on up to 13F0. The
    // address field has four digits, so the last record has to start below 0x10000.
    std::string file;
    for (unsigned record = 0; record < count; ++record)
        file += ":" +
                WithChecksum("10" + Hex(from + 16 * record, 4) + "00" + std::string(32, digit)) +
                "\r\n";
    return file + ":00000001FF\r\n";
}

// The signal comes while the box holds back its answer to the download's start, so the
// stream is under way when the runner looks for it.
TEST_F(Qtxrun, SigintCancelsARunningDownloadWithStopAndTheBoxIsSetBackTo9600) {
    CBox box(dir, "com1", "kv310.sim", {"--delay", "90:1000"});
    const std::string hex = dir.Write("station.hex", FilledHex(64, 0x1000, '0')).string();
    CProcess run = Start({Script("TIMEOFF\nL, " + hex + ", 0\nTIMEON\n")});
    // The record file marks what the box received with > and what it sent with <. The download
    // request on file means that the box has it and is now holding back its answer.
    const auto started = [&] { return dir.Read("com1.rec").find("> $0490") != std::string::npos; };
    ASSERT_TRUE(Eventually(started)) << Out() << Err();
    kill(run.pid, SIGINT);
    EXPECT_EQ(run.Wait(), 4) << Err();
    EXPECT_EQ(Summary(), "qtxrun: STOPPED after line 2: SIGINT");
    EXPECT_EQ(ScriptLog(">TIMEOFF"),
              ">TIMEOFF\n>L, " + hex + ", 0\n>Download\n Offset address  000000H\n Forced end\n\n");

    // The line in progress, no other, then Stop ends the stream before the speed goes back.
    std::ifstream record(box.record);
    std::size_t lines = 0;
    bool streaming = false;
    for (std::string piece; std::getline(record, piece);) {
        // Once the download request has been seen the flag stays set, so colons from before it are
        // not counted. Requests carry a $ and are left out; what remains of the host's bytes is
        // HEX lines, each with one colon.
        streaming = streaming || piece.find("> $0490") != std::string::npos;
        if (streaming && piece.find(" > ") != std::string::npos && piece.find('$') == piece.npos)
            lines += std::count(piece.begin(), piece.end(), ':');
    }
    // The file has 65 lines with its end record. One is allowed, as a line begun is sent to its
    // end; a second would mean that the stream went on after the signal.
    EXPECT_EQ(lines, 1u) << dir.Read("com1.rec");
    const std::vector<std::string> requests = box.Requests();
    // Guards the subtractions below: size() is unsigned, so size() - 3 on a shorter list would
    // wrap round to a huge index.
    ASSERT_GE(requests.size(), 3u);
    // The order is the point: download, Stop, then the speed. Nothing else may come between them.
    EXPECT_EQ(requests[requests.size() - 3].substr(0, 5), "$0490") << dir.Read("com1.rec");
    EXPECT_EQ(requests[requests.size() - 2], Listed(0x82)) << "the stream's Stop";
    EXPECT_EQ(requests.back(), Listed(0x31, "01020002"));
}

TEST_F(Qtxrun, TheLogOptionWritesCrLfOnly) {
    CBox box(dir, "com1", "kv310.sim");
    const std::string log = (dir / "station.log").string();
    EXPECT_EQ(Run({"--log", log, Script("TIMEOFF\nB, 800, 8FF\n")}), 0) << Err();
    // With --log the log goes to the file instead of standard output, not to both.
    EXPECT_EQ(Out(), "");
    const std::string text = dir.Read("station.log");
    EXPECT_NE(text.find("\r\n>TIMEOFF\r\n>B, 800, 8FF\r\n>Blank : 0.0 sec.\r\n"), std::string::npos)
        << text;
    // Looks at every LF in the file, including those in the start-up report. The test for at > 0
    // comes first so that an LF at the very start is not compared with a character before the
    // text.
    for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1))
        ASSERT_TRUE(at > 0 && text[at - 1] == '\r') << "a bare LF at " << at;
}

TEST_F(Qtxrun, TheLogNeverOverwritesTheScript) {
    const std::string text = "TIMEOFF\nB, 800, 8FF\n";
    const std::string script = Script(text);
    // Three names for one file: its own, a symbolic link and a hard link. Comparing paths as text
    // would catch the first alone, and following links would still miss the hard link.
    std::filesystem::create_symlink(script, dir / "link.log");
    std::filesystem::create_hard_link(script, dir / "hard.log");
    for (const std::string& log :
         {script, (dir / "link.log").string(), (dir / "hard.log").string()}) {
        // The box is set up only after this loop, so these refusals do not depend on one being
        // there. The script is read back each time, because opening the log for writing would
        // already have emptied it.
        EXPECT_EQ(Run({"--log", log, script}), 2) << log;
        EXPECT_EQ(Err(),
                  "qtxrun: Error: " + log + ": the log would overwrite the script being run\n");
        EXPECT_EQ(dir.Read("station.pbt"), text);
    }
    // nor does a LOGON of the script to itself: that line fails, the rest runs
    CBox box(dir, "com1", "kv310.sim");
    const std::string selfLog =
        "TIMEOFF\nLOGON, " + (dir / "station.pbt").string() + "\nB, 800, 8FF\n";
    // Rewrites station.pbt, the file that script names, with a text that holds its own path. The
    // LOGON is met only while the script runs, so it counts as one failed line with status 1 and
    // not as a refusal with 2.
    Script(selfLog);
    EXPECT_EQ(Run({script}), 1) << Err();
    EXPECT_EQ(dir.Read("station.pbt"), selfLog);
    EXPECT_NE(Err().find("the log would overwrite the script being run"), std::string::npos)
        << Err();
    EXPECT_EQ(Summary(), "qtxrun: FAILED: 4 lines run, 1 failed (line 2)");
}

TEST_F(Qtxrun, AScriptThatIsNoFileOrOneEndlessLineIsRefusedAtOnceWithTwo) {
    for (const NonRegularFile& bad : NonRegularFiles(dir)) {
        EXPECT_EQ(Run({bad.path.string()}), 2) << bad.path; // a FIFO must not block
        EXPECT_EQ(Err(),
                  "qtxrun: Error: " + bad.path.string() + ": " + SystemErrorText(bad.error) + "\n");
    }
    // One line of 1 GiB. Reading has to give up at the limit of 65536 characters instead of first
    // taking in the whole line.
    const auto endless = WriteEndlessLine(dir, "endless.pbt", "B, 0, ", 1L << 30);
    ASSERT_FALSE(endless.empty());
    EXPECT_EQ(Run({endless.string()}), 2);
    EXPECT_EQ(Err(),
              "qtxrun: Error: " + endless.string() + ": Line 1 is longer than 65536 characters.\n");
    EXPECT_EQ(Out(), "");
    rusage children{};
    ::getrusage(RUSAGE_CHILDREN, &children); // the largest peak of the runs so far
    // Linux gives ru_maxrss in KiB, so the division makes it MiB. A run that had loaded the 1 GiB
    // line would stand at 1024 or more, far over the limit of 64.
    EXPECT_LT(children.ru_maxrss / 1024, 64);
}

TEST_F(Qtxrun, TwoBoxesRunAtOnce) {
    CBox first(dir, "com1", "kv310.sim");
    CBox second(dir, "com2", "kv310.sim");
    const std::string script = Script("TIMEOFF\nB, 800, 8FF\n");
    // Both processes are started before either is waited for, so they overlap. They share the
    // script and the configuration directory but have a port and output files of their own, and
    // neither may disturb the other.
    CProcess a(QTXRUN_PATH, {script},
               {{"QTX_COM1", first.link.string()},
                {"QTX_PROGRAM_DIR", QTX_DATA_DIR},
                {"XDG_CONFIG_HOME", configHome.Path().string()}},
               "/dev/null", dir / "a.out", dir / "a.err");
    CProcess b(QTXRUN_PATH, {"--port", "2", script},
               {{"QTX_COM2", second.link.string()},
                {"QTX_PROGRAM_DIR", QTX_DATA_DIR},
                {"XDG_CONFIG_HOME", configHome.Path().string()}},
               "/dev/null", dir / "b.out", dir / "b.err");
    EXPECT_EQ(a.Wait(), 0) << dir.Read("a.err");
    EXPECT_EQ(b.Wait(), 0) << dir.Read("b.err");
    for (const char* out : {"a.out", "b.out"})
        EXPECT_NE(dir.Read(out).find(" *** finished ***"), std::string::npos) << out;
}

// An environment setting file and --baud make a run that needs no profile and leaves none.
TEST_F(Qtxrun, AnEnvironmentFileAndASpeedNeedNoProfile) {
    CBox box(dir, "com1", "kv310.sim");
    // Removed first, so the device type and the speed can only come from the --environment file
    // and --baud.
    std::filesystem::remove(configHome / "qtxstudio.ini");
    const std::string efi = dir.Write("kv310.efi", "1,0,0,0,1,,0,0,0\r\n").string();
    EXPECT_EQ(Run({"--port", box.link.string(), "--environment", efi, "--baud", "19200",
                   Script("TIMEOFF\nB, 800, 8FF\n")}),
              0)
        << Err();
    EXPECT_NE(Out().find("  Device type             KV-310\n"), std::string::npos) << Out();
    EXPECT_NE(Out().find("  Communication baudrate  19200bps\n"), std::string::npos) << Out();
    const std::vector<std::string> requests = box.Requests();
    // The first byte of request 31 selects the speed: 02 here for 19200 and 01 on the way back to
    // 9600. It is searched for among all the requests, since others follow it.
    EXPECT_NE(std::find(requests.begin(), requests.end(), Listed(0x31, "02020002")), requests.end())
        << "19200 bit/s, 8N2";
    EXPECT_EQ(requests.back(), Listed(0x31, "01020002"));
    // The profile must not come back as a side effect of the run.
    EXPECT_FALSE(std::filesystem::exists(configHome / "qtxstudio.ini"));

    // An environment file that cannot be read is an error in the arguments, so it gives 2 like an
    // unreadable script, and not the 3 of a failed start.
    EXPECT_EQ(Run({"--port", box.link.string(), "--environment", (dir / "none.efi").string(),
                   Script("B\n")}),
              2);
    EXPECT_EQ(Err(),
              "qtxrun: Error: " + (dir / "none.efi").string() + ": No such file or directory\n");
}

TEST_F(Qtxrun, CheckReadsEveryLineWithoutABox) {
    EXPECT_EQ(
        Run({"--check", Script("B, 0, FF\n, B\nOPE MODE  DETECT\n:x\n; c\n\nP, 1, 2, 3\nK\n")}), 1);
    EXPECT_EQ(Out(), "line 2: The invalid command is appointed.\n"
                     "line 3: The invalid command is appointed.\n"
                     "line 7: Argument is unjust.\n");
    // Arguments after TIMEON are no error for the check, and a script without errors prints
    // nothing at all.
    EXPECT_EQ(Run({"--check", Script("B\nTIMEON, 1, 2\n")}), 0);
    EXPECT_EQ(Out(), "");
}

TEST_F(Qtxrun, WrongCommandLinesAndUnreadableScriptsGiveTwo) {
    // The directory has to stay last: the look at Err() after the loop sees the last run only and
    // expects the message about a directory.
    const std::vector<std::vector<std::string>> wrong = {{},
                                                         {"--port"},
                                                         {"--port", "7", "a.pbt"},
                                                         {"--bogus", "a.pbt"},
                                                         {"a.pbt", "b.pbt"},
                                                         {(dir / "missing.pbt").string()},
                                                         {dir.Path().string()}};
    for (const auto& arguments : wrong) {
        EXPECT_EQ(Run(arguments), 2) << (arguments.empty() ? "" : arguments[0]);
        EXPECT_EQ(Out(), "");
    }
    EXPECT_NE(Err().find("Is a directory"), std::string::npos) << Err();
    // From the program, the parser's message comes with its own prefix and a pointer to --help
    // added.
    EXPECT_EQ(Run({"--port=9", "a.pbt"}), 2);
    EXPECT_EQ(Err(), "qtxrun: --port needs a number from 1 to 6 or a device path; try qtxrun "
                     "--help\n");
    EXPECT_EQ(Run({"--help"}), 0);
    EXPECT_NE(Out().find("Exit status"), std::string::npos);
    EXPECT_EQ(Run({"--version"}), 0);
    EXPECT_EQ(Out(), std::string("qtxrun ") + kProgramVersion + "\n");
}

// A path names the device itself, followed through its links as a by-id name is; the
// COM mapping of the profile and the environment is not asked.
TEST_F(Qtxrun, APortGivenAsAPathIsOpenedAsItIs) {
    // The link is not named after a COM port, so a run that consulted the mapping would not arrive
    // at this box.
    CBox box(dir, "usb-adapter", "kv310.sim");
    const std::filesystem::path byId = dir / "usb-Maker_Serial_A1-if00-port0";
    std::filesystem::create_symlink(box.link, byId);
    EXPECT_EQ(Run({"--port=" + byId.string(), Script("TIMEOFF\nB, 800, 8FF\n")}), 0) << Err();
    EXPECT_EQ(Summary(), "qtxrun: OK: 3 lines run, none failed");
    const std::vector<std::string> requests = box.Requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back(), Listed(0x31, "01020002"));
    // A path given for one run is not saved either: the profile keeps the port it had.
    EXPECT_NE(configHome.Read("qtxstudio.ini").find("CommPort=1\n"), std::string::npos);
}

// 8 KiB from address 0 as Intel HEX, every byte value in it, 0xFF included. (The 64 KiB
// at the line's pace are bench/network_bench's.)
std::string EightKiB() {
    std::string file;
    for (unsigned record = 0; record < 512; ++record) {
        std::string data;
        for (unsigned i = 0; i < 16; ++i)
            data += Hex((record * 16 + i) * 7 % 256, 2);
        file += ":" + WithChecksum("10" + Hex(16 * record, 4) + "00" + data) + "\r\n";
    }
    return file + ":00000001FF\r\n";
}

class QtxrunThroughSer2Net : public Qtxrun {
protected:
    // A skip in SetUp keeps the test body from running, so a machine without ser2net reports these
    // tests as skipped and not as failed.
    void SetUp() override {
        if (!Ser2NetInstalled())
            GTEST_SKIP() << "ser2net is not installed (tools/packages installs it)";
    }
};

// The same script on a box at a local port and on one behind ser2net: the boxes see the same
// bytes both ways, the speed goes to 115200 and back to 9600 on the server's line, and
// the binary upload's 0xFF bytes come through.
TEST_F(QtxrunThroughSer2Net, ABoxBehindTheServerGetsExactlyTheBytesOfALocalRun) {
    {
        CScopedEnv xdg{"XDG_CONFIG_HOME", configHome.Path().c_str()};
        ASSERT_TRUE(WriteSavedProfile(0x24, 3)); // KX-240M: 64 KiB of bytes, no ID code
    }
    const std::string hex = dir.Write("image.hex", EightKiB()).string();
    // Both runs upload to the same name. The log echoes the H line with its path, so two different
    // names would make the logs differ even when the boxes behaved alike.
    auto script = [&](const std::string& upload) {
        return Script("TIMEOFF\nT, 5\nL, " + hex + ", 0\nB, 0, 1FFF\nP, 0, 1FFF\nV, 0, 1FFF\n" +
                      "R, 0, 1FFF\nH, " + (dir / upload).string() + ", 0, 0, 1FFF, 0\n");
    };
    CBox local(dir, "com1", "kx240m.sim");
    ASSERT_EQ(Run({script("up.hex")}), 0) << Err();
    // Taken from >T, 5 on, which leaves out the start-up report and the first line. Log and upload
    // have to be kept now, since the second run replaces both.
    const std::string localLog = ScriptLog(">T, 5");
    const std::string localUpload = dir.Read("up.hex");
    // Without this, a second run that wrote no upload would be compared with the first run's file
    // and pass.
    std::filesystem::remove(dir / "up.hex");

    CBox remote(dir, "remote", "kx240m.sim");
    CSer2Net server(remote.link.string());
    std::string error;
    ASSERT_TRUE(server.Start(error)) << error;
    // The trace goes to standard error, where the checks at the end look for the Telnet exchange.
    ASSERT_EQ(
        Run({"--port", server.PortName(), script("up.hex")}, "/dev/null", {{"QTX_TRACE", "2"}}), 0)
        << Err();
    EXPECT_EQ(ScriptLog(">T, 5"), localLog);
    // Compared inside EXPECT_TRUE, so a mismatch prints the short message and not both streams in
    // full.
    EXPECT_TRUE(remote.Bytes(" > ") == local.Bytes(" > ")) << "the box got other bytes";
    EXPECT_TRUE(remote.Bytes(" < ") == local.Bytes(" < ")) << "the box sent other bytes";
    EXPECT_EQ(remote.Requests().back(), Listed(0x31, "01020002")) << "back at 9600 8N2";
    EXPECT_TRUE(dir.Read("up.hex") == localUpload) << "another upload";
    EXPECT_NE(remote.Bytes(" < ").find("<FF>"), std::string::npos) << "raw 0xFF in the upload";

    // the server set its line as asked, and said so
    const std::string trace = Err();
    // The speed is four bytes, high byte first: 00 01 C2 00 is 115200 and 00 00 25 80 is 9600. In
    // RFC 2217 code 101 is the server's answer to a speed request, so this is its confirmation.
    // The second search starts at the first hit, which proves the order.
    const std::size_t fast = trace.find("telnet SB COM-PORT-OPTION 101 00 01 C2 00");
    ASSERT_NE(fast, std::string::npos) << trace.substr(0, 4000);
    EXPECT_NE(trace.find("telnet SB COM-PORT-OPTION 101 00 00 25 80", fast), std::string::npos);
    std::istringstream lines(trace);
    for (std::string line; std::getline(lines, line);)
        if (line.find("  telnet ") == std::string::npos) {
            // FF followed by a byte from F0 up is a Telnet command or a doubled data byte, and
            // neither may get through to the plain data. The image cannot cause a false hit: its
            // bytes rise by 7, so FF is followed by 06.
            EXPECT_EQ(line.find("<FF><F"), std::string::npos)
                << "Telnet outside a marked line: " << line;
        }
}

TEST_F(QtxrunThroughSer2Net, AServerKilledMidDownloadIsAPulledCableAndTheNextRunWorks) {
    // the box takes the Download request and says nothing: the host waits on the server
    CBox remote(dir, "remote", "kv310.sim", {"--mute", "90"});
    CSer2Net server(remote.link.string());
    std::string error;
    ASSERT_TRUE(server.Start(error)) << error;
    const std::string hex = dir.Write("station.hex", FilledHex(64, 0x1000, 'F')).string();
    CProcess run = Start({"--port", server.PortName(), Script("TIMEOFF\nL, " + hex + ", 0\n")});
    // The server may be killed only once the box has the request; before that, the run would fail
    // while still starting or setting the line.
    ASSERT_TRUE(Eventually([&] {
        return dir.Read("remote.rec").find("> $0490") != std::string::npos;
    })) << Out()
        << Err();
    server.Kill();
    const int status = run.Wait();
    // Either status will do, a failed line or a lost port. What counts is that the run ends by
    // itself instead of waiting for an answer that cannot come.
    EXPECT_TRUE(status == 1 || status == 3) << status << "\n" << Err();
    EXPECT_NE(Out().find(">Download\n"), std::string::npos) << Out();

    // The same box goes on behind a restarted server. It still keeps silent on request 90, so the
    // second script does without a download.
    ASSERT_TRUE(server.Start(error)) << error;
    EXPECT_EQ(Run({"--port", server.PortName(), Script("TIMEOFF\nB, 800, 8FF\n")}), 0) << Err();
    EXPECT_NE(Out().find(" *** finished ***"), std::string::npos) << Out();
}

// The server takes seconds of lines at once, the whole file here within two seconds: a
// cancel during the stream must stop it soon, as on a local port, not after the last line.
TEST_F(QtxrunThroughSer2Net, SigintStopsADownloadAtThePaceOfTheServersLine) {
    CBox remote(dir, "remote", "kv310.sim", {"--pace"});
    CSer2Net server(remote.link.string());
    std::string error;
    ASSERT_TRUE(server.Start(error)) << error;
    // 13 s at 9600 bit/s
    const std::string hex = dir.Write("station.hex", FilledHex(256, 0x800, '0')).string();
    CProcess run = Start({"--port", server.PortName(), Script("TIMEOFF\nL, " + hex + ", 0\n")});
    ASSERT_TRUE(Eventually([&] {
        // Address 0A00 belongs to the record with index 32, as (0xA00 - 0x800) / 16 = 32. The
        // signal thus comes some 1.7 s into the stream, with more than 11 s of lines still to go.
        return dir.Read("remote.rec").find("> :100A00") != std::string::npos;
    })) << Out()
        << Err();
    kill(run.pid, SIGINT);
    const auto signalled = std::chrono::steady_clock::now();
    EXPECT_EQ(run.Wait(), 4) << Err();
    // Three seconds leave room for the Stop and the way back to 9600, but not for the rest of the
    // file, which the box would have had to take first.
    EXPECT_LT(std::chrono::steady_clock::now() - signalled, std::chrono::seconds(3));
    EXPECT_NE(Out().find(">Download\n Offset address  000000H\n Forced end\n"), std::string::npos)
        << Out();
    const std::vector<std::string> requests = remote.Requests();
    ASSERT_GE(requests.size(), 2u);
    EXPECT_EQ(requests[requests.size() - 2], Listed(0x82)) << "the stream's Stop";
    EXPECT_EQ(requests.back(), Listed(0x31, "01020002"));
}

TEST_F(QtxrunThroughSer2Net, ListsTheMappingAndProbesLocalAndNetworkPorts) {
    CBox local(dir, "com1", "kv310.sim", {"--version", "4.05.01"});
    CBox remote(dir, "remote", "kv310.sim", {"--version", "4.AC.02"});
    CSer2Net server(remote.link.string());
    std::string error;
    ASSERT_TRUE(server.Start(error)) << error;
    // Two of the ports cannot be opened, one because nothing answers and one because its name has
    // a blank in the host. The probe reports each in its place, goes on to the next and still ends
    // with 0.
    EXPECT_EQ(Run({"--probe"}, "/dev/null",
                  {{"QTX_COM2", server.PortName()},
                   {"QTX_COM3", "rfc2217://127.0.0.1:1"},
                   {"QTX_COM4", "rfc2217://no host:1"}}),
              0)
        << Err();
    const std::string out = Out();
    EXPECT_NE(out.find("COM1  " + local.link.string() +
                       "  (QTX_COM1)\n      box  QTX-I, firmware 4.05.01\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("COM2  " + server.PortName() +
                       "  (QTX_COM2)\n      box  QTX-1M, firmware 4.AC.02\n"),
              std::string::npos)
        << out;
    EXPECT_NE(
        out.find(
            "COM3  rfc2217://127.0.0.1:1  (QTX_COM3)\n      box  cannot be opened: Connection refused\n"),
        std::string::npos)
        << out;
    EXPECT_NE(
        out.find(
            "COM4  rfc2217://no host:1  (QTX_COM4)\n      box  cannot be opened: not a port name: "),
        std::string::npos)
        << out;
    // No variable is set for COM5, so the list shows the built-in device and says that it is the
    // default.
    EXPECT_NE(out.find("COM5  /dev/ttyS4  (default)\n"), std::string::npos) << out;
}

// A malformed name is refused before anything is sent: the start fails with 3 and says why.
TEST_F(Qtxrun, AMalformedNetworkNameEndsTheStartWithThree) {
    EXPECT_EQ(Run({"--port", "rfc2217://", Script("B, 800, 8FF\n")}), 3) << Err();
    // The name came from --port, yet the message calls the port COM1 and adds the name in
    // brackets. It also gives the expected form and the part that is lacking.
    EXPECT_EQ(Summary(), "qtxrun: the port COM1 (rfc2217://) cannot be opened: not a port name: "
                         "rfc2217://HOST:PORT expected, no port after the host")
        << Err();
}

// A bare TCP port is taken with a warning and runs at the server's speed; a change of speed
// is the port-setting failure, refused before the box is told.
TEST_F(QtxrunThroughSer2Net, ABareTcpPortWarnsAndRefusesASpeedChange) {
    CBox remote(dir, "remote", "kv310.sim");
    // With "tcp" the server offers a plain connection, without the Telnet options through which
    // the other tests set its line.
    CSer2Net server(remote.link.string(), "tcp");
    std::string error;
    ASSERT_TRUE(server.Start(error)) << error;
    // The warning does not end the run: B works at the speed the server already has. Only T, 5
    // fails, and one failed line gives 1.
    EXPECT_EQ(Run({"--port", server.PortName(), Script("TIMEOFF\nB, 800, 8FF\nT, 5\n")}), 1)
        << Err();
    EXPECT_NE(Err().find("qtxrun: Warning: " + server.PortName() +
                         " is a bare TCP connection: it carries no line settings"),
              std::string::npos)
        << Err();
    EXPECT_NE(Out().find(">Blank : 0.0 sec.\n Start address   000800H\n End address     "
                         "0008FFH\n *** finished ***"),
              std::string::npos)
        << Out();
    // The new setting is logged before it is tried, so 115200bps appears here although the change
    // is then refused.
    EXPECT_NE(Out().find(">T, 5\n>RS Communication Set : 0.0 sec.\n Baudrate        115200bps"),
              std::string::npos)
        << Out();
    EXPECT_NE(Out().find(" Opening of a port or setting is failed."), std::string::npos) << Out();
    for (const std::string& request : remote.Requests())
        EXPECT_NE(request.substr(0, 7), "$043105") << "the box was never told 115200";
}

} // namespace
} // namespace qtx::test
