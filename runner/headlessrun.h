#pragma once
#include <string>
#include <vector>

namespace qtx {

// Exit statuses of qtxrun; when several apply, the largest.
enum : int {
    kRunOk = 0,
    kRunLineFailed = 1,
    kRunBadInvocation = 2,
    kRunStartFailed = 3,
    kRunStopped = 4,
    kRunLogIncomplete = 5,
};

// qtxrun: runs one script against one box without a window. arguments: the command line
// without the program name. Returns the exit status.
int RunHeadless(const std::vector<std::string>& arguments);

} // namespace qtx
