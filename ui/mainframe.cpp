// The main window: menus, tool bars, status bar and the child windows.
#include "ui/mainframe.h"

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMenuBar>
#include <QPointer>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <set>
#include <vector>

#include "app/commandrules.h"
#include "ui/childframe.h"
#include "ui/commandtable.h"
#include "ui/icons.h"
#include "ui/lockkeys.h"
#include "ui/placement.h"
#include "ui/qtuserport.h"
#include "ui/qtxtext.h"
#include "ui/view.h"

namespace qtx {

namespace {

// Builds the main window from the command table and routes commands to the view, window or
// application function that carries them out. Menu, tool bar and key presses end in OnCommand,
// which holds a CBusy while it runs and then refreshes the actions through UpdateCommandUI. Child
// windows come from factories registered by kind, and openWindows keeps their opening order for
// the stored profile. A close requested during a command or job is put off: DeferClose queues it,
// the port's Idle signal follows when the work is done, and RunDeferredCloses carries it out.
constexpr const char* kToolBarStateKey = "ToolBarState";
// The status bar's lock panes, left to right.
constexpr const char* kLockWords[] = {"KANA", "CAP", "NUM", "SCRL"};

// Commands that only the active view can carry out.
const std::set<int> viewCommands = {
    cmd::FileNew,    cmd::FileOpen,     cmd::FileSave,      cmd::PrintSetup,
    cmd::Print,      cmd::PrintPreview, cmd::EditUndo,      cmd::EditCut,
    cmd::EditCopy,   cmd::EditPaste,    cmd::EditFind,      cmd::DumpAddressSetting,
    cmd::SetRamData, cmd::DumpByte,     cmd::DumpWord,      cmd::DumpDoubleWord,
    cmd::LogOn,      cmd::LogOff,       cmd::ScriptOpen,    cmd::ScriptClose,
    cmd::ScriptRun,  cmd::ScriptStep,   cmd::ScriptRestart, cmd::ScriptStop};

// The commands of the script window's own tool bar: they reach its view also while another
// window is active (the log window that a run opens, for one).
const std::set<int> scriptCommands = {cmd::ScriptOpen, cmd::ScriptClose,   cmd::ScriptRun,
                                      cmd::ScriptStep, cmd::ScriptRestart, cmd::ScriptStop};

constexpr int windowCommands[] = {cmd::DeviceStatusWindow, cmd::SerialStatusWindow, cmd::LogWindow,
                                  cmd::DumpWindow, cmd::ScriptWindow};

// A prompt may hold a long text, a line feed and a short one; the part behind the first line feed
// is returned, so "Opens a log\nOpen" gives "Open". Without a line feed the whole prompt is used.
QString ShortPrompt(const char* prompt) {
    const QString text = QString::fromLatin1(prompt);
    const qsizetype cut = text.indexOf('\n');
    return cut < 0 ? text : text.mid(cut + 1);
}

// Qt offers a key to the focused widget as a ShortcutOverride before it tries shortcuts, and an
// editor that accepts it gets the key as input. The filter ignores the event and returns true, so
// the editor does not see that offer and the shortcut fires. The key set is read from Commands()
// once, at first use, and one filter serves all editors.
class CCommandKeyFilter : public QObject {
public:
    static CCommandKeyFilter& Instance() {
        static CCommandKeyFilter filter;
        return filter;
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::ShortcutOverride) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (keys.count(QKeySequence(key->keyCombination()))) {
                event->ignore(); // the shortcut goes to the command
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    CCommandKeyFilter() {
        for (const CCommandInfo& c : Commands())
            if (*c.key)
                keys.insert(QKeySequence(c.key));
    }
    std::set<QKeySequence> keys;
};

} // namespace

// Turns the stored window numbers into kinds to reopen, keeping their order and dropping numbers
// that are no window command as well as repeats: log, file open, log, dump becomes log, dump.
std::vector<int> ReplayableWindows(const std::vector<int>& stored) {
    std::vector<int> kinds;
    for (int number : stored) {
        const int kind = MenuCommandOf(number);
        const bool window = std::find(std::begin(windowCommands), std::end(windowCommands), kind) !=
                            std::end(windowCommands);
        // A second 32796 would toggle the dump window closed again.
        if (window && std::find(kinds.begin(), kinds.end(), kind) == kinds.end())
            kinds.push_back(kind);
    }
    return kinds;
}

void ReleaseCommandKeys(QWidget* editor) {
    editor->installEventFilter(&CCommandKeyFilter::Instance());
}

// Commands nest when one sends another: the depth goes 1, 2, 1, 0, and the port is told at 0
// alone, when the outermost one ends.
CMainFrame::CBusy::CBusy(CMainFrame& mainFrame) : frame(mainFrame) {
    ++frame.busyDepth;
}

CMainFrame::CBusy::~CBusy() {
    if (--frame.busyDepth == 0)
        frame.port.NotifyIdle();
}

CMainFrame::CMainFrame(CWinQTXDoc& document, CQtUserPort& userPort)
    : doc(document), port(userPort), mdi(new QMdiArea(this)) {
    setObjectName("MainWindow");
    setWindowTitle(kApplicationTitle);
    mdi->setObjectName("mdi");
    setCentralWidget(mdi);
    // The actions come first, because menus and tool bar look them up by number.
    CreateActions();
    CreateMenus();
    CreateToolBar();
    CreateStatusBar();
    connect(mdi, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* active) {
        QString title = kApplicationTitle;
        if (active && active->isMaximized())
            title += " - " + active->windowTitle();
        setWindowTitle(title);
        UpdateCommandUI();
    });
    // A close that waited for a command or a job is carried out once both have returned.
    connect(&port, &CQtUserPort::Idle, this, [this] {
        // The timer lets the command that has just ended leave the stack before a close destroys
        // the window it ran in.
        if (!deferredCloses.empty())
            QTimer::singleShot(0, this, &CMainFrame::RunDeferredCloses);
    });
    doc.AddObserver(this);
    port.SetMainWindow(this);
    port.openLogWindow = [this] { SendCommand(cmd::LogWindow); };
    UpdateCommandUI();
}

CMainFrame::~CMainFrame() {
    // From here on UpdateCommandUI returns at once and FrameDestroyed starts no timer, should
    // deleting the frames lead to them.
    closing = true;
    doc.RemoveObserver(this);
    // The children go first: their views leave the document before the frame does.
    // Every frame, also one the area no longer lists: a frame left to QWidget's own
    // clean-up would call back into a main frame that is no longer one.
    const QList<CChildFrame*> frames = findChildren<CChildFrame*>();
    // Deleting one frame may take another with it; its QPointer is then null, and deleting null
    // does nothing.
    std::vector<QPointer<CChildFrame>> guarded(frames.begin(), frames.end());
    for (QPointer<CChildFrame>& frame : guarded)
        delete frame.data();
    if (port.MainWindow() == this) {
        port.SetMainWindow(nullptr);
        port.openLogWindow = nullptr;
    }
}

// Fills the actions map with two sets: one action per entry of Commands(), with text and key, and
// one per tool bar button under the button's own number. Later code indexes the map with
// operator[], so the numbers in windowCommands and ToolDumpWindow have to be in those tables, or a
// null pointer is dereferenced.
void CMainFrame::CreateActions() {
    for (const CCommandInfo& info : Commands()) {
        auto* action = new QAction(QString::fromLatin1(info.text), this);
        action->setData(info.id);
        action->setObjectName(QString::number(info.id));
        if (*info.key)
            action->setShortcut(QKeySequence(info.key));
        action->setStatusTip(ShortPrompt(info.prompt));
        action->setToolTip(ShortPrompt(info.prompt));
        action->setIcon(DeferredIcon(info.icon, info.themeIcon));
        action->setIconVisibleInMenu(false);
        connect(action, &QAction::triggered, this, [this, id = info.id] { OnCommand(id); });
        addAction(action); // keys work wherever the main window has the focus
        actions[info.id] = action;
    }
    for (int id : windowCommands)
        actions[id]->setCheckable(true);
    for (int id : {cmd::DumpByte, cmd::DumpWord, cmd::DumpDoubleWord})
        actions[id]->setCheckable(true);
    for (int toolId : qtx::MainToolBar()) {
        if (toolId == 0)
            continue;
        const CCommandInfo* info = FindCommand(MenuCommandOf(toolId));
        auto* action = new QAction(ShortPrompt(info->prompt), this);
        action->setData(toolId);
        action->setObjectName(QString::number(toolId));
        action->setStatusTip(ShortPrompt(info->prompt));
        action->setToolTip(ShortPrompt(info->prompt));
        action->setIcon(DeferredIcon(info->icon, info->themeIcon));
        connect(action, &QAction::triggered, this, [this, toolId] { OnCommand(toolId); });
        actions[toolId] = action;
    }
    actions[cmd::ToolDumpWindow]->setCheckable(true);
}

void CMainFrame::CreateMenus() {
    const std::pair<MenuGroup, const char*> groups[] = {
        {MenuGroup::File, "File(&F)"},     {MenuGroup::Edit, "Edit(&E)"},
        {MenuGroup::Device, "Device(&C)"}, {MenuGroup::Macro, "Macro(&M)"},
        {MenuGroup::Ram, "RAM(&R)"},       {MenuGroup::Window, "Window(&W)"},
        {MenuGroup::Help, "Help(&H)"}};
    for (auto [group, title] : groups) {
        QMenu* menu = menuBar()->addMenu(QString::fromLatin1(title));
        connect(menu, &QMenu::aboutToShow, this, &CMainFrame::UpdateCommandUI);
        for (const CCommandInfo& info : Commands()) {
            if (info.menu != group)
                continue;
            if (info.id == cmd::FileSave || info.id == cmd::PrintSetup || info.id == cmd::Exit ||
                info.id == cmd::BootRead || info.id == cmd::ChecksumRead ||
                info.id == cmd::MacroEBPV || info.id == cmd::BatchMacro ||
                info.id == cmd::DumpRange || info.id == cmd::EditCut || info.id == cmd::EditFind)
                menu->addSeparator();
            menu->addAction(actions[info.id]);
        }
        if (group == MenuGroup::Window) {
            menu->addSeparator();
            menu->addAction("Cascade(&C)", mdi, &QMdiArea::cascadeSubWindows);
            menu->addAction("Tile(&T)", mdi, &QMdiArea::tileSubWindows);
        }
    }
}

void CMainFrame::CreateToolBar() {
    toolBar = addToolBar("Tool Bar");
    // saveState and restoreState recognise a tool bar by its object name; with another name a
    // stored position is no longer applied.
    toolBar->setObjectName("194");
    toolBar->setAllowedAreas(Qt::AllToolBarAreas);
    toolBar->setIconSize(QSize(16, 16) * 1.5);
    for (int id : qtx::MainToolBar()) {
        if (id == 0)
            toolBar->addSeparator();
        else
            toolBar->addAction(actions[id]);
    }
}

void CMainFrame::CreateStatusBar() {
    messagePane = new QLabel("Ready", this);
    messagePane->setObjectName("message");
    messagePane->setTextFormat(Qt::PlainText);
    statusBar()->addWidget(messagePane, 1);
    for (std::size_t i = 0; i < std::size(kLockWords); ++i) {
        auto* pane = new QLabel(this);
        pane->setObjectName(kLockWords[i]);
        pane->setAlignment(Qt::AlignCenter);
        pane->setMinimumWidth(pane->fontMetrics().horizontalAdvance(kLockWords[i]) + 8);
        pane->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        statusBar()->addPermanentWidget(pane);
        lockPanes[i] = pane;
    }
    // The panes exist by now; eventFilter writes to all four, so it is installed after them.
    UpdateLockPanes();
    // A lock key pressed here, or one changed while another program had the input.
    qApp->installEventFilter(this);
}

void CMainFrame::UpdateLockPanes() {
    const std::optional<CLockStates> states = QueryLockStates();
    const bool on[] = {states && states->kana, states && states->caps, states && states->num,
                       states && states->scroll};
    for (std::size_t i = 0; i < std::size(kLockWords); ++i)
        lockPanes[i]->setText(on[i] ? kLockWords[i] : "");
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ApplicationActivate) {
        UpdateLockPanes();
    } else if (event->type() == QEvent::KeyRelease && watched->isWidgetType()) {
        switch (static_cast<QKeyEvent*>(event)->key()) {
        case Qt::Key_CapsLock:
        case Qt::Key_NumLock:
        case Qt::Key_ScrollLock:
        case Qt::Key_Kana_Lock:
        case Qt::Key_Kana_Shift:
            UpdateLockPanes();
            break;
        default:
            break;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

// Looks up with find, since operator[] would add a null action for an unknown number, and
// UpdateCommandUI goes through the whole map.
QAction* CMainFrame::Action(int command) const {
    auto it = actions.find(command);
    return it == actions.end() ? nullptr : it->second;
}

void CMainFrame::RegisterWindowKind(int command, FrameFactory factory) {
    kinds.emplace_back(command, std::move(factory));
}

CQtxView* CMainFrame::ActiveView() const {
    auto* frame = dynamic_cast<CChildFrame*>(mdi->activeSubWindow());
    return frame ? frame->View() : nullptr;
}

// The active view comes first. With the log window in front, a script command it does not handle
// goes to the script window's view. With no script window open the active view is returned all the
// same, or null, so callers have to test HandlesCommand again.
CQtxView* CMainFrame::CommandView(int menuCommand) const {
    CQtxView* view = ActiveView();
    if ((!view || !view->HandlesCommand(menuCommand)) && scriptCommands.count(menuCommand))
        if (CChildFrame* script = FindWindow(cmd::ScriptWindow))
            return script->View();
    return view;
}

void CMainFrame::SendCommand(int command) {
    OnCommand(command);
}

void CMainFrame::OnCommand(int command) {
    CBusy busy(*this);
    const int menuCommand = MenuCommandOf(command);
    // SendCommand comes here without passing through the action, so a disabled command is refused
    // here too. A number without an action goes on.
    if (QAction* action = Action(command); action && !action->isEnabled())
        return;
    if (viewCommands.count(menuCommand)) {
        CQtxView* view = CommandView(menuCommand);
        if (view && view->HandlesCommand(menuCommand))
            view->OnCommand(menuCommand);
    } else if (menuCommand == cmd::DumpWindow) {
        // The dump command toggles its window. It is one of windowCommands too, so this branch has
        // to come before the general one, which would merely activate.
        if (CChildFrame* dump = FindWindow(cmd::DumpWindow))
            dump->close();
        else
            OpenWindow(cmd::DumpWindow);
    } else if (std::find(std::begin(windowCommands), std::end(windowCommands), menuCommand) !=
               std::end(windowCommands)) {
        ActivateOrOpen(menuCommand);
    } else if (menuCommand == cmd::Exit) {
        // busy still counts here, so closeEvent refuses at first and queues the window through
        // DeferClose; the real close follows from RunDeferredCloses once OnCommand has returned.
        close();
    } else if (applicationCommand) {
        applicationCommand(menuCommand);
    }
    UpdateCommandUI();
}

void CMainFrame::RunFrameCommand(CChildFrame& frame, int command) {
    CBusy busy(*this);
    CQtxView* view = frame.View();
    if (view && view->HandlesCommand(command) && view->CommandEnabled(command))
        view->OnCommand(command);
    UpdateCommandUI();
}

void CMainFrame::UpdateCommandUI() {
    if (closing)
        return;
    for (auto [id, action] : actions) {
        const int menuCommand = MenuCommandOf(id);
        // A rule that depends on link and device decides first; with none, a view command follows
        // the view that would receive it, and the rest stay enabled. The action's own number is
        // passed, so a tool button can have a rule apart from its menu command.
        if (auto rule = CommandEnabled(id, doc.linkReady, doc.device)) {
            action->setEnabled(*rule);
        } else if (viewCommands.count(menuCommand)) {
            ShowViewState(action, CommandView(menuCommand), menuCommand);
        } else {
            action->setEnabled(true);
        }
    }
    for (int kind : windowCommands)
        actions[kind]->setChecked(FindWindow(kind) != nullptr);
    actions[cmd::ToolDumpWindow]->setChecked(FindWindow(cmd::DumpWindow) != nullptr);
    for (QMdiSubWindow* child : mdi->subWindowList())
        if (auto* frame = dynamic_cast<CChildFrame*>(child))
            frame->UpdateToolBar();
}

void CMainFrame::OnUpdate(int) {
    UpdateCommandUI();
}

CChildFrame* CMainFrame::FindWindow(int kind) const {
    for (QMdiSubWindow* child : mdi->subWindowList()) {
        auto* frame = dynamic_cast<CChildFrame*>(child);
        // A closed frame can still be in the area's list; skipping it lets the next command open a
        // new window.
        if (frame && frame->WindowKind() == kind && !frame->Closed())
            return frame;
    }
    return nullptr;
}

CChildFrame* CMainFrame::OpenWindow(int kind) {
    auto it = std::find_if(kinds.begin(), kinds.end(), [kind](auto& k) { return k.first == kind; });
    if (it == kinds.end())
        return nullptr;
    CChildFrame* frame = it->second(*this, doc);
    mdi->addSubWindow(frame);
    frame->show();
    if (frame->View())
        frame->View()->OnInitialUpdate();
    // Fitted after the view has had its initial update, and before the stored placement is applied
    // on top.
    frame->FitToView();
    frame->RestorePlacement();
    mdi->setActiveSubWindow(frame);
    openWindows.erase(std::remove(openWindows.begin(), openWindows.end(), kind), openWindows.end());
    openWindows.push_back(kind);
    UpdateCommandUI();
    // OnFramePlaced may run code that closes the frame; the QPointer then yields null instead of a
    // dangling pointer.
    QPointer<CChildFrame> placed(frame);
    if (frame->View())
        frame->View()->OnFramePlaced();
    return placed;
}

// Cascades new windows by one title bar height: with a step of 20 the fourth goes to (60, 60). If
// it is 400 wide in an area of 450, its right edge at 460 is too far, so it goes to (0, 0) and the
// next to (20, 20). At index 0 no test is made, so a window larger than the area is placed too.
QPoint CMainFrame::NextDefaultPosition(const QWidget& child, const QSize& size) {
    const QSize area = mdi->viewport()->size();
    const int step = child.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &child);
    QPoint position(step * cascadeIndex, step * cascadeIndex);
    if (cascadeIndex > 0 && (position.x() + size.width() > area.width() ||
                             position.y() + size.height() > area.height())) {
        cascadeIndex = 0;
        position = QPoint(0, 0);
    }
    ++cascadeIndex;
    return position;
}

void CMainFrame::ActivateOrOpen(int kind) {
    if (CChildFrame* frame = FindWindow(kind))
        mdi->setActiveSubWindow(frame);
    else
        OpenWindow(kind);
}

void CMainFrame::FrameDestroyed(CChildFrame* frame) {
    const int kind = frame->WindowKind();
    openWindows.erase(std::remove(openWindows.begin(), openWindows.end(), kind), openWindows.end());
    // The frame is still being destroyed; the update waits until the area's list no longer holds
    // it.
    if (!closing)
        QTimer::singleShot(0, this, &CMainFrame::UpdateCommandUI);
}

bool CMainFrame::MayCloseNow() const {
    return busyDepth == 0 && !port.JobRunning();
}

void CMainFrame::DeferClose(QWidget* window) {
    deferredCloses.emplace_back(window);
    port.RequestStop();
    // With nothing running no Idle signal is due, so the closes are started from here.
    if (MayCloseNow())
        QTimer::singleShot(0, this, &CMainFrame::RunDeferredCloses);
}

void CMainFrame::RunDeferredCloses() {
    // A command may have started since the timer was set; the queue then stays for the next Idle.
    if (!MayCloseNow())
        return;
    // Taken out of the member first, because close can come back through DeferClose and add to the
    // list being walked.
    auto pending = std::exchange(deferredCloses, {});
    // The stop request was for the job that held the closes back; left standing, it would
    // cancel every later job and script run.
    port.ClearStopRequest();
    for (QPointer<QWidget>& window : pending)
        if (window)
            window->close();
}

bool CMainFrame::event(QEvent* event) {
    // The tips go to the message pane rather than to QMainWindow, whose temporary status message
    // would hide the pane; an empty tip brings back Ready.
    if (event->type() == QEvent::StatusTip) {
        const QString tip = static_cast<QStatusTipEvent*>(event)->tip();
        messagePane->setText(tip.isEmpty() ? QStringLiteral("Ready") : tip);
        return true;
    }
    return QMainWindow::event(event);
}

void CMainFrame::RestoreAndShow() {
    CProfileStore& store = CProfileStore::Instance();
    const std::string state = store.Profile().ReadString(store.Name(), kToolBarStateKey, "");
    if (!state.empty())
        restoreState(QByteArray::fromBase64(QByteArray::fromStdString(state)));
    WindowPlacement placement;
    bool maximized = false;
    if (store.ReadPlacement(PlacementKey::MainWindow, placement)) {
        const QSize minimum = minimumSizeHint().expandedTo(QSize(320, 240));
        // The normal rectangle is set even for a window shown maximized, so that restoring it
        // leads back there.
        setGeometry(FitOnScreens(NormalRect(placement), minimum));
        maximized = placement.showCommand == kShowMaximized;
    } else {
        resize(QSize(1024, 720));
    }
    if (maximized)
        showMaximized();
    else
        show();
    repaint();
}

void CMainFrame::StorePlacement() {
    int show = kShowNormal, flags = 0;
    if (isMinimized()) {
        show = kShowMinimized;
        flags = kSetMinPosition;
    } else if (isMaximized()) {
        show = kShowMaximized;
    }
    // The geometry of a minimized or maximized window is not the one to come back to;
    // normalGeometry is.
    const QRect normal = (isMinimized() || isMaximized()) ? normalGeometry() : geometry();
    CProfileStore::Instance().WritePlacement(PlacementKey::MainWindow,
                                             MakePlacement(normal, show, flags));
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    if (!MayCloseNow()) {
        DeferClose(this);
        event->ignore();
        return;
    }
    CProfileStore& store = CProfileStore::Instance();
    store.Profile().WriteString(store.Name(), kToolBarStateKey,
                                saveState().toBase64().toStdString());
    // Written before the children close, because FrameDestroyed takes each kind off the list.
    store.WriteOpenWindows(openWindows);
    for (QMdiSubWindow* child : mdi->subWindowList()) {
        // One child that refuses keeps the main window open; those closed before it stay closed.
        if (!child->close()) {
            event->ignore();
            return;
        }
    }
    StorePlacement();
    event->accept();
}

} // namespace qtx
