#pragma once
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <map>
#include <vector>

#include "document/document.h"

class QMdiArea;
class QMdiSubWindow;
class QToolBar;

namespace qtx {

class CChildFrame;
class CQtxView;
class CQtUserPort;

// Opens a child frame of one kind for the document.
using FrameFactory = std::function<CChildFrame*(class CMainFrame& main, CWinQTXDoc& doc)>;

// The MDI main window: menus, accelerators, the main tool bar 194, the status bar, the MDI
// area with the child frames, one action per command number, the enable rules, the window
// commands and the list of open windows.
class CMainFrame : public QMainWindow, public CDocumentObserver {
    Q_OBJECT
public:
    CMainFrame(CWinQTXDoc& doc, CQtUserPort& port);
    ~CMainFrame() override;

    // The five window kinds, registered in their order with the command that opens them.
    void RegisterWindowKind(int command, FrameFactory factory);
    // The handler of every command that the active view does not take.
    std::function<void(int command)> applicationCommand;

    QAction* Action(int command) const;
    QMdiArea* MdiArea() const { return mdi; }
    QToolBar* MainToolBar() const { return toolBar; }
    QLabel* MessagePane() const { return messagePane; }
    CWinQTXDoc& Document() const { return doc; }

    // Runs a command as a menu item would (the log writer's 32784, the replay at start).
    void SendCommand(int command);
    // Runs a command of a child frame's own tool bar on that frame's view.
    void RunFrameCommand(CChildFrame& frame, int command);
    // Evaluates every enable rule and check mark.
    void UpdateCommandUI();

    // Window commands.
    CChildFrame* FindWindow(int kind) const;
    CChildFrame* OpenWindow(int kind);
    void ActivateOrOpen(int kind);
    const std::vector<int>& OpenWindows() const { return openWindows; }
    // Where the next child without a stored placement goes: cascaded below and to the right
    // of the last one, back at the corner when it would leave the area.
    QPoint NextDefaultPosition(const QWidget& child, const QSize& size);
    void FrameDestroyed(CChildFrame* frame);
    CQtxView* ActiveView() const;
    // The view that takes a view command: the active one, but the script window's for its
    // tool bar's commands when the active one does not take them.
    CQtxView* CommandView(int menuCommand) const;

    // Restores the stored placement and tool-bar layout, then shows the window as they say.
    void RestoreAndShow();

    // A close request while an operation or job is on the stack waits until it has returned.
    bool MayCloseNow() const;
    void DeferClose(QWidget* window);
    // Marks the stack as busy for the scope of a command or a read.
    class CBusy {
    public:
        explicit CBusy(CMainFrame& frame);
        ~CBusy();
        CBusy(const CBusy&) = delete;
        CBusy& operator=(const CBusy&) = delete;

    private:
        CMainFrame& frame;
    };

    void OnUpdate(int hint) override;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void CreateActions();
    void CreateMenus();
    void CreateToolBar();
    void CreateStatusBar();
    // Each lock pane shows its word while the window system says the lock is on.
    void UpdateLockPanes();
    void OnCommand(int command);
    void RunDeferredCloses();
    void StorePlacement();

    CWinQTXDoc& doc;
    CQtUserPort& port;
    QMdiArea* mdi;
    QToolBar* toolBar = nullptr;
    QLabel* messagePane = nullptr;
    QLabel* lockPanes[4] = {};
    std::map<int, QAction*> actions;
    std::vector<std::pair<int, FrameFactory>> kinds;
    std::vector<int> openWindows;
    int busyDepth = 0;
    int cascadeIndex = 0;
    std::vector<QPointer<QWidget>> deferredCloses;
    bool closing = false;
};

// The window commands a stored "ResumeMenuID" may reopen, each window once; every other
// piece is skipped (the profile is a file any program of the user can edit).
std::vector<int> ReplayableWindows(const std::vector<int>& stored);

// Key sequences of the command table win over the standard keys of text editors (Ctrl+A,
// Ctrl+K ...), which Qt's editors otherwise claim through shortcut overrides.
void ReleaseCommandKeys(QWidget* editor);

} // namespace qtx
