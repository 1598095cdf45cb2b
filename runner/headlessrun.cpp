/*
 * Runs one script from the command line with ports that replace the windows. RunHeadless parses
 * the arguments, loads the script, installs the log tee and the dialog port, starts the core and
 * lets the script runner work through the lines. The ports and the script host cannot return an
 * exit status themselves, so they leave flags (a needed dialog, the end of input, an incomplete
 * log) that RunHeadless turns into one at the end. A signal only sets stopSignal, which the ports,
 * the host and the input loop poll. Both ports must be installed before StartUp and are put back
 * last.
 */
#include "runner/headlessrun.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <termios.h>
#include <unistd.h>

#include "device/application.h"
#include "device/dialogport.h"
#include "device/logfile.h"
#include "devinfo/environment.h"
#include "devinfo/profilestore.h"
#include "platform/system.h"
#include "platform/text.h"
#include "platform/userport.h"
#include "script/logtee.h"
#include "script/runner.h"
#include "script/scriptfile.h"

namespace qtx {

namespace {

constexpr const char* kUsage = R"(Usage: qtxrun [--port N] [--log FILE] [--check] SCRIPT

Runs the script file SCRIPT (a ".pbt" file of qtxstudio's script window) against one
programmer box without any window, as qtxstudio runs a script named on its command line:
the firmware files and tables of the program folder, the "DEFAULT" environment of the
profile, the box identified and set up without a dialog, then every line from the first
with all rules of Run (OPE MODE DETECT/DISREGARD, ERROR RESTART, GOTO, PAUSE, Q). At the
end the box is set back to 9600 baud, 8N2.

Options:
  --port N     use COM port N (1 to 6) for this run instead of the environment's; the
               profile is not changed. The device is QTX_COM<N>, else the [CommDevices]
               key COM<N> of the profile, else the default device.
  --log FILE   write the log into FILE (created anew, CR LF line ends, written through)
               instead of standard output
  --check      read every line as the interpreter would classify it, without a box: each
               faulty line is printed as "line N: " and its error text
  --help       show this text

Standard output carries the log as the log window shows it. Standard error carries one
line "qtxrun: CAPTION TEXT" for each message box and a summary line at the end.

PAUSE: on a terminal Enter goes on and Esc ends the run; otherwise a line of standard
input goes on, a line holding ESC ends the run, and the end of input stops it. SIGINT and
SIGTERM stop the run: a running transfer is cancelled and no further line starts.

Exit status (the largest that applies):
  0  the run reached the end of the script, a Q or a PAUSE ended with Esc, no line failed
  1  at least one executed line failed
  2  a wrong command line or a script file that cannot be read (nothing sent)
  3  the start failed (firmware files, port, version, initial setting, a needed dialog)
  4  stopped before the end (a signal, the end of input at a PAUSE)
  5  the log could not be written completely (standard output, --log or LOGON file)
)";

// A handler may do very little, so it stores just the signal number; volatile sig_atomic_t is the
// type the language allows for that. The value is never reset, so one signal stops everything that
// follows.
volatile std::sig_atomic_t stopSignal = 0;

extern "C" void OnStopSignal(int signal) {
    stopSignal = signal;
}

// Port 0 means that no --port was given.
struct Options {
    int port = 0;
    std::string log;
    bool check = false;
    bool help = false;
    std::string script;
};

// Options and the script may come in any order: "--port 3 a.pbt" and "a.pbt --port 3" give the
// same result. A lone "-" is taken as a script name. With --help the script may be absent, but a
// wrong argument beside it still fails.
bool ParseArguments(const std::vector<std::string>& arguments, Options& options,
                    std::string& error) {
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        if (argument == "--help") {
            options.help = true;
        } else if (argument == "--check") {
            options.check = true;
        } else if (argument == "--port") {
            const std::string value = hasValue ? arguments[++i] : "";
            // The length test refuses "12" as well as a missing value, which arrives here as an
            // empty string. The digit is then converted by its distance from '0', so '4' gives 4.
            if (value.size() != 1 || value[0] < '1' || value[0] > '6') {
                error = "--port needs a number from 1 to 6";
                return false;
            }
            options.port = value[0] - '0';
        } else if (argument == "--log") {
            if (!hasValue || arguments[i + 1].empty()) {
                error = "--log needs a file name";
                return false;
            }
            options.log = arguments[++i];
        } else if (argument.size() > 1 && argument[0] == '-') {
            error = "unknown option " + argument;
            return false;
        } else if (!options.script.empty()) {
            error = "one script only";
            return false;
        } else {
            options.script = argument;
        }
    }
    if (options.script.empty() && !options.help) {
        error = "no script named";
        return false;
    }
    return true;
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
        // Line breaks inside the text become blanks, one for each character, so CR LF leaves two.
        // The base class then prints the line and picks the cautious answer.
        for (char& c : line)
            if (c == '\n' || c == '\r')
                c = ' ';
        return CConsoleUserPort::ShowMessage(std::string(Trim(line, " ")), "qtxrun: " + caption,
                                             icon, buttons);
    }
    // The place where a signal reaches the script runner, outside the handler. onStop is empty
    // until the runner exists; before that a signal acts through CancelRequested alone.
    void PumpMessages() override {
        if (stopSignal && onStop)
            onStop();
    }
    bool CancelRequested() override { return stopSignal != 0; }
    // A failed write does not interrupt the run: it only clears complete, which raises the exit
    // status at the end. Standard output is flushed after each piece, so that the text appears at
    // once and a write error shows up here and not at exit.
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

    bool OpenLog(const std::string& path, std::string& error) { return file.Open(path, error); }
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
    // With keepLines the terminal still delivers whole lines and handles the erase key, as a
    // password needs; without it each key arrives at once, as PAUSE needs. ISIG stays on in both
    // cases, so Ctrl+C still raises SIGINT. If standard input is no terminal, active stays false
    // and the destructor restores nothing.
    explicit CRawTerminal(bool keepLines) {
        if (::tcgetattr(STDIN_FILENO, &saved) != 0)
            return;
        termios raw = saved;
        raw.c_lflag &= static_cast<tcflag_t>(~(ECHO | (keepLines ? 0 : ICANON)));
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        // TCSAFLUSH drops input not yet read, so keys typed ahead do not answer the question.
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
    // A read interrupted by some other signal is repeated. Reading single bytes leaves the rest of
    // piped input in place, so that each PAUSE uses up just its own line.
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

    // On a terminal the first Enter or Esc decides and other keys are ignored. From a pipe the
    // whole line is read first: "go" with its LF gives Enter, while a line with ESC anywhere in it
    // gives Escape.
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
        // ReadByte failed, either through a stop signal or because the input is over. Escape ends
        // the run in both cases; the flag marks the second, so that RunHeadless reports a stop
        // with status 4 and not a normal end by Esc.
        endOfInput = !stopSignal;
        return PauseKey::Escape;
    }
    void CloseMainWindow() override { quit = true; }
    // A signal counts as a request to quit, so the run ends the same way as after CloseMainWindow.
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
    // Refuses without changing the record; the flag lets StartFailure name the reason.
    bool EnvironmentSetting(CMcuInfo&, const CMcuInfo&, bool, bool) override {
        environmentNeeded = true;
        return false;
    }
    // Gives three attempts. Input that ends before the line does is not offered to accept, even if
    // some characters came, and ends the attempts at once; a stop signal acts the same way.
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
                // The inner scope restores the terminal before accept runs, so echo is off only
                // while the line is typed.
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

// The first reason that applies is given, with the core's own text about the port ahead of the
// dialog flags.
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
    Options options;
    std::string error;
    if (!ParseArguments(arguments, options, error)) {
        Say(error + "; try qtxrun --help");
        return kRunBadInvocation;
    }
    if (options.help) {
        std::fputs(kUsage, stdout);
        return kRunOk;
    }
    std::vector<std::string> lines;
    if (!LoadScriptFile(options.script, lines, error)) {
        Say("Error: " + options.script + ": " + error);
        return kRunBadInvocation;
    }
    // A check ends here, before any port, log file or signal handler is set up.
    if (options.check)
        return Check(lines);

    CRunPort port;
    // The log is opened before the start, so a bad file name ends the run with nothing sent to the
    // box.
    if (!options.log.empty() && !port.OpenLog(options.log, error)) {
        Say("Error: " + options.log + ": " + error);
        return kRunBadInvocation;
    }
    CLogTee tee{port};
    // From here on log text and messages pass through the tee, which hands them to port.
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
    // Both values must be in place before StartUp.
    core.portOverride = options.port;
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
        bool runOnStart = true;
        if (!RunOnStart(runOnStart, options.script, text, runner)) {
            // The order of these tests makes the larger status win: a run that is stopped after a
            // failed line gives 4, not 1.
            status = kRunBadInvocation;
        } else if (stopSignal || host.endOfInput) {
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
        // Done after every successful start, however the lines ended, but not after a failed one.
        core.doc->EndProcessing(false);
    }
    // Both logs are closed before the flags are read, since a close can fail too. A run with a
    // failed line and an incomplete log then gives max(1, 5) = 5.
    tee.LogOff();
    port.CloseLog();
    if (!port.complete || !tee.FileComplete())
        status = std::max(status, static_cast<int>(kRunLogIncomplete));
    // The document is destroyed while both ports are still installed, so anything it reports on
    // the way still reaches them.
    core.doc.reset();
    CProfileStore::Release();
    SetDialogPort(previousDialogs);
    SetUserPort(previousPort);
    return status;
}

} // namespace qtx
