// Tests of the document's protection operations and the checksum word.
#include "support/operationsfixture.h"

#include "report/results.h"

#include <fstream>

namespace qtx::test {
namespace {

using Wire = std::vector<std::string>;

// Fixture for the protection tests. It adds the expected text of a successful block read, so tests
// can compare whole logs, and a direct look at the protect status cell in the emulated flash,
// which shows what was written independently of what the document reports.
class Protection : public DocumentOperations {
protected:
    // Builds the full report of a successful read, down to the finished line. A write's report has
    // no Lock Bit line, so those tests spell their text out instead.
    std::string BlockSetRead(std::uint32_t start, std::uint32_t end, const char* state) {
        return FormatText(">Block Set : 0.0 sec.\n Block start address     %06XH\n"
                          " Block end address       %06XH\n Lock Bit                %s\n"
                          " *** finished ***\n\n",
                          {start, end, std::string_view(state)});
    }
    // 0xFFF8 is the address the protection write to the KX-400F carries. The cast keeps the low 8
    // bits, which is the whole of that device's cell.
    std::uint8_t ProtectStatusCell() { return std::uint8_t(Flash(0xFFF8, 1).front()); }
};

// --- lock bits ------------------------------------------------------------------------------

TEST_F(Protection, BasicBlockReadTellsEachBlocksLockBit) {
    // The test sets no lock itself: it relies on the sample box starting with only the 0xC000
    // block of these three locked.
    Select(kKx100);
    const struct {
        std::uint32_t start, end;
        const char* state;
        std::uint32_t lockState;
    } blocks[] = {
        {0x0000, 0x3FFF, "Unlock", 0}, {0x4000, 0xBFFF, "Unlock", 0}, {0xC000, 0xFFFF, "Lock", 1}};
    std::string expected;
    for (const auto& block : blocks) {
        // 7 is neither lock state, so a read that reported success without filling the variable
        // would fail the comparison below.
        std::uint32_t lockState = 7;
        EXPECT_TRUE(doc.BlockRead(block.start, block.end, block.start, lockState, true))
            << std::hex << doc.link.result;
        EXPECT_EQ(lockState, block.lockState) << std::hex << block.start;
        // The log is never cleared between blocks, so one comparison at the end also checks the
        // order of the reports and that nothing else was logged.
        expected += BlockSetRead(block.start, block.end, block.state);
    }
    EXPECT_EQ(user.log, expected);
}

TEST_F(Protection, ARefusedBlockReadLeavesTheLockState) {
    Select(kKx100);
    // With the 0xC000 block unlocked, a state wrongly taken from it would be 0, which differs from
    // the 1 the variable starts with.
    Box([](sim::CSimBox& box) { box.SetLock(0xC000, false); });
    std::uint32_t lockState = 1;
    // the emulator keeps no block above the device's end
    EXPECT_FALSE(doc.BlockRead(0x10000, 0x13FFF, 0x10000, lockState, true));
    EXPECT_EQ(lockState, 1u);
    // rfind with position 0 matches only at the start of the text, so this is a prefix check; the
    // wording of the error that follows is left open.
    EXPECT_EQ(user.log.rfind(">Block Set : 0.0 sec.\n Block start address     010000H\n"
                             " Block end address       013FFFH\n ",
                             0),
              0u)
        << user.log;
    EXPECT_EQ(user.log.find("Lock Bit"), std::string::npos) << user.log;
}

TEST_F(Protection, TableDrivenBlockWriteAndReadSendTheBlockSetAloneEachAsItsOwnSequence) {
    // KX-400F has an ID code; the box still takes Block Set without it.
    Select(kKx400f);
    // The fourth argument is the lock state to write: 1 locks the block, 0 releases it.
    EXPECT_TRUE(doc.BlockWrite(0x008000, 0x00FFFF, 0x008000, 1, true))
        << std::hex << doc.link.result;
    // Starts at 0 so that the 1 expected after the first read must come from the box. The second
    // read reuses the variable and has to bring it back to 0.
    std::uint32_t lockState = 0;
    EXPECT_TRUE(doc.BlockRead(0x008000, 0x00FFFF, 0x008000, lockState, true))
        << std::hex << doc.link.result;
    EXPECT_EQ(lockState, 1u);
    EXPECT_TRUE(doc.BlockRead(0x000000, 0x007FFF, 0x000000, lockState, true));
    EXPECT_EQ(lockState, 0u);
    // Asks the box itself, so a write and a read that were wrong in the same way could not pass
    // together.
    EXPECT_EQ(Box([](sim::CSimBox& box) { return box.Lock(0x008000); }), true);
    EXPECT_EQ(user.log, ">Block Set : 0.0 sec.\n Block start address     008000H\n"
                        " Block end address       00FFFFH\n *** finished ***\n\n" +
                            BlockSetRead(0x008000, 0x00FFFF, "Lock") +
                            BlockSetRead(0x000000, 0x007FFF, "Unlock"));
    // no readiness check: neither the protect status nor the ID code goes first, and every
    // request carries the same step flags, first and last
    const Wire wire = Since();
    // Two reads and one write make three requests. It has to be an ASSERT because the lines below
    // index into the list.
    ASSERT_EQ(wire.size(), 3u);
    // Characters 3 and 4 of a request hold the command as two hex digits, here 0x15 for the write
    // and the reads alike.
    for (const std::string& request : wire)
        EXPECT_EQ(request.substr(3, 2), "15") << request;
    // Characters 11 and 12 tell a read (00) from a write (01). Everything before them and the two
    // characters after must equal the write's; from character 15 on the read is compared with
    // itself, so that tail is not checked.
    EXPECT_EQ(wire[1], wire[0].substr(0, 11) + "00" + wire[0].substr(13, 2) + wire[1].substr(15))
        << "the read differs from the write in its field only";

    lockState = 7; // a block the box does not know
    EXPECT_FALSE(doc.BlockRead(0x020000, 0x027FFF, 0x020000, lockState, false));
    EXPECT_EQ(lockState, 7u);
}

TEST_F(Protection, ReleasingALockSendsTheWriteExchangeAndReportsTheBoxsAnswer) {
    // Neither the exchange nor K says a release sends nothing: the write goes to the box,
    // whose answer is the outcome (a refusal is a failure, not " *** finished ***").
    Select(kKx100);
    // The sample's 0xC000 block starts locked, so writing state 0 here is a real release.
    EXPECT_TRUE(doc.BlockWrite(0x00C000, 0x00FFFF, 0x00C000, 0, true))
        << std::hex << doc.link.result;
    const Wire wire = Since();
    // Guards the calls to back() below, which are undefined on an empty vector.
    ASSERT_FALSE(wire.empty());
    // Only the last request is examined, so requests sent ahead of the block write would not
    // disturb this test.
    EXPECT_EQ(wire.back().substr(3, 2), "15");
    EXPECT_EQ(wire.back().substr(11, 2), "01") << "the write form";
    EXPECT_EQ(user.log, ">Block Set : 0.0 sec.\n Block start address     00C000H\n"
                        " Block end address       00FFFFH\n *** finished ***\n\n");
    user.log.clear();
    // Makes the box answer command 0x15 with status 0x4101. The log shows its low byte, hence
    // "(01)" below.
    Box([](sim::CSimBox& box) { box.Faults().status[0x15] = 0x4101; });
    EXPECT_FALSE(doc.BlockWrite(0x00C000, 0x00FFFF, 0x00C000, 0, true));
    EXPECT_EQ(user.log.find(" *** finished ***"), std::string::npos) << user.log;
    EXPECT_NE(user.log.find(" Device error (01)"), std::string::npos) << user.log;
}

// --- protection bits ------------------------------------------------------------------------

TEST_F(Protection, TheProtectValueFollowsTheRuleAndTheCellWidth) {
    // The word rule sends the complement of readProtectBit cut to the cell width: 0x00FE gives
    // 0xFF01, sent whole for 16 bits and as 0x01 for 8. The block rule starts from all ones and
    // clears the bit of each chosen block: with 9 bits and both blocks, 0x1FF without 0x001 and
    // 0x004 is 0x1FA; with 10 bits and the first block only, 0x3FF becomes 0x3FE.
    const struct {
        const char* name;
        std::uint32_t typeSetting;
        std::uint8_t dataType;
        std::uint16_t readProtectBit;
        std::uint16_t statusSetting;
        const char* value;
        bool checkCodeFirst;
    } cases[] = {
        {"8-bit cell, word rule", 0, 2, 0x00FE, 0, "0001", false},
        {"9-bit cell, block rule", 1, 0, 0x00FE, 0b11, "01FA", true},
        {"10-bit cell, block rule", 1, 1, 0x00FE, 0b01, "03FE", true},
        {"16-bit cell, word rule", 0, 3, 0x00FE, 0, "FF01", false},
    };
    Select(kKx400f);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The record is overwritten in place, so one selected device can stand for every cell
        // width and rule. Each field a case depends on must be set here, or it would carry over
        // from the case before.
        doc.device.protectTypeSetting = c.typeSetting;
        doc.device.dataType = c.dataType;
        doc.device.readProtectBit = c.readProtectBit;
        doc.device.protectStatusSetting = c.statusSetting;
        doc.device.protectBits = {{0x0001, "", 0, 0}, {0x0004, "", 0, 0}};
        // Drops the requests made so far, so the comparison below sees only those of the
        // protection write.
        Since();
        doc.ProtectBitWrite(false);
        Wire expected;
        // Under the block rule a 0x8C request with the address and readProtectBit goes first;
        // under the word rule the write is the only request.
        if (c.checkCodeFirst)
            expected.push_back(Sent(0x8C, "00FFF800FE"));
        // The request carries the cell address in six digits and the value in four, whatever the
        // cell width.
        expected.push_back(Sent(0x8D, std::string("00FFF8") + c.value));
        EXPECT_EQ(Since(), expected);
    }
}

TEST_F(Protection, TheBlockRuleProtectsExactlyTheChosenBlocks) {
    // Bit 0 of the choice stands for the block at 0x000000 and bit 1 for the one at 0x008000, so
    // 0b01 must leave the second block readable.
    const struct {
        std::uint16_t chosen;
        bool firstRefused, secondRefused;
    } cases[] = {{0b01, true, false}, {0b11, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chosen);
        Select(kKx400f); // BLOCK_MODE: the block rule
        doc.device.protectStatusSetting = c.chosen;
        EXPECT_TRUE(doc.ProtectBitWrite(true)) << std::hex << doc.link.result;
        EXPECT_EQ(user.log, ">Protection bit write\nRead protect:  Enabled\n *** finished ***\n\n");
        // Reading back through the document shows the effect of the protection, not just the value
        // sent: ReadTarget must fail for a chosen block and succeed for the other.
        EXPECT_EQ(doc.ReadTarget(0x000000, 0x007FFF, false), !c.firstRefused);
        if (c.firstRefused) {
            EXPECT_EQ(doc.link.result, kResultReadProtected);
        }
        EXPECT_EQ(doc.ReadTarget(0x008000, 0x00FFFF, false), !c.secondRefused);
        user.log.clear();
    }
}

TEST_F(Protection, ValuesThatProtectNothingAreRefusedBeforeSending) {
    Select(kKx400f);
    // With no block chosen no bit would be cleared, so the value would be all ones, the same as an
    // erased cell.
    doc.device.protectStatusSetting = 0; // block rule, no block chosen
    EXPECT_FALSE(doc.ProtectBitWrite(true));
    EXPECT_EQ(doc.link.result, kResultParameterError);
    EXPECT_EQ(user.log, ">Protection bit write\n Parameter error (00)\n\n");

    doc.device.protectTypeSetting = 0; // word rule, every kept bit of the complement set
    // The complement of 0xFF00 is 0x00FF, which fills an 8-bit cell with ones. The word rule thus
    // reaches the same useless value by another way.
    doc.device.readProtectBit = 0xFF00;
    EXPECT_FALSE(doc.ProtectBitWrite(false));
    EXPECT_EQ(Since(), Wire{});
    // The cell still reads as erased, which confirms from the box's side that neither attempt
    // wrote to it.
    EXPECT_EQ(ProtectStatusCell(), 0xFF);
}

// --- custom cells and the checksum word -----------------------------------------------------

TEST_F(Protection, CustomReadAndProgramReportTheirCellsDataText) {
    Select(kKx500w); // WORD access: four digits
    EXPECT_TRUE(doc.CustomRead(0x7FFE, true)) << std::hex << doc.link.result;
    EXPECT_TRUE(doc.CustomProgram(0x7FFC, 0x0123, true)) << std::hex << doc.link.result;
    // Checks the flash directly, since the report shows the value the caller passed and could look
    // right without a write.
    EXPECT_EQ(Flash(0x7FFC, 1).front(), 0x0123);
    EXPECT_EQ(user.log, ">Custom Read : 0.0 sec.\n Address     007FFEH\n Data        01A5H\n"
                        " *** finished ***\n\n"
                        ">Custom Program : 0.0 sec.\n Address     007FFCH\n Data        0123H\n"
                        " *** finished ***\n\n");

    user.log.clear();
    Select(kKx400f); // BYTE access to 8-bit cells: two digits
    // The program comes before the read here, so the 5AH in the second report is the value that
    // was just written.
    EXPECT_TRUE(doc.CustomProgram(0x0010, 0x5A, true)) << std::hex << doc.link.result;
    EXPECT_TRUE(doc.CustomRead(0x0010, true)) << std::hex << doc.link.result;
    EXPECT_EQ(user.log, ">Custom Program : 0.0 sec.\n Address     000010H\n Data        5AH\n"
                        " *** finished ***\n\n"
                        ">Custom Read : 0.0 sec.\n Address     000010H\n Data        5AH\n"
                        " *** finished ***\n\n");
}

TEST_F(Protection, CustomCellsRefusedBeforeSendingKeepTheirForm) {
    Select(kKx500w);
    // WORD access takes even addresses only, so 0x7FFD is refused as a start out of range.
    EXPECT_FALSE(doc.CustomRead(0x7FFD, true)) << "odd address with WORD access";
    EXPECT_EQ(doc.link.result, kResultStartOutOfRange);
    Select(kKx400f);
    // 0x100 needs nine bits. The refusal has the same result code as a start above the end, so the
    // code alone does not tell the two apart.
    EXPECT_FALSE(doc.CustomProgram(0x0010, 0x100, true)) << "wider than an 8-bit cell";
    EXPECT_EQ(doc.link.result, kResultStartAboveEnd);
    EXPECT_EQ(Since(), Wire{});
    // The refused value appears as 100H although this device's data is normally shown in two
    // digits: the width is a minimum and does not cut the number.
    EXPECT_EQ(user.log.rfind(">Custom Program : 0.0 sec.\n Address     000010H\n"
                             " Data        100H\n ",
                             0),
              0u)
        << user.log;
}

TEST_F(Protection, ChecksumReadGivesTheChecksumWord) {
    Select(kKx500w);
    EXPECT_TRUE(doc.ChecksumRead(true)) << std::hex << doc.link.result;
    // 03FFH is all ten bits set, the erased state of the checksum word.
    EXPECT_EQ(user.log,
              ">Check Sum Read : 0.0 sec.\n Checksum        03FFH\n *** finished ***\n\n");
}

class ChecksumWord : public Protection {
protected:
    // Cells 0..255 at 0x0000: their sum 0x7F80 needs more than the 10 bits of the word.
    void SelectWithImage() {
        // The selection must come first, since the cells are then written to the flash of the
        // selected device's box.
        Select(kKx500w);
        std::vector<std::uint16_t> cells(0x100);
        for (std::size_t i = 0; i < cells.size(); ++i)
            cells[i] = static_cast<std::uint16_t>(i);
        SetFlash(0x0000, cells);
    }
    // 0x7F80 is 31 times 0x400 plus 0x380, so the word holds 0x380.
    static constexpr std::uint16_t kSumInTenBits = 0x7F80 & 0x3FF;
};

TEST_F(ChecksumWord, ProgramWritesTheSummedPartChecksumsCutToTheCellWidth) {
    for (const std::uint8_t optimizationMode : {0, 1}) {
        SCOPED_TRACE(int(optimizationMode));
        SelectWithImage();
        doc.device.optimizationMode = optimizationMode; // a split read sums the same cells
        // Attached after the image is set up, so it records only the hints of the checksum
        // operation itself.
        CHintLog views;
        doc.AddObserver(&views);
        EXPECT_TRUE(doc.ChecksumProgram(0x0000, 0x00FF, true)) << std::hex << doc.link.result;
        // The log object ends with each round while the document lives on, so it must be taken off
        // the observer list first.
        doc.RemoveObserver(&views);
        EXPECT_EQ(Flash(0x7FFC, 1).front(), kSumInTenBits);
        EXPECT_EQ(views.hints, std::vector<int>{kHintRamChanged}); // the reads filled the RAM
        // The report shows the cut value 0380H that goes into the word, not the full sum 7F80H.
        EXPECT_EQ(user.log, FormatText(">Check Sum Program : 0.0 sec.\n"
                                       " Start address   000000H\n End address     0000FFH\n"
                                       " Checksum        %04XH\n *** finished ***\n\n",
                                       {kSumInTenBits}));
        user.log.clear();
    }
}

TEST_F(ChecksumWord, AFailedReadWritesNothing) {
    SelectWithImage();
    // Every target read is answered with an error status, so the sum can never be completed.
    Box([](sim::CSimBox& box) { box.Faults().status[kCommandRead] = 0x4102; });
    EXPECT_FALSE(doc.ChecksumProgram(0x0000, 0x00FF, true));
    // A sum of the cells read so far would be a wrong checksum. No 0x8D request and a word still
    // at 0x3FF show that the operation stopped before writing.
    EXPECT_EQ(Box([](sim::CSimBox& box) { return box.RequestCount(0x8D); }), 0);
    EXPECT_EQ(Flash(0x7FFC, 1).front(), 0x3FF);
    EXPECT_EQ(user.log.rfind(">Check Sum Program : 0.0 sec.\n Start address   000000H\n"
                             " End address     0000FFH\n",
                             0),
              0u)
        << user.log;
    EXPECT_EQ(user.log.find("finished"), std::string::npos) << user.log;
}

// --- what the Program, Verify and macro dialogs' check boxes add ----------------------------

class FollowUps : public ChecksumWord {
protected:
    // Prepares a device whose RAM holds the image and whose flash is erased, with both follow-ups
    // ticked for one dialog: index 0 is Program, 2 the macros. The order matters, because the
    // image is copied from flash to RAM before the flash is overwritten with 0x3FF.
    void SelectTicked(std::size_t dialog) {
        SelectWithImage();
        SetRam(0, Flash(0x0000, 0x100));
        SetFlash(0x0000, std::vector<std::uint16_t>(0x100, 0x3FF));
        SetFlash(0x7FFE, {0x3FF}); // the protect word still erased
        doc.device.writeChecksumChecked.at(dialog) = 1;
        doc.device.writeProtectChecked.at(dialog) = 1;
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before an operation looks for it.
        std::ofstream(programWav) << "RIFF";
        Environment().programEndWav = programWav;
    }
    // 0x01A5 complemented within the 9 kept bits of a 10-bit device
    static constexpr std::uint16_t kProtectValue = 0x05A;
    const std::string kChecksumReport =
        FormatText(">Check Sum Program : 0.0 sec.\n Start address   000000H\n"
                   " End address     0000FFH\n Checksum        %04XH\n *** finished ***\n\n",
                   {kSumInTenBits});
    const std::string kProtectReport =
        ">Protection bit write\nRead protect:  Enabled\n *** finished ***\n\n";
    // Must stay declared above programWav: members are initialised in declaration order, and the
    // path is built from this folder.
    CTempDir sounds;
    const std::string programWav = (sounds.Path() / "program.wav").string();
};

TEST_F(FollowUps, ProgramWritesTheChecksumThenTheProtectionBits) {
    SelectTicked(0);
    EXPECT_TRUE(doc.ProgramTarget(0x0000, 0x00FF, true)) << std::hex << doc.link.result;
    EXPECT_EQ(Flash(0x7FFC, 1).front(), kSumInTenBits);
    // The nine kept bits 0x1FF without 0x1A5 leave 0x05A.
    EXPECT_EQ(Flash(0x7FFE, 1).front(), kProtectValue);
    // Program reports the full sum 7F80H, while the checksum report after it shows the ten-bit
    // 0380H.
    EXPECT_EQ(user.log, ">Program : 0.0 sec.\n Start address   000000H\n"
                        " End address     0000FFH\n Checksum        7F80H\n"
                        " *** finished ***\n\n" +
                            kChecksumReport + kProtectReport);
    // One sound for the whole run, although three reports were logged.
    EXPECT_EQ(user.sounds, std::vector<std::string>{programWav});
}

TEST_F(FollowUps, EMacrosRunThemAsTheirPlainFormsDo) {
    // E.P.V. verifies: the checksum too; E.B.P. writes only the protection bits
    const struct {
        bool (CWinQTXDoc::*macro)(std::uint32_t, std::uint32_t, bool);
        bool checksum;
    } cases[] = {{&CWinQTXDoc::MacroEPV, true}, {&CWinQTXDoc::MacroEBP, false}};
    // Both follow-ups are ticked for both macros, so a missing checksum report after E.B.P. comes
    // from the macro and not from the setting.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.checksum);
        SelectTicked(2);
        doc.device.eraseInfo.clear(); // the macro erases the whole device
        EXPECT_TRUE((doc.*c.macro)(0x0000, 0x00FF, true)) << std::hex << doc.link.result;
        EXPECT_EQ(Flash(0x7FFE, 1).front(), kProtectValue);
        const std::string followUps = (c.checksum ? kChecksumReport : "") + kProtectReport;
        // Without this check a short log would make the subtraction below wrap round and substr
        // throw.
        ASSERT_GE(user.log.size(), followUps.size());
        EXPECT_EQ(user.log.substr(user.log.size() - followUps.size()), followUps) << user.log;
        user.log.clear();
    }
}

TEST_F(FollowUps, BasicProgramAndMacrosLogTheirProtectionBitWrite) {
    const struct {
        const char* name;
        bool (CWinQTXDoc::*operation)(std::uint32_t, std::uint32_t, bool);
        std::size_t dialog;
    } cases[] = {{"Program", &CWinQTXDoc::ProgramTarget, 0},
                 {"B.P.V.", &CWinQTXDoc::MacroBPV, 2},
                 {"E.P.V.", &CWinQTXDoc::MacroEPV, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Select(kKx100);
        doc.device.writeProtectChecked.at(c.dialog) = 1;
        // The sample's block from 0xC000 is locked, so the protection cell is moved to an address
        // the box will let the write reach.
        doc.device.readProtectAddress = 0x003FF8; // outside the locked block
        doc.device.readProtectBit = 0x00FE;
        EXPECT_TRUE((doc.*c.operation)(0x0000, 0x00FF, true)) << std::hex << doc.link.result;
        ASSERT_GE(user.log.size(), kProtectReport.size());
        EXPECT_EQ(user.log.substr(user.log.size() - kProtectReport.size()), kProtectReport)
            << user.log;
        // Expecting exactly 1 in each round relies on Select starting the box's request count
        // afresh.
        EXPECT_EQ(Box([](sim::CSimBox& box) { return box.RequestCount(0x8D); }), 1);
        user.log.clear();
    }
}

TEST_F(FollowUps, AFailingFollowUpFailsTheOperationWithoutASound) {
    SelectTicked(0);
    // With the checksum unticked, the protection write is the only follow-up that can fail.
    doc.device.writeChecksumChecked.at(0) = 0;
    // Programming can clear bits but not set them, so 0x05A cannot be written over 0x000 and the
    // read-back differs.
    SetFlash(0x7FFE, {0x000}); // already cleared: the written value cannot read back
    EXPECT_FALSE(doc.ProgramTarget(0x0000, 0x00FF, true));
    EXPECT_EQ(doc.link.result, kResultProtectBitWriteDefect);
    // The image's first cell is 0 and the erased one 0x3FF, so this shows that Program itself had
    // worked before the follow-up failed.
    EXPECT_EQ(Flash(0x0000, 1).front(), 0x000) << "the target was written";
    EXPECT_TRUE(user.sounds.empty());
    const std::string defect = ">Protection bit write\n Protection bit write defect.\n\n";
    EXPECT_EQ(user.log.substr(user.log.size() - defect.size()), defect) << user.log;
}

} // namespace
} // namespace qtx::test
