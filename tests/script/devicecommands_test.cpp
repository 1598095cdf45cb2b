// Tests of the script's device commands against the emulator.
#include <gtest/gtest.h>

#include "devinfo/environment.h"
#include "devinfo/tables.h"
#include "scriptfixture.h"

namespace qtx::test {
namespace {

using Wire = std::vector<std::string>;

// Keeps the expected texts that are compared whole with the log. The "0.0 sec." in them is fixed
// text, so the comparisons hold only while a run measures no elapsed time.
class DeviceCommands : public ScriptOnEmulator {
protected:
    const std::string kNotCorrect = " The address appointment is not correct.\n";
    const std::string kErased = ">Erase : 0.0 sec.\n *** finished ***\n\n";

    // Both ends are inclusive and printed with six hex digits: start 0x4000 and end 0xBFFF give
    // "004000H" and "00BFFFH". The operation is the title after ">", such as "Erase" or "Block
    // Set".
    static std::string BlockReport(const char* operation, std::uint32_t start, std::uint32_t end) {
        return FormatText(">%s : 0.0 sec.\n Block start address     %06XH\n"
                          " Block end address       %06XH\n *** finished ***\n\n",
                          {std::string_view(operation), start, end});
    }
};

// Target commands in one run of one interpreter, so that each row sees what the rows
// before it left remembered: the exact requests, how the log starts and the error code.
TEST_F(DeviceCommands, TargetCommandsSendTheirRangesWithRememberedArguments) {
    Select(kKx100);
    // the mode byte: 0x80, 0x04 for the attribute of 000000-003FFF
    const struct {
        // An empty argument keeps that command's last value: "B, , 2FFF" takes the start 0 from
        // the lines before and changes only the end. The ranges are kept per command, which is why
        // "V" still sends 0 to 0 after B and R have run.
        const char* line;
        // The payload is the start, the end and the mode byte: "0001000001FF84" is 000100, 0001FF
        // and 84. For 4000 to 40FF the last byte is 80, because that range lies outside
        // 000000-003FFF. An empty list demands that nothing was sent.
        Wire requests;
        // Compared as a prefix, so the empty string fits any log and that row leaves the text
        // unchecked. The row past the end of the device expects a title although nothing is sent:
        // the range is refused after the title has been written.
        const char* logStart;
        int error;
    } rows[] = {
        {"b, 0, ff", {Sent(0x10, "0000000000FF84")}, ">Blank : 0.0 sec.\n", 0},
        {"B", {Sent(0x10, "0000000000FF84")}, ">Blank : 0.0 sec.\n", 0},
        {"B, , 2FFF", {Sent(0x10, "000000002FFF84")}, ">Blank : 0.0 sec.\n", 0},
        {"B, 0, FF, 1", {}, "", kScriptBadArgument},
        {"  R ,  100 , 1FF  ", {Sent(0x11, "0001000001FF84")}, ">Read : 0.0 sec.\n", 0},
        {"V", {Sent(0x12, "00000000000084")}, ">Verify : 0.0 sec.\n", 0}, // fresh: 0 to 0
        {"V, 100, 1FF", {Sent(0x12, "0001000001FF84")}, ">Verify : 0.0 sec.\n", 0},
        {"p, 100, 1ff", {Sent(0x14, "0001000001FF84")}, ">Program : 0.0 sec.\n", 0},
        {"P, 4000h, 40FFh", {Sent(0x14, "0040000040FF80")}, ">Program : 0.0 sec.\n", 0},
        {"B, 0, 10000", {}, ">Blank : 0.0 sec.\n", kScriptNotExecuted}, // past the end
    };
    for (const auto& row : rows) {
        user.log.clear();
        EXPECT_EQ(Execute(row.line), row.error) << row.line << " " << std::hex << doc.link.result;
        // Since() hands out the requests made after its previous call, so it has to run for each
        // row, also for rows that fail; otherwise their requests would be counted to the next row.
        EXPECT_EQ(Since(), row.requests) << row.line;
        EXPECT_EQ(user.log.rfind(row.logStart, 0), 0u) << row.line << "\n" << user.log;
    }
}

// Every form of the erase selector, each on a freshly selected device: the requests, the log
// and the error code.
TEST_F(DeviceCommands, EraseByBlockByNameAndEmptyInBothFamilies) {
    struct Case {
        const char* name;
        Sample sample;
        const char* line;
        // Alters the freshly selected record, or the box, before the line runs. It is left empty
        // where the device is taken as it is; calling an empty std::function throws, hence the
        // test in the loop.
        std::function<void(CMcuInfo&)> change;
        Wire requests; // filled in below where they need the fixture's constants
        std::string log;
        int error;
    };
    // A payload is an address, then 01 for a block or 00 for the whole device, then the mode byte.
    // The block 000000-003FFF is addressed as 003FFE, the others by their start. In the runs of
    // three blocks the low two bits of the mode byte are 2, 3 and 1 in turn. With the block at
    // C000 locked, the block-by-block erase lists it as an error block and still ends with error
    // 0.
    const std::vector<Case> cases = {
        {"basic, empty with eraseOption2: block by block",
         kKx100,
         "E",
         {},
         {Sent(0x13, "003FFE0182"), Sent(0x13, "0040000183"), Sent(0x13, "00C0000181")},
         ">Erase : 0.0 sec.\n [Erase block]\n  000000H - 003FFFH\n  004000H - 00BFFFH\n"
         " [Erase error block]\n  00C000H - 00FFFFH\n *** finished ***\n\n",
         0},
        {"basic, empty without eraseOption2: the whole-erase command",
         kKx100,
         "e",
         [this](CMcuInfo& d) {
             d.eraseOption2 = 0;
             // The lock on the block at C000 has to go first: left in place, the same whole erase
             // is refused with error 01, as a later case shows, while the block-by-block erase
             // only lists that block.
             Box([](sim::CSimBox& box) { box.SetLock(0xC000, false); });
         },
         {Sent(0x13, "0000000080")},
         kErased,
         0},
        {"basic, a selector without a leading digit is a name only",
         kKx100,
         "E, OSD",
         {},
         {},
         kNotCorrect,
         kScriptNotExecuted},
        {"basic, empty without eraseOption2 on a box whose locked block refuses",
         kKx100,
         "E",
         [](CMcuInfo& d) { d.eraseOption2 = 0; },
         {Sent(0x13, "0000000080")},
         ">Erase : 0.0 sec.\n Erase error (01)\n\n",
         kScriptNotExecuted},
        {"basic, a block start (the All Erase entry at 0 is no block)",
         kKx100,
         "E, 0",
         {},
         {Sent(0x13, "003FFE0184")},
         BlockReport("Erase", 0, 0x3FFF),
         0},
        {"basic, a block start with a prefix and a suffix",
         kKx100,
         "E, 0x4000h",
         {},
         {Sent(0x13, "0040000180")},
         BlockReport("Erase", 0x4000, 0xBFFF),
         0},
        {"basic, by the name of its erase entry, without regard to case",
         kKx100,
         "E, main",
         [](CMcuInfo& d) { d.eraseAreas.front().label = "All Erase (MAIN)"; },
         {Sent(0x13, "003FFE0186"), Sent(0x13, "0040000187"), Sent(0x13, "00C0000185")},
         ">Erase : 0.0 sec.\n [Erase block]\n  000000H - 003FFFH\n  004000H - 00BFFFH\n"
         " [Erase error block]\n  00C000H - 00FFFFH\n *** finished ***\n\n",
         0},
        {"basic, no block starts there",
         kKx100,
         "E, 1000",
         {},
         {},
         kNotCorrect,
         kScriptNotExecuted},
        {"table-driven, empty: the first entry, a whole erase",
         kKx400f,
         "E",
         {},
         {kProtectStatus, kIdFirst, Sent(0x13, "0000000081")},
         kErased,
         0},
        {"table-driven, a block start",
         kKx400f,
         "E, 8000",
         {},
         {kProtectStatus, kIdFirst, Sent(0x13, "0080000181")},
         BlockReport("Erase", 0x8000, 0xFFFF),
         0},
        {"table-driven, an address that starts no block entry",
         kKx400f,
         "E, 10000",
         {},
         {},
         kNotCorrect,
         kScriptNotExecuted},
        {"table-driven, a first entry of the OSD kind",
         kKx400f,
         "E",
         [](CMcuInfo& d) { d.eraseInfo.erase(d.eraseInfo.begin()); },
         {},
         kNotCorrect,
         kScriptNotExecuted},
        {"table-driven, no erase table: the whole device",
         kKx400f,
         "E",
         [](CMcuInfo& d) { d.eraseInfo.clear(); },
         {kProtectStatus, kIdFirst, Sent(0x13, "0000000081")},
         kErased,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Select comes before change, which edits the record that Select sets up. The log is not
        // cleared in this loop, so the whole comparison below also relies on Select leaving it
        // empty.
        Select(c.sample);
        if (c.change)
            c.change(doc.device);
        EXPECT_EQ(Execute(c.line), c.error) << std::hex << doc.link.result;
        EXPECT_EQ(Since(), c.requests);
        EXPECT_EQ(user.log, c.log);
    }
}

// E keeps no selector, unlike B or P with their ranges, so a bare E after "E, 4000" must not fall
// back on that one block.
TEST_F(DeviceCommands, EraseIsNotRememberedAndRefusedWhereTheDeviceCannotErase) {
    Select(kKx100);
    EXPECT_EQ(Execute("E, 4000"), 0) << user.log;
    Since();
    user.log.clear();
    EXPECT_EQ(Execute("E"), 0);
    EXPECT_EQ(Since().size(), 3u) << "the empty selector erases the device, not block 4000";
    // The unary plus turns each lambda without captures into a plain function pointer. Two lambdas
    // have two different types, and the braced list needs one common type for the loop variable to
    // be deduced.
    for (auto change :
         {+[](CMcuInfo& d) { d.eraseCmd = 0; }, +[](CMcuInfo& d) { d.bootProgramCmd = 1; }}) {
        // Restored after each change so that every refusal has a single cause: without it the
        // second round would run with eraseCmd still 0.
        const CMcuInfo saved = doc.device;
        change(doc.device);
        EXPECT_EQ(Execute("E"), kScriptRefused);
        doc.device = saved;
    }
    EXPECT_EQ(Since(), Wire{});
}

// K on an information-file device: the block info table, "R" by default, nothing
// remembered; on a basic device: the erase choices, address and attribute remembered.
TEST_F(DeviceCommands, BlockSetInBothFamilies) {
    Select(kKx400f);
    Box([](sim::CSimBox& box) { box.SetLock(0x8000, false); });
    // no ID code first: the table-driven Block Set has no readiness check
    EXPECT_EQ(Execute("K, 8000"), 0) << std::hex << doc.link.result << user.log;
    EXPECT_EQ(Box([](sim::CSimBox& box) { return box.Lock(0x8000); }), std::optional<bool>(true));
    EXPECT_EQ(user.log, BlockReport("Block Set", 0x8000, 0xFFFF));
    user.log.clear();
    // a release sends the write exchange too; the box's answer is its report
    EXPECT_EQ(Execute("K, 8000, w"), 0) << user.log;
    EXPECT_EQ(user.log, BlockReport("Block Set", 0x8000, 0xFFFF));
    for (const char* line : {"K, 8000, X", "K, 8000, RW", "K, 4000"}) { // 4000 starts no block
        user.log.clear();
        EXPECT_EQ(Execute(line), kScriptNotExecuted) << line;
        EXPECT_EQ(user.log, "Argument is unjust.\n") << line;
    }
    user.log.clear();
    EXPECT_EQ(Execute("K"), 0) << user.log; // an empty address reads 0, not the last one
    EXPECT_EQ(user.log, BlockReport("Block Set", 0, 0x7FFF));
    doc.device.blockInfo.clear();
    user.log.clear();
    EXPECT_EQ(Execute("K, 0"), kScriptNotExecuted);
    EXPECT_EQ(user.log, "Argument is unjust.\n") << "the block table cannot be read";

    // On the basic device the steps below depend on each other, because the arguments of a failed
    // line are kept as well: 4000 survives the first failure, and the "W" given with 1234 is used
    // by the line after it.
    Select(kKx100);
    Box([](sim::CSimBox& box) { box.SetLock(0x4000, false); });
    user.log.clear();
    EXPECT_EQ(Execute("K, 4000"), kScriptNotExecuted) << "the attribute starts as no character";
    EXPECT_EQ(user.log, "Argument is unjust.\n");
    EXPECT_EQ(Since(), Wire{});
    user.log.clear();
    EXPECT_EQ(Execute("K, , r"), 0) << std::hex << doc.link.result << user.log; // 4000 kept
    EXPECT_EQ(Box([](sim::CSimBox& box) { return box.Lock(0x4000); }), std::optional<bool>(true));
    EXPECT_EQ(user.log, BlockReport("Block Set", 0x4000, 0xBFFF));
    user.log.clear();
    EXPECT_EQ(Execute("K, 1234, W"), kScriptNotExecuted);
    EXPECT_EQ(user.log, kNotCorrect);
    user.log.clear();
    EXPECT_EQ(Execute("K, 4000"), 0) << user.log; // "W" of the failed line is remembered
    EXPECT_EQ(user.log, BlockReport("Block Set", 0x4000, 0xBFFF));
    // The first three characters of the frame are skipped; the ten after them are the command 15,
    // the address 004000 and 01. What follows in the frame is not compared.
    EXPECT_EQ(Since().back().substr(3, 10), "1500400001") << "the write form";
    doc.device.blockSetCmd = 0;
    EXPECT_EQ(Execute("K, 4000, R"), kScriptRefused);
}

TEST_F(DeviceCommands, CustomCellsAndProtectionBits) {
    Select(kKx500w); // WORD access
    EXPECT_EQ(Execute("CR, 7FFE"), 0) << user.log;
    EXPECT_EQ(Execute("CR"), 0) << user.log; // remembered
    const std::string read = ">Custom Read : 0.0 sec.\n Address     007FFEH\n Data        01A5H\n"
                             " *** finished ***\n\n";
    EXPECT_EQ(user.log, read + read);
    user.log.clear();
    EXPECT_EQ(Execute("CP, 7FFC, 0123"), 0) << user.log;
    EXPECT_EQ(Flash(0x7FFC, 1).front(), 0x0123);
    user.log.clear();
    EXPECT_EQ(Execute("CP, 7FFA"), 0) << user.log; // empty data is FFFF, not the last data
    EXPECT_EQ(user.log, ">Custom Program : 0.0 sec.\n Address     007FFAH\n Data        FFFFH\n"
                        " *** finished ***\n\n");
    EXPECT_EQ(Execute("CR, 7FFD"), kScriptNotExecuted) << "odd address with WORD access";

    Select(kKx400f);
    doc.device.protectTypeSetting = 1;
    doc.device.protectStatusSetting = 0b01;
    EXPECT_EQ(Execute("W, 1"), 0) << std::hex << doc.link.result << user.log;
    const Wire requests = Since();
    ASSERT_FALSE(requests.empty());
    // FEh taken as 16 bits is 00FE, and its complement is FF01, the last two bytes of the payload;
    // an 8-bit complement would lose the FF.
    EXPECT_EQ(requests.back(), Sent(0x8D, "00FFF8FF01")) << "the complement of FEh, 16 bits";
    doc.device.protectStatusSetting = 0;
    EXPECT_EQ(Execute("W"), kScriptRefused) << "the block rule without a block";
    doc.device.protectTypeSetting = 0;
    doc.device.protectBitWrite = 0;
    EXPECT_EQ(Execute("W"), kScriptRefused);
}

// Y passes its remembered range to Boot Read; N opens the named file as written (relative
// to the current folder, not the program folder), remembers the name and downloads it.
TEST_F(DeviceCommands, BootReadAndBootDownloadWithRememberedArguments) {
    Select(kKx120b); // boot area 000800-000FFF; mode byte 00; the write voltage read first
    const std::string boot = std::string(QTX_DATA_DIR) + "/KX2BT105.UDP";
    // The same bytes under a name with two digits instead of three. Only the name differs from the
    // file that downloads, so the failure must come from reading the version out of the name:
    // KX2BT105 gives 105, KX2BT15 none.
    const std::string shortName = (programCopy.Path() / "KX2BT15.UDP").string();
    std::filesystem::copy_file(boot, shortName);
    const std::string downloaded = ">Boot Download : 0.0 sec.\n *** finished ***\n\n";
    const std::string notOpened = ">Boot Download : 0.0 sec.\n Opening of file is failed.\n\n";
    const struct {
        std::string line;
        // Each accepted Y sends two requests, 88 and then 87 with the range: "Y, , 8FF" keeps the
        // start 800 and sends 000800, 0008FF and the mode byte 00. The order in the list counts.
        Wire requests;
        std::string logStart;
        int error;
    } rows[] = {
        {"Y, 800, FFF", {Sent(0x88), Sent(0x87, "000800000FFF00")}, ">Boot Read : 0.0 sec.\n", 0},
        {"y", {Sent(0x88), Sent(0x87, "000800000FFF00")}, ">Boot Read : 0.0 sec.\n", 0},
        {"Y, , 8FF", {Sent(0x88), Sent(0x87, "0008000008FF00")}, ">Boot Read : 0.0 sec.\n", 0},
        {"Y, 800, FFF, 1", {}, "", kScriptBadArgument},
        {"N", {}, notOpened, kScriptNotExecuted}, // no name yet
        // 100h bytes, sum DFh, Intel HEX, mode 00; the records follow as bare lines
        {"N, " + boot, {Sent(0x85, "0100DF0000")}, downloaded, 0},
        {"n", {Sent(0x85, "0100DF0000")}, downloaded, 0},
        {"N, KX2BT105.UDP", {}, notOpened, kScriptNotExecuted}, // not in the current folder
        {"N, " + shortName,
         {},
         ">Boot Download : 0.0 sec.\n Because file name is unjust,  a version is not acquired.\n\n",
         kScriptNotExecuted},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.line);
        user.log.clear();
        EXPECT_EQ(Execute(row.line), row.error) << std::hex << doc.link.result << user.log;
        EXPECT_EQ(Since(), row.requests);
        EXPECT_EQ(user.log.rfind(row.logStart, 0), 0u) << user.log;
    }
    // Read after the failed downloads at the end of the table, so it also shows that they left the
    // version in the box alone.
    EXPECT_EQ(Box([](sim::CSimBox& box) { return box.BootVersion(); }), "105");

    Select(kKx500w); // table-driven: the range is checked against the boot area
    EXPECT_EQ(Execute("Y, 8000, 87FF"), 0) << std::hex << doc.link.result << user.log;
    EXPECT_EQ(user.log.rfind(">Boot Read : 0.0 sec.\n Start address   008000H\n"
                             " End address     0087FFH\n",
                             0),
              0u)
        << user.log;
    user.log.clear();
    // The end is not given and stays 87FF from the line before. The title and the start address
    // are in the log even so, because they are written before the range is refused.
    EXPECT_EQ(Execute("Y, 7FFE"), kScriptNotExecuted) << "start outside the boot area";
    EXPECT_EQ(user.log.rfind(">Boot Read : 0.0 sec.\n Start address   007FFEH\n", 0), 0u)
        << user.log;
}

// Which device commands each sample device refuses (error 5), from the record the tables
// give; a command that is not refused fails later for want of a box.
TEST(ScriptAvailability, EverySampleDevice) {
    CScopedEnv programFolder{"QTX_PROGRAM_DIR", QTX_DATA_DIR};
    CTestClock clock;
    CScopedClock installedClock{clock};
    CScriptedUserPort user;
    CUserPort* previous = SetUserPort(&user);
    CEnvironmentGuard environment;
    const char* commands[] = {"E", "P", "K",        "4",  "5",  "6", "X",
                              "Y", "N", "I, x.efi", "CR", "CP", "W"};
    const struct {
        const char* name;
        bool model1M;
        std::uint8_t unit, device;
        // The order is that of the commands array, because the string is built while walking it.
        // For "I, x.efi" the word is "I".
        const char* refused; // the refused commands' words, blank-separated
    } devices[] = {
        {"KX-100", false, 0x12, 0x01, "Y N CR CP W"},
        {"KX-120B", false, 0x12, 0x02, "E P K X I CR CP W"},
        {"KX-180H", true, 0x12, 0x03, "K X Y N CR CP W"},
        {"KV-310", false, 0x03, 0x01, "K X Y N CR CP W"},
        {"KV-320", false, 0x03, 0x02, "K X Y N CR CP W"},
        {"KX-250A", false, 0x24, 0x01, "X Y N CR CP W"},
        {"KX-260", false, 0x24, 0x02, "E 4 5 6 X Y N CR CP W"},
        {"KX-240M", false, 0x24, 0x03, "X Y N CR CP W"},
        {"KX-400F", false, 0x31, 0x01, "X Y N CP W"}, // block rule, no block chosen
        {"KX-500W", false, 0x31, 0x02, "K N W"},
        {"KX-510W", false, 0x31, 0x03, "K X Y N CR W"},
    };
    for (const auto& d : devices) {
        CWinQTXDoc doc;
        CScriptMemory memory;
        CLogTee tee{user};
        CTestScriptHost host{tee};
        CScriptInterpreter interpreter{doc, memory, host};
        ASSERT_TRUE(SelectDevice(doc.device, d.model1M, d.unit, d.device, false)) << d.name;
        Environment().ApplyToRecord(doc.device);
        std::string refused;
        for (const char* line : commands) {
            // The result of Execute is tested first: a success leaves the former error code in
            // place, so ErrorCode() alone would also count commands that succeed after a refused
            // one.
            if (!interpreter.Execute(line) && interpreter.ErrorCode() == kScriptRefused) {
                const std::string_view word = line;
                refused +=
                    (refused.empty() ? "" : " ") + std::string(word.substr(0, word.find(',')));
            }
        }
        EXPECT_EQ(refused, d.refused) << d.name;
    }
    SetUserPort(previous);
}

} // namespace
} // namespace qtx::test
