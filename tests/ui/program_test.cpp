// Tests of qtxstudio as a program and of tools/run.
#include <QMdiArea>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <csignal>
#include <filesystem>
#include <optional>

#include "app/commandrules.h"
#include "app/dumpjob.h"
#include "devinfo/environment.h"
#include "support/savedprofile.h"
#include "ui/logview.h"
#include "ui/memoryview.h"
#include "ui/qtxapp.h"
#include "uifixture.h"

namespace qtx::test {
namespace {

// qtxstudio from its start to its end, in-process and as a program.
class Program : public UiOnEmulator {
protected:
    void WriteProfile(const std::string& openWindows = {}) {
        ASSERT_TRUE(WriteSavedProfile());
        if (!openWindows.empty()) {
            CProfileStore::Instance().Profile().WriteString("Resume", "ResumeMenuID", openWindows);
            CProfileStore::Release();
        }
    }
    std::string LastRequest() {
        auto requests = Requests();
        return requests.empty() ? std::string() : requests.back();
    }
    std::string ProfileText() { return configHome.Read("qtxstudio.ini"); }
    // RS Communication Set at 9600 bit/s, 8 data bits, no parity, two stop bits.
    static bool IsStartSpeedSet(const std::string& request) { return request.substr(3, 2) == "31"; }
};

TEST_F(Program, StartsWithTheLogWindowAndExitsAtTheStartSpeed) {
    StartBox({"kv310.sim"});
    WriteProfile();
    {
        CQtxApp app;
        ASSERT_TRUE(app.InitInstance({}));
        CMainFrame* frame = app.MainFrame();
        EXPECT_EQ(frame->windowTitle(), "WinQtxRE");
        ASSERT_NE(frame->FindWindow(cmd::LogWindow), nullptr);
        const QString log =
            static_cast<CLogView*>(frame->FindWindow(cmd::LogWindow)->ViewWidget())->Text();
        EXPECT_EQ(log.count(">Environment Setting"), 1) << log.toStdString();
        EXPECT_TRUE(log.startsWith(">Environment Setting")) << log.toStdString();
        frame->SendCommand(cmd::SerialStatusWindow);
        frame->SendCommand(cmd::DumpWindow);
        // A second log window later starts empty.
        frame->FindWindow(cmd::LogWindow)->close();
        QApplication::processEvents();
        frame->SendCommand(cmd::LogWindow);
        EXPECT_EQ(static_cast<CLogView*>(frame->FindWindow(cmd::LogWindow)->ViewWidget())->Text(),
                  "");
        frame->close();
        EXPECT_EQ(app.ExitInstance(), 0);
        EXPECT_EQ(app.ExitInstance(), 0) << "only once";
    }
    EXPECT_TRUE(IsStartSpeedSet(LastRequest())) << LastRequest();
    EXPECT_NE(ProfileText().find("ResumeMenuID=32802, 32796, 32784, "), std::string::npos)
        << ProfileText();
    EXPECT_NE(ProfileText().find("MainWindow=44, "), std::string::npos);
}

TEST_F(Program, TheStoredWindowsReopenSafely) {
    struct Case {
        const char* stored;
        std::vector<int> open; // in opening order, the log window last
        const char* written;
    };
    const Case cases[] = {
        {"32780, 32802, ", {32780, 32802, 32784}, "32780, 32802, 32784, "},
        {"32889, 32887, ", {32784, 32796}, "32784, 32796, "},
        {"57665, 32786, 32789, 32802, ", {32802, 32784}, "32802, 32784, "},
        {"32796, 32796, 32887, ", {32796, 32784}, "32796, 32784, "},
        {"abc, , 12, 32780", {32780, 32784}, "32780, 32784, "},
    };
    for (const Case& c : cases) {
        StartBox({"kv310.sim"});
        WriteProfile(c.stored);
        {
            CQtxApp app;
            ASSERT_TRUE(app.InitInstance({}));
            EXPECT_EQ(app.MainFrame()->OpenWindows(), c.open) << c.stored;
            app.MainFrame()->close();
            app.ExitInstance();
        }
        EXPECT_NE(ProfileText().find(std::string("ResumeMenuID=") + c.written + "\n"),
                  std::string::npos)
            << c.stored << "\n"
            << ProfileText();
        server->Stop();
        server->Join();
        server.reset();
    }
}

TEST_F(Program, AScriptOnTheCommandLineRunsBeforeTheStoredWindowsReopen) {
    StartBox({"kv310.sim"});
    WriteProfile("32796, ");
    CTempDir scripts;
    const std::filesystem::path script = scripts.Write("start.pbt", "BOOT_VERSION\r\n");
    CQtxApp app;
    ASSERT_TRUE(app.InitInstance({QString::fromStdString(script.string())}));
    CMainFrame* frame = app.MainFrame();
    // The run opened the log window with its echo; the stored dump window came after.
    EXPECT_EQ(frame->OpenWindows(),
              (std::vector<int>{cmd::ScriptWindow, cmd::LogWindow, cmd::DumpWindow}));
    const std::vector<std::string> requests = Requests();
    const auto first = [&](const char* code) {
        return std::find_if(requests.begin(), requests.end(),
                            [code](const std::string& r) { return r.substr(3, 2) == code; }) -
               requests.begin();
    };
    ASSERT_LT(first("86"), static_cast<long>(requests.size()));
    EXPECT_LT(first("86"), first("24")) << "the dump window read before the script ran";
    EXPECT_EQ(frame->FindWindow(cmd::ScriptWindow)->windowTitle(),
              "Script : " + QString::fromStdString(script.string()));
    const QString log =
        static_cast<CLogView*>(frame->FindWindow(cmd::LogWindow)->ViewWidget())->Text();
    EXPECT_TRUE(log.startsWith(">Environment Setting")) << log.toStdString();
    EXPECT_EQ(log.count(">BOOT_VERSION"), 1) << log.toStdString();
    frame->close();
    app.ExitInstance();
}

TEST_F(Program, AStartScriptThatDoesNotExistIsNamedInTheMessage) {
    StartBox({"kv310.sim"});
    WriteProfile();
    const std::string missing = (configHome.Path() / "station-7.pbt").string();
    QString text;
    AnswerNextModal([&text](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        text = box->windowTitle() + "|" + box->text();
        box->accept();
    });
    CQtxApp app;
    ASSERT_TRUE(app.InitInstance({QString::fromStdString(missing)}));
    EXPECT_EQ(text.toStdString(), "Error:|" + missing + "\nNo such file or directory");
    EXPECT_EQ(app.MainFrame()->FindWindow(cmd::ScriptWindow)->windowTitle(), "Script : ");
    app.MainFrame()->close();
    app.ExitInstance();
}

TEST_F(Program, WindowsWithoutAPlacementCascadeAtThreeQuartersOfTheArea) {
    StartBox({"kv310.sim"});
    WriteProfile();
    CQtxApp app;
    ASSERT_TRUE(app.InitInstance({}));
    CMainFrame* frame = app.MainFrame();
    const QSize area = frame->MdiArea()->viewport()->size();
    CChildFrame* log = frame->FindWindow(cmd::LogWindow);
    ASSERT_NE(log, nullptr);
    frame->SendCommand(cmd::DumpWindow);
    frame->SendCommand(cmd::ScriptWindow);
    auto* dump = static_cast<CMemoryFrame*>(frame->FindWindow(cmd::DumpWindow));
    CChildFrame* script = frame->FindWindow(cmd::ScriptWindow);
    ASSERT_TRUE(dump && script);
    const QSize threeQuarters = area * 3 / 4;
    const int step = dump->geometry().top() - log->geometry().top();
    EXPECT_GT(step, 0);
    EXPECT_EQ(log->geometry().topLeft(), QPoint(0, 0));
    EXPECT_EQ(dump->geometry().topLeft(), QPoint(step, step));
    EXPECT_EQ(script->geometry().topLeft(), QPoint(2 * step, 2 * step));
    for (CChildFrame* child : {log, static_cast<CChildFrame*>(dump), script})
        EXPECT_EQ(child->size(), threeQuarters) << child->windowTitle().toStdString();
    // The dump row, address to ASCII column, is there without scrolling.
    CMemoryView* view = dump->MemoryView();
    const QString row = view->RowText(view->Low());
    // The address cell is two characters wider than its text.
    EXPECT_GE(view->viewport()->width(), (row.size() + 2) * view->CharWidth()) << row.toStdString();

    // In a narrow area the dump window keeps the width of its row, as far as the area goes.
    frame->FindWindow(cmd::DumpWindow)->close();
    QApplication::processEvents();
    frame->resize(560, 600);
    QApplication::processEvents();
    frame->SendCommand(cmd::DumpWindow);
    dump = static_cast<CMemoryFrame*>(frame->FindWindow(cmd::DumpWindow));
    ASSERT_NE(dump, nullptr);
    EXPECT_EQ(dump->width(), frame->MdiArea()->viewport()->width());
    frame->close();
    app.ExitInstance();
}

TEST_F(Program, AQuitDuringADumpIntoTheLogWaitsForTheDumpsEnd) {
    // Paced Dump answers, so the dump of the device's 2K cells takes a second.
    StartBox({"kv310.sim"}, [](sim::CBoxConfig& config) { config.faults.delayMs[0x24] = 30; });
    WriteProfile();
    CQtxApp app;
    app.HandleTerminationSignals();
    ASSERT_TRUE(app.InitInstance({}));
    QPointer<CMainFrame> frame = app.MainFrame();
    std::size_t atSignal = 0;
    // The signal comes once the box has seen the dump's first read, however long that took.
    const int readsBefore = CountRequests("24");
    QTimer dumping;
    QObject::connect(&dumping, &QTimer::timeout, [&] {
        if (CountRequests("24") == readsBefore)
            return;
        dumping.stop();
        atSignal = Requests().size();
        ::raise(SIGTERM); // the self-pipe turns it into a close of the main window
    });
    dumping.start(5);
    QString log;
    std::size_t afterDump = 0;
    {
        CMainFrame::CBusy busy(*frame); // as the command that starts the dump holds it
        EXPECT_TRUE(DumpToLog(*app.Core().doc, 0x0800, 0x0FFF, true, true));
        ASSERT_TRUE(frame && frame->isVisible()) << "closed under the running dump";
        log = static_cast<CLogView*>(frame->FindWindow(cmd::LogWindow)->ViewWidget())->Text();
        afterDump = Requests().size();
    }
    ASSERT_GT(atSignal, 0u) << "the signal came after the dump";
    EXPECT_TRUE(log.trimmed().endsWith("Forced end")) << log.right(200).toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !frame->isVisible(); }, 5000));
    EXPECT_EQ(app.ExitInstance(), 0);
    // The dump stopped early, and the exit's RS Communication Set came after its last read.
    const std::vector<std::string> requests = Requests();
    EXPECT_LT(CountRequests("24"), 0x800 / 64);
    ASSERT_GT(requests.size(), afterDump);
    for (std::size_t i = afterDump; i < requests.size(); ++i)
        EXPECT_NE(requests[i].substr(3, 2), "24") << i;
    EXPECT_TRUE(IsStartSpeedSet(requests.back())) << requests.back();
}

// A signal while a dialog of a command waits answers it as its Cancel (a question on top of
// it first), the command runs nothing, and the program ends as Exit does.
TEST_F(Program, ASignalCancelsTheWaitingDialogsAndEndsTheProgram) {
    struct Case {
        int command;
        bool withQuestion; // a Yes/No question over the command's dialog
    };
    const Case cases[] = {
        {cmd::Blank, false},
        {cmd::Blank, true},
        {cmd::About, false},
        {cmd::EnvironmentSetting, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.command << (c.withQuestion ? " with a question" : ""));
        StartBox({"kv310.sim"});
        WriteProfile();
        CQtxApp app;
        app.HandleTerminationSignals();
        ASSERT_TRUE(app.InitInstance({}));
        QPointer<CMainFrame> frame = app.MainFrame();
        QWidget* dialog = nullptr; // gone once the command has returned
        std::size_t atDialog = 0;
        std::optional<MessageAnswer> answer;
        CModalWatch watch([&](QWidget* modal) {
            if (dialog)
                return;
            dialog = modal;
            atDialog = Requests().size();
            if (c.withQuestion) {
                // Raised inside the question's own loop (this watch does not fire in it).
                QTimer::singleShot(0, [] { ::raise(SIGTERM); });
                answer = app.Port().ShowMessage("Go on?", "", MessageIcon::Question,
                                                MessageButtons::YesNo);
            } else {
                ::raise(SIGTERM);
            }
        });
        ASSERT_TRUE(frame->Action(c.command)->isEnabled());
        frame->SendCommand(c.command);
        ASSERT_TRUE(dialog) << "no dialog came up";
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        if (c.withQuestion) {
            EXPECT_EQ(answer, MessageAnswer::No);
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return !frame->isVisible(); }, 5000));
        EXPECT_EQ(app.ExitInstance(), 0);
        // Nothing but the exit's RS Communication Set went to the box after the dialog.
        const std::vector<std::string> requests = Requests();
        ASSERT_EQ(requests.size(), atDialog + 1);
        EXPECT_TRUE(IsStartSpeedSet(requests.back())) << requests.back();
        EXPECT_NE(ProfileText().find("ResumeMenuID=32784, "), std::string::npos) << ProfileText();
        server->Stop();
        server->Join();
        server.reset();
    }
}

class ProgramProcess : public Program {
protected:
    QProcessEnvironment Environment() {
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("XDG_CONFIG_HOME", QString::fromStdString(configHome.Path().string()));
        env.insert("QTX_PROGRAM_DIR", QTX_DATA_DIR);
        env.insert("QTX_COM1", QString::fromStdString(server->SlavePath()));
        return env;
    }
    // Waits until the box has seen count requests of the command (two hexadecimal digits)
    // while the program runs.
    bool WaitForRequests(QProcess& process, const char* command, int count) {
        return QTest::qWaitFor(
            [&] { return process.state() == QProcess::Running && CountRequests(command) >= count; },
            20000);
    }
    // Waits until the program has put its log window up (the profile shows nothing yet,
    // so the box's requests tell: the start ends with MCU Set and its report).
    bool WaitForStart(QProcess& process) { return WaitForRequests(process, "30", 1); }
};

TEST_F(ProgramProcess, SigtermEndsTheProgramAsExitDoes) {
    StartBox({"kv310.sim"});
    WriteProfile();
    QProcess studio;
    studio.setProcessEnvironment(Environment());
    studio.start(QTX_STUDIO, {});
    ASSERT_TRUE(WaitForStart(studio)) << studio.readAllStandardError().toStdString();
    QTest::qWait(300);
    ::kill(static_cast<pid_t>(studio.processId()), SIGTERM);
    ASSERT_TRUE(studio.waitForFinished(20000));
    EXPECT_EQ(studio.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(studio.exitCode(), 0) << studio.readAllStandardError().toStdString();
    EXPECT_TRUE(IsStartSpeedSet(LastRequest())) << LastRequest();
    EXPECT_NE(ProfileText().find("ResumeMenuID=32784, "), std::string::npos) << ProfileText();
}

// A signal while a dialog of the start waits answers it as its Cancel: a cancelled Password
// dialog brings the Environment Setting dialog back, whose Cancel ends the start. The
// program ends as Exit does, the device never set and the box at 9600 bit/s.
TEST_F(ProgramProcess, SigtermWhileADialogOfTheStartWaitsEndsTheProgram) {
    struct Case {
        const char* dialog;
        bool kx120b; // the box holds KX-120B beside KX-100, else KV-310
        std::uint8_t unit, device;
        int showDialogAtStart;
        const char* lastBeforeDialog; // the request the dialog follows, and how often
        int count;
    };
    const Case cases[] = {
        // The start reads the status, then the unit check reads it again.
        {"Environment Setting", false, 0x03, 1, 1, "81", 2},
        // KX-120B asks for the password once the line is set at the environment's speed.
        {"Password", true, 0x12, 2, 0, "31", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dialog);
        if (c.kx120b)
            StartBox({"kx100.sim", "kx120b.sim"});
        else
            StartBox({"kv310.sim"});
        ASSERT_TRUE(WriteSavedProfile(c.unit, c.device));
        ASSERT_TRUE(CProfileStore::Instance().WriteShowDialogAtStart(c.showDialogAtStart));
        CProfileStore::Release();
        QProcess studio;
        studio.setProcessEnvironment(Environment());
        studio.start(QTX_STUDIO, {});
        ASSERT_TRUE(WaitForRequests(studio, c.lastBeforeDialog, c.count))
            << studio.readAllStandardError().toStdString();
        const std::size_t atSignal = Requests().size();
        ::kill(static_cast<pid_t>(studio.processId()), SIGTERM);
        ASSERT_TRUE(studio.waitForFinished(20000)) << "the dialog is still waiting";
        EXPECT_EQ(studio.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(studio.exitCode(), 0) << studio.readAllStandardError().toStdString();
        EXPECT_EQ(CountRequests("30"), 0) << "the device was set after the Cancel";
        EXPECT_GT(Requests().size(), atSignal);
        EXPECT_TRUE(IsStartSpeedSet(LastRequest())) << LastRequest();
        EXPECT_NE(
            ProfileText().find(std::string("DispInitDlg=") + std::to_string(c.showDialogAtStart)),
            std::string::npos)
            << ProfileText();
        server->Stop();
        server->Join();
        server.reset();
    }
}

TEST_F(ProgramProcess, AScriptOnTheCommandLineRunsAndItsQEndsTheProgram) {
    StartBox({"kv310.sim"});
    WriteProfile();
    CTempDir scripts;
    const std::filesystem::path script =
        scripts.Write("quit.pbt", "BOOT_VERSION\r\nQ\r\nBOOT_VERSION\r\n");
    QProcess studio;
    studio.setProcessEnvironment(Environment());
    studio.start(QTX_STUDIO, {QString::fromStdString(script.string())});
    ASSERT_TRUE(studio.waitForFinished(30000)) << studio.readAllStandardError().toStdString();
    EXPECT_EQ(studio.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(studio.exitCode(), 0) << studio.readAllStandardError().toStdString();
    EXPECT_TRUE(IsStartSpeedSet(LastRequest())) << LastRequest();
    // The line before Q ran, the one after it never did.
    EXPECT_EQ(CountRequests("86"), 1);
}

TEST_F(ProgramProcess, ASecondCopyIsRefusedAndSendsNothing) {
    StartBox({"kv310.sim"});
    WriteProfile();
    QProcess first;
    first.setProcessEnvironment(Environment());
    first.start(QTX_STUDIO, {});
    ASSERT_TRUE(WaitForStart(first));
    const std::size_t before = Requests().size();
    QProcess second;
    second.setProcessEnvironment(Environment());
    second.start(QTX_STUDIO, {});
    // The refusal is a message box captioned with the application title (its text also goes
    // to standard error); the test answers nothing, so it is ended here.
    QByteArray refusal;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            refusal += second.readAllStandardError();
            return refusal.contains("system.");
        },
        20000));
    EXPECT_TRUE(refusal.contains("WinQtxRE Another instance of this program does exist."))
        << refusal.toStdString();
    second.kill();
    second.waitForFinished();
    EXPECT_EQ(Requests().size(), before);
    first.terminate();
    EXPECT_TRUE(first.waitForFinished(20000));
}

// The launcher of a checkout: qtxsim on a pseudo-terminal and qtxstudio on it, straight on the
// box without a dialog; a SIGTERM to the launcher ends qtxstudio as Exit does (the box back at
// 9600 bit/s), then the emulator, and leaves nothing behind.
TEST(RunLauncher, StartsTheProgramOnTheEmulatorAndEndsBothOnSigterm) {
    CTempDir scratch, runtime;
    std::filesystem::permissions(runtime.Path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("QTX_BUILD_DIR", QTX_BUILD_DIR);
    env.insert("QTX_TRACE", "1");
    env.insert("TMPDIR", QString::fromStdString(scratch.Path().string()));
    env.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime.Path().string()));
    QProcess run;
    run.setProcessEnvironment(env);
    run.start(QString(QTX_DATA_DIR) + "/../tools/run", {});
    QByteArray trace;
    // MCU Set ends the start: it is only sent when no dialog held the start.
    const QRegularExpression mcuSet(R"(> \$[0-9A-F]{2}30)");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            trace += run.readAllStandardError();
            return mcuSet.match(QString::fromLatin1(trace)).hasMatch() ||
                   run.state() == QProcess::NotRunning;
        },
        20000));
    ASSERT_EQ(run.state(), QProcess::Running) << trace.toStdString();
    ::kill(static_cast<pid_t>(run.processId()), SIGTERM);
    ASSERT_TRUE(run.waitForFinished(20000));
    trace += run.readAllStandardError();
    EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.exitCode(), 0) << trace.toStdString();
    // RS Communication Set at 9600 bit/s 8N2 after the start.
    const QString requests = QString::fromLatin1(trace);
    EXPECT_GT(requests.lastIndexOf("> $043101020002C6"), mcuSet.match(requests).capturedStart())
        << trace.toStdString();
    // The launcher removes its folder only after both programs have ended.
    EXPECT_TRUE(std::filesystem::is_empty(scratch.Path()));
}

} // namespace
} // namespace qtx::test
