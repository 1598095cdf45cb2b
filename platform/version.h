#pragma once

namespace qtx {

// The program's own version (the top CMakeLists.txt sets it), shown by --version and About.
inline constexpr const char* kProgramVersion = QTX_VERSION;

// Answers -h/--help (usage to standard output) and -V/--version ("program VERSION") among
// the arguments of main, before a window system is asked for anything. True when it did:
// the program then ends with status 0.
bool AnsweredHelpOrVersion(int argc, char** argv, const char* program, const char* usage);

} // namespace qtx
