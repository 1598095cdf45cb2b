// Tests of the S-record split and merge.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "hexfile/hexformat.h"
#include "hexfile/srecsplit.h"
#include "support/badinput.h"
#include "support/tempdir.h"

namespace qtx {
namespace {

// Records below, inside and above a window 1000h..17FFh, S0 and S3 lines that are never
// copied, and the blank lines that S-record files often end with.
const std::string kSource = "S00600004844521B\n"
                            "S1060800010203EB\r\n"
                            "S10617FE010203DE\n"
                            "S1061800010203DB\n"
                            "S207012000010203D1\n"
                            "S30901000010737A8188EF\n"
                            "S9030000FC\n"
                            "\n"
                            "  \r\n";

// Only the first address of a record decides. The three bytes at 17FEh reach 1800h, yet the record
// goes to the window ending at 17FFh and not to the one starting at 1800h, so adjoining windows do
// not copy it twice.
TEST(SRecordSplit, CopiesTheRecordsWhoseFirstAddressLiesInTheWindow) {
    test::CTempDir dir;
    const auto source = dir.Write("in.s", kSource);
    // the record at 17FE runs past the window's end but starts inside: copied whole
    CExtraction lower = ExtractSRecords(source, dir / "low.s1", 0x1000, 0x17FF);
    EXPECT_EQ(lower.result, 0u);
    EXPECT_EQ(lower.copied, 1u);
    // Counts the data records of the whole source, copied or not: three S1, one S2 and one S3.
    EXPECT_EQ(lower.dataRecords, 5u);
    // Copied lines end in CR LF even where the source had a bare LF. S8 and S9 stand for the S2
    // and S1 records of the source; its S3 record adds no S7.
    EXPECT_EQ(dir.Read("low.s1"), "S10617FE010203DE\r\nS804000000FB\r\nS9030000FC\r\n");

    CExtraction upper = ExtractSRecords(source, dir / "high.s2", 0x1800, 0xFFFFFF);
    EXPECT_EQ(upper.copied, 2u);
    EXPECT_EQ(dir.Read("high.s2"),
              "S1061800010203DB\r\nS207012000010203D1\r\nS804000000FB\r\nS9030000FC\r\n");

    // the end records follow the types of the whole file, copied or not
    CExtraction none = ExtractSRecords(source, dir / "none.s1", 0x30000, 0x40000);
    // A window without records is still a success, so a caller that needs data has to look at the
    // copied count.
    EXPECT_EQ(none.result, 0u);
    EXPECT_EQ(none.copied, 0u);
    EXPECT_EQ(dir.Read("none.s1"), "S804000000FB\r\nS9030000FC\r\n");
}

TEST(SRecordSplit, RefusesFilesItCannotSplit) {
    test::CTempDir dir;
    const struct Case {
        const char* name;
        std::string source;
    } cases[] = {
        {"an Intel line", "S1060800010203EB\n:00000001FF\n"},
        {"an indented record", "S1060800010203EB\n S9030000FC\n"},
        {"an S1 line too short for its address", "S1060800010203EB\nS106080\n"},
        {"an S2 address that is not hexadecimal", "S2070120G00102039D\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The split refuses a name that exists, so a file left by the case before would give an
        // open failure instead of the format error.
        std::filesystem::remove(dir / "out.s1");
        // The window covers the full 32-bit range, which leaves the form of the line as the only
        // ground for refusal.
        CExtraction outcome = ExtractSRecords(dir.Write("in.s", c.source), dir / "out.s1", 0, ~0u);
        EXPECT_EQ(outcome.result, kResultHexFormatError);
    }

    EXPECT_EQ(ExtractSRecords(dir / "missing.s", dir / "x.s1", 0, ~0u).result,
              kResultFileOpenFailed);
    // A source that cannot be opened must not leave an empty output behind.
    EXPECT_FALSE(std::filesystem::exists(dir / "x.s1"));
    EXPECT_EQ(ExtractSRecords(dir.Path(), dir / "x.s1", 0, ~0u).result, kResultFileOpenFailed);
}

TEST(SRecordSplit, NeverWritesThroughAnExistingNameOrLink) {
    test::CTempDir dir;
    const auto source = dir.Write("in.s", kSource);
    dir.Write("taken.s1", "mine\n");
    // The link points to a name that does not exist. An ordinary create would follow it and make
    // the target, which the last check rules out.
    std::filesystem::create_symlink(dir / "target", dir / "link.s1");
    EXPECT_EQ(ExtractSRecords(source, dir / "taken.s1", 0, ~0u).result, kResultFileOpenFailed);
    EXPECT_EQ(ExtractSRecords(source, dir / "link.s1", 0, ~0u).result, kResultFileOpenFailed);
    EXPECT_EQ(dir.Read("taken.s1"), "mine\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "target"));
}

TEST(SRecordMerge, JoinsTheDataRecordsOfBothPartsAndEndsForTheTypesCopied) {
    test::CTempDir dir;
    const auto lower = dir.Write("tmphex.s1", "S1060800010203EB\r\nS9030000FC\r\n");
    const auto upper = dir.Write("tmphex.s2", "S00600004844521B\r\n"
                                              "S207012000010203D1\r\n"
                                              "S30901000010737A8188EF\r\n"
                                              "S5030002FA\r\n"
                                              "S70500000000FA\r\nS804000000FB\r\n");
    // Starts at -1 so that the 0 checked below must have been stored by the merge.
    int writeError = -1;
    EXPECT_EQ(MergeSRecords(lower, upper, dir / "out.s", writeError), 0u);
    EXPECT_EQ(writeError, 0);
    // Lines of the lower part come first, each part in its own order. S0, S5 and the end records
    // of the parts are dropped; copied S3, S2 and S1 records bring S7, S8 and S9 at the end.
    // Keeping the lower part's S9 in place would end the file for a reader before the upper part.
    EXPECT_EQ(dir.Read("out.s"), "S1060800010203EB\r\n"
                                 "S207012000010203D1\r\n"
                                 "S30901000010737A8188EF\r\n"
                                 "S70500000000FA\r\nS804000000FB\r\nS9030000FC\r\n");

    dir.Write("keep.s", "old\n");
    EXPECT_EQ(MergeSRecords(lower, dir / "missing", dir / "keep.s", writeError),
              kResultFileOpenFailed);
    EXPECT_EQ(dir.Read("keep.s"), "old\n");
    {
        // The first two lines take 18 + 20 = 38 bytes, so the limit of 40 falls inside the third.
        // The block lifts the limit again before the files are checked.
        test::CFileSizeLimit full(40); // the merged file is longer
        EXPECT_EQ(MergeSRecords(lower, upper, dir / "keep.s", writeError), kResultFileWriteFailed);
    }
    EXPECT_EQ(writeError, EFBIG);
    // The merge writes to a second name with .partial added, so a failed write leaves the old file
    // whole and the broken text beside it.
    EXPECT_EQ(dir.Read("keep.s"), "old\n");
    EXPECT_EQ(dir.Read("keep.s.partial").substr(0, 18), "S1060800010203EB\r\n");
}

} // namespace
} // namespace qtx
