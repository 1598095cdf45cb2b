// Tests of the text file reader and writer.
#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/textfile.h"
#include "support/badinput.h"
#include "support/tempdir.h"

namespace qtx {
namespace {

using namespace std::string_literals;
// A limit of 1 MiB, which no line read with it reaches, so the length plays no part in those
// cases.
constexpr std::size_t kBig = 1 << 20;

// Collects until Next gives false. That may be the end of the file or a line over the limit, so a
// caller that must tell them apart asks Overlong and Error.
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
        std::string bytes;
        // Counted up to the LF with the CR included. With a limit of 4, "abcd" before CR LF has
        // five bytes and is dropped, while "abcd" before LF and "abc" before CR LF have four and
        // are kept.
        std::size_t maxLength;
        std::vector<std::string> lines;
    } cases[] = {
        {"mixed line ends", "a\r\nb\nc", kBig, {"a", "b", "c"}},
        {"empty lines", "\r\n\n", kBig, {"", ""}},
        {"empty file", "", kBig, {}},
        {"every CR before the LF", "a\r\r\nb\rc\n", kBig, {"a", "b\rc"}},
        {"CRs at the end", "last\r\r", kBig, {"last"}},
        {"CR at the end", "last\r", kBig, {"last"}},
        {"NUL inside", "x\0y\n\0"s, kBig, {"x\0y"s, "\0"s}},
        {"across reads", wide + "\nz", kBig, {wide, "z"}},
        {"limit counts the CR", "abcd\r\nabcd\nabc\r\n", 4, {"abcd", "abc"}},
        {"overlong last line", "ab\nabcde", 4, {"ab"}},
        {"overlong across reads", "a\n" + wide + "\nb", 4, {"a", "b"}},
    };
    test::CTempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Skip drops an overlong line and goes on with the next one, and so an overlong last line
        // simply leaves nothing more to read.
        CTextLines lines(c.maxLength, CTextLines::LongLine::Skip);
        ASSERT_TRUE(lines.Open(dir.Write("t.txt", c.bytes)));
        EXPECT_EQ(AllLines(lines), c.lines);
    }
}

TEST(TextLines, HandedBackLineComesAgain) {
    test::CTempDir dir;
    CTextLines lines(kBig, CTextLines::LongLine::Skip);
    ASSERT_TRUE(lines.Open(dir.Write("t.txt", "one\r\ntwo\r\n")));
    std::string line;
    ASSERT_TRUE(lines.Next(line));
    // Puts back the line just read, so the next call of Next gives "one" again before "two".
    lines.HandBack();
    EXPECT_EQ(AllLines(lines), (std::vector<std::string>{"one", "two"}));
    // Filled beforehand to show that Next leaves the string alone when there is no further line.
    line = "kept";
    EXPECT_FALSE(lines.Next(line));
    EXPECT_EQ(line, "kept");
}

TEST(TextLines, LineNumbersCountSkippedLines) {
    test::CTempDir dir;
    CTextLines lines(4, CTextLines::LongLine::Skip);
    ASSERT_TRUE(lines.Open(dir.Write("t.txt", "ab\r\noverlong\r\nc")));
    std::string line;
    ASSERT_TRUE(lines.Next(line));
    EXPECT_EQ(lines.LineNumber(), 1u);
    ASSERT_TRUE(lines.Next(line));
    EXPECT_EQ(line, "c");
    // The skipped line was number 2, so "c" is 3. A number shown to the user must match what an
    // editor shows for the file.
    EXPECT_EQ(lines.LineNumber(), 3u);
    // Taking the same line again must not count it twice.
    lines.HandBack();
    ASSERT_TRUE(lines.Next(line));
    EXPECT_EQ(lines.LineNumber(), 3u);
    // A skipped line is no read error.
    EXPECT_EQ(lines.Error(), 0);
}

TEST(TextLines, ALineOverTheLimitEndsTheLinesWhenAskedWithoutReadingIt) {
    test::CTempDir dir;
    CTextLines lines(4, CTextLines::LongLine::End);
    ASSERT_TRUE(lines.Open(dir.Write("t.txt", "ab\r\nabcd\r\nabcde\nc\n")));
    EXPECT_EQ(AllLines(lines), (std::vector<std::string>{"ab"}));
    // Next gives false here just as at the end of the file. Overlong is what tells a cut from a
    // complete read.
    EXPECT_TRUE(lines.Overlong());
    EXPECT_EQ(lines.LineNumber(), 2u); // "abcd" and its CR are five bytes
    EXPECT_EQ(lines.Error(), 0);

    // a gigabyte without a line end: refused after the limit, memory and time by the limit
    const auto endless = test::WriteEndlessLine(dir, "endless", ":10", 1L << 30);
    ASSERT_FALSE(endless.empty());
    // The reader is made inside the measured function, so its buffers count. An ASSERT in there
    // leaves just the function, not the test.
    const long grown = test::PeakMemoryGrowthMiB([&] {
        CTextLines one(kHexLineLimit, CTextLines::LongLine::End);
        ASSERT_TRUE(one.Open(endless));
        std::string line;
        EXPECT_FALSE(one.Next(line));
        EXPECT_TRUE(one.Overlong());
        EXPECT_EQ(one.LineNumber(), 1u);
    });
    // In MiB. Gathering the line before checking its length would take about 1024, so 64 leaves
    // ample room for other allocations and still catches that.
    EXPECT_LT(grown, 64);
}

TEST(TextLines, OnlyRegularFilesOpen) {
    test::CTempDir dir;
    std::filesystem::create_directory(dir / "folder");
    // A plain open of a FIFO for reading waits for a writer, and there is none here. An Open that
    // checked the file type too late would hang the test instead of failing it.
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    const std::pair<std::filesystem::path, int> cases[] = {
        {dir / "missing", ENOENT},
        {"", ENOENT},
        {dir / "folder", EISDIR},
        {dir / "fifo", kErrorNotRegularFile},
        {"/dev/null", kErrorNotRegularFile},
        {"/dev/zero", kErrorNotRegularFile},
    };
    for (const auto& [path, error] : cases) {
        CTextLines lines(kBig, CTextLines::LongLine::Skip);
        EXPECT_FALSE(lines.Open(path)) << path;
        EXPECT_EQ(lines.Error(), error) << path;
        std::string line;
        // Reading after a failed Open must be harmless and give no line.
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
    // Write adds no line end and changes none: the bare LF stays, while WriteLine puts CR LF
    // behind its text.
    EXPECT_TRUE(out.Write(":00000001FF\n"));
    EXPECT_TRUE(out.WriteLine(wide));
    EXPECT_TRUE(out.WriteLine(""));
    EXPECT_TRUE(out.Close());
    // The two line ends in a row are that of the wide line and that of the empty one.
    EXPECT_EQ(dir.Read("t.txt"), "one\r\n:00000001FF\n" + wide + "\r\n\r\n");

    // an existing file is emptied first
    ASSERT_TRUE(out.Create(dir / "t.txt"));
    EXPECT_TRUE(out.Close());
    EXPECT_EQ(dir.Read("t.txt"), "");
}

TEST(TextWriter, ExclusiveCreationRefusesExistingNamesAndLinks) {
    test::CTempDir dir;
    dir.Write("taken", "kept");
    // The link points to a name that does not exist. A creation that followed it would make the
    // file "elsewhere", which is checked below.
    std::filesystem::create_symlink(dir / "elsewhere", dir / "link");
    CTextWriter out;
    EXPECT_FALSE(out.Create(dir / "taken", CTextWriter::Creation::Exclusive));
    EXPECT_EQ(out.Error(), EEXIST);
    EXPECT_FALSE(out.Create(dir / "link", CTextWriter::Creation::Exclusive));
    EXPECT_FALSE(std::filesystem::exists(dir / "elsewhere"));
    // The refused creation must not have emptied the file on its way to the error.
    EXPECT_EQ(dir.Read("taken"), "kept");
    EXPECT_TRUE(out.Create(dir / "new", CTextWriter::Creation::Exclusive));
    EXPECT_TRUE(out.Close());
}

TEST(TextWriter, AReplacementTakesThePlaceOnlyWhenCompleteAndKeepsModeAndLinks) {
    test::CTempDir dir;
    const auto target = dir.Write("out.hex", "old\r\n");
    ::chmod(target.c_str(), 0640);
    std::filesystem::create_symlink(target, dir / "link.hex");
    // The writer's temporaries begin with a dot, and nothing else in this folder does. The
    // iterator leaves out "." and ".." by itself.
    auto noTemporaries = [&] {
        for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
            if (entry.path().filename().string().front() == '.')
                return false;
        return true;
    };

    // abandoned: the old file as it was, what was written beside it as the partial file
    {
        CTextWriter out;
        ASSERT_TRUE(out.Create(dir / "link.hex", CTextWriter::Creation::Replace));
        EXPECT_TRUE(out.WriteLine("half"));
        // While the writer is open, readers of the target still get the old contents. The new text
        // is in the temporary.
        EXPECT_EQ(dir.Read("out.hex"), "old\r\n");
        // With true the unfinished text is kept. The partial file is named after the link's
        // target, not after the link it was opened by.
        EXPECT_EQ(out.Abandon(true), dir / "out.hex.partial");
    }
    EXPECT_EQ(dir.Read("out.hex"), "old\r\n");
    EXPECT_EQ(dir.Read("out.hex.partial"), "half\r\n");
    EXPECT_TRUE(noTemporaries());

    // a write that fails (the disk full) leaves the old file; Close says why
    {
        CTextWriter out;
        ASSERT_TRUE(out.Create(target, CTextWriter::Creation::Replace));
        // Far more than the limit of 4096 bytes set below, so the file cannot be completed.
        const std::string wide(200000, 'w');
        {
            test::CFileSizeLimit full(4096);
            // The result is not checked, since a write may fail here or not until the buffer is
            // emptied. Close has to report it in both cases.
            out.WriteLine(wide);
            EXPECT_FALSE(out.Close());
        }
        // EFBIG is the error of a write past the file size limit. It stays readable after Close.
        EXPECT_EQ(out.Error(), EFBIG);
        // With false nothing is kept, so the temporary goes and no partial file takes its place.
        out.Abandon(false);
    }
    EXPECT_EQ(dir.Read("out.hex"), "old\r\n");
    EXPECT_TRUE(noTemporaries());

    // a destroyed writer that was never closed leaves no trace
    {
        CTextWriter out;
        ASSERT_TRUE(out.Create(target, CTextWriter::Creation::Replace));
        // Neither Close nor Abandon follows. The destructor must remove the temporary and leave
        // the target alone.
        out.WriteLine("never");
    }
    EXPECT_EQ(dir.Read("out.hex"), "old\r\n");
    EXPECT_TRUE(noTemporaries());

    // closed: through the link, the link kept, the mode kept
    CTextWriter out;
    ASSERT_TRUE(out.Create(dir / "link.hex", CTextWriter::Creation::Replace));
    EXPECT_TRUE(out.WriteLine("new"));
    EXPECT_TRUE(out.Close());
    // The new file has to go to the link's target. Put at the path given, it would replace the
    // link with a plain file.
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.hex"));
    EXPECT_EQ(dir.Read("out.hex"), "new\r\n");
    struct stat info {};
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    // A replacement is a new file with a mode of its own, so the old file's 0640 has to be carried
    // over on purpose.
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    EXPECT_TRUE(noTemporaries());

    // a folder is refused; a device is written directly
    EXPECT_FALSE(out.Create(dir.Path(), CTextWriter::Creation::Replace));
    EXPECT_EQ(out.Error(), EISDIR);
    ASSERT_TRUE(out.Create("/dev/null", CTextWriter::Creation::Replace));
    EXPECT_TRUE(out.WriteLine("gone"));
    EXPECT_TRUE(out.Close());
}

TEST(TextWriter, TheTemporaryOfAReplacementNeverFollowsALink) {
    test::CTempDir dir;
    const auto victim = dir.Write("victim", "keep");
    // the first name the writer tries, planted as a link to another file
    const std::string planted = ".new.hex.tmp" + std::to_string(::getpid()) + ".0";
    std::filesystem::create_symlink(victim, dir / planted);
    CTextWriter out;
    ASSERT_TRUE(out.Create(dir / "new.hex", CTextWriter::Creation::Replace));
    EXPECT_TRUE(out.WriteLine("data"));
    EXPECT_TRUE(out.Close());
    // The writer must pass over the name already taken and use another. Opening the planted link
    // would have written "data" into the victim.
    EXPECT_EQ(dir.Read("victim"), "keep");
    EXPECT_EQ(dir.Read("new.hex"), "data\r\n");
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
    // Succeeds because the line fits the buffer and nothing has reached the device yet.
    EXPECT_TRUE(out.WriteLine("buffered"));
    // Emptying the buffer meets the full device, so a caller that ignores Close would miss the
    // loss.
    EXPECT_FALSE(out.Close());
    EXPECT_EQ(out.Error(), ENOSPC);
    // A closed writer refuses further lines instead of dropping them silently.
    EXPECT_FALSE(out.WriteLine("closed"));
}

} // namespace
} // namespace qtx
