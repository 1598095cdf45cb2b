// qtxupdate: the firmware-update dialog as a program.
#include "firmtool/dialogs/updatedialog.h"
#include "platform/version.h"

#include <QApplication>

namespace {

// Starts the Qt application and runs the update dialog as its only main window, after dealing with
// the help and version options. The dialog's exec is the event loop, so the program ends when the
// dialog closes.
constexpr const char* kUsage = R"(Usage: qtxupdate [OPTION]

Rewrites the firmware of a QTX-I or QTX-1M programmer box over RS-232C from the programmer
maker's firmware file in the program folder: "QTX.HEX" for the QTX-I, "QTX1024.HEX" for the
QTX-1M; both must be there whatever the model. Choose the port (COM1 to COM4), the speed
and the model and press OK: the box is reset, switched to that speed, its RAM cleared, the
file downloaded and committed, and the box's RAM checksum is shown at the end. A file that
cannot be read or is no sound Intel HEX file is refused before anything is sent. The About
box is on the dialog's context menu and on F1.

Options:
  -h, --help     show this text and end
  -V, --version  show the program's version and end
)";

} // namespace

int main(int argc, char* argv[]) {
    // Done before QApplication exists, so these options also work where no display can be opened.
    if (qtx::AnsweredHelpOrVersion(argc, argv, "qtxupdate", kUsage))
        return 0;
    QApplication application(argc, argv);
    QApplication::setApplicationName("qtxupdate");
    QGuiApplication::setDesktopFileName("qtxupdate");
    QApplication::setWindowIcon(qtx::ProgramIcon());
    // Declared before the dialog, which keeps a reference to it and so must be destroyed first.
    qtx::CUpdateTool tool;
    qtx::CUpdateDialog dialog{tool};
    dialog.exec();
    return 0;
}
