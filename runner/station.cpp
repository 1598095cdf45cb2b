// A station: the boxes of --box and --station, one child process each, watched and summed up.
#include "runner/station.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/portname.h"
#include "platform/system.h"
#include "platform/text.h"
#include "platform/textfile.h"
#include "report/formattext.h"
#include "runner/boxrows.h"
#include "runner/headlessrun.h"
#include "runner/jsonlines.h"
#include "runner/runrecord.h"
#include "runner/terminal.h"
#include "script/scriptfile.h"

// Handed to posix_spawn, so the box processes get this process's environment variables.
extern char** environ;

namespace qtx {

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kMaxStationLine = 4096;

// The name becomes part of a log's file name through {box}. Without a slash or a leading dot it
// can't lead into another folder or make a hidden file.
bool ValidBoxName(const std::string& name) {
    return !name.empty() && name[0] != '.' &&
           std::all_of(name.begin(), name.end(), [](unsigned char c) {
               // The lambda takes an unsigned char because isalnum is undefined for the negative
               // values a plain char can have.
               return std::isalnum(c) || c == '.' || c == '_' || c == '-';
           });
}

// The device a port names: a COM number through the core's mapping, a path as it is.
bool ResolvePort(const std::string& port, std::string& path, std::string& error) {
    // ComNumberOf gives 0 for anything but 1 to 6, so "3" goes through the mapping while
    // "/dev/ttyUSB0" falls to the next test.
    if (const int number = ComNumberOf(port))
        path = SerialPortPath(number);
    else if (port.find('/') != std::string::npos)
        path = port;
    else {
        error = port + " is neither a device path nor a COM number 1 to 6";
        return false;
    }
    // A path that came from the COM mapping is parsed here too, so a malformed setting is reported
    // before any box starts.
    PortName name;
    std::string malformed;
    if (!ParsePortName(path, name, malformed)) {
        error = path + ": " + malformed;
        return false;
    }
    if (name.kind != PortKind::Device)
        return true; // a box on a device server: the server tells at the open
    struct stat status {};
    // stat follows links, so a by-id link to a serial device counts as the character device it
    // leads to.
    if (::stat(path.c_str(), &status) != 0) {
        error = path + ": " + SystemErrorText(errno);
        return false;
    }
    if (!S_ISCHR(status.st_mode)) {
        error = path + " is not a character device";
        return false;
    }
    return true;
}

// What two names of one box have in common: a device's path with every link followed, a
// network port's name.
std::string Identity(const std::string& path) {
    // A by-id link and the /dev/ttyUSB0 it points to both come out as /dev/ttyUSB0. Where
    // canonical fails, as for a name that is no file, the text itself is compared.
    std::error_code failed;
    const std::filesystem::path device = std::filesystem::canonical(path, failed);
    return failed ? path : device.string();
}

// "3" gives COM3 and "/dev/ttyUSB0" gives ttyUSB0. For a path, characters ValidBoxName would
// refuse become '_' and a leading dot gets "box" before it, so the result passes that check.
std::string DefaultName(const std::string& port) {
    if (port.find('/') == std::string::npos)
        return "COM" + port;
    std::string name = std::filesystem::path(port).filename().string();
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '_' && c != '-')
            c = '_';
    return name.empty() || name[0] == '.' ? "box" + name : name;
}

// Checks the name, then the port, then clashes with the boxes already taken. boxes grows only when
// all of them pass; where names the option or file line in the messages.
bool AddBox(std::vector<StationBox>& boxes, const std::string& port, std::string name,
            const std::string& where, std::string& error) {
    StationBox box;
    box.name = name.empty() ? DefaultName(port) : name;
    box.port = port;
    box.where = where;
    if (!ValidBoxName(box.name)) {
        error = where + ": the box name " + box.name +
                " may hold letters, digits, '.', '_' and '-' only, not first a '.'";
        return false;
    }
    std::string reason;
    if (!ResolvePort(port, box.path, reason)) {
        error = where + ": " + reason;
        return false;
    }
    const std::string device = Identity(box.path);
    // The device is compared before the name, so the same port given twice is reported as a shared
    // device and not as a doubled default name.
    for (const StationBox& other : boxes) {
        if (Identity(other.path) == device) {
            error = where + ": " + port + " is the device of " + other.where + " (" + device + ")";
            return false;
        }
        // Events, messages and records tell boxes apart by name alone, and under the default log
        // pattern two equal names would mean one log file.
        if (other.name == box.name) {
            error = where + ": the box name " + box.name + " is also " + other.where + "'s";
            return false;
        }
    }
    boxes.push_back(std::move(box));
    return true;
}

// Every box's log name; {n} is the first run number from 1 whose logs are all new. The
// folders the names need are made, so a pattern such as logs/{date}/... works every day.
bool AssignLogs(const RunOptions& options, std::vector<StationBox>& boxes, std::string& error) {
    const std::string pattern = options.log.empty() ? "{box}.log" : options.log;
    if (boxes.size() > 1 && pattern.find("{box}") == std::string::npos) {
        error = "--log needs {box} in a station, so that every box has a log of its own";
        return false;
    }
    // Taken once, so all logs of the station carry the same date even when midnight passes
    // meanwhile.
    const std::string date = LocalTimeNow("%Y-%m-%d");
    for (unsigned n = 1;; ++n) {
        bool fresh = true;
        // The loop goes on after a taken name because it also sets each box's log. With
        // "{box}-{n}.log" and only A-1.log present, boxes A and B both move on to 2, which keeps
        // one number for the whole station.
        for (StationBox& box : boxes) {
            box.log = ExpandLogPattern(pattern, box.name, n, date);
            std::error_code failed;
            const bool taken = std::filesystem::exists(box.log, failed);
            if (failed) { // a folder on the way that cannot be searched, a name too long
                error = "Error: " + box.log + ": " + SystemErrorText(failed.value());
                return false;
            }
            fresh = fresh && !taken;
        }
        // Without {n} a further round would give the same names, so the first ones stand even if
        // they exist. The UINT_MAX test ends the search before n wraps to 0.
        if (fresh || pattern.find("{n}") == std::string::npos || n == UINT_MAX)
            break;
    }
    for (const StationBox& box : boxes) {
        const std::filesystem::path folder = std::filesystem::path(box.log).parent_path();
        std::error_code failed;
        // create_directories also returns false for a folder that is already there; only the error
        // code tells a real failure.
        if (!folder.empty() && !std::filesystem::create_directories(folder, failed) && failed) {
            error = "Error: " + folder.string() + ": " + SystemErrorText(failed.value());
            return false;
        }
    }
    return true;
}

// One box's run in a child process of the same program: its events come on fd 3, its
// messages on standard error, its PAUSE answers on standard input.
struct Child {
    StationBox box;
    // What rows.Add returned for this box; it is passed back with the box's events.
    std::size_t row = 0;
    // Stays -1 for a process that didn't start; Run tests for that before it sends a signal.
    pid_t pid = -1;
    // The parent's ends of the three pipes. CloseFd sets them to -1, and Run polls just those of
    // events and errors that are still open.
    int events = -1;
    int errors = -1;
    int input = -1;
    // Bytes read but not yet ended by a newline; a pipe may deliver a line in pieces.
    std::string eventsPending;
    std::string errorsPending;
    CRunRecord record;
    // Set when the station is built, shortly before the process starts. It is used for the
    // duration when the box sends no end event itself.
    Clock::time_point started = Clock::now();
    bool waiting = false; // at a PAUSE
    bool ended = false;   // its end event came
    // A negative value also tells Run that the process has not been waited for and may still be
    // sent a signal.
    int status = -1;      // exit status once it ended
};

std::string SelfPath() {
    std::error_code failed;
    // The link names the running program's file, whatever relative name or search path it was
    // started by.
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", failed);
    return failed ? std::string("qtxrun") : self.string();
}

// Setting the caller's variable to -1 makes a second call harmless and keeps a reused descriptor
// number from being closed by mistake.
void CloseFd(int& fd) {
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

bool Spawn(Child& child, const RunOptions& options, const std::string& program,
           std::string& error) {
    int events[2], errors[2], input[2];
    // O_CLOEXEC keeps these ends out of the box processes, the later ones included. A stray copy
    // of an input pipe's write end would keep a box from seeing the end of its input when the
    // station closes it. The copies made by dup2 below don't carry the flag.
    if (::pipe2(events, O_CLOEXEC) != 0 || ::pipe2(errors, O_CLOEXEC) != 0 ||
        ::pipe2(input, O_CLOEXEC) != 0) {
        error = SystemErrorText(errno);
        return false;
    }
    std::vector<std::string> arguments{program,       "--station-box", child.box.name,
                                       "--port",      child.box.path,  "--log",
                                       child.box.log, "--json",        "/dev/fd/3"};
    if (!options.environment.empty())
        arguments.insert(arguments.end(),
                         {"--environment", std::filesystem::absolute(options.environment)});
    // With 0 the option is left out, and the box's run takes the environment's speed.
    if (options.baud)
        arguments.insert(arguments.end(), {"--baud", std::to_string(options.baud)});
    if (options.Verified()) // the record is the parent's: its box runs verify
        arguments.push_back("--verify-transfers");
    arguments.insert(arguments.end(), {"--", options.script});
    // The pointers lead into the strings of arguments, so that vector must not change from here
    // until posix_spawn has returned.
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, errors[1], STDERR_FILENO);
    // Descriptor 3 is filled last: until then that number may belong to another pipe end which the
    // copies above still need.
    posix_spawn_file_actions_adddup2(&actions, events[1], 3);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // a terminal's Ctrl+C reaches the parent alone, which stops every box once
    posix_spawnattr_setpgroup(&attributes, 0);
    // A signal ignored in this process would stay ignored in the new program, so these three are
    // put back to their default action.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    // Run blocks SIGINT and SIGTERM before it spawns, and a new process inherits the mask. Without
    // the empty one a forwarded stop signal would stay pending in the box's process.
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    // Group, default signals and mask take effect only when their flags are set here.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF |
                                              POSIX_SPAWN_SETSIGMASK);
    const int spawned =
        ::posix_spawn(&child.pid, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(events[1]);
    ::close(errors[1]);
    ::close(input[0]);
    // The child's ends were closed in this process just above. While the parent held a write end
    // itself, reading would never come to the end of the pipe.
    child.events = events[0];
    child.errors = errors[0];
    child.input = input[1];
    if (spawned != 0) {
        // posix_spawn returns its error number, so errno is not consulted.
        error = SystemErrorText(spawned);
        child.pid = -1;
        for (int* fd : {&child.events, &child.errors, &child.input})
            CloseFd(*fd); // else their end would be waited for as a box's
        return false;
    }
    return true;
}

// Reads what a pipe holds; false at its end.
bool Drain(int fd, std::string& pending) {
    char buffer[8192];
    while (true) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got > 0) {
            pending.append(buffer, static_cast<std::size_t>(got));
            // A short read is taken to mean the pipe is empty for now; ppoll reports anything that
            // comes later. 10000 waiting bytes are read as 8192 and 1808.
            if (static_cast<std::size_t>(got) < sizeof buffer)
                return true;
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        // An empty pipe counts as open, while end of file or another error counts as its end. The
        // descriptor must be non-blocking: after a read that exactly fills the buffer, the next
        // one would otherwise hold up all the boxes.
        return got < 0 && errno == EAGAIN;
    }
}

// Hands each complete line of pending to take.
template <typename Take> void TakeLines(std::string& pending, Take take) {
    // "a\nb\npar" hands over "a" and "b" and leaves "par" for the next read. The used part is
    // erased once at the end, so take must not alter pending.
    std::size_t start = 0;
    for (std::size_t end; (end = pending.find('\n', start)) != std::string::npos; start = end + 1)
        take(pending.substr(start, end - start));
    pending.erase(0, start);
}

// Runs the boxes from a single thread: Run waits on all pipes at once and passes what comes to
// TakeEvent, TakeError and TakeInput. OpenFiles must come before Run, and Run is meant for one
// call, since the children's state isn't reset.
class CStation {
public:
    CStation(const RunOptions& options, std::vector<StationBox> boxes)
        : options(options), rows(options.quiet                  ? CBoxRows::Style::Quiet
                                 : ::isatty(STDERR_FILENO) != 0 ? CBoxRows::Style::Table
                                                                : CBoxRows::Style::Lines,
                                 options.verbose) {
        for (StationBox& box : boxes) {
            // The reference is good only within this turn, as the vector may move its elements
            // while growing. After the constructor it never grows, which Run's pointers into it
            // depend on.
            Child& child = children.emplace_back();
            child.row = rows.Add(box.name, box.path);
            child.record.Name(box.name, box.path); // also when the box's process never tells
            // Moved last, because the calls above still read the box's name and path.
            child.box = std::move(box);
        }
    }

    // Called before any process starts, so a file that can't be opened costs no half-finished run.
    bool OpenFiles(std::string& error) {
        if (!options.json.empty() &&
            !eventsFile.Open(options.json, CJsonLines::Mode::Create, error)) {
            error = options.json + ": " + error;
            return false;
        }
        if (!options.record.empty() &&
            !recordFile.Open(options.record, CJsonLines::Mode::Append, error)) {
            error = options.record + ": " + error;
            return false;
        }
        return true;
    }

    int Run();

private:
    void TakeEvent(Child& child, const std::string& line);
    void TakeError(Child& child, const std::string& line);
    void TakeInput();
    void AnswerFromInput();
    // Whether a box waits at a PAUSE.
    bool AnyWaiting() const {
        return std::any_of(children.begin(), children.end(),
                           [](const Child& child) { return child.waiting; });
    }
    void Answer(const char* answer);
    void EndInPlaceOfTheBox(Child& child, int status, const std::string& reason);
    void Finish(Child& child, int waitStatus);
    void Prompt();

    // Held by reference: the caller's options must outlive the station.
    const RunOptions& options;
    CBoxRows rows;
    std::vector<Child> children;
    CJsonLines eventsFile;
    CJsonLines recordFile;
    // Present just while a box waits at a PAUSE and standard input is a terminal; Run makes and
    // drops it.
    std::optional<CRawTerminal> keyboard;
    // Standard input that no PAUSE has used yet; keys from a terminal don't go here.
    std::string inputPending;
    // Once set, standard input is no longer polled, and a box that pauses later has its input
    // closed at once if no line is left.
    bool inputEnded = false;
};

void CStation::TakeEvent(Child& child, const std::string& line) {
    // Parsing without exceptions turns a malformed line into a discarded value, which is not an
    // object and so is dropped below.
    json event = json::parse(line, nullptr, false);
    if (!event.is_object())
        return;
    // Set before the event goes to the file, the record and the rows, so all three know it by the
    // station's name for the box.
    event["box"] = child.box.name;
    eventsFile.Write(event);
    child.record.Take(event);
    rows.Take(child.row, event);
    const std::string kind = event.value("event", "");
    if (kind == "pause") {
        child.waiting = true;
        // With the input at its end nobody can answer, so no one is asked. AnswerFromInput still
        // runs, since a line read ahead may answer this PAUSE immediately.
        if (!inputEnded)
            Prompt();
        AnswerFromInput();
    } else if (kind == "step") {
        child.waiting = false;
    } else if (kind == "end") {
        // Tells Finish that the box gave its own verdict and needs no substitute event.
        child.ended = true;
    }
}

void CStation::TakeError(Child& child, const std::string& line) {
    std::string_view text = line;
    // The 8 characters are taken off so that the program's name isn't doubled: "qtxrun: no answer"
    // from COM1 becomes "qtxrun: COM1: no answer".
    if (text.starts_with("qtxrun: "))
        text.remove_prefix(8);
    rows.Print("qtxrun: " + child.box.name + ": " + std::string(text));
}

// Lists all waiting boxes and not just the newest, because one key answers them together.
void CStation::Prompt() {
    std::string names;
    for (const Child& child : children)
        if (child.waiting)
            names += (names.empty() ? "" : ", ") + child.box.name;
    const std::string text = "qtxrun: PAUSE (" + names +
                             "): Push Enter key! Enter goes on for every waiting box, Esc ends "
                             "them";
    // The question must appear in a quiet run as well, as the boxes stand still until it is
    // answered.
    if (rows.style == CBoxRows::Style::Quiet)
        std::fprintf(stderr, "%s\n", text.c_str());
    else
        rows.Print(text);
}

// Sends a PAUSE answer line to every waiting box.
void CStation::Answer(const char* answer) {
    for (Child& child : children)
        if (child.waiting && child.input >= 0) {
            if (::write(child.input, answer, std::strlen(answer)) < 0)
                CloseFd(child.input);
            // Cleared at once and not at the box's next step event, so a second line of input
            // isn't spent on the same PAUSE.
            child.waiting = false;
        }
}

void CStation::TakeInput() {
    char buffer[256];
    const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR)
        return;
    // A read error is treated like the end of input, so waiting boxes are released and don't hang.
    if (got <= 0) {
        inputEnded = true;
    } else if (keyboard) {
        // Keys other than Esc and Enter are ignored. After the first answer no box waits any more,
        // so further keys in the same read have no effect, and none is kept for a later PAUSE.
        for (ssize_t i = 0; i < got; ++i)
            if (buffer[i] == '\x1B')
                Answer("\x1B\n");
            else if (buffer[i] == '\r' || buffer[i] == '\n')
                Answer("\n");
        return;
    } else {
        inputPending.append(buffer, static_cast<std::size_t>(got));
    }
    AnswerFromInput();
}

// One line of input for each PAUSE, as in a single run: a line read ahead waits for the
// next boxes that pause. At the end of input the waiting boxes stop.
void CStation::AnswerFromInput() {
    for (std::size_t end; AnyWaiting() && (end = inputPending.find('\n')) != std::string::npos;) {
        // find gives npos, the largest value, when there is no Esc, so the comparison holds only
        // for an Esc within this line. With "\n\x1B\n" the first PAUSE goes on and the next one
        // gets the Esc.
        Answer(inputPending.find('\x1B') < end ? "\x1B\n" : "\n");
        inputPending.erase(0, end + 1);
    }
    if (!inputEnded || !AnyWaiting())
        return;
    if (inputPending.find('\x1B') != std::string::npos) // a last line without its end
        Answer("\x1B\n");
    inputPending.clear();
    // Boxes just answered with Esc are no longer waiting, so this closes the input of those left
    // without any answer.
    for (Child& child : children)
        if (child.waiting) {
            CloseFd(child.input);
            child.waiting = false;
        }
}

// The end event of a box whose own never came (its process did not start or died), from
// what its events told.
void CStation::EndInPlaceOfTheBox(Child& child, int status, const std::string& reason) {
    // The counts come from the record, so lines that ran before the process died are still
    // reported. Taking the event marks the record as ended, after which CRunRecord::Finish keeps
    // this status and reason.
    json end = EndEvent(status, child.record.LinesRun(), child.record.FailedLines(),
                        SecondsSince(child.started), reason);
    end["box"] = child.box.name;
    eventsFile.Write(end);
    child.record.Take(end);
    rows.Take(child.row, end);
}

void CStation::Finish(Child& child, int waitStatus) {
    // Stands when a signal ended the process, which leaves no exit status of its own.
    int status = kRunStopped;
    std::string reason;
    if (WIFEXITED(waitStatus)) {
        status = WEXITSTATUS(waitStatus);
        if (!child.ended)
            reason = FormatText("the box's run ended with status %d before its end", {status});
    } else if (WIFSIGNALED(waitStatus)) {
        reason = FormatText("the box's run was ended by signal %d (%s)",
                            {WTERMSIG(waitStatus), std::string(strsignal(WTERMSIG(waitStatus)))});
    }
    // From here on Run sends this process no signal; its number may be given to another process
    // once it has been waited for.
    child.status = status;
    if (!child.ended)
        EndInPlaceOfTheBox(child, status, reason);
    // Comes after the substitute end event, so the record written holds a verdict in either case.
    if (recordFile.IsOpen())
        recordFile.Write(child.record.Finish(status, reason));
    CloseFd(child.input);
}

int CStation::Run() {
    const Clock::time_point started = Clock::now();
    sigset_t stops, unblocked;
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGTERM);
    // the stop signals arrive only inside ppoll, so none is lost between a look and a wait
    ::sigprocmask(SIG_BLOCK, &stops, &unblocked);
    // Taken out of the old mask explicitly, so ppoll lets both signals in even if the caller had
    // them blocked.
    sigdelset(&unblocked, SIGINT);
    sigdelset(&unblocked, SIGTERM);
    CatchStopSignals();

    const std::string program = SelfPath();
    std::size_t running = 0;
    for (Child& child : children) {
        std::string error;
        if (!Spawn(child, options, program, error)) {
            // A box that can't start gets its end event and record here, and the others run on. It
            // isn't counted in running, as there is no process to wait for.
            child.ended = true;
            EndInPlaceOfTheBox(child, kRunStartFailed, "cannot start: " + error);
            child.status = kRunStartFailed;
            if (recordFile.IsOpen())
                recordFile.Write(child.record.Finish(kRunStartFailed, error));
            continue;
        }
        // Drain relies on non-blocking reads.
        for (int fd : {child.events, child.errors})
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        ++running;
    }
    rows.Tick();

    bool forwarded = false;
    while (running > 0) {
        if (stopSignal && !forwarded) {
            // The test of pid matters: kill with -1 would signal every process this user may
            // signal. The signal is passed on once, and the loop then waits for the boxes to end
            // by themselves.
            for (const Child& child : children)
                if (child.pid > 0 && child.status < 0)
                    ::kill(child.pid, stopSignal);
            forwarded = true;
        }
        const bool anyWaiting = AnyWaiting();
        if (anyWaiting && !keyboard && ::isatty(STDIN_FILENO))
            keyboard.emplace(false);
        else if (!anyWaiting)
            keyboard.reset();

        // Rebuilt each round, as pipes close along the way. fds[i] belongs to owners[i]; standard
        // input comes last and has no owner.
        std::vector<pollfd> fds;
        std::vector<std::pair<Child*, int*>> owners;
        for (Child& child : children)
            for (int* fd : {&child.events, &child.errors})
                if (*fd >= 0) {
                    fds.push_back({*fd, POLLIN, 0});
                    owners.emplace_back(&child, fd);
                }
        // Input is polled just while it is needed. Otherwise unread lines would make ppoll return
        // at once, over and over.
        const bool readInput = anyWaiting && !inputEnded;
        if (readInput)
            fds.push_back({STDIN_FILENO, POLLIN, 0});
        const int wait = rows.NextDrawInMs();
        // 1500 ms become 1 s and 500000000 ns; a negative wait means no timeout at all.
        timespec timeout{wait / 1000, (wait % 1000) * 1000000L};
        const int ready =
            ::ppoll(fds.data(), fds.size(), wait < 0 ? nullptr : &timeout, &unblocked);
        // An interruption by a signal is no failure: both reading steps are skipped, and the top
        // of the loop passes a stop signal on.
        if (ready < 0 && errno != EINTR)
            break;
        for (std::size_t i = 0; ready > 0 && i < owners.size(); ++i) {
            // ppoll also reports a hang-up that wasn't asked for, which is how the closed pipe of
            // an ended process reaches Drain.
            if (!fds[i].revents)
                continue;
            auto [child, fd] = owners[i];
            const bool isEvents = fd == &child->events;
            std::string& pending = isEvents ? child->eventsPending : child->errorsPending;
            const bool open = Drain(*fd, pending);
            // Lines are handled even when the pipe has just ended, so a box's last events are
            // taken before Finish looks for its end event.
            TakeLines(pending, [&, child = child](const std::string& line) {
                if (isEvents)
                    TakeEvent(*child, line);
                else
                    TakeError(*child, line);
            });
            if (open)
                continue;
            CloseFd(*fd);
            // The process is waited for after both pipes have ended, so nothing it wrote is
            // missed, whichever pipe closes first.
            if (child->events < 0 && child->errors < 0) {
                int waitStatus = 0;
                while (::waitpid(child->pid, &waitStatus, 0) < 0 && errno == EINTR) {
                }
                Finish(*child, waitStatus);
                --running;
            }
        }
        // back() is standard input here, because readInput put it there last.
        if (readInput && ready > 0 && fds.back().revents)
            TakeInput();
        rows.Tick();
    }
    keyboard.reset();
    rows.Finish();

    int status = kRunOk;
    std::size_t passed = 0;
    std::string failures;
    json failed = json::array();
    for (const Child& child : children) {
        // The station's status is the numerically highest of its boxes: 0, 4 and 2 give 4.
        status = std::max(status, child.status);
        if (child.status == kRunOk) {
            ++passed;
            continue;
        }
        failures += (failures.empty() ? "" : ", ") + child.box.name + " " +
                    VerdictOf(child.status) + " (status " + std::to_string(child.status) + ")";
        failed.push_back({{"box", child.box.name}, {"status", child.status}});
    }
    eventsFile.Write({{"event", "station"},
                      {"boxes", children.size()},
                      {"passed", passed},
                      {"failed", failed},
                      {"status", status},
                      {"seconds", SecondsSince(started)}});
    const char* word = status == kRunOk ? "OK" : status == kRunStopped ? "STOPPED" : "FAILED";
    std::string summary = FormatText("%s: %u of %u boxes passed",
                                     {std::string_view(word), static_cast<unsigned>(passed),
                                      static_cast<unsigned>(children.size())});
    if (!failures.empty())
        summary += "; " + failures;
    Say(summary);
    // Checked after the last write, so a failure to store the station event counts too. max keeps
    // a box's status if that is higher.
    for (const CJsonLines* file : {&eventsFile, &recordFile})
        if (!file->Failure().empty()) {
            status = std::max(status, static_cast<int>(kRunLogIncomplete));
            Say("the file " + file->Path() + " could not be written: " + file->Failure());
        }
    ::sigprocmask(SIG_SETMASK, &unblocked, nullptr);
    return status;
}

} // namespace

bool ReadStationBoxes(const RunOptions& options, std::vector<StationBox>& boxes,
                      std::string& error) {
    boxes.clear();
    // The --box ports come before those of the station file, and both go through AddBox, so a
    // clash between the two sources is found.
    for (const std::string& port : options.boxes)
        if (!AddBox(boxes, port, "", "--box " + port, error))
            return false;
    if (options.station.empty())
        return true;
    CTextLines lines(kMaxStationLine, CTextLines::LongLine::End);
    if (!lines.Open(options.station)) {
        error = options.station + ": " + SystemErrorText(lines.Error());
        return false;
    }
    for (std::string line; lines.Next(line);) {
        const std::string where = options.station + " line " + std::to_string(lines.LineNumber());
        // Without a '#' the position is npos and substr keeps the whole line. "3 left # spare"
        // leaves the fields "3" and "left".
        const std::size_t comment = line.find('#');
        std::string_view text = Trim(std::string_view(line).substr(0, comment), " \t");
        if (text.empty())
            continue;
        std::vector<std::string> fields;
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t end = std::min(text.find_first_of(" \t", at), text.size());
            fields.emplace_back(text.substr(at, end - at));
            // Skips any run of blanks between fields. As text is trimmed, npos comes up only after
            // the last field, and the size then ends the loop.
            at = text.find_first_not_of(" \t", end);
            at = at == std::string_view::npos ? text.size() : at;
        }
        if (fields.size() > 2 || std::any_of(line.begin(), line.end(), [](unsigned char c) {
                return c < 0x20 && c != '\t';
            })) {
            error = where + ": not a line \"PORT [NAME]\"";
            return false;
        }
        if (!AddBox(boxes, fields[0], fields.size() > 1 ? fields[1] : "", where, error))
            return false;
    }
    // The loop also ends on an overlong line or a read error, so both are asked about here before
    // the list counts as complete.
    if (lines.Overlong()) {
        error = options.station + " line " + std::to_string(lines.LineNumber()) + ": longer than " +
                std::to_string(kMaxStationLine) + " bytes";
        return false;
    }
    if (lines.Error() != 0) {
        error = options.station + ": " + SystemErrorText(lines.Error());
        return false;
    }
    // Boxes given with --box count as well, so a file of comments alone is accepted beside them.
    if (boxes.empty()) {
        error = options.station + ": no box in the station";
        return false;
    }
    return true;
}

std::string ExpandLogPattern(const std::string& pattern, const std::string& box, unsigned n,
                             const std::string& date) {
    const std::map<std::string, std::string> fields{
        {"{box}", box}, {"{n}", std::to_string(n)}, {"{date}", date}};
    std::string text;
    // One pass from left to right, without looking into the inserted values again. "{box}-{n}.log"
    // with COM1 and 2 gives "COM1-2.log"; an unknown field such as {x} is copied as it stands.
    for (std::size_t at = 0; at < pattern.size();) {
        bool put = false;
        for (const auto& [field, value] : fields)
            if (pattern.compare(at, field.size(), field) == 0) {
                text += value;
                at += field.size();
                put = true;
                break;
            }
        if (!put)
            text += pattern[at++];
    }
    return text;
}

int RunStation(const RunOptions& options) {
    std::string error;
    std::vector<std::string> lines;
    // The lines are not used further: loading them here reports an unreadable script once, not
    // once per box. The box processes are given the script's path.
    if (!LoadScriptFile(options.script, lines, error)) {
        Say("Error: " + options.script + ": " + error);
        return kRunBadInvocation;
    }
    std::vector<StationBox> boxes;
    // The order matters: the log names are made from the box names that ReadStationBoxes fills in.
    if (!ReadStationBoxes(options, boxes, error) || !AssignLogs(options, boxes, error)) {
        Say(error);
        return kRunBadInvocation;
    }
    CStation station(options, std::move(boxes));
    if (!station.OpenFiles(error)) {
        Say("Error: " + error);
        return kRunBadInvocation;
    }
    return station.Run();
}

} // namespace qtx
