// Tests of the start's initial-setting loop: environment, password and retries.
#include <gtest/gtest.h>

#include <crypt.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "app/application.h"
#include "report/resultreporter.h"
#include "report/results.h"
#include "support/startfixture.h"

namespace qtx::test {
namespace {

// Types the ID code into the dialog's record, as the ID page does.
CScriptedDialogPort::EnvironmentAnswer TypeId(std::string code, int format = 0) {
    return [=](CMcuInfo& record) {
        record.idCode = code;
        record.idCodeFormat = format;
        Environment().idCode = code;
        Environment().idCodeFormat = static_cast<std::uint32_t>(format);
        return true;
    };
}

class StartLoop : public StartOnEmulator {};

TEST_F(StartLoop, ARefusedIdCodeStillStartsAScriptWithoutDialog) {
    StartBox({"kx100.sim"});
    WriteProfile(0x12, 0x01, 1, 115200, 1);
    ASSERT_TRUE(Start({"run.scr"}));
    EXPECT_TRUE(dialogs.environmentCalls.empty());
    EXPECT_TRUE(user.messages.empty()); // a script's start shows no ID failure
    EXPECT_EQ(Doc().device.idCleared, 0);
    EXPECT_NE(user.log.find(CResultReporter::FailureText(Doc().link.result)), std::string::npos)
        << user.log;
    core.ExitInstance();
}

TEST_F(StartLoop, ARefusedIdCodeBringsTheDialogBackUntilCancelled) {
    StartBox({"kx100.sim"});
    WriteProfile(0x12, 0x01, 1, 115200, 1);
    dialogs.environmentAnswers.push_back(TypeId("7654321"));
    EXPECT_FALSE(Start());
    EXPECT_EQ(dialogs.environmentCalls.size(), 2u); // the second is cancelled
    ASSERT_EQ(user.messages.size(), 1u);
    EXPECT_EQ(user.messages[0].text.substr(0, 14), " ID collation ");
}

TEST_F(StartLoop, ACancelledPasswordBringsTheDialogBack) {
    StartBox({"kx100.sim", "kx120b.sim"});
    WriteProfile(0x12, 0x02, 1, 115200, 1);
    dialogs.environmentAnswers.push_back(PressOk());
    dialogs.passwords.push_back(std::nullopt);
    EXPECT_FALSE(Start());
    EXPECT_EQ(dialogs.passwordDialogs, 1);
    EXPECT_EQ(dialogs.environmentCalls.size(), 2u);
    EXPECT_EQ(Box([](sim::CSimBox& box) { return box.RequestCount(0x30); }), 0); // no MCU Set
}

// A program folder whose installation password is the given text.
void InstallPassword(const std::filesystem::path& folder, const std::string& password) {
    char salt[CRYPT_GENSALT_OUTPUT_SIZE];
    ASSERT_NE(crypt_gensalt_rn("$6$", 0, nullptr, 0, salt, sizeof salt), nullptr);
    crypt_data work{};
    const char* hash = crypt_r(password.c_str(), salt, &work);
    ASSERT_NE(hash, nullptr);
    std::ofstream(folder / "qtxstudio.conf", std::ios::binary)
        << "[Device]\r\nPasswordHash=" << hash << "\r\n";
}

TEST_F(StartLoop, AWrongPasswordBeepsAndTheRightOneSendsTheSetting) {
    InstallPassword(CopyProgramFolder(), "right text");
    StartBox({"kx100.sim", "kx120b.sim"});
    WriteProfile(0x12, 0x02, 1, 115200, 1);
    dialogs.environmentAnswers.push_back(PressOk());
    dialogs.passwords = {"wrong text", "right text"};
    ASSERT_TRUE(Start()) << std::hex << Doc().link.result;
    EXPECT_EQ(dialogs.beeps, 1);
    EXPECT_EQ(dialogs.passwordDialogs, 1);
    const std::vector<std::string> requests = Requests();
    // MCU Set of KX-120B with the password bit (8) in the first option nibble, then the
    // write voltage of a device that measures it
    ASSERT_GE(requests.size(), 2u);
    EXPECT_EQ(requests[requests.size() - 2], Sent(0x30, "00000001FFFF000000020B032180"));
    EXPECT_EQ(requests.back(), Sent(0x88));
    EXPECT_EQ(user.log.find("right text"), std::string::npos);
    core.ExitInstance();
}

TEST_F(StartLoop, WithoutAPasswordSettingNoTextIsAccepted) {
    std::filesystem::remove(CopyProgramFolder() / "qtxstudio.conf");
    CWinQTXDoc doc;
    EXPECT_FALSE(doc.AcceptPassword(""));
    EXPECT_FALSE(doc.AcceptPassword("right text"));
    InstallPassword(programCopy.Path(), "right text");
    EXPECT_TRUE(doc.AcceptPassword("right text"));
    EXPECT_FALSE(doc.AcceptPassword("right tex"));
    EXPECT_FALSE(doc.AcceptPassword("right text "));
}

TEST_F(StartLoop, UnitNumbersAreJudgedBeforeTheTables) {
    struct Case {
        std::uint8_t unit;
        const char* message;
        const char* logged;
    };
    const Case cases[] = {
        {0x09, "MCU is not found in a table or data is unjust.",
         " MCU is not found in a table or data is unjust.\n"},
        {0x10, "MCU is not found in a table or data is unjust.",
         " MCU is not found in a table or data is unjust.\n"},
        {0x0A, "MCU unit is not recognized.(UnitNo. 0x0A)",
         " MCU unit is not recognized.(UnitNo. 0x0A)\n"},
        {0x00, "MCU unit is not recognized.(UnitNo. 0x00)",
         " MCU unit is not recognized.(UnitNo. 0x00)\n"},
        {0xFF, "MCU unit is not recognized.(UnitNo. 0xFF)",
         " MCU unit is not recognized.(UnitNo. 0xFF)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unit);
        StartBox({}, [&](sim::CBoxConfig& config) { config.unit = c.unit; });
        WriteProfile(0x03, 0x01, 1, 115200, 0);
        user.messages.clear();
        user.log.clear();
        CApplicationCore start;
        EXPECT_FALSE(start.InitInstance({}));
        EXPECT_EQ(ErrorTexts(), std::vector<std::string>{c.message});
        EXPECT_EQ(user.log, std::string(">Environment Setting\n") + c.logged + "\n");
        // identification, status, unit check, then the exit's line setting only
        EXPECT_EQ(Commands(), (std::vector<std::string>{"83", "83", "81", "81", "31"}));
        start.ExitInstance();
    }
}

TEST_F(StartLoop, AChangedUnitForcesTheDialogWithItsFirstDevice) {
    StartBox({"kx100.sim"});
    WriteProfile(0x03, 0x01, 1, 115200, 0); // the last run had the KV-310 unit
    dialogs.environmentAnswers.push_back(TypeId("1234567"));
    ASSERT_TRUE(Start()) << std::hex << Doc().link.result;
    ASSERT_EQ(dialogs.environmentCalls.size(), 1u);
    EXPECT_EQ(dialogs.environmentCalls[0].record.unitNo, 0x12);
    EXPECT_EQ(dialogs.environmentCalls[0].record.deviceName, "KX-100");
    EXPECT_EQ(Doc().device.deviceName, "KX-100");
    EXPECT_EQ(Doc().device.idCleared, 1);
    core.ExitInstance();
}

TEST_F(StartLoop, AStartWithoutTheDialogKeepsTheStoredRomProtectChoice) {
    StartBox({"kx400f.sim"});
    WriteProfile(0x31, 0x01, 1, 115200, 1);
    CEnvironment chosen; // the second block, as the dialog saved it in an earlier run
    chosen.protectType = 1;
    chosen.protectStatus = 0b10;
    ASSERT_TRUE(CProfileStore::Instance().SaveProtect(chosen, "KX-400F"));
    CProfileStore::Release();
    ASSERT_TRUE(Start({"run.scr"}));
    EXPECT_TRUE(dialogs.environmentCalls.empty());
    EXPECT_EQ(Doc().device.protectTypeSetting, 1u);
    EXPECT_EQ(Doc().device.protectStatusSetting, 0b10);
    // the block rule over the second block's bit 0xFD, in KX-400F's 16-bit protect word
    EXPECT_TRUE(Doc().ProtectBitWrite(false)) << std::hex << Doc().link.result;
    EXPECT_EQ(Requests().back(), Sent(0x8D, "00FFF8FF02"));
    core.ExitInstance();
}

TEST_F(StartLoop, AStatusReadThatFailsIsAskedAboutAndEndsOnNo) {
    StartBox({"kv310.sim"});
    CWinQTXDoc doc;
    ASSERT_TRUE(doc.OpenLine(1, 9600, 8, 0, 2, 7000));
    Box([](sim::CSimBox& box) { box.Faults().mute.insert(0x81); });
    user.answers = {MessageAnswer::Yes, MessageAnswer::No};
    std::uint8_t unit = 0x03;
    EXPECT_EQ(doc.CheckUnit(unit, true), kResultForcedEnd);
    EXPECT_EQ(unit, 0x03);
    ASSERT_EQ(user.messages.size(), 2u); // "Yes" read again
    for (const auto& message : user.messages) {
        EXPECT_EQ(message.text, "Communication error occurred. Do you try it again?");
        EXPECT_EQ(message.buttons, MessageButtons::YesNo);
        EXPECT_EQ(message.icon, MessageIcon::None);
    }
    user.messages.clear();
    EXPECT_EQ(doc.CheckUnit(unit, false), kResultTimeout); // not asked: the read's own result
    EXPECT_TRUE(user.messages.empty());
}


// A port that cannot be opened keeps its message; the device and the system's reason are
// the message's details.
TEST_F(StartLoop, APortThatCannotBeOpenedNamesItsDeviceAndReasonInTheDetails) {
    StartBox({"kv310.sim"});
    CScopedEnv missing{"QTX_COM2", "/nonexistent/ttyQTX"};
    WriteProfile(0x03, 0x01, 2, 9600, 1);
    dialogs.environmentAnswers.push_back([](CMcuInfo&) {
        Environment().commPort = 2; // the user keeps the port that is not there
        Environment().baudRate = 9600;
        return true;
    });
    EXPECT_FALSE(Start());
    ASSERT_EQ(user.messages.size(), 1u);
    EXPECT_EQ(user.messages[0].text, CResultReporter::FailureText(kResultLinkSettingsFailed));
    EXPECT_EQ(user.messages[0].details,
              "the port COM2 (/nonexistent/ttyQTX) cannot be opened: No such file or directory");
}

} // namespace
} // namespace qtx::test
