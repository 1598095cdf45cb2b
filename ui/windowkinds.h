#pragma once

namespace qtx {

class CMainFrame;
class CQtUserPort;

// The five child-window kinds in their order (device status, RS-232C status, log, dump,
// script) with the commands that open them.
void RegisterWindowKinds(CMainFrame& main, CQtUserPort& port);

} // namespace qtx
