/*
 * Checks a line reader and a buffered line writer against real files in a temporary folder. The
 * reader returns lines without their ends, drops lines over a length limit while still counting
 * them, and can give the last line once more. The writer ends lines with CR LF, and a failed write
 * may come to light only in Close. Both keep an errno value in Error.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>

#include "platform/textfile.h"
#include "support/tempdir.h"

namespace qtx {
namespace {

using namespace std::string_literals;

std::vector<std::string> AllLines(CTextLines& lines) {
    std::vector<std::string> all;
    std::string line;
    while (lines.Next(line))
        all.push_back(line);
    return all;
}

TEST(TextLines, LineEndsNulBytesAndTheLengthLimit) {
    const std::string wide(20000, 'q'); // wider than one read
    const struct Case {
        const char* name;
        // The literals with NUL bytes need the s suffix; converted from a plain literal, the
        // string would end at the first NUL.
        std::string bytes;
        // Counts the bytes before the LF, CRs included. With a limit of 4, abcd plus CR is five
        // bytes and is dropped, while abcd alone and abc plus CR just fit.
        std::size_t maxLength;
        std::vector<std::string> lines;
    } cases[] = {
        {"mixed line ends", "a\r\nb\nc", CTextLines::unlimited, {"a", "b", "c"}},
        {"empty lines", "\r\n\n", CTextLines::unlimited, {"", ""}},
        {"empty file", "", CTextLines::unlimited, {}},
        {"every CR before the LF", "a\r\r\nb\rc\n", CTextLines::unlimited, {"a", "b\rc"}},
        {"CRs at the end", "last\r\r", CTextLines::unlimited, {"last"}},
        {"CR at the end", "last\r", CTextLines::unlimited, {"last"}},
        {"NUL inside", "x\0y\n\0"s, CTextLines::unlimited, {"x\0y"s, "\0"s}},
        {"across reads", wide + "\nz", CTextLines::unlimited, {wide, "z"}},
        {"limit counts the CR", "abcd\r\nabcd\nabc\r\n", 4, {"abcd", "abc"}},
        {"overlong last line", "ab\nabcde", 4, {"ab"}},
        {"overlong across reads", "a\n" + wide + "\nb", 4, {"a", "b"}},
    };
    test::CTempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTextLines lines(c.maxLength);
        ASSERT_TRUE(lines.Open(dir.Write("t.txt", c.bytes)));
        EXPECT_EQ(AllLines(lines), c.lines);
    }
}

TEST(TextLines, HandedBackLineComesAgain) {
    test::CTempDir dir;
    CTextLines lines;
    ASSERT_TRUE(lines.Open(dir.Write("t.txt", "one\r\ntwo\r\n")));
    std::string line;
    ASSERT_TRUE(lines.Next(line));
    lines.HandBack();
    EXPECT_EQ(AllLines(lines), (std::vector<std::string>{"one", "two"}));
    // At the end of the file Next returns false and must leave the caller's string as it was.
    line = "kept";
    EXPECT_FALSE(lines.Next(line));
    EXPECT_EQ(line, "kept");
}

TEST(TextLines, LineNumbersCountSkippedLines) {
    test::CTempDir dir;
    CTextLines lines(4);
    ASSERT_TRUE(lines.Open(dir.Write("t.txt", "ab\r\noverlong\r\nc")));
    std::string line;
    ASSERT_TRUE(lines.Next(line));
    EXPECT_EQ(lines.LineNumber(), 1u);
    ASSERT_TRUE(lines.Next(line));
    EXPECT_EQ(line, "c");
    EXPECT_EQ(lines.LineNumber(), 3u);
    // Reading a line again after handing it back must not count it twice.
    lines.HandBack();
    ASSERT_TRUE(lines.Next(line));
    EXPECT_EQ(lines.LineNumber(), 3u);
    EXPECT_EQ(lines.Error(), 0);
}

TEST(TextLines, OnlyRegularFilesOpen) {
    test::CTempDir dir;
    std::filesystem::create_directory(dir / "folder");
    // An ordinary open of a FIFO for reading blocks until a writer appears, so the reader must
    // avoid that wait to be able to report EINVAL.
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    const std::pair<std::filesystem::path, int> cases[] = {
        {dir / "missing", ENOENT}, {"", ENOENT},          {dir / "folder", EISDIR},
        {dir / "fifo", EINVAL},    {"/dev/null", EINVAL},
    };
    for (const auto& [path, error] : cases) {
        CTextLines lines;
        EXPECT_FALSE(lines.Open(path)) << path;
        EXPECT_EQ(lines.Error(), error) << path;
        std::string line;
        // After a failed Open, Next reports that there is no line.
        EXPECT_FALSE(lines.Next(line)) << path;
    }
}

} // namespace
} // namespace qtx

namespace qtx {
namespace {

TEST(TextWriter, EndsLinesWithCrLfAndKeepsRawBytes) {
    test::CTempDir dir;
    CTextWriter out;
    ASSERT_TRUE(out.Create(dir / "t.txt"));
    const std::string wide(100000, 'w'); // more than the buffer holds
    EXPECT_TRUE(out.WriteLine("one"));
    // Write adds and converts nothing, so this bare LF reaches the file as it is, whereas
    // WriteLine appends CR LF.
    EXPECT_TRUE(out.Write(":00000001FF\n"));
    EXPECT_TRUE(out.WriteLine(wide));
    EXPECT_TRUE(out.WriteLine(""));
    EXPECT_TRUE(out.Close());
    EXPECT_EQ(dir.Read("t.txt"), "one\r\n:00000001FF\n" + wide + "\r\n\r\n");

    // an existing file is emptied first
    ASSERT_TRUE(out.Create(dir / "t.txt"));
    EXPECT_TRUE(out.Close());
    EXPECT_EQ(dir.Read("t.txt"), "");
}

TEST(TextWriter, ExclusiveCreationRefusesExistingNamesAndLinks) {
    test::CTempDir dir;
    dir.Write("taken", "kept");
    // The link points at nothing, so a creation that followed it would make elsewhere instead of
    // failing.
    std::filesystem::create_symlink(dir / "elsewhere", dir / "link");
    CTextWriter out;
    EXPECT_FALSE(out.Create(dir / "taken", CTextWriter::Creation::Exclusive));
    EXPECT_EQ(out.Error(), EEXIST);
    EXPECT_FALSE(out.Create(dir / "link", CTextWriter::Creation::Exclusive));
    EXPECT_FALSE(std::filesystem::exists(dir / "elsewhere"));
    EXPECT_EQ(dir.Read("taken"), "kept");
    // The same writer can be used again after a refused creation.
    EXPECT_TRUE(out.Create(dir / "new", CTextWriter::Creation::Exclusive));
    EXPECT_TRUE(out.Close());
}

TEST(TextWriter, FailuresToOpenAndToWriteAreReported) {
    test::CTempDir dir;
    CTextWriter out;
    EXPECT_FALSE(out.Create(dir / "no" / "such.txt"));
    EXPECT_EQ(out.Error(), ENOENT);
    EXPECT_FALSE(out.Create(dir.Path()));
    EXPECT_EQ(out.Error(), EISDIR);

    // the error of a full disk sticks until Close reports it
    ASSERT_TRUE(out.Create("/dev/full"));
    // Succeeds because the line only reaches the buffer; the device refuses the bytes with ENOSPC
    // when Close flushes them.
    EXPECT_TRUE(out.WriteLine("buffered"));
    EXPECT_FALSE(out.Close());
    EXPECT_EQ(out.Error(), ENOSPC);
    // A Close that fails still leaves the writer closed, so it takes no further lines.
    EXPECT_FALSE(out.WriteLine("closed"));
}

} // namespace
} // namespace qtx
