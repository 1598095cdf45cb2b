// Tests of the Qt user port.
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include "app/commandrules.h"
#include "ui/jobdialogs.h"
#include "uifixture.h"

namespace qtx::test {
namespace {

// Adds nothing to the base fixture but a suite name of its own. No test here starts a box:
// CreateMainFrame supplies a document without a line, which is enough for the port's dialogs,
// messages and cursor.
class UserPort : public UiOnEmulator {};

TEST_F(UserPort, ProgressShowsThePercentOfTheRangeAndCancelIsSeen) {
    CreateMainFrame();
    port.BeginJob("Download progression", JobStyle::Progress);
    CJobDialog* job = port.Job();
    ASSERT_NE(job, nullptr);
    EXPECT_EQ(job->windowTitle(), "Download progression");
    port.SetProgressText("The file is downloading...");
    port.SetProgressRange(10);
    port.SetProgress(5);
    // Progress 5 in a range of 10 is shown as 50 percent; the bar holds the percentage, not the
    // raw position.
    EXPECT_EQ(job->findChild<QProgressBar*>("1020")->value(), 50);
    EXPECT_EQ(job->findChild<QLabel*>("1021")->text(), "The file is downloading...");
    EXPECT_FALSE(port.CancelRequested());
    job->findChild<QPushButton*>("2")->click();
    // The click hides the dialog, but the request stays readable until EndJob, so a running job
    // can still find it at its next check. EndJob then clears it, and the next job does not start
    // out cancelled. The job pointer is not used after that point.
    EXPECT_TRUE(port.CancelRequested());
    EXPECT_FALSE(job->isVisible());
    port.EndJob();
    EXPECT_FALSE(port.CancelRequested());
    EXPECT_EQ(port.Job(), nullptr);
}

TEST_F(UserPort, TheFirmwareProgressHasNoCancelAndCommandCancelOnlyCancel) {
    CreateMainFrame();
    port.BeginJob("Firmware update", JobStyle::Update);
    EXPECT_EQ(port.Job()->objectName(), "192");
    EXPECT_TRUE(port.Job()->findChildren<QPushButton*>().isEmpty());
    // No range has been set for this job, and 40 arrives on the bar as 40.
    port.SetProgress(40);
    EXPECT_EQ(port.Job()->findChild<QProgressBar*>("1091")->value(), 40);
    port.EndJob();
    port.BeginJob("Dumping...", JobStyle::CancelOnly);
    EXPECT_EQ(port.Job()->objectName(), "150");
    EXPECT_EQ(port.Job()->findChildren<QPushButton*>().size(), 1);
    EXPECT_TRUE(port.Job()->findChildren<QProgressBar*>().isEmpty());
    port.EndJob();
}

TEST_F(UserPort, WhileAJobRunsTheMainWindowTakesNoKeysButPaints) {
    CreateMainFrame();
    port.BeginJob("Dumping...", JobStyle::CancelOnly);
    QTest::keyClick(main.get(), Qt::Key_W, Qt::ControlModifier); // Dump Window
    // Pumping the queue gives the key press its chance to act; without it the window could be
    // absent merely because nothing had been processed yet.
    port.PumpMessages();
    EXPECT_EQ(main->FindWindow(cmd::DumpWindow), nullptr);
    // Grabbing renders the main window into a pixmap, which shows that it can still paint while
    // its input is blocked.
    EXPECT_FALSE(main->grab().isNull());
    port.EndJob();
    // The main window has to be active again before a shortcut can reach it. The same key then
    // opens the dump window, which proves that the running job, and not a wrong key, held it back
    // before.
    ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));
    QTest::keyClick(main.get(), Qt::Key_W, Qt::ControlModifier);
    QApplication::processEvents();
    EXPECT_NE(main->FindWindow(cmd::DumpWindow), nullptr);
}

TEST_F(UserPort, MessagesCarryCaptionIconAndButtonsAndMapTheAnswer) {
    CreateMainFrame();
    struct Case {
        MessageIcon icon;
        MessageButtons buttons;
        QMessageBox::Icon boxIcon;
        QMessageBox::StandardButton press;
        MessageAnswer answer;
    };
    // Each row uses a different icon, button set and answer, so a mapping that mixes two of them
    // up fails in at least one row.
    const Case cases[] = {
        {MessageIcon::Error, MessageButtons::Ok, QMessageBox::Critical, QMessageBox::Ok,
         MessageAnswer::Ok},
        {MessageIcon::Question, MessageButtons::YesNo, QMessageBox::Question, QMessageBox::No,
         MessageAnswer::No},
        {MessageIcon::Warning, MessageButtons::RetryCancel, QMessageBox::Warning,
         QMessageBox::Retry, MessageAnswer::Retry},
        {MessageIcon::None, MessageButtons::YesNoCancel, QMessageBox::NoIcon, QMessageBox::Cancel,
         MessageAnswer::Cancel},
    };
    for (const Case& c : cases) {
        QString seen;
        // The handler is armed before ShowMessage because that call returns only once the box is
        // answered. For the same reason the handler may capture the loop's locals by reference: it
        // has run by the time they go out of scope.
        AnswerNextModal([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_NE(box, nullptr);
            seen = box->windowTitle() + "|" + box->text();
            EXPECT_EQ(box->icon(), c.boxIcon);
            EXPECT_EQ(box->textFormat(), Qt::PlainText);
            EXPECT_EQ(box->parentWidget(), main.get());
            box->button(c.press)->click();
        });
        // The text looks like markup on purpose. A file name with angle brackets must appear
        // literally, which is why the handler also expects the plain text format.
        EXPECT_EQ(port.ShowMessage("<b>a.hex</b>", "Error:", c.icon, c.buttons), c.answer);
        EXPECT_EQ(seen, "Error:|<b>a.hex</b>");
    }
    AnswerNextModal([](QWidget* modal) {
        EXPECT_EQ(modal->windowTitle(), "WinQtxRE");
        static_cast<QMessageBox*>(modal)->accept();
    });
    port.ShowMessage("text", "", MessageIcon::None, MessageButtons::Ok);
}

// A port that failed: the box keeps its own text, the device and the reason wait under
// "Show Details".
TEST_F(UserPort, ADetailedMessageKeepsItsTextAndShowsTheDetailsOnRequest) {
    CreateMainFrame();
    const std::string details = "the port COM2 (/dev/ttyUSB0) cannot be opened: Permission denied; "
                                "the user must be in the group \"dialout\" that owns the device: "
                                "sudo usermod -aG dialout op, then log in again";
    AnswerNextModal([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text(), " Opening of a port or setting is failed.");
        // The details stay apart from the main text, which must arrive unchanged down to its
        // leading blank.
        EXPECT_EQ(box->detailedText().toStdString(), details);
        EXPECT_EQ(box->icon(), QMessageBox::Critical);
        box->button(QMessageBox::Ok)->click();
    });
    EXPECT_EQ(port.ShowDetailedMessage(" Opening of a port or setting is failed.", details,
                                       "Error:", MessageIcon::Error, MessageButtons::Ok),
              MessageAnswer::Ok);
}

TEST_F(UserPort, SilentSoundsReturnAtOnceAndTheWaitCursorNests) {
    const auto notWav = configHome.Write("noise.wav", "not a wave file");
    QElapsedTimer timer;
    timer.start();
    // None of these names can be played: the word NONE in either case, no name, a file that does
    // not exist and one that holds no wave data. The time limit below covers all five calls
    // together, so none of them may wait for a sound to finish.
    for (const std::string& name : {std::string("NONE"), std::string("none"), std::string(),
                                    (configHome / "missing.wav").string(), notWav.string()})
        port.PlaySound(name, true);
    EXPECT_LT(timer.elapsed(), 500);
    port.SetWaitCursor(true);
    port.SetWaitCursor(true);
    port.SetWaitCursor(false);
    // Two calls switched the cursor on and one switched it off, so it must still be there; only
    // the second switch-off removes it.
    EXPECT_NE(QApplication::overrideCursor(), nullptr);
    port.SetWaitCursor(false);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    port.SetWaitCursor(false); // unbalanced: nothing is left behind or undone twice
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

} // namespace
} // namespace qtx::test
