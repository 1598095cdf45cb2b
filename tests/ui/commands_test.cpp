// Tests of window placements, the commands and their replay.
#include <QMdiArea>
#include <QPlainTextEdit>
#include <QTest>

#include "app/commandrules.h"
#include "ui/commandtable.h"
#include "ui/memoryview.h"
#include "ui/placement.h"
#include "uifixture.h"

namespace qtx::test {
namespace {

// Inside these tests the plain name Commands means this class, which is why the command table is
// written qtx::Commands().
class Commands : public UiOnEmulator {};

TEST_F(Commands, EveryActionFollowsTheRulesOfTheRecord) {
    // No box is started: the link flag and the device record are set by hand, and the actions are
    // judged from these alone.
    CreateMainFrame();
    struct State {
        const char* name;
        bool link;
        std::function<void(CMcuInfo&)> set;
    };
    // Each row sets just the fields that matter to it. The first has a device found and its ID
    // cleared but no link, so it shows what the link alone decides.
    const State states[] = {
        {"no link", false, [](CMcuInfo& d) { d.deviceFound = d.unitFound = d.idCleared = 1; }},
        {"basic, ID not cleared", true,
         [](CMcuInfo& d) {
             d.deviceFound = d.unitFound = 1;
             d.eraseCmd = 1;
         }},
        {"basic, ID cleared", true,
         [](CMcuInfo& d) { d.deviceFound = d.unitFound = d.idCleared = d.eraseCmd = 1; }},
        {"table, map not written", true,
         [](CMcuInfo& d) {
             d.fromInfoFile = 1;
             d.unitFound = 1;
             d.mapKind = 1;
         }},
        {"table, map written", true,
         [](CMcuInfo& d) {
             d.fromInfoFile = d.unitFound = d.mapWritten = 1;
             d.mapKind = 1;
         }},
        {"4-bit checksum without link", false,
         [](CMcuInfo& d) { d.checksumRead4bit = d.checksumWrite4bit = 1; }},
    };
    for (const State& s : states) {
        // A fresh record for each state, or the flags of the row before would still be set.
        doc->device = CMcuInfo();
        s.set(doc->device);
        doc->linkReady = s.link;
        // The actions are brought up to date here, after both the record and the link flag have
        // changed.
        main->UpdateCommandUI();
        for (const CCommandInfo& c : qtx::Commands()) {
            // A command and its tool-bar button have separate actions, so both are checked; 0
            // means the command has no button.
            for (int id : {c.id, ToolButtonOf(c.id)}) {
                if (id == 0)
                    continue;
                // This tests whether there is a rule at all, not what it says: a rule that yields
                // false still enters the branch and demands a disabled action.
                if (auto rule = CommandEnabled(id, s.link, doc->device)) {
                    EXPECT_EQ(main->Action(id)->isEnabled(), *rule) << s.name << " " << id;
                }
            }
        }
        // These two must stay enabled in every state above, those without a link included.
        EXPECT_TRUE(main->Action(cmd::ToolUpload)->isEnabled()) << s.name;
        EXPECT_TRUE(main->Action(cmd::ToolEnvironment)->isEnabled()) << s.name;
    }
    // Without an active view the view commands are off.
    for (int c : {cmd::FileSave, cmd::Print, cmd::PrintSetup, cmd::DumpAddressSetting})
        EXPECT_FALSE(main->Action(c)->isEnabled()) << c;
}

TEST_F(Commands, KeysOfTheTableReachTheirCommandsFromTextViews) {
    StartBox({"kx100.sim"});
    Connect();
    CreateMainFrame();
    // The log window is opened first because the key has to arrive in a text view, not in the main
    // frame.
    main->SendCommand(cmd::LogWindow);
    QWidget* log = main->FindWindow(cmd::LogWindow)->ViewWidget();
    // Ctrl+W from inside the read-only text view (which would take Ctrl+A for itself).
    QTest::keyClick(log, Qt::Key_W, Qt::ControlModifier);
    QApplication::processEvents();
    ASSERT_NE(main->FindWindow(cmd::DumpWindow), nullptr);
    // Ctrl+J in the dump view opens Dump Address Setting.
    bool opened = false;
    // The answer is set up before the key is sent: the dialog runs its own event loop, so keyClick
    // does not return until something closes it.
    AnswerNextModal([&opened](QWidget* modal) {
        opened = modal->objectName() == "1002";
        static_cast<QDialog*>(modal)->reject();
    });
    QTest::keyClick(main->FindWindow(cmd::DumpWindow)->ViewWidget(), Qt::Key_J,
                    Qt::ControlModifier);
    EXPECT_TRUE(opened);
    // A text editor does not keep Ctrl+A (Verify) for "select all".
    QPlainTextEdit editor;
    ReleaseCommandKeys(&editor);
    // Qt sends a ShortcutOverride to the focused widget before it tries shortcuts. A widget that
    // accepts it keeps the key for itself; left unaccepted, Ctrl+A goes on to the menu command.
    QKeyEvent override(QEvent::ShortcutOverride, Qt::Key_A, Qt::ControlModifier);
    QApplication::sendEvent(&editor, &override);
    EXPECT_FALSE(override.isAccepted());
}

TEST(Replay, OnlyWindowCommandsEachOnce) {
    struct Case {
        std::vector<int> stored;
        std::vector<int> opened;
    };
    // Stored numbers are turned into window commands in their stored order. 32887 becomes 32796,
    // so 32796, 32796, 32887 opens one window. Commands that open no window, such as 57665, and
    // numbers like 0, -5 and 99999 drop out.
    const Case cases[] = {
        {{32780, 32784}, {32780, 32784}},
        {{32796, 32802, 32847, 32784, 32780}, {32796, 32802, 32847, 32784, 32780}},
        {{32887, 32888, 32889}, {32796, 32847, 32784}},
        {{57665, 32786, 32789, 32784}, {32784}},
        {{32796, 32796, 32887}, {32796}},
        {{0, -5, 99999, 32802}, {32802}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReplayableWindows(c.stored), c.opened);
}

class Placements : public UiOnEmulator {};

TEST_F(Placements, RepeatedOpenAndCloseKeepsTheStoredNumbers) {
    CreateMainFrame();
    const std::pair<int, PlacementKey> kinds[] = {
        {cmd::LogWindow, PlacementKey::LogWindow},
        {cmd::ScriptWindow, PlacementKey::ScriptWindow},
        {cmd::DeviceStatusWindow, PlacementKey::DeviceStatus}};
    for (auto [kind, key] : kinds) {
        WindowPlacement first;
        // The first round stores a known geometry, and the next two open from the profile and
        // store again. A border or title height added on the way would show up as a shift between
        // rounds.
        for (int round = 0; round < 3; ++round) {
            main->SendCommand(kind);
            CChildFrame* frame = main->FindWindow(kind);
            ASSERT_NE(frame, nullptr);
            if (round == 0)
                frame->setGeometry(17, 23, 401, 299);
            frame->close();
            // Lets the close finish before the profile is read and before the next round opens the
            // window again.
            QApplication::processEvents();
            WindowPlacement stored;
            ASSERT_TRUE(CProfileStore::Instance().ReadPlacement(key, stored));
            if (round == 0)
                first = stored;
            EXPECT_EQ(stored, first) << int(kind) << " round " << round;
        }
        EXPECT_EQ(first.length, 44);
        EXPECT_EQ(first.showCommand, 1);
        // The frame was set to x 17, y 23, 401 wide and 299 high, in the coordinates of the MDI
        // area.
        EXPECT_EQ(first.left, 17);
        EXPECT_EQ(first.top, 23);
        if (kind != cmd::DeviceStatusWindow) {
            // The stored right edge is left plus width, 17 + 401 = 418, one more than
            // QRect::right() would give.
            EXPECT_EQ(first.right, 17 + 401);
            EXPECT_EQ(first.bottom, 23 + 299);
        }
    }
}

TEST_F(Placements, MaximisedChildKeepsItsEntryAndAFarPlacementComesBack) {
    CreateMainFrame();
    // Far outside any MDI area the test window could have, so opening there would leave the child
    // out of sight.
    WindowPlacement far = MakePlacement(QRect(5000, 4000, 300, 200), 1);
    CProfileStore::Instance().WritePlacement(PlacementKey::LogWindow, far);
    main->SendCommand(cmd::LogWindow);
    CChildFrame* frame = main->FindWindow(cmd::LogWindow);
    // Child geometry is relative to the viewport, hence the origin at 0, 0.
    const QRect area(QPoint(0, 0), main->MdiArea()->viewport()->size());
    EXPECT_TRUE(area.contains(frame->geometry())) << frame->geometry().x();
    // The window is moved into view but not shrunk.
    EXPECT_EQ(frame->size(), QSize(300, 200));
    frame->showMaximized();
    frame->close();
    QApplication::processEvents();
    WindowPlacement stored;
    ASSERT_TRUE(CProfileStore::Instance().ReadPlacement(PlacementKey::LogWindow, stored));
    // Neither the maximised state nor the corrected position is written: the entry still holds
    // 5000, 4000.
    EXPECT_EQ(stored, far);
}

TEST_F(Placements, MainWindowMinimisedOpensNormalAndMaximisedOpensMaximised) {
    CreateMainFrame();
    main->setGeometry(40, 50, 900, 600);
    main->showMinimized();
    main->close();
    WindowPlacement stored;
    ASSERT_TRUE(CProfileStore::Instance().ReadPlacement(PlacementKey::MainWindow, stored));
    // In the stored numbers 1 is normal, 2 minimised and 3 maximised.
    EXPECT_EQ(stored.showCommand, 2);
    EXPECT_EQ(stored.flags, 1);
    // The old frame has to go first, so that the new one takes its placement from the profile and
    // not from a living window.
    main.reset();
    CreateMainFrame();
    // Hidden first, so that RestoreAndShow alone decides how the window appears.
    main->hide();
    main->RestoreAndShow();
    // The stored 2 is not taken literally: a window closed while minimised opens at normal size.
    EXPECT_FALSE(main->isMinimized());
    EXPECT_FALSE(main->isMaximized());
    main->showMaximized();
    main->close();
    ASSERT_TRUE(CProfileStore::Instance().ReadPlacement(PlacementKey::MainWindow, stored));
    EXPECT_EQ(stored.showCommand, 3);
    main.reset();
    CreateMainFrame();
    main->hide();
    main->RestoreAndShow();
    EXPECT_TRUE(main->isMaximized());
}

TEST_F(Placements, ExitWritesTheOpenWindowsInOpeningOrder) {
    CreateMainFrame();
    // The serial status window is asked for twice. The second request neither adds an entry nor
    // moves the window to the end of the order.
    for (int kind : {cmd::SerialStatusWindow, cmd::LogWindow, cmd::DeviceStatusWindow,
                     cmd::SerialStatusWindow})
        main->SendCommand(kind);
    main->SendCommand(cmd::Exit);
    QApplication::processEvents(); // the close runs once the command has returned
    EXPECT_FALSE(main->isVisible());
    const std::string profile = configHome.Read("qtxstudio.ini");
    // Each number is followed by a comma and a space, the last one too, so the line ends in ", ".
    EXPECT_NE(profile.find("ResumeMenuID=32802, 32784, 32780, \n"), std::string::npos) << profile;
}

} // namespace
} // namespace qtx::test
