/*
 * Keeps the current dialog port, not owned here; setting null brings back the cancelling port, so
 * one always exists.
 */
#include "device/dialogport.h"

namespace qtx {

namespace {
CCancelDialogPort cancellingPort;
CDialogPort* currentPort = &cancellingPort;
} // namespace

CDialogPort& DialogPort() {
    return *currentPort;
}

CDialogPort* SetDialogPort(CDialogPort* port) {
    CDialogPort* previous = currentPort;
    currentPort = port ? port : &cancellingPort;
    return previous;
}

} // namespace qtx
