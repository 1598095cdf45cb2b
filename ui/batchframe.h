#pragma once
#include "ui/childframe.h"

namespace qtx {

class CBatchView;
class CWinQTXDoc;
class CQtUserPort;

// The script window's frame around its editor view. A close while the script runs stops
// the run and is carried out once the run has returned.
class CBatchFrame : public CChildFrame {
    Q_OBJECT
public:
    CBatchFrame(CMainFrame& main, CWinQTXDoc& doc, CQtUserPort& port);
    CBatchView* BatchView() const { return view; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    CBatchView* view;
};

} // namespace qtx
