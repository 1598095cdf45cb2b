// Tests of the boot-program file reader.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/bootfile.h"
#include "report/results.h"
#include "support/tempdir.h"

namespace qtx::test {
namespace {

std::string Banner(const CBootFile& file) {
    return std::string(file.banner.begin(), file.banner.end());
}

TEST(BootFile, SampleFilesGiveTheirVersionDescriptionAndSendingOrder) {
    CBootFile intel;
    ASSERT_EQ(LoadBootFile(std::string(QTX_DATA_DIR) + "/KX2BT105.UDP", intel), 0u);
    EXPECT_EQ(intel.version, 0x105u);
    EXPECT_EQ(intel.image.kind, 0);
    EXPECT_EQ(intel.image.count, 256);
    EXPECT_EQ(intel.image.sum, 0xDF);
    EXPECT_EQ(Banner(intel), "KX2BT105 BOOT   ");
    ASSERT_EQ(intel.image.lines.size(), 18u);
    EXPECT_EQ(intel.image.lines.front(), ":020000020000FC");
    // the file's last data record (at 0x0800) goes out first, the end record last
    EXPECT_EQ(intel.image.lines[1].substr(0, 9), ":10080000");
    EXPECT_EQ(intel.image.lines[2].substr(0, 9), ":10081000");
    EXPECT_EQ(intel.image.lines.back(), ":00000001FF");

    CBootFile motorola;
    ASSERT_EQ(LoadBootFile(std::string(QTX_DATA_DIR) + "/KX5BT203.UDP", motorola), 0u);
    EXPECT_EQ(motorola.version, 0x203u);
    EXPECT_EQ(motorola.image.kind, 1);
    EXPECT_EQ(motorola.image.count, 256);
    EXPECT_EQ(motorola.image.sum, 0xD8);
    EXPECT_EQ(Banner(motorola), "KX5BT203 BOOT   ");
    ASSERT_EQ(motorola.image.lines.size(), 17u); // the S0 header is not sent
    EXPECT_EQ(motorola.image.lines.front().substr(0, 8), "S1130800");
    EXPECT_EQ(motorola.image.lines.back(), "S9030000FC");
}

TEST(BootFile, DataRecordsGoOutAscendingWithinTheirSegment) {
    CTempDir folder;
    const std::string file = ":0200000200F00C\r\n"
                             ":02002000BBBB68\r\n"
                             ":02001000AAAA9A\r\n"
                             ":020000020000FC\r\n"
                             ":01000100CC32\r\n"
                             ":01000000DD22\r\n"
                             ":00000001FF\r\n"
                             ":01000000EE11\r\n"; // after the end: neither read nor sent
    CBootFile boot;
    ASSERT_EQ(LoadBootFile(folder.Write("BOOTA123.UDP", file), boot), 0u);
    EXPECT_EQ(boot.version, 0x123u);
    EXPECT_EQ(boot.image.lines,
              (std::vector<std::string>{":0200000200F00C", ":02001000AAAA9A", ":02002000BBBB68",
                                        ":020000020000FC", ":01000000DD22", ":01000100CC32",
                                        ":00000001FF"}));
    EXPECT_EQ(boot.image.count, 6);
    EXPECT_EQ(boot.image.sum, static_cast<std::uint8_t>(0xAA * 2 + 0xBB * 2 + 0xCC + 0xDD));

    // S-records: the end record stays last, everything before it is sorted
    CBootFile motorola;
    ASSERT_EQ(LoadBootFile(folder.Write("BOOTB201.UDP", "S1040810AA39\r\n"
                                                        "S20500080000F2\r\n"
                                                        "S9030000FC\r\n"),
                           motorola),
              0u);
    EXPECT_EQ(motorola.version, 0x201u);
    EXPECT_EQ(motorola.image.lines,
              (std::vector<std::string>{"S20500080000F2", "S1040810AA39", "S9030000FC"}));
}

TEST(BootFile, RefusesWhatCannotBeSentWhole) {
    CTempDir folder;
    folder.Write("FOLDER", "");
    std::filesystem::create_directory(folder / "DIRECTRY.UDP");
    struct Case {
        const char* what;
        std::string name;
        std::string content; // not written when empty
        std::uint32_t result;
    };
    const Case cases[] = {
        {"no name", "", "", kResultFileOpenFailed},
        {"missing file", "MISSING1.UDP", "", kResultFileOpenFailed},
        {"folder", "DIRECTRY.UDP", "", kResultFileOpenFailed},
        {"neither kind", "BOOTA123.UDP", "X0000\r\n", kResultHexKindUnknown},
        {"empty first line", "BOOTA123.UDP", "\r\n:00000001FF\r\n", kResultHexKindUnknown},
        {"record shorter than its count", "BOOTA123.UDP", ":04000000AABB00\r\n",
         kResultHexKindUnknown},
        {"record longer than its count", "BOOTA123.UDP", ":01000000AABB00\r\n",
         kResultHexKindUnknown},
        {"extended linear address", "BOOTA123.UDP", ":020000040001F9\r\n:00000001FF\r\n",
         kResultHexKindUnknown},
        {"not hexadecimal", "BOOTA123.UDP", ":01000000GG00\r\n", kResultHexKindUnknown},
        {"a wrong checksum", "BOOTA123.UDP", ":01000000DD23\r\n:00000001FF\r\n",
         kResultHexKindUnknown},
        {"S-record with a wrong checksum", "BOOTA123.UDP", "S1040810AA38\r\nS9030000FC\r\n",
         kResultHexKindUnknown},
        {"S count below address and checksum", "BOOTA123.UDP", "S1020800\r\n",
         kResultHexKindUnknown},
        {"S5 record", "BOOTA123.UDP", "S5030001FB\r\n", kResultHexKindUnknown},
        {"S line of the wrong length", "BOOTA123.UDP", "S1050810AA41\r\n", kResultHexKindUnknown},
        {"Intel line among S-records", "BOOTA123.UDP", "S1040810AA39\r\n:00000001FF\r\n",
         kResultHexKindUnknown},
        {"name of 11 characters", "BOOT123.UDP", ":00000001FF\r\n", kResultBootFileName},
        {"name of 13 characters", "BOOTA1234.UDP", ":00000001FF\r\n", kResultBootFileName},
    };
    for (const Case& c : cases) {
        std::filesystem::path path = c.name.empty() ? std::filesystem::path() : folder / c.name;
        if (!c.content.empty())
            folder.Write(c.name, c.content);
        CBootFile boot;
        EXPECT_EQ(LoadBootFile(path, boot), c.result) << c.what;
        // a name without a version still gives the lines to send
        EXPECT_EQ(boot.image.lines.empty(), c.result != kResultBootFileName) << c.what;
    }
}

TEST(BootFile, VersionCharactersReadAsHexadecimalDigits) {
    EXPECT_EQ(BootVersionValue("105"), 0x105u);
    EXPECT_EQ(BootVersionValue("104"), 0x104u);
    EXPECT_EQ(BootVersionValue("203"), 0x203u);
}

} // namespace
} // namespace qtx::test
