// Tests of the script interpreter and the command forms.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "app/operationcatalogue.h"
#include "scriptfixture.h"

namespace qtx::test {
namespace {

using ScriptInterpreter = ScriptOnEmulator;

// Binary mode keeps CR LF as it stands, which the log file test compares. A file that cannot be
// opened reads as an empty string, not as an error.
std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Lines that need no box: how each is classified, what error it leaves, what it pauses.
TEST_F(ScriptInterpreter, ClassifiesLinesAndPausesAfterEachSuccess) {
    // Commands differ in how they take arguments: a surplus one ends as kScriptBadArgument, as
    // with the sixth of H, except where the command takes none and ignores them all. A blank
    // label, as in "GOTO,   ", is not a surplus but an empty argument, and ends as
    // kScriptNotExecuted.
    struct Case {
        const char* line;
        int error;
    } cases[] = {
        {"ZZZ", kScriptInvalidCommand},
        {", TIMEON", kScriptInvalidCommand},         // a leading comma: empty command word
        {"OPE MODE  DETECT", kScriptInvalidCommand}, // two blanks inside the keyword
        {"OPE\tMODE DETECT", kScriptInvalidCommand},
        {"ope mode detect", 0},
        {"  TIMEOFF  ,  ", 0}, // a command of maximum 0 ignores its arguments
        {"timeon, 1, 2, 3", 0},
        {"GOTO, a, b", kScriptBadArgument},
        {"D, 0, FF, 1", kScriptBadArgument},
        {"H, a, 0, 0, 0, 0, 0", kScriptBadArgument},
        {"RESTART", kScriptNotExecuted},
        {"GOTO", kScriptNotExecuted},
        {"GOTO,   ", kScriptNotExecuted},
        {"; B, 0, FF", 0},
        {":LOOP", 0},
        {"LOGOFF", kScriptNotExecuted},
    };
    for (const Case& c : cases) {
        clock.sleeps.clear();
        EXPECT_EQ(Execute(c.line), c.error) << c.line;
        // A success pauses once for 250 ms, a failure not at all. Comments and labels count as
        // successes, so they pause too.
        EXPECT_EQ(clock.sleeps,
                  c.error == 0 ? std::vector<std::uint32_t>{250} : std::vector<std::uint32_t>{})
            << c.line;
    }
    EXPECT_EQ(user.log, "Log file is not opened.\n");
}

TEST_F(ScriptInterpreter, ErrorTextsAndTheCodeKeptAfterSuccess) {
    // Preset so that the first call can be seen to leave the string alone: before the first error
    // ErrorText returns 0 and writes nothing.
    std::string text = "untouched";
    EXPECT_EQ(interpreter.ErrorText(text), 0);
    EXPECT_EQ(text, "untouched");
    const std::pair<const char*, const char*> cases[] = {
        {"ZZZ", "The invalid command is appointed."},
        {"GOTO, 1, 2", "Argument is unjust."},
        {"RESTART", "Command is not executed."},
    };
    for (const auto& [line, expected] : cases) {
        EXPECT_FALSE(interpreter.Execute(line));
        interpreter.ErrorText(text);
        EXPECT_EQ(text, expected) << line;
    }
    EXPECT_TRUE(interpreter.Execute("TIMEON"));
    // The code still belongs to RESTART. Success is told by the result of Execute, and a caller
    // that looks at ErrorCode() alone sees an old failure.
    EXPECT_EQ(interpreter.ErrorCode(), kScriptNotExecuted);
    doc.device.passwordAttr = 1;
    EXPECT_EQ(Execute("I, setting.efi"), kScriptRefused);
    interpreter.ErrorText(text);
    EXPECT_EQ(text, "The invalid command is selected.");
    doc.device.passwordAttr = 0;
    EXPECT_EQ(Execute("I"), kScriptNotExecuted); // an empty name is passed on and fails
}

TEST_F(ScriptInterpreter, SwitchesOfTheRecordAndTheProgram) {
    EXPECT_EQ(Execute("TIMEOFF"), 0);
    EXPECT_EQ(doc.device.showTime, 0);
    EXPECT_EQ(Execute("TimeOn"), 0);
    EXPECT_EQ(doc.device.showTime, 1);
    EXPECT_EQ(Execute("OPE MODE DETECT"), 0);
    EXPECT_EQ(doc.device.scriptDetectMode, 1);
    EXPECT_EQ(Execute("OPE MODE DISREGARD"), 0);
    EXPECT_EQ(doc.device.scriptDetectMode, 0);
    EXPECT_EQ(Execute("ERROR RESTART"), 0);
    EXPECT_EQ(doc.device.scriptErrorRestart, 1);
    EXPECT_FALSE(doc.vccRoundUp);
    EXPECT_EQ(Execute("VCC_ROUND_UP"), 0);
    EXPECT_TRUE(doc.vccRoundUp);
}

TEST_F(ScriptInterpreter, GotoPauseAndQuit) {
    // The blanks around the label are cut, the one inside it and the case are kept. The
    // interpreter only notes the label; whoever runs the lines has to make the jump, and has to
    // ask before the next line, which puts "NONE" back.
    EXPECT_EQ(Execute("GOTO,  Loop 1 "), 0);
    EXPECT_EQ(interpreter.PendingLabel(), "Loop 1");
    EXPECT_EQ(Execute("TIMEON"), 0);
    EXPECT_EQ(interpreter.PendingLabel(), "NONE");

    host.keys = {PauseKey::Enter, PauseKey::Escape};
    EXPECT_EQ(Execute("PAUSE"), 0);
    EXPECT_FALSE(interpreter.StopRequested());
    // Esc is no error: Execute still gives 0 and the wish to stop is seen only in StopRequested().
    // The next successful line clears it, so it must be asked after each line.
    EXPECT_EQ(Execute("PAUSE"), 0);
    EXPECT_TRUE(interpreter.StopRequested());
    EXPECT_EQ(Execute("TIMEON"), 0);
    EXPECT_FALSE(interpreter.StopRequested());
    EXPECT_EQ(user.log, " Push Enter key!\n\n Push Enter key!\n\n");

    clock.sleeps.clear();
    EXPECT_EQ(Execute("Q"), 0);
    EXPECT_TRUE(host.closed);
    EXPECT_EQ(clock.sleeps, std::vector<std::uint32_t>{250});
}

TEST_F(ScriptInterpreter, LogOnCreatesTheFileAnewAndCopiesLaterTextWithCrLf) {
    const std::filesystem::path path = programCopy.Path() / "run.log";
    std::ofstream(path) << "old contents\n";
    doc.WriteLog("before", true);
    EXPECT_EQ(Execute("LOGON, " + path.string()), 0);
    doc.WriteLog("line one\nline two", true);
    EXPECT_EQ(Execute("LOGOFF"), 0);
    doc.WriteLog("after", true);
    // LOGON writes its blank line after the file is open, and LOGOFF its own once the file is
    // closed. So the file starts with an empty line and ends with "line two", while the user's log
    // has an empty line at both places.
    EXPECT_EQ(ReadFile(path), "\r\nline one\r\nline two\r\n");
    EXPECT_EQ(user.log, "before\n\nline one\nline two\n\nafter\n");

    user.log.clear();
    EXPECT_EQ(Execute("LOGON"), kScriptNotExecuted);
    EXPECT_EQ(Execute("LOGON, " + (programCopy.Path() / "no" / "such.log").string()),
              kScriptNotExecuted);
    EXPECT_EQ(user.log, "Failed in setting of log file.\nFailed in setting of log file.\n");
    ASSERT_EQ(user.messages.size(), 2u);
    EXPECT_EQ(user.messages[1].text, "No such file or directory");
    EXPECT_EQ(user.messages[1].caption, "Error:");
}

// RS-232C setting: the speed table, the DCB codes and the remembered values.
TEST_F(ScriptInterpreter, CommunicationSetFromTheSpeedIndex) {
    Connect();
    ASSERT_NO_FATAL_FAILURE();
    doc.device.showTime = 0;
    struct Case {
        const char* line;
        // One byte each for speed index, byte size, parity and stop bits. "T, 1, 8, 0, 2" gives 01
        // 02 00 02, so a byte size of 8 goes out as 02. In "T, 2, , , 7" the size 01 and the
        // parity 02 are those of the line before, and the 7 is sent as 02.
        const char* payload;
        int baud;
    } cases[] = {
        {"T, 5", "05020002", 115200},
        {"T", "05020002", 115200},  // remembered
        {"T, 9", "01020002", 9600}, // an unknown index is 9600
        {"t, 3, 1, 2, 1", "03010201", 38400},
        {"T, 2, , , 7", "02010202", 19200}, // stop bits other than 1 are two
        {"T, 1, 8, 0, 2", "01020002", 9600},
    };
    for (const Case& c : cases) {
        const std::size_t before = Requests().size();
        EXPECT_EQ(Execute(c.line), 0) << c.line << " " << std::hex << doc.link.result;
        const std::vector<std::string> requests = Requests();
        ASSERT_GT(requests.size(), before) << c.line;
        EXPECT_EQ(requests[before], Sent(0x31, c.payload)) << c.line;
        EXPECT_EQ(Environment().baudRate, c.baud) << c.line;
    }
    user.log.clear();
    // Only the speed is given. The 8 bits, no parity and 2 stop bits of the report are the
    // arguments remembered from the last row of the table, so a new last row changes this text.
    EXPECT_EQ(Execute("T, 5"), 0);
    EXPECT_EQ(user.log, ">RS Communication Set : 0.0 sec.\n"
                        " Baudrate        115200bps\n"
                        " Byte size       8bit(s)\n"
                        " Parity          None\n"
                        " Stop bits       2bit(s)\n"
                        " *** finished ***\n\n");
}

// With the default flag the environment goes into the profile twice, as "DEFAULT" and for
// the device; a port named for the run alone stays out of it.
TEST_F(ScriptInterpreter, CommunicationSetsDefaultFlagSavesTheEnvironment) {
    Connect();
    ASSERT_NO_FATAL_FAILURE();
    Environment().commPort = 1;
    // The unit and device numbers make the section name of the device: 0x12 and 0x01 give "12,1".
    // They are set in the record as well so that both places agree.
    Environment().unitNo = doc.device.unitNo = 0x12;
    Environment().deviceNo = doc.device.deviceNo = 0x01;
    CIniFile& profile = CProfileStore::Instance().Profile();
    EXPECT_EQ(Execute("T, 3"), 0);
    EXPECT_EQ(profile.ReadString("CommInfo", "BaudRate", "none"), "none") << "no flag, no save";
    EXPECT_EQ(Execute("T, 3, , , , 1"), 0);
    for (const char* section : {"DEFAULT", "12,1"})
        EXPECT_EQ(profile.ReadInt(section, "UnitNo", 0), 0x12) << section;
    EXPECT_EQ(profile.ReadInt("CommInfo", "BaudRate", 0), 38400);
    EXPECT_EQ(profile.ReadInt("CommInfo", "CommPort", 0), 1);

    // From now on a save leaves CommPort as stored. The new BaudRate shows that the save took
    // place, and the port still reads 1 although the environment has 4.
    CProfileStore::Instance().KeepStoredPort();
    Environment().commPort = 4;
    EXPECT_EQ(Execute("T, 2"), 0); // the flag is remembered
    EXPECT_EQ(profile.ReadInt("CommInfo", "BaudRate", 0), 19200);
    EXPECT_EQ(profile.ReadInt("CommInfo", "CommPort", 0), 1);
}

TEST_F(ScriptInterpreter, DumpWithRememberedRange) {
    Connect();
    ASSERT_NO_FATAL_FAILURE();
    std::vector<std::uint16_t> cells(0x40);
    // Each cell holds its address plus 30h, so the row at 000010 starts with 40h, "@", and a dump
    // from a wrong address is seen at once.
    for (std::uint16_t i = 0; i < cells.size(); ++i)
        cells[i] = static_cast<std::uint16_t>(0x30 + i);
    ASSERT_TRUE(Box([&](sim::CSimBox& box) { return box.SetRam(0, cells); }));
    doc.device.showTime = 0;
    EXPECT_EQ(Execute("d, 10, 1f"), 0);
    const std::string dump =
        " Address  0  1  2  3  4  5  6  7  8  9  A  B  C  D  E  F  ASCII\n"
        " 000010  40 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F  @ABCDEFGHIJKLMNO\n"
        " *** finished ***\n";
    EXPECT_EQ(user.log, dump);
    user.log.clear();
    EXPECT_EQ(Execute("D"), 0); // both remembered
    EXPECT_EQ(user.log, dump);
    user.log.clear();
    EXPECT_EQ(Execute("D, , 2F"), 0); // only the end changes
    EXPECT_NE(user.log.find(" 000020  50 51"), std::string::npos) << user.log;
    EXPECT_EQ(user.log.find(" 000030"), std::string::npos) << user.log;
}

TEST_F(ScriptInterpreter, DownloadAndUploadWithRememberedNames) {
    Connect();
    ASSERT_NO_FATAL_FAILURE();
    const std::filesystem::path in = programCopy.Path() / "in.hex";
    const std::filesystem::path out = programCopy.Path() / "out.hex";
    // Four bytes for address 0 with the checksum 52: 04 + 11 + 22 + 33 + 44 is AE, and 100 - AE is
    // 52, all in hex.
    std::ofstream(in) << ":040000001122334452\r\n:00000001FF\r\n";
    EXPECT_EQ(Execute("L, " + in.string()), 0) << user.log;
    EXPECT_EQ(Box([](sim::CSimBox& box) { return box.Ram(0, 4); }),
              (std::vector<std::uint16_t>{0x11, 0x22, 0x33, 0x44}));
    // Cleared so that the bytes found next must come from a second download, not from the first.
    ASSERT_TRUE(Box([](sim::CSimBox& box) { return box.SetRam(0, {0, 0, 0, 0}); }));
    EXPECT_EQ(Execute("L"), 0) << user.log; // the remembered name
    EXPECT_EQ(Box([](sim::CSimBox& box) { return box.Ram(0, 4); }),
              (std::vector<std::uint16_t>{0x11, 0x22, 0x33, 0x44}));
    EXPECT_EQ(Execute("H, " + out.string() + ", 0, 0, 3, 0"), 0) << user.log;
    EXPECT_NE(ReadFile(out).find(":0400000011223344"), std::string::npos) << ReadFile(out);
    std::filesystem::remove(out);
    EXPECT_EQ(Execute("H"), 0) << user.log; // all five remembered
    EXPECT_TRUE(std::filesystem::exists(out));

    user.log.clear();
    EXPECT_EQ(Execute("L, " + (programCopy.Path() / "missing.hex").string()), kScriptNotExecuted);
    EXPECT_FALSE(user.log.empty()); // the download's own failure report
}

// The remembered arguments belong to the store, so a second interpreter sees them.
TEST_F(ScriptInterpreter, RememberedArgumentsAreSharedByInterpreters) {
    Connect();
    ASSERT_NO_FATAL_FAILURE();
    ASSERT_TRUE(Box([](sim::CSimBox& box) { return box.SetRam(0, {0x41, 0x42, 0x43}); }));
    EXPECT_EQ(Execute("D, 1, 2"), 0);
    CScriptInterpreter second{doc, memory, host};
    user.log.clear();
    // Start 1 and end 2 come from the shared memory: the column of address 0 is left blank and 42
    // 43 follow. The third interpreter has a memory of its own and dumps the single cell at 0.
    EXPECT_TRUE(second.Execute("D"));
    EXPECT_NE(user.log.find(" 000000     42 43    "), std::string::npos) << user.log;
    CScriptMemory fresh;
    CScriptInterpreter third{doc, fresh, host};
    user.log.clear();
    EXPECT_TRUE(third.Execute("D"));
    EXPECT_NE(user.log.find(" 000000  41    "), std::string::npos) << user.log;
}

TEST_F(ScriptInterpreter, RamCommandsWithTheirArgumentRules) {
    Connect();
    ASSERT_NO_FATAL_FAILURE();
    auto ram = [&](std::uint32_t index, std::uint32_t count) {
        return Box([&](sim::CSimBox& box) { return box.Ram(index, count); });
    };
    using Cells = std::vector<std::uint16_t>;
    EXPECT_EQ(Execute("S, 100, 55"), 0) << user.log;
    // "+" goes to the next address, 101, and the "-" below goes back to 100. Without data the
    // command writes 00, not the 55 of the line before.
    EXPECT_EQ(Execute("S, +"), 0) << user.log; // data is not remembered
    EXPECT_EQ(ram(0x100, 2), (Cells{0x55, 0x00}));
    EXPECT_EQ(Execute("S, -, 7"), 0) << user.log;
    EXPECT_EQ(ram(0x100, 1), (Cells{0x07}));

    // A word is stored low byte first, so 99 12 is 1299. The argument 10 makes the count decimal:
    // 1299 + 1 is 1300, stored as 00 13, where a hex count would give 9A 12.
    ASSERT_TRUE(Box([](sim::CSimBox& box) { return box.SetRam(0x200, {0x99, 0x12}); }));
    EXPECT_EQ(Execute("INC, 200, W, 10"), 0) << user.log;
    EXPECT_EQ(ram(0x200, 2), (Cells{0x00, 0x13}));
    ASSERT_TRUE(Box([](sim::CSimBox& box) { return box.SetRam(0x300, {0x00}); }));
    EXPECT_EQ(Execute("DEC, 300, B"), 0) << user.log;
    EXPECT_EQ(ram(0x300, 1), (Cells{0xFF}));
    // Adds 1 to the word at 200 once more, 1300 to 1301. The DEC in between did not move the
    // address to 300.
    EXPECT_EQ(Execute("INC"), 0) << user.log; // INC keeps its own address: 200 again
    EXPECT_EQ(ram(0x200, 2), (Cells{0x01, 0x13}));
    const std::size_t sent = Requests().size();
    EXPECT_EQ(Execute("INC, 201, W"), kScriptNotExecuted);
    EXPECT_EQ(Requests().size(), sent); // refused before anything is sent

    EXPECT_EQ(Execute("F, 10, 1F, 5Ah"), 0) << user.log;
    EXPECT_EQ(ram(0x10, 16), Cells(16, 0x5A));
    EXPECT_EQ(Execute("M, 10, 13, 40"), 0) << user.log;
    EXPECT_EQ(ram(0x40, 4), Cells(4, 0x5A));
    EXPECT_EQ(Execute("C"), 0) << user.log;    // the checksum's own remembered range
    EXPECT_EQ(Execute("O, 5"), 0) << user.log; // maximum 0 ignores the argument
    EXPECT_EQ(ram(0x10, 1), (Cells{0xFFFF}));
}

TEST_F(ScriptInterpreter, TargetCommandsAndTheirAvailability) {
    Connect();
    ASSERT_NO_FATAL_FAILURE();
    doc.device.showTime = 0;
    EXPECT_EQ(Execute("b, 0, ff"), 0) << user.log;
    EXPECT_EQ(user.log.rfind(
                  ">Blank : 0.0 sec.\n Start address   000000H\n End address     0000FFH\n", 0),
              0u)
        << user.log;
    user.log.clear();
    EXPECT_EQ(Execute("B"), 0) << user.log;
    EXPECT_NE(user.log.find(" End address     0000FFH"), std::string::npos) << user.log;

    struct Case {
        const char* line;
        std::function<void(CMcuInfo&)> set;
    } cases[] = {
        {"P, 0, FF", [](CMcuInfo& d) { d.bootProgramCmd = 1; }},
        {"4, 0, FF", [](CMcuInfo& d) { d.eraseCmd = 0; }},
        {"5, 0, FF", [](CMcuInfo& d) { d.eraseCmd = 0; }},
        {"6, 0, FF", [](CMcuInfo& d) { d.eraseCmd = 0; }},
        {"X, 0, FF", [](CMcuInfo& d) { d.exchangeCmd = 0; }},
    };
    for (const Case& c : cases) {
        // Each row alters one field and is undone by this copy, so every refusal has a single
        // cause. The equal request count shows that it comes before anything is sent.
        const CMcuInfo saved = doc.device;
        c.set(doc.device);
        const std::size_t sent = Requests().size();
        EXPECT_EQ(Execute(c.line), kScriptRefused) << c.line;
        EXPECT_EQ(Requests().size(), sent) << c.line;
        doc.device = saved;
    }
}

// The erase forms depend on the record: with blockSetCmd 0 the text is "E " without a template,
// with 1 it is "E, " followed by a block start address. An unknown code such as 1286 yields an
// empty result, so each lookup is checked before it is used.
TEST(CommandForms, EraseFormFollowsBlockSetAndEveryCodeIsKnown) {
    CMcuInfo device;
    device.blockSetCmd = 0;
    auto erase = FindCommandForm(kFormEraseBlock, device);
    ASSERT_TRUE(erase);
    EXPECT_EQ(erase->command, "E ");
    EXPECT_EQ(erase->argumentTemplate, "");
    device.blockSetCmd = 1;
    erase = FindCommandForm(kFormEraseWhole, device);
    ASSERT_TRUE(erase);
    EXPECT_EQ(erase->command, "E, ");
    EXPECT_EQ(erase->argumentTemplate, "[Block Start Address]");
    auto status = FindCommandForm(137, device);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->commandId, 0);
    EXPECT_EQ(status->command, "STATUS ");
    EXPECT_FALSE(FindCommandForm(1286, device));
    auto pause = FindCommandForm(1025, device);
    ASSERT_TRUE(pause);
    EXPECT_EQ(pause->command, "PAUSE");
}

} // namespace
} // namespace qtx::test
