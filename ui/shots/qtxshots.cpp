// Renders the windows and dialogs of qtxstudio against the emulated box to PNG files, and
// fails when a window does not fit 1280x800 logical pixels or a text is clipped.
// Usage: qtxshots [--scale 2] DIR
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenu>
#include <QMessageBox>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTimer>
#include <cstdio>
#include <memory>

#include "app/commandrules.h"
#include "devinfo/environment.h"
#include "devinfo/profilestore.h"
#include "devinfo/tables.h"
#include "document/document.h"
#include "platform/clock.h"
#include "sim/devicefile.h"
#include "sim/simserver.h"
#include "ui/aboutdlg.h"
#include "ui/batchframe.h"
#include "ui/batchview.h"
#include "ui/blocksetdlg.h"
#include "ui/childframe.h"
#include "ui/environmentdlg.h"
#include "ui/finddlg.h"
#include "ui/jobdialogs.h"
#include "ui/logview.h"
#include "ui/mainframe.h"
#include "ui/memoryview.h"
#include "ui/operationdialogs.h"
#include "ui/passworddlg.h"
#include "ui/qtuserport.h"
#include "ui/qtxapp.h"
#include "ui/statusviews.h"
#include "ui/windowkinds.h"

namespace qtx {
namespace {

// The largest frame a top-level window may have, in logical pixels; Run also derives the offscreen
// screen's size from it.
constexpr QSize kScreen(1280, 800);

// "B.P.V. Macro" -> "bpv-macro".
QString ShotName(const char* caption) {
    return QString::fromLatin1(caption).toLower().remove('.').replace(' ', '-');
}

// Takes the pictures and keeps the count of problems. A failed check is printed and counted but
// stops nothing, so one run reports them all; Run turns the count into the exit status.
class CShots {
public:
    CShots(QString folder, bool doubled) : dir(std::move(folder)), suffix(doubled ? "@2x" : "") {}

    // Saves the widget's picture and checks that it fits and shows its texts whole.
    void Take(QWidget* widget, const QString& name) {
        widget->show();
        // Lets the pending show, layout and paint events run first, so that the picture and the
        // sizes checked below are those of the laid-out widget.
        QApplication::processEvents();
        const QString path = dir + "/" + name + suffix + ".png";
        if (!widget->grab().save(path))
            Fail(name, "cannot write " + path);
        // Only top-level windows are measured against the screen; the sub-windows of the main
        // window are child widgets and skip this test. Qt reports logical pixels, so the same
        // limit holds at both scales.
        if (widget->isWindow() && (widget->frameGeometry().width() > kScreen.width() ||
                                   widget->frameGeometry().height() > kScreen.height()))
            Fail(name, QString("%1x%2 does not fit")
                           .arg(widget->frameGeometry().width())
                           .arg(widget->frameGeometry().height()));
        CheckClipping(widget, name);
        std::printf("%s\n", qPrintable(path));
    }
    int Failures() const { return failures; }

private:
    // Takes a text as clipped when its widget is narrower than its size hint; heights are not
    // compared. Widgets hidden within the root are passed over, such as those on a tab page that
    // is not current, so a page is checked only in a shot that shows it.
    void CheckClipping(QWidget* root, const QString& name) {
        auto clipped = [&](QWidget* w, const QString& what) {
            if (w->isVisibleTo(root) && w->width() < w->sizeHint().width())
                Fail(name, QString("%1 \"%2\" is %3 wide, needs %4")
                               .arg(what)
                               .arg(w->objectName())
                               .arg(w->width())
                               .arg(w->sizeHint().width()));
        };
        // A word-wrapped label may be narrower than its hint and still show everything, and an
        // empty one has nothing to clip.
        for (QLabel* l : root->findChildren<QLabel*>())
            if (!l->wordWrap() && !l->text().isEmpty())
                clipped(l, "label " + l->text());
        for (QAbstractButton* b : root->findChildren<QAbstractButton*>())
            if (!b->text().isEmpty())
                clipped(b, "button " + b->text());
        for (QTabBar* t : root->findChildren<QTabBar*>())
            clipped(t, "tab bar");
        // The width of a vertical header says nothing about column titles, so only horizontal ones
        // count.
        for (QHeaderView* h : root->findChildren<QHeaderView*>())
            if (h->orientation() == Qt::Horizontal)
                clipped(h, "header");
    }
    void Fail(const QString& name, const QString& why) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(name), qPrintable(why));
        ++failures;
    }

    QString dir, suffix;
    int failures = 0;
};

// The offscreen platform with one screen of the given size.
void UseOffscreenScreen(QSize size, QTemporaryFile& config) {
    // A platform chosen by the caller wins. The variable is read when the QApplication is
    // constructed, so this function has to run before that.
    if (qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        return;
    config.open();
    config.write(QString(R"({"screens":[{"name":"shots","x":0,"y":0,"width":%1,"height":%2,)"
                         R"("logicalDpi":96,"logicalBaseDpi":96,"dpr":1}]})")
                     .arg(size.width())
                     .arg(size.height())
                     .toUtf8());
    // Closing writes the buffered JSON out for the platform plugin to read. The file itself stays
    // until the caller's QTemporaryFile is destroyed, which therefore has to outlive the start of
    // the application.
    config.close();
    qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config.fileName()).toUtf8());
}

// Returns the emulator already running, or null after printing the reason to stderr.
std::unique_ptr<sim::CSimServer> StartBox(const std::string& dataDir) {
    sim::CBoxConfig config;
    config.resetSilenceMs = config.restartDelayMs = 0;
    for (const char* preset : {"kx100.sim"}) {
        sim::CDeviceDescription description;
        std::string error;
        if (!sim::LoadDeviceDescription(dataDir + "/sim/" + preset, description, error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return nullptr;
        }
        config.devices.push_back(description);
    }
    auto server = std::make_unique<sim::CSimServer>(config);
    std::string error;
    if (!server->Open(error) || !server->Start()) {
        std::fprintf(stderr, "emulator: %s\n", error.c_str());
        return nullptr;
    }
    // Something to show in the dump window.
    std::vector<std::uint16_t> cells(0x400);
    // A recognisable pattern of byte values: cell 0 holds 20H, cell 1 27H, and cell 32 wraps to
    // 00H because 32 * 7 + 20H is 100H. It repeats after 256 cells.
    for (std::uint32_t i = 0; i < cells.size(); ++i)
        cells[i] = static_cast<std::uint16_t>((i * 7 + 0x20) & 0xFF);
    const char text[] = "QTX-I RAM buffer sample text.";
    // Overwrites cells 40H to 5CH with the 29 characters; the terminating zero is not stored.
    for (std::uint32_t i = 0; text[i]; ++i)
        cells[0x40 + i] = static_cast<std::uint8_t>(text[i]);
    server->Access([&cells](sim::CSimBox& box) { box.SetRam(0, cells); });
    return server;
}

// Every tab of the Environment Setting dialog on the box's device; the ROM protect page on
// the device of an information file that has one.
void TakeEnvironmentSetting(CShots& shots, CWinQTXDoc& doc, QWidget* parent) {
    const char* names[] = {"use-device", "host-comm", "id-collasion", "rom-protect-setting",
                           "sound-setting"};
    Environment().commPort = 1;
    Environment().baudRate = 9600;
    Environment().deviceNo = doc.device.deviceNo;
    CEnvironmentDlg dialog(doc.device, doc.device, true, doc.model1M, parent);
    auto* tabs = dialog.findChild<QTabWidget*>("1093");
    for (int page = 0; page < tabs->count(); ++page) {
        if (page == CEnvironmentDlg::RomProtect)
            continue;
        tabs->setCurrentIndex(page);
        shots.Take(&dialog, QString("environment-setting-") + names[page]);
    }
    dialog.hide();

    CMcuInfo protectDevice;
    protectDevice.unitNo = 0x31;
    protectDevice.unitFound = true;
    Environment().deviceNo = 1;
    SelectUnit(protectDevice, doc.model1M, 0x31);
    CEnvironmentDlg protect(protectDevice, doc.device, true, doc.model1M, parent);
    protect.findChild<QTabWidget*>("1093")->setCurrentIndex(CEnvironmentDlg::RomProtect);
    shots.Take(&protect, QString("environment-setting-") + names[CEnvironmentDlg::RomProtect]);
    protect.hide();
}

// What a new user meets: the program's own start against the box, with the environment of
// the box's device entered in the Environment Setting dialog of the start, and no window
// placements yet; then the dump window opened from the Window menu.
bool TakeFirstStart(CShots& shots) {
    CEnvironment entered;
    entered.unitNo = 0x12; // the emulated KX-100
    entered.deviceNo = 1;
    entered.commPort = 1;
    entered.baudRate = 9600;
    if (!CProfileStore::Instance().SaveEnvironment(entered, 0, 0))
        return false;
    CProfileStore::Release();
    // The user types the device's ID code (no profile keeps it) and presses OK.
    QTimer okPresser;
    QObject::connect(&okPresser, &QTimer::timeout, [] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        if (auto* id = dialog->findChild<QLineEdit*>("1042"))
            id->setText("1234567");
        QMetaObject::invokeMethod(dialog, "accept");
    });
    okPresser.start(20);
    CQtxApp app;
    if (!app.InitInstance({}))
        return false;
    okPresser.stop();
    CMainFrame* main = app.MainFrame();
    shots.Take(main, "first-start");
    main->SendCommand(cmd::DumpWindow);
    shots.Take(main, "first-start-dump-window");
    main->close();
    app.ExitInstance();
    QApplication::setQuitOnLastWindowClosed(false);
    return true;
}

int Run(int argc, char** argv) {
    bool doubled = false;
    QString folder;
    for (int i = 1; i < argc; ++i) {
        const QString arg = argv[i];
        if (arg == "--scale" && i + 1 < argc)
            doubled = QString(argv[++i]) == "2";
        else
            folder = arg;
    }
    if (folder.isEmpty()) {
        std::fprintf(stderr, "usage: qtxshots [--scale 2] DIR\n");
        return 2;
    }
    QTemporaryFile screenConfig;
    UseOffscreenScreen(doubled ? kScreen * 2 : kScreen, screenConfig);
    if (doubled)
        qputenv("QT_SCALE_FACTOR", "2");
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    if (!qEnvironmentVariableIsSet("QTX_PROGRAM_DIR"))
        qputenv("QTX_PROGRAM_DIR", QTX_DATA_DIR);
    QApplication app(argc, argv);
    QDir().mkpath(folder);
    CTestClock clock; // the box's fixed pauses cost nothing here
    CScopedClock installed(clock);

    auto server = StartBox(QTX_DATA_DIR);
    if (!server)
        return 1;
    qputenv("QTX_COM1", QByteArray::fromStdString(server->SlavePath()));
    CShots shots(folder, doubled);
    if (!TakeFirstStart(shots)) {
        std::fprintf(stderr, "the first start failed\n");
        return 1;
    }
    // The other pictures on a profile of their own.
    QTemporaryDir otherConfig;
    CProfileStore::Release();
    qputenv("XDG_CONFIG_HOME", otherConfig.path().toUtf8());
    CQtUserPort port;
    auto doc = std::make_unique<CWinQTXDoc>();
    std::string version;
    std::uint8_t unit = 0;
    std::vector<DeviceListEntry> devices;
    if (!doc->OpenLine(1, 9600, 8, 0, 2, 7000) || !doc->GetVersion(version) ||
        !doc->ReadStatus(unit) || !DeviceList(doc->model1M, unit, devices) ||
        !SelectDevice(doc->device, doc->model1M, unit, devices.front().deviceNo, false) ||
        !doc->SendDeviceSetting(false)) {
        std::fprintf(stderr, "the emulated box does not answer\n");
        return 1;
    }
    doc->device.idCleared = true;
    {
        auto main = std::make_unique<CMainFrame>(*doc, port);
        RegisterWindowKinds(*main, port);
        main->resize(kScreen);
        main->show();
        main->resize(kScreen - (main->frameGeometry().size() - main->size()));
        doc->mainWindowExists = true;
        for (int kind : {cmd::DeviceStatusWindow, cmd::SerialStatusWindow, cmd::LogWindow,
                         cmd::DumpWindow, cmd::ScriptWindow})
            main->SendCommand(kind);
        doc->WriteLog(">Blank 000000H-00FFFFH\n *** finished ***", true);
        main->MdiArea()->tileSubWindows();
        shots.Take(main.get(), "main-window");

        auto* memory = static_cast<CMemoryFrame*>(main->FindWindow(cmd::DumpWindow));
        memory->showNormal();
        memory->resize(720, 420);
        for (auto [command, name] : {std::pair{cmd::DumpByte, "dump-window-byte"},
                                     std::pair{cmd::DumpWord, "dump-window-word"},
                                     std::pair{cmd::DumpDoubleWord, "dump-window-double-word"}}) {
            main->MdiArea()->setActiveSubWindow(memory);
            main->SendCommand(command);
            shots.Take(memory, name);
        }
        shots.Take(main->FindWindow(cmd::DeviceStatusWindow), "device-status");
        shots.Take(main->FindWindow(cmd::SerialStatusWindow), "rs-232c-status");
        shots.Take(main->FindWindow(cmd::LogWindow), "log-window");

        auto* script = static_cast<CBatchFrame*>(main->FindWindow(cmd::ScriptWindow));
        script->showNormal();
        script->resize(640, 360);
        main->MdiArea()->setActiveSubWindow(script);
        CBatchView* batch = script->BatchView();
        batch->setPlainText("; Program and verify the whole device\n"
                            "OPE MODE DETECT\nLOGON, today.log\nE\nB, 0, FFFF\n"
                            "L, sample.hex, 0\nP, 0, FFFF\nV, 0, FFFF\n:END\nLOGOFF\n");
        batch->Select(4, 0, 10);
        shots.Take(script, "script-window");
        shots.Take(batch->Toolbar(), "script-window-toolbar");
        CFindDlg* find = CFindDlg::Show(*batch);
        shots.Take(find, "find");
        find->hide();
        QMenu* context = batch->CreateContextMenu();
        context->popup(script->mapToGlobal(QPoint(40, 40)));
        shots.Take(context, "script-context-menu");
        QMenu* formats = context->findChild<QMenu*>();
        formats->popup(script->mapToGlobal(QPoint(200, 40)));
        shots.Take(formats, "script-context-menu-command-format");
        formats->hide();
        context->hide();
        delete context;

        CDumpAddressDlg address(*memory->MemoryView());
        shots.Take(&address, "dump-address-setting");
        address.hide();
        CSetRamDataDlg data(*memory->MemoryView(), 0x000103, true);
        shots.Take(&data, "set-ram-data");
        data.hide();
        CAboutDlg about(main.get(), *doc);
        shots.Take(&about, "about");
        about.hide();

        CDialogTexts texts;
        texts.Reset(doc->device);
        for (const RangeDialogSpec& spec : RangeDialogs()) {
            CRangeDlg dialog(spec, *doc, texts, main.get());
            shots.Take(&dialog, ShotName(spec.caption));
            dialog.hide();
        }
        CEraseDlg erase(*doc, main.get());
        shots.Take(&erase, "erase");
        erase.hide();
        for (auto [kind, name] :
             {std::pair{HistoryKind::Download, "/home/user/kx100/application.hex"},
              std::pair{HistoryKind::Upload, "/home/user/kx100/read-back.mot"},
              std::pair{HistoryKind::BootDownload, "KX2BT105.UDP"}}) {
            std::vector<std::string> history;
            CProfileStore::Instance().AddToHistory(kind, history, name);
        }
        CDownloadDlg download(*doc, texts, main.get());
        shots.Take(&download, "download");
        download.hide();
        CBootDownloadDlg boot(*doc, main.get());
        shots.Take(&boot, "boot-download");
        boot.hide();
        {
            // The batch macro on a batch device with all three areas, as the command is
            // enabled for none other.
            CWinQTXDoc batchDoc;
            if (!SelectDevice(batchDoc.device, doc->model1M, 0x24, 1, false)) {
                std::fprintf(stderr, "KX-250A is not in the tables\n");
                return 1;
            }
            CDialogTexts batchTexts;
            batchTexts.Reset(batchDoc.device);
            CBatchMacroDlg batchMacro(batchDoc, batchTexts, main.get());
            shots.Take(&batchMacro, "device-batch-macroinstruction");
            batchMacro.hide();
        }
        CUploadDlg upload(*doc, texts, main.get());
        shots.Take(&upload, "upload");
        upload.hide();
        TakeEnvironmentSetting(shots, *doc, main.get());
        CBlockSetDlg blockSet(*doc, main.get());
        blockSet.ReadLockStates();
        shots.Take(&blockSet, "block-set");
        blockSet.hide();
        CPasswordDlg password([](const std::string&) { return false; }, main.get());
        shots.Take(&password, "password");
        password.hide();

        CJobDialog progress(main.get(), "Download progression", JobStyle::Progress);
        progress.SetText("The file is downloading...");
        progress.SetRange(10);
        progress.SetPosition(5);
        shots.Take(&progress, "progress");
        progress.hide();
        CJobDialog cancel(main.get(), "Dumping...", JobStyle::CancelOnly);
        shots.Take(&cancel, "command-cancel");
        cancel.hide();
        CJobDialog update(main.get(), "Firmware update", JobStyle::Update);
        update.SetText("Firmware file is downloading...");
        update.SetPosition(40);
        shots.Take(&update, "firmware-update");
        update.hide();

        QMessageBox error(QMessageBox::Critical,
                          "Error:", " Communication time-out.\n Dump window is finished.",
                          QMessageBox::Ok, main.get());
        error.setTextFormat(Qt::PlainText);
        shots.Take(&error, "error-box");
        error.hide();
        QMessageBox question(QMessageBox::Question, "QTX-I Log File",
                             "/home/user/today.log already exists.\nDo you want to replace it?",
                             QMessageBox::Yes | QMessageBox::No, main.get());
        question.setTextFormat(Qt::PlainText);
        shots.Take(&question, "question-box");
        question.hide();
    }
    doc.reset();
    server->Stop();
    server->Join();
    CProfileStore::Release();
    return shots.Failures() == 0 ? 0 : 1;
}

} // namespace
} // namespace qtx

int main(int argc, char** argv) {
    return qtx::Run(argc, argv);
}
