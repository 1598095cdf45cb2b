// Tests of the profile store's entries.
#include <gtest/gtest.h>

#include <cstdlib>

#include "devinfo/profilestore.h"
#include "support/scopedenv.h"
#include "support/tempdir.h"

namespace qtx {
namespace {

namespace fs = std::filesystem;

// Every profile access of a test goes to its own temporary folder.
class ProfileStore : public ::testing::Test {
protected:
    // The environment is already switched here, since fixture members are built before SetUp runs.
    // An instance left over from earlier code would still hold its old path, so it has to go
    // first.
    void SetUp() override { CProfileStore::Release(); }
    void TearDown() override { CProfileStore::Release(); }
    CProfileStore& Store() { return CProfileStore::Instance(); }
    void WriteProfile(const std::string& text) { dir.Write("qtxstudio.ini", text); }
    std::string Profile() { return dir.Read("qtxstudio.ini"); }

    // Must stay declared above configHome: members are initialised in declaration order, and
    // configHome takes its value from this folder's path.
    test::CTempDir dir;
    test::CScopedEnv configHome{"XDG_CONFIG_HOME", dir.Path().c_str()};
};

TEST_F(ProfileStore, OneInstanceUntilReleasedThenFollowsTheProfilePath) {
    CProfileStore* first = &Store();
    EXPECT_EQ(&Store(), first);
    EXPECT_EQ(Store().Name(), "Kelvra");
    EXPECT_EQ(Store().ProfileFile(), dir / "qtxstudio.ini");

    test::CTempDir other;
    // Changing the variable does not move the living instance; the new folder takes effect with
    // the first Store() call after Release.
    setenv("XDG_CONFIG_HOME", other.Path().c_str(), 1);
    EXPECT_EQ(Store().ProfileFile(), dir / "qtxstudio.ini"); // still the first instance
    CProfileStore::Release();
    EXPECT_EQ(Store().ProfileFile(), other / "qtxstudio.ini");
}

TEST_F(ProfileStore, PlacementKeepsTheElevenNumbersInProfileOrder) {
    WindowPlacement placement;
    EXPECT_FALSE(Store().ReadPlacement(PlacementKey::MainWindow, placement));

    // The last four numbers are left, right, top, bottom, not the usual left, top, right, bottom:
    // 10, 500, 20, 400 gives a window from x 10 to 500 and from y 20 to 400.
    WriteProfile("[Resume]\nMCUStatus=44, 0, 1, -1, -1, -8, -8, 10, 500, 20, 400\nLogWindow=\n");
    ASSERT_TRUE(Store().ReadPlacement(PlacementKey::DeviceStatus, placement));
    EXPECT_EQ(placement.length, 44);
    EXPECT_EQ(placement.showCommand, 1);
    EXPECT_EQ(placement.minimizedX, -1);
    EXPECT_EQ(placement.maximizedY, -8);
    EXPECT_EQ(placement.left, 10);
    EXPECT_EQ(placement.right, 500);
    EXPECT_EQ(placement.top, 20);
    EXPECT_EQ(placement.bottom, 400);
    // An empty value counts as no placement. The failed read must leave the numbers in place, as
    // the writes below reuse them.
    EXPECT_FALSE(Store().ReadPlacement(PlacementKey::LogWindow, placement));

    placement.flags = 2;
    const PlacementKey keys[] = {PlacementKey::MainWindow, PlacementKey::SerialStatus,
                                 PlacementKey::DumpWindow, PlacementKey::ScriptWindow};
    for (PlacementKey key : keys)
        ASSERT_TRUE(Store().WritePlacement(key, placement));
    // Some keys differ from their enum names: DeviceStatus is MCUStatus, DumpWindow is
    // MemoryWindow and ScriptWindow is BatchWindow. New keys join the end of the section in the
    // order of writing, and the lines already there keep their text.
    EXPECT_EQ(Profile(), "[Resume]\n"
                         "MCUStatus=44, 0, 1, -1, -1, -8, -8, 10, 500, 20, 400\n"
                         "LogWindow=\n"
                         "MainWindow=44, 2, 1, -1, -1, -8, -8, 10, 500, 20, 400\n"
                         "SerialStatus=44, 2, 1, -1, -1, -8, -8, 10, 500, 20, 400\n"
                         "MemoryWindow=44, 2, 1, -1, -1, -8, -8, 10, 500, 20, 400\n"
                         "BatchWindow=44, 2, 1, -1, -1, -8, -8, 10, 500, 20, 400\n");
    WindowPlacement back;
    ASSERT_TRUE(Store().ReadPlacement(PlacementKey::ScriptWindow, back));
    EXPECT_EQ(back, placement);
}

TEST_F(ProfileStore, ShortOrBrokenPlacementLeavesTheRestAsItWas) {
    WindowPlacement before;
    before.right = 77;
    before.bottom = 88;
    // Reading stops at the first item that is no number: "5,x, 6" sets length to 5 and does not
    // carry the 6 over to a later member. A space before a comma does no harm, and a twelfth
    // number is ignored.
    const std::pair<const char*, WindowPlacement> cases[] = {
        {"1, 2, 3",
         [&] {
             auto p = before;
             p.length = 1, p.flags = 2, p.showCommand = 3;
             return p;
         }()},
        {"5,x, 6",
         [&] {
             auto p = before;
             p.length = 5;
             return p;
         }()},
        {"5 , 6",
         [&] {
             auto p = before;
             p.length = 5, p.flags = 6;
             return p;
         }()},
        {"junk", before},
        {"1,2,3,4,5,6,7,8,9,10,11,12",
         [] {
             WindowPlacement p{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
             return p;
         }()},
    };
    for (const auto& [text, expected] : cases) {
        WriteProfile(std::string("[Resume]\nMainWindow=") + text + "\n");
        WindowPlacement placement = before;
        // Even "junk" returns true, so success means that the key has some text, not that a number
        // was read.
        EXPECT_TRUE(Store().ReadPlacement(PlacementKey::MainWindow, placement)) << text;
        EXPECT_EQ(placement, expected) << text;
    }
}

TEST_F(ProfileStore, OpenWindowsListRoundTrips) {
    std::vector<int> commands;
    EXPECT_FALSE(Store().ReadOpenWindows(commands));
    EXPECT_TRUE(commands.empty());

    ASSERT_TRUE(Store().WriteOpenWindows({32780, 32784}));
    EXPECT_EQ(Profile(), "[Resume]\nResumeMenuID=32780, 32784, \n");
    EXPECT_TRUE(Store().ReadOpenWindows(commands));
    EXPECT_EQ(commands, (std::vector<int>{32780, 32784}));

    // Empty, blank and non-numeric items are skipped, and the reading goes on behind them, unlike
    // that of a placement.
    WriteProfile("[Resume]\nResumeMenuID=32781,, ,x,32785\n");
    commands.clear();
    EXPECT_TRUE(Store().ReadOpenWindows(commands));
    EXPECT_EQ(commands, (std::vector<int>{32781, 32785}));
}

TEST_F(ProfileStore, FontEntryAndItsFallback) {
    const FontSetting fallback;
    EXPECT_EQ(Store().ReadFont(), fallback);
    EXPECT_EQ(fallback.faceName, "FixedSys");
    EXPECT_EQ(fallback.height, -14);
    EXPECT_EQ(fallback.weight, 400);
    // Ties the default members to the default text, so that a change to one without the other
    // fails here.
    EXPECT_EQ(fallback.Format(), FontSetting::defaultText);

    // The face name is cut to 31 characters, and 257 comes back as 1, its low byte. A missing or
    // unreadable field rejects the entire entry: the result is the complete fallback, not a mix of
    // both.
    const std::pair<const char*, FontSetting> cases[] = {
        {"Courier New,-12,700,1,0", FontSetting{"Courier New", -12, 700, 1, 0}},
        {"Mono, -10 , 400,257,5", FontSetting{"Mono", -10, 400, 1, 5}},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789,-9,400,0,0",
         FontSetting{"ABCDEFGHIJKLMNOPQRSTUVWXYZ01234", -9, 400, 0, 0}},
        {"Courier", fallback},
        {"Courier,x,400,0,0", fallback},
        {"Courier,-12,400", fallback},
        {",-12,400,0,0", fallback},
    };
    for (const auto& [text, expected] : cases) {
        WriteProfile(std::string("[Resume]\nFont=") + text + "\n");
        EXPECT_EQ(Store().ReadFont(), expected) << text;
    }
}

TEST_F(ProfileStore, ShowDialogAtStartDefaultsToOne) {
    EXPECT_EQ(Store().ReadShowDialogAtStart(), 1);
    ASSERT_TRUE(Store().WriteShowDialogAtStart(0));
    EXPECT_EQ(Profile(), "[Resume]\nDispInitDlg=0\n");
    EXPECT_EQ(Store().ReadShowDialogAtStart(), 0);
}

TEST_F(ProfileStore, FileHistoryIsMostRecentFirstWithoutDuplicates) {
    std::vector<std::string> list = Store().ReadHistoryList(HistoryKind::Download);
    EXPECT_TRUE(list.empty());
    // Six names go in and five stay: f.hex ends up at key 0 and a.hex, the oldest, drops out.
    for (const char* name : {"a.hex", "b.hex", "c.hex", "d.hex", "e.hex", "f.hex"})
        ASSERT_TRUE(Store().AddToHistory(HistoryKind::Download, list, name));
    EXPECT_EQ(Profile(), "[DownLoad Hist]\n0=f.hex\n1=e.hex\n2=d.hex\n3=c.hex\n4=b.hex\n");
    EXPECT_EQ(Store().ReadHistoryList(HistoryKind::Download),
              (std::vector<std::string>{"f.hex", "e.hex", "d.hex", "c.hex", "b.hex"}));

    list = Store().ReadHistoryList(HistoryKind::Download);
    // A name already in the list moves to the front, here from index 2, so the length stays five.
    ASSERT_TRUE(Store().AddToHistory(HistoryKind::Download, list, "d.hex"));
    EXPECT_EQ(list, (std::vector<std::string>{"d.hex", "f.hex", "e.hex", "c.hex", "b.hex"}));
    EXPECT_EQ(Store().ReadHistoryList(HistoryKind::Download), list);

    // Equal means equal text: another case is another file.
    ASSERT_TRUE(Store().AddToHistory(HistoryKind::Download, list, "D.HEX"));
    EXPECT_EQ(list.front(), "D.HEX");
    EXPECT_EQ(list[1], "d.hex");
}

TEST_F(ProfileStore, HistoriesLiveInTheirOwnSectionsAndStopAtTheFirstGap) {
    // The empty key 2 ends the upload list although 3 and 4 have values. The boot list is empty
    // because key 0 is missing, yet its key 1 can still be read by number.
    WriteProfile("[UpLoad Hist]\n0=u0\n1=u1\n2=\n3=u3\n4=u4\n"
                 "[BootDownLoad Hist]\n1=b1\n");
    std::vector<std::string> list = Store().ReadHistoryList(HistoryKind::Upload);
    EXPECT_EQ(list, (std::vector<std::string>{"u0", "u1"}));
    EXPECT_TRUE(Store().ReadHistoryList(HistoryKind::BootDownload).empty());
    std::string text;
    EXPECT_TRUE(Store().ReadHistory(HistoryKind::BootDownload, 1, text));
    EXPECT_EQ(text, "b1");
    EXPECT_FALSE(Store().ReadHistory(HistoryKind::Upload, 2, text));

    // Keys beyond the shown list keep their values.
    ASSERT_TRUE(Store().AddToHistory(HistoryKind::Upload, list, "new"));
    EXPECT_EQ(Profile(), "[UpLoad Hist]\n0=new\n1=u0\n2=u1\n3=u3\n4=u4\n"
                         "[BootDownLoad Hist]\n1=b1\n");

    // Filling key 0 closes the gap, which brings the old b1 back into the list.
    ASSERT_TRUE(Store().WriteHistory(HistoryKind::BootDownload, 0, "boot.udp"));
    EXPECT_EQ(Store().ReadHistoryList(HistoryKind::BootDownload),
              (std::vector<std::string>{"boot.udp", "b1"}));
}

// A carriage return inside an entry (a profile edited by hand) must not keep every later
// choice out of the history.
TEST_F(ProfileStore, ADamagedHistoryEntryEndsTheListAndTheNextChoiceIsStored) {
    WriteProfile("[UpLoad Hist]\n0=u0\n1=/home\ra.hex\n2=u2\n");
    std::vector<std::string> list = Store().ReadHistoryList(HistoryKind::Upload);
    EXPECT_EQ(list, (std::vector<std::string>{"u0"}));
    std::string text;
    EXPECT_FALSE(Store().ReadHistory(HistoryKind::Upload, 1, text));
    // The list holds just u0, so the new entries take keys 0 and 1 and overwrite the damaged one;
    // key 2 is not touched.
    ASSERT_TRUE(Store().AddToHistory(HistoryKind::Upload, list, "new"));
    EXPECT_EQ(Profile(), "[UpLoad Hist]\n0=new\n1=u0\n2=u2\n");
}

TEST_F(ProfileStore, SoundHistoryKeepsNoneFirstAndDuplicates) {
    WriteProfile("[Sound File Hist]\n0=ignored.wav\n1=s1.wav\n");
    // Slot 0 of the sound list reads as NONE whatever the profile holds there. New sounds are
    // inserted behind it, and a name already present is added again.
    std::vector<std::string> list = Store().ReadHistoryList(HistoryKind::Sound);
    EXPECT_EQ(list, (std::vector<std::string>{"NONE", "s1.wav"}));

    ASSERT_TRUE(Store().AddToHistory(HistoryKind::Sound, list, "s1.wav"));
    ASSERT_TRUE(Store().AddToHistory(HistoryKind::Sound, list, "s2.wav"));
    EXPECT_EQ(list, (std::vector<std::string>{"NONE", "s2.wav", "s1.wav", "s1.wav"}));
    EXPECT_EQ(Profile(), "[Sound File Hist]\n0=NONE\n1=s2.wav\n2=s1.wav\n3=s1.wav\n");

    std::string text;
    WriteProfile("[Sound File Hist]\n0=other.wav\n");
    EXPECT_TRUE(Store().ReadHistory(HistoryKind::Sound, 0, text));
    EXPECT_EQ(text, "NONE");

    std::vector<std::string> empty;
    ASSERT_TRUE(Store().AddToHistory(HistoryKind::Sound, empty, "first.wav"));
    // NONE comes from reading the list, not from adding to it, so a name added to an empty vector
    // takes the first place.
    EXPECT_EQ(empty, std::vector<std::string>{"first.wav"});
}

TEST_F(ProfileStore, HistoryNameWithALineEndIsNotStored) {
    // Written as it is, this name would open a section of its own and turn the start dialog off.
    // It is refused before the file is even created, so the default of 1 still holds.
    std::vector<std::string> list;
    EXPECT_FALSE(
        Store().AddToHistory(HistoryKind::Download, list, "evil\n[Resume]\nDispInitDlg=0"));
    EXPECT_FALSE(fs::exists(dir / "qtxstudio.ini"));
    EXPECT_EQ(Store().ReadShowDialogAtStart(), 1);
}

} // namespace
} // namespace qtx
