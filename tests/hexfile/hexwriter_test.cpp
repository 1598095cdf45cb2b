// Tests of the HEX record writer.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "hexfile/hexformat.h"
#include "hexfile/hexwriter.h"
#include "support/program.h"
#include "support/tempdir.h"

namespace qtx {
namespace {

// Neighbouring addresses get different bytes, and a value repeats only after 256 addresses, so a
// shifted or swapped byte shows in the comparison. Address 1234h gives 1234h * 7 + 3 = 7F6Fh,
// stored as 6Fh.
std::uint8_t PatternByte(std::uint32_t address) {
    return static_cast<std::uint8_t>(address * 7 + 3);
}

// The file the upload writes for start..last, one record at a time as the box hands them.
bool WriteRange(const std::filesystem::path& path, std::uint8_t format, std::uint32_t start,
                std::uint32_t last) {
    CTextWriter out;
    if (!out.Create(path))
        return false;
    CHexRecordWriter writer(out, format);
    std::vector<std::uint8_t> bytes;
    // The address is 64 bits wide so that a range ending at FFFFFFFFh can end the loop: the last
    // step reaches 100000000h, where a 32-bit counter would wrap to 0 and start over.
    for (std::uint64_t address = start; address <= last;) {
        const std::uint32_t length = CHexRecordWriter::RecordLength(address, last);
        bytes.clear();
        for (std::uint32_t i = 0; i < length; ++i)
            bytes.push_back(PatternByte(static_cast<std::uint32_t>(address + i)));
        if (!writer.Record(static_cast<std::uint32_t>(address), bytes))
            return false;
        address += length;
    }
    // Finish writes the end records and must come before Close. The result of Close counts as
    // well, because buffered text may meet its write error only there.
    return writer.Finish() && out.Close();
}

std::string Lines(std::initializer_list<const char*> lines) {
    std::string text;
    for (const char* line : lines)
        text += std::string(line) + "\r\n";
    return text;
}

struct WriterCase {
    const char* name;
    std::uint8_t format;
    // Both bounds belong to the range: 1234h..1236h is three bytes.
    std::uint32_t start, last;
    std::string file;
};

// The expected files fix where a record ends and which type it gets. FFF8h..1000Fh starts with 8
// bytes up to the 64 KiB line, then a new segment record comes before the next 16. In the Motorola
// case FFF0h still fits an S1 address while 10000h needs S2, so both end records follow, S8 before
// S9. A range that ends exactly at 1FFFFh gets no segment record for the 64 KiB it does not enter.
const WriterCase kWriterCases[] = {
    {"Intel across 64 KiB", kHexIntel, 0xFFF8, 0x1000F,
     Lines({":020000020000FC", ":08FFF800CBD2D9E0E7EEF5FCE5", ":020000021000EC",
            ":10000000030A11181F262D343B424950575E656C78", ":00000001FF"})},
    {"S1 into S2", kHexMotorola, 0xFFF0, 0x1000F,
     Lines({"S113FFF0939AA1A8AFB6BDC4CBD2D9E0E7EEF5FC85",
            "S214010000030A11181F262D343B424950575E656C72", "S804000000FB", "S9030000FC"})},
    {"S3 above 24 bits", kHexMotorola, 0x1000000, 0x1000013,
     Lines({"S31501000000030A11181F262D343B424950575E656C71", "S30901000010737A8188EF",
            "S70500000000FA"})},
    {"short range off a boundary", kHexIntel, 0x1234, 0x1236,
     Lines({":020000020000FC", ":031234006F767D55", ":00000001FF"})},
    {"ends on a 64 KiB boundary", kHexIntel, 0x1FFE0, 0x1FFFF,
     Lines({":020000021000EC", ":10FFE000232A31383F464D545B626970777E858C99",
            ":10FFF000939AA1A8AFB6BDC4CBD2D9E0E7EEF5FC89", ":00000001FF"})},
};

TEST(HexRecordWriter, WritesTheRecordsOfARange) {
    test::CTempDir dir;
    for (const WriterCase& c : kWriterCases) {
        SCOPED_TRACE(c.name);
        // The cases share one file name, so each run must replace the whole file of the run
        // before; left-over lines would fail the comparison.
        ASSERT_TRUE(WriteRange(dir / "out.hex", c.format, c.start, c.last));
        EXPECT_EQ(dir.Read("out.hex"), c.file);
    }
}

// A second opinion from a separate program: a mistake shared by the writer and the expected texts
// above would show here. Without srec_cmp the test is skipped, not failed.
TEST(HexRecordWriter, OtherToolsReadOurFilesBackByteForByte) {
    if (!test::ProgramInstalled("srec_cmp"))
        GTEST_SKIP() << "srec_cmp is not installed (Debian package srecord)";
    test::CTempDir dir;
    for (const WriterCase& c : kWriterCases) {
        SCOPED_TRACE(c.name);
        std::string binary;
        for (std::uint64_t a = c.start; a <= c.last; ++a)
            binary += static_cast<char>(PatternByte(static_cast<std::uint32_t>(a)));
        const auto image = dir.Write("image.bin", binary);
        const auto file = dir / "out.hex";
        ASSERT_TRUE(WriteRange(file, c.format, c.start, c.last));
        char offset[16];
        // The binary image begins at offset 0, so it is moved up to the start of the range before
        // the two are compared.
        std::snprintf(offset, sizeof offset, "0x%X", c.start);
        EXPECT_EQ(test::RunProgram({"srec_cmp", file.string(),
                                    c.format == kHexIntel ? "-intel" : "-motorola", image.string(),
                                    "-binary", "-offset", offset}),
                  0);
    }
}

// Segment records reach 20 bits of address. The 16 bytes at FFFF0h end at FFFFFh and just fit,
// 100000h is the first address out of reach, and a record at FFFF8h would end at 100007h.
TEST(HexRecordWriter, IntelStopsAtTheReachOfSegmentRecords) {
    test::CTempDir dir;
    CTextWriter out;
    ASSERT_TRUE(out.Create(dir / "out.hex"));
    CHexRecordWriter writer(out, kHexIntel);
    const std::uint8_t bytes[16] = {};
    EXPECT_TRUE(writer.Record(0xFFFF0, bytes));
    EXPECT_FALSE(writer.Record(0x100000, bytes));
    EXPECT_FALSE(writer.Record(0xFFFF8, bytes)); // would run past 1 MiB
}

// The length is the smaller of the way to the next 16-byte boundary and the rest of the range.
// From 1003h it is 16 - 3 = 13 bytes, but only 3 when the range ends at 1005h. The last case must
// give 8 although the address behind it does not fit in 32 bits.
TEST(HexRecordWriter, RecordLengthKeepsRecordsOn16ByteBoundaries) {
    EXPECT_EQ(CHexRecordWriter::RecordLength(0x1000, 0x2000), 16u);
    EXPECT_EQ(CHexRecordWriter::RecordLength(0x1003, 0x2000), 13u);
    EXPECT_EQ(CHexRecordWriter::RecordLength(0x1003, 0x1005), 3u);
    EXPECT_EQ(CHexRecordWriter::RecordLength(0xFFFFFFF8, 0xFFFFFFFF), 8u);
}

TEST(HexRecordWriter, AWriteErrorOfTheFileFailsTheRecord) {
    CTextWriter out;
    // On Linux /dev/full opens normally and fails writes with ENOSPC, which gives a full disk
    // without filling one.
    ASSERT_TRUE(out.Create("/dev/full"));
    CHexRecordWriter writer(out, kHexMotorola);
    const std::vector<std::uint8_t> bytes(16, 0xAA);
    bool written = true;
    // the buffer takes the first records; the failed flush shows in a later one
    for (std::uint32_t address = 0; written && address < 0x100000; address += 16)
        written = writer.Record(address, bytes);
    EXPECT_FALSE(written);
    // The failure stays with the file: Close reports it too, and the error code can still be read
    // afterwards.
    EXPECT_FALSE(out.Close());
    EXPECT_EQ(out.Error(), ENOSPC);
}

} // namespace
} // namespace qtx
