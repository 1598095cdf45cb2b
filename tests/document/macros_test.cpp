// Tests of the document's macros against the emulator.
#include "support/operationsfixture.h"

#include "report/results.h"

#include <fstream>

namespace qtx::test {
namespace {

using Wire = std::vector<std::string>;
using Sleeps = std::vector<std::uint32_t>;

std::string Range(std::uint32_t start, std::uint32_t end) {
    return FormatText(" Start address   %06XH\n End address     %06XH\n", {start, end});
}
std::string ChecksumLine(std::uint32_t sum) {
    return FormatText(" Checksum        %04XH\n", {sum & 0xFFFF});
}

class Macros : public DocumentOperations {
protected:
    // RAM 0x000..0x0FF of a pattern; its sum is the Program and Verify checksum.
    std::uint32_t LoadImage(std::uint32_t count = 0x100) {
        std::vector<std::uint16_t> image(count);
        std::uint32_t sum = 0;
        for (std::size_t i = 0; i < image.size(); ++i) {
            image[i] = static_cast<std::uint16_t>((i * 5 + 1) & 0x7F);
            sum += image[i];
        }
        SetRam(0, image);
        return sum;
    }
    std::vector<std::string> Commands(const Wire& wire) {
        std::vector<std::string> codes;
        for (const std::string& request : wire)
            codes.push_back(request.substr(3, 2));
        return codes;
    }
};

TEST_F(Macros, BpvOnABasicDeviceWritesOneReportWithItsStepsAndChecksums) {
    Select(kKx100);
    const std::uint32_t sum = LoadImage();
    ASSERT_TRUE(doc.MacroBPV(0x0000, 0x00FF, true)) << std::hex << doc.link.result;
    EXPECT_EQ(Commands(Since()), (std::vector<std::string>{"10", "14", "12"}));
    EXPECT_EQ(clock.sleeps, (Sleeps{500, 500}));
    EXPECT_EQ(user.log, ">B.P.V. Macro\n" + Range(0, 0xFF) +
                            " Blank : 0.0 sec.\n Program : 0.0 sec.\n" + ChecksumLine(sum) +
                            " Verify : 0.0 sec.\n" + ChecksumLine(sum) + " *** finished ***\n\n");
}

TEST_F(Macros, AProgramDefectEndsTheMacroBeforeVerify) {
    Select(kKx100);
    SetRam(0xC000, std::vector<std::uint16_t>(0x100, 0x00));
    EXPECT_FALSE(doc.MacroBPV(0xC000, 0xC0FF, true)) << "the block is locked";
    EXPECT_EQ(Commands(Since()), (std::vector<std::string>{"10", "14"}));
    const std::string head = ">B.P.V. Macro\n" + Range(0xC000, 0xC0FF) +
                             " Blank : 0.0 sec.\n Program : 0.0 sec.\n Write defect (";
    EXPECT_EQ(user.log.rfind(head, 0), 0u) << user.log;
    EXPECT_TRUE(user.sounds.empty());
}

TEST_F(Macros, BasicEMacrosEraseFirstThenRunTheirSequence) {
    Select(kKx100);
    LoadImage();
    // KX-100: range outside the first block table entry, erase option 2: the block list
    Box([](sim::CSimBox& box) { box.SetLock(0xC000, false); });
    ASSERT_TRUE(doc.MacroEBPV(0x4000, 0x40FF, true)) << std::hex << doc.link.result;
    EXPECT_EQ(Commands(Since()), (std::vector<std::string>{"13", "13", "13", "10", "14", "12"}));
    EXPECT_EQ(user.log.rfind(">Erase : 0.0 sec.\n", 0), 0u) << user.log;
    EXPECT_NE(user.log.find("\n\n>B.P.V. Macro\n" + Range(0x4000, 0x40FF)), std::string::npos)
        << user.log;
}

TEST_F(Macros, AnEMacroThatFindsNoLeadingAllEraseErasesTheWholeDevice) {
    Select(kKx180h); // its list ends with "All Erase"
    ASSERT_TRUE(doc.MacroEBP(0x100000, 0x1000FF, true)) << std::hex << doc.link.result;
    const Wire wire = Since();
    ASSERT_EQ(Commands(wire), (std::vector<std::string>{"13", "10", "14"}));
    EXPECT_EQ(wire[0], Sent(0x13, "1000000080")) << "whole device at its start address";
}

TEST_F(Macros, ARequiredIdCodeGoesOncePerMacroAndAWrongOneEndsWithTheSecretCodeReport) {
    Select(kKv320);
    LoadImage(0x10);
    ASSERT_TRUE(doc.MacroPV(0x0000, 0x000F, true)) << std::hex << doc.link.result;
    EXPECT_EQ(Commands(Since()), (std::vector<std::string>{"84", "14", "12"}));

    user.log.clear();
    doc.device.idCode = "ABC124";
    EXPECT_FALSE(doc.MacroPV(0x0000, 0x000F, true));
    EXPECT_EQ(Commands(Since()), (std::vector<std::string>{"84"}));
    EXPECT_EQ(user.log.rfind(">Secret Code", 0), 0u) << user.log;
    EXPECT_EQ(user.log.find("Macro"), std::string::npos) << user.log;
    EXPECT_EQ(doc.device.idStepPending, 1);
}

TEST_F(Macros, TheIdAreaQuestionIsAskedOnceAndCancelForcesTheEnd) {
    Select(kKx100);
    Environment().idAreaCheck = 1;
    SetRam(0xFFF0, std::vector<std::uint16_t>(0x10, 0x12)); // data in the ID-code area
    user.answers = {MessageAnswer::Cancel};
    EXPECT_FALSE(doc.MacroBP(0xFF00, 0xFFFF, true));
    EXPECT_EQ(doc.link.result, kResultForcedEnd);
    ASSERT_EQ(user.messages.size(), 1u);
    EXPECT_EQ(user.messages[0].text, "Some data is written in the ID code area. Is it good?");
    EXPECT_EQ(user.log, ">B.P. Macro\n" + Range(0xFF00, 0xFFFF) + " Forced end\n\n");

    user.messages.clear();
    user.answers = {MessageAnswer::Ok};
    Box([](sim::CSimBox& box) { box.SetLock(0xC000, false); });
    EXPECT_TRUE(doc.MacroBP(0xFF00, 0xFFFF, true)) << std::hex << doc.link.result;
    EXPECT_EQ(user.messages.size(), 1u) << "once per macro";
}

TEST_F(Macros, TableDrivenMacrosEndWithTheirMacroReport) {
    Select(kKx400f);
    doc.device.optimizationMode = 0;
    const std::uint32_t sum = LoadImage();
    ASSERT_TRUE(doc.MacroBPV(0x0000, 0x00FF, true)) << std::hex << doc.link.result;
    const std::string blank = ">Blank : 0.0 sec.\n" + Range(0, 0xFF) + " *** finished ***\n\n";
    const std::string program =
        ">Program : 0.0 sec.\n" + Range(0, 0xFF) + ChecksumLine(sum) + " *** finished ***\n\n";
    const std::string verify =
        ">Verify : 0.0 sec.\n" + Range(0, 0xFF) + ChecksumLine(sum) + " *** finished ***\n\n";
    const std::string steps = " Blank : 0.0 sec.\n Program : 0.0 sec.\n" + ChecksumLine(sum) +
                              " Verify : 0.0 sec.\n" + ChecksumLine(sum) + " *** finished ***\n\n";
    EXPECT_EQ(user.log, blank + program + verify + ">B.P.V. Macro\n" + Range(0, 0xFF) + steps);
    EXPECT_EQ(clock.sleeps, (Sleeps{50, 50, 50}));

    user.log.clear();
    ASSERT_TRUE(doc.MacroEBPV(0x0000, 0x00FF, true)) << std::hex << doc.link.result;
    const std::string erase = ">Erase : 0.0 sec.\n *** finished ***\n\n";
    EXPECT_EQ(user.log,
              erase + blank + program + verify + ">E.B.P.V. Macro\n" + Range(0, 0xFF) + steps);
}

TEST_F(Macros, SoundsFollowTheMacroAndOnlyAfterSuccess) {
    Select(kKx100);
    CTempDir sounds;
    const std::string verifyWav = (sounds.Path() / "verify.wav").string();
    const std::string programWav = (sounds.Path() / "program.wav").string();
    std::ofstream(verifyWav) << "RIFF";
    std::ofstream(programWav) << "RIFF";
    Environment().verifyEndWav = verifyWav;
    Environment().programEndWav = programWav;
    LoadImage();
    ASSERT_TRUE(doc.MacroBPV(0x0000, 0x00FF, false));
    ASSERT_TRUE(doc.MacroBP(0x0100, 0x01FF, false));
    EXPECT_EQ(user.sounds, (std::vector<std::string>{verifyWav, programWav}));
    EXPECT_TRUE(user.log.empty()) << "writeLog 0 leaves the log to the caller";

    user.sounds.clear();
    Environment().verifyEndWav = "none";
    ASSERT_TRUE(doc.VerifyTarget(0x0000, 0x00FF, false));
    Environment().programEndWav = (sounds.Path() / "missing.wav").string();
    ASSERT_TRUE(doc.ProgramTarget(0x0200, 0x02FF, false));
    SetRam(0xC000, std::vector<std::uint16_t>(0x100, 0x00));
    EXPECT_FALSE(doc.ProgramTarget(0xC000, 0xC0FF, false)) << "locked";
    EXPECT_TRUE(user.sounds.empty());
}

} // namespace
} // namespace qtx::test
