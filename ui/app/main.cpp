/*
 * Starts Qt and passes the arguments, less the program name, to CQtxApp.
 */
#include <QApplication>

#include "ui/qtxapp.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    qtx::CQtxApp app;
    return app.Run(QApplication::arguments().mid(1));
}
