// The desktop program's costs that users feel, each as a ratio within one run (offscreen,
// the emulator in-process and unpaced):
// - startup_over_empty_window: process start to the main window shown with the log window
//   open, over the same for a program that shows an empty QMainWindow;
// - log_append_late_over_early: the last 1000 of 100000 report lines appended (log window
//   open, logging to a file, the events pumped every 100 lines) over the first 1000;
// - dump_to_log_over_reads: DumpToLog of 64K cells into the log window over DumpRange of
//   the same cells without any log, the median of five rounds.
// The two programs of the first figure are this one started again with --studio or --empty.
#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QProcess>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/commandrules.h"
#include "app/dumpjob.h"
#include "devinfo/environment.h"
#include "devinfo/profilestore.h"
#include "devinfo/tables.h"
#include "sim/devicefile.h"
#include "sim/simserver.h"
#include "support/tempdir.h"
#include "ui/logview.h"
#include "ui/mainframe.h"
#include "ui/qtuserport.h"
#include "ui/qtxapp.h"
#include "ui/windowkinds.h"

namespace {

using Steady = std::chrono::steady_clock;

double Seconds(Steady::time_point since) {
    return std::chrono::duration<double>(Steady::now() - since).count();
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The child programs: each says "shown" once its window is up, then ends.
int RunChild(const std::string& mode, int argc, char** argv) {
    QApplication application(argc, argv);
    if (mode == "--empty") {
        QMainWindow window;
        window.resize(1024, 720);
        window.show();
        window.repaint();
        std::puts("shown");
        std::fflush(stdout);
        return 0;
    }
    qtx::CQtxApp app;
    if (!app.InitInstance({}))
        return 1;
    std::puts(app.MainFrame()->FindWindow(qtx::cmd::LogWindow) ? "shown" : "no log window");
    std::fflush(stdout);
    app.MainFrame()->close();
    return app.ExitInstance();
}

// Wall time from starting the program to its "shown".
double TimeToShown(const QString& mode, const QProcessEnvironment& environment) {
    QProcess child;
    child.setProcessEnvironment(environment);
    const Steady::time_point start = Steady::now();
    child.start(QCoreApplication::applicationFilePath(), {mode});
    QByteArray out;
    while (!out.contains('\n') && child.waitForReadyRead(20000))
        out += child.readAllStandardOutput();
    const double seconds = Seconds(start);
    child.waitForFinished(20000);
    if (!out.startsWith("shown")) {
        std::fprintf(stderr, "%s did not show its window: %s %s\n", qPrintable(mode),
                     out.constData(), child.readAllStandardError().constData());
        std::exit(1);
    }
    return seconds;
}

std::unique_ptr<qtx::sim::CSimServer> StartBox(const char* preset) {
    qtx::sim::CBoxConfig config;
    config.resetSilenceMs = 0;
    config.restartDelayMs = 0;
    qtx::sim::CDeviceDescription description;
    std::string error;
    if (!qtx::sim::LoadDeviceDescription(std::string(QTX_DATA_DIR) + "/sim/" + preset, description,
                                         error)) {
        std::fprintf(stderr, "%s: %s\n", preset, error.c_str());
        std::exit(1);
    }
    config.devices.push_back(description);
    auto server = std::make_unique<qtx::sim::CSimServer>(config);
    if (!server->Open(error) || !server->Start()) {
        std::fprintf(stderr, "emulator: %s\n", error.c_str());
        std::exit(1);
    }
    return server;
}

void Fail(const char* what) {
    std::fprintf(stderr, "%s failed\n", what);
    std::exit(1);
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1)
        return RunChild(argv[1], argc, argv);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    qtx::test::CTempDir config, runtime, logs;
    std::filesystem::permissions(runtime.Path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);
    setenv("XDG_CONFIG_HOME", config.Path().c_str(), 1);
    setenv("XDG_RUNTIME_DIR", runtime.Path().c_str(), 1);
    setenv("QTX_PROGRAM_DIR", QTX_DATA_DIR, 1);
    QApplication application(argc, argv);

    {
        // KV-310 (no ID code) on COM1 at 9600 bit/s, no dialog at start.
        auto server = StartBox("kv310.sim");
        setenv("QTX_COM1", server->SlavePath().c_str(), 1);
        qtx::CEnvironment saved;
        saved.unitNo = 0x03;
        saved.deviceNo = 1;
        saved.commPort = 1;
        saved.baudRate = 9600;
        if (!qtx::CProfileStore::Instance().SaveEnvironment(saved, 0, 0) ||
            !qtx::CProfileStore::Instance().WriteShowDialogAtStart(0))
            Fail("profile");
        qtx::CProfileStore::Release();
        const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        std::vector<double> studio, empty;
        for (int run = 0; run < 5; ++run) {
            empty.push_back(TimeToShown("--empty", environment));
            studio.push_back(TimeToShown("--studio", environment));
        }
        std::printf("startup_over_empty_window: %.2f\n", Median(studio) / Median(empty));
        std::printf("startup_seconds: %.3f\n", Median(studio));
        std::printf("empty_window_seconds: %.3f\n", Median(empty));
        server->Stop();
        server->Join();
    }

    auto server = StartBox("kx100.sim");
    setenv("QTX_COM1", server->SlavePath().c_str(), 1);
    qtx::CQtUserPort port;
    qtx::CWinQTXDoc doc;
    std::string version;
    std::uint8_t unit = 0;
    if (!doc.OpenLine(1, 9600, 8, 0, 2, 7000) || !doc.GetVersion(version) ||
        !doc.ReadStatus(unit) || !qtx::SelectDevice(doc.device, doc.model1M, unit, 1, false) ||
        !doc.SendDeviceSetting(false))
        Fail("connecting to the emulator");
    doc.device.idCleared = true;
    qtx::CMainFrame main(doc, port);
    qtx::RegisterWindowKinds(main, port);
    main.resize(1280, 800);
    main.show();
    doc.mainWindowExists = true;
    main.SendCommand(qtx::cmd::LogWindow);
    auto* log = static_cast<qtx::CLogFrame*>(main.FindWindow(qtx::cmd::LogWindow))->LogView();

    {
        if (!log->LogOn((logs.Path() / "bench.log").string()))
            Fail("LOGON");
        constexpr int kLines = 100000, kSlice = 1000, kPumpEvery = 100;
        // Lines come from operations, which let pending messages run between their pieces.
        const auto appendLines = [&](int count) {
            for (int i = 1; i <= count; ++i) {
                doc.WriteLog(">Blank 000000H-00FFFFH\n *** finished ***", true);
                if (i % kPumpEvery == 0)
                    QCoreApplication::processEvents();
            }
        };
        const auto timeSlice = [&] {
            const Steady::time_point start = Steady::now();
            appendLines(kSlice);
            return Seconds(start);
        };
        const double early = timeSlice();
        appendLines(kLines - 2 * kSlice);
        const double late = timeSlice();
        std::printf("log_append_late_over_early: %.2f\n", late / early);
        log->LogOff();
    }

    {
        // Each round on an empty, settled log window; the median of the rounds' ratios.
        constexpr std::uint32_t kLast = 0xFFFF;
        constexpr int kRounds = 5;
        std::vector<double> ratios, dumps;
        for (int round = 0; round < kRounds; ++round) {
            log->clear();
            QCoreApplication::processEvents();
            std::vector<std::uint16_t> cells;
            Steady::time_point start = Steady::now();
            if (!doc.link.DumpRange(0, kLast, cells))
                Fail("DumpRange");
            const double reads = Seconds(start);
            start = Steady::now();
            if (!qtx::DumpToLog(doc, 0, kLast, true, true)) {
                std::fprintf(stderr, "%s\n", qPrintable(log->Text().right(300)));
                Fail("DumpToLog");
            }
            dumps.push_back(Seconds(start));
            ratios.push_back(dumps.back() / reads);
            log->Text(); // the window takes in the rest before it is emptied
        }
        std::printf("dump_to_log_over_reads: %.2f\n", Median(ratios));
        std::printf("dump_to_log_seconds: %.3f\n", Median(dumps));
    }
    server->Stop();
    server->Join();
    return 0;
}
