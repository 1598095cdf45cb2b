// Tests of the environment files and section and how they apply to the record.
#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>

#include "devinfo/environment.h"
#include "devinfo/mcuinfo.h"
#include "devinfo/profilestore.h"
#include "platform/system.h"
#include "support/scopedenv.h"
#include "support/scripteduserport.h"
#include "support/tempdir.h"

namespace qtx {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// Profile and files of a test go to its own temporary folder.
class EnvironmentTest : public ::testing::Test {
protected:
    // The members exist before SetUp runs, so XDG_CONFIG_HOME already names the new folder.
    // Releasing here makes the next Instance() call start from that folder and not from the
    // profile of a previous test.
    void SetUp() override { CProfileStore::Release(); }
    // Runs before the members are destroyed, so the store is let go while its folder still exists.
    void TearDown() override { CProfileStore::Release(); }
    CProfileStore& Store() { return CProfileStore::Instance(); }
    std::string Profile() { return dir.Read("qtxstudio.ini"); }

    // Must stay above configHome, whose initialiser takes the path from it. Destruction goes the
    // other way round, so the variable is given up before the folder.
    test::CTempDir dir;
    test::CScopedEnv configHome{"XDG_CONFIG_HOME", dir.Path().c_str()};
    test::CScriptedUserPort user;
};

// Serves as the source of saves and as the reference for "nothing was changed" in the refusal
// tests. firmRewrite and the sounds other than the start sound keep their defaults. The profile
// text expected in the tests below depends on these values.
CEnvironment Sample() {
    CEnvironment environment;
    environment.unitNo = 0x21;
    environment.deviceNo = 0x0A;
    environment.offsetAddress = 0x100;
    environment.lockType = 8;
    environment.clockTiming = 1;
    environment.idCodeFormat = 1;
    environment.idCodeAddress = 0xFFF0;
    environment.idCode = "A1B2";
    environment.idAreaCheck = 1;
    environment.commPort = 2;
    environment.baudRate = 115200;
    environment.scriptName = "run.pbt";
    environment.protectType = 1;
    environment.protectStatus = 0x2345;
    environment.aplStartWav = "start.wav";
    return environment;
}

// DEFAULT needs both numbers to be zero; a single zero still names a pair, as in "0,5" and "ff,0".
// The hex digits have no leading zero, so 0x0A becomes "a".
TEST(EnvironmentSection, NamesThePairInLowerCaseHexOrDefault) {
    EXPECT_EQ(EnvironmentSection(0, 0), "DEFAULT");
    EXPECT_EQ(EnvironmentSection(0x21, 0x0A), "21,a");
    EXPECT_EQ(EnvironmentSection(0, 5), "0,5");
    EXPECT_EQ(EnvironmentSection(0xFF, 0), "ff,0");
}

TEST_F(EnvironmentTest, SavedPairAndDefaultLoadBack) {
    const CEnvironment saved = Sample();
    ASSERT_TRUE(Store().SaveEnvironment(saved, 0, 0));
    ASSERT_TRUE(Store().SaveEnvironment(saved, 0x21, 0x0A));
    // Numbers are written in decimal (0x21 as 33, 0x100 as 256), except for CryptAddr, which is
    // bare hex. idAreaCheck is stored under the name IDcodeWrite.
    const std::string pairEntries = "UnitNo=33\nDeviceNo=10\nOffsetAddr=256\nLockType=8\n"
                                    "CryptAddr=fff0\nCryptType=1\nScriptName=run.pbt\n"
                                    "ClockTiming=1\nFirmRewrite=0\nIDcodeWrite=1\n";
    // DEFAULT holds the same UnitNo and DeviceNo as the pair section, because the entries come
    // from the object and not from the section numbers. Port and baud rate have one shared
    // section, which the second save does not repeat.
    EXPECT_EQ(Profile(), "[DEFAULT]\n" + pairEntries +
                             "\n[CommInfo]\nCommPort=2\nBaudRate=115200\n\n[21,a]\n" + pairEntries);
    EXPECT_FALSE(Profile().find("[0,0]") != std::string::npos);

    for (auto [unit, device] : {std::pair<int, int>{0, 0}, {0x21, 0x0A}}) {
        CEnvironment loaded;
        // Presets that tell cleared fields from untouched ones: the stale ID code must vanish,
        // while the sound name and the protect type have to survive the load.
        loaded.idCode = "stale";
        loaded.aplEndWav = "keep.wav";
        loaded.protectType = 1;
        ASSERT_TRUE(Store().LoadEnvironment(loaded, static_cast<std::uint8_t>(unit),
                                            static_cast<std::uint8_t>(device)));
        // Port and baud rate stay as saved for both sections, since they come from [CommInfo]. The
        // start sound and the protect status are those of a new object, because this load reads
        // neither.
        CEnvironment expected = saved;
        expected.idCode.clear(); // kept only in setting files
        expected.aplStartWav = "NONE";
        expected.aplEndWav = "keep.wav";
        expected.protectStatus = 0;
        EXPECT_EQ(loaded, expected) << unit;
    }
}

TEST_F(EnvironmentTest, MissingEntriesReadTheirDefaults) {
    // Only the lock type is present. The unit and device numbers then fall back to the requested
    // pair 5,3 and not to zero.
    dir.Write("qtxstudio.ini", "[5,3]\nLockType=1\n");
    CEnvironment loaded = Sample();
    ASSERT_TRUE(Store().LoadEnvironment(loaded, 5, 3));
    CEnvironment expected;
    expected.unitNo = 5;
    expected.deviceNo = 3;
    expected.lockType = 1;
    // Protect choice and sounds are outside this load, so they keep the values of Sample(), while
    // the entries missing from the section go back to those of a new CEnvironment.
    expected.protectType = loaded.protectType;
    expected.protectStatus = loaded.protectStatus;
    expected.aplStartWav = "start.wav";
    EXPECT_EQ(loaded, expected);
}

TEST_F(EnvironmentTest, NoneAddressForcesAsciiFormat) {
    CEnvironment saved = Sample();
    // Address 0 is written as the word NONE, with the format still saved as 1. On loading, that
    // word sets the format to 0, so this pair of values does not survive the round trip.
    saved.idCodeAddress = 0;
    ASSERT_TRUE(Store().SaveEnvironment(saved, 1, 2));
    EXPECT_NE(Profile().find("CryptAddr=NONE\nCryptType=1\n"), std::string::npos);
    CEnvironment loaded;
    ASSERT_TRUE(Store().LoadEnvironment(loaded, 1, 2));
    EXPECT_EQ(loaded.idCodeAddress, 0u);
    EXPECT_EQ(loaded.idCodeFormat, 0u);

    // In lower case the word is not recognised: the address still reads as 0, but the format keeps
    // its stored 1.
    dir.Write("qtxstudio.ini", "[1,2]\nCryptAddr=none\nCryptType=1\n"); // not the exact text
    ASSERT_TRUE(Store().LoadEnvironment(loaded, 1, 2));
    EXPECT_EQ(loaded.idCodeAddress, 0u);
    EXPECT_EQ(loaded.idCodeFormat, 1u);
}

TEST_F(EnvironmentTest, NumbersKeepTheirBitsThroughSignedDecimal) {
    CEnvironment saved;
    // As a signed 32-bit number 0xFFFFF000 is -4096, which is the text expected in the profile.
    // Reading must turn it back into the same bits.
    saved.offsetAddress = 0xFFFFF000;
    saved.unitNo = 0xFE;
    ASSERT_TRUE(Store().SaveEnvironment(saved, 0xFE, 1));
    EXPECT_NE(Profile().find("[fe,1]\nUnitNo=254\nDeviceNo=0\nOffsetAddr=-4096\n"),
              std::string::npos);
    CEnvironment loaded;
    ASSERT_TRUE(Store().LoadEnvironment(loaded, 0xFE, 1));
    EXPECT_EQ(loaded.offsetAddress, 0xFFFFF000u);
    EXPECT_EQ(loaded.unitNo, 0xFE);

    // 510 is 0x1FE, of which the byte keeps 0xFE. 4294963200 is the unsigned spelling of
    // 0xFFFFF000, so both spellings of the offset have to load alike.
    dir.Write("qtxstudio.ini", "[fe,1]\nUnitNo=510\nOffsetAddr=4294963200\n");
    ASSERT_TRUE(Store().LoadEnvironment(loaded, 0xFE, 1));
    EXPECT_EQ(loaded.unitNo, 0xFE); // stored as a byte
    EXPECT_EQ(loaded.offsetAddress, 0xFFFFF000u);
}

TEST_F(EnvironmentTest, SoundsAndProtectHaveTheirOwnSections) {
    CEnvironment environment;
    // No profile exists yet, so each sound read here comes back as the word NONE.
    ASSERT_TRUE(Store().LoadSounds(environment));
    EXPECT_EQ(environment.aplStartWav, "NONE");
    EXPECT_EQ(environment.verifyEndWav, "NONE");

    environment.aplStartWav = "/snd/start.wav";
    environment.programEndWav = "/snd/done.wav";
    environment.protectType = 1;
    environment.protectStatus = 0x2345;
    ASSERT_TRUE(Store().SaveSounds(environment));
    ASSERT_TRUE(Store().SaveProtect(environment, "QX100F"));
    // The protect section is named after the device, and its status is decimal: 0x2345 is 9029.
    EXPECT_EQ(Profile(), "[Sound Setting]\nApl Start Wav=/snd/start.wav\nApl End Wav=NONE\n"
                         "Program End Wav=/snd/done.wav\nVerify End Wav=NONE\n\n"
                         "[QX100F OTPROM Protect Info]\nProtect Type=1\nProtect Status=9029\n");

    CEnvironment loaded;
    ASSERT_TRUE(Store().LoadSounds(loaded));
    ASSERT_TRUE(Store().LoadProtect(loaded, "QX100F"));
    EXPECT_EQ(loaded, environment);
    // A device without a section gets both protect values set to 0. What an earlier device left in
    // the object must not remain.
    ASSERT_TRUE(Store().LoadProtect(loaded, "OTHER"));
    EXPECT_EQ(loaded.protectType, 0);
    EXPECT_EQ(loaded.protectStatus, 0);

    // A line feed inside a value would spread it over two lines of the profile, so the save fails.
    environment.verifyEndWav = "bad\nname.wav";
    EXPECT_FALSE(Store().SaveSounds(environment));
}

TEST(ApplyToRecord, CopiesLockAndClockOnlyWhereSelectable) {
    struct Case {
        int blockSet, lockSelectable, lockHigh, clockSelectable;
        std::uint8_t lockType, clockTiming;
    };
    // With blockSetCmd or lockTypeSelectable set, the whole lock type 9 passes. Without them
    // lockTypeHigh 1 yields 8, while 0 and 2 yield 0. The clock timing depends on clockSelectable
    // alone.
    const Case cases[] = {
        {0, 0, 0, 0, 0, 0}, {1, 0, 0, 0, 9, 0}, {0, 1, 1, 0, 9, 0},
        {0, 0, 1, 0, 8, 0}, {0, 0, 2, 1, 0, 1},
    };
    CEnvironment environment = Sample();
    // Sample() has 8, which would make a full copy look like the row that yields 8; 9 keeps them
    // apart.
    environment.lockType = 9;
    for (const Case& c : cases) {
        CMcuInfo record;
        record.blockSetCmd = static_cast<std::uint8_t>(c.blockSet);
        record.lockTypeSelectable = static_cast<std::uint8_t>(c.lockSelectable);
        record.lockTypeHigh = static_cast<std::uint8_t>(c.lockHigh);
        record.clockSelectable = static_cast<std::uint8_t>(c.clockSelectable);
        // Differs from the 0xFFF0 of the environment, so an overwritten address would show.
        record.idCodeAddress = 0x1234;
        environment.ApplyToRecord(record);
        EXPECT_EQ(record.lockType, c.lockType);
        EXPECT_EQ(record.clockTiming, c.clockTiming);
        EXPECT_EQ(record.userOffset, 0x100u);
        EXPECT_EQ(record.idCodeFormat, 1);
        EXPECT_EQ(record.idCode, "A1B2");
        EXPECT_EQ(record.idCodeAddress, 0x1234u); // the table's address stays
    }
}

TEST(ApplyToRecord, GivesTheRomProtectChoiceToDevicesThatWriteProtectionBits) {
    struct Case {
        int protectBitWrite, protectInfoValid;
        std::uint8_t protectMode;
        int chosenType;
        std::uint32_t typeSetting;
        std::uint16_t statusSetting;
    };
    // Mode 0 passes the chosen type on, mode 1 forces 0 and mode 2 forces 1; the status bits are
    // copied in all three. If either flag is missing, type and status both stay 0.
    const Case cases[] = {
        {1, 1, 0, 1, 1, 0b101}, {1, 1, 0, 0, 0, 0b101}, // the user's rule
        {1, 1, 1, 1, 0, 0b101},                         // ALL_MODE
        {1, 1, 2, 0, 1, 0b101},                         // BLOCK_MODE
        {0, 1, 0, 1, 0, 0},                             // no protection-bit write
        {1, 0, 0, 1, 0, 0},                             // no protect information
    };
    CEnvironment environment = Sample();
    environment.protectStatus = 0b101;
    for (const Case& c : cases) {
        environment.protectType = c.chosenType;
        CMcuInfo record;
        record.protectBitWrite = c.protectBitWrite;
        record.protectInfoValid = c.protectInfoValid;
        record.protectMode = c.protectMode;
        environment.ApplyToRecord(record);
        // The loop variable refers into the array, so this difference is the index of the failing
        // row.
        EXPECT_EQ(record.protectTypeSetting, c.typeSetting) << &c - cases;
        EXPECT_EQ(record.protectStatusSetting, c.statusSetting) << &c - cases;
    }
}

TEST_F(EnvironmentTest, SettingFileIsOneLineWithoutLineEndAndRoundTrips) {
    CMcuInfo record;
    record.deviceNo = 3;
    record.userOffset = 0x100;
    record.lockType = 8;
    record.clockTiming = 1;
    record.idCodeFormat = 1;
    record.idCode = "IDTEXT";
    record.idCodeAddress = 0xFFF0;
    CEnvironment environment;
    environment.idAreaCheck = 1;
    ASSERT_TRUE(environment.WriteEnvironmentFile(dir / "a.efi", record));
    // The first seven fields come from the record, the last two, firmRewrite and idAreaCheck, from
    // the environment. Offset and address are hex without a prefix. The unit number is not stored.
    const std::string bytes = "3,100,8,1,1,IDTEXT,FFF0,0,1";
    EXPECT_EQ(dir.Read("a.efi"), bytes);

    // A reference to the global environment, so all changes below outlive the test unless they are
    // undone at its end.
    CEnvironment& loaded = Environment();
    loaded = CEnvironment{};
    // The read must reset the unit number and the script name, but leave port, baud rate and
    // sounds alone, since the file holds none of these.
    loaded.unitNo = 0x21;
    loaded.commPort = 3;
    loaded.baudRate = 38400;
    loaded.scriptName = "x";
    loaded.verifyEndWav = "v.wav";
    std::string logText;
    ASSERT_TRUE(loaded.ReadEnvironmentFile(dir / "a.efi", logText));
    EXPECT_EQ(loaded.unitNo, 0);
    EXPECT_EQ(loaded.deviceNo, 3);
    EXPECT_EQ(loaded.offsetAddress, 0x100u);
    EXPECT_EQ(loaded.lockType, 8);
    EXPECT_EQ(loaded.clockTiming, 1u);
    EXPECT_EQ(loaded.idCodeFormat, 1u);
    EXPECT_EQ(loaded.idCode, "IDTEXT");
    EXPECT_EQ(loaded.idCodeAddress, 0xFFF0u);
    EXPECT_EQ(loaded.firmRewrite, 0);
    EXPECT_EQ(loaded.idAreaCheck, 1);
    EXPECT_EQ(loaded.commPort, 3);
    EXPECT_EQ(loaded.baudRate, 38400);
    EXPECT_EQ(loaded.scriptName, "");
    EXPECT_EQ(loaded.verifyEndWav, "v.wav");

    CMcuInfo again;
    // Device number and address are set by hand because ApplyToRecord does not bring the address
    // over and the record starts out empty. The two selectable flags are needed too: without them
    // lock type and clock timing would not be copied and b.efi would differ from a.efi.
    again.deviceNo = loaded.deviceNo;
    again.idCodeAddress = loaded.idCodeAddress;
    again.lockTypeSelectable = 1;
    again.clockSelectable = 1;
    loaded.ApplyToRecord(again);
    ASSERT_TRUE(loaded.WriteEnvironmentFile(dir / "b.efi", again));
    EXPECT_EQ(dir.Read("b.efi"), bytes);
    EXPECT_TRUE(user.messages.empty());
    // Gives the global environment back in its initial state for the tests that follow.
    loaded = CEnvironment{};
}

TEST_F(EnvironmentTest, SettingFileWriteFailures) {
    CMcuInfo record;
    CEnvironment environment;
    // An empty path fails silently, unlike a path that cannot be opened, which shows the system's
    // error text.
    EXPECT_FALSE(environment.WriteEnvironmentFile("", record));
    EXPECT_TRUE(user.messages.empty());

    EXPECT_FALSE(environment.WriteEnvironmentFile(dir / "no/such/folder/a.efi", record));
    ASSERT_EQ(user.messages.size(), 1u);
    EXPECT_EQ(user.messages[0].text, SystemErrorText(ENOENT));
    EXPECT_EQ(user.messages[0].caption, "Error:");
    EXPECT_EQ(user.messages[0].icon, MessageIcon::Error);
}

TEST_F(EnvironmentTest, SettingFileReaderAcceptsLineEndsAndRefusesBadFiles) {
    const std::string unjust = "It is unjust environment setting file\n";
    const std::string good = "3,100,8,1,1,ID,FFF0,0,1";
    // Only the first line counts, and numbers may carry 0x or leading blanks. In the last row the
    // three closing fields are taken from the end of the line, so extra commas shorten the ID code
    // to "I" but leave address and flags correct.
    const std::tuple<const char*, std::string, const char*> accepted[] = {
        {"LF", good + "\n", "ID"},
        {"CR LF and more lines", good + "\r\nnext line\r\n", "ID"},
        {"prefixes and blanks", "0x3, 100,8,1,1,ID,fff0,0,1", "ID"},
        {"empty ID code", "3,100,8,1,1,,FFF0,0,1", ""},
        {"ID code with commas", "3,100,8,1,1,I,D,X,FFF0,0,1", "I"},
    };
    for (const auto& [what, content, idCode] : accepted) {
        CEnvironment environment;
        std::string logText;
        EXPECT_TRUE(environment.ReadEnvironmentFile(dir.Write("ok.efi", content), logText)) << what;
        EXPECT_EQ(environment.idCode, idCode) << what;
        EXPECT_EQ(environment.deviceNo, 3) << what;
        EXPECT_EQ(environment.offsetAddress, 0x100u) << what;
        EXPECT_EQ(environment.idCodeAddress, 0xFFF0u) << what;
        EXPECT_EQ(environment.idAreaCheck, 1) << what;
    }

    // Holds each byte value once in falling order, so the NUL comes last and the line feed only
    // after 245 other bytes.
    std::string binary;
    for (int c = 255; c >= 0; --c)
        binary += static_cast<char>(c);
    // Nine fields are the minimum, and an empty or non-hex number is refused, though an empty ID
    // code is not. The s suffix keeps the text behind the NUL, which a plain literal would lose on
    // conversion. The overlong row has the right number of fields and fails for its length.
    const std::tuple<const char*, std::string> refused[] = {
        {"empty", ""},
        {"empty first line", "\n" + good},
        {"truncated", "3,100,8"},
        {"eight fields", "3,100,8,1,1,ID,FFF0,0"},
        {"non-hex number", "3,ZZ,8,1,1,ID,FFF0,0,1"},
        {"empty number", "3,,8,1,1,ID,FFF0,0,1"},
        {"NUL inside", "3,100,8,1\0,1,ID,FFF0,0,1"s},
        {"not text", binary},
        {"overlong", "3,100,8,1,1," + std::string(200000, 'A') + ",FFF0,0,1"},
    };
    for (const auto& [what, content] : refused) {
        // Starts from filled values to prove that a refused file changes no field, even where the
        // first fields were readable.
        CEnvironment environment = Sample();
        std::string logText;
        EXPECT_FALSE(environment.ReadEnvironmentFile(dir.Write("bad.efi", content), logText))
            << what;
        EXPECT_EQ(logText, unjust) << what;
        EXPECT_EQ(environment, Sample()) << what;
    }

    CEnvironment environment = Sample();
    std::string logText;
    EXPECT_FALSE(environment.ReadEnvironmentFile(dir / "missing.efi", logText));
    EXPECT_EQ(logText, SystemErrorText(ENOENT) + "\n");
    EXPECT_EQ(environment, Sample());
    EXPECT_TRUE(user.messages.empty()); // the caller logs
}

// A named pipe or a device never ends (or never opens) like a file: refused at once.
TEST_F(EnvironmentTest, SettingAndIdFilesMustBeRegularFiles) {
    const fs::path pipe = dir / "pipe.efi";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    CEnvironment environment = Sample();
    std::string logText;
    EXPECT_FALSE(environment.ReadEnvironmentFile(pipe, logText));
    EXPECT_EQ(logText, SystemErrorText(kErrorNotRegularFile) + "\n");
    EXPECT_FALSE(environment.ReadEnvironmentFile(dir.Path(), logText));
    EXPECT_EQ(logText, SystemErrorText(EISDIR) + "\n");
    EXPECT_EQ(environment, Sample());

    std::uint32_t format = 7;
    std::string text = "old";
    EXPECT_FALSE(ReadIdFile(pipe, format, text));
    EXPECT_FALSE(WriteIdFile(pipe, 1, "AB")); // no reader: the open fails instead of waiting
    EXPECT_FALSE(environment.WriteEnvironmentFile(pipe, CMcuInfo{}));
    ASSERT_EQ(user.messages.size(), 3u);
    EXPECT_EQ(user.messages[0].text, SystemErrorText(kErrorNotRegularFile));
    EXPECT_EQ(user.messages[1].text, SystemErrorText(ENXIO));
    EXPECT_EQ(format, 7u);
    EXPECT_EQ(text, "old");
}

TEST_F(EnvironmentTest, IdCodeFileRoundTrips) {
    ASSERT_TRUE(WriteIdFile(dir / "a.id", 1, "0123ABCD"));
    EXPECT_EQ(dir.Read("a.id"), "1,0123ABCD");
    // The format is written in hex, so 0x1F becomes "1f".
    ASSERT_TRUE(WriteIdFile(dir / "b.id", 0x1F, "secret"));
    EXPECT_EQ(dir.Read("b.id"), "1f,secret");

    // Here the text "1" alone gives format 1; "1f", "0" and "x" give 0, so the 0x1F written above
    // does not come back. The code ends at the next comma, NUL or line end. A missing code is
    // accepted as empty, and so is an empty field, which is not skipped in favour of the next one.
    const std::tuple<std::string, std::uint32_t, const char*> cases[] = {
        {"1,0123ABCD", 1, "0123ABCD"},
        {"1f,secret", 0, "secret"},
        {"0,abc\r\n", 0, "abc"},
        {"1,0123ABCD\r\r\n", 1, "0123ABCD"}, // a line end saved twice
        {"1,0123ABCD\r\r", 1, "0123ABCD"},
        {"1,AB\0CD\r\n"s, 1, "AB"},
        {"1,AB\nsecond line", 1, "AB"},
        {"1,AB,CD", 1, "AB"},
        {"0,,CD", 0, ""},
        {"1", 1, ""},
        {"x,abc", 0, "abc"},
    };
    for (const auto& [content, format, text] : cases) {
        // Neither value is expected from any row, so a result that was not written would show.
        std::uint32_t readFormat = 7;
        std::string readText = "old";
        ASSERT_TRUE(ReadIdFile(dir.Write("c.id", content), readFormat, readText)) << content;
        EXPECT_EQ(readFormat, format) << content;
        EXPECT_EQ(readText, text) << content;
    }
    EXPECT_TRUE(user.messages.empty());
}

TEST_F(EnvironmentTest, IdCodeFileSavedTwiceAsWindowsTextWritesBackTheSameCode) {
    std::uint32_t format = 0;
    std::string code;
    // Both carriage returns must go. One left in the code would be written back as part of it.
    ASSERT_TRUE(ReadIdFile(dir.Write("twice.id", "1,A5A5\r\r\n"), format, code));
    ASSERT_TRUE(WriteIdFile(dir / "back.id", format, code));
    EXPECT_EQ(dir.Read("back.id"), "1,A5A5");
    ASSERT_TRUE(ReadIdFile(dir / "back.id", format, code));
    EXPECT_EQ(format, 1u);
    EXPECT_EQ(code, "A5A5");
}

TEST_F(EnvironmentTest, IdCodeFileErrors) {
    std::uint32_t format = 7;
    std::string text = "old";
    // An empty file fails without a message, so the two messages counted below belong to the
    // missing file and the missing folder. None of the failures may touch format or text.
    EXPECT_FALSE(ReadIdFile(dir.Write("empty.id", ""), format, text));
    EXPECT_TRUE(user.messages.empty());
    EXPECT_FALSE(ReadIdFile(dir / "missing.id", format, text));
    EXPECT_FALSE(WriteIdFile(dir / "no/folder/x.id", 1, "AB"));
    ASSERT_EQ(user.messages.size(), 2u);
    for (const auto& message : user.messages) {
        EXPECT_EQ(message.text, SystemErrorText(ENOENT));
        EXPECT_EQ(message.caption, "Error:");
        EXPECT_EQ(message.icon, MessageIcon::Error);
    }
    EXPECT_EQ(format, 7u);
    EXPECT_EQ(text, "old");
}

} // namespace
} // namespace qtx
