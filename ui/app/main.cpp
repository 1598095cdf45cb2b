// qtxstudio: the desktop program.
#include <QApplication>

#include "platform/version.h"
#include "ui/qtxapp.h"

namespace {

// Starts the desktop program, or only prints the help or version text and ends.
constexpr const char* kUsage = R"(Usage: qtxstudio [OPTION] [SCRIPT]

The desktop program of the QTX-I and QTX-1M stand-alone flash-MCU programmers, driven over
RS-232C: identifies the box and its MCU unit, chooses the device, erases, blank-checks,
reads, programs and verifies the target, manages the box's RAM buffer, loads and saves
Intel HEX and S-record files, runs scripts and keeps a log. One copy runs per user.

With SCRIPT (a ".pbt" file of the script window) the script window opens on it after the
start and runs it from its first line; the Environment Setting dialog is then not shown.

Options:
  -h, --help     show this text and end
  -V, --version  show the program's version and end
Other switches are ignored; Qt's own (such as -platform NAME) are taken by Qt.
)";

} // namespace

int main(int argc, char** argv) {
    // Answered before QApplication exists, so it needs no display.
    if (qtx::AnsweredHelpOrVersion(argc, argv, "qtxstudio", kUsage))
        return 0;
    // Must be constructed before the app object and outlive it; locals are destroyed in reverse
    // order.
    QApplication application(argc, argv);
    qtx::CQtxApp app;
    // Qt has removed its own switches from this list by now; mid(1) drops the program's name.
    return app.Run(QApplication::arguments().mid(1));
}
