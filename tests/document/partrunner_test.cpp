// Tests of the part lists and the part runner.
#include "document/partrunner.h"

#include "support/programmerfixture.h"

namespace qtx::test {
namespace {

using Sleeps = std::vector<std::uint32_t>;

// --- part lists -----------------------------------------------------------------------------

struct PartCase {
    const char* name;
    std::vector<RomArea> areas;
    std::uint32_t start, end;
    std::vector<Part> parts;
};

TEST(PartLists, AreTheOverlapsOfTheRangeWithTheAreasInListOrder) {
    const std::vector<RomArea> two{{0, 0x0000, 0x7FFF, 0}, {4, 0xA000, 0xFFFF, 1}};
    const PartCase cases[] = {
        {"inside one area", two, 0x1000, 0x2000, {{0x1000, 0x2000, 0, 0}}},
        {"across areas", two, 0x1000, 0xB000, {{0x1000, 0x7FFF, 0, 0}, {0xA000, 0xB000, 4, 1}}},
        {"end in a gap", two, 0x1000, 0x9000, {{0x1000, 0x7FFF, 0, 0}}},
        {"start in a gap", two, 0x9000, 0xB000, {{0xA000, 0xB000, 4, 1}}},
        {"nothing overlapping", two, 0x8000, 0x9FFF, {}},
        {"no areas", {}, 0x8000, 0x9FFF, {{0x8000, 0x9FFF, 0, 0}}},
    };
    for (const PartCase& c : cases) {
        CMcuInfo record;
        record.romAreas = c.areas;
        record.readAreas = c.areas;
        EXPECT_EQ(SplitByRomAreas(record, c.start, c.end), c.parts) << c.name;
        EXPECT_EQ(SplitByAreaList(record, AreaListKind::Read, c.start, c.end), c.parts) << c.name;
        EXPECT_EQ(SplitByAreaList(record, AreaListKind::Blank, c.start, c.end),
                  (std::vector<Part>{{c.start, c.end, 0, 0}}))
            << c.name << ": the blank list is empty";
    }
}

// --- switching parts --------------------------------------------------------------------------

// A NORMAL and an OSD1 area; the RAM base (0x20) differs from every area type.
class PartsOnPty : public ProgrammerOnPty {
protected:
    void SetUp() override {
        ProgrammerOnPty::SetUp();
        record.userOffset = 0x20;
        record.romAreas = {{0, 0x0000, 0x7FFF, 0}, {4, 0x8000, 0xFFFF, 0}};
    }

    bool RunBlank(std::uint32_t start, std::uint32_t end, PartWalk walk) {
        const std::vector<Part> parts = SplitByRomAreas(record, start, end);
        return runner.Run(parts, walk, [&](const Part& part, StepFlags flags) {
            return programmer.Blank(part.start, part.end, flags);
        });
    }

    static PartWalk Basic() { return {.writeLog = true, .switchPauseMs = 1000}; }

    std::string log;
    CPartRunner runner{programmer, [this] { log += theReporter.text; }};
    // MCU Set of the OSD part with BSEL high, and the device's own setting
    const std::string osdSetting = "00800000FFFF00002000000200"
                                   "0"
                                   "2";
    const std::string ownSetting = "00000000FFFF00002000000200"
                                   "0"
                                   "0";
};

TEST_F(PartsOnPty, ABasicOsdPartIsSwitchedToWithBselHighAndTheRamBaseThenRestored) {
    Expect(0x10, "000000007FFF00");
    Expect(0x30, osdSetting);
    Expect(0x10, "00800000FFFF00");
    Expect(0x30, ownSetting);
    EXPECT_TRUE(RunBlank(0x0000, 0xFFFF, Basic())) << std::hex << programmer.result;
    EXPECT_EQ(clock.sleeps, (Sleeps{1000}));
    EXPECT_EQ(record.bselOutput, 0);
    EXPECT_EQ(log, ">Blank : 0.0 sec.\n Start address   000000H\n End address     007FFFH\n"
                   " *** finished ***\n"
                   ">Blank : 0.0 sec.\n Start address   008000H\n End address     00FFFFH\n"
                   " *** finished ***\n");
    ExpectNothingElseSent();
}

TEST_F(PartsOnPty, AFailedStepKeepsItsTextThroughTheRestore) {
    Expect(0x30, osdSetting);
    Expect(0x10, "00800000FFFF00", 0x5201, "0081230012");
    Expect(0x30, ownSetting);
    EXPECT_FALSE(RunBlank(0x8000, 0xFFFF, Basic()));
    EXPECT_EQ(programmer.result, 0x5201u);
    const std::string blank = ">Blank : 0.0 sec.\n Start address   008000H\n"
                              " End address     00FFFFH\n";
    EXPECT_EQ(theReporter.text.substr(0, blank.size()), blank) << theReporter.text;
    EXPECT_EQ(log, theReporter.text) << "the step's report, written before the restore";
    ExpectNothingElseSent();
}

TEST_F(PartsOnPty, ARestoreThatFailsTwiceFailsTheWalkAndIsLogged) {
    Expect(0x30, osdSetting);
    Expect(0x10, "00800000FFFF00");
    Expect(0x30, ownSetting, 0x4101);
    Expect(0x30, ownSetting, 0x4102);
    EXPECT_FALSE(RunBlank(0x8000, 0xFFFF, Basic()));
    EXPECT_EQ(programmer.result, 0x4102u);
    EXPECT_EQ(log, ">Blank : 0.0 sec.\n Start address   008000H\n End address     00FFFFH\n"
                   " *** finished ***\n"
                   ">MCU Set\n Device error (02)\n");
    ExpectNothingElseSent();
}

TEST_F(PartsOnPty, ARestoreThatWorksTheSecondTimeLetsTheWalkGoOn) {
    Expect(0x30, osdSetting);
    Expect(0x10, "00800000FFFF00");
    Expect(0x30, ownSetting, 0x4101);
    Expect(0x30, ownSetting);
    EXPECT_TRUE(RunBlank(0x8000, 0xFFFF, Basic()));
    EXPECT_EQ(theReporter.text.substr(0, 7), ">Blank ") << "the step's report stays";
    ExpectNothingElseSent();
}

TEST_F(PartsOnPty, AFailedSwitchRestoresAndEndsBeforeTheStep) {
    Expect(0x10, "000000007FFF00");
    Expect(0x30, osdSetting, 0x4103);
    Expect(0x30, ownSetting);
    EXPECT_FALSE(RunBlank(0x0000, 0xFFFF, Basic()));
    EXPECT_EQ(programmer.result, 0x4103u);
    EXPECT_EQ(record.bselOutput, 0);
    EXPECT_EQ(theReporter.text, ">MCU Set\n Device error (03)\n");
    ExpectNothingElseSent();
}

TEST_F(PartsOnPty, TableDrivenPartsSwitchByPowerFlagAndOpenTheirSequence) {
    record.fromInfoFile = 1;
    record.romAreas = {{0, 0x0000, 0x7FFF, 0}, {4, 0x8000, 0xBFFF, 1}, {8, 0xC000, 0xFFFF, 0}};
    record.logIndexMode = 1;
    // part 2: the switch opens the sequence again; part 3 is an OSD2 part without the flag
    Expect(0x11, "000000007FFF82");
    Expect(0x30, "00800000BFFF00002000000200"
                 "0"
                 "0");
    Expect(0x11, "00800000BFFF86");
    Expect(0x30, ownSetting);
    Expect(0x11, "00C00000FFFF89", 0, "1234");
    const std::vector<Part> parts = SplitByRomAreas(record, 0x0000, 0xFFFF);
    const PartWalk walk{.switchRule = PartWalk::Switch::ByPowerFlag,
                        .raiseBsel = false,
                        .writeLog = true,
                        .finalReportOnly = true};
    EXPECT_TRUE(runner.Run(parts, walk, [&](const Part& part, StepFlags flags) {
        return programmer.ReadDeviceTable(part.start, part.end, flags, part.romType);
    }));
    EXPECT_EQ(log, ">Read : 0.0 sec.\n Start address   00C000H\n End address     00FFFFH\n"
                   " Checksum        1234H\n *** finished ***\n")
        << "with logIndexMode only the final part's report";
    EXPECT_TRUE(clock.sleeps.empty());
    ExpectNothingElseSent();
}

} // namespace
} // namespace qtx::test
