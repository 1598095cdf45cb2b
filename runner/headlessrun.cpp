// qtxrun's run: terminal user and dialog ports around the application core, the exit status.
#include "runner/headlessrun.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <termios.h>
#include <unistd.h>

#include "app/application.h"
#include "app/logfile.h"
#include "devinfo/environment.h"
#include "devinfo/profilestore.h"
#include "document/dialogport.h"
#include "platform/system.h"
#include "platform/text.h"
#include "platform/userport.h"
#include "platform/version.h"
#include "runner/options.h"
#include "script/logtee.h"
#include "script/runner.h"
#include "script/scriptfile.h"

namespace qtx {

namespace {

volatile std::sig_atomic_t stopSignal = 0;

extern "C" void OnStopSignal(int signal) {
    stopSignal = signal;
}

void Say(const std::string& text) {
    std::fprintf(stderr, "qtxrun: %s\n", text.c_str());
}

// Messages on standard error, one line each; the log on standard output or in the --log
// file; a stop signal cancels a running job.
class CRunPort : public CConsoleUserPort {
public:
    MessageAnswer ShowMessage(const std::string& text, const std::string& caption, MessageIcon icon,
                              MessageButtons buttons) override {
        std::string line = text;
        for (char& c : line)
            if (c == '\n' || c == '\r')
                c = ' ';
        return CConsoleUserPort::ShowMessage(std::string(Trim(line, " ")), "qtxrun: " + caption,
                                             icon, buttons);
    }
    void PumpMessages() override {
        if (stopSignal && onStop)
            onStop();
    }
    bool CancelRequested() override { return stopSignal != 0; }
    void AppendLog(const std::string& text) override {
        std::string error;
        if (file.Logging()) {
            if (!file.Append(text, error))
                complete = false;
            return;
        }
        if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() ||
            std::fflush(stdout) != 0)
            complete = false;
    }

    bool OpenLog(const std::string& path, const std::filesystem::path& script, std::string& error) {
        file.Guard(script);
        return file.Open(path, error);
    }
    void CloseLog() {
        std::string error;
        if (file.Logging() && !file.Close(error))
            complete = false;
    }

    std::function<void()> onStop;
    bool complete = true;

private:
    CLogFile file;
};

// A terminal in raw mode for as long as the object lives, without echo.
class CRawTerminal {
public:
    explicit CRawTerminal(bool keepLines) {
        if (::tcgetattr(STDIN_FILENO, &saved) != 0)
            return;
        termios raw = saved;
        raw.c_lflag &= static_cast<tcflag_t>(~(ECHO | (keepLines ? 0 : ICANON)));
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        active = ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw) == 0;
    }
    ~CRawTerminal() {
        if (active)
            ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    }
    CRawTerminal(const CRawTerminal&) = delete;
    CRawTerminal& operator=(const CRawTerminal&) = delete;

private:
    termios saved{};
    bool active = false;
};

// One byte of standard input; false at its end, on an error or when a stop signal came.
bool ReadByte(char& c) {
    while (true) {
        const ssize_t got = ::read(STDIN_FILENO, &c, 1);
        if (got == 1)
            return true;
        if (got == 0 || errno != EINTR || stopSignal)
            return false;
    }
}

class CRunHost : public CScriptHost {
public:
    explicit CRunHost(CLogTee& tee) : tee(tee) {}

    PauseKey Pause() override {
        char c = 0;
        if (::isatty(STDIN_FILENO)) {
            CRawTerminal raw(false);
            while (ReadByte(c)) {
                if (c == '\x1B')
                    return PauseKey::Escape;
                if (c == '\r' || c == '\n')
                    return PauseKey::Enter;
            }
        } else {
            bool escape = false;
            while (ReadByte(c)) {
                if (c == '\n')
                    return escape ? PauseKey::Escape : PauseKey::Enter;
                escape = escape || c == '\x1B';
            }
            if (escape) // a last line without its line end
                return PauseKey::Escape;
        }
        endOfInput = !stopSignal;
        return PauseKey::Escape;
    }
    void CloseMainWindow() override { quit = true; }
    bool QuitRequested() override { return quit || stopSignal; }
    bool LogOn(const std::string& path, std::string& error) override {
        return tee.LogOn(path, error);
    }
    bool LogOff() override { return tee.LogOff(); }

    bool endOfInput = false;

private:
    CLogTee& tee;
    bool quit = false;
};

// No person is there for the Environment Setting dialog; the password comes from the
// terminal without echo.
class CRunDialogPort : public CDialogPort {
public:
    bool EnvironmentSetting(CMcuInfo&, const CMcuInfo&, bool, bool) override {
        environmentNeeded = true;
        return false;
    }
    bool Password(const std::function<bool(const std::string&)>& accept) override {
        if (!::isatty(STDIN_FILENO)) {
            passwordNeeded = true;
            return false;
        }
        for (int attempt = 0; attempt < 3; ++attempt) {
            std::fputs("Password: ", stderr);
            std::string text;
            bool ended = false;
            {
                CRawTerminal noEcho(true);
                char c = 0;
                while (!(ended = !ReadByte(c)) && c != '\n' && c != '\r')
                    text += c;
            }
            std::fputs("\n", stderr);
            const bool accepted = !ended && accept(text);
            std::fill(text.begin(), text.end(), '\0');
            if (accepted)
                return true;
            if (ended)
                break;
        }
        passwordNeeded = true;
        return false;
    }

    bool environmentNeeded = false;
    bool passwordNeeded = false;
};

// The COM number the core opens for --port: a path is handed to the core's port mapping
// as port 1's device for this process alone.
int PortNumber(const std::string& port) {
    if (port.empty())
        return 0;
    if (port.find('/') == std::string::npos)
        return std::stoi(port);
    ::setenv("QTX_COM1", port.c_str(), 1);
    return 1;
}

std::string StartFailure(const CApplicationCore& core, const CRunDialogPort& dialogs) {
    if (!core.portFailure.empty())
        return core.portFailure;
    if (dialogs.passwordNeeded)
        return "the device asks for its password, which only a terminal can give";
    if (dialogs.environmentNeeded)
        return "the start needs the Environment Setting dialog, which a run cannot show "
               "(choose the device and the port in qtxstudio first, or name the port with "
               "--port)";
    return "the start failed";
}

int Check(const std::vector<std::string>& lines) {
    int status = kRunOk;
    for (std::size_t n = 0; n < lines.size(); ++n) {
        std::string_view line = lines[n];
        line = line.substr(0, line.find_first_of("\r\n"));
        const std::size_t first = line.find_first_not_of(" \t\n\v\f\r");
        if (first == std::string_view::npos)
            continue;
        if (const int code = CScriptInterpreter::Check(line.substr(first)); code != 0) {
            std::printf("line %zu: %s\n", n + 1,
                        std::string(CScriptInterpreter::TextOf(code)).c_str());
            status = kRunLineFailed;
        }
    }
    return status;
}

std::string Summary(std::size_t linesRun, const std::vector<std::size_t>& failed) {
    std::string text = FormatText("%u line%s run, ", {static_cast<unsigned>(linesRun),
                                                      std::string_view(linesRun == 1 ? "" : "s")});
    if (failed.empty())
        return text + "none failed";
    text += FormatText("%u failed (line%s ", {static_cast<unsigned>(failed.size()),
                                              std::string_view(failed.size() == 1 ? "" : "s")});
    for (std::size_t i = 0; i < failed.size(); ++i)
        text += (i ? ", " : "") + std::to_string(failed[i]);
    return text + ")";
}

} // namespace

int RunHeadless(const std::vector<std::string>& arguments) {
    RunOptions options;
    std::string error;
    if (!ParseRunOptions(arguments, options, error)) {
        Say(error + "; try qtxrun --help");
        return kRunBadInvocation;
    }
    if (options.help) {
        std::fputs(RunUsage().c_str(), stdout);
        return kRunOk;
    }
    if (options.version) {
        std::printf("qtxrun %s\n", kProgramVersion);
        return kRunOk;
    }
    // read whole before any log file opens, so no log can take its place first
    std::vector<std::string> lines;
    if (!LoadScriptFile(options.script, lines, error)) {
        Say("Error: " + options.script + ": " + error);
        return kRunBadInvocation;
    }
    if (options.check)
        return Check(lines);

    CRunPort port;
    if (!options.log.empty() && !port.OpenLog(options.log, options.script, error)) {
        Say("Error: " + options.log + ": " + error);
        return kRunBadInvocation;
    }
    CLogTee tee{port};
    tee.Guard(options.script);
    CUserPort* previousPort = SetUserPort(&tee);
    CRunDialogPort dialogs;
    CDialogPort* previousDialogs = SetDialogPort(&dialogs);
    struct sigaction action {};
    action.sa_handler = OnStopSignal; // no SA_RESTART: a waiting read returns at once
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN); // a closed standard output is a failed write, not a death

    int status = kRunOk;
    CApplicationCore core;
    core.doc = std::make_unique<CWinQTXDoc>();
    core.doc->resetDialogDefaults = [&core](const CMcuInfo& record) {
        core.ResetDialogDefaults(record);
    };
    core.portOverride = PortNumber(options.port);
    core.scriptName = options.script;
    if (!core.StartUp(true)) {
        Say(StartFailure(core, dialogs));
        status = kRunStartFailed;
    } else {
        CScriptBuffer text;
        CRunHost host{tee};
        CScriptMemory memory;
        CScriptInterpreter interpreter{*core.doc, memory, host};
        CScriptRunner runner{*core.doc, text, interpreter, host};
        std::size_t linesRun = 0, lastLine = 0;
        std::vector<std::size_t> failed;
        runner.onLine = [&](std::size_t line, bool ok) {
            ++linesRun;
            lastLine = line + 1;
            if (!ok)
                failed.push_back(line + 1);
        };
        port.onStop = [&runner] { runner.Stop(); };
        text.lines = std::move(lines); // as read before the start
        runner.Restart();
        if (stopSignal || host.endOfInput) {
            status = kRunStopped;
            const char* reason = host.endOfInput        ? "end of input at PAUSE"
                                 : stopSignal == SIGINT ? "SIGINT"
                                                        : "SIGTERM";
            Say(FormatText("STOPPED after line %u: %s",
                           {static_cast<unsigned>(lastLine), std::string_view(reason)}));
        } else {
            status = failed.empty() ? kRunOk : kRunLineFailed;
            Say((failed.empty() ? "OK: " : "FAILED: ") + Summary(linesRun, failed));
        }
        core.doc->EndProcessing(false);
    }
    tee.LogOff();
    port.CloseLog();
    if (!port.complete || !tee.FileComplete())
        status = std::max(status, static_cast<int>(kRunLogIncomplete));
    core.doc.reset();
    CProfileStore::Release();
    SetDialogPort(previousDialogs);
    SetUserPort(previousPort);
    return status;
}

} // namespace qtx
