// Tests of the INI store.
#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>

#include "platform/inifile.h"
#include "support/badinput.h"
#include "support/scopedenv.h"
#include "support/tempdir.h"

namespace qtx {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// The file content is a std::string, not a C string, because one case holds a NUL byte that must
// reach the disk.
struct ReadCase {
    const char* what;
    std::string file;
    const char* section;
    const char* key;
    const char* expected; // "<default>" when the caller's default comes back
};

TEST(IniFile, ReadsLikeThePrivateProfileFunctions) {
    // Every byte value but two in one line: a line feed would split it, and a [ is kept out so
    // that no section header can come of it. NUL, CR, = and ; are all in there.
    std::string junk;
    for (int c = 0; c < 256; ++c)
        if (c != '\n' && c != '[')
            junk += static_cast<char>(c);
    // Two rules for duplicates meet here. Of equal keys the first counts, so k gives 1 and not 2;
    // a section named twice is searched in all its blocks, so z is found under [a] although [A]
    // comes first and lacks it.
    const ReadCase cases[] = {
        {"plain", "[A]\nk=v\n", "A", "k", "v"},
        {"case of section and key", "[Sec]\nKey=v\n", "sEC", "KEY", "v"},
        {"blanks around names and value", "  [ A ]  \n \t k  =  v w \t\n", "A", "k", "v w"},
        {"value after the first =", "[A]\nk=a=b\n", "A", "k", "a=b"},
        {"empty value", "[A]\nk=\n", "A", "k", ""},
        {"missing key", "[A]\nk=v\n", "A", "x", "<default>"},
        {"missing section", "[A]\nk=v\n", "B", "k", "<default>"},
        {"key of the next section", "[A]\n[B]\nk=v\n", "A", "k", "<default>"},
        {"CR LF", "[A]\r\nk=v\r\n", "A", "k", "v"},
        {"no final line end", "[A]\nk=v", "A", "k", "v"},
        {"comment is no entry", "[A]\n;k=x\n", "A", "k", "<default>"},
        {"line without = skipped", "[A]\njunk\nk=v\n", "A", "k", "v"},
        {"entry before any section", "k=v\n[A]\n", "A", "k", "<default>"},
        {"header without ]", "[A\nk=v\n", "A", "k", "<default>"},
        {"section named twice", "[A]\nx=1\n[B]\ny=2\n[a]\nz=3\n", "A", "z", "3"},
        {"first of two equal keys", "[A]\nk=1\nK=2\n", "A", "k", "1"},
        {"NUL ends the value", "[A]\nk=ab\0cd\n"s, "A", "k", "ab"},
        {"overlong line", "[A]\nk=" + std::string(1 << 20, 'x') + "\nm=1\n", "A", "m", "1"},
        {"non-text line", "[A]\n" + junk + "\nk=v\n", "A", "k", "v"},
        {"empty file", "", "A", "k", "<default>"},
    };
    test::CTempDir dir;
    for (const ReadCase& c : cases) {
        // Each case overwrites the same file and reads it through a new CIniFile, so nothing from
        // the case before can answer.
        CIniFile ini(dir.Write("case.ini", c.file));
        EXPECT_EQ(ini.ReadString(c.section, c.key, "<default>"), c.expected) << c.what;
    }
}

TEST(IniFile, ReadIntTakesTheLeadingDecimalNumber) {
    // The default 99 comes back only when no digit leads: "0x10" stops at the x and gives 0. Large
    // numbers wrap modulo 2^32, so 4294967295 reads as -1 and 2147483648 as the smallest int,
    // spelled as a subtraction because the literal 2147483648 does not fit an int.
    const std::pair<const char*, int> cases[] = {
        {"42", 42},
        {"  -7 ", -7},
        {"+3", 3},
        {"12abc", 12},
        {"abc", 99},
        {"", 99},
        {"-", 99},
        {"0x10", 0},
        {"4294967295", -1},
        {"-4096", -4096},
        {"2147483648", -2147483647 - 1},
    };
    test::CTempDir dir;
    for (auto [text, expected] : cases) {
        CIniFile ini(dir.Write("int.ini", "[A]\nn="s + text + "\n"));
        EXPECT_EQ(ini.ReadInt("A", "n", 99), expected) << '"' << text << '"';
    }
    EXPECT_EQ(CIniFile(dir / "missing.ini").ReadInt("A", "n", 5), 5);
}

TEST(IniFile, MissingFileReadsDefaultsAndIsCreatedWithItsFolders) {
    test::CTempDir dir;
    // Neither sub nor folder exists yet. Reading must cope with that, and the first write has to
    // create both.
    CIniFile ini(dir / "sub/folder/p.ini");
    EXPECT_EQ(ini.ReadString("A", "k", "dflt"), "dflt");
    EXPECT_TRUE(ini.Keys("A").empty());

    ASSERT_TRUE(ini.WriteString("A", "k", "v"));
    ASSERT_TRUE(ini.WriteInt("A", "n", -12));
    ASSERT_TRUE(ini.WriteString("B", "x", "C:\\path with blanks\\f.hex"));
    // A new section is set off by one empty line, with none after the last entry. Backslashes and
    // blanks in a value are stored as they are, without quotes or escapes.
    EXPECT_EQ(dir.Read("sub/folder/p.ini"),
              "[A]\nk=v\nn=-12\n\n[B]\nx=C:\\path with blanks\\f.hex\n");
    EXPECT_EQ(ini.ReadString("a", "K", ""), "v");
    EXPECT_EQ(ini.ReadInt("A", "n", 0), -12);
    EXPECT_EQ(ini.ReadString("b", "x", ""), "C:\\path with blanks\\f.hex");
    EXPECT_EQ(ini.Keys("A"), (std::vector<std::string>{"k", "n"}));
}

TEST(IniFile, UpdatesKeepOrderSpellingAndEveryUnknownLine) {
    test::CTempDir dir;
    // The input mixes what a hand-edited profile may hold: CR LF ends, a header with a doubled CR,
    // blanks around =, a line that is no entry, a section in two blocks and a last line without an
    // end. A rewrite turns all line ends into LF.
    CIniFile ini(dir.Write("p.ini", "; my settings\r\n"
                                    "\r\n"
                                    "[Resume]\r\n"
                                    "Font = Courier,-12,400,0,11\r\n"
                                    "garbage without equals\r\n"
                                    "DispInitDlg=1\r\n"
                                    "\r\n"
                                    "[CommInfo]\r\n"
                                    "CommPort=1\r\n"
                                    "[resume]\r\r\n"
                                    "Extra=5"));
    // The entry is changed in its place and keeps the file's spelling Font, not the caller's font.
    // Only the changed line loses its blanks around the =.
    ASSERT_TRUE(ini.WriteString("RESUME", "font", "FixedSys,-14,400,0,11"));
    // A key found in no block goes behind the last entry of the first [Resume] block, before the
    // empty line that closes it.
    ASSERT_TRUE(ini.WriteString("resume", "MainWindow", "44, 0, 1"));
    // Extra stands only in the second block, so it has to be changed there. Adding it to the first
    // block would leave two entries, with the old one still in the file.
    ASSERT_TRUE(ini.WriteString("resume", "EXTRA", "6"));
    ASSERT_TRUE(ini.WriteInt("CommInfo", "BaudRate", 115200));
    EXPECT_EQ(dir.Read("p.ini"), "; my settings\n"
                                 "\n"
                                 "[Resume]\n"
                                 "Font=FixedSys,-14,400,0,11\n"
                                 "garbage without equals\n"
                                 "DispInitDlg=1\n"
                                 "MainWindow=44, 0, 1\n"
                                 "\n"
                                 "[CommInfo]\n"
                                 "CommPort=1\n"
                                 "BaudRate=115200\n"
                                 "[resume]\n"
                                 "Extra=6\n");
    // Keys joins both blocks in file order, in the file's spelling, and leaves out the line
    // without an equals sign.
    EXPECT_EQ(ini.Keys("Resume"),
              (std::vector<std::string>{"Font", "DispInitDlg", "MainWindow", "Extra"}));

    ASSERT_TRUE(ini.RemoveKey("resume", "dispinitdlg"));
    // Removing a key that is not there counts as success, since the wanted state already holds.
    ASSERT_TRUE(ini.RemoveKey("resume", "never there"));
    // The section goes from its header up to the next header. The empty line above [CommInfo]
    // belongs to the block before it and stays.
    ASSERT_TRUE(ini.RemoveSection("COMMINFO"));
    EXPECT_EQ(dir.Read("p.ini"), "; my settings\n"
                                 "\n"
                                 "[Resume]\n"
                                 "Font=FixedSys,-14,400,0,11\n"
                                 "garbage without equals\n"
                                 "MainWindow=44, 0, 1\n"
                                 "\n"
                                 "[resume]\n"
                                 "Extra=6\n");
    // Both blocks of the name go, along with the garbage line and the empty line inside the first.
    // What stands before the first header belongs to no section and stays.
    ASSERT_TRUE(ini.RemoveSection("Resume"));
    EXPECT_EQ(dir.Read("p.ini"), "; my settings\n\n");
}

TEST(IniFile, UpdateWritesSeveralChangesAtOnceOrNothing) {
    test::CTempDir dir;
    CIniFile ini(dir / "p.ini");
    // The callback's edits work on one document in order, so a is set and removed again before
    // anything is written, and only b reaches the file.
    ASSERT_TRUE(ini.Update([](CIniDocument& document) {
        document.Set("S", "a", "1");
        document.Set("S", "b", "2");
        document.Remove("S", "a");
        return true;
    }));
    EXPECT_EQ(dir.Read("p.ini"), "[S]\nb=2\n");
    // A callback that returns false discards its edits: b stays 2 on disk, and the refusal is
    // reported as EINVAL.
    EXPECT_FALSE(ini.Update([](CIniDocument& document) {
        document.Set("S", "b", "3");
        return false;
    }));
    EXPECT_EQ(ini.LastError(), EINVAL);
    EXPECT_EQ(dir.Read("p.ini"), "[S]\nb=2\n");
}

TEST(IniFile, RefusesTextThatWouldChangeTheFileStructure) {
    test::CTempDir dir;
    CIniFile ini(dir.Write("p.ini", "[A]\nk=v\n"));
    // Each of these would read back as something else: a line feed in a value could start a
    // section, the key "k=1" would read as k, ";c" as a comment, and " k" would lose its blank.
    // The values are std::string so that the embedded NUL gets through.
    const std::tuple<const char*, const char*, std::string> bad[] = {
        {"A", "k", "x\n[Other]\ny=1"},
        {"A", "k", "x\ry"},
        {"A", "k", "a\0b"s},
        {"A", "k=1", "v"},
        {"A", "[B]", "v"},
        {"A", ";c", "v"},
        {"A", "", "v"},
        {"A", " k", "v"},
        {"A]", "k", "v"},
        {"A\n", "k", "v"},
        {"", "k", "v"},
    };
    for (const auto& [section, key, value] : bad) {
        EXPECT_FALSE(ini.WriteString(section, key, value)) << section << "/" << key;
        EXPECT_EQ(ini.LastError(), EINVAL);
    }
    EXPECT_EQ(dir.Read("p.ini"), "[A]\nk=v\n");
}

TEST(IniFile, AtomicWriteKeepsModeAndLinkAndLeavesNoTemporaryFile) {
    test::CTempDir dir;
    fs::path real = dir.Write("real/p.ini", "[A]\nk=old\n");
    // A mode that a newly created file would not get under the usual umask, so a replacement that
    // forgets to copy the mode shows up.
    ASSERT_EQ(chmod(real.c_str(), 0640), 0);
    // The target is relative and resolves from the link's own folder. Here a folder on the way is
    // the link; further down the file itself is one.
    fs::create_directory_symlink("real", dir / "linked");
    CIniFile ini(dir / "linked/p.ini");
    ASSERT_TRUE(ini.WriteString("A", "k", "new"));
    fs::create_symlink(real, dir / "link.ini");
    // Renaming a new file over this name would replace the link and leave real/p.ini with the old
    // content, so the write has to go to the link's target.
    CIniFile viaLink(dir / "link.ini");
    ASSERT_TRUE(viaLink.WriteString("A", "j", "2"));

    EXPECT_TRUE(fs::is_symlink(dir / "link.ini"));
    EXPECT_EQ(dir.Read("real/p.ini"), "[A]\nk=new\nj=2\n");
    struct stat info {};
    ASSERT_EQ(stat(real.c_str(), &info), 0);
    // The mask drops the file type bits, which st_mode holds as well.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir / "real"))
        names.push_back(entry.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"p.ini"});
}

TEST(IniFile, UnchangedContentIsNotRewritten) {
    test::CTempDir dir;
    fs::path file = dir.Write("p.ini", "[A]\nk=v\n");
    struct stat before {
    }, after{};
    ASSERT_EQ(stat(file.c_str(), &before), 0);
    CIniFile ini(file);
    // Section and key match without regard to case and the value is the same, so there is nothing
    // to write, not even the new spelling.
    ASSERT_TRUE(ini.WriteString("a", "K", "v"));
    ASSERT_TRUE(ini.RemoveKey("A", "absent"));
    ASSERT_EQ(stat(file.c_str(), &after), 0);
    // Replacing the file by a new one would give it another inode number, so an equal number shows
    // that the file was left in place.
    EXPECT_EQ(before.st_ino, after.st_ino);
}

TEST(IniFile, FailedWritesReportErrnoAndNeverClobber) {
    test::CTempDir dir;
    dir.Write("plainfile", "x");
    // The parent of this path is a regular file, so no folder can be made there. Which errno comes
    // back is left open; it just must not be 0.
    CIniFile underFile(dir / "plainfile/p.ini");
    EXPECT_FALSE(underFile.WriteString("A", "k", "v"));
    EXPECT_NE(underFile.LastError(), 0);
    EXPECT_EQ(dir.Read("plainfile"), "x");

    // A profile that cannot be read must not be replaced by one holding only the new key.
    fs::create_directory(dir / "folder.ini");
    CIniFile unreadable(dir / "folder.ini");
    EXPECT_FALSE(unreadable.WriteString("A", "k", "v"));
    EXPECT_EQ(unreadable.LastError(), EISDIR);
    EXPECT_EQ(unreadable.ReadString("A", "k", "dflt"), "dflt");
    EXPECT_TRUE(fs::is_directory(dir / "folder.ini"));

    if (geteuid() != 0) { // permissions do not stop root
        // Without write permission on the folder no file can be created in it, so the write has to
        // fail with EACCES. The permission is given back at the end.
        fs::create_directory(dir / "locked");
        CIniFile locked(dir / "locked/p.ini");
        ASSERT_EQ(chmod((dir / "locked").c_str(), 0500), 0);
        EXPECT_FALSE(locked.WriteString("A", "k", "v"));
        EXPECT_EQ(locked.LastError(), EACCES);
        chmod((dir / "locked").c_str(), 0700);
    }
}

TEST(IniFile, AFifoADeviceOrAFolderIsRefusedAtOnceAndNeverReplaced) {
    test::CTempDir dir;
    for (const test::NonRegularFile& bad : test::NonRegularFiles(dir)) {
        SCOPED_TRACE(bad.path);
        CIniFile ini(bad.path);
        EXPECT_EQ(ini.ReadError(), bad.error); // a FIFO without writer must not block here
        EXPECT_EQ(ini.ReadString("A", "k", "dflt"), "dflt");
        EXPECT_FALSE(ini.WriteString("A", "k", "v"));
        EXPECT_EQ(ini.LastError(), bad.error);
    }
    // The path must still be a FIFO: a write that renames a regular file over it would have
    // destroyed it.
    EXPECT_TRUE(fs::is_fifo(dir / "fifo"));
    CIniFile missing(dir / "missing.ini");
    // A missing file is no read error. That keeps a first start apart from a profile that exists
    // but cannot be read.
    EXPECT_EQ(missing.ReadError(), 0);
}

TEST(IniFile, AnEndlessLineIsSkippedWithMemoryBoundedByTheLimit) {
    test::CTempDir dir;
    const fs::path file = dir.Write("p.ini", "[A]\nk=v\n");
    {
        // an entry line far over the limit, then an entry after it
        CIniFile ini(file);
        // Writing the long value succeeds, but reading skips its line and gives the default. The
        // entries before and after it must remain readable.
        ASSERT_TRUE(ini.WriteString("A", "long", std::string(100000, 'x')));
        ASSERT_TRUE(ini.WriteString("A", "after", "2"));
        EXPECT_EQ(ini.ReadString("A", "long", "skipped"), "skipped");
        EXPECT_EQ(ini.ReadString("A", "after", ""), "2");
        EXPECT_EQ(ini.ReadString("A", "k", ""), "v");
    }
    // more than the memory bound, so that a reader that holds the line fails the check
    const fs::path endless = test::WriteEndlessLine(dir, "endless.ini", "[A]\nk=", 96L << 20);
    ASSERT_FALSE(endless.empty());
    const long grown = test::PeakMemoryGrowthMiB([&] {
        CIniFile ini(endless);
        // The key k is not listed, because its line is the overlong one and is skipped as a whole.
        EXPECT_EQ(ini.Keys("A"), std::vector<std::string>{});
    });
    EXPECT_LT(grown, 64);
}

TEST(IniFile, ProfilePathFollowsTheXdgRules) {
    // HOME is fixed so that the fallback path does not depend on the account that runs the tests.
    test::CScopedEnv home("HOME", "/home/tester");
    {
        test::CScopedEnv config("XDG_CONFIG_HOME", "/tmp/cfg");
        EXPECT_EQ(ProfilePath(), fs::path("/tmp/cfg/qtxstudio.ini"));
    }
    {
        // The XDG rules ask for absolute paths, so a relative one is ignored and .config under
        // HOME is used, as without the variable.
        test::CScopedEnv config("XDG_CONFIG_HOME", "relative/cfg");
        EXPECT_EQ(ProfilePath(), fs::path("/home/tester/.config/qtxstudio.ini"));
    }
    test::CScopedEnv config("XDG_CONFIG_HOME", nullptr);
    EXPECT_EQ(ProfilePath(), fs::path("/home/tester/.config/qtxstudio.ini"));
}

} // namespace
} // namespace qtx
