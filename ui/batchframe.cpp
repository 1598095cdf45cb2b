// The script window's frame.
#include "ui/batchframe.h"

#include <QCloseEvent>

#include "app/commandrules.h"
#include "ui/batchview.h"
#include "ui/mainframe.h"

namespace qtx {

CBatchFrame::CBatchFrame(CMainFrame& main, CWinQTXDoc& doc, CQtUserPort& port)
    : CChildFrame(main, cmd::ScriptWindow,
                  CFrameStyle{145,
                              {cmd::ScriptOpen, cmd::ScriptClose, 0, cmd::ScriptRun,
                               cmd::ScriptStep, cmd::ScriptRestart, cmd::ScriptStop},
                              PlacementKey::ScriptWindow,
                              "Script : ",
                              false}),
      view(new CBatchView(doc, port)) {
    SetView(view, view);
}

void CBatchFrame::closeEvent(QCloseEvent* event) {
    // The run's loop is on the stack: it ends first, then the close comes back.
    if (view->Running()) {
        view->CloseAfterRun();
        event->ignore();
        return;
    }
    // Only a close that goes through now asks about the text; a waiting one asks later.
    if (!Closed() && MainFrame().MayCloseNow() && !view->QueryClose()) {
        event->ignore();
        return;
    }
    CChildFrame::closeEvent(event);
}

} // namespace qtx
