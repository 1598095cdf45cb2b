// Tests of the lock-key panes of the status bar.
#include <QGuiApplication>
#include <QLabel>
#include <QTest>
#include <QtGui/qguiapplication_platform.h>

#include "uifixture.h"

// Xlib's macros clash with Qt's names: included last.
#include <X11/XKBlib.h>

namespace qtx::test {
namespace {

class LockPanes : public UiOnEmulator {
protected:
    QString Pane(const char* word) { return main->findChild<QLabel*>(word)->text(); }
    static Display* X11Display() {
        auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        return x11 ? x11->display() : nullptr;
    }
};

TEST_F(LockPanes, StayBlankWhereTheWindowSystemDoesNotTell) {
    if (X11Display())
        GTEST_SKIP() << "an X11 display tells the lock states";
    CreateMainFrame();
    for (const char* word : {"KANA", "CAP", "NUM", "SCRL"})
        EXPECT_EQ(Pane(word), "") << word;
}

// Runs in a real X server (ui_lockpanes_xcb): Caps Lock set through XKB shows "CAP" once a
// lock key comes by, and goes again when it is released.
TEST_F(LockPanes, CapShowsWhileCapsLockIsOn) {
    Display* display = X11Display();
    if (!display)
        GTEST_SKIP() << "needs an X11 display";
    CreateMainFrame();
    const auto setCaps = [&](bool on) {
        XkbLockModifiers(display, XkbUseCoreKbd, LockMask, on ? LockMask : 0);
        XSync(display, 0);
        QTest::keyRelease(main.get(), Qt::Key_CapsLock);
    };
    setCaps(true);
    EXPECT_TRUE(QTest::qWaitFor([&] {
        QTest::keyRelease(main.get(), Qt::Key_CapsLock);
        return Pane("CAP") == "CAP";
    }));
    EXPECT_EQ(Pane("SCRL"), "");
    setCaps(false);
    EXPECT_TRUE(QTest::qWaitFor([&] {
        QTest::keyRelease(main.get(), Qt::Key_CapsLock);
        return Pane("CAP").isEmpty();
    }));
}

} // namespace
} // namespace qtx::test
