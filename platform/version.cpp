// --help and --version, answered before a program starts.
#include "platform/version.h"

#include <cstdio>
#include <string_view>

namespace qtx {

bool AnsweredHelpOrVersion(int argc, char** argv, const char* program, const char* usage) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--help" || argument == "-h") {
            std::fputs(usage, stdout);
            return true;
        }
        if (argument == "--version" || argument == "-V") {
            std::printf("%s %s\n", program, kProgramVersion);
            return true;
        }
    }
    return false;
}

} // namespace qtx
