// Tests of the readiness check before target commands.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devinfo/environment.h"
#include "devinfo/tables.h"
#include "document/document.h"
#include "report/results.h"
#include "support/documentfixture.h"

namespace qtx::test {
namespace {

// A document on the sample unit 0x12 of a QTX-I, with one of its devices selected and set.
class Readiness : public DocumentOnEmulator {
protected:
    void Select(std::uint8_t device) {
        StartBox({"kx100.sim", "kx120b.sim"});
        ASSERT_TRUE(doc.OpenLine(1, 9600, 8, 0, 2, 7000));
        ASSERT_TRUE(SelectDevice(doc.device, false, 0x12, device, false));
        ASSERT_TRUE(doc.SendDeviceSetting(false)) << std::hex << doc.link.result;
        doc.device.showTime = 0;
        Environment().firmRewrite = 1;
        sent = Requests().size();
    }
    // The requests since the device was set.
    std::vector<std::string> Since() {
        std::vector<std::string> all = Requests();
        std::vector<std::string> later(all.begin() + static_cast<long>(sent), all.end());
        sent = all.size();
        return later;
    }

    CWinQTXDoc doc;
    std::size_t sent = 0;
};

TEST_F(Readiness, KeepsTheBootProgramCurrentBeforeATargetCommand) {
    Select(0x02); // KX-120B: boot file KX2BT105.UDP, the MCU holds version "104"
    ASSERT_TRUE(doc.link.Blank(0x000000, 0x00FFFF)) << std::hex << doc.link.result;
    // BOOT Version, Boot Download (256 bytes, sum 0xDF, Intel HEX), write voltage, Blank
    EXPECT_EQ(Since(), (std::vector<std::string>{Sent(0x86, "00"), Sent(0x85, "0100DF0000"),
                                                 Sent(0x88), Sent(0x10, "00000000FFFF00")}));
    EXPECT_EQ(Box([](sim::CSimBox& box) { return box.BootVersion(); }), "105");
    EXPECT_NEAR(doc.device.measuredVdd, 3.30, 0.005);

    // "105" is current for the file's 0x105
    ASSERT_TRUE(doc.link.Blank(0x000000, 0x00FFFF)) << std::hex << doc.link.result;
    EXPECT_EQ(Since(), (std::vector<std::string>{Sent(0x86, "00"), Sent(0x88),
                                                 Sent(0x10, "00000000FFFF00")}));
}

TEST_F(Readiness, TheFirstStepIsTakenByTheBootDownload) {
    Select(0x02);
    doc.device.stepControl = 1; // the mode byte now shows the step flags
    ASSERT_TRUE(doc.link.Blank(0x000000, 0x00FFFF)) << std::hex << doc.link.result;
    const std::vector<std::string> requests = Since();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[1], Sent(0x85, "0100DF0002"));     // first step, more to come
    EXPECT_EQ(requests[3], Sent(0x10, "00000000FFFF01")); // no longer the first step
}

TEST_F(Readiness, WithoutTheOptionNothingPrecedesTheCommand) {
    Select(0x02);
    Environment().firmRewrite = 0;
    doc.device.vddInput = 0;
    ASSERT_TRUE(doc.link.Blank(0x000000, 0x00FFFF)) << std::hex << doc.link.result;
    EXPECT_EQ(Since(), (std::vector<std::string>{Sent(0x10, "00000000FFFF00")}));
}

TEST_F(Readiness, AMisnamedBootFileMakesTheBoxNotReady) {
    const std::filesystem::path folder = CopyProgramFolder();
    std::filesystem::copy_file(folder / "KX2BT105.UDP", folder / "KX2BT15.UDP");
    Select(0x02);
    doc.device.bootFileInline = "KX2BT15.UDP";
    EXPECT_FALSE(doc.link.Blank(0x000000, 0x00FFFF));
    EXPECT_EQ(doc.link.result, kResultBootFileName);
    EXPECT_NE(theReporter.text.find(CResultReporter::FailureText(kResultBootFileName)),
              std::string::npos)
        << theReporter.text;
    EXPECT_TRUE(Since().empty());
}

TEST_F(Readiness, CheckCodeAndVoltageComeFirstWhereTheRecordAsks) {
    Select(0x02);
    Environment().firmRewrite = 0;
    doc.device.readProtect4bit = 1;
    doc.device.readProtectAddress = 0x00FFF8;
    doc.device.readProtectBit = 0x01A5;
    ASSERT_TRUE(doc.link.Blank(0x000000, 0x003FFF)) << std::hex << doc.link.result;
    EXPECT_EQ(Since(), (std::vector<std::string>{Sent(0x8C, "00FFF801A5"), Sent(0x88),
                                                 Sent(0x10, "000000003FFF00")}));
}

} // namespace
} // namespace qtx::test
