// The child windows' frame: its tool bar, placement and closing.
#include "ui/childframe.h"

#include <QCloseEvent>
#include <QMainWindow>
#include <QMdiArea>
#include <QMenu>
#include <QToolBar>

#include "ui/icons.h"
#include "ui/mainframe.h"
#include "ui/placement.h"
#include "ui/view.h"

namespace qtx {

CChildFrame::CChildFrame(CMainFrame& mainFrame, int windowKind, CFrameStyle frameStyle)
    : main(mainFrame), kind(windowKind), style(std::move(frameStyle)), inner(new QMainWindow) {
    setObjectName(QString::number(kind));
    setWindowIcon(main.Action(kind) && !main.Action(kind)->icon().isNull()
                      ? main.Action(kind)->icon()
                      : ApplicationIcon());
    setAttribute(Qt::WA_DeleteOnClose);
    inner->setWindowFlags(Qt::Widget);
    if (style.toolBarId != 0) {
        toolBar = new QToolBar(inner);
        toolBar->setObjectName(QString::number(style.toolBarId));
        toolBar->setAllowedAreas(Qt::AllToolBarAreas);
        toolBar->setIconSize(QSize(16, 16));
        for (int command : style.toolBarCommands) {
            if (command == 0)
                toolBar->addSeparator();
            else
                toolBar->addAction(CreateToolAction(command));
        }
        inner->addToolBar(Qt::TopToolBarArea, toolBar);
    }
    setWidget(inner);
    // The system menu's keys (Ctrl+W closes) would shadow the command table's.
    if (QMenu* menu = systemMenu())
        for (QAction* action : menu->actions())
            action->setShortcut(QKeySequence());
    if (style.fixedSize)
        setWindowFlags(Qt::SubWindow | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                       Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                       Qt::WindowCloseButtonHint);
    SetTitle(QString());
}

CChildFrame::~CChildFrame() {
    main.FrameDestroyed(this);
}

QAction* CChildFrame::CreateToolAction(int command) {
    // The buttons are the frame's own: they follow this frame's view, active or not, where
    // the main window's actions follow the active view.
    const QAction* shared = main.Action(command);
    auto* action = new QAction(shared->icon(), shared->text(), this);
    action->setData(command);
    action->setObjectName(QString::number(command));
    action->setToolTip(shared->toolTip());
    action->setStatusTip(shared->statusTip());
    action->setCheckable(shared->isCheckable());
    connect(action, &QAction::triggered, this,
            [this, command] { main.RunFrameCommand(*this, command); });
    toolActions.push_back(action);
    return action;
}

void ShowViewState(QAction* action, const CQtxView* view, int command) {
    const bool handled = view && view->HandlesCommand(command);
    action->setEnabled(handled && view->CommandEnabled(command));
    if (action->isCheckable())
        action->setChecked(handled && view->CommandChecked(command));
}

void CChildFrame::UpdateToolBar() {
    for (QAction* action : toolActions)
        ShowViewState(action, view, action->data().toInt());
}

void CChildFrame::SetView(QWidget* widget, CQtxView* frameView) {
    viewWidget = widget;
    view = frameView;
    view->SetFrame(this);
    inner->setCentralWidget(widget);
    setFocusProxy(widget);
    UpdateToolBar();
}

void CChildFrame::RestorePlacement() {
    const QRect area(QPoint(0, 0), main.MdiArea()->viewport()->size());
    const QSize minimum = minimumSizeHint().expandedTo(QSize(120, 60));
    WindowPlacement placement;
    QRect rect;
    if (CProfileStore::Instance().ReadPlacement(style.placementKey, placement)) {
        rect = NormalRect(placement);
        if (style.fixedSize)
            rect.setSize(size());
    } else {
        const QSize size = DefaultSize();
        rect = QRect(main.NextDefaultPosition(*this, size), size);
    }
    setGeometry(FitInto(rect, area, minimum));
}

QSize CChildFrame::DefaultSize() const {
    if (style.fixedSize)
        return size();
    // What an MDI child without a placement gets on the platform the profile comes from:
    // three quarters of the area, and here at least the width of the view's row.
    const QSize area = main.MdiArea()->viewport()->size();
    QSize size = area * 3 / 4;
    if (view && viewWidget && view->ContentWidth() > 0) {
        const int needed = view->ContentWidth() + width() - viewWidget->width();
        size.setWidth(std::min(area.width(), std::max(size.width(), needed)));
    }
    return size;
}

void CChildFrame::FitToView() {
    if (!style.fixedSize || !viewWidget)
        return;
    // Texts set just now have not reached the layouts yet.
    for (QWidget* w : {viewWidget, static_cast<QWidget*>(inner), static_cast<QWidget*>(this)})
        if (w->layout())
            w->layout()->activate();
    // The layouts were activated from the view outwards, so the hints already count the new
    // content.
    setFixedSize(sizeHint().expandedTo(minimumSizeHint()));
}

void CChildFrame::StorePlacement() {
    // Such a geometry is not the normal one, so the placement stored earlier is kept.
    if (isMaximized() || isMinimized())
        return;
    CProfileStore::Instance().WritePlacement(style.placementKey,
                                             MakePlacement(geometry(), kShowNormal));
}

void CChildFrame::closeEvent(QCloseEvent* event) {
    if (!main.MayCloseNow()) {
        main.DeferClose(this);
        event->ignore();
        return;
    }
    // A repeated close while deletion is pending stops here, so the placement is stored once.
    if (closed)
        return;
    QMdiSubWindow::closeEvent(event);
    if (event->isAccepted()) {
        // Set only after the base class accepts; a refused close leaves the frame usable.
        closed = true;
        StorePlacement();
    }
}

} // namespace qtx
