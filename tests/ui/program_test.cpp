#include <QPointer>
#include <QProcess>
#include <QTest>
#include <csignal>

#include "device/commandrules.h"
#include "device/dumpjob.h"
#include "devinfo/environment.h"
#include "support/savedprofile.h"
#include "ui/logview.h"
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

TEST_F(Program, AQuitDuringADumpIntoTheLogWaitsForTheDumpsEnd) {
    // Paced Dump answers, so the dump of the device's 2K cells takes a second.
    StartBox({"kv310.sim"}, [](sim::CBoxConfig& config) { config.faults.delayMs[0x24] = 30; });
    WriteProfile();
    CQtxApp app;
    app.HandleTerminationSignals();
    ASSERT_TRUE(app.InitInstance({}));
    QPointer<CMainFrame> frame = app.MainFrame();
    std::size_t atSignal = 0;
    QTimer::singleShot(150, [&] {
        atSignal = Requests().size();
        ::raise(SIGTERM); // the self-pipe turns it into a close of the main window
    });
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
    // Waits until the program has put its log window up (the profile shows nothing yet,
    // so the box's requests tell: the start ends with MCU Set and its report).
    bool WaitForStart(QProcess& process) {
        return QTest::qWaitFor(
            [&] {
                for (const std::string& r : Requests())
                    if (r.substr(3, 2) == "30")
                        return process.state() == QProcess::Running;
                return false;
            },
            20000);
    }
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

} // namespace
} // namespace qtx::test
