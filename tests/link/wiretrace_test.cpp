// Tests of the wire trace's lines.
#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "link/programmerlink.h"
#include "link/wiretrace.h"
#include "sim/simserver.h"
#include "support/scopedenv.h"
#include "tracecapture.h"

namespace qtx::test {
namespace {

// A literal passed here is measured up to its first NUL. Bytes that include a NUL must come in as
// a std::string, which keeps its length.
void Sent(CWireTrace& trace, std::string_view bytes) {
    trace.Sent(bytes.data(), bytes.size());
}
void Received(CWireTrace& trace, std::string_view bytes) {
    trace.Received(bytes.data(), bytes.size());
}

TEST(WireTrace, AFrameAndItsAnswerWithTheResultWord) {
    CPipeCapture out;
    {
        CWireTrace trace(true, out.WriteEnd());
        Sent(trace, "$00837D\r");
        // An answer split over two reads still makes one line. That line stays open after its CR
        // so that Result can add the result word to it, in six hex digits: 0x2000 becomes 002000.
        Received(trace, "&0583000004");
        Received(trace, "28103C\r");
        trace.Result(0);
        Sent(trace, "$00817F\r");
        Received(trace, "&028120007D\r");
        trace.Result(0x2000);
    }
    EXPECT_EQ(Unstamped(out.Take()), (std::vector<std::string>{
                                         "> $00837D<CR>",
                                         "< &058300000428103C<CR>  result 000000",
                                         "> $00817F<CR>",
                                         "< &028120007D<CR>  result 002000",
                                     }));
}

// A device server's Telnet exchanges: lines of their own when asked for, marked, and the
// box's lines around them as without them.
TEST(WireTrace, ControlExchangesOnlyWhenAskedForAndMarked) {
    for (bool control : {false, true}) {
        CPipeCapture out;
        {
            CWireTrace trace(true, out.WriteEnd(), control);
            EXPECT_EQ(trace.ControlOn(), control);
            trace.Control(WireDirection::Sent, "\xFF\xFB\x2C", "WILL COM-PORT-OPTION");
            Sent(trace, "$00837D\r");
            Received(trace, "&0583000004");
            trace.Control(WireDirection::Received, "\xFF\xFA\x2C\x70\x01\xFF\xF0",
                          "SB COM-PORT-OPTION 112 01");
            Received(trace, "28103C\r");
            trace.Result(0);
        }
        std::vector<std::string> expected{"> $00837D<CR>",
                                          "< &058300000428103C<CR>  result 000000"};
        if (control)
            expected = {"> <FF><FB>,  telnet WILL COM-PORT-OPTION", "> $00837D<CR>",
                        "< <FF><FA>,p<01><FF><F0>  telnet SB COM-PORT-OPTION 112 01",
                        "< &058300000428103C<CR>  result 000000"};
        EXPECT_EQ(Unstamped(out.Take()), expected);
    }
}

TEST(WireTrace, ControlBytesByNameAndOtherBytesInHex) {
    CPipeCapture out;
    {
        CWireTrace trace(true, out.WriteEnd());
        // Blank and '~' are the two ends of printable ASCII. 0x80 and 0xFF are written as
        // character literals because, where char is signed, those integers would be a narrowing
        // error in a braced list. A '<' in the data goes out as it is, and the LF does not break
        // the line.
        const std::string bytes{'A', ' ', '~', '\n', 0x06, 0x1A, 0x00, 0x7F, '\x80', '\xFF', '<'};
        Sent(trace, bytes);
    }
    EXPECT_EQ(Unstamped(out.Take()),
              (std::vector<std::string>{"> A ~<LF><ACK><SUB><00><7F><80><FF><"}));
}

TEST(WireTrace, LinesEndAfterCrOnATurnOfDirectionAndAtTheEndOfARead) {
    CPipeCapture out;
    {
        CWireTrace trace(true, out.WriteEnd());
        Sent(trace, ":00000001FF\r\r"); // a stream line with its two CRs
        Sent(trace, "\x06");            // each write is a piece of its own
        Sent(trace, "\x06");
        // Unlike the two ACK writes above, received pieces are joined until a CR, a turn of
        // direction or EndPiece. The LF after the CR therefore begins a line of its own.
        Received(trace, ":1000");
        Received(trace, "0000\r\n"); // a line in several reads
        Sent(trace, "\x06");         // the turn ends the received LF
        // 0x34 is the printable character 4, so the pair is shown as <12>4.
        Received(trace, "\x12\x34");
        trace.EndPiece(); // nothing more came within the read
        Received(trace, "&02");
        trace.EndPiece();
        trace.Result(0x100300); // no answer line is open: nothing to put it on
        Received(trace, "\x1A");
    } // the last line goes out when the trace ends
    EXPECT_EQ(Unstamped(out.Take()), (std::vector<std::string>{
                                         "> :00000001FF<CR>",
                                         "> <CR>",
                                         "> <ACK>",
                                         "> <ACK>",
                                         "< :10000000<CR>",
                                         "< <LF>",
                                         "> <ACK>",
                                         "< <12>4",
                                         "< &02",
                                         "< <SUB>",
                                     }));
}

TEST(WireTrace, StampsAreMillisecondsSinceTheStartAndDoNotGoBack) {
    CPipeCapture out;
    {
        CWireTrace trace(true, out.WriteEnd());
        Sent(trace, "a");
        // 20000 microseconds are 20 ms, and usleep does not return early unless a signal
        // interrupts it.
        usleep(20000);
        Sent(trace, "b");
    }
    std::string text = out.Take();
    double first = 0, second = 0;
    ASSERT_EQ(std::sscanf(text.c_str(), "%lf > a\n%lf > b\n", &first, &second), 2) << text;
    // A small first stamp shows that time counts from the creation of the trace and not from some
    // system-wide origin.
    EXPECT_LT(first, 20.0);
    EXPECT_GE(second - first, 20.0);
}

TEST(WireTrace, OffWritesNothingAndSwitchingOffEndsTheOpenLine) {
    CPipeCapture out;
    {
        CWireTrace trace(false, out.WriteEnd());
        Sent(trace, "$00837D\r");
        Received(trace, "&02");
        trace.Result(0);
        trace.EndPiece();
        // What came before this is lost, not held back: the output begins with the next received
        // bytes.
        trace.SetOn(true);
        Received(trace, "&0281");
        // The open line "< &0281" is finished here. The rest of that answer and its result arrive
        // while the trace is off and leave nothing behind.
        trace.SetOn(false);
        Received(trace, "00007D\r");
        trace.Result(0);
    }
    EXPECT_EQ(Unstamped(out.Take()), (std::vector<std::string>{"< &0281"}));
}

// --- the program's trace, switched by the environment ---------------------------------------

// Run only as a child of the test below, with its standard error captured: a download of two
// HEX records into the emulator.
TEST(WireTraceProgram, DISABLED_DownloadAgainstTheEmulator) {
    sim::CSimServer server{sim::CBoxConfig{}};
    std::string error;
    ASSERT_TRUE(server.Open(error)) << error;
    // The variable must be set before Connect, which looks up port 1, and the path exists only
    // once the server is open.
    CScopedEnv port1{"QTX_COM1", server.SlavePath().c_str()};
    ASSERT_TRUE(server.Start());
    CProgrammerLink link;
    ASSERT_TRUE(link.Connect(1, SerialLineSettings{}, 2000));
    ASSERT_TRUE(link.Exchange(0x90, "00000000", 2000));
    // A record and its two CRs go out in one write, and the trace shows them as two lines, the
    // second holding just the last CR.
    for (std::string line : {":01000000AA55\r\r", ":00000001FF\r\r"})
        ASSERT_TRUE(link.Write(line.data(), static_cast<std::uint32_t>(line.size())));
    EXPECT_EQ(link.ReceiveResponse(), 0u);
    link.Close();
    server.Stop();
    server.Join();
}

// Standard error of that download, run in a child process with QTX_TRACE set as given.
std::string TraceOfADownload(const char* traceSetting) {
    CPipeCapture err;
    pid_t child = fork();
    if (child == 0) {
        // Standard error goes into the pipe while standard output is thrown away, so the child's
        // own gtest report does not mix with the trace.
        dup2(err.WriteEnd(), 2);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        // Sets or removes the variable explicitly, so a QTX_TRACE inherited from the shell that
        // runs the tests has no influence.
        if (traceSetting)
            setenv("QTX_TRACE", traceSetting, 1);
        else
            unsetenv("QTX_TRACE");
        // Starts the running binary afresh, so the child begins with the new environment and no
        // state from this process. The wanted test is disabled to keep it out of normal runs,
        // hence the flag that admits it.
        execl("/proc/self/exe", "wiretrace_child",
              "--gtest_filter=WireTraceProgram.DISABLED_DownloadAgainstTheEmulator",
              "--gtest_also_run_disabled_tests", static_cast<char*>(nullptr));
        // Reached only when exec fails. _exit skips the exit handlers and stdio buffers copied
        // from the parent, and 127 makes the status check below fail.
        _exit(127);
    }
    // Reads before waiting: a child that filled the pipe would otherwise block while the parent
    // waited for it to end. The read finishes when the child exits and its copy of the write end
    // closes.
    std::string text = err.Take();
    int status = 0;
    EXPECT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << text;
    return text;
}

TEST(WireTraceProgram, QtxTraceOneTracesFramesAndStreamLinesOnStandardError) {
    // Download of RAM offset 0, Intel HEX: LL 04, CC 90, 00 00 00 00, sum 0x94 -> 6C.
    // The box answers LL 02, CC 90, status 0000: sum 0x92 -> 6E.
    EXPECT_EQ(Unstamped(TraceOfADownload("1")), (std::vector<std::string>{
                                                    "> $0490000000006C<CR>",
                                                    "< &029000006E<CR>  result 000000",
                                                    "> :01000000AA55<CR>",
                                                    "> <CR>",
                                                    "> :00000001FF<CR>",
                                                    "> <CR>",
                                                    "< &029000006E<CR>  result 000000",
                                                }));
}

TEST(WireTraceProgram, WithoutQtxTraceNothingIsPrinted) {
    // An empty result also shows that the download prints nothing else on standard error. "0" has
    // to act like an unset variable.
    EXPECT_EQ(TraceOfADownload(nullptr), "");
    EXPECT_EQ(TraceOfADownload("0"), "");
}

} // namespace
} // namespace qtx::test
