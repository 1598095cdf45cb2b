// The log window.
#include "ui/logview.h"

#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QScrollBar>
#include <utility>

#include "app/commandrules.h"
#include "ui/finddlg.h"
#include "ui/fixedfont.h"
#include "ui/mainframe.h"
#include "ui/qtuserport.h"
#include "ui/qtxtext.h"

namespace qtx {

namespace {
// Shows the log text in a read-only window and copies it to a file while logging is on. Append
// writes to the file at once but collects the window's text in pending, which Flush inserts later;
// Text and OnCommand call Flush first so that they work on the full text. LogOn and LogOff open
// and close the file and refresh title and commands. The port knows the view from OnInitialUpdate
// until its frame closes or it is destroyed.
const QString kLogTitle = QStringLiteral("QTX-I Log");
}

CLogView::CLogView(CWinQTXDoc& document, CQtUserPort& userPort)
    : CQtxView(document), port(userPort) {
    setObjectName("LogView");
    setReadOnly(true);
    setUndoRedoEnabled(false);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setFont(FixedPitchFont(QFontDatabase::systemFont(QFontDatabase::FixedFont)));
    // Without this the text widget would keep keys such as Ctrl+C for itself even where they are a
    // command's shortcut.
    ReleaseCommandKeys(this);
}

CLogView::~CLogView() {
    // Needed besides OnFrameClosed, because CMainFrame's destructor deletes frames without a close
    // event.
    port.ForgetLogView(this);
}

void CLogView::OnFrameClosed() {
    port.ForgetLogView(this);
    if (file.Logging())
        LogOff();
}

void CLogView::OnInitialUpdate() {
    port.RegisterLogView(this);
    const QString startup = port.TakeStartupLog();
    if (!startup.isEmpty())
        Append(Std8(startup) + "\n");
}

void CLogView::Append(const std::string& text) {
    // Each insertion into the document costs a relayout and a scroll whatever its length, so
    // the appends between two turns of the event loop go in as one.
    if (pending.isEmpty())
        QMetaObject::invokeMethod(this, &CLogView::Flush, Qt::QueuedConnection);
    // Filled after the test above: of three appends in one turn just the first finds pending empty
    // and queues a Flush.
    pending += Qt8(text);
    if (file.Logging()) {
        std::string failure;
        if (!file.Append(text, failure) && !failure.empty())
            Error(failure);
    }
}

void CLogView::Flush() {
    if (pending.isEmpty())
        return;
    // The document's end is the target wherever the user's own cursor stands.
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    // pending is emptied before the insertion runs, so text appended meanwhile queues a Flush of
    // its own.
    cursor.insertText(std::exchange(pending, QString()));
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

QString CLogView::Text() {
    Flush();
    return toPlainText();
}

void CLogView::Error(const std::string& text) {
    port.ShowMessage(text, "Error:", MessageIcon::Error, MessageButtons::Ok);
}

void CLogView::SetLogTitle() {
    if (Frame())
        Frame()->setWindowTitle(kLogTitle + " : " + Qt8(file.Path()));
}

bool CLogView::LogOn(const std::string& path, bool showFailure,
                     const std::filesystem::path& script) {
    std::string failure;
    // The script's path has to be known before Open, the step that could overwrite it.
    file.Guard(script);
    const bool opened = file.Open(path, failure);
    if (opened)
        SetLogTitle();
    else if (showFailure)
        Error(failure);
    if (Frame())
        Frame()->MainFrame().UpdateCommandUI();
    return opened;
}

bool CLogView::LogOff() {
    std::string failure;
    // Read before Close ends the logging; a LogOff with no log open stays without a message.
    const bool wasLogging = file.Logging();
    const bool closed = file.Close(failure);
    if (wasLogging && !closed)
        Error(failure);
    SetLogTitle();
    if (Frame())
        Frame()->MainFrame().UpdateCommandUI();
    return closed;
}

bool CLogView::HandlesCommand(int command) const {
    switch (command) {
    case cmd::LogOn:
    case cmd::LogOff:
    case cmd::EditCopy:
    case cmd::EditFind:
        return true;
    default:
        return CTextPrinting::Handles(command);
    }
}

bool CLogView::CommandEnabled(int command) const {
    if (command == cmd::LogOff)
        return file.Logging();
    if (command == cmd::EditCopy)
        return textCursor().hasSelection();
    // Text still in pending counts, as OnCommand flushes before the search dialog opens.
    if (command == cmd::EditFind)
        return !document()->isEmpty() || !pending.isEmpty();
    return true;
}

void CLogView::OnCommand(int command) {
    Flush(); // copy and print what the file already holds
    switch (command) {
    case cmd::LogOn:
        LogOnCommand();
        break;
    case cmd::LogOff:
        LogOff();
        break;
    case cmd::EditCopy:
        copy();
        break;
    case cmd::EditFind:
        CFindDlg::Show(*this);
        break;
    case cmd::PrintSetup:
    case cmd::Print:
    case cmd::PrintPreview:
        printing.OnCommand(command);
        break;
    default:
        break;
    }
}

void CLogView::LogOnCommand() {
    QFileDialog dialog(this, "QTX-I Log File");
    dialog.setObjectName("logon");
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // An open dialog with AnyFile accepts a name that does not exist yet and asks nothing about
    // one that does, hence the question below. A typed "run" becomes "run.log".
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix("log");
    dialog.setNameFilters({"Log Files (*.log)", "All Files (*)"});
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString path = dialog.selectedFiles().first();
    const QFileInfo info(path);
    // Picking yesterday's log to go on with it must not lose it without a word.
    if (info.isFile() && info.size() > 0 &&
        port.ShowMessage(Std8(path) + " already exists.\nDo you want to replace it?",
                         "QTX-I Log File", MessageIcon::Question,
                         MessageButtons::YesNo) != MessageAnswer::Yes)
        return;
    LogOn(Std8(path));
}

CLogFrame::CLogFrame(CMainFrame& main, CWinQTXDoc& doc, CQtUserPort& port)
    : CChildFrame(
          main, cmd::LogWindow,
          CFrameStyle{133, {cmd::LogOn, cmd::LogOff}, PlacementKey::LogWindow, kLogTitle, false}),
      view(new CLogView(doc, port)) {
    SetView(view, view);
}

void CLogFrame::closeEvent(QCloseEvent* event) {
    // The base class may refuse the close, and then logging goes on.
    CChildFrame::closeEvent(event);
    if (event->isAccepted())
        view->OnFrameClosed();
}

} // namespace qtx
