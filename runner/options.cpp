// qtxrun's command line: the options, their table and the usage made from it.
#include "runner/options.h"

#include <getopt.h>
#include <sys/stat.h>

#include <array>
#include <filesystem>

#include "link/protocol.h"
#include "link/serialport.h"

namespace qtx {

namespace {

// Turns the command line into RunOptions and prints the usage, both from the one table kOptions.
// ParseRunOptions builds getopt_long's tables from the rows, finds the row of each code that comes
// back and lets its take function check and store the value; rules between options are tested
// after the last one. RunUsage walks the same rows between kSynopsis and kDetails, so a new row
// reaches the parser and the help together. The scan works through getopt's global variables, so
// two parses must not run at the same time.
constexpr const char* kSynopsis = R"(Usage: qtxrun [OPTION]... SCRIPT

Runs the script file SCRIPT (a ".pbt" file of qtxstudio's script window) against one
programmer box without any window, as qtxstudio runs a script named on its command line:
the firmware files and tables of the program folder, the "DEFAULT" environment of the
profile, the box identified and set up without a dialog, then every line from the first
with all rules of Run (OPE MODE DETECT/DISREGARD, ERROR RESTART, GOTO, PAUSE, Q). At the
end the box is set back to 9600 baud, 8N2.

Options (a value follows as --opt VALUE or --opt=VALUE; -- ends the options):
)";

// Follows the option rows in the usage, which is where their "(below)" points. The exit statuses
// repeat the enum in headlessrun.h by hand, so a change there has to be made here as well.
constexpr const char* kDetails = R"(
Standard output carries the log as the log window shows it. Standard error carries one
line "qtxrun: CAPTION TEXT" for each message box and a summary line at the end. When
standard error is a terminal, a live row shows the box: name, port, device, the line
and command in progress, a progress bar for downloads, uploads, dumps and long
operations, the elapsed time and the verdict PASS, FAIL or STOPPED.

Production station: --box PORT (repeatable) and --station FILE run the script on every
box at once, each box in a process of its own; the profile is read, never written. A
station file holds one box a line, "PORT [NAME]", where NAME (letters, digits, '.',
'_', '-') names the box, by default the port's base name; '#' starts a comment (the
manual page, man qtxrun, shows a station file). A line that cannot be read, a port that is not a character device or is named twice
(after its links are followed) ends the run with 2 before any box is opened. Each box
writes its log to NAME.log in the current folder, or where --log's pattern says:
{box} the box's name, {n} the first run number from 1 whose logs are all new, {date}
today as YYYY-MM-DD (--log 'logs/{date}/{box}-{n}.log'; the folders are made). A
terminal shows one live row a box, redrawn at most ten times a second and left on the
screen; elsewhere one line per box start, executed line and end. A PAUSE holds every
box that reaches it: Enter goes on for every waiting box, Esc ends them (a line of
standard input, a line holding ESC). SIGINT and SIGTERM stop every box as they stop a
single run; a box also stops so when the station's own process is killed. The summary
names every box that did not pass with its status.

--json: one object a line, "event" saying which: "start" (box, port, model, firmware,
unit, device, environment), "step" (line, text: a line begins), "line" (line, text, ok,
result: the result word in hex, report: the line's log text, seconds, file: a download's
path, size and sha256, checksums), "progress" (line, percent; at most ten a second),
"pause" (line), "message" (caption, text), "end" (status, verdict, lines, failed,
seconds, reason), and in a station a last "station" (boxes, passed, failed, status).

--record: one JSON object a line for every box run, appended to FILE and synced to the
disk at once, the file never truncated: date, host, box, port, model, firmware, unit,
device, files (each file that went down: full path, size, sha256), checksums (every
checksum report's line and value), lines (each line's number, ok and result word; a
failed line's report), messages, verdict, status, failed lines, reason and seconds.

PAUSE: on a terminal Enter goes on and Esc ends the run; otherwise a line of standard
input goes on, a line holding ESC ends the run, and the end of input stops it. SIGINT and
SIGTERM stop the run: a running transfer is cancelled and no further line starts.

Exit status (the largest that applies):
  0  the run reached the end of the script, a Q or a PAUSE ended with Esc, no line failed
  1  at least one executed line failed
  2  a wrong command line or a script file that cannot be read (nothing sent)
  3  the start failed (firmware files, port, version, initial setting, a needed dialog)
  4  stopped before the end (a signal, the end of input at a PAUSE)
  5  the log could not be written completely (standard output, --log or LOGON file), or
     --json or --record could not be written (the summary names the file and why)
A station ends with 0 when every box ended with 0, else with the largest status of a box.
)";

bool TakePort(RunOptions& options, const std::string& value, std::string& error) {
    if (ComNumberOf(value) == 0 && value.find('/') == std::string::npos) {
        error = "--port needs a number from 1 to 6 or a device path";
        return false;
    }
    options.port = value;
    return true;
}

// One option as the parser and the help both need it. The take function gets an empty value when
// the option has no argument.
struct OptionRow {
    const char* name;
    char shortName;       // 0: none
    const char* argument; // the value's name in the help; nullptr: the option takes none
    const char* help;     // lines after the first are indented under it; nullptr: not shown
    // False refuses the value; an empty error then means an empty name was given
    bool (*take)(RunOptions& options, const std::string& value, std::string& error);
};

// Compares the text and not a number, so "09600" or "9600x" is refused and no conversion can
// overflow. The speeds in the error are written out by hand and have to follow kBaudRates.
bool TakeBaud(RunOptions& options, const std::string& value, std::string& error) {
    for (const std::uint32_t baud : kBaudRates)
        if (value == std::to_string(baud)) {
            options.baud = baud;
            return true;
        }
    error = "--baud needs one of 9600, 19200, 38400, 57600, 115200, 230400";
    return false;
}

// An option that names a file or a name: an empty value is refused ("needs a file name").
template <std::string RunOptions::*member>
bool TakeFile(RunOptions& options, const std::string& value, std::string&) {
    // Stored even when it is empty and about to be refused. The error is left untouched then,
    // which makes ParseRunOptions write its "needs a file name". A repeated option overwrites the
    // earlier value, so the last one counts.
    options.*member = value;
    return !value.empty();
}

// The member is a template argument, so each switch becomes a plain function that fits OptionRow's
// take pointer. The assignment yields true, which also accepts the option.
template <bool RunOptions::*member>
bool TakeSwitch(RunOptions& options, const std::string&, std::string&) {
    return options.*member = true;
}

// The order of the rows is the order in the help. A row's index also goes into the code of an
// option without a short letter, but that is worked out anew at each parse, so rows can be moved
// or inserted freely.
const std::array kOptions{
    OptionRow{"port", 0, "PORT",
              "use PORT for this run instead of the environment's port; the\n"
              "profile is not changed. PORT is a device path, used as it is\n"
              "(/dev/serial/by-id/... names a USB adapter wherever it is\n"
              "plugged in), rfc2217://HOST:PORT for a box on a serial device\n"
              "server (tcp://HOST:PORT: a bare TCP stream, no speed change),\n"
              "or a COM number 1 to 6: QTX_COM<N>, else the [CommDevices] key\n"
              "COM<N> of the profile, else /dev/ttyS<N-1>; each may hold any\n"
              "of these names",
              TakePort},
    OptionRow{"box", 0, "PORT",
              "run the script on the box at PORT as one box of a station\n"
              "(repeatable; PORT as for --port; see Production station below)",
              [](RunOptions& options, const std::string& value, std::string& error) {
                  // Sets its own error, because the text used for an empty one speaks of a file
                  // name.
                  if (value.empty()) {
                      error = "--box needs a port";
                      return false;
                  }
                  options.boxes.push_back(value);
                  return true;
              }},
    OptionRow{"station", 0, "FILE", "run the script on every box that FILE lists (below), at once",
              TakeFile<&RunOptions::station>},
    OptionRow{"environment", 0, "FILE.efi",
              "take this run's environment from the environment setting file\n"
              "FILE.efi (as Environment Setting's Save writes it and the\n"
              "script's I line reads it) instead of the profile's \"DEFAULT\"",
              TakeFile<&RunOptions::environment>},
    OptionRow{"baud", 0, "B",
              "communicate at B bit/s in this run (9600, 19200, 38400, 57600,\n"
              "115200 or 230400) instead of the environment's speed",
              TakeBaud},
    OptionRow{"log", 0, "FILE",
              "write the log into FILE (created anew, CR LF line ends, written\n"
              "through) instead of standard output; in a station a pattern\n"
              "(below)",
              TakeFile<&RunOptions::log>},
    OptionRow{"json", 0, "FILE",
              "write the run's events as JSON Lines into FILE (created anew);\n"
              "- is standard output, and the log then goes to log files only",
              TakeFile<&RunOptions::json>},
    OptionRow{"record", 0, "FILE", "append one production record per box run to FILE (below)",
              TakeFile<&RunOptions::record>},
    OptionRow{"verify-transfers", 0, nullptr,
              "end every download and upload with the box's Check Sum of what\n"
              "was moved, compared with the file's: a difference fails the line\n"
              "(also the profile's [Transfer] VerifyChecksum=1; on with --record;\n"
              "not on a device whose addresses have a gap)",
              TakeSwitch<&RunOptions::verifyTransfers>},
    OptionRow{"quiet", 'q', nullptr, "show the summary only", TakeSwitch<&RunOptions::quiet>},
    OptionRow{"verbose", 'v', nullptr, "show each line's report on standard error as well",
              TakeSwitch<&RunOptions::verbose>},
    OptionRow{"check", 0, nullptr,
              "read every line as the interpreter would classify it, without a\n"
              "box: each faulty line is printed as \"line N: \" and its error text;\n"
              "status 1 when a line is faulty",
              TakeSwitch<&RunOptions::check>},
    OptionRow{"list-ports", 0, nullptr,
              "list the serial devices of this machine (with their stable names\n"
              "under /dev/serial, the USB maker, product and serial number,\n"
              "whether this user may open them and which process holds them)\n"
              "and the port names COM1 to COM6 stand for, then end",
              TakeSwitch<&RunOptions::listPorts>},
    OptionRow{"probe", 0, nullptr,
              "list the ports as --list-ports does and ask each one that opens\n"
              "(and each COM port named in the environment or the profile) for\n"
              "the box's model and version at 9600 bit/s, nothing else sent",
              [](RunOptions& options, const std::string&, std::string&) {
                  // Sets both: listPorts leads RunHeadless to ListPorts and lifts the need for a
                  // script, and probe is then handed to ListPorts.
                  return options.listPorts = options.probe = true;
              }},
    OptionRow{"help", 'h', nullptr, "show this text and end", TakeSwitch<&RunOptions::help>},
    OptionRow{"version", 0, nullptr, "show the program's version and end",
              TakeSwitch<&RunOptions::version>},
    // how a station starts each of its boxes; not for people
    OptionRow{"station-box", 0, "NAME", nullptr, TakeFile<&RunOptions::stationBox>},
};

// getopt_long's code for row i of a long-only option: above every character.
constexpr int kLongOnly = 256;

// Four spaces stand in for a missing "-q, ", so the long names line up: "-q, --quiet" above "
// --check".
std::string Spelling(const OptionRow& row) {
    return (row.shortName ? std::string("-") + row.shortName + ", " : std::string("    ")) + "--" +
           row.name + (row.argument ? std::string(" ") + row.argument : std::string());
}

// Whether two names lead to one regular file, or to one file that is not there yet.
bool SameFile(const std::string& a, const std::string& b) {
    // stat follows links, so a symbolic or hard link to the same file is found by its device and
    // inode. Two names for something that is not a regular file, such as /dev/null, do not count
    // as one file.
    struct stat first {
    }, second{};
    const bool firstThere = ::stat(a.c_str(), &first) == 0;
    const bool secondThere = ::stat(b.c_str(), &second) == 0;
    if (firstThere && secondThere)
        return S_ISREG(first.st_mode) && first.st_dev == second.st_dev &&
               first.st_ino == second.st_ino;
    // With neither file there, no inode can be compared, so the resolved paths are: "run.json" and
    // "./run.json" come out equal. When just one of the two exists, the answer is false.
    std::error_code ignored;
    return !firstThere && !secondThere &&
           std::filesystem::weakly_canonical(std::filesystem::absolute(a), ignored) ==
               std::filesystem::weakly_canonical(std::filesystem::absolute(b), ignored);
}

} // namespace

// Takes a single digit only: "3" gives 3, while "0", "10" and "COM3" give 0, which means that the
// text is no COM number.
int ComNumberOf(const std::string& port) {
    return port.size() == 1 && port[0] >= '1' && port[0] - '0' <= kHighestPortNumber ? port[0] - '0'
                                                                                     : 0;
}

// Stores values as it meets them, so after a false return options may be partly filled and only
// error is of use. It expects fresh options, because a script name already set would count as the
// first of two. A wrong option fails the parse even beside --help.
bool ParseRunOptions(const std::vector<std::string>& arguments, RunOptions& options,
                     std::string& error) {
    std::vector<option> longOptions;
    std::string shortOptions = ":"; // a missing value answers ':', an unknown option '?'
    for (std::size_t i = 0; i < kOptions.size(); ++i) {
        const OptionRow& row = kOptions[i];
        // A short letter is the code of both spellings, so -q and --quiet come back alike. A
        // long-only option gets 256 plus its index, for example 257 for --box in row 1, which
        // cannot meet a character.
        const int code = row.shortName ? row.shortName : kLongOnly + static_cast<int>(i);
        longOptions.push_back(
            {row.name, row.argument ? required_argument : no_argument, nullptr, code});
        // getopt marks a letter that needs a value with a following colon. The present letters
        // take none, so the string becomes ":qvh".
        if (row.shortName)
            shortOptions += std::string(1, row.shortName) + (row.argument ? ":" : "");
    }
    // getopt_long knows the end of the table by this zeroed entry.
    longOptions.push_back({});

    // getopt_long takes non-const pointers and may reorder them, so it works on copies while the
    // caller's arguments stay as they are. The first entry fills the place of the program name,
    // which the scan skips.
    std::vector<std::string> copies{"qtxrun"};
    copies.insert(copies.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // The pointers lead into the strings of copies, so copies must not grow or change from here
    // on.
    for (std::string& copy : copies)
        argv.push_back(copy.data());
    // As in main, argv[argc] is null; argc comes from copies and does not count it.
    argv.push_back(nullptr);
    const int argc = static_cast<int>(copies.size());

    // Keeps getopt from printing messages of its own; the texts are made below and returned in
    // error.
    opterr = 0;
    optind = 0; // starts glibc's scan afresh
    // By default glibc moves operands behind the options, so options after the script name are
    // found too. It also accepts a long name cut short while that is unambiguous: "--verb" is
    // --verbose, but "--ver" could be several and ends as unknown.
    for (int code; (code = getopt_long(argc, argv.data(), shortOptions.c_str(), longOptions.data(),
                                       nullptr)) != -1;) {
        // '?' and ':' name the option in optopt when getopt knows it (0 for an unknown long one)
        const int wanted = code == '?' || code == ':' ? optopt : code;
        // Has to mirror the way the codes were given out above. An unknown long option arrives as
        // 0, which no row matches.
        const OptionRow* row = nullptr;
        for (std::size_t i = 0; i < kOptions.size() && !row; ++i)
            if (kOptions[i].shortName ? kOptions[i].shortName == wanted
                                      : kLongOnly + static_cast<int>(i) == wanted)
                row = &kOptions[i];
        if (!row) {
            // The argument just scanned lies before optind. It is needed for long names, where
            // optopt is 0: "--colour=red" is reported as "--colour". For an unknown letter optopt
            // holds it, so "-qx" is reported as "-x".
            const std::string given = argv[optind - 1];
            error = "unknown option " + (wanted > 0 && wanted < kLongOnly
                                             ? "-" + std::string(1, static_cast<char>(wanted))
                                             : given.substr(0, given.find('=')));
            return false;
        }
        // The option is known here, so '?' can only mean a value given to a switch, as in
        // "--quiet=yes".
        if (code == '?') {
            error = std::string("--") + row->name + " takes no value";
            return false;
        }
        // Only a row with an argument can lack its value, so row->argument is not null here.
        if (code == ':') {
            error = std::string("--") + row->name + " needs a value (" + row->argument + ")";
            return false;
        }
        // optarg is null for a switch, and a std::string must not be made from a null pointer.
        if (!row->take(options, optarg ? optarg : "", error)) {
            if (error.empty())
                error = std::string("--") + row->name + " needs a file name";
            return false;
        }
    }
    // What the scan left from optind on are the operands, including those after "--".
    for (int i = optind; i < argc; ++i) {
        // An empty argument leaves script empty, so it counts as no script and is caught by the
        // last test.
        if (!options.script.empty()) {
            error = "one script only";
            return false;
        }
        options.script = argv[i];
    }
    // Tested after the loop, since the options may come in any order. --station-box is refused as
    // well, because it marks a process that runs one box of a station.
    if (options.Station() && (!options.port.empty() || !options.stationBox.empty())) {
        error = "--port names the box of a single run; a station names its boxes with --box "
                "or --station";
        return false;
    }
    // the events file is emptied at the start: never the records the line has kept
    if (!options.json.empty() && options.json != "-" && !options.record.empty() &&
        SameFile(options.json, options.record)) {
        // Refused while parsing, before CJsonLines::Open with Mode::Create could truncate the file
        // that Mode::Append is to extend.
        error = "--json would empty the --record file " + options.record;
        return false;
    }
    // --probe needs no script either, since it sets listPorts. --check is not excused, because it
    // reads the script.
    if (options.script.empty() && !options.help && !options.version && !options.listPorts) {
        error = "no script named";
        return false;
    }
    return true;
}

std::string RunUsage() {
    constexpr std::size_t kHelpColumn = 24;
    std::string text = kSynopsis;
    for (const OptionRow& row : kOptions) {
        // A row without help still parses but stays out of the usage.
        if (!row.help)
            continue;
        std::string spelling = "  " + Spelling(row);
        // At least two spaces part the spelling from its help. "--port PORT" takes 17 characters
        // with its indent and is filled up to 24; "--environment FILE.efi" takes 28 and grows to
        // 30, so its first help line starts further right than the next ones.
        spelling.resize(std::max(spelling.size() + 2, kHelpColumn), ' ');
        text += spelling;
        // Each line end inside the help is followed by the indent, so the table holds its texts
        // without any.
        for (const char* c = row.help; *c; ++c) {
            text += *c;
            if (*c == '\n')
                text += std::string(kHelpColumn, ' ');
        }
        text += '\n';
    }
    return text + kDetails;
}

} // namespace qtx
