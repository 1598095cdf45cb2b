// The Qt shell around the application core: start, signals, quit.
#include "ui/qtxapp.h"

#include <QApplication>
#include <QDialog>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QSocketNotifier>
#include <QTimer>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

#include "app/commandrules.h"
#include "devinfo/profilestore.h"
#include "ui/aboutdlg.h"
#include "ui/batchview.h"
#include "ui/commandtable.h"
#include "ui/icons.h"
#include "ui/mainframe.h"
#include "ui/operationdialogs.h"
#include "ui/windowkinds.h"

namespace qtx {

namespace {

int signalPipe[2] = {-1, -1};

void OnTerminationSignal(int) {
    const char byte = 1;
    [[maybe_unused]] ssize_t n = ::write(signalPipe[1], &byte, 1);
}

// Esc is every dialog's Cancel: a message box answers with its escape button.
void CancelDialog(QWidget* dialog) {
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(dialog, &escape);
}

} // namespace

CQtxApp::CQtxApp() {
    // Reading the system's font configuration takes 10 to 20 ms before the first text can be
    // measured; it runs while the box answers the start's requests.
    fontWarmUp = std::thread([] { QFontDatabase::families(); });
    QGuiApplication::setDesktopFileName("qtxstudio");
    QApplication::setWindowIcon(ApplicationIcon());
    // A message box or dialog of the start must not end the program when it closes.
    QApplication::setQuitOnLastWindowClosed(false);
}

CQtxApp::~CQtxApp() {
    fontWarmUp.join();
    ExitInstance();
    if (signalNotifier) {
        for (int s : {SIGTERM, SIGINT, SIGHUP})
            std::signal(s, SIG_DFL);
        signalNotifier.reset();
        ::close(signalPipe[0]);
        ::close(signalPipe[1]);
        signalPipe[0] = signalPipe[1] = -1;
    }
}

void CQtxApp::HandleTerminationSignals() {
    if (signalNotifier || ::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    signalNotifier = std::make_unique<QSocketNotifier>(signalPipe[0], QSocketNotifier::Read);
    connect(signalNotifier.get(), &QSocketNotifier::activated, this, [this] {
        char bytes[16];
        while (::read(signalPipe[0], bytes, sizeof bytes) > 0) {
        }
        RequestQuit();
    });
    struct sigaction action {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int s : {SIGTERM, SIGINT, SIGHUP})
        sigaction(s, &action, nullptr);
}

void CQtxApp::RequestQuit() {
    if (!quitRequested) {
        qApp->installEventFilter(this);
        // A job that ends or a command that returns may leave a dialog waiting under it.
        connect(&port, &CQtUserPort::Idle, this, &CQtxApp::CancelDialogsAndClose,
                static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::UniqueConnection));
    }
    quitRequested = true;
    closeSent = false;
    port.RequestStop();
    CancelDialogsAndClose();
}

void CQtxApp::CancelDialogsAndClose() {
    if (!quitRequested)
        return;
    while (QWidget* modal = QApplication::activeModalWidget()) {
        // Under a running job only its questions are answered; the stop request cancels the
        // job itself, and the dialog that started it waits until it has ended.
        if (port.JobRunning() && !qobject_cast<QMessageBox*>(modal))
            return;
        CancelDialog(modal);
        if (modal == QApplication::activeModalWidget())
            return; // it refused to close; nothing under it can end first
    }
    if (!main || !main->isVisible() || (closeSent && !main->MayCloseNow()))
        return;
    closeSent = true;
    main->close(); // waits for a running operation or command by itself
    if (main->isVisible() && main->MayCloseNow()) {
        // Refused (the script's unsaved text was kept): the program goes on as before.
        qApp->removeEventFilter(this);
        disconnect(&port, &CQtUserPort::Idle, this, &CQtxApp::CancelDialogsAndClose);
        quitRequested = closeSent = false;
        port.ClearStopRequest();
    }
}

bool CQtxApp::eventFilter(QObject* watched, QEvent* event) {
    // A dialog of the start that opens after the quit (the Environment Setting dialog that a
    // cancelled password brings back, a retry question) is cancelled as soon as it waits.
    if (quitRequested && !main && event->type() == QEvent::Show) {
        auto* dialog = qobject_cast<QDialog*>(watched);
        if (dialog && dialog->testAttribute(Qt::WA_ShowModal) &&
            (!port.JobRunning() || qobject_cast<QMessageBox*>(dialog)))
            QTimer::singleShot(0, dialog, [dialog] {
                if (dialog->isVisible())
                    CancelDialog(dialog);
            });
    }
    return QObject::eventFilter(watched, event);
}

bool CQtxApp::InitInstance(const QStringList& arguments) {
    std::vector<std::string> args;
    for (const QString& a : arguments)
        args.push_back(a.toStdString());
    if (!core.InitInstance(args))
        return false;
    CWinQTXDoc& doc = *core.doc;
    main = std::make_unique<CMainFrame>(doc, port);
    RegisterWindowKinds(*main, port);
    main->applicationCommand = [this](int command) { OnCommand(command); };
    main->RestoreAndShow();
    doc.mainWindowExists = true;
    QApplication::setQuitOnLastWindowClosed(true);
    if (!core.scriptName.empty()) {
        RunScriptOnStart(core.scriptName);
        main->SendCommand(cmd::ScriptWindow);
    }
    ReplayOpenWindows();
    main->SendCommand(cmd::LogWindow);
    return true;
}

void CQtxApp::ReplayOpenWindows() {
    std::vector<int> stored;
    CProfileStore::Instance().ReadOpenWindows(stored);
    for (int kind : ReplayableWindows(stored)) {
        if (quitRequested)
            return;
        if (kind == cmd::DumpWindow && main->FindWindow(kind))
            continue; // already open: the toggle would close it
        main->SendCommand(kind);
    }
}

void CQtxApp::OnCommand(int command) {
    switch (command) {
    case cmd::About: {
        CAboutDlg about(main.get(), *core.doc);
        about.exec();
        break;
    }
    case cmd::EnvironmentSetting:
        core.OnEnvironmentSetting();
        break;
    default:
        RunOperationDialog(command, *core.doc, core.dialogTexts, main.get());
        break;
    }
}

int CQtxApp::Run(const QStringList& arguments) {
    HandleTerminationSignals();
    if (!InitInstance(arguments)) {
        main.reset();
        exited = true;
        core.ExitInstance();
        return quitRequested ? 0 : 1; // a quit during the start is no failed start
    }
    if (!quitRequested && main->isVisible())
        QApplication::exec();
    return ExitInstance();
}

int CQtxApp::ExitInstance() {
    if (exited)
        return 0;
    exited = true;
    main.reset();
    return core.ExitInstance();
}

} // namespace qtx
