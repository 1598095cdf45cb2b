// Test support: ser2net started on a free loopback port.
#include "support/ser2net.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <netinet/in.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "support/program.h"

namespace qtx::test {
namespace {

// Whether a socket listens on the loopback port, from the kernel's table: a probe connection
// would open the device as a client does, and a probe bind fails on connections that linger
// after an earlier server was killed.
bool Listening(int port) {
    std::ifstream table("/proc/net/tcp");
    char local[16];
    std::snprintf(local, sizeof local, "0100007F:%04X", port);
    std::string line;
    std::getline(table, line); // the heading
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, address, remote, state;
        fields >> slot >> address >> remote >> state;
        if (address == local && state == "0A")
            return true;
    }
    return false;
}

int FreePort() {
    int probe = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    int port = 0;
    if (bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(probe, reinterpret_cast<sockaddr*>(&address), &size) == 0)
        port = ntohs(address.sin_port);
    close(probe);
    return port;
}

// Debian installs it in sbin, which a user's PATH may not hold.
std::string Ser2NetProgram() {
    return access("/usr/sbin/ser2net", X_OK) == 0 ? "/usr/sbin/ser2net" : "ser2net";
}

} // namespace

bool Ser2NetInstalled() {
    return ProgramInstalled("ser2net") || access("/usr/sbin/ser2net", X_OK) == 0;
}

CSer2Net::CSer2Net(std::string devicePath, std::string accepter)
    : devicePath(std::move(devicePath)), accepter(std::move(accepter)) {}

CSer2Net::~CSer2Net() {
    Stop();
}

std::string CSer2Net::PortName() const {
    return std::string(accepter == "tcp" ? "tcp://" : "rfc2217://") +
           "127.0.0.1:" + std::to_string(port);
}

bool CSer2Net::Start(std::string& error) {
    if (pid > 0) {
        error = "ser2net runs already";
        return false;
    }
    if (port == 0)
        port = FreePort();
    // the bare accepter is tcp itself; telnet(...) runs over tcp
    const std::string stack = accepter == "tcp" ? "tcp" : accepter + ",tcp";
    const std::string config = "%YAML 1.1\n---\nconnection: &box\n  accepter: " + stack +
                               ",127.0.0.1," + std::to_string(port) + "\n  connector: serialdev," +
                               devicePath + ",9600n82,local\n";
    const std::string file = folder.Write("ser2net.yaml", config).string();
    // -n: in the foreground, so that the pid is its own; -u: no UUCP lock files
    int failed = 0;
    pid = StartProgram({Ser2NetProgram(), "-n", "-u", "-c", file}, failed);
    if (pid < 0) {
        error = std::string("cannot start ser2net: ") + std::strerror(failed);
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
        if (Listening(port))
            return true;
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            pid = -1;
            error = "ser2net ended at once with status " + std::to_string(status);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    End(SIGKILL);
    error = "ser2net does not listen on port " + std::to_string(port);
    return false;
}

void CSer2Net::End(int signal) {
    if (pid <= 0)
        return;
    kill(pid, signal);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    pid = -1;
}

void CSer2Net::Stop() {
    End(SIGTERM);
}

void CSer2Net::Kill() {
    End(SIGKILL);
}

} // namespace qtx::test
