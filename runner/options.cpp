// qtxrun's command line: the options, their table and the usage made from it.
#include "runner/options.h"

#include <getopt.h>

#include <array>

namespace qtx {

namespace {

constexpr const char* kSynopsis = R"(Usage: qtxrun [OPTION]... SCRIPT

Runs the script file SCRIPT (a ".pbt" file of qtxstudio's script window) against one
programmer box without any window, as qtxstudio runs a script named on its command line:
the firmware files and tables of the program folder, the "DEFAULT" environment of the
profile, the box identified and set up without a dialog, then every line from the first
with all rules of Run (OPE MODE DETECT/DISREGARD, ERROR RESTART, GOTO, PAUSE, Q). At the
end the box is set back to 9600 baud, 8N2.

Options (a value follows as --opt VALUE or --opt=VALUE; -- ends the options):
)";

constexpr const char* kDetails = R"(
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

bool TakePort(RunOptions& options, const std::string& value, std::string& error) {
    const bool number = value.size() == 1 && value[0] >= '1' && value[0] <= '6';
    if (!number && value.find('/') == std::string::npos) {
        error = "--port needs a number from 1 to 6 or a device path";
        return false;
    }
    options.port = value;
    return true;
}

bool TakeLog(RunOptions& options, const std::string& value, std::string& error) {
    if (value.empty()) {
        error = "--log needs a file name";
        return false;
    }
    options.log = value;
    return true;
}

struct OptionRow {
    const char* name;
    char shortName;       // 0: none
    const char* argument; // the value's name in the help; nullptr: the option takes none
    const char* help;     // lines after the first are indented under it
    bool (*take)(RunOptions& options, const std::string& value, std::string& error);
};

const std::array kOptions{
    OptionRow{"port", 0, "PORT",
              "use PORT for this run instead of the environment's port; the\n"
              "profile is not changed. PORT is a device path, used as it is\n"
              "(/dev/serial/by-id/... names a USB adapter wherever it is\n"
              "plugged in), or a COM number 1 to 6: QTX_COM<N>, else the\n"
              "[CommDevices] key COM<N> of the profile, else /dev/ttyS<N-1>",
              TakePort},
    OptionRow{"log", 0, "FILE",
              "write the log into FILE (created anew, CR LF line ends, written\n"
              "through) instead of standard output",
              TakeLog},
    OptionRow{
        "check", 0, nullptr,
        "read every line as the interpreter would classify it, without a\n"
        "box: each faulty line is printed as \"line N: \" and its error text",
        [](RunOptions& options, const std::string&, std::string&) { return options.check = true; }},
    OptionRow{
        "help", 'h', nullptr, "show this text and end",
        [](RunOptions& options, const std::string&, std::string&) { return options.help = true; }},
    OptionRow{"version", 0, nullptr, "show the program's version and end",
              [](RunOptions& options, const std::string&, std::string&) {
                  return options.version = true;
              }},
};

// getopt_long's code for row i of a long-only option: above every character.
constexpr int kLongOnly = 256;

std::string Spelling(const OptionRow& row) {
    return (row.shortName ? std::string("-") + row.shortName + ", " : std::string("    ")) + "--" +
           row.name + (row.argument ? std::string(" ") + row.argument : std::string());
}

} // namespace

bool ParseRunOptions(const std::vector<std::string>& arguments, RunOptions& options,
                     std::string& error) {
    std::vector<option> longOptions;
    std::string shortOptions = ":"; // a missing value answers ':', an unknown option '?'
    for (std::size_t i = 0; i < kOptions.size(); ++i) {
        const OptionRow& row = kOptions[i];
        const int code = row.shortName ? row.shortName : kLongOnly + static_cast<int>(i);
        longOptions.push_back(
            {row.name, row.argument ? required_argument : no_argument, nullptr, code});
        if (row.shortName)
            shortOptions += std::string(1, row.shortName) + (row.argument ? ":" : "");
    }
    longOptions.push_back({});

    std::vector<std::string> copies{"qtxrun"};
    copies.insert(copies.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& copy : copies)
        argv.push_back(copy.data());
    argv.push_back(nullptr);
    const int argc = static_cast<int>(copies.size());

    opterr = 0;
    optind = 0; // starts glibc's scan afresh
    for (int code; (code = getopt_long(argc, argv.data(), shortOptions.c_str(), longOptions.data(),
                                       nullptr)) != -1;) {
        // '?' and ':' name the option in optopt when getopt knows it (0 for an unknown long one)
        const int wanted = code == '?' || code == ':' ? optopt : code;
        const OptionRow* row = nullptr;
        for (std::size_t i = 0; i < kOptions.size() && !row; ++i)
            if (kOptions[i].shortName ? kOptions[i].shortName == wanted
                                      : kLongOnly + static_cast<int>(i) == wanted)
                row = &kOptions[i];
        if (!row) {
            const std::string given = argv[optind - 1];
            error = "unknown option " + (wanted > 0 && wanted < kLongOnly
                                             ? "-" + std::string(1, static_cast<char>(wanted))
                                             : given.substr(0, given.find('=')));
            return false;
        }
        if (code == '?') {
            error = std::string("--") + row->name + " takes no value";
            return false;
        }
        if (code == ':') {
            error = std::string("--") + row->name + " needs a value (" + row->argument + ")";
            return false;
        }
        if (!row->take(options, optarg ? optarg : "", error))
            return false;
    }
    for (int i = optind; i < argc; ++i) {
        if (!options.script.empty()) {
            error = "one script only";
            return false;
        }
        options.script = argv[i];
    }
    if (options.script.empty() && !options.help && !options.version) {
        error = "no script named";
        return false;
    }
    return true;
}

std::string RunUsage() {
    constexpr std::size_t kHelpColumn = 24;
    std::string text = kSynopsis;
    for (const OptionRow& row : kOptions) {
        std::string spelling = "  " + Spelling(row);
        spelling.resize(std::max(spelling.size() + 2, kHelpColumn), ' ');
        text += spelling;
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
