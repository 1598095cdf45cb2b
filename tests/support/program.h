#pragma once
#include <string>
#include <sys/types.h>
#include <vector>

namespace qtx::test {

// Whether a program of that name is on the PATH.
bool ProgramInstalled(const std::string& name);

// Starts args[0] (looked up on the PATH, no shell) with standard input, output and error on
// /dev/null; its process id, or -1 with error set to why it could not start.
pid_t StartProgram(const std::vector<std::string>& args, int& error);

// Runs a program as StartProgram starts it and answers its exit status; -1 when it could not
// be started or did not exit.
int RunProgram(const std::vector<std::string>& args);

} // namespace qtx::test
