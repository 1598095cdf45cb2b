// Tests of the programmer's macro steps against a scripted peer.
#include "support/programmerfixture.h"

namespace qtx::test {
namespace {

using Sleeps = std::vector<std::uint32_t>;

// Program and Verify answers carry their checksum at offset 23.
std::string WithChecksum16(const char* checksum) {
    return std::string("00000000000000") + checksum;
}

class MacroStepsOnPty : public ProgrammerOnPty {
protected:
    void SetUp() override {
        ProgrammerOnPty::SetUp();
        record.stepControl = 1; // mode bit 0: not the first step, bit 1: not the last
    }

    // Two chosen blocks in the range, one not chosen, one chosen outside the range.
    std::vector<EraseArea> blocks{
        {1, 0x0000, 0x03FF, 0x0000, "A", "000000H - 0003FFH", 1},
        {2, 0x0400, 0x07FF, 0x0401, "B", "000400H - 0007FFH", 1},
        {3, 0x0800, 0x0BFF, 0x0800, "C", "000800H - 000BFFH", 0},
        {4, 0x2000, 0x2FFF, 0x2000, "D", "002000H - 002FFFH", 1},
    };

    static constexpr const char* kRangeHeader = " Start address   000000H\n"
                                                " End address     000FFFH\n";
};

TEST_F(MacroStepsOnPty, BpvRunsItsStepsWithTheirFlagsPausesAndChecksums) {
    Expect(0x10, "000000000FFF02");
    Expect(0x14, "000000000FFF03", 0, WithChecksum16("1234"));
    Expect(0x12, "000000000FFF01", 0, WithChecksum16("ABCD"));
    EXPECT_TRUE(programmer.RunBPV(0x0000, 0x0FFF));
    EXPECT_EQ(clock.sleeps, (Sleeps{500, 500}));
    EXPECT_EQ(theReporter.text, std::string(">B.P.V. Macro\n") + kRangeHeader +
                                    " Blank : 0.0 sec.\n"
                                    " Program : 0.0 sec.\n Checksum        1234H\n"
                                    " Verify : 0.0 sec.\n Checksum        ABCDH\n"
                                    " *** finished ***\n");
    EXPECT_EQ(record.idStepPending, 1);
    ExpectNothingElseSent();
}

TEST_F(MacroStepsOnPty, BpWithBlocksGivesTheLastFlagToTheFinalBlockSetOnly) {
    Expect(0x10, "000000000FFF02");
    Expect(0x14, "000000000FFF03", 0, WithChecksum16("1234"));
    Expect(0x15, "0000000103");
    Expect(0x15, "0004000101"); // erase address with its lowest bit cleared
    EXPECT_TRUE(programmer.RunBP(0x0000, 0x0FFF, blocks, {true, true}));
    EXPECT_EQ(clock.sleeps, (Sleeps{500, 500, 500}));
    EXPECT_EQ(theReporter.text, std::string(">B.P. Macro\n") + kRangeHeader +
                                    " Blank : 0.0 sec.\n"
                                    " Program : 0.0 sec.\n Checksum        1234H\n"
                                    " Block Set : 0.0 sec.\n Block start address     000000H\n"
                                    " Block end address       0003FFH\n"
                                    " Block Set : 0.0 sec.\n Block start address     000400H\n"
                                    " Block end address       0007FFH\n"
                                    " *** finished ***\n");
    ExpectNothingElseSent();
}

TEST_F(MacroStepsOnPty, PvRunsBlockSetsBetweenProgramAndVerify) {
    Expect(0x14, "000000000FFF02", 0, WithChecksum16("1234"));
    Expect(0x15, "0000000103");
    Expect(0x15, "0004000103");
    Expect(0x12, "000000000FFF01", 0, WithChecksum16("1234"));
    EXPECT_TRUE(programmer.RunPV(0x0000, 0x0FFF, blocks));
    EXPECT_EQ(clock.sleeps, (Sleeps{500, 500, 500}));
    ExpectNothingElseSent();
}

TEST_F(MacroStepsOnPty, AProgramDefectEndsTheSequenceWithTheDefectLine) {
    Expect(0x10, "000000000FFF02");
    Expect(0x14, "000000000FFF03", 0x5001, "00012300550011");
    EXPECT_FALSE(programmer.RunBPV(0x0000, 0x0FFF));
    EXPECT_EQ(programmer.result, 0x5001u);
    EXPECT_EQ(theReporter.text, std::string(">B.P.V. Macro\n") + kRangeHeader +
                                    " Blank : 0.0 sec.\n"
                                    " Program : 0.0 sec.\n"
                                    " Write defect (01) (address:000123H, write:55H, read:11H)\n");
    ExpectNothingElseSent();
}

TEST_F(MacroStepsOnPty, ARequiredIdCodeIsSentOnceAndARefusalEndsWithTheSecretCodeReport) {
    record.idRequired = 1;
    record.idCodeAddress = 0xFFF0;
    record.idCodeSize = 2;
    record.idCodeFormat = 1;
    record.idCode = "1234";
    Expect(0x84, "00FFF0010212340"
                 "0");
    Expect(0x14, "000000000FFF03", 0, WithChecksum16("1234")); // the ID step opened it
    Expect(0x12, "000000000FFF01", 0, WithChecksum16("1234"));
    EXPECT_TRUE(programmer.RunPV(0x0000, 0x0FFF));
    EXPECT_EQ(record.idStepPending, 1);

    Expect(0x84,
           "00FFF0010212340"
           "0",
           0x8201);
    EXPECT_FALSE(programmer.RunPV(0x0000, 0x0FFF));
    EXPECT_EQ(theReporter.text.rfind(">Secret Code", 0), 0u) << theReporter.text;
    ExpectNothingElseSent();
}

} // namespace
} // namespace qtx::test
