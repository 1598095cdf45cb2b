// One script on one box in this process: the ports around the core, its events, its status.
#include "runner/boxrun.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <regex>
#include <sys/prctl.h>
#include <unistd.h>

#include "app/application.h"
#include "app/logfile.h"
#include "app/operationcatalogue.h"
#include "devinfo/environment.h"
#include "devinfo/profilestore.h"
#include "document/dialogport.h"
#include "platform/system.h"
#include "platform/text.h"
#include "platform/userport.h"
#include "report/formattext.h"
#include "runner/boxrows.h"
#include "runner/filedigest.h"
#include "runner/headlessrun.h"
#include "runner/jsonlines.h"
#include "runner/runrecord.h"
#include "runner/terminal.h"
#include "script/logtee.h"
#include "script/runner.h"
#include "script/scriptfile.h"

namespace qtx {

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

// Where the events of the run go: --json, the record, the row on the terminal.
class CBoxEvents {
public:
    void Emit(json event) {
        event["box"] = box;
        if (json.IsOpen())
            json.Write(event);
        if (record)
            record->Take(event);
        if (rows)
            rows->Take(0, event);
    }

    std::string box;
    CJsonLines json;
    CRunRecord* record = nullptr;
    CBoxRows* rows = nullptr;
};

// Messages on standard error, one line each (above the live row); the log on standard
// output or in the --log file; a stop signal cancels a running job; the job's progress
// becomes progress events, at most ten a second.
class CRunPort : public CConsoleUserPort {
public:
    explicit CRunPort(CBoxEvents& events) : events(events) {}

    MessageAnswer ShowMessage(const std::string& text, const std::string& caption, MessageIcon,
                              MessageButtons buttons) override {
        std::string line = text;
        for (char& c : line)
            if (c == '\n' || c == '\r')
                c = ' ';
        const std::string shown = std::string(Trim(line, " "));
        lastMessage = shown;
        events.Emit({{"event", "message"}, {"caption", caption}, {"text", shown}});
        if (events.rows && events.rows->style == CBoxRows::Style::Table)
            events.rows->Print("qtxrun: " + caption + " " + shown);
        else
            std::fprintf(stderr, "qtxrun: %s %s\n", caption.c_str(), shown.c_str());
        return CautiousAnswer(buttons);
    }
    void PumpMessages() override {
        if (stopSignal && onStop)
            onStop();
        if (events.rows)
            events.rows->Tick();
    }
    bool CancelRequested() override { return stopSignal != 0; }
    void BeginJob(const std::string&, JobStyle) override {
        range = 0;
        percent = -1;
    }
    void SetProgressRange(int value) override { range = value; }
    void SetProgress(int position) override {
        if (range <= 0)
            return;
        const int now = static_cast<int>(std::clamp(100LL * position / range, 0LL, 100LL));
        if (now == percent || (now < 100 && Clock::now() - lastProgress < kProgressInterval))
            return;
        percent = now;
        lastProgress = Clock::now();
        events.Emit({{"event", "progress"}, {"line", line}, {"percent", now}});
    }
    void AppendLog(const std::string& text) override {
        lineLog += text;
        std::string error;
        if (file.Logging()) {
            if (!file.Append(text, error) && logFailure.empty())
                logFailure = file.Path() + ": " + (error.empty() ? "write failed" : error);
            return;
        }
        if (!logToStdout)
            return;
        if ((std::fwrite(text.data(), 1, text.size(), stdout) != text.size() ||
             std::fflush(stdout) != 0) &&
            logFailure.empty())
            logFailure = "standard output: " + SystemErrorText(errno);
    }

    bool OpenLog(const std::string& path, const std::filesystem::path& script, std::string& error) {
        file.Guard(script);
        return file.Open(path, error);
    }
    void CloseLog() {
        std::string error;
        if (file.Logging() && !file.Close(error) && logFailure.empty())
            logFailure = file.Path() + ": " + error;
    }

    std::function<void()> onStop;
    bool logToStdout = true;
    std::string logFailure;  // empty while the log is complete
    std::string lastMessage; // the text of the last message box
    std::size_t line = 0;    // the line in progress, from 1
    std::string lineLog;     // what the log received since the line began

private:
    static constexpr auto kProgressInterval = std::chrono::milliseconds(100);

    CBoxEvents& events;
    CLogFile file;
    long long range = 0;
    int percent = -1;
    Clock::time_point lastProgress{};
};

class CRunHost : public CScriptHost {
public:
    // prompt: shows the PAUSE prompt where the log does not (empty: nowhere)
    CRunHost(CLogTee& tee, CBoxEvents& events, CRunPort& port,
             std::function<void(const std::string&)> prompt)
        : tee(tee), events(events), port(port), prompt(std::move(prompt)) {}

    PauseKey Pause() override {
        events.Emit({{"event", "pause"}, {"line", port.line}});
        if (prompt)
            prompt(FormatText("PAUSE at line %u: Push Enter key! (Esc ends the run)",
                              {static_cast<unsigned>(port.line)}));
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
    CBoxEvents& events;
    CRunPort& port;
    std::function<void(const std::string&)> prompt;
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
    if (const int number = ComNumberOf(port))
        return number;
    ::setenv("QTX_COM1", port.c_str(), 1);
    return 1;
}

const char* StopSignalName() {
    return stopSignal == SIGINT ? "SIGINT" : "SIGTERM";
}

std::string StartFailure(const CApplicationCore& core, const CRunDialogPort& dialogs,
                         const std::string& lastMessage) {
    if (!core.portFailure.empty() && core.doc->link.DevicePath().empty())
        return core.portFailure + ": choose the device, the port and the speed in qtxstudio "
                                  "first, or name the port and the speed with --port and "
                                  "--baud";
    if (!core.portFailure.empty())
        return core.portFailure;
    if (dialogs.passwordNeeded)
        return "the device asks for its password, which only a terminal can give";
    if (dialogs.environmentNeeded)
        return "the start needs the Environment Setting dialog, which a run cannot show "
               "(choose the device, the port and the speed in qtxstudio first, or give them "
               "with --environment FILE.efi, --port and --baud: an environment setting file "
               "holds no port or speed)";
    // the message box said why (no box answers, the program folder lacks a file): so does
    // the row and the record
    return "the start failed" + (lastMessage.empty() ? std::string() : ": " + lastMessage);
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

// The values of the checksum lines of a report (" Checksum        1234H").
std::vector<std::string> Checksums(const std::string& report) {
    static const std::regex kLine(R"(^ Checksum +([0-9A-F]+)H\r?$)", std::regex::multiline);
    std::vector<std::string> values;
    for (auto match = std::sregex_iterator(report.begin(), report.end(), kLine);
         match != std::sregex_iterator(); ++match)
        values.push_back((*match)[1]);
    return values;
}

// The file a Download or Boot Download line sent, as the script names it: relative to the
// folder the run started in.
json FileEntry(const std::string& name) {
    const std::filesystem::path path = std::filesystem::absolute(name);
    json entry{{"path", path.string()}};
    FileDigest digest;
    std::string error;
    if (DigestFile(path, digest, error)) {
        entry["size"] = digest.size;
        entry["sha256"] = digest.sha256;
    } else {
        entry["error"] = error;
    }
    return entry;
}

json StartEvent(const CApplicationCore& core, const std::string& port,
                const std::string& environmentFile) {
    const CWinQTXDoc& doc = *core.doc;
    const CEnvironment& environment = Environment();
    json event{{"event", "start"}, {"port", port}};
    if (!doc.versionText.empty()) {
        event["model"] = doc.model1M ? "QTX-1M" : "QTX-I";
        event["firmware"] = doc.versionText;
    }
    if (doc.device.unitFound)
        event["unit"] = doc.device.unitName;
    if (doc.device.deviceFound)
        event["device"] = doc.device.deviceName;
    event["environment"] = {
        {"source", environmentFile.empty() ? std::string("DEFAULT") : environmentFile},
        {"unitNo", environment.unitNo},
        {"deviceNo", environment.deviceNo},
        {"baudRate", environment.baudRate},
        {"offsetAddress", environment.offsetAddress},
        {"idCode", !environment.idCode.empty()}, // whether one is set; never its text
    };
    return event;
}

} // namespace

int RunBox(const RunOptions& options) {
    const Clock::time_point started = Clock::now();
    std::string error;
    // read whole before any log file opens, so no log can take its place first
    std::vector<std::string> lines;
    if (!LoadScriptFile(options.script, lines, error)) {
        Say("Error: " + options.script + ": " + error);
        return kRunBadInvocation;
    }
    const bool inStation = !options.stationBox.empty();
    const int portNumber = PortNumber(options.port);
    CBoxEvents events;
    events.box = !options.stationBox.empty() ? options.stationBox
                 : options.port.find('/') != std::string::npos
                     ? std::filesystem::path(options.port).filename().string()
                     : "COM" + (options.port.empty() ? std::string("?") : options.port);

    CRunPort port{events};
    std::string log = options.log;
    if (log.empty() && options.json == "-")
        log = events.box + ".log"; // standard output carries the events
    if (!log.empty() && !port.OpenLog(log, options.script, error)) {
        Say("Error: " + log + ": " + error);
        return kRunBadInvocation;
    }
    port.logToStdout = log.empty();
    if (!options.json.empty() && !events.json.Open(options.json, CJsonLines::Mode::Create, error)) {
        Say("Error: " + options.json + ": " + error);
        return kRunBadInvocation;
    }
    CJsonLines recordFile;
    CRunRecord record;
    if (!options.record.empty()) {
        if (!recordFile.Open(options.record, CJsonLines::Mode::Append, error)) {
            Say("Error: " + options.record + ": " + error);
            return kRunBadInvocation;
        }
        events.record = &record;
    }
    std::string environmentFile;
    if (!options.environment.empty()) {
        environmentFile = std::filesystem::absolute(options.environment).string();
        CEnvironment probe;
        std::string logText;
        if (!probe.ReadEnvironmentFile(environmentFile, logText)) {
            Say("Error: " + options.environment + ": " + std::string(Trim(logText, " \r\n")));
            return kRunBadInvocation;
        }
    }
    // the row shows on a terminal unless the log itself runs over that terminal
    const bool logOnTerminal = port.logToStdout && ::isatty(STDOUT_FILENO);
    CBoxRows rows(inStation || options.quiet || logOnTerminal || !::isatty(STDERR_FILENO)
                      ? CBoxRows::Style::Quiet
                      : CBoxRows::Style::Table,
                  false);
    if (rows.style == CBoxRows::Style::Table) {
        rows.Add(events.box, options.port);
        events.rows = &rows;
    }

    CLogTee tee{port};
    tee.Guard(options.script);
    CUserPort* previousPort = SetUserPort(&tee);
    CRunDialogPort dialogs;
    CDialogPort* previousDialogs = SetDialogPort(&dialogs);
    CatchStopSignals();
    // A station's box stops as on SIGTERM once the station's process is gone, however it
    // ended (a hang-up, kill -9): nobody is left to read its events or write its record.
    if (inStation) {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (events.json.ReaderGone()) // gone before the line above
            stopSignal = SIGTERM;
    }
    // A station's boxes and a run on an environment file of its own read the profile once
    // and never write it.
    if (inStation || !environmentFile.empty())
        CProfileStore::Instance().Profile().HoldInMemory();

    int status = kRunOk;
    std::string reason;
    std::size_t linesRun = 0;
    std::vector<std::size_t> failed;
    CApplicationCore core;
    core.doc = std::make_unique<CWinQTXDoc>();
    core.doc->resetDialogDefaults = [&core](const CMcuInfo& record) {
        core.ResetDialogDefaults(record);
    };
    core.portOverride = portNumber;
    core.baudOverride = static_cast<int>(options.baud);
    core.scriptName = options.script;
    // Text for standard error: above the live row, and none in a station, whose parent
    // tells it from the events.
    const auto tell = [&](const std::string& text) {
        if (inStation)
            return;
        if (rows.style == CBoxRows::Style::Table)
            rows.Print("qtxrun: " + text);
        else
            Say(text);
    };
    const bool startedUp = core.StartUp(true);
    if (options.Verified())
        core.doc->verifyTransfers = true;
    const bool environmentTaken =
        startedUp && (environmentFile.empty() || core.doc->LoadEnvironmentFile(environmentFile));
    if (options.port.empty() && core.doc->link.PortNumber() > 0)
        events.box = "COM" + std::to_string(core.doc->link.PortNumber());
    // a start that failed before the port opened still names the port it was given
    const std::string devicePath = core.doc->link.DevicePath();
    events.Emit(StartEvent(core, devicePath.empty() ? options.port : devicePath, environmentFile));
    if ((!startedUp || !environmentTaken) && stopSignal) { // cut short: stopped, not failed
        status = kRunStopped;
        reason = StopSignalName();
        tell("STOPPED at the start: " + reason);
    } else if (!startedUp || !environmentTaken) {
        reason = startedUp ? "the environment setting file " + environmentFile + " was not taken"
                           : StartFailure(core, dialogs, port.lastMessage);
        tell(reason);
        status = kRunStartFailed;
    } else {
        CScriptBuffer text;
        CRunHost host{tee, events, port,
                      port.logToStdout || !::isatty(STDIN_FILENO) || inStation
                          ? std::function<void(const std::string&)>()
                          : tell};
        CScriptMemory memory;
        CScriptInterpreter interpreter{*core.doc, memory, host};
        CScriptRunner runner{*core.doc, text, interpreter, host};
        Clock::time_point lineStarted;
        runner.onLineStart = [&](std::size_t line) {
            port.line = line + 1;
            port.lineLog.clear();
            lineStarted = Clock::now();
            events.Emit({{"event", "step"}, {"line", line + 1}, {"text", text.Line(line)}});
        };
        runner.onLine = [&](std::size_t line, bool ok) {
            ++linesRun;
            if (!ok)
                failed.push_back(line + 1);
            const std::string lineText = text.Line(line);
            std::string report =
                port.lineLog.substr(std::min(port.lineLog.find('\n'), port.lineLog.size() - 1) + 1);
            json event{{"event", "line"},
                       {"line", line + 1},
                       {"text", lineText},
                       {"ok", ok},
                       {"result", FormatText("%06X", {core.doc->link.result})},
                       {"report", report},
                       {"seconds", SecondsSince(lineStarted)}};
            const std::string head = lineText.substr(0, lineText.find(','));
            const std::string_view word = Trim(head, " \t");
            if (const Operation* command = FindScriptOperation(word);
                ok && command && (command->code == kOpDownload || command->code == kOpBootDownload))
                event["file"] = FileEntry(memory[command->code].name);
            if (const std::vector<std::string> sums = Checksums(report); !sums.empty())
                event["checksums"] = sums;
            if (options.verbose && !report.empty())
                tell(FormatText("line %u: %s",
                                {static_cast<unsigned>(line + 1), TrimEnd(report, "\n")}));
            events.Emit(std::move(event));
        };
        port.onStop = [&runner] { runner.Stop(); };
        text.lines = std::move(lines); // as read before the start
        runner.Restart();
        if (stopSignal || host.endOfInput) {
            status = kRunStopped;
            reason = host.endOfInput ? "end of input at PAUSE" : StopSignalName();
            tell(FormatText("STOPPED after line %u: %s",
                            {static_cast<unsigned>(port.line), std::string_view(reason)}));
        } else {
            status = failed.empty() ? kRunOk : kRunLineFailed;
            if (!failed.empty())
                reason = Summary(linesRun, failed);
            tell((failed.empty() ? "OK: " : "FAILED: ") + Summary(linesRun, failed));
        }
        core.doc->EndProcessing(false);
    }
    tee.LogOff();
    port.CloseLog();
    if (!port.logFailure.empty() || !tee.FileComplete()) {
        status = std::max(status, static_cast<int>(kRunLogIncomplete));
        if (reason.empty())
            reason = "the log is incomplete" +
                     (port.logFailure.empty() ? std::string() : ": " + port.logFailure);
    }
    events.Emit(EndEvent(status, linesRun, failed, SecondsSince(started), reason));
    rows.Finish();
    if (recordFile.IsOpen())
        recordFile.Write(record.Finish(status, reason));
    for (const CJsonLines* file : {&events.json, &recordFile})
        if (!file->Failure().empty()) {
            status = std::max(status, static_cast<int>(kRunLogIncomplete));
            tell("the file " + file->Path() + " could not be written: " + file->Failure());
        }
    if (!port.logFailure.empty())
        tell("the log could not be written completely: " + port.logFailure);
    core.doc.reset();
    CProfileStore::Release();
    SetDialogPort(previousDialogs);
    SetUserPort(previousPort);
    return status;
}

} // namespace qtx
