#pragma once
// Programs the benchmarks start: qtxrun and qtxsim as their users run them.
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace qtx::bench {

// arguments[0] with standard input from /dev/null and standard output and error into out,
// in this process's environment with variables ("NAME=value") put before it; the process
// id, -1 when it cannot start.
inline pid_t SpawnWithOutput(std::vector<std::string> arguments, const std::filesystem::path& out,
                             std::vector<std::string> variables = {}) {
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    for (char** variable = environ; *variable; ++variable)
        variables.emplace_back(*variable);
    std::vector<char*> envp;
    for (std::string& variable : variables)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Waits for the child to end; its wait status, -1 when there is no such child. usage, when
// given, receives what the child used.
inline int WaitChild(pid_t pid, rusage* usage = nullptr) {
    int status = 0;
    pid_t ended;
    while ((ended = wait4(pid, &status, 0, usage)) < 0 && errno == EINTR) {
    }
    return ended == pid ? status : -1;
}

// User and system CPU seconds together.
inline double CpuSeconds(const rusage& usage) {
    auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

} // namespace qtx::bench
