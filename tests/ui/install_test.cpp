// Tests of the program's options and its installed layout.
#include <QFileInfo>
#include <QProcess>
#include <QTest>
#include <algorithm>
#include <cctype>
#include <csignal>

#include "platform/version.h"
#include "uifixture.h"

namespace qtx::test {
namespace {

namespace fs = std::filesystem;

// The program as a user gets it: installed into a prefix.
class Installed : public BoxOnEmulator {
protected:
    // Starts from the caller's environment, then points the settings at the given folder.
    // QTX_PROGRAM_DIR is removed so that a value set on the test machine can't lead the program to
    // files outside the prefix.
    static QProcessEnvironment Environment(const fs::path& config) {
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("XDG_CONFIG_HOME", QString::fromStdString(config.string()));
        env.remove("QTX_PROGRAM_DIR");
        return env;
    }
    // The profile of an earlier run: KV-310 (no ID code) on COM1 at 9600 bit/s, no dialog
    // at start.
    void WriteProfile() {
        configHome.Write("qtxstudio.ini", "[DEFAULT]\r\nUnitNo=3\r\nDeviceNo=1\r\n"
                                          "[CommInfo]\r\nCommPort=1\r\nBaudRate=9600\r\n"
                                          "[Resume]\r\nDispInitDlg=0\r\n");
    }
    // qWaitFor keeps handling events while it polls and gives false when the time runs out. The
    // command list is fetched anew on each poll, since it grows while the program runs.
    bool WaitForRequest(const char* code, int ms) {
        return QTest::qWaitFor(
            [&] {
                const auto codes = Commands();
                return std::find(codes.begin(), codes.end(), code) != codes.end();
            },
            ms);
    }

    CTempDir prefix;
};

TEST_F(Installed, ThePrefixHoldsNoSamplesAndTheProgramStartsThroughItsLink) {
    QProcess install;
    install.start(QTX_CMAKE, {"--install", QTX_BUILD_DIR, "--prefix",
                              QString::fromStdString(prefix.Path().string())});
    ASSERT_TRUE(install.waitForFinished(60000));
    ASSERT_EQ(install.exitCode(), 0) << install.readAllStandardError().toStdString();

    const fs::path folder = prefix / "lib/qtxstudio";
    const fs::path link = prefix / "bin/qtxstudio";
    ASSERT_TRUE(fs::is_regular_file(folder / "qtxstudio"));
    ASSERT_TRUE(fs::is_symlink(link));
    // The target is relative to the bin folder, so the link still works when the whole prefix is
    // moved.
    EXPECT_EQ(fs::read_symlink(link), "../lib/qtxstudio/qtxstudio");
    EXPECT_TRUE(fs::is_regular_file(prefix / "bin/qtxsim"));
    for (const char* icon :
         {"scalable/apps/qtxstudio.svg", "48x48/apps/qtxstudio.png", "256x256/apps/qtxstudio.png"})
        EXPECT_TRUE(fs::is_regular_file(prefix / "share/icons/hicolor" / icon)) << icon;

    const fs::path entry = prefix / "share/applications/qtxstudio.desktop";
    ASSERT_TRUE(fs::is_regular_file(entry));
    QProcess validate;
    // Merges the error stream into the output, so the empty check below also catches warnings that
    // leave the exit code at 0.
    validate.setProcessChannelMode(QProcess::MergedChannels);
    validate.start("desktop-file-validate", {QString::fromStdString(entry.string())});
    ASSERT_TRUE(validate.waitForFinished(20000));
    EXPECT_EQ(validate.exitCode(), 0);
    EXPECT_EQ(validate.readAll().toStdString(), "");

    // The fictional samples would rewrite a real box's firmware or misname its unit.
    std::vector<std::string> samples;
    for (const auto& file : fs::recursive_directory_iterator(prefix.Path())) {
        std::string extension = file.path().extension().string();
        // Lower case makes ".INF" match ".inf". The parameter is an unsigned char because
        // std::tolower is undefined for negative values other than EOF.
        std::transform(extension.begin(), extension.end(), extension.begin(),
                       [](unsigned char c) { return char(std::tolower(c)); });
        for (const char* sample : {".hex", ".tbl", ".inf", ".udp", ".map", ".sim", ".efi", ".id"})
            if (extension == sample)
                samples.push_back(file.path().string());
    }
    // The message is only evaluated when the check fails, so front() is not called on an empty
    // vector.
    EXPECT_TRUE(samples.empty()) << samples.front();

    // With the programmer's files in its folder the program gets through the start to
    // MCU Set, which needs the tables found there, and ends cleanly on SIGTERM.
    fs::copy(QTX_DATA_DIR, folder, fs::copy_options::recursive);
    StartBox({"kv310.sim"});
    WriteProfile();
    QProcess studio;
    QProcessEnvironment env = Environment(configHome.Path());
    env.insert("QTX_COM1", QString::fromStdString(server->SlavePath()));
    studio.setProcessEnvironment(env);
    studio.start(QString::fromStdString(link.string()), {});
    ASSERT_TRUE(WaitForRequest("30", 20000)) << studio.readAllStandardError().toStdString();
    QTest::qWait(300);
    ::kill(pid_t(studio.processId()), SIGTERM);
    ASSERT_TRUE(studio.waitForFinished(20000));
    // A process killed by the signal would count as CrashExit, so NormalExit shows that the
    // program handled SIGTERM and ended by itself.
    EXPECT_EQ(studio.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(studio.exitCode(), 0) << studio.readAllStandardError().toStdString();
    // The last command must be "31": the program still talks to the box on its way out instead of
    // just dropping the line.
    EXPECT_EQ(Commands().back(), "31");
}

// A shell asking for help or the version gets it on standard output, with no window system
// around and no window opened.
TEST(ProgramOptions, HelpAndVersionPrintAndEndWithoutAWindow) {
    auto env = QProcessEnvironment::systemEnvironment();
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(variable);
    for (const char* program : {QTX_STUDIO, QTX_UPDATE}) {
        const QString name = QFileInfo(program).fileName();
        for (const char* option : {"--help", "-h", "--version", "-V"}) {
            SCOPED_TRACE(name.toStdString() + " " + option);
            QProcess process;
            process.setProcessEnvironment(env);
            process.start(program, {option});
            ASSERT_TRUE(process.waitForFinished(10000));
            EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(process.exitCode(), 0);
            EXPECT_EQ(process.readAllStandardError().toStdString(), "");
            const QString out = QString::fromUtf8(process.readAllStandardOutput());
            if (option[1] == 'h' || option[2] == 'h')
                EXPECT_TRUE(out.startsWith("Usage: " + name + " [OPTION]")) << out.toStdString();
            else
                EXPECT_EQ(out, name + " " + kProgramVersion + "\n");
        }
    }
}

} // namespace
} // namespace qtx::test
