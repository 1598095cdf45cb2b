// Tests of the main window.
#include <QMdiArea>
#include <QMenuBar>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>

#include "app/commandrules.h"
#include "ui/commandtable.h"
#include "ui/logview.h"
#include "ui/memoryview.h"
#include "uifixture.h"

namespace qtx::test {
namespace {

// Checks the main window's fixed texts and buttons, the child windows its commands open, activate
// and close, and what happens when a child is closed during a job. Cases create the frame, act
// through SendCommand or key presses, and look the result up with FindWindow, which gives null
// once a window is gone. Closing may need a pass of the event loop before that holds.
class MainFrame : public UiOnEmulator {};

TEST_F(MainFrame, CaptionMenusAndMainToolBar) {
    CreateMainFrame();
    EXPECT_EQ(main->windowTitle(), "WinQtxRE");
    QStringList menus;
    for (QAction* a : main->menuBar()->actions())
        menus << a->text();
    EXPECT_EQ(menus, (QStringList{"File(&F)", "Edit(&E)", "Device(&C)", "Macro(&M)", "RAM(&R)",
                                  "Window(&W)", "Help(&H)"}));
    EXPECT_EQ(main->Action(cmd::MacroBPV)->text(), "B.P.V. Macro(&1)...\tCtrl+1");
    EXPECT_EQ(main->Action(cmd::BatchMacro)->text(), "Device Batch Macroinstuction(&N)\tCtrl+0");
    EXPECT_EQ(main->Action(cmd::Verify)->shortcut(), QKeySequence("Ctrl+A"));
    QList<int> buttons;
    // Separators are recorded as 0, so one comparison covers the buttons, their order and their
    // grouping.
    for (QAction* a : main->MainToolBar()->actions())
        buttons << (a->isSeparator() ? 0 : a->data().toInt());
    EXPECT_EQ(buttons, (QList<int>{32872, 32873, 32874, 0,     32875, 32876, 32877, 32878,
                                   32879, 0,     32880, 32881, 32882, 0,     32883, 32884,
                                   32885, 32886, 0,     32887, 32888, 32889, 0,     32890}));
    EXPECT_EQ(main->MessagePane()->text(), "Ready");
    EXPECT_EQ(main->Action(cmd::LogOff)->statusTip(), "Logoff");
}

TEST_F(MainFrame, DumpWindowTogglesWithCtrlWAndItsMarksFollow) {
    StartBox({"kx100.sim"});
    Connect();
    CreateMainFrame();
    QTest::keyClick(main.get(), Qt::Key_W, Qt::ControlModifier);
    QApplication::processEvents();
    ASSERT_NE(main->FindWindow(cmd::DumpWindow), nullptr);
    // Two separate actions stand for the same window, so both marks must change together.
    EXPECT_TRUE(main->Action(cmd::DumpWindow)->isChecked());
    EXPECT_TRUE(main->Action(cmd::ToolDumpWindow)->isChecked());
    // This time the key goes to the view inside the child window, so the shortcut has to work from
    // there as well.
    QTest::keyClick(main->FindWindow(cmd::DumpWindow)->ViewWidget(), Qt::Key_W,
                    Qt::ControlModifier);
    QApplication::processEvents();
    EXPECT_EQ(main->FindWindow(cmd::DumpWindow), nullptr);
    EXPECT_FALSE(main->Action(cmd::DumpWindow)->isChecked());
    EXPECT_FALSE(main->Action(cmd::ToolDumpWindow)->isChecked());
}

TEST_F(MainFrame, LogWindowCommandActivatesAnOpenLogWindow) {
    CreateMainFrame();
    main->SendCommand(cmd::LogWindow);
    CChildFrame* log = main->FindWindow(cmd::LogWindow);
    ASSERT_NE(log, nullptr);
    // A second window takes the active place, so that the next command has something to change.
    main->SendCommand(cmd::DeviceStatusWindow);
    EXPECT_NE(main->MdiArea()->activeSubWindow(), log);
    main->SendCommand(cmd::ToolLogWindow);
    EXPECT_EQ(main->MdiArea()->activeSubWindow(), log);
    // Two windows in all: the repeated log command activated the open window and made no second
    // one.
    EXPECT_EQ(main->MdiArea()->subWindowList().size(), 2);
    EXPECT_EQ(main->OpenWindows(), (std::vector<int>{cmd::LogWindow, cmd::DeviceStatusWindow}));
}

TEST_F(MainFrame, AClosePutOffByAJobCancelsThatJobOnly) {
    CreateMainFrame();
    main->SendCommand(cmd::LogWindow);
    ASSERT_NE(main->FindWindow(cmd::LogWindow), nullptr);
    // The job is begun directly on the port, so it runs until EndJob without any transfer.
    port.BeginJob("Download", JobStyle::Progress);
    main->FindWindow(cmd::LogWindow)->close();
    EXPECT_NE(main->FindWindow(cmd::LogWindow), nullptr) << "closed under a running job";
    EXPECT_TRUE(port.CancelRequested());
    port.EndJob();
    // The postponed close takes place here, once the job has ended and events are run.
    QApplication::processEvents();
    EXPECT_EQ(main->FindWindow(cmd::LogWindow), nullptr);

    port.BeginJob("Download", JobStyle::Progress);
    EXPECT_FALSE(port.CancelRequested()) << "the next job starts cancelled";
    // Closing a child window asks only for the job to be cancelled, not for the program to quit.
    EXPECT_FALSE(port.QuitRequested());
    port.EndJob();
}

} // namespace
} // namespace qtx::test
