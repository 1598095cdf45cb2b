// Tests of the document's flash operations against the emulator.
#include "support/operationsfixture.h"

#include "report/results.h"

namespace qtx::test {
namespace {

using Sleeps = std::vector<std::uint32_t>;
using Wire = std::vector<std::string>;

std::string Range(std::uint32_t start, std::uint32_t end) {
    return FormatText(" Start address   %06XH\n End address     %06XH\n", {start, end});
}

struct EraseChoiceCase {
    const char* name;
    Sample sample;
    std::size_t index;
    Wire requests;
    std::string log;
    Sleeps sleeps;
};

class FlashOperations : public DocumentOperations {
protected:
    // Each choice on a fresh box: the requests it sent, its report and its pauses; the
    // device setting is the record's own afterwards.
    void RunEraseChoices(std::span<const EraseChoiceCase> cases) {
        for (const EraseChoiceCase& c : cases) {
            SCOPED_TRACE(c.name);
            Select(c.sample);
            EXPECT_TRUE(doc.EraseChoice(c.index)) << std::hex << doc.link.result;
            EXPECT_EQ(Since(), c.requests);
            EXPECT_EQ(user.log, c.log);
            EXPECT_EQ(clock.sleeps, c.sleeps);
            EXPECT_EQ(doc.device.bselOutput, 0);
        }
    }

    // KX-400F's MCU Set of a range with an algorithm.
    static std::string Kx400fSetting(std::uint32_t start, std::uint32_t end,
                                     std::uint8_t algorithm) {
        return Sent(0x30, FormatText("%06X%06X00000001%02X0232"
                                     "04",
                                     {start, end, algorithm}));
    }
};

// --- basic family ---------------------------------------------------------------------------

TEST_F(FlashOperations, BasicEraseProgramVerifyAndReadBack) {
    Select(kKx100);
    Box([](sim::CSimBox& box) { box.SetLock(0xC000, false); }); // a whole erase spares none
    std::vector<std::uint16_t> image(0x100);
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < image.size(); ++i) {
        image[i] = static_cast<std::uint16_t>((i * 7 + 3) & 0xFF);
        sum += image[i];
    }
    SetRam(0, image);
    EXPECT_TRUE(doc.EraseWhole(0x0000, true)) << std::hex << doc.link.result;
    EXPECT_TRUE(doc.ProgramTarget(0x0000, 0x00FF, true)) << std::hex << doc.link.result;
    EXPECT_EQ(Flash(0x0000, 0x100), image);
    EXPECT_TRUE(doc.VerifyTarget(0x0000, 0x00FF, true)) << std::hex << doc.link.result;
    SetRam(0, std::vector<std::uint16_t>(0x100, 0));
    EXPECT_TRUE(doc.ReadTarget(0x0000, 0x00FF, true)) << std::hex << doc.link.result;
    EXPECT_EQ(Ram(0, 0x100), image);
    const std::string checksum = FormatText(" Checksum        %04XH\n", {sum & 0xFFFF});
    EXPECT_EQ(user.log, ">Erase : 0.0 sec.\n *** finished ***\n\n"
                        ">Program : 0.0 sec.\n" +
                            Range(0, 0xFF) + checksum + " *** finished ***\n\n" +
                            ">Verify : 0.0 sec.\n" + Range(0, 0xFF) + checksum +
                            " *** finished ***\n\n" + ">Read : 0.0 sec.\n" + Range(0, 0xFF) +
                            checksum + " *** finished ***\n\n");
}

TEST_F(FlashOperations, BasicDefectsAreReportedWithTheirCells) {
    Select(kKx100);
    SetRam(0, std::vector<std::uint16_t>(0x10, 0x5A));
    SetFlash(0x0000, std::vector<std::uint16_t>(0x10, 0x5A));
    SetFlash(0x0004, {0x12});
    EXPECT_FALSE(doc.VerifyTarget(0x0000, 0x000F, true));
    EXPECT_EQ(user.log, ">Verify : 0.0 sec.\n" + Range(0, 0xF) +
                            " Verify defect (01) (address:000004H, ram:5AH, rom:12H)\n\n");

    user.log.clear();
    SetRam(0xC000, std::vector<std::uint16_t>(0x10, 0x00));
    EXPECT_FALSE(doc.ProgramTarget(0xC000, 0xC00F, true)) << "the block is locked";
    EXPECT_EQ(user.log.rfind(">Program : 0.0 sec.\n" + Range(0xC000, 0xC00F) + " Write defect", 0),
              0u)
        << user.log;
}

std::string EraseBlockReport(std::uint32_t start, std::uint32_t end) {
    return FormatText(">Erase : 0.0 sec.\n Block start address     %06XH\n"
                      " Block end address       %06XH\n *** finished ***\n\n",
                      {start, end});
}

TEST_F(FlashOperations, BasicEraseChoicesSendTheirErasesAndReportThem) {
    // mode bytes: 0x80 for the algorithms 0x0E, 0x12 and 0x1C; 0x04 attribute 1, 0x08
    // attribute 4; with step control 0x01 not first, 0x02 not last
    const EraseChoiceCase cases[] = {
        {"KX-100 one block",
         kKx100,
         1,
         {Sent(0x13, "003FFE0184")},
         EraseBlockReport(0, 0x3FFF),
         {}},
        {"KX-100 All Erase as the block list",
         kKx100,
         0,
         {Sent(0x13, "003FFE0186"), Sent(0x13, "0040000187"), Sent(0x13, "00C0000185")},
         ">Erase : 0.0 sec.\n [Erase block]\n  000000H - 003FFFH\n  004000H - 00BFFFH\n"
         " [Erase error block]\n  00C000H - 00FFFFH\n *** finished ***\n\n",
         {50, 50, 50}},
        {"KV-320 All Erase last: both blocks once, after ID and preparation",
         kKv320,
         2,
         {Sent(0x84, "001FFA01080ABC012303FF03FF02"), Sent(0x8B, "000000001FFF01"),
          Sent(0x13, "000FFE0103"), Sent(0x13, "0010000101")},
         ">Erase : 0.0 sec.\n *** finished ***\n\n",
         {50, 50}},
        {"KV-310 without choices: the whole device",
         kKv310,
         0,
         {Sent(0x13, "0008000080")},
         ">Erase : 0.0 sec.\n *** finished ***\n\n",
         {}},
        {"KX-180H block above 0xFFFFF under its own setting",
         kKx180h,
         2,
         {Sent(0x30, "1800001BFFFF100000031C03212"
                     "0"),
          Sent(0x13, "1800000188"),
          Sent(0x30, "1000001FFFFF100000031C03212"
                     "0")},
         EraseBlockReport(0x180000, 0x1BFFFF),
         {50}},
    };
    RunEraseChoices(cases);
}

// --- table-driven family --------------------------------------------------------------------

TEST_F(FlashOperations, TableDrivenReadIsReadyWithTheIdStepAndSplitByTheOptimizationMode) {
    Select(kKx400f);
    SetFlash(0x0000, std::vector<std::uint16_t>(0x100, 0x11));
    ASSERT_TRUE(doc.ReadTarget(0x0000, 0x00FF, true)) << std::hex << doc.link.result;
    // the ID step opened the sequence: the Read is not first (bit 0) and is last
    EXPECT_EQ(Since(), (Wire{kProtectStatus, kIdFirst, Kx400fSetting(0, 0x1FFFF, 0x24),
                             Sent(0x11, "0000000000FF81"), Kx400fSetting(0, 0x1FFFF, 0x21)}));
    EXPECT_EQ(Ram(0, 0x100), std::vector<std::uint16_t>(0x100, 0x11));
    EXPECT_EQ(user.log, ">Read : 0.0 sec.\n" + Range(0, 0xFF) +
                            " Checksum        1100H\n *** finished ***\n\n")
        << "no readiness report with an empty header";
}

TEST_F(FlashOperations, AProtectedBlockRefusesTheReadAndIsNamed) {
    // a status of 0x01 shares no bit with 000000-007FFF's 0xFE: that block is protected
    Select(kKx400f, [](sim::CDeviceDescription& box) { box.cells[0xFFF8] = 0x01; });
    EXPECT_FALSE(doc.ReadTarget(0x0000, 0x00FF, true));
    EXPECT_EQ(doc.link.result, kResultReadProtected);
    EXPECT_EQ(Since(), (Wire{kProtectStatus}));
    EXPECT_EQ(user.log, ">Read : 0.0 sec.\n" + Range(0, 0xFF) +
                            " Read protect enable.\n\n [Protect Block]\n 000000H-007FFFH\n\n\n");
}

TEST_F(FlashOperations, APowerFlaggedReadAreaIsSwitchedToAndLogsTheRead) {
    Select(kKx400f);
    doc.device.readAreas = doc.device.romAreas;
    doc.device.optimizationMode = 0;
    ASSERT_TRUE(doc.ReadTarget(0x10000, 0x100FF, true)) << std::hex << doc.link.result;
    // the switch opened the sequence again: first and last
    EXPECT_EQ(Since(), (Wire{kProtectStatus, kIdFirst, Kx400fSetting(0x10000, 0x100FF, 0x21),
                             Sent(0x11, "0100000100FF84"), Kx400fSetting(0, 0x1FFFF, 0x21)}));
    EXPECT_EQ(user.log.rfind(">Read : 0.0 sec.\n" + Range(0x10000, 0x100FF), 0), 0u) << user.log;
    EXPECT_EQ(user.log.find(">MCU Set"), std::string::npos) << user.log;
}

TEST_F(FlashOperations, LogIndexModeWritesOnlyTheFinalAreasReport) {
    Select(kKx500w);
    ASSERT_TRUE(doc.ReadTarget(0x0000, 0x7FFF, true)) << std::hex << doc.link.result;
    const Wire requests = Since();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].substr(3, 2), "8C") << "the 4-bit read protect check code";
    EXPECT_EQ(requests[1], Sent(0x11, "000000003FFF82"));
    EXPECT_EQ(requests[2], Sent(0x11, "004000007FFF81"));
    EXPECT_EQ(user.log.rfind(">Read : 0.0 sec.\n" + Range(0x4000, 0x7FFF), 0), 0u) << user.log;
    EXPECT_EQ(user.log.find(">Read", 1), std::string::npos) << user.log;
}

TEST_F(FlashOperations, TableDrivenEraseChoicesOnePerKind) {
    const std::string erased = ">Erase : 0.0 sec.\n *** finished ***\n\n";
    const EraseChoiceCase cases[] = {
        {"kind 0: the whole device",
         kKx400f,
         0,
         {kProtectStatus, kIdFirst, Sent(0x13, "0000000081")},
         erased,
         {}},
        {"kind 3: the OSD area that holds the address, under its own setting",
         kKx400f,
         1,
         {kProtectStatus, kIdFirst, Kx400fSetting(0x10000, 0x17FFF, 0x21), Sent(0x13, "0100000085"),
          Kx400fSetting(0, 0x1FFFF, 0x21)},
         erased,
         {}},
        {"kind 4: one block",
         kKx400f,
         3,
         {kProtectStatus, kIdFirst, Sent(0x13, "0000000181")},
         EraseBlockReport(0, 0x7FFF),
         {}},
        {"kind 1: every range block of the range",
         kKx400f,
         5,
         {kProtectStatus, kIdFirst, Sent(0x13, "0000000183"), Sent(0x13, "0080000181")},
         erased,
         {50, 50}},
    };
    RunEraseChoices(cases);
}

TEST_F(FlashOperations, ANamedEraseSendsItsRangeNameAsTheAddressTextWithoutReadiness) {
    Select(kKx400f);
    ASSERT_TRUE(doc.EraseChoice(0)) << "collates the ID code";
    Since();
    user.log.clear();
    EXPECT_TRUE(doc.EraseChoice(6)) << std::hex << doc.link.result; // "NORMAL" reads as 0
    EXPECT_EQ(Since(), (Wire{Sent(0x13, "0000000080")}));
    EXPECT_EQ(user.log, ">Erase : 0.0 sec.\n *** finished ***\n\n");
    EXPECT_EQ(clock.sleeps, (Sleeps{50}));
}

TEST_F(FlashOperations, ErasesADeviceCannotTakeSendNothing) {
    const std::string impossible = ">Erase : 0.0 sec.\n Erase impossible (00)\n\n";
    const std::string outOfList = ">Erase : 0.0 sec.\n Parameter error (00)\n\n";
    struct Case {
        const char* name;
        Sample sample;
        std::function<bool(CWinQTXDoc&)> erase;
        const std::string& log;
    };
    const Case cases[] = {
        {"a choice past the list", kKx100, [](CWinQTXDoc& d) { return d.EraseChoice(4); },
         outOfList},
        {"a choice past the table", kKx400f, [](CWinQTXDoc& d) { return d.EraseChoice(7); },
         outOfList},
        {"a range erase on a basic device", kKx100,
         [](CWinQTXDoc& d) { return d.EraseRange(0, 0xFF, true); }, impossible},
        {"a named erase on a basic device", kKx100,
         [](CWinQTXDoc& d) { return d.EraseNamed("0", true); }, impossible},
        {"a block list on a table-driven device", kKx400f,
         [](CWinQTXDoc& d) { return d.EraseBlocks(d.device.eraseAreas, true); }, impossible},
        {"a named erase without text", kKx400f,
         [](CWinQTXDoc& d) { return d.EraseNamed("", true); }, impossible},
        {"a range erase without erase information", kKx400f,
         [](CWinQTXDoc& d) {
             d.device.eraseInfo.clear();
             return d.EraseRange(0, 0xFF, true);
         },
         impossible},
        {"an erase kind the tables do not know", kKx400f,
         [](CWinQTXDoc& d) {
             d.device.eraseInfo[0].kind = 5;
             return d.EraseChoice(0);
         },
         impossible},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Select(c.sample);
        EXPECT_FALSE(c.erase(doc));
        EXPECT_TRUE(Since().empty());
        EXPECT_EQ(user.log, c.log);
    }
}

TEST_F(FlashOperations, ARangeEraseErasesEveryRangeBlockInBetween) {
    Select(kKx400f);
    doc.device.eraseInfo.push_back({"010000H-017FFFH", 0x10000, 0x10000, 0x17FFF, 4, 0, 0, ""});
    SetFlash(0x0000, std::vector<std::uint16_t>(0xFF00, 0x00)); // the protect status stays
    SetFlash(0x10000, std::vector<std::uint16_t>(0x8000, 0x00));
    ASSERT_TRUE(doc.EraseRange(0x0000, 0x17FFF, true)) << std::hex << doc.link.result;
    EXPECT_EQ(Since(), (Wire{kProtectStatus, kIdFirst, Sent(0x13, "0000000183"),
                             Sent(0x13, "0080000183"), Sent(0x13, "0100000185")}));
    EXPECT_EQ(Flash(0x0000, 0xFF00), std::vector<std::uint16_t>(0xFF00, 0xFF));
    EXPECT_EQ(Flash(0x10000, 0x8000), std::vector<std::uint16_t>(0x8000, 0xFF));
}

} // namespace
} // namespace qtx::test
