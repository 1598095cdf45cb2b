#pragma once
#include <QMdiSubWindow>
#include <initializer_list>
#include <vector>

#include "devinfo/profilestore.h"

class QAction;
class QMainWindow;
class QToolBar;

namespace qtx {

class CMainFrame;
class CQtxView;

// What a child frame kind sets: its tool bar (resource number and commands, 0 marking a
// separator; none for 0), the profile key of its placement, its title prefix and whether it
// has a fixed size.
struct CFrameStyle {
    int toolBarId = 0;
    std::vector<int> toolBarCommands;
    PlacementKey placementKey = PlacementKey::LogWindow;
    QString titlePrefix;
    bool fixedSize = false;
};

// A command's action as the view that takes it has it: enabled, and checked when it can be;
// off when there is no such view.
void ShowViewState(QAction* action, const CQtxView* view, int command);

// An MDI child: a small main window inside, so its tool bar docks on any side of the frame,
// around the view. The title is exactly the prefix plus what the view sets.
class CChildFrame : public QMdiSubWindow {
    Q_OBJECT
public:
    CChildFrame(CMainFrame& main, int windowKind, CFrameStyle style);
    ~CChildFrame() override;

    // Takes the view (a widget that is also a CQtxView) as the frame's centre.
    void SetView(QWidget* widget, CQtxView* view);
    CQtxView* View() const { return view; }
    QWidget* ViewWidget() const { return viewWidget; }
    int WindowKind() const { return kind; }
    const CFrameStyle& Style() const { return style; }
    QToolBar* ToolBar() const { return toolBar; }
    // The tool bar's buttons take their enabled and checked states from this frame's view.
    void UpdateToolBar();
    CMainFrame& MainFrame() const { return main; }
    bool Closed() const { return closed; } // closed, waiting for its deletion

    void SetTitle(const QString& text) { setWindowTitle(style.titlePrefix + text); }
    // Restores the stored placement (minimised becomes normal); the default one otherwise.
    void RestorePlacement();
    // The size of the default placement.
    QSize DefaultSize() const;
    // Fits a fixed-size frame around its view's content.
    void FitToView();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void StorePlacement();
    QAction* CreateToolAction(int command);

    CMainFrame& main;
    int kind;
    CFrameStyle style;
    QMainWindow* inner;
    QToolBar* toolBar = nullptr;
    std::vector<QAction*> toolActions;
    CQtxView* view = nullptr;
    QWidget* viewWidget = nullptr;
    bool closed = false;
};

} // namespace qtx
