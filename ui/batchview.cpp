// The script window: editing, running, the form prompts and the tool bar.
#include "ui/batchview.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCursor>
#include <QFile>
#include <QFontDatabase>
#include <QMdiArea>
#include <QMenu>
#include <QPushButton>
#include <QStringDecoder>
#include <QTextBlock>
#include <QTimer>

#include "app/commandrules.h"
#include "script/scriptfile.h"
#include "ui/childframe.h"
#include "ui/filedialogs.h"
#include "ui/finddlg.h"
#include "ui/fixedfont.h"
#include "ui/logview.h"
#include "ui/mainframe.h"
#include "ui/qtuserport.h"
#include "ui/qtxtext.h"
#include "ui/scripttoolbar.h"

namespace qtx {

namespace {

// Holds a script as editable text, runs it, and inserts ready-made command forms into it. A file's
// bytes become editor text through Decode and go back through Encode, both following the latin1
// flag that LoadFile sets. Execute returns only when the runner does; meanwhile the executing flag
// greys out most commands and the editor is read-only. Menu, context menu and tool dialog all look
// up their forms by command number in one table. A script named at the start is stored by
// RunScriptOnStart, loaded in OnInitialUpdate and run in OnFramePlaced.
constexpr const char* kScriptCaption = "QTX-I Script Files";
constexpr const char* kScriptFilter = "QTX-I Script Files (*.pbt)|*.pbt|All Files (*.*)|*.*||";
constexpr const char* kChangedQuestion = "The text is changed. Do you store contents for change?";

// The tool dialog's Erase button; the menu's Erase item is 32858.
constexpr int kToolErase = 32809;
constexpr int kMenuErase = 32858;

// A form command: its menu text (none for the commands only the tool dialog or nothing
// sends) and the name its prompt gives the command.
struct FormCommand {
    int id;
    const char* menuText;
    const char* promptName;
};

// Searched from the top by id. An id used in contextMenu needs a row with a menu text here, unless
// ContextMenuText names it itself.
constexpr FormCommand formCommands[] = {
    {32807, "Env&ironment Setting", "environment setting"},
    {32808, nullptr, "RS-232C setting"},
    {kToolErase, nullptr, "erase"},
    {kMenuErase, "Erase(&E)", "erase"},
    {32810, "Blank(&B)", "blank"},
    {32811, "Read(&R)", "read"},
    {32812, "Program(&P)", "program"},
    {32813, "Verify(&V)", "verify"},
    {32850, "Block Set(&L)", "block set"},
    {32851, "Boot Read(&Y)", "boot read"},
    {32856, "Boot Download(&N)", "boot download"},
    {32814, "B.P.V Macro(&1)", "B.P.V macro"},
    {32815, "B.P Macro(&2)", "B.P macro"},
    {32816, "P.V Macro(&3)", "P.V macro"},
    {32868, "E.B.P.V Macro(&4)", "E.B.P.V macro"},
    {32869, "E.B.P Macro(&5)", "E.B.P macro"},
    {32870, "E.P.V Macro(&6)", "E.P.V macro"},
    {32817, "Check Sum(&C)", "check sum"},
    {32818, "Fill(&F)", "fill"},
    {32819, "Move(&M)", "move"},
    {32820, "Memory Set(&S)", "memory set"},
    {32821, "Dump(&D)", "dump"},
    {32822, "RAM Clear(&O)", "RAM clear"},
    {32852, "Exchange(&X)", "exchange"},
    {32823, "Download(&D)", "download"},
    {32824, "Upload(&U)", "upload"},
    {32825, "Version(&A)", "version"},
    {32826, "Exit(&Q)", "exit"},
    {32863, "LOGON(&N)", "LOGON"},
    {32862, "LOGOFF(&F)", "LOGOFF"},
    {32864, "PAUSE(&P)", "PAUSE"},
};

const FormCommand* FindFormCommand(int id) {
    for (const FormCommand& f : formCommands)
        if (f.id == id)
            return &f;
    return nullptr;
}

// The catalogue row whose form a form command inserts; the tool dialog's Erase is the menu's.
const Operation* FormOperationOf(int command) {
    // The tool dialog sends 32809 and the menu 32858 for the same form; both are looked up as
    // 32858.
    return FindFormOperation(command == kToolErase ? kMenuErase : command);
}

// Menu 149's popup; 0 is a separator, -1 opens the "Command Format" popup, -2 closes it.
constexpr int kSeparator = 0, kFormatBegin = -1, kFormatEnd = -2;
// Read in order by CreateContextMenu. The popup cannot nest: kFormatEnd goes back to the top menu,
// not to an enclosing one.
constexpr int contextMenu[] = {
    cmd::EditUndo,   kSeparator,    cmd::EditCut, cmd::EditCopy, cmd::EditPaste, kSeparator,
    32863,           32862,         32864,        kFormatBegin,  32807,          kSeparator,
    kMenuErase,      32810,         32811,        32812,         32813,          32850,
    32851,           32856,         32814,        32815,         32816,          32868,
    32869,           32870,         kSeparator,   32817,         32818,          32819,
    32820,           32821,         32822,        32852,         kSeparator,     32823,
    32824,           kSeparator,    32825,        32826,         kFormatEnd,     kSeparator,
    cmd::ScriptStep, cmd::ScriptRun};

const char* ContextMenuText(int id) {
    switch (id) {
    case cmd::EditUndo:
        return "&Undo";
    case cmd::EditCut:
        return "Cut(&T)";
    case cmd::EditCopy:
        return "Copy(&C)";
    case cmd::EditPaste:
        return "Paste";
    case cmd::ScriptStep:
        return "Step";
    case cmd::ScriptRun:
        return "Run(&R)";
    default:
        // The result is used without a null check, so an id that is neither a case above nor a row
        // of formCommands would crash here.
        return FindFormCommand(id)->menuText;
    }
}

bool ValidUtf8(const std::vector<std::string>& lines) {
    // Stateless: a character cut off at the end of one line counts as an error there and is not
    // carried into the next line.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    for (const std::string& line : lines) {
        // The decoder returns a proxy that decodes only when converted to a QString. Without this
        // variable hasError would have nothing to report.
        [[maybe_unused]] QString text = decoder(QByteArrayView(line.data(), line.size()));
        if (decoder.hasError())
            return false;
    }
    return true;
}

// True when each character has a one-byte Latin-1 form: U+00E9 fits, U+20AC does not.
bool FitsLatin1(const QString& text) {
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() <= 0xFF; });
}

std::string& StartScript() {
    static std::string path;
    return path;
}
bool runOnStart = false;

// The remembered arguments of every script window.
CScriptMemory& WindowScriptMemory() {
    static CScriptMemory memory;
    return memory;
}

} // namespace

// Gives two sentences divided by a line feed. For 32810 they are "Insert a form of blank command."
// and "Blank command form insertion."; the tool tips and status tips show only the second. Empty
// for a command without a form.
QString FormPrompt(int command) {
    const FormCommand* form = FindFormCommand(command);
    if (!form)
        return {};
    QString name = QString::fromLatin1(form->promptName);
    QString title = name;
    title[0] = title[0].toUpper();
    return QString("Insert a form of %1 command.\n%2 command form insertion.").arg(name, title);
}

// Only stores the request. The first script view to reach OnInitialUpdate takes it and clears the
// flag, so later windows open without it.
void RunScriptOnStart(const std::string& path) {
    StartScript() = path;
    runOnStart = true;
}

CBatchView::CBatchView(CWinQTXDoc& owner, CQtUserPort& userPort)
    : CQtxView(owner), port(userPort), interpreter(owner, WindowScriptMemory(), *this),
      runner(owner, *this, interpreter, *this) {
    setObjectName("BatchView");
    setFont(FixedPitchFont(QFontDatabase::systemFont(QFontDatabase::FixedFont)));
    setLineWrapMode(QPlainTextEdit::NoWrap);
    // The line being run stays marked while the focus is elsewhere (a menu, a dialog).
    QPalette colours = palette();
    for (QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
        colours.setColor(QPalette::Inactive, role, colours.color(QPalette::Active, role));
    setPalette(colours);
    ReleaseCommandKeys(this);
    connect(document(), &QTextDocument::modificationChanged, this, &CBatchView::UpdateTitle);
    connect(this, &QPlainTextEdit::undoAvailable, this, &CBatchView::UpdateCommands);
    connect(this, &QPlainTextEdit::copyAvailable, this, &CBatchView::UpdateCommands);
    // This signal comes with each edit, but Run, Step, Close and Find depend only on whether there
    // is text at all. The commands are therefore refreshed just when the text becomes empty or
    // stops being so.
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (Empty() != wasEmpty) {
            wasEmpty = !wasEmpty;
            UpdateCommands();
        }
    });
    // Whether Paste is enabled depends on the clipboard, which other programs change too.
    connect(QApplication::clipboard(), &QClipboard::dataChanged, this, &CBatchView::UpdateCommands);
}

CBatchView::~CBatchView() {
    // Null when the tool dialog was never made, which delete ignores.
    delete toolbar.data();
}

// ---- the text as the runner sees it

QString CBatchView::Decode(const std::string& bytes) const {
    // Latin-1 maps each byte to the character of the same number, so a file that is not valid
    // UTF-8 still comes back byte for byte from Encode.
    return latin1 ? QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()))
                  : Qt8(bytes);
}

std::string CBatchView::Encode(const QString& text) const {
    // toLatin1 cannot hold characters above U+00FF; SaveFile leaves the Latin-1 mode before it
    // writes such a text.
    return latin1 ? text.toLatin1().toStdString() : Std8(text);
}

std::size_t CBatchView::LineCount() const {
    // An empty document still has one block, so this is at least 1; Empty is the test for no text.
    return static_cast<std::size_t>(document()->blockCount());
}

std::string CBatchView::Line(std::size_t n) const {
    const QTextBlock block = document()->findBlockByNumber(static_cast<int>(n));
    // A line past the end reads the same as an empty one; only LineCount tells them apart.
    return block.isValid() ? Encode(block.text()) : std::string();
}

std::size_t CBatchView::CaretLine() const {
    return static_cast<std::size_t>(
        document()->findBlock(textCursor().selectionStart()).blockNumber());
}

void CBatchView::SetCaret(std::size_t n) {
    QTextCursor cursor(document());
    const QTextBlock block = document()->findBlockByNumber(static_cast<int>(n));
    if (block.isValid())
        cursor.setPosition(block.position());
    else
        cursor.movePosition(QTextCursor::End);
    // A line number past the last one puts the caret at the end of the text.
    setTextCursor(cursor);
    ensureCursorVisible();
}

void CBatchView::Select(std::size_t n, std::size_t column, std::size_t length) {
    const QTextBlock block = document()->findBlockByNumber(static_cast<int>(n));
    if (!block.isValid())
        return;
    // The runner counts bytes of the line; the editor counts characters.
    const std::string line = Encode(block.text());
    // In the UTF-8 line "é=1" the "1" is at byte 3, as "é" takes two bytes. The first 3 bytes
    // decode to 2 characters, so the selection starts at character 2. column must not exceed the
    // line's byte count, or substr throws; a length that is too large is cut at the line's end.
    const int from = static_cast<int>(Decode(line.substr(0, column)).size());
    const int count = static_cast<int>(Decode(line.substr(column, length)).size());
    QTextCursor cursor(document());
    cursor.setPosition(block.position() + from);
    cursor.setPosition(block.position() + from + count, QTextCursor::KeepAnchor);
    setTextCursor(cursor);
    ensureCursorVisible();
}

// ---- commands

bool CBatchView::HandlesCommand(int command) const {
    switch (command) {
    case cmd::ScriptOpen:
    case cmd::ScriptClose:
    case cmd::ScriptRun:
    case cmd::ScriptStep:
    case cmd::ScriptRestart:
    case cmd::ScriptStop:
    case cmd::FileSave:
    case cmd::EditUndo:
    case cmd::EditCut:
    case cmd::EditCopy:
    case cmd::EditPaste:
    case cmd::EditFind:
        return true;
    default:
        return CTextPrinting::Handles(command) || FindFormCommand(command) != nullptr;
    }
}

bool CBatchView::CommandEnabled(int command) const {
    switch (command) {
    case cmd::ScriptStep:
    case cmd::ScriptRun:
    case cmd::ScriptClose:
        // Each answer depends on executing, on the text or on the device, so a change of one of
        // these has to be followed by UpdateCommands or UpdateToolbar.
        return !executing && !Empty();
    case cmd::ScriptRestart:
    case cmd::ScriptOpen:
        return !executing;
    case cmd::ScriptStop:
    case cmd::FileSave:
        // Both stay available during a run: Stop has to reach the runner then, and saving does not
        // alter the text.
        return true;
    case cmd::EditUndo:
        return !executing && document()->isUndoAvailable();
    case cmd::EditCut:
        return !executing && textCursor().hasSelection();
    case cmd::EditCopy:
        return textCursor().hasSelection();
    case cmd::EditPaste:
        return !executing && canPaste();
    case cmd::EditFind:
        // A find moves the caret, where a run goes on.
        return !executing && !Empty();
    default:
        return CTextPrinting::Handles(command) || FormEnabled(command);
    }
}

void CBatchView::OnCommand(int command) {
    switch (command) {
    case cmd::ScriptStep:
    case cmd::ScriptRun:
    case cmd::ScriptRestart:
        Execute(command);
        break;
    case cmd::ScriptStop:
        runner.Stop();
        break;
    case cmd::ScriptOpen:
        if (!executing)
            Open();
        break;
    case cmd::ScriptClose:
        if (!executing)
            CloseText();
        break;
    case cmd::FileSave:
        Save();
        break;
    case cmd::EditUndo:
        undo();
        break;
    case cmd::EditCut:
        cut();
        break;
    case cmd::EditCopy:
        copy();
        break;
    case cmd::EditPaste:
        paste();
        break;
    case cmd::EditFind:
        if (!executing)
            CFindDlg::Show(*this);
        break;
    default:
        if (CTextPrinting::Handles(command))
            printing.OnCommand(command);
        else
            InsertForm(command);
        break;
    }
}

void CBatchView::Execute(int command) {
    // Events are handled while the lines run, so a second Run can arrive before the first has
    // returned; it is dropped here.
    if (executing || !Frame())
        return;
    CMainFrame& main = Frame()->MainFrame();
    // A close of the program or of this window waits until the lines have returned.
    CMainFrame::CBusy busy(main);
    executing = true;
    setReadOnly(true); // the lines being run stay as they are
    UpdateCommands();
    if (command == cmd::ScriptStep)
        runner.Step();
    else if (command == cmd::ScriptRun)
        runner.Run();
    else
        runner.Restart();
    setReadOnly(false);
    executing = false;
    // Has to follow the reset of executing, which CommandEnabled and FormEnabled read.
    UpdateCommands();
    // The close is left to the event loop, so that this function has returned and busy is released
    // before the frame goes. The flag is cleared at once, and the QPointer covers a frame that is
    // destroyed in the meantime.
    if (std::exchange(closeAfterRun, false))
        QTimer::singleShot(0, Frame(), [frame = QPointer<CChildFrame>(Frame())] {
            if (frame)
                frame->close();
        });
}

// ---- command forms

std::optional<CommandForm> CBatchView::FormOf(int command) const {
    const Operation* operation = FormOperationOf(command);
    if (!operation)
        return std::nullopt;
    // The form depends on the chosen device, so the same command can give another text after a
    // device change.
    return FormOn(*operation, doc.device);
}

bool CBatchView::FormEnabled(int command) const {
    const Operation* operation = FormOperationOf(command);
    return !executing && operation && FormAvailable(*operation, doc.device);
}

void CBatchView::InsertForm(int command) {
    const std::optional<CommandForm> form = FormOf(command);
    if (!form || executing)
        return;
    const QString text = QString::fromLatin1(form->command.data(), form->command.size());
    const QString argument =
        QString::fromLatin1(form->argumentTemplate.data(), form->argumentTemplate.size());
    QTextCursor cursor = textCursor();
    cursor.beginEditBlock(); // one step to undo
    // Replaces the current selection, if there is one.
    cursor.insertText(text + argument);
    cursor.endEditBlock();
    // Leaves the argument selected so that typing replaces it. A 4-character command with a
    // 6-character argument inserted at 10 ends at 20: the anchor stays at 20 and the caret goes
    // back to 14.
    if (!argument.isEmpty())
        cursor.setPosition(cursor.position() - argument.size(), QTextCursor::KeepAnchor);
    setTextCursor(cursor);
    // A form chosen in the tool dialog leaves the focus there; typing should go on in the text.
    setFocus();
}

// ---- files

bool CBatchView::AskToSave() {
    // True means that the caller may drop the text: it is unchanged, the answer was not Yes, or
    // the save succeeded.
    if (!document()->isModified())
        return true;
    const MessageAnswer answer = port.ShowMessage(kChangedQuestion, kScriptCaption,
                                                  MessageIcon::Question, MessageButtons::YesNo);
    // A text that Yes asked to keep is never dropped unsaved.
    return answer != MessageAnswer::Yes || Save();
}

void CBatchView::Open() {
    if (!AskToSave())
        return;
    const QString file = AskOpenFile(this, kScriptCaption, kScriptFilter);
    if (!file.isEmpty())
        LoadFile(file);
}

bool CBatchView::LoadFile(const QString& file, bool nameInError) {
    CWaitCursor wait;
    std::vector<std::string> lines;
    std::string error;
    // Nothing of the view has changed up to here, so a file that cannot be read leaves the old
    // text, path and title in place.
    if (!LoadScriptFile(QFile::encodeName(file).toStdString(), lines, error)) {
        // The start's script was named on a command line, not picked in a dialog just now.
        if (nameInError)
            error = Std8(file) + "\n" + error;
        port.ShowMessage(error, "Error:", MessageIcon::Error, MessageButtons::Ok);
        return false;
    }
    // Set before the loop below, because Decode reads it. One bad line switches the whole file to
    // Latin-1.
    latin1 = !ValidUtf8(lines);
    QString text;
    for (std::size_t n = 0; n < lines.size(); ++n) {
        // Line feeds go between lines only: "a" and "b" become two blocks, while one after the
        // last line would add an empty third.
        if (n > 0)
            text += '\n';
        text += Decode(lines[n]);
    }
    setPlainText(text);
    document()->setModified(false);
    SetCaret(0);
    path = file;
    named = true;
    // modificationChanged comes only when the flag really changes, and before path is set, so the
    // new name needs its own update.
    UpdateTitle();
    return true;
}

bool CBatchView::SaveFile(const QString& file) {
    // A character typed into a byte-for-byte text that no byte can hold makes it UTF-8.
    if (latin1 && !FitsLatin1(toPlainText()))
        latin1 = false;
    // A failed write keeps the modified mark and the old path, so the question about saving still
    // comes before the text is dropped.
    if (!SaveScript(QFile::encodeName(file).toStdString(), *this))
        return false;
    document()->setModified(false);
    path = file;
    named = true;
    UpdateTitle();
    return true;
}

bool CBatchView::Save() {
    QString file = path;
    // Only a text without a path asks for a name. Cancelling that dialog gives an empty name and
    // counts as not saved.
    if (file.isEmpty())
        file = AskSaveFile(this, kScriptCaption, kScriptFilter, {}, "pbt");
    return !file.isEmpty() && SaveFile(file);
}

void CBatchView::CloseText() {
    if (!AskToSave())
        return;
    clear();
    document()->setModified(false);
    path.clear();
    named = false;
    // The next text typed into the empty window is UTF-8, whatever the closed file was.
    latin1 = false;
    UpdateTitle();
}

void CBatchView::CloseAfterRun() {
    // Meant for a running script: only the end of Execute takes this flag back, so setting it
    // while idle would close the window after the next run.
    closeAfterRun = true;
    runner.Stop();
    // Stop alone may not reach a script that sits in Pause waiting for a key on this port.
    port.EndPause();
}

// ---- title, tool dialog, first display

QString CBatchView::TitleText() const {
    return path + (document()->isModified() ? " *" : "");
}

void CBatchView::UpdateTitle() {
    if (Frame())
        Frame()->SetTitle(TitleText());
}

void CBatchView::UpdateCommands() {
    if (Frame())
        Frame()->MainFrame().UpdateCommandUI();
    UpdateToolbar();
}

void CBatchView::UpdateToolbar() {
    if (!toolbar)
        return;
    // The buttons follow the form rules of the menu: all are off during a run, otherwise only
    // those with a form for the device are on.
    for (const CScriptToolbarDlg::Button& b : CScriptToolbarDlg::Buttons())
        toolbar->ButtonOf(b.id)->setEnabled(FormEnabled(b.command));
}

void CBatchView::CreateToolbar() {
    toolbar = new CScriptToolbarDlg(this, [this](int command) { InsertForm(command); });
    for (const CScriptToolbarDlg::Button& b : CScriptToolbarDlg::Buttons()) {
        const QString prompt = FormPrompt(b.command);
        // Keeps the part after the line feed. Without one, indexOf gives -1 and mid(0) returns the
        // whole text, here an empty one.
        toolbar->ButtonOf(b.id)->setToolTip(prompt.mid(prompt.indexOf('\n') + 1));
    }
    toolbar->PlaceAt(QCursor::pos());
    UpdateToolbar();
    // Needs a frame; OnInitialUpdate checks for it before the call.
    QMdiArea* mdi = Frame()->MainFrame().MdiArea();
    // The tool dialog is there while this view is the active one, also while another
    // program has the activation (the area forgets its active window then, not its current).
    const auto follow = [this, mdi] {
        active = Frame() && mdi->currentSubWindow() == Frame();
        if (toolbar)
            toolbar->setVisible(active);
    };
    // With this view as its context, the connection ends when the view is destroyed.
    connect(mdi, &QMdiArea::subWindowActivated, this, follow);
    // Called once by hand, as the window may have been activated before the connection was made.
    follow();
}

void CBatchView::OnInitialUpdate() {
    if (!toolbar && Frame())
        CreateToolbar();
    SetCaret(0);
    UpdateTitle();
    // The exchange lets one window only take the start's script. The run is requested only if the
    // file loaded.
    if (std::exchange(runOnStart, false))
        restartWhenPlaced =
            LoadFile(QFile::decodeName(QByteArray::fromStdString(StartScript())), true);
}

void CBatchView::OnFramePlaced() {
    // The start's script runs here, before the stored windows reopen and the log window opens.
    if (std::exchange(restartWhenPlaced, false))
        Execute(cmd::ScriptRestart);
}

// Which forms exist depends on the device. The context menu needs no update here, as it is built
// anew for each click.
void CBatchView::OnUpdate(int hint) {
    if (hint == kHintDeviceChanged)
        UpdateToolbar();
}

// ---- context menu

QMenu* CBatchView::CreateContextMenu() {
    auto* menu = new QMenu("Context Menu for Batch Window", this);
    menu->setObjectName("149");
    QMenu* current = menu;
    for (int id : contextMenu) {
        if (id == kSeparator) {
            current->addSeparator();
        } else if (id == kFormatBegin) {
            current = menu->addMenu("Command Format");
        } else if (id == kFormatEnd) {
            current = menu;
        } else {
            QAction* action = current->addAction(QString::fromLatin1(ContextMenuText(id)));
            action->setObjectName(QString::number(id));
            if (const QString prompt = FormPrompt(id); !prompt.isEmpty())
                action->setStatusTip(prompt.mid(prompt.indexOf('\n') + 1));
            // Fixed at this moment; InsertForm and Execute check again when the item is chosen.
            action->setEnabled(CommandEnabled(id));
            connect(action, &QAction::triggered, this, [this, id] {
                if (id == cmd::ScriptStep || id == cmd::ScriptRun)
                    Execute(id);
                else
                    OnCommand(id);
            });
        }
    }
    return menu;
}

void CBatchView::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = CreateContextMenu();
    // popup returns at once, so the menu must delete itself on closing; otherwise each right click
    // would leave one more child of the view.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

// ---- what the script asks of the window

PauseKey CBatchView::Pause() {
    return port.WaitForEnterOrEscape();
}

void CBatchView::CloseMainWindow() {
    if (QWidget* main = port.MainWindow())
        main->close(); // waits for the run by itself
}

bool CBatchView::QuitRequested() {
    return port.QuitRequested();
}

bool CBatchView::LogOn(const std::string& file, std::string&) {
    // The log view is asked for again below, because opening the window may have supplied it.
    if (!port.LogView() && port.openLogWindow)
        port.openLogWindow();
    // The script's failure is its log line and its error, not another box.
    return port.LogView() && port.LogView()->LogOn(file, false, Std8(path));
}

bool CBatchView::LogOff() {
    CLogView* log = port.LogView();
    // False tells the script that there was no log to end.
    if (!log || !log->Logging())
        return false;
    log->LogOff();
    return true;
}

} // namespace qtx
