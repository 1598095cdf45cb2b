// The kinds of child window the main window can open.
#include "ui/windowkinds.h"

#include "app/commandrules.h"
#include "ui/batchframe.h"
#include "ui/logview.h"
#include "ui/mainframe.h"
#include "ui/memoryview.h"
#include "ui/statusviews.h"

namespace qtx {

void RegisterWindowKinds(CMainFrame& main, CQtUserPort& port) {
    main.RegisterWindowKind(cmd::DeviceStatusWindow,
                            [](CMainFrame& m, CWinQTXDoc& doc) { return new CMCUFrame(m, doc); });
    main.RegisterWindowKind(cmd::SerialStatusWindow, [](CMainFrame& m, CWinQTXDoc& doc) {
        return new CSerialFrame(m, doc);
    });
    // The port is captured by reference here and in the two factories below, so it must outlive
    // every later call of them.
    main.RegisterWindowKind(cmd::LogWindow, [&port](CMainFrame& m, CWinQTXDoc& doc) {
        return new CLogFrame(m, doc, port);
    });
    main.RegisterWindowKind(cmd::DumpWindow, [&port](CMainFrame& m, CWinQTXDoc& doc) {
        return new CMemoryFrame(m, doc, port);
    });
    main.RegisterWindowKind(cmd::ScriptWindow, [&port](CMainFrame& m, CWinQTXDoc& doc) {
        return new CBatchFrame(m, doc, port);
    });
}

} // namespace qtx
