// Tests of the reporter's texts and tables.
#include "devinfo/environment.h"
#include "devinfo/mcuinfo.h"
#include "report/resultreporter.h"
#include "reportcases.h"

#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace qtx {
namespace {

// Pins down the texts of the reporter, from its lookup tables up to whole reports. A result code
// picks a failure text and an operation key picks a header; the report methods fill both with
// values and join header, extra lines and result, each on its own line. The parts stay readable in
// the reporter until the next report replaces them. Many tests hand their rows to CheckReports,
// which uses a new reporter for each; some keep one reporter over two calls to see what is carried
// over.
TEST(ResultTables, LookupsTakeTheFirstRowOfTheWholeKey) {
    // The key 0x10 appears twice, and 0x100010 shares its low bits, so a search that took the last
    // row or masked the key would be caught.
    const TextRow rows[] = {{0x10, "first"}, {0x100010, "variant"}, {0x10, "second"}};
    EXPECT_STREQ(FindRow(rows, 0x10), "first");
    EXPECT_STREQ(FindRow(rows, 0x100010), "variant");
    // A missing key gives a null pointer, which the caller must test before using it as text.
    EXPECT_EQ(FindRow(rows, 0x11), nullptr);

    // The table returns the format with its placeholders still in it; filling them in is left to
    // the report.
    EXPECT_EQ(CResultReporter::LookupResultText(0x52),
              " Blank defect (%02X) (address:%06XH, data:%04XH)");
    // This variant of the blank text has room for the detail byte only, which suits devices that
    // report no address.
    EXPECT_EQ(CResultReporter::LookupResultText(0x100052), " Blank defect (%02X)");
    EXPECT_EQ(CResultReporter::LookupResultText(0x7000), " The other error (%02X)");
    // Unlike FindRow, the lookups of the reporter turn a missing row into an empty text, so their
    // results can be joined without a test.
    EXPECT_EQ(CResultReporter::LookupFormat(0x89), "");
    EXPECT_EQ(CResultReporter::LookupFormat(0x120015),
              ">Block Set\n Block unsetting\n *** finished ***");
    EXPECT_EQ(CResultReporter::LookupExtra(0x10), "");
    EXPECT_EQ(CResultReporter::LookupExtra(0x8D), "Read protect:  Enabled");
    // The high part of the key matters here: 0x110015 has an operation name, 0x15 has none.
    EXPECT_EQ(CResultReporter::LookupOperationName(0x110015), "Block Write");
    EXPECT_EQ(CResultReporter::LookupOperationName(0x15), "");
}

// The low byte of a code is the detail and the rest is the key: 0x500112 looks up 0x5001 and
// prints 12 as the unit number.
TEST(ResultTables, FailureTextFormatsTheKeyWithTheDetailByte) {
    struct Case {
        std::uint32_t code;
        const char* text;
    };
    // A text with more placeholders than the detail byte can fill prints zeros for the others, as
    // 0x5213 does for address and data. A text without a placeholder drops the detail.
    const Case cases[] = {
        {0x100, " System error (00)"},
        {0x1005, " Serial I/O error (05)"},
        {0x2004, " Parameter error (04)"},
        {0x5213, " Blank defect (13) (address:000000H, data:0000H)"},
        {0x5600, " Read protect enable."},
        {0x9800, " Protection bit write defect."},
        {0x100000, " Injustice data is received."},
        {0x100300, " Communication did time-out."},
        {0x200000, " The length of received data is unjust. "},
        {0x200200, " Checksum of received data is unjust."},
        {0x300000, " Opening of a port or setting is failed."},
        {0x400400, " Because file name is unjust,  a version is not acquired."},
        {0x500112, " MCU unit is not recognized.(UnitNo. 0x12)"},
        {0x600000, " ID is not input."},
        {0x700000, " The other error (00)"},
        {0xF00300, "MCU information is not established."},
        {0xFFFF00, " Forced end"},
        {0x0, " *** finished ***"},
        {0x10005200, " The other error (00)"}, // a defect variant key is not a result word
    };
    // The code is streamed in hex so that a failed row can be found in the table.
    for (const Case& c : cases)
        EXPECT_EQ(CResultReporter::FailureText(c.code), c.text) << std::hex << c.code;
}

TEST(ResultReporter, FlashReportsWithoutDeviceRules) {
    CheckReports({
        {"erase all",
         [](auto& r) {
             // The time is given as seconds and tenths, so {0, 2} prints as 0.2 sec.
             r.ReportEraseAll(0, {0, 2});
         },
         ">Erase : 0.2 sec.\n *** finished ***\n", ""},
        {"erase block failed",
         [](auto& r) {
             // The block range stays in a failed report, since it tells which block the error
             // belongs to.
             r.ReportEraseBlock(0x5301, {3, 0}, 0x8000, 0xFFFF);
         },
         ">Erase : 3.0 sec.\n Block start address     008000H\n"
         " Block end address       00FFFFH\n Erase error (01)\n",
         " Erase error (01)"},
        {"erase list",
         [](auto& r) {
             // The list of blocks comes as finished text without a last line end; the report adds
             // that itself before the result line.
             r.ReportEraseList(0, {1, 5}, " [Erase block]\n  008000H - 00FFFFH");
         },
         ">Erase : 1.5 sec.\n [Erase block]\n  008000H - 00FFFFH\n *** finished ***\n", ""},
        {"read",
         [](auto& r) {
             r.ReportRead(0, {1, 2}, 0x1000, 0x1FFF, 0xABCD);
         },
         ">Read : 1.2 sec.\n Start address   001000H\n End address     001FFFH\n"
         " Checksum        ABCDH\n *** finished ***\n",
         ""},
        {"read, last success code",
         [](auto& r) {
             // Success reaches up to 0xFF: this code still prints the checksum and the finished
             // line, and leaves the error empty.
             r.ReportRead(0xFF, {0, 0}, 0, 0xFF, 0x12);
         },
         ">Read : 0.0 sec.\n Start address   000000H\n End address     0000FFH\n"
         " Checksum        0012H\n *** finished ***\n",
         ""},
        {"read, first failure code",
         [](auto& r) {
             // One more than the last success code. Now the checksum 0x12 is dropped and the text
             // of key 1 appears with detail 00.
             r.ReportRead(0x100, {0, 0}, 0, 0xFF, 0x12);
         },
         ">Read : 0.0 sec.\n Start address   000000H\n End address     0000FFH\n"
         " System error (00)\n",
         " System error (00)"},
        {"read timed out",
         [](auto& r) {
             r.ReportRead(0x100300, {0, 0}, 0, 0xFF, 0);
         },
         ">Read : 0.0 sec.\n Start address   000000H\n End address     0000FFH\n"
         " Communication did time-out.\n",
         " Communication did time-out."},
        {"read, unknown code",
         [](auto& r) {
             // This code prints the general text for other errors and still fills in its detail
             // byte.
             r.ReportRead(0x700000, {0, 0}, 0, 0xFF, 0);
         },
         ">Read : 0.0 sec.\n Start address   000000H\n End address     0000FFH\n"
         " The other error (00)\n",
         " The other error (00)"},
        {"block set",
         [](auto& r) {
             r.ReportBlockSet(0, {0, 4}, 0x2000, 0x3FFF);
         },
         ">Block Set : 0.4 sec.\n Block start address     002000H\n"
         " Block end address       003FFFH\n *** finished ***\n",
         ""},
        {"boot read",
         [](auto& r) {
             // The boot area has its own header, but address and checksum lines look the same as
             // for a plain read.
             r.ReportBootRead(0, {2, 1}, 0x0, 0xFFF, 0x55AA);
         },
         ">Boot Read : 2.1 sec.\n Start address   000000H\n End address     000FFFH\n"
         " Checksum        55AAH\n *** finished ***\n",
         ""},
        {"boot download",
         [](auto& r) {
             r.ReportBootDownload(0, {0, 9});
         },
         ">Boot Download : 0.9 sec.\n *** finished ***\n", ""},
        {"secret code ignores the time", [](auto& r) { r.ReportSecretCode(0); },
         ">Secret Code : 1 sec.\n *** finished ***\n", ""},
        {"secret code refused", [](auto& r) { r.ReportSecretCode(0x8201); },
         ">Secret Code : 1 sec.\n ID collation error (01)\n", " ID collation error (01)"},
        {"protection bit write", [](auto& r) { r.ReportProtectionBitWrite(0); },
         ">Protection bit write\nRead protect:  Enabled\n *** finished ***\n", ""},
        {"protection bit write failed", [](auto& r) { r.ReportProtectionBitWrite(0x9800); },
         ">Protection bit write\n Protection bit write defect.\n", " Protection bit write defect."},
    });
}

// The lock line depends on two things: it appears only when the code is exactly 0, and its word
// comes from the state byte.
TEST(ResultReporter, BlockReadShowsTheLockLineOnlyForCodeZero) {
    // Reading a block uses the same header as setting one, so the lock line is what tells the two
    // reports apart.
    const char* head = ">Block Set : 0.1 sec.\n Block start address     004000H\n"
                       " Block end address       007FFFH\n";
    const std::string unlocked = std::string(head) + " Lock Bit                Unlock\n"
                                                     " *** finished ***\n";
    const std::string locked = std::string(head) + " Lock Bit                Lock\n"
                                                   " *** finished ***\n";
    // A state other than 0 or 1 keeps the label with nothing after it, including the blanks that
    // align the column.
    const std::string unknown = std::string(head) + " Lock Bit                \n"
                                                    " *** finished ***\n";
    const std::string noLine = std::string(head) + " *** finished ***\n";
    const std::string failed = std::string(head) + " Status error (07)\n";
    CheckReports({
        {"unlocked",
         [](auto& r) {
             r.ReportBlockRead(0, {0, 1}, 0x4000, 0x7FFF, 0);
         },
         unlocked.c_str(), ""},
        {"locked",
         [](auto& r) {
             r.ReportBlockRead(0, {0, 1}, 0x4000, 0x7FFF, 1);
         },
         locked.c_str(), ""},
        {"other state",
         [](auto& r) {
             r.ReportBlockRead(0, {0, 1}, 0x4000, 0x7FFF, 0xFF);
         },
         unknown.c_str(), ""},
        {"success code 5",
         [](auto& r) {
             // Code 5 is a success and the block is locked, yet no lock line may appear.
             r.ReportBlockRead(5, {0, 1}, 0x4000, 0x7FFF, 1);
         },
         noLine.c_str(), ""},
        {"failed",
         [](auto& r) {
             // On failure the state byte is ignored, whatever it holds.
             r.ReportBlockRead(0x4207, {0, 1}, 0x4000, 0x7FFF, 255);
         },
         failed.c_str(), " Status error (07)"},
    });
}

// The line end after the header is written even when the header is empty, which is why these texts
// begin with one. Code that splits the log into lines has to expect that empty first line.
TEST(ResultReporter, ReportsWithoutHeaderRowBeginWithAnEmptyLine) {
    // A failed status request drops the status line along with its value. The boot version takes
    // three separate characters, and '1', '2', '3' become Ver.1.23.
    CheckReports({
        {"mcu status", [](auto& r) { r.ReportMcuStatus(0, 0x1234); },
         "\nMCU Status       1234H\n *** finished ***\n", ""},
        {"mcu status failed", [](auto& r) { r.ReportMcuStatus(0x100200, 0); },
         "\n An error occurred in reception.\n", " An error occurred in reception."},
        {"boot version", [](auto& r) { r.ReportBootVersion(0, '1', '2', '3'); },
         "\nBOOT Version     Ver.1.23\n *** finished ***\n", ""},
    });
}

TEST(ResultReporter, RamReports) {
    CheckReports({
        {"checksum",
         [](auto& r) {
             r.ReportChecksum(0, {0, 3}, 0x0, 0x7FFF, 0xBEEF);
         },
         ">Checksum : 0.3 sec.\n Start address   000000H\n End address     007FFFH\n"
         " Checksum        BEEFH\n *** finished ***\n",
         ""},
        {"checksum refused",
         [](auto& r) {
             // A refused request has no sum to show, so the line is left out instead of printing
             // 0000H.
             r.ReportChecksum(0x2001, {0, 0}, 0x0, 0x7FFF, 0);
         },
         ">Checksum : 0.0 sec.\n Start address   000000H\n End address     007FFFH\n"
         " Parameter error (01)\n",
         " Parameter error (01)"},
        {"fill",
         [](auto& r) {
             // Data is printed with four digits, which leaves room for cells wider than a byte:
             // 0x3FF becomes 03FFH.
             r.ReportFill(0, {1, 0}, 0x100, 0x1FF, 0x3FF);
         },
         ">Fill : 1.0 sec.\n Start address   000100H\n End address     0001FFH\n"
         " Data            03FFH\n *** finished ***\n",
         ""},
        {"memory set",
         [](auto& r) {
             // The two values differ in width: data 0xA5 takes four digits and becomes 00A5H, the
             // attribute 1 takes two and becomes 01H.
             r.ReportMemorySet(0, {0, 0}, 0x10, 0xA5, 1);
         },
         ">Memory Set : 0.0 sec.\n Address     000010H\n Data        00A5H\n"
         " Attribute   01H\n *** finished ***\n",
         ""},
        {"move",
         [](auto& r) {
             // The third address is the destination. Its longer label widens the column, so the
             // blanks differ from those of the other address reports.
             r.ReportMove(0, {0, 6}, 0x0, 0xFF, 0x1000);
         },
         ">Move : 0.6 sec.\n Start address        000000H\n End address          0000FFH\n"
         " Destination address  001000H\n *** finished ***\n",
         ""},
        {"dump",
         [](auto& r) {
             r.ReportDump(0, {0, 0}, 0x40, 0x7F);
         },
         ">Dump : 0.0 sec.\n Start address   000040H\n End address     00007FH\n"
         " *** finished ***\n",
         ""},
        {"ram clear",
         [](auto& r) {
             r.ReportRamClear(0, {0, 8});
         },
         ">RAM Clear : 0.8 sec.\n *** finished ***\n", ""},
        {"exchange",
         [](auto& r) {
             // The detail byte is 0 here and still printed, as (00).
             r.ReportExchange(0x2000, {0, 0}, 0x1, 0xFF);
         },
         ">Exchange : 0.0 sec.\n Start address   000001H\n End address     0000FFH\n"
         " Parameter error (00)\n",
         " Parameter error (00)"},
        {"download", [](auto& r) { r.ReportDownload(0, 0x8000); },
         ">Download\n Offset address  008000H\n *** finished ***\n", ""},
        {"upload", [](auto& r) { r.ReportUpload(0x400100, 0x0, 0xFFFF, 0x10); },
         ">Upload\n Start address       000000H\n End address         00FFFFH\n"
         " Offset address      000010H\n Type of HEX file is not recognized.\n",
         " Type of HEX file is not recognized."},
    });
}

// The last two flags say whether the counter fills two cells and whether it is decimal. They
// decide how the high and low values are joined.
TEST(ResultReporter, CounterStepsShowTheNewValue) {
    CheckReports({
        {"binary, two cells, high first",
         [](auto& r) {
             // Two binary cells print as hex digits, the high one first: 0x12 and 0x34 give 1234H.
             r.ReportCounterStep(0, CounterStep::Increment, 0x100, 0x12, 0x34, true, false);
         },
         ">Data Inc\n Ram Address   000100H\n Data          1234H\n *** finished ***\n", ""},
        {"decimal, two cells",
         [](auto& r) { r.ReportCounterStep(0, CounterStep::Decrement, 0x100, 9, 42, true, true); },
         ">Data Dec\n Ram Address   000100H\n Data          0942H\n *** finished ***\n", ""},
        {"binary, one cell",
         [](auto& r) {
             // With one cell only the low value counts. The high value 0x12 is passed to show that
             // it does not reach the text.
             r.ReportCounterStep(0, CounterStep::Increment, 0x7, 0x12, 0xA, false, false);
         },
         ">Data Inc\n Ram Address   000007H\n Data          0AH\n *** finished ***\n", ""},
        {"decimal, one cell",
         [](auto& r) { r.ReportCounterStep(0, CounterStep::Decrement, 0x7, 0, 7, false, true); },
         ">Data Dec\n Ram Address   000007H\n Data          07H\n *** finished ***\n", ""},
        {"failed",
         [](auto& r) {
             // After a failure the new value is unknown, so the data line stays but says "Not
             // Data" in place of 0102H.
             r.ReportCounterStep(0x2001, CounterStep::Increment, 0x101, 1, 2, true, false);
         },
         ">Data Inc\n Ram Address   000101H\n Data          Not Data\n Parameter error (01)\n",
         " Parameter error (01)"},
    });
}

// The arguments after the time are codes, not the settings themselves: baud rate, byte size,
// parity and stop bits, in this order.
TEST(ResultReporter, CommunicationSetShowsTheLineSettingsOfTheCodes) {
    CheckReports({
        {"115200 8N2",
         [](auto& r) {
             // Baud code 5 stands for 115200 and size code 2 for 8 bits; parity code 0 is None,
             // and stop code 2 means two bits.
             r.ReportCommunicationSet(0, {0, 1}, 5, 2, 0, 2);
         },
         ">RS Communication Set : 0.1 sec.\n Baudrate        115200bps\n"
         " Byte size       8bit(s)\n Parity          None\n Stop bits       2bit(s)\n"
         " *** finished ***\n",
         ""},
        {"9600 7O1",
         [](auto& r) {
             // The same fields with code 1 throughout: 9600 baud, 7 bits, odd parity and one stop
             // bit.
             r.ReportCommunicationSet(0, {0, 0}, 1, 1, 1, 1);
         },
         ">RS Communication Set : 0.0 sec.\n Baudrate        9600bps\n"
         " Byte size       7bit(s)\n Parity          Odd\n Stop bits       1bit(s)\n"
         " *** finished ***\n",
         ""},
        {"230400 even",
         [](auto& r) {
             r.ReportCommunicationSet(0, {0, 0}, 6, 2, 2, 2);
         },
         ">RS Communication Set : 0.0 sec.\n Baudrate        230400bps\n"
         " Byte size       8bit(s)\n Parity          Even\n Stop bits       2bit(s)\n"
         " *** finished ***\n",
         ""},
        {"unknown codes, port failed",
         [](auto& r) {
             // Codes outside the tables print 0, or nothing for the parity, and must not read past
             // a table. The settings are shown although the port failed, so the user sees what was
             // tried.
             r.ReportCommunicationSet(0x300000, {0, 0}, 7, 3, 3, 3);
         },
         ">RS Communication Set : 0.0 sec.\n Baudrate        0bps\n Byte size       0bit(s)\n"
         " Parity          \n Stop bits       0bit(s)\n Opening of a port or setting is failed.\n",
         " Opening of a port or setting is failed."},
    });
}

// Three versions come from the caller, while that of the program itself is fixed in the report. A
// failed request shows none of them, only the error under the title.
TEST(ResultReporter, VersionListsTheProgrammerAndTableVersions) {
    CheckReports({
        {"version", [](auto& r) { r.ReportVersion(0, "2.01.05", "1.02.03", "V1.0.04"); },
         ">Version\nMonitor Version 2.01.05\nWinQTX RE Version 1.30.17d\n"
         "QTXMCU32.TBL Version 1.02.03\nVKDMCU12.TBL Version V1.0.04\n *** finished ***\n",
         ""},
        {"version failed", [](auto& r) { r.ReportVersion(0x100100, "", "", ""); },
         ">Version\n An error occurred in transmission.\n", " An error occurred in transmission."},
    });
}

TEST(ResultReporter, CustomAndChecksumAreaReports) {
    CheckReports({
        {"custom read",
         [](auto& r) {
             // The data is text that was formatted before the call; it is printed as given, with
             // only the H added.
             r.ReportCustomRead(0, {0, 2}, 0xFFE0, "01FE");
         },
         ">Custom Read : 0.2 sec.\n Address     00FFE0H\n Data        01FEH\n"
         " *** finished ***\n",
         ""},
        {"custom read failed",
         [](auto& r) {
             // A failed read drops the data line, so the "00" passed here must not appear.
             r.ReportCustomRead(0x4101, {0, 0}, 0xFFE0, "00");
         },
         ">Custom Read : 0.0 sec.\n Address     00FFE0H\n Device error (01)\n",
         " Device error (01)"},
        {"custom program",
         [](auto& r) {
             r.ReportCustomProgram(0, {0, 5}, 0x10, "3FF");
         },
         ">Custom Program : 0.5 sec.\n Address     000010H\n Data        3FFH\n"
         " *** finished ***\n",
         ""},
        {"custom program write defect",
         [](auto& r) {
             // A write defect in this report shows detail 00 although the code is 0x5003. The data
             // line remains, because it holds what was to be written.
             r.ReportCustomProgram(0x5003, {0, 5}, 0x10, "3FF");
         },
         ">Custom Program : 0.5 sec.\n Address     000010H\n Data        3FFH\n"
         " Write defect (00)\n",
         " Write defect (00)"},
        {"custom program other failure",
         [](auto& r) {
             // Other failures keep their detail: 0x2002 prints (02).
             r.ReportCustomProgram(0x2002, {0, 0}, 0x10, "3FF");
         },
         ">Custom Program : 0.0 sec.\n Address     000010H\n Data        3FFH\n"
         " Parameter error (02)\n",
         " Parameter error (02)"},
        {"checksum read",
         [](auto& r) {
             r.ReportChecksumRead(0, {0, 1}, 0xA);
         },
         ">Check Sum Read : 0.1 sec.\n Checksum        000AH\n *** finished ***\n", ""},
        {"checksum program",
         [](auto& r) {
             r.ReportChecksumProgram(0, {0, 1}, 0, 0x7FF, 0xC);
         },
         ">Check Sum Program : 0.1 sec.\n Start address   000000H\n End address     0007FFH\n"
         " Checksum        000CH\n *** finished ***\n",
         ""},
        {"checksum program write defect",
         [](auto& r) {
             // The same rule as for the custom program: the detail 12H of the write defect prints
             // as 00, and the checksum line stays.
             r.ReportChecksumProgram(0x5012, {0, 1}, 0, 0x7FF, 0xC);
         },
         ">Check Sum Program : 0.1 sec.\n Start address   000000H\n End address     0007FFH\n"
         " Checksum        000CH\n Write defect (00)\n",
         " Write defect (00)"},
    });
}

TEST(ResultReporter, TextDataForms) {
    // Both values are text, so data of any width fits: here four bytes, which the numeric defect
    // lines with their four digits could not show.
    const TextDefect defect{0x1234, "1A2B3C4D", "1A2B3C4F"};
    const char* range = " : 1.4 sec.\n Start address   001000H\n End address     001FFFH\n";
    // Joins the operation name with the time and address lines that all rows share, so that each
    // expected text below names only its own ending.
    auto expect = [&](const char* name, const char* tail) {
        return std::string(">") + name + range + tail;
    };
    const std::string readDataSum = expect("Read", " Data sum        0F0FH\n *** finished ***\n");
    const std::string readChecksum = expect("Read", " Checksum        0F0FH\n *** finished ***\n");
    const std::string blankOk = expect("Blank", " *** finished ***\n");
    const std::string writeDefect = expect(
        "Program", " Write defect (04) (address:001234H, write:1A2B3C4DH, read:1A2B3C4FH)\n");
    // The page form has an address but no data, even though the defect passed with it holds both
    // values.
    const std::string pageDefect = expect("Program", " Write defect (50) (address:001234H)\n");
    const std::string verifyDefect =
        expect("Verify", " Verify defect (02) (address:001234H, ram:1A2B3C4DH, rom:1A2B3C4FH)\n");
    const std::string blankDefect =
        expect("Blank", " Blank defect (01) (address:001234H, data:1A2B3C4DH)\n");
    // Two line ends close this text: one belongs to the last block line, the other is added after
    // the whole error.
    const std::string protectedRead =
        expect("Read",
               " Read protect enable.\n\n [Protect Block]\n 000000H-000FFFH\n 002000H-002FFFH\n\n");
    // Without a block list the word NONE takes its place. It brings no line end of its own, so
    // only one follows.
    const std::string noBlocks =
        expect("Read", " Read protect enable.\n\n [Protect Block]\nNONE\n");
    const std::string readTimeout = expect("Read", " Communication did time-out.\n");
    const char* blocks = " 000000H-000FFFH\n 002000H-002FFFH\n";
    CheckReports({
        {"read, data sum",
         [&](auto& r) {
             // After the addresses comes the kind of sum and then the sum: kind 1 is labelled
             // "Data sum", kind 2 "Checksum". The value 0xF0F is padded to 0F0FH.
             r.ReportTextData(0, 0x11, {1, 4}, 0x1000, 0x1FFF, 1, 0xF0F, {}, "");
         },
         readDataSum.c_str(), ""},
        {"read, checksum",
         [&](auto& r) {
             r.ReportTextData(0, 0x11, {1, 4}, 0x1000, 0x1FFF, 2, 0xF0F, {}, "");
         },
         readChecksum.c_str(), ""},
        {"blank has no sum",
         [&](auto& r) {
             // Kind 0 means that there is no sum to show, so the 0xF0F passed with it must not be
             // printed.
             r.ReportTextData(0, 0x10, {1, 4}, 0x1000, 0x1FFF, 0, 0xF0F, {}, "");
         },
         blankOk.c_str(), ""},
        {"write defect",
         [&](auto& r) {
             r.ReportTextData(0x5004, 0x14, {1, 4}, 0x1000, 0x1FFF, 0, 0, defect, "");
         },
         writeDefect.c_str(),
         " Write defect (04) (address:001234H, write:1A2B3C4DH, read:1A2B3C4FH)"},
        {"page write defect",
         [&](auto& r) {
             // Here the whole code 0x100050 is the key of the short form. Split like other codes
             // it would give 0x1000, which is the text for wrong data received. The detail shown
             // is its low byte, 50.
             r.ReportTextData(0x100050, 0x14, {1, 4}, 0x1000, 0x1FFF, 0, 0, defect, "");
         },
         pageDefect.c_str(), " Write defect (50) (address:001234H)"},
        {"verify defect",
         [&](auto& r) {
             r.ReportTextData(0x5102, 0x12, {1, 4}, 0x1000, 0x1FFF, 0, 0, defect, "");
         },
         verifyDefect.c_str(),
         " Verify defect (02) (address:001234H, ram:1A2B3C4DH, rom:1A2B3C4FH)"},
        {"blank defect",
         [&](auto& r) {
             r.ReportTextData(0x5201, 0x10, {1, 4}, 0x1000, 0x1FFF, 0, 0, defect, "");
         },
         blankDefect.c_str(), " Blank defect (01) (address:001234H, data:1A2B3C4DH)"},
        {"read protected",
         [&](auto& r) {
             // Code 0x9700 adds the protected blocks to the error itself, so a message box shows
             // them too, and not only the log.
             r.ReportTextData(0x9700, 0x11, {1, 4}, 0x1000, 0x1FFF, 0, 0, {}, blocks);
         },
         protectedRead.c_str(),
         " Read protect enable.\n\n [Protect Block]\n 000000H-000FFFH\n 002000H-002FFFH\n"},
        {"read protected, no list",
         [&](auto& r) {
             r.ReportTextData(0x9700, 0x11, {1, 4}, 0x1000, 0x1FFF, 0, 0, {}, "");
         },
         noBlocks.c_str(), " Read protect enable.\n\n [Protect Block]\nNONE"},
        {"other failure",
         [&](auto& r) {
             // The block list belongs to the read protection alone; a time-out prints its plain
             // text.
             r.ReportTextData(0x100300, 0x11, {1, 4}, 0x1000, 0x1FFF, 0, 0, {}, "");
         },
         readTimeout.c_str(), " Communication did time-out."},
    });
}

// These forms leave more to the caller: one takes the header key and its values, one prints a
// header without a result, and one a result without a header.
TEST(ResultReporter, ChosenKeyBareAndErrorOnlyForms) {
    CheckReports({
        {"chosen key",
         [](auto& r) {
             // The values fill the header's placeholders from left to right: seconds, tenths,
             // start and end. Their number and order must therefore suit the key.
             r.ReportWithKey(0x2002, 0x87, {0, 0, 0x0, 0x1FFF});
         },
         ">Boot Read : 0.0 sec.\n Start address   000000H\n End address     001FFFH\n"
         " Parameter error (02)\n",
         " Parameter error (02)"},
        {"chosen key, read protected",
         [](auto& r) {
             // This header has a single address, so three values are enough. The protected blocks
             // are added here just as in the text data form.
             r.ReportWithKey(0x9700, 0x123, {0, 0, 0xFFE0}, " 00F000H-00FFFFH\n");
         },
         ">Custom Read : 0.0 sec.\n Address     00FFE0H\n Read protect enable.\n\n"
         " [Protect Block]\n 00F000H-00FFFFH\n\n",
         " Read protect enable.\n\n [Protect Block]\n 00F000H-00FFFFH\n"},
        {"chosen key, success has no extra",
         [](auto& r) {
             // The key is that of a plain read, but no checksum line appears, since this form is
             // given no sum.
             r.ReportWithKey(0, 0x11, {0, 1, 0x0, 0xFF});
         },
         ">Read : 0.1 sec.\n Start address   000000H\n End address     0000FFH\n"
         " *** finished ***\n",
         ""},
        {"bare", [](auto& r) { r.ReportBare(0x30); }, ">MCU Set", ""},
        {"bare, empty format", [](auto& r) { r.ReportBare(0xFFFF); }, "", ""},
        {"bare, block unsetting", [](auto& r) { r.ReportBare(0x120015); },
         ">Block Set\n Block unsetting\n *** finished ***", ""},
        {"error only", [](auto& r) { r.ReportError(0x400000); }, " Opening of file is failed.\n",
         " Opening of file is failed."},
        {"error only, success", [](auto& r) { r.ReportError(0); }, " *** finished ***\n", ""},
        {"error only, cancelled", [](auto& r) { r.ReportError(0xFFFF00); }, " Forced end\n",
         " Forced end"},
    });
}

TEST(ResultReporter, BatchedMacroNamesTheDeviceTypeAndKeepsTheStepError) {
    // The leading line end is part of the steps; it makes the empty line between the head of the
    // macro and its first step.
    const std::string steps = "\n [BOOT Area]\n>Read : 0.1 sec.\n *** finished ***\n";
    CheckReports({
        {"map form",
         [&](auto& r) {
             // The empty optional leaves out the Block A section, so the report begins with the
             // boot area.
             r.ReportBatchedMacro(0, 0x11, true, std::nullopt, {0x0, 0xFFF}, {0x1000, 0xFFFF},
                                  steps);
         },
         ">Device Batched Macro\n [BOOT Area]\n Start address   000000H\n End address     000FFFH\n"
         " [NORMAL Area]\n Start address   001000H\n End address     00FFFFH\n"
         " Device type     Read command\n Block information is included : ON\n"
         "\n [BOOT Area]\n>Read : 0.1 sec.\n *** finished ***\n",
         ""},
        {"with block A, unknown type",
         [&](auto& r) {
             // Given a range, the Block A section comes first. The type 0x15 has no operation
             // name, which leaves two blanks before "command" and no error.
             r.ReportBatchedMacro(0, 0x15, false, AddressRange{0x100, 0x1FF}, {0x0, 0xFF},
                                  {0x200, 0x2FF}, "");
         },
         ">Device Batched Macro\n [Block A Area]\n Start address   000100H\n End address     0001FFH\n"
         " [BOOT Area]\n Start address   000000H\n End address     0000FFH\n"
         " [NORMAL Area]\n Start address   000200H\n End address     0002FFH\n"
         " Device type      command\n Block information is included : OFF\n",
         ""},
    });

    CResultReporter reporter;
    reporter.ReportRead(0x100300, {0, 0}, 0, 0xFF, 0);
    // The steps passed in are the reporter's own text, so they must be taken over before the new
    // report is written. The last check below finds the old read report still in it.
    reporter.ReportBatchedMacro(0x100300, 0x105, false, std::nullopt, {}, {}, reporter.text);
    // The error of the failed step survives, so a message box can still name the cause after the
    // macro has been reported.
    EXPECT_EQ(reporter.error, " Communication did time-out.");
    EXPECT_EQ(reporter.code, 0x100300u);
    EXPECT_NE(reporter.text.find("Device type     E.P.V. command\n"), std::string::npos);
    EXPECT_NE(reporter.text.find("\n>Read : 0.0 sec."), std::string::npos);
}

TEST(ResultReporter, EnvironmentSettingShowsTheDeviceAndTheLine) {
    CMcuInfo device;
    device.unitName = "UNIT-7";
    device.deviceName = "QX3064";
    device.startAddress = 0x1000;
    device.endAddress = 0xFFFF;
    device.userOffset = 0x20;
    // The two selectable flags decide whether the clock and lock lines appear; the values beside
    // them only choose the words.
    device.clockSelectable = 1;
    device.clockTiming = 1;
    device.lockTypeSelectable = 1;
    device.lockType = 9;
    // With vddInput at 0 the voltage comes from vddOutput, which counts tenths of a volt: 50
    // prints as 5.0V.
    device.vddInput = 0;
    device.vddOutput = 50;
    CEnvironment env;
    env.commPort = 2;
    env.baudRate = 38400;

    CResultReporter reporter;
    // After the environment come the measured voltage, a flag that the line was set, the rounding
    // flag and the unit number. The 0.0 is not shown, because the device does not ask for the
    // measured value.
    reporter.ReportEnvironment(0, device, env, 0.0, true, false, 0);
    EXPECT_EQ(reporter.text, ">Environment Setting\n"
                             " [Use Device]\n"
                             "  MCU unit                UNIT-7\n"
                             "  Device type             QX3064\n"
                             "  Start address           001000H\n"
                             "  End address             00FFFFH\n"
                             "  Offset address          000020H\n"
                             "  Clock timing            Low\n"
                             "  Write voltage           5.0V\n"
                             "  Lock type               Lock bit ineffective\n"
                             " [RS-232C]\n"
                             "  Communication port      COM2\n"
                             "  Communication baudrate  38400bps\n"
                             " *** finished ***\n");

    // Clock timing and lock type keep their values, so the missing lines below are due to the
    // flags alone.
    device.clockSelectable = 0;
    device.lockTypeSelectable = 0;
    // The same reporter is used again: the new text must replace the old one. A port that fails to
    // open still shows device and line settings, as the error is about them.
    reporter.ReportEnvironment(0x300000, device, env, 0.0, true, false, 0);
    EXPECT_EQ(reporter.text, ">Environment Setting\n"
                             " [Use Device]\n"
                             "  MCU unit                UNIT-7\n"
                             "  Device type             QX3064\n"
                             "  Start address           001000H\n"
                             "  End address             00FFFFH\n"
                             "  Offset address          000020H\n"
                             "  Write voltage           5.0V\n"
                             " [RS-232C]\n"
                             "  Communication port      COM2\n"
                             "  Communication baudrate  38400bps\n"
                             " Opening of a port or setting is failed.\n");
    EXPECT_EQ(reporter.error, " Opening of a port or setting is failed.");
}

TEST(ResultReporter, EnvironmentSettingVariantLines) {
    struct Case {
        const char* name;
        // 0 prints High and 1 prints Low; another value leaves the word empty but keeps the line.
        int clockTiming;
        // 0 and 8 print as effective, 1 as ineffective, and 3 leaves the word empty.
        int lockType;
        // Selects the source of the voltage: 0 takes vddOutput, 1 takes the measured volts.
        int vddInput;
        // Tenths of a volt, so 33 prints as 3.3V and 125 as 12.5V.
        int vddOutput;
        double volts;
        // Rounds the measured voltage to whole volts: 5.96 gives 6V, 5.44 gives 5V and 4.76 gives
        // 5V. Without it two decimals are kept, and 5.956 gives 5.96V.
        bool roundUp;
        const char* lines; // clock, voltage and lock lines
    };
    const Case cases[] = {
        {"high clock, effective lock, 3.3 V", 0, 0, 0, 33, 0.0, false,
         "  Clock timing            High\n  Write voltage           3.3V\n"
         "  Lock type               Lock bit effective\n"},
        {"other clock and lock values", 2, 3, 0, 125, 0.0, false,
         "  Clock timing            \n  Write voltage           12.5V\n"
         "  Lock type               \n"},
        {"high lock values", 0, 8, 1, 0, 5.956, false,
         "  Clock timing            High\n  Write voltage           5.96V\n"
         "  Lock type               Lock bit effective\n"},
        {"measured, rounded up", 1, 1, 1, 0, 5.96, true,
         "  Clock timing            Low\n  Write voltage           6V\n"
         "  Lock type               Lock bit ineffective\n"},
        {"measured, rounded down", 1, 1, 1, 0, 5.44, true,
         "  Clock timing            Low\n  Write voltage           5V\n"
         "  Lock type               Lock bit ineffective\n"},
        {"measured, half up", 1, 1, 1, 0, 4.76, true,
         "  Clock timing            Low\n  Write voltage           5V\n"
         "  Lock type               Lock bit ineffective\n"},
    };
    for (const Case& c : cases) {
        CMcuInfo device;
        device.unitName = "U";
        device.deviceName = "D";
        // Both flags are set for every row; otherwise the clock and lock lines under test would be
        // missing.
        device.clockSelectable = 1;
        device.lockTypeSelectable = 1;
        device.clockTiming = static_cast<std::uint8_t>(c.clockTiming);
        device.lockType = static_cast<std::uint8_t>(c.lockType);
        device.vddInput = static_cast<std::uint8_t>(c.vddInput);
        device.vddOutput = static_cast<std::uint8_t>(c.vddOutput);
        CEnvironment env;
        env.commPort = 1;
        env.baudRate = 9600;
        CResultReporter reporter;
        reporter.ReportEnvironment(0, device, env, c.volts, true, c.roundUp, 0);
        // The addresses are not set, so they print as zeros. Only the lines of the row vary
        // between the fixed parts before and after them.
        EXPECT_EQ(reporter.text, std::string(">Environment Setting\n [Use Device]\n"
                                             "  MCU unit                U\n"
                                             "  Device type             D\n"
                                             "  Start address           000000H\n"
                                             "  End address             000000H\n"
                                             "  Offset address          000000H\n") +
                                     c.lines +
                                     " [RS-232C]\n  Communication port      COM1\n"
                                     "  Communication baudrate  9600bps\n *** finished ***\n")
            << c.name;
    }
}

// While the flag for the line is false, neither the device nor the RS-232C section is printed. The
// unit number shown is the last argument, 0x0B, and not the low byte of 0x500100; errors without a
// placeholder ignore it.
TEST(ResultReporter, EnvironmentSettingBeforeTheLineWasSet) {
    const CMcuInfo device;
    const CEnvironment env;
    CheckReports({
        {"success", [&](auto& r) { r.ReportEnvironment(0, device, env, 0, false, false, 0); },
         ">Environment Setting\n *** finished ***\n", ""},
        {"unit not recognised",
         [&](auto& r) { r.ReportEnvironment(0x500100, device, env, 0, false, false, 0x0B); },
         ">Environment Setting\n MCU unit is not recognized.(UnitNo. 0x0B)\n",
         " MCU unit is not recognized.(UnitNo. 0x0B)"},
        {"device not in the tables",
         [&](auto& r) { r.ReportEnvironment(0x400300, device, env, 0, false, false, 0x0B); },
         ">Environment Setting\n MCU is not found in a table or data is unjust.\n",
         " MCU is not found in a table or data is unjust."},
    });
}

TEST(ResultReporter, ClearEmptiesEverything) {
    CResultReporter reporter;
    // A failed read fills the text, the header, the error and the code, so that Clear has
    // something to remove.
    reporter.ReportRead(0x100300, {1, 1}, 0, 1, 0);
    reporter.Clear();
    EXPECT_EQ(reporter.text, "");
    EXPECT_EQ(reporter.header, "");
    EXPECT_EQ(reporter.extra, "");
    EXPECT_EQ(reporter.error, "");
    EXPECT_EQ(reporter.code, 0u);
}

// Header and extra are kept without a final line end, which is added only when the parts are
// joined into the text. The test uses the shared reporter, so it must not rely on what an earlier
// test left there.
TEST(ResultReporter, MembersHoldThePartsOfTheLastReport) {
    theReporter.ReportRead(0x12, {0, 3}, 0x10, 0x1F, 0x77);
    EXPECT_EQ(theReporter.code, 0x12u);
    EXPECT_EQ(theReporter.header,
              ">Read : 0.3 sec.\n Start address   000010H\n End address     00001FH");
    EXPECT_EQ(theReporter.extra, " Checksum        0077H");
    EXPECT_EQ(theReporter.error, "");
    // The second report fails and has no extra line. The checksum of the report before must be
    // gone, or it would be taken for a result of this one.
    theReporter.ReportChecksum(0x2004, {0, 0}, 0x1F, 0x10, 0);
    EXPECT_EQ(theReporter.extra, "");
    EXPECT_EQ(theReporter.error, " Parameter error (04)");
}

} // namespace
} // namespace qtx
