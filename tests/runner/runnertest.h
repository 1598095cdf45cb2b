#pragma once
// What the runner's tests share: qtxrun and qtxsim as processes, waits without sleeping
// for long.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "support/frames.h"
#include "support/savedprofile.h"
#include "support/scopedenv.h"
#include "support/tempdir.h"

extern char** environ;

namespace qtx::test {

inline void Pause(int ms) {
    poll(nullptr, 0, ms);
}

// Waits up to 20 s for the condition.
inline bool Eventually(const std::function<bool()>& condition) {
    for (int i = 0; i < 2000; ++i, Pause(10))
        if (condition())
            return true;
    return false;
}

// A request as the box's record lists it: without its CR.
inline std::string Listed(std::uint8_t command, const std::string& payload = {}) {
    std::string request = Request(command, payload);
    request.pop_back();
    return request;
}

// A program with its standard output and error in files, its standard input from a file or
// /dev/null, and the test's environment plus some variables.
class CProcess {
public:
    CProcess(const std::string& program, std::vector<std::string> arguments,
             const std::map<std::string, std::string>& variables, const std::string& input,
             const std::filesystem::path& outFile, const std::filesystem::path& errFile) {
        arguments.insert(arguments.begin(), program);
        std::vector<char*> argv;
        for (std::string& a : arguments)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            if (!variables.contains(entry.substr(0, entry.find('='))))
                env.push_back(entry);
        }
        for (const auto& [name, value] : variables)
            env.push_back(name + "=" + value);
        std::vector<char*> envp;
        for (std::string& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        EXPECT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()),
                  0);
        posix_spawn_file_actions_destroy(&actions);
    }
    ~CProcess() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    // Exit status, or -1 when the program still runs after ms.
    int Wait(int ms = 20000) {
        for (int waited = 0; waited <= ms; waited += 10) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            Pause(10);
        }
        return -1;
    }
    pid_t pid = -1;
};

// qtxsim on a link in the test's folder, recording the wire.
class CBox {
public:
    // faults: more qtxsim options, such as a late answer to one command
    CBox(const CTempDir& dir, const std::string& name, const char* preset,
         const std::vector<std::string>& faults = {})
        : link(dir / name), record(dir / (name + ".rec")) {
        std::vector<std::string> arguments{
            "--device",        std::string(QTX_DATA_DIR) + "/sim/" + preset,
            "--link",          link.string(),
            "--record",        record.string(),
            "--reset-time",    "0",
            "--restart-delay", "0"};
        arguments.insert(arguments.end(), faults.begin(), faults.end());
        process.emplace(QTXSIM_PATH, std::move(arguments), std::map<std::string, std::string>{},
                        "/dev/null", dir / (name + ".out"), dir / (name + ".err"));
        for (int i = 0; i < 500 && !std::filesystem::exists(link); ++i)
            Pause(10);
    }
    // The requests the box received, "$" to the checksum, in order.
    std::vector<std::string> Requests() const {
        std::vector<std::string> requests;
        std::ifstream in(record);
        std::string line;
        while (std::getline(in, line)) {
            const std::size_t arrow = line.find(" > ");
            if (arrow == std::string::npos)
                continue;
            std::string bytes = line.substr(arrow + 3);
            for (std::size_t start = 0; (start = bytes.find('$', start)) != std::string::npos;) {
                const std::size_t end = bytes.find("<CR>", start);
                requests.push_back(bytes.substr(start, end - start));
                start = end == std::string::npos ? bytes.size() : end;
            }
        }
        return requests;
    }
    // Every byte one way (" > " host to box, " < " box to host) as the record spells them,
    // whatever the pieces were.
    std::string Bytes(const char* arrow) const {
        std::string bytes;
        std::ifstream in(record);
        for (std::string line; std::getline(in, line);)
            if (const std::size_t at = line.find(arrow); at != std::string::npos)
                bytes += line.substr(at + 3);
        return bytes;
    }

    std::filesystem::path link;
    std::filesystem::path record;
    std::optional<CProcess> process;
};

// qtxrun with the sample program folder, a saved profile of its own and port 1 in the
// test's folder.
class Qtxrun : public ::testing::Test {
protected:
    Qtxrun() {
        CScopedEnv xdg{"XDG_CONFIG_HOME", configHome.Path().c_str()};
        EXPECT_TRUE(WriteSavedProfile());
    }

    // Runs qtxrun to its end; its standard output and error land in out and err.
    int Run(std::vector<std::string> arguments, const std::string& input = "/dev/null",
            std::map<std::string, std::string> variables = {}) {
        CProcess process = Start(std::move(arguments), input, std::move(variables));
        return process.Wait();
    }
    // name: the run's standard output and error go to NAME.out and NAME.err
    CProcess Start(std::vector<std::string> arguments, const std::string& input = "/dev/null",
                   std::map<std::string, std::string> variables = {},
                   const std::string& name = "run") {
        variables.emplace("QTX_COM1", (dir / "com1").string());
        variables.emplace("QTX_PROGRAM_DIR", QTX_DATA_DIR);
        variables.emplace("XDG_CONFIG_HOME", configHome.Path().string());
        return CProcess(QTXRUN_PATH, std::move(arguments), variables, input, dir / (name + ".out"),
                        dir / (name + ".err"));
    }
    std::string Script(const std::string& text) { return dir.Write("station.pbt", text).string(); }
    std::string Out() const { return dir.Read("run.out"); }
    std::string Err() const { return dir.Read("run.err"); }
    // Waits up to 20 s for text on the standard output of the run named name.
    bool Shows(const std::string& text, const std::string& name = "run") const {
        return Eventually([&] { return dir.Read(name + ".out").find(text) != std::string::npos; });
    }
    // The standard error's last line.
    std::string Summary() const {
        std::string err = Err();
        if (!err.empty() && err.back() == '\n')
            err.pop_back();
        return err.substr(err.rfind('\n') + 1);
    }
    // The log after the start-up report, which ends where the first line's echo starts.
    std::string ScriptLog(const std::string& firstEcho) const {
        const std::string out = Out();
        const std::size_t at = out.find("\n" + firstEcho);
        return at == std::string::npos ? out : out.substr(at + 1);
    }

    CTempDir configHome;
    CTempDir dir;
};

} // namespace qtx::test
