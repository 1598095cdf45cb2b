#pragma once
#include <QWidget>

#include "ui/childframe.h"
#include "ui/view.h"

namespace qtx {

// The script window's frame. Its editor view comes with the script window's dialogs; until
// then the frame shows an empty view that takes part in the hints and commands like any.
class CBatchFrame : public CChildFrame {
    Q_OBJECT
public:
    CBatchFrame(CMainFrame& main, CWinQTXDoc& doc);
};

} // namespace qtx
