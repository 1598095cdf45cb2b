// Tests of the setting and map files and of the dialogs' remembered texts.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/application.h"
#include "devinfo/environment.h"
#include "devinfo/profilestore.h"
#include "devinfo/tables.h"
#include "platform/system.h"
#include "support/startfixture.h"

namespace qtx::test {
namespace {

std::string FileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The RAM cells a Motorola S2 file writes, by RAM index.
std::vector<std::uint16_t> MapCells(const std::filesystem::path& path, std::uint32_t first,
                                    std::uint32_t count) {
    std::vector<std::uint16_t> cells(count, 0xFFFF);
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("S2", 0) != 0)
            continue;
        const unsigned length = std::stoul(line.substr(2, 2), nullptr, 16);
        std::uint32_t address = std::stoul(line.substr(4, 6), nullptr, 16);
        for (unsigned i = 0; i + 4 < length; ++i, ++address)
            if (address >= first && address < first + count)
                cells[address - first] =
                    static_cast<std::uint16_t>(std::stoul(line.substr(10 + 2 * i, 2), nullptr, 16));
    }
    return cells;
}

class MapFile : public StartOnEmulator {
protected:
    void StartKx400f() {
        StartBox({"kx400f.sim"});
        WriteProfile(0x31, 0x01, 1, 115200, 0);
        dialogs.environmentAnswers.push_back([](CMcuInfo& record) { // the ID page
            record.idCode = "11223344556677";
            record.idCodeFormat = 1;
            return true;
        });
    }
};

TEST_F(MapFile, TheBoxRamHoldsTheMapAfterTheSetting) {
    StartKx400f();
    ASSERT_TRUE(Start()) << std::hex << Doc().link.result;
    EXPECT_EQ(Doc().device.mapWritten, 1);
    EXPECT_EQ(Doc().device.idCleared, 1);
    EXPECT_TRUE(user.messages.empty());
    EXPECT_EQ(Box([](sim::CSimBox& box) { return box.Ram(0x040000, 0x100); }),
              MapCells(std::string(QTX_DATA_DIR) + "/KXF400.MAP", 0x040000, 0x100));
    core.ExitInstance();
}

TEST_F(MapFile, AMissingMapIsShownWithItsPathAndTheSettingStillSucceeds) {
    const std::filesystem::path folder = CopyProgramFolder();
    std::filesystem::remove(folder / "KXF400.MAP");
    StartKx400f();
    ASSERT_TRUE(Start()) << std::hex << Doc().link.result;
    EXPECT_EQ(Doc().link.result, 0u);
    EXPECT_EQ(Doc().device.mapWritten, 0);
    EXPECT_EQ(ErrorTexts(),
              std::vector<std::string>{" Opening of " + (folder / "KXF400.MAP").string() +
                                       " file is failed."});
    core.ExitInstance();
}

// A QTX-1M with KX-180H (unit 0x12, device 3) after a start at 115200 bit/s.
class SettingFile : public StartOnEmulator {
protected:
    void SetUp() override {
        StartBox({"kx180h.sim"}, [](sim::CBoxConfig& config) { config.model = sim::Model::qtx1M; });
        WriteProfile(0x12, 0x03, 1, 115200, 0);
        ASSERT_TRUE(Start()) << std::hex << Doc().link.result;
        user.log.clear();
        views.hints.clear();
        requestsBefore = Requests().size();
    }

    std::size_t requestsBefore = 0;
};

TEST_F(SettingFile, TheFileLineSetsTheRecordAndIsSavedForThePair) {
    CTempDir files;
    // device 3, offset 0x100, lock type 8, clock Low, HEX format, an ID text, ID address
    // 0xFFF0, F/W option off, ID-area check on
    const auto path = files.Write("kx180h.efi", "3,100,8,1,1,A1B2,FFF0,0,1");
    ASSERT_TRUE(Doc().LoadEnvironmentFile(path)) << std::hex << Doc().link.result;
    const CEnvironment& env = Environment();
    EXPECT_EQ(env.deviceNo, 3);
    EXPECT_EQ(env.offsetAddress, 0x100u);
    EXPECT_EQ(env.lockType, 8);
    EXPECT_EQ(env.clockTiming, 1u);
    EXPECT_EQ(env.idCodeFormat, 1u);
    EXPECT_EQ(env.idCode, "A1B2");
    EXPECT_EQ(env.idCodeAddress, 0xFFF0u);
    EXPECT_EQ(env.firmRewrite, 0);
    EXPECT_EQ(env.idAreaCheck, 1);
    EXPECT_EQ(env.commPort, 1); // the line is kept
    EXPECT_EQ(env.baudRate, 115200);
    EXPECT_EQ(Doc().device.deviceName, "KX-180H");
    EXPECT_EQ(Doc().device.userOffset, 0x100u);
    EXPECT_EQ(Doc().device.idCode, "A1B2");
    EXPECT_EQ(Doc().device.clockTiming, 0); // KX-180H has no clock choice
    EXPECT_EQ(views.hints.back(), kHintDeviceChanged);
    EXPECT_EQ(core.dialogTexts.read, (CRangeTexts{"100000", "1FFFFF"}));
    EXPECT_NE(user.log.find("  Offset address          000100H\n"), std::string::npos);

    CProfileStore::Release();
    CEnvironment saved;
    ASSERT_TRUE(CProfileStore::Instance().LoadEnvironment(saved, 0x12, 0x03));
    EXPECT_EQ(saved.deviceNo, 3);
    EXPECT_EQ(saved.offsetAddress, 0x100u);
    EXPECT_EQ(saved.lockType, 8);
    EXPECT_EQ(saved.clockTiming, 1u);
    EXPECT_EQ(saved.idCodeAddress, 0xFFF0u);
    EXPECT_EQ(saved.idAreaCheck, 1);
    EXPECT_NE(FileText(CProfileStore::Instance().ProfileFile()).find("[12,3]"), std::string::npos);
    core.ExitInstance();
}

TEST_F(SettingFile, ARelativeNameIsTakenFromTheProgramFolder) {
    const std::filesystem::path folder = CopyProgramFolder();
    std::ofstream(folder / "setting.efi", std::ios::binary) << "3,200,0,0,0,,FFF0,0,0";
    const std::filesystem::path before = std::filesystem::current_path();
    ASSERT_TRUE(Doc().LoadEnvironmentFile("setting.efi")) << std::hex << Doc().link.result;
    EXPECT_EQ(Doc().device.userOffset, 0x200u);
    EXPECT_EQ(std::filesystem::current_path(), before);
    core.ExitInstance();
}

TEST_F(SettingFile, AnUnusableFileIsLoggedAndChangesNothing) {
    CTempDir files;
    std::filesystem::create_directory(files / "folder.efi");
    struct Case {
        const char* what;
        std::filesystem::path path;
        std::string logged;
    };
    const Case cases[] = {
        {"missing", files / "missing.efi", SystemErrorText(ENOENT) + "\n"},
        {"a folder", files / "folder.efi", SystemErrorText(EISDIR) + "\n"},
        {"empty", files.Write("empty.efi", ""), "It is unjust environment setting file\n"},
        {"short", files.Write("short.efi", "3,100,8"), "It is unjust environment setting file\n"},
        {"not hexadecimal", files.Write("text.efi", "x,y,z,1,1,AB,FFF0,0,1"),
         "It is unjust environment setting file\n"},
    };
    const std::string profileBefore = FileText(CProfileStore::Instance().ProfileFile());
    const CEnvironment envBefore = Environment();
    const CMcuInfo recordBefore = Doc().device;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        user.log.clear();
        EXPECT_FALSE(Doc().LoadEnvironmentFile(c.path));
        EXPECT_EQ(user.log, c.logged);
        EXPECT_EQ(Environment(), envBefore);
        EXPECT_TRUE(Doc().device == recordBefore);
    }
    EXPECT_EQ(Requests().size(), requestsBefore); // no exchange
    EXPECT_EQ(FileText(CProfileStore::Instance().ProfileFile()), profileBefore);
    core.ExitInstance();
}

TEST(DialogTexts, ResetFromTheSampleDevices) {
    CScopedEnv programFolder{"QTX_PROGRAM_DIR", QTX_DATA_DIR};
    struct Case {
        std::uint8_t unit, device;
        const char* fillData;
        CRangeTexts device_, bootRead, blockA, boot, normal;
    };
    const Case cases[] = {
        {0x12,
         0x01,
         "FF",
         {"000000", "00FFFF"},
         {"000000", "000000"},
         {"000000", "000000"},
         {"000000", "000000"},
         {}},
        {0x12,
         0x02,
         "FF",
         {"000000", "01FFFF"},
         {"000000", "000000"},
         {"000000", "000000"},
         {"000000", "000000"},
         {}},
        {0x03,
         0x01,
         "1FF",
         {"000800", "000FFF"},
         {"000000", "000000"},
         {"000000", "000000"},
         {"000000", "000000"},
         {}},
        {0x03,
         0x02,
         "3FF",
         {"000000", "001FFF"},
         {"000000", "000000"},
         {"000000", "000000"},
         {"000000", "000000"},
         {}},
        {0x24,
         0x01,
         "FF",
         {"000000", "012FFF"},
         {"000000", "000000"},
         {"002000", "002FFF"},
         {"000000", "001FFF"},
         {"003000", "012FFF"}},
        {0x24,
         0x02,
         "FF",
         {"000000", "00FFFF"},
         {"000000", "000000"},
         {"000000", "000000"},
         {"000000", "000FFF"},
         {"001000", "00FFFF"}},
        {0x24,
         0x03,
         "FF",
         {"000000", "00FFFF"},
         {"000000", "000000"},
         {"000000", "000000"},
         {"000000", "000FFF"},
         {"001000", "00FFFF"}},
        {0x31,
         0x02,
         "3FF",
         {"000000", "007FFF"},
         {"008000", "0087FF"},
         {"000000", "000000"},
         {"008000", "0087FF"},
         {}},
    };
    for (const Case& c : cases) {
        CMcuInfo record;
        ASSERT_TRUE(SelectDevice(record, false, c.unit, c.device, false));
        SCOPED_TRACE(record.deviceName);
        CDialogTexts texts;
        texts.batchDeviceType = 0x103;
        texts.batchInclude = 0;
        texts.Reset(record);
        for (const CRangeTexts* range :
             {&texts.blank, &texts.read, &texts.program, &texts.verify, &texts.macro,
              &texts.bootProgram, &texts.checksumProgram, &texts.exchange})
            EXPECT_EQ(*range, c.device_);
        EXPECT_EQ(texts.bootRead, c.bootRead);
        EXPECT_EQ(texts.checksum, (CRangeTexts{"000000", "000000"}));
        EXPECT_EQ(texts.fill, (CRangeTexts{"000000", "000000"}));
        EXPECT_EQ(texts.fillData, c.fillData);
        EXPECT_EQ(texts.move, (CRangeTexts{"000000", "000000"}));
        EXPECT_EQ(texts.moveDestination, "000000");
        EXPECT_EQ(texts.dump, (CRangeTexts{"000000", "03FFFF"}));
        EXPECT_EQ(texts.batchBlockA, c.blockA);
        EXPECT_EQ(texts.batchBoot, c.boot);
        EXPECT_EQ(texts.batchNormal, c.normal);
        EXPECT_EQ(texts.batchDeviceType, 0x103u); // the type and check box stay
        EXPECT_EQ(texts.batchInclude, 0);
    }
    CMcuInfo unknownWidth;
    unknownWidth.dataType = 7;
    CDialogTexts texts;
    texts.Reset(unknownWidth);
    EXPECT_EQ(texts.fillData, "0000");
}

} // namespace
} // namespace qtx::test
