#pragma once
#include <string>
#include <vector>

namespace qtx::test {

// Whether a program of that name is on the PATH.
bool ProgramInstalled(const std::string& name);

// Runs args[0] (looked up on the PATH, no shell) with standard output and error thrown
// away and answers its exit status; -1 when it could not be started or did not exit.
int RunProgram(const std::vector<std::string>& args);

} // namespace qtx::test
