// Test support: running a program and telling whether one is installed.
#include "support/program.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

// Looks programs up on the PATH and spawns them with posix_spawnp. RunProgram starts its child
// through StartProgram and waits for it; a direct caller of StartProgram gets a running child and
// must reap it with waitpid itself.
extern char** environ;

namespace qtx::test {

bool ProgramInstalled(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream folders(path ? path : "");
    for (std::string folder; std::getline(folders, folder, ':');)
        if (!folder.empty() && ::access((std::filesystem::path(folder) / name).c_str(), X_OK) == 0)
            return true;
    return false;
}

pid_t StartProgram(const std::vector<std::string>& args, int& error) {
    std::vector<char*> argv;
    // The pointers borrow the strings in args, which outlive the spawn call.
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t child = -1;
    // posix_spawnp returns the error number instead of setting errno, so 0 means the child was
    // started.
    error = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return error == 0 ? child : -1;
}

int RunProgram(const std::vector<std::string>& args) {
    int error = 0;
    const pid_t child = StartProgram(args, error);
    if (child < 0)
        return -1;
    int status = 0;
    // A signal handled in this process can interrupt the wait, which is then repeated.
    while (::waitpid(child, &status, 0) < 0)
        if (errno != EINTR)
            return -1;
    // A child ended by a signal has no exit status and gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace qtx::test
