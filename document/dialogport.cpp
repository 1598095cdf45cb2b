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
