// The lock keys' states from the X server.
#include "ui/lockkeys.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

// Xlib's macros (None, Bool, KeyPress ...) clash with Qt's names: included last.
#include <X11/XKBlib.h>

namespace qtx {

std::optional<CLockStates> QueryLockStates() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display* display = x11 ? x11->display() : nullptr;
    if (!display)
        return std::nullopt;
    const auto on = [display](const char* indicator) {
        // True asks for an existing atom without creating one. An indicator the server does not
        // know therefore reads as off, not as unknown.
        const Atom name = XInternAtom(display, indicator, True);
        int state = 0;
        return name != 0 &&
               XkbGetNamedIndicator(display, name, nullptr, &state, nullptr, nullptr) && state;
    };
    return CLockStates{on("Kana"), on("Caps Lock"), on("Num Lock"), on("Scroll Lock")};
}

} // namespace qtx
