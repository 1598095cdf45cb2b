// Tests of the log window.
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QTest>

#include "app/commandrules.h"
#include "ui/finddlg.h"
#include "ui/logview.h"
#include "uifixture.h"

namespace qtx::test {
namespace {

// Drives the log window through the main window's commands and checks what it shows, what it
// copies to a file, how it prints and how find works in it. Text goes in through doc->WriteLog and
// is read back from CLogView::Text() or from a file in the fixture's temporary folder.
// CreateMainFrame has to run before OpenLog, which sends its command to the main window. A modal
// dialog holds up the call that opens it, so its answer is set up before that call.
class LogWindow : public UiOnEmulator {
protected:
    // Returns null if the command left no log window, so callers assert on it. The view belongs to
    // its frame: once that window is closed, the pointer must be fetched again.
    CLogView* OpenLog() {
        main->SendCommand(cmd::LogWindow);
        auto* frame = static_cast<CLogFrame*>(main->FindWindow(cmd::LogWindow));
        return frame ? frame->LogView() : nullptr;
    }
    // Answers the LOGON file dialog with a path.
    void ChooseLogFile(const QString& path) {
        // This only sets up the answer, so it must run before the command that opens the dialog.
        // The path is captured by value because the lambda runs after this function has returned,
        // when the caller's temporary string is gone.
        AnswerNextModal([path](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(dialog->windowTitle(), "QTX-I Log File");
            TypeFileName(dialog, path);
            // QFileDialog::accept is protected, so it is called by name through the meta-object.
            QMetaObject::invokeMethod(dialog, "accept");
        });
    }
};

TEST_F(LogWindow, StartUpTextIsShownOnceAtTheTopOfTheFirstLogWindow) {
    // The document is made before the main window, so the first text is written while there is no
    // window to show it.
    doc = std::make_unique<CWinQTXDoc>();
    doc->WriteLog(">Environment Setting\n *** finished ***", true); // before the main window
    CreateMainFrame();
    doc->WriteLog("later", true); // opens the log window
    CLogView* log = OpenLog();
    ASSERT_NE(log, nullptr);
    // A blank line separates the start-up text from what follows, while "later" ends with a single
    // line break.
    EXPECT_EQ(log->Text(), ">Environment Setting\n *** finished ***\n\nlater\n");
    main->FindWindow(cmd::LogWindow)->close();
    // Runs the pending events so that the close can finish before OpenLog looks for a window. The
    // empty text then shows that the start-up text is not repeated.
    QApplication::processEvents();
    log = OpenLog();
    ASSERT_NE(log, nullptr);
    EXPECT_EQ(log->Text(), "");
}

TEST_F(LogWindow, TextIsAppendedLiterallyAndTheTitleNamesTheFile) {
    CreateMainFrame();
    CLogView* log = OpenLog();
    ASSERT_NE(log, nullptr);
    EXPECT_EQ(main->FindWindow(cmd::LogWindow)->windowTitle(), "QTX-I Log");
    // Text inserted as rich text would lose its tags here; the comparison expects them unchanged,
    // with one line break added.
    doc->WriteLog("<b>bold</b> <img src=x.png>", true);
    EXPECT_EQ(log->Text(), "<b>bold</b> <img src=x.png>\n");
    EXPECT_FALSE(main->Action(cmd::LogOff)->isEnabled());
    EXPECT_TRUE(main->Action(cmd::LogOn)->isEnabled());
}

TEST_F(LogWindow, LogOnAsksBeforeReplacingAFileThenCopiesWhatFollowsWithCrLf) {
    CreateMainFrame();
    CLogView* log = OpenLog();
    ASSERT_NE(log, nullptr);
    doc->WriteLog("before logon", true);
    // The old content tells the two answers apart: it must survive No and be gone after Yes.
    const auto path = configHome.Write("today.log", "yesterday\r\n");
    // No keeps the file as it is.
    ChooseLogFile(QString::fromStdString(path.string()));
    bool asked = false;
    // Builds a function that waits for the question and presses the given button. The filter
    // accepts only a QMessageBox, so the file dialog cannot be taken for it, and asked becomes
    // true only for a box with the question icon.
    auto answer = [&asked](QMessageBox::StandardButton button) {
        return [&asked, button](QWidget*) {
            AnswerNextModal(
                [&asked, button](QWidget* modal) {
                    auto* box = static_cast<QMessageBox*>(modal);
                    asked = box->icon() == QMessageBox::Question;
                    box->button(button)->click();
                },
                [](QWidget* modal) { return qobject_cast<QMessageBox*>(modal) != nullptr; });
        };
    };
    // The question comes after the file dialog has closed.
    QTimer::singleShot(0, [&] { answer(QMessageBox::No)(nullptr); });
    // Returns only after the file dialog and the question have been answered, so the checks can
    // follow directly.
    main->SendCommand(cmd::LogOn);
    EXPECT_TRUE(asked);
    EXPECT_FALSE(log->Logging());
    EXPECT_EQ(configHome.Read("today.log"), "yesterday\r\n");

    ChooseLogFile(QString::fromStdString(path.string()));
    QTimer::singleShot(0, [&] { answer(QMessageBox::Yes)(nullptr); });
    main->SendCommand(cmd::LogOn);
    ASSERT_TRUE(log->Logging());
    EXPECT_EQ(main->FindWindow(cmd::LogWindow)->windowTitle().toStdString(),
              "QTX-I Log : " + path.string());
    EXPECT_TRUE(main->Action(cmd::LogOff)->isEnabled());
    doc->WriteLog(">Blank 000000H-00FFFFH\n *** finished ***", true);
    // Each line break becomes CR LF in the file, the added last one included. "before logon" is
    // absent because only text written after LOGON is copied.
    EXPECT_EQ(configHome.Read("today.log"), ">Blank 000000H-00FFFFH\r\n *** finished ***\r\n");
    main->SendCommand(cmd::LogOff);
    EXPECT_FALSE(log->Logging());
    // After LOGOFF the title keeps its " : " with no path behind it, unlike the plain "QTX-I Log"
    // of a window that has never logged.
    EXPECT_EQ(main->FindWindow(cmd::LogWindow)->windowTitle(), "QTX-I Log : ");
    doc->WriteLog("after logoff", true);
    EXPECT_EQ(configHome.Read("today.log"), ">Blank 000000H-00FFFFH\r\n *** finished ***\r\n");
}

TEST_F(LogWindow, ClosingTheWindowWhileLoggingClosesTheFile) {
    CreateMainFrame();
    CLogView* log = OpenLog();
    ASSERT_NE(log, nullptr);
    const auto path = configHome / "closing.log";
    // Calling LogOn directly skips the file dialog and the question.
    ASSERT_TRUE(log->LogOn(path.string()));
    doc->WriteLog("one", true);
    main->FindWindow(cmd::LogWindow)->close();
    QApplication::processEvents();
    doc->WriteLog("two", true); // a new log window; the file is no longer written
    EXPECT_EQ(configHome.Read("closing.log"), "one\r\n");
}

TEST_F(LogWindow, AFullDiskShowsTheWriteFailureOnce) {
    // On Linux this device opens normally but fails writes with "no space left", so LogOn succeeds
    // and the error first appears while logging.
    if (!std::filesystem::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    CreateMainFrame();
    CLogView* log = OpenLog();
    ASSERT_NE(log, nullptr);
    ASSERT_TRUE(log->LogOn("/dev/full"));
    // Each box has to be accepted, or the WriteLog that raised it would not return.
    CModalWatch boxes([](QWidget* modal) {
        EXPECT_EQ(modal->windowTitle(), "Error:");
        static_cast<QMessageBox*>(modal)->accept();
    });
    for (int i = 0; i < 50; ++i)
        doc->WriteLog("line", true);
    // Fifty lines meet a full disk, but only one box appears. Logging stays on and the window
    // still receives all 50 lines.
    EXPECT_EQ(boxes.count, 1);
    EXPECT_TRUE(log->Logging());
    EXPECT_EQ(log->Text().count("line"), 50);
}

TEST_F(LogWindow, LogOnToAFolderFailsWithTheSystemText) {
    CreateMainFrame();
    CLogView* log = OpenLog();
    ASSERT_NE(log, nullptr);
    QString text;
    AnswerNextModal([&text](QWidget* modal) {
        // Title and text are joined with a bar so that one comparison covers both.
        text = modal->windowTitle() + "|" + static_cast<QMessageBox*>(modal)->text();
        static_cast<QMessageBox*>(modal)->accept();
    });
    EXPECT_FALSE(log->LogOn(configHome.Path().string()));
    EXPECT_EQ(text, "Error:|Is a directory");
    EXPECT_FALSE(log->Logging());
    EXPECT_EQ(main->FindWindow(cmd::LogWindow)->windowTitle(), "QTX-I Log");

    // A failed re-open closes the file it had, and leaves the title as it was.
    const std::string first = (configHome.Path() / "first.log").string();
    ASSERT_TRUE(log->LogOn(first));
    const QString title = "QTX-I Log : " + QString::fromStdString(first);
    EXPECT_EQ(main->FindWindow(cmd::LogWindow)->windowTitle(), title);
    AnswerNextModal([](QWidget* modal) { static_cast<QMessageBox*>(modal)->accept(); });
    EXPECT_FALSE(log->LogOn(configHome.Path().string()));
    EXPECT_FALSE(log->Logging());
    // The title still names first.log though no file is open, so Logging() and not the title tells
    // whether text is being copied.
    EXPECT_EQ(main->FindWindow(cmd::LogWindow)->windowTitle(), title);
}

TEST_F(LogWindow, ItsToolBarFollowsTheLogViewWhileAnotherWindowIsActive) {
    StartBox({"kx100.sim"});
    Connect(1);
    CreateMainFrame();
    CLogView* log = OpenLog();
    ASSERT_NE(log, nullptr);
    CChildFrame* frame = main->FindWindow(cmd::LogWindow);
    // Opened after the log window to take the active place from it; the button states below must
    // still come from the log view.
    main->SendCommand(cmd::DumpWindow);
    ASSERT_NE(main->FindWindow(cmd::DumpWindow), nullptr);
    ASSERT_NE(ToolButton(frame, cmd::LogOn), nullptr);
    EXPECT_TRUE(ToolButton(frame, cmd::LogOn)->isEnabled()) << "LOGON is always enabled";
    EXPECT_FALSE(ToolButton(frame, cmd::LogOff)->isEnabled());
    ASSERT_TRUE(log->LogOn((configHome.Path() / "station.log").string()));
    EXPECT_TRUE(ToolButton(frame, cmd::LogOff)->isEnabled());
    // The command has to reach the log view even though the dump window was opened last.
    ToolButton(frame, cmd::LogOff)->trigger();
    EXPECT_FALSE(log->Logging());
    EXPECT_FALSE(ToolButton(frame, cmd::LogOff)->isEnabled());
    EXPECT_TRUE(ToolButton(frame, cmd::LogOn)->isEnabled());
}

TEST_F(LogWindow, PrintsThroughThePrintDialogAndThePreviewShowsThePages) {
    CreateMainFrame();
    const int printing[] = {cmd::PrintSetup, cmd::Print, cmd::PrintPreview};
    // A view that cannot print comes first, so the commands are seen to go from disabled to
    // enabled when the log opens.
    main->SendCommand(cmd::SerialStatusWindow);
    for (int c : printing)
        EXPECT_FALSE(main->Action(c)->isEnabled()) << "a status view prints nothing " << c;
    CLogView* log = OpenLog();
    ASSERT_NE(log, nullptr);
    for (int c : printing)
        EXPECT_TRUE(main->Action(c)->isEnabled()) << c;
    for (int i = 0; i < 300; ++i)
        doc->WriteLog("line " + std::to_string(i), true);

    // Set inside the answer but checked after the command, so the case also fails if no dialog
    // appears.
    bool setupOwned = false;
    AnswerNextModal([&](QWidget* modal) {
        setupOwned = qobject_cast<QPageSetupDialog*>(modal) && modal->parentWidget() == log;
        static_cast<QDialog*>(modal)->reject();
    });
    main->SendCommand(cmd::PrintSetup);
    EXPECT_TRUE(setupOwned);

    int previewPages = 0;
    AnswerNextModal([&](QWidget* modal) {
        ASSERT_NE(qobject_cast<QPrintPreviewDialog*>(modal), nullptr);
        auto* preview = modal->findChild<QPrintPreviewWidget*>();
        ASSERT_NE(preview, nullptr);
        // The preview lays out its pages after it opens, so the count is awaited before it is
        // read.
        EXPECT_TRUE(QTest::qWaitFor([&] { return preview->pageCount() > 0; }));
        previewPages = preview->pageCount();
        static_cast<QDialog*>(modal)->reject();
    });
    main->SendCommand(cmd::PrintPreview);
    EXPECT_GT(previewPages, 1) << "300 lines fill more than a page";

    // Without a print server the dialog prints to a PDF file.
    const QString pdf = QString::fromStdString((configHome / "log.pdf").string());
    AnswerNextModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<QPrintDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        // The path is set in the name field, where the dialog has one, and on the printer, so both
        // agree when the dialog is accepted.
        if (auto* file = dialog->findChild<QLineEdit*>("filename"))
            file->setText(pdf);
        dialog->printer()->setOutputFileName(pdf);
        dialog->accept();
    });
    main->SendCommand(cmd::Print);
    const std::string written = configHome.Read("log.pdf");
    ASSERT_EQ(written.substr(0, 5), "%PDF-");
    // Every page is an object of its own type in the file.
    int pages = 0;
    // The line break in the search text matters: without it "/Type /Pages", the node that groups
    // the pages, would be counted too.
    for (std::size_t at = written.find("/Type /Page\n"); at != std::string::npos;
         at = written.find("/Type /Page\n", at + 1))
        ++pages;
    EXPECT_EQ(pages, previewPages);
}

TEST_F(LogWindow, FindLooksForAReportTextWhileTheLogGrows) {
    CreateMainFrame();
    CLogView* log = OpenLog();
    ASSERT_NE(log, nullptr);
    main->UpdateCommandUI();
    EXPECT_FALSE(main->Action(cmd::EditFind)->isEnabled()) << "an empty log";
    doc->WriteLog(">Blank 000000H-00FFFFH\n Blank defect (03)", true);
    main->UpdateCommandUI();
    ASSERT_TRUE(main->Action(cmd::EditFind)->isEnabled());
    main->SendCommand(cmd::EditFind);
    // The find dialog is not modal: the command returns while it is open, and it is reached as a
    // child of the log view.
    auto* find = log->findChild<CFindDlg*>();
    ASSERT_NE(find, nullptr);
    find->findChild<QLineEdit*>("1152")->setText("defect");
    ASSERT_TRUE(find->FindNext());
    EXPECT_EQ(log->textCursor().selectedText(), "defect");
    doc->WriteLog(">Read 000000H-00FFFFH\n *** finished ***", true);
    // An append that moved the view's own text cursor would drop this selection.
    EXPECT_EQ(log->textCursor().selectedText(), "defect") << "what is appended keeps the find";
}

} // namespace
} // namespace qtx::test
