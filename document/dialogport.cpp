// The program-wide dialog port and the cancelling one used when no front end installed its own.
#include "document/dialogport.h"

#include "platform/installed.h"

namespace qtx {

namespace {
CCancelDialogPort cancellingPort;
constinit CInstalled<CDialogPort> installedPort(cancellingPort);
} // namespace

CDialogPort& DialogPort() {
    return installedPort.Get();
}

CDialogPort* SetDialogPort(CDialogPort* port) {
    return installedPort.Install(port);
}

} // namespace qtx
