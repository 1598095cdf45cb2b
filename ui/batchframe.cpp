#include "ui/batchframe.h"

#include "device/commandrules.h"

namespace qtx {

namespace {

class CEmptyView : public QWidget, public CQtxView {
public:
    explicit CEmptyView(CWinQTXDoc& doc) : CQtxView(doc) { setObjectName("BatchView"); }
};

} // namespace

CBatchFrame::CBatchFrame(CMainFrame& main, CWinQTXDoc& doc)
    : CChildFrame(main, cmd::ScriptWindow,
                  CFrameStyle{145,
                              {cmd::ScriptOpen, cmd::ScriptClose, 0, cmd::ScriptRun,
                               cmd::ScriptStep, cmd::ScriptRestart, cmd::ScriptStop},
                              PlacementKey::ScriptWindow,
                              "Script : ",
                              false}) {
    auto* view = new CEmptyView(doc);
    SetView(view, view);
}

} // namespace qtx
