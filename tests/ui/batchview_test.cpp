// Tests of the script window and the script run at start.
#include <QCheckBox>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenu>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <deque>
#include <sys/stat.h>

#include "app/commandrules.h"
#include "ui/batchframe.h"
#include "ui/batchview.h"
#include "ui/finddlg.h"
#include "ui/logview.h"
#include "ui/scripttoolbar.h"
#include "uifixture.h"

namespace qtx::test {
namespace {

// The script window on the emulated KX-100 with the real runner and interpreter.
class ScriptWindow : public UiOnEmulator {
protected:
    // The box, the connection and the main frame must exist before the window command is sent. If
    // the window is missing, the fatal assertion ends SetUp before view is taken from a null
    // frame, and the test body is not run.
    void SetUp() override {
        StartBox({"kx100.sim"});
        Connect();
        CreateMainFrame();
        main->SendCommand(cmd::ScriptWindow);
        frame = static_cast<CBatchFrame*>(main->FindWindow(cmd::ScriptWindow));
        ASSERT_NE(frame, nullptr);
        view = frame->BatchView();
    }
    void SetScript(const QString& text) {
        // setPlainText also clears the undo history and the modified flag, so a test that needs a
        // changed text types into the view or sets the flag afterwards.
        view->setPlainText(text);
        view->SetCaret(0);
    }
    QString Log() {
        CLogView* log = port.LogView();
        // Before a log view exists the log reads as empty text.
        return log ? log->Text() : QString();
    }
    QString SelectedText() const { return view->textCursor().selectedText(); }
    // Answers the next message box with the button and keeps its caption and text.
    void AnswerBox(QMessageBox::StandardButton button) {
        // This arms one answer ahead of time, because the action that opens the box blocks until
        // it is closed. Call it before that action, once for each box expected. The box must offer
        // the button asked for.
        AnswerNextModal([this, button](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            ASSERT_NE(box, nullptr);
            boxes.push_back(box->windowTitle() + "|" + box->text());
            box->button(button)->click();
        });
    }
    // Sends Stop once the run has let pending messages run n times.
    void StopAfterPumps(int n) {
        // A zero-interval timer fires when the event loop gets to run, so its ticks count how
        // often the running script has let messages through. It has to be started before the run,
        // since sending the run command returns only after the run has ended.
        auto* timer = new QTimer(view);
        QObject::connect(timer, &QTimer::timeout, [this, timer, n, count = 0]() mutable {
            // With n = 25 the first 24 ticks do nothing. The 25th stops the timer before sending
            // Stop, so the command goes out once.
            if (++count == n) {
                timer->stop();
                main->SendCommand(cmd::ScriptStop);
            }
        });
        timer->start(0);
    }

    CBatchFrame* frame = nullptr;
    CBatchView* view = nullptr;
    // Caption and text joined by "|", in the order the boxes came up. Tests address them by index.
    QStringList boxes;
    CTempDir files;
};

TEST_F(ScriptWindow, FilesRoundTripByteForByte) {
    // 2 + 298 = 300 characters, well past the 255 that are run and echoed.
    const std::string longLine = "; " + std::string(298, 'x');
    struct Case {
        const char* name;
        std::string bytes;
        std::string saved;   // what Save writes back unedited (a line end after the last line)
        std::string lineOne; // the bytes the runner gets for line 1
    } cases[] = {
        {"crlf.pbt", "B, 0, FF\r\n" + longLine + "\r\nR\r\n",
         "B, 0, FF\r\n" + longLine + "\r\nR\r\n", longLine},
        {"lf.pbt", "B\n; caf\xC3\xA9\n", "B\r\n; caf\xC3\xA9\r\n", "; caf\xC3\xA9"},
        {"latin1.pbt", "B\r\n; caf\xE9 \xFF\r\nR", "B\r\n; caf\xE9 \xFF\r\nR\r\n",
         "; caf\xE9 \xFF"},
        {"binary.pbt", std::string("A\0B\r\n\x02\x80", 7), std::string("A\0B\r\n\x02\x80\r\n", 9),
         "\x02\x80"},
    };
    // Loading and saving without an edit may change line ends but no other byte. In lf.pbt each \n
    // becomes \r\n, and latin1.pbt gains the line end its last line lacked. The binary case gives
    // its length explicitly because a plain literal would end at the zero byte: 7 bytes go in and
    // 9 come out, the extra two being the final \r\n.
    for (const Case& c : cases) {
        ASSERT_TRUE(view->LoadFile(QString::fromStdString(files.Write(c.name, c.bytes).string())))
            << c.name;
        EXPECT_EQ(view->Line(1), c.lineOne) << c.name;
        EXPECT_EQ(view->CaretLine(), 0u) << c.name;
        EXPECT_FALSE(view->document()->isModified()) << c.name;
        const std::string copy = std::string("copy-") + c.name;
        ASSERT_TRUE(view->SaveFile(QString::fromStdString((files / copy).string()))) << c.name;
        EXPECT_EQ(files.Read(copy), c.saved) << c.name;
    }
    // The long line stays whole in the text but is run and echoed as its first 255 characters.
    ASSERT_TRUE(view->LoadFile(QString::fromStdString(files.Write("long.pbt", longLine).string())));
    EXPECT_EQ(view->Line(0), longLine);
    main->SendCommand(cmd::ScriptStep);
    EXPECT_TRUE(Log().contains(">" + QString::fromStdString(longLine.substr(0, 255)) + "\n"))
        << Log().toStdString();
    // One character more must not appear, which shows that the echo was cut at 255 exactly.
    EXPECT_FALSE(Log().contains(QString::fromStdString(longLine.substr(0, 256))));
}

TEST_F(ScriptWindow, ATextTypedIntoAByteFileThatNoByteHoldsIsSavedAsUtf8) {
    // A lone E9 byte is not valid UTF-8, so this file is held as single bytes until the euro sign
    // is added.
    ASSERT_TRUE(
        view->LoadFile(QString::fromStdString(files.Write("a.pbt", "; \xE9\r\n").string())));
    view->moveCursor(QTextCursor::End);
    view->insertPlainText(QString::fromUtf8("; \xE2\x82\xAC"));
    ASSERT_TRUE(view->Save());
    // The encoding changes for the whole file, not just for the new text: the old E9 becomes C3
    // A9. The typed last line is saved without a line end, unlike the last line of an unedited
    // file.
    EXPECT_EQ(files.Read("a.pbt"), "; \xC3\xA9\r\n; \xE2\x82\xAC");
}

TEST_F(ScriptWindow, FileErrorsShowTheSystemTextAndKeepTheText) {
    SetScript("B, 0, FF");
    // SetScript leaves the text unmodified. Setting the flag by hand lets the test see that
    // neither failed call clears it.
    view->document()->setModified(true);
    AnswerBox(QMessageBox::Ok);
    EXPECT_FALSE(view->LoadFile(QString::fromStdString((files / "missing.pbt").string())));
    AnswerBox(QMessageBox::Ok);
    // The folder "no" does not exist, so saving fails with the same system error as loading the
    // missing file.
    EXPECT_FALSE(view->SaveFile(QString::fromStdString((files / "no" / "such.pbt").string())));
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_EQ(boxes[0], "Error:|No such file or directory");
    EXPECT_EQ(boxes[1], "Error:|No such file or directory");
    EXPECT_EQ(view->toPlainText(), "B, 0, FF");
    EXPECT_TRUE(view->document()->isModified());
    // Two spaces stand before the star because the file name between them is empty.
    EXPECT_EQ(frame->windowTitle(), "Script :  *");
}

TEST_F(ScriptWindow, TheTitleAndTheThreeQuestions) {
    const QString question =
        "QTX-I Script Files|The text is changed. Do you store contents for change?";
    const QString file = QString::fromStdString(files.Write("a.pbt", "B\r\n").string());
    ASSERT_TRUE(view->LoadFile(file));
    EXPECT_EQ(frame->windowTitle(), "Script : " + file);
    // A real key press marks the document as modified, and that puts the star in the title.
    QTest::keyClicks(view, "R");
    EXPECT_EQ(frame->windowTitle(), "Script : " + file + " *");

    // Close: No drops the text.
    AnswerBox(QMessageBox::No);
    main->SendCommand(cmd::ScriptClose);
    EXPECT_EQ(boxes.value(0), question);
    EXPECT_TRUE(view->toPlainText().isEmpty());
    EXPECT_FALSE(view->Named());
    EXPECT_EQ(frame->windowTitle(), "Script : ");

    // Open: Yes saves into the file chosen, then the open dialog comes.
    QTest::keyClicks(view, "V");
    AnswerBox(QMessageBox::Yes);
    // The question's answer waits beside this one: each takes only its own kind.
    AnswerNextModal(
        [&](QWidget* w) { // the save dialog
            EXPECT_EQ(w->windowTitle(), "QTX-I Script Files");
            auto* dialog = static_cast<QFileDialog*>(w);
            // The name is typed without an extension, and the checks below find the file as
            // typed.pbt.
            TypeFileName(dialog, QString::fromStdString((files / "typed").string()));
            // The open dialog follows; until the save dialog has closed it is the one up.
            AnswerNextModal([](QWidget* open) { static_cast<QDialog*>(open)->reject(); },
                            [dialog](QWidget* open) { return open != dialog; });
            // Accepting comes last, since the answer for the open dialog must already be waiting
            // when the save dialog closes.
            static_cast<QDialog*>(dialog)->accept();
        },
        [](QWidget* w) { return qobject_cast<QFileDialog*>(w) != nullptr; });
    main->SendCommand(cmd::ScriptOpen);
    EXPECT_EQ(boxes.value(1), question);
    EXPECT_EQ(files.Read("typed.pbt"), "V");
    EXPECT_EQ(frame->windowTitle(),
              "Script : " + QString::fromStdString((files / "typed.pbt").string()));

    // Closing the window: Yes whose saving fails (a folder took the file's name) keeps the
    // window and the text.
    QTest::keyClicks(view, "X");
    // A folder at the same path makes writing the file fail, which brings the error box after the
    // question.
    std::filesystem::remove(files / "typed.pbt");
    std::filesystem::create_directory(files / "typed.pbt");
    {
        // One close brings two boxes here, so a watch that stays for the whole block answers them
        // instead of a single armed answer.
        CModalWatch answers([&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            boxes.push_back(box->windowTitle() + "|" + box->text());
            // The question has a Yes button and the error box does not, so the same handler
            // presses Yes first and Ok second.
            box->button(box->button(QMessageBox::Yes) ? QMessageBox::Yes : QMessageBox::Ok)
                ->click();
        });
        frame->close();
        QApplication::processEvents();
    }
    // Two boxes from the earlier steps and two from this close.
    ASSERT_EQ(boxes.size(), 4);
    EXPECT_EQ(boxes[2], question);
    EXPECT_TRUE(boxes[3].startsWith("Error:|")) << boxes[3].toStdString();
    EXPECT_EQ(main->FindWindow(cmd::ScriptWindow), frame);
    // No closes it.
    AnswerBox(QMessageBox::No);
    frame->close();
    QApplication::processEvents();
    EXPECT_EQ(main->FindWindow(cmd::ScriptWindow), nullptr);
}

TEST_F(ScriptWindow, AFormReplacesTheSelectionAndSelectsItsTemplate) {
    SetScript("X");
    view->selectAll();
    // Each case gives the command, the device's block flag, the text the form leaves and the part
    // of it that is selected. Forms without bracketed fields, such as "E " and "PAUSE", leave
    // nothing selected.
    struct Case {
        int command;
        int blockSet;
        QString text, selected;
    } cases[] = {
        {32810, 0, "B, [Start Address], [End Address] ", "[Start Address], [End Address] "},
        {32809, 0, "E ", ""},
        {32858, 1, "E, [Block Start Address]", "[Block Start Address]"},
        {32808, 0, "T, [Baudrate], [Byte size], [Parity], [Stop bits], [Default] ",
         "[Baudrate], [Byte size], [Parity], [Stop bits], [Default] "},
        {32864, 0, "PAUSE", ""},
    };
    for (const Case& c : cases) {
        // The flag is set for each case because the erase form with a block address belongs to a
        // device that has the block command.
        doc->device.blockSetCmd = c.blockSet;
        // Selecting everything again makes each form replace the whole "X" and not just be
        // inserted beside it.
        view->selectAll();
        view->OnCommand(c.command);
        EXPECT_EQ(view->toPlainText(), c.text) << c.command;
        EXPECT_EQ(SelectedText(), c.selected) << c.command;
        EXPECT_TRUE(view->hasFocus()) << c.command;
        // A single undo must bring back "X". If the form were a deletion followed by a separate
        // insertion, the text would be empty here.
        view->undo(); // one step
        EXPECT_EQ(view->toPlainText(), "X") << c.command;
    }
    // The tool dialog's button sends its form the same way.
    view->clear();
    frame->BatchView()->Toolbar()->ButtonOf(1059)->click();
    EXPECT_EQ(view->toPlainText(), "F, [Start Address], [End Address], [Data] ");
    EXPECT_EQ(SelectedText(), "[Start Address], [End Address], [Data] ");
    EXPECT_EQ(FormPrompt(32818), "Insert a form of fill command.\nFill command form insertion.");
}

TEST_F(ScriptWindow, FindNextSearchesFromTheSelectionGoesRoundOnceAndKeepsAMiss) {
    main->MdiArea()->setActiveSubWindow(frame);
    main->UpdateCommandUI();
    EXPECT_FALSE(main->Action(cmd::EditFind)->isEnabled()) << "an empty text";
    SetScript("B, 0, FF\nR, 0, FF\n; b is not B\nV, 0, FF\n");
    main->UpdateCommandUI();
    ASSERT_TRUE(main->Action(cmd::EditFind)->isEnabled());
    main->SendCommand(cmd::EditFind);
    auto* find = view->findChild<CFindDlg*>();
    ASSERT_NE(find, nullptr);
    EXPECT_TRUE(find->isVisible());
    EXPECT_FALSE(find->isModal());
    auto* what = find->findChild<QLineEdit*>("1152");
    auto* next = find->findChild<QPushButton*>("1");
    EXPECT_FALSE(next->isEnabled()) << "nothing to find yet";
    QTest::keyClicks(what, "0, FF");
    // The line number is part of the result because the same text is found in several lines.
    const auto selected = [this] {
        const QTextCursor c = view->textCursor();
        return std::pair{c.blockNumber(), c.selectedText()};
    };
    next->click();
    EXPECT_EQ(selected(), std::pair(0, QString("0, FF")));
    next->click();
    EXPECT_EQ(selected(), std::pair(1, QString("0, FF")));
    next->click();
    EXPECT_EQ(selected(), std::pair(3, QString("0, FF")));
    next->click();
    EXPECT_EQ(selected(), std::pair(0, QString("0, FF"))) << "round from the top once";
    // Up, whole words and case.
    find->findChild<QRadioButton*>("1056")->click();
    what->setText("b");
    next->click();
    EXPECT_EQ(selected(), std::pair(0, QString("B")));
    next->click();
    EXPECT_EQ(selected(), std::pair(2, QString("B"))) << "up from the top goes round from the end";
    find->findChild<QCheckBox*>("1041")->click();
    next->click();
    EXPECT_EQ(selected(), std::pair(2, QString("b")));
    // With whole words on, "F" cannot match inside "FF", and the script has no F standing alone.
    find->findChild<QCheckBox*>("1040")->click();
    what->setText("F");
    EXPECT_FALSE(find->FindNext()) << "F is only part of FF";
    EXPECT_EQ(selected(), std::pair(2, QString("b"))) << "a miss keeps the selection";
    // Opened again, the same dialog takes the selection of one line.
    view->SetCaret(1);
    view->Select(1, 0, 1);
    main->SendCommand(cmd::EditFind);
    // The count of one shows that the command brought back the existing dialog and did not create
    // a second.
    EXPECT_EQ(view->findChildren<CFindDlg*>().size(), 1);
    EXPECT_EQ(what->text(), "R");
    find->findChild<QPushButton*>("2")->click();
    EXPECT_FALSE(find->isVisible());
}

TEST_F(ScriptWindow, PrintsTheScriptThroughThePrintDialog) {
    main->MdiArea()->setActiveSubWindow(frame);
    SetScript("B, 0, FF\nP, 0, FF\n");
    main->UpdateCommandUI();
    for (int c : {cmd::PrintSetup, cmd::Print, cmd::PrintPreview})
        EXPECT_TRUE(main->Action(c)->isEnabled()) << c;
    // Without a print server the dialog prints to a PDF file.
    const QString pdf = QString::fromStdString((files / "script.pdf").string());
    bool owned = false;
    AnswerNextModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<QPrintDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        // Noted inside the callback and checked after the command, while the dialog itself may be
        // gone by then.
        owned = dialog->parentWidget() == view;
        if (auto* file = dialog->findChild<QLineEdit*>("filename"))
            file->setText(pdf);
        // The name is also set on the printer, so the output file is known even where the dialog
        // has no such field.
        dialog->printer()->setOutputFileName(pdf);
        dialog->accept();
    });
    main->SendCommand(cmd::Print);
    EXPECT_TRUE(owned);
    // A PDF file starts with these five bytes, so this proves that a document was written without
    // depending on its layout.
    EXPECT_EQ(files.Read("script.pdf").substr(0, 5), "%PDF-");
}

TEST_F(ScriptWindow, TheContextMenuIsGrayedByTheTextAndTheDevice) {
    struct Case {
        const char* name;
        // Puts the device record into the state of the case. The list after it names the command
        // ids that this state must gray.
        std::function<void(CMcuInfo&)> set;
        std::vector<int> grayed;
    } cases[] = {
        {"everything",
         [](CMcuInfo& d) {
             d.eraseCmd = d.blockSetCmd = true;
             d.bootReadCmd = d.bootDownloadCmd = d.exchangeCmd = 1;
         },
         {}},
        {"nothing",
         [](CMcuInfo& d) {
             d.eraseCmd = d.blockSetCmd = false;
             d.bootReadCmd = d.bootDownloadCmd = d.exchangeCmd = 0;
         },
         {32858, 32868, 32869, 32870, 32850, 32851, 32856, 32852}},
        {"no boot",
         [](CMcuInfo& d) {
             d.eraseCmd = d.blockSetCmd = true;
             d.exchangeCmd = 1;
             // Exchange, erase and block commands stay on here, so just the two boot entries may
             // turn gray.
             d.bootReadCmd = d.bootDownloadCmd = 0;
         },
         {32851, 32856}},
    };
    SetScript("B, 0, FF");
    for (const Case& c : cases) {
        c.set(doc->device);
        // The menu is built anew for each case, after the device flags are set. The test owns it
        // and deletes it at the end of the round.
        std::unique_ptr<QMenu> menu(view->CreateContextMenu());
        QStringList order;
        for (QAction* a : menu->findChildren<QAction*>()) {
            // Actions without an object name carry no command id to look up, so they are passed
            // over.
            if (a->objectName().isEmpty())
                continue;
            const int id = a->objectName().toInt();
            const bool grayedByDevice =
                std::find(c.grayed.begin(), c.grayed.end(), id) != c.grayed.end();
            // Undo, Cut, Copy and Paste: nothing done, selected or copied yet.
            const bool grayedByText = id == cmd::EditUndo || id == cmd::EditCut ||
                                      id == cmd::EditCopy || id == cmd::EditPaste;
            // An entry is enabled when neither reason applies. Both directions are checked, so an
            // entry grayed by mistake fails as well.
            EXPECT_EQ(a->isEnabled(), !grayedByDevice && !grayedByText) << c.name << " " << id;
        }
    }
    // An empty text grays Step and Run.
    SetScript("");
    std::unique_ptr<QMenu> menu(view->CreateContextMenu());
    for (const char* id : {"32806", "32827"})
        EXPECT_FALSE(menu->findChild<QAction*>(id)->isEnabled()) << id;
    // The top level is flattened into one string with "-" for a separator, so order, grouping and
    // captions are compared at once.
    QStringList top;
    for (QAction* a : menu->actions())
        top << (a->isSeparator() ? "-" : a->text());
    EXPECT_EQ(top.join(","), "&Undo,-,Cut(&T),Copy(&C),Paste,-,LOGON(&N),LOGOFF(&F),PAUSE(&P),"
                             "Command Format,-,Step,Run(&R)");
}

TEST_F(ScriptWindow, TheToolDialogIsShownOnlyWhileTheViewIsActive) {
    CScriptToolbarDlg* tool = view->Toolbar();
    ASSERT_NE(tool, nullptr);
    EXPECT_EQ(tool->windowTitle(), "Script Window Toolbar");
    EXPECT_TRUE(tool->isVisible());
    main->SendCommand(cmd::LogWindow);
    QApplication::processEvents(); // the focus reaches the log view
    EXPECT_FALSE(tool->isVisible());
    main->SendCommand(cmd::ScriptWindow);
    QApplication::processEvents();
    EXPECT_TRUE(tool->isVisible());
    // A QPointer turns null when its object is deleted, so it can be tested after the window has
    // gone, unlike the plain pointer.
    QPointer<CScriptToolbarDlg> watched(tool);
    frame->close();
    // Deletions requested with deleteLater wait as posted events. Sending them here makes the
    // result visible without a running event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watched.isNull());
}

TEST_F(ScriptWindow, BlankLinesAreEchoedAndSendNothing) {
    // Three line ends make four lines: empty, three spaces, a tab and an empty one after the last
    // line end. The log therefore shows four echoes, with the white space kept.
    SetScript("\n   \n\t\n");
    const std::size_t before = Requests().size();
    main->SendCommand(cmd::ScriptRun);
    EXPECT_EQ(Log(), ">\n>   \n>\t\n>\n");
    EXPECT_EQ(Requests().size(), before);
}

TEST_F(ScriptWindow, AGotoLoopEndsWithStop) {
    SetScript(":LOOP\nGOTO, LOOP\nB, 0, FF");
    // The loop has no end of its own, so the stop must be armed before the run starts.
    StopAfterPumps(25);
    main->SendCommand(cmd::ScriptRun);
    EXPECT_FALSE(view->Running());
    // A lower bound is used because the number of passes within 25 ticks is not fixed.
    EXPECT_GE(Log().count(">GOTO, LOOP"), 5);
    EXPECT_FALSE(Log().contains(">B, 0, FF"));
    EXPECT_TRUE(main->Action(cmd::ScriptRun)->isEnabled());
}

TEST_F(ScriptWindow, DetectModeStopsAtAFailureWithTheCaretOnTheNextLine) {
    SetScript("OPE MODE DETECT\nRESTART\nB, 0, FF\nR, 0, FF");
    AnswerBox(QMessageBox::Ok);
    main->SendCommand(cmd::ScriptRun);
    EXPECT_EQ(boxes.value(0), "Error:|Command is not executed.");
    EXPECT_EQ(view->CaretLine(), 2u);
    // Request "10" is the one the B line causes. None has been sent here, and exactly one follows
    // after the step, so the run really ended before that line.
    EXPECT_EQ(CountRequests("10"), 0);
    EXPECT_TRUE(Log().contains(">RESTART\nCommand is not executed.\n\n")) << Log().toStdString();
    // Step goes on from there.
    main->SendCommand(cmd::ScriptStep);
    EXPECT_EQ(CountRequests("10"), 1);
    EXPECT_EQ(view->CaretLine(), 3u);
}

TEST_F(ScriptWindow, AFailedLogonIsItsLogLineAndErrorWithoutAnotherBox) {
    // The first LOGON fails before DETECT is set and the second after it, so one run covers both
    // modes.
    SetScript("LOGON, /nowhere/first.log\nOPE MODE DETECT\nLOGON, /nowhere/second.log\n");
    QStringList seen;
    // The watch accepts every box that comes up during the run and records it, so an extra box
    // would show as a second entry in the list and not block the test.
    CModalWatch watch([&](QWidget* modal) {
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            seen << box->windowTitle() + "|" + box->text();
            box->accept();
        }
    });
    main->SendCommand(cmd::ScriptRun);
    // DISREGARD: the log line alone; DETECT: the run's one box for the failed line.
    EXPECT_EQ(seen, QStringList{"Error:|Command is not executed."});
    // Both failed lines write the same two log lines, so the pair appears twice although one box
    // was shown.
    EXPECT_EQ(Log().count("Failed in setting of log file.\nCommand is not executed.\n"), 2)
        << Log().toStdString();
}

TEST_F(ScriptWindow, LogonNeverReplacesTheScriptBeingRunWhateverNameLeadsToIt) {
    // The script asks for a log file under a name that leads back to the script itself. Opening
    // that name for writing would overwrite the text being run.
    const std::string script = "LOGON, " + (files / "alias.pbt").string() + "\r\nB, 0, FF\r\n";
    const std::filesystem::path path = files.Write("run.pbt", script);
    // The link gives the file a second path, so comparing the two names as text would not reveal
    // that they are the same file.
    std::filesystem::create_symlink(path, files / "alias.pbt");
    ASSERT_TRUE(view->LoadFile(QString::fromStdString(path.string())));
    main->SendCommand(cmd::ScriptRun);
    // The bytes on disk are compared, so a truncated or appended script would fail here.
    EXPECT_EQ(files.Read("run.pbt"), script);
    EXPECT_TRUE(Log().contains("Failed in setting of log file.\n")) << Log().toStdString();
    // Another file is taken as before.
    SetScript(QString::fromStdString("LOGON, " + (files / "run.log").string()));
    main->SendCommand(cmd::ScriptRun);
    EXPECT_TRUE(port.LogView()->Logging());
}

TEST_F(ScriptWindow, WhileRunningTheCommandsAreDisabledAndTheLineIsSelected) {
    SetScript("B, 0, FF\n  R, 0, FF\nB, 0, FF");
    QStringList seen;
    auto* timer = new QTimer(view);
    QObject::connect(timer, &QTimer::timeout, [&] {
        // The state is taken once, on the first tick that finds the run at the second line.
        // Sampling inside the run is needed because the command returns after everything has been
        // enabled again.
        if (view->Running() && view->CaretLine() == 1 && seen.isEmpty()) {
            for (int id : {cmd::ScriptRun, cmd::ScriptStep, cmd::ScriptRestart, cmd::ScriptOpen,
                           cmd::ScriptClose, cmd::ScriptStop})
                seen << QString("%1=%2").arg(id).arg(main->Action(id)->isEnabled());
            seen << QString::number(view->isReadOnly());
        }
    });
    timer->start(0);
    main->SendCommand(cmd::ScriptRun);
    // The ids stand in the order of the list above: Run, Step, Restart, Open and Close are off,
    // Stop is on, and the last 1 says that the view is read-only.
    EXPECT_EQ(seen.join(","), "32827=0,32806=0,32844=0,32776=0,32777=0,32846=1,1");
    EXPECT_FALSE(view->isReadOnly());
    SetScript("B, 0, FF\n  R, 0, FF");
    view->SetCaret(1);
    main->SendCommand(cmd::ScriptStep);
    // One request comes from the full run and one from this step, which also shows that the
    // leading spaces do not hinder the command.
    EXPECT_EQ(CountRequests("11"), 2);
    EXPECT_EQ(view->CaretLine(), 0u); // Step on the last line goes back to the first
    // The line being run shows selected also while another window has the focus.
    EXPECT_EQ(view->palette().color(QPalette::Inactive, QPalette::Highlight),
              view->palette().color(QPalette::Active, QPalette::Highlight));
}

TEST_F(ScriptWindow, ClosingTheWindowDuringARunStopsItAndAsksAfterwards) {
    SetScript(":LOOP\nGOTO, LOOP");
    // Without this flag the close would have no changed text to ask about.
    view->document()->setModified(true);
    QPointer<CBatchFrame> watched(frame);
    // The timer has no parent because the window, and the view with it, is deleted during the
    // test. It is deleted by hand once the window has gone.
    auto* timer = new QTimer;
    int ticks = 0;
    QObject::connect(timer, &QTimer::timeout, [&] {
        // Just the tenth tick closes, so one close request is made while the loop is running.
        if (++ticks == 10 && watched)
            watched->close();
    });
    timer->start(0);
    QString asked;
    CModalWatch answers([&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        // The suffix records whether the run was still active when the question came. The final
        // comparison expects the bare text and so proves that the run had ended first.
        asked = box->text() + (watched && watched->BatchView()->Running() ? " while running" : "");
        box->button(QMessageBox::No)->click();
    });
    main->SendCommand(cmd::ScriptRun);
    EXPECT_TRUE(watched); // still there while the run returns
    // The window is deleted later from the event loop, so the test keeps that loop going for up to
    // 2000 ms until the pointer is null.
    EXPECT_TRUE(QTest::qWaitFor([&] { return watched.isNull(); }, 2000));
    delete timer;
    EXPECT_TRUE(watched.isNull());
    EXPECT_EQ(asked, "The text is changed. Do you store contents for change?");
}

TEST_F(ScriptWindow, PauseSwallowsInputUntilEnterOrEsc) {
    SetScript("PAUSE\nB, 0, FF\nPAUSE\nR, 0, FF");
    // Keys and clicks reach the pause only: the text stays, no shortcut runs.
    struct Press {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    // One entry for each PAUSE. The first gets a letter and a shortcut that must have no effect,
    // then Enter to go on. The second gets Esc, which ends the run before the R line.
    std::deque<std::vector<Press>> pauses = {{{Qt::Key_A, Qt::NoModifier},
                                              {Qt::Key_S, Qt::ControlModifier | Qt::AltModifier},
                                              {Qt::Key_Return, Qt::NoModifier}},
                                             {{Qt::Key_Escape, Qt::NoModifier}}};
    QTimer keys;
    QObject::connect(&keys, &QTimer::timeout, [&] {
        // Ticks outside a pause do nothing, so the keys are sent when the script is really
        // waiting.
        if (!port.Pausing() || pauses.empty())
            return;
        // A copy is needed because pop_front destroys the front element. Removing it before the
        // keys are sent keeps a later tick from using the same entry twice.
        const std::vector<Press> presses = pauses.front();
        pauses.pop_front();
        QTest::mouseClick(view->viewport(), Qt::LeftButton);
        for (const Press& p : presses)
            QTest::keyClick(view, p.key, p.modifiers);
    });
    keys.start(1);
    // What reaches the editor itself: nothing while the pause waits.
    struct CInputCount : QObject {
        bool eventFilter(QObject*, QEvent* e) override {
            // Adds 1 for a key press or a mouse press and 0 for other events. Returning false lets
            // the event through, so counting does not change what the editor does.
            inputs += e->type() == QEvent::KeyPress || e->type() == QEvent::MouseButtonPress;
            return false;
        }
        int inputs = 0;
    } reached;
    view->installEventFilter(&reached);
    // Mouse clicks go to the viewport and keys to the view, so both are watched by the same
    // counter.
    view->viewport()->installEventFilter(&reached);
    main->SendCommand(cmd::ScriptRun);
    EXPECT_EQ(view->toPlainText(), "PAUSE\nB, 0, FF\nPAUSE\nR, 0, FF");
    // Request "10" belongs to the B line after the first pause and "11" to the R line after the
    // second.
    EXPECT_EQ(CountRequests("10"), 1); // Enter went on
    EXPECT_EQ(CountRequests("11"), 0); // Esc stopped
    EXPECT_EQ(Log().count(" Push Enter key!\n\n"), 2) << Log().toStdString();
    EXPECT_FALSE(port.Pausing());
    EXPECT_EQ(reached.inputs, 0);
    view->removeEventFilter(&reached);
    view->viewport()->removeEventFilter(&reached);
}

TEST_F(ScriptWindow, AStopRequestOfTheProgramEndsAPause) {
    // The wait blocks, so the stop is queued first and delivered when the wait lets events run. It
    // is reported like an Esc press.
    QTimer::singleShot(0, view, [this] { port.RequestStop(); });
    EXPECT_EQ(port.WaitForEnterOrEscape(), PauseKey::Escape);
}

// A fixture without the window already open, because the script has to be named before the window
// is created.
class ScriptOnStart : public UiOnEmulator {};

TEST_F(ScriptOnStart, TheNamedScriptIsLoadedAndRunFromTheTop) {
    StartBox({"kx100.sim"});
    Connect();
    CreateMainFrame();
    CTempDir files;
    const std::filesystem::path script = files.Write("start.pbt", "B, 0, FF\r\nR, 0, FF\r\n");
    // Names the script for the next window. The window command after it creates the view that
    // loads and runs it.
    RunScriptOnStart(script.string());
    main->SendCommand(cmd::ScriptWindow);
    auto* frame = static_cast<CBatchFrame*>(main->FindWindow(cmd::ScriptWindow));
    EXPECT_EQ(frame->windowTitle(), "Script : " + QString::fromStdString(script.string()));
    // The run goes on after the window command has returned, so the test waits up to 5000 ms for
    // the request of the second line. By then the first line must have sent its own request once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return CountRequests("11") == 1; }, 5000));
    EXPECT_EQ(CountRequests("10"), 1);
    // Only once: the next window is empty.
    frame->close();
    // Lets the close finish, so that the next command creates a new window and does not find the
    // old one.
    QApplication::processEvents();
    main->SendCommand(cmd::ScriptWindow);
    frame = static_cast<CBatchFrame*>(main->FindWindow(cmd::ScriptWindow));
    EXPECT_TRUE(frame->BatchView()->toPlainText().isEmpty());
}

} // namespace
} // namespace qtx::test
