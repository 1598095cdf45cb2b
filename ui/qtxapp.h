#pragma once
#include <QObject>
#include <QStringList>
#include <memory>
#include <thread>

#include "app/application.h"
#include "ui/qtdialogport.h"
#include "ui/qtuserport.h"

class QSocketNotifier;

namespace qtx {

class CMainFrame;

// The Qt shell of qtxstudio around the window-free core: the framework's parts of the start
// (window kinds, main frame, script window, the windows of the last run, the log window),
// the commands the views do not take, the end on every way out (Exit, the close button, a
// script's Q, SIGTERM, SIGINT, SIGHUP) with ExitInstance exactly once.
class CQtxApp : public QObject {
    Q_OBJECT
public:
    CQtxApp();
    ~CQtxApp() override;

    // The start with the command line after the program name. False: the program ends with
    // exit status 1.
    bool InitInstance(const QStringList& arguments);
    // Runs the event loop unless a quit came during the start, then ExitInstance.
    int Run(const QStringList& arguments);
    int ExitInstance();

    // A close of the main window, or the end before it exists; carried out once the
    // operation on the stack (if any) has returned. The modal dialogs that wait for the user
    // are answered as their Cancel first, from the top down.
    void RequestQuit();
    bool QuitRequested() const { return quitRequested; }

    CMainFrame* MainFrame() const { return main.get(); }
    CApplicationCore& Core() { return core; }
    CQtUserPort& Port() { return port; }

    // Turns SIGTERM, SIGINT and SIGHUP into a close of the main window (self-pipe).
    void HandleTerminationSignals();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CancelDialogsAndClose();
    void OnCommand(int command);
    void ReplayOpenWindows();

    CQtUserPort port;
    CQtDialogPort dialogs{port};
    CApplicationCore core;
    std::unique_ptr<CMainFrame> main;
    std::unique_ptr<QSocketNotifier> signalNotifier;
    bool quitRequested = false;
    bool closeSent = false;
    bool exited = false;
    std::thread fontWarmUp;
};

} // namespace qtx
