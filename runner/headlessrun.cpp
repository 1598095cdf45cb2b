// qtxrun's start: the command line, --help, --version, --check, then one box or a station.
#include "runner/headlessrun.h"

#include <cstdio>

#include "platform/version.h"
#include "runner/boxrun.h"
#include "runner/options.h"
#include "runner/portlist.h"
#include "runner/station.h"
#include "runner/terminal.h"
#include "script/interpreter.h"
#include "script/scriptfile.h"

namespace qtx {

namespace {

// Settles what a command line asks for and turns the outcome into an exit status. RunHeadless
// parses first, then tries help, version, port listing and check in that order; each returns at
// once, so a run on one box or a station starts only when none was asked for. Check classifies a
// script's lines and goes on after a faulty one, so one pass lists them all.
int Check(const std::vector<std::string>& lines) {
    int status = kRunOk;
    for (std::size_t n = 0; n < lines.size(); ++n) {
        std::string_view line = lines[n];
        // Without a line end find_first_of gives npos, and substr keeps the whole line.
        line = line.substr(0, line.find_first_of("\r\n"));
        const std::size_t first = line.find_first_not_of(" \t\n\v\f\r");
        if (first == std::string_view::npos)
            continue;
        if (const int code = CScriptInterpreter::Check(line.substr(first)); code != 0) {
            // Blank lines were counted too, so n + 1 is the place in the loaded script.
            std::printf("line %zu: %s\n", n + 1,
                        std::string(CScriptInterpreter::TextOf(code)).c_str());
            status = kRunLineFailed;
        }
    }
    return status;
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
    if (options.listPorts)
        return ListPorts(options.probe, stdout);
    if (options.check) {
        std::vector<std::string> lines;
        if (!LoadScriptFile(options.script, lines, error)) {
            Say("Error: " + options.script + ": " + error);
            return kRunBadInvocation;
        }
        return Check(lines);
    }
    return options.Station() ? RunStation(options) : RunBox(options);
}

} // namespace qtx
