// Tests of the emulator's device descriptions.
#include "sim/devicefile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

namespace qtx::test {
namespace {

TEST(SimDeviceFile, ReadsEveryKey) {
    // Also covers the layout: a comment, an empty line, CRLF endings, spaces around key and value,
    // and both decimal and 0x numbers.
    std::istringstream in("# comment\r\n\n name = KX-100 \r\nunit=0x12\ndevice=2\nstart=0x100\n"
                          "end=0x1FF\nram_base=0x100\ndata_type=1\nerased=0x3FF\n"
                          "block=0x100 0x17F\nblock=0x180 0x1FF locked\ngap=0x140 0x20\n"
                          "boot=0x8000 0x87FF\nboot_version=203\nid_address=0x1F0\n"
                          "id_code=0123abcd\ncell=0x7FFC 0xFFFF\nvoltage=3.30\nmcu_status=7\n");
    sim::CDeviceDescription d;
    std::string error;
    // Fatal, since the checks below mean nothing on a description that was only partly read.
    ASSERT_TRUE(sim::ParseDeviceDescription(in, d, error)) << error;
    EXPECT_EQ(d.name, "KX-100");
    EXPECT_EQ(d.unit, 0x12);
    EXPECT_EQ(d.device, 2);
    EXPECT_EQ(d.start, 0x100u);
    EXPECT_EQ(d.end, 0x1FFu);
    EXPECT_EQ(d.ramBase, 0x100u);
    EXPECT_EQ(d.dataType, 1);
    EXPECT_EQ(d.erased, 0x3FF);
    // Fatal, because the next lines index both blocks.
    ASSERT_EQ(d.blocks.size(), 2u);
    EXPECT_FALSE(d.blocks[0].locked);
    EXPECT_TRUE(d.blocks[1].locked);
    // The second number of gap is a length, while block and boot give an end address.
    EXPECT_EQ(d.gapStart, 0x140u);
    EXPECT_EQ(d.gapLength, 0x20u);
    EXPECT_TRUE(d.hasBoot);
    EXPECT_EQ(d.bootEnd, 0x87FFu);
    EXPECT_EQ(d.bootVersion, "203");
    EXPECT_EQ(d.idAddress, 0x1F0u);
    // Letters of the ID code are stored in upper case, whatever the file uses.
    EXPECT_EQ(d.idCode, "0123ABCD");
    EXPECT_EQ(d.cells.at(0x7FFC), 0xFFFF);
    EXPECT_DOUBLE_EQ(d.voltage, 3.3);
    EXPECT_EQ(d.mcuStatus, 7);
}

// Each message is searched for as a part of the error, so rows may leave out the line number.
// Among the bad values are 0x100 for a one-byte unit, hex digits without 0x, a block ending before
// it starts, and an ID code with an odd number of digits.
TEST(SimDeviceFile, RejectsWhatItCannotTakeAndNamesTheLine) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"colour=red\n", "line 1: unknown key colour"},
        {"\nunit=0x100\n", "line 2: bad value for unit"},
        {"start=12ab\n", "bad value for start"},
        {"data_type=4\n", "bad value for data_type"},
        {"block=0x200 0x100\n", "bad value for block"},
        {"block=0 0xFF open\n", "bad value for block"},
        {"id_code=123\n", "bad value for id_code"},
        {"boot_version=10\n", "bad value for boot_version"},
        {"just text\n", "line 1: expected key=value"},
        {"start=0x200\nend=0x100\n", "start lies above end"},
    };
    for (const auto& [text, message] : cases) {
        std::istringstream in(text);
        sim::CDeviceDescription d;
        std::string error;
        EXPECT_FALSE(sim::ParseDeviceDescription(in, d, error)) << text;
        EXPECT_NE(error.find(message), std::string::npos) << text << " -> " << error;
    }
}

// The presets shipped for the sample devices must stay readable by the box.
TEST(SimDeviceFile, ShippedPresetsLoad) {
    std::filesystem::path folder = std::filesystem::path(QTX_DATA_DIR) / "sim";
    int loaded = 0;
    // The iterator would throw on a missing folder, so that case is led to the skip below.
    if (std::filesystem::is_directory(folder))
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            if (entry.path().extension() != ".sim")
                continue;
            sim::CDeviceDescription d;
            std::string error;
            EXPECT_TRUE(sim::LoadDeviceDescription(entry.path(), d, error)) << error;
            // Counts files tried, not files read well: a folder of broken presets fails the test
            // and is not skipped.
            ++loaded;
        }
    if (loaded == 0)
        GTEST_SKIP() << "no presets in " << folder;
}

} // namespace
} // namespace qtx::test
