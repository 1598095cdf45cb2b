/*
 * Runs the update tool as one modal dialog; dialog.exec() supplies the event loop, and closing it
 * ends the program.
 */
#include "firmtool/dialogs/updatedialog.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QApplication::setApplicationName("qtxupdate");
    QGuiApplication::setDesktopFileName("qtxupdate");
    QApplication::setWindowIcon(qtx::ProgramIcon());
    qtx::CUpdateTool tool;
    qtx::CUpdateDialog dialog{tool};
    dialog.exec();
    return 0;
}
