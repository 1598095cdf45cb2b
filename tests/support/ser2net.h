#pragma once
#include <string>
#include <sys/types.h>

#include "support/tempdir.h"

namespace qtx::test {

// Debian's ser2net serving one device on the loopback address: a YAML configuration of
// our own in a temporary folder, the accepter on a free port, stopped by its process id.
class CSer2Net {
public:
    // accepter: "telnet(rfc2217)" for a Com Port server, "tcp" for the bare stream.
    explicit CSer2Net(std::string devicePath, std::string accepter = "telnet(rfc2217)");
    ~CSer2Net();
    CSer2Net(const CSer2Net&) = delete;
    CSer2Net& operator=(const CSer2Net&) = delete;

    // Starts it and returns once it listens; false with the reason otherwise. A second
    // Start after Stop or Kill serves the same port again.
    bool Start(std::string& error);
    void Stop(); // SIGTERM, then waits for it
    void Kill(); // SIGKILL mid-whatever, then waits for it
    bool Running() const { return pid > 0; }

    int Port() const { return port; }
    // rfc2217://127.0.0.1:PORT (or tcp:// for the bare accepter)
    std::string PortName() const;

private:
    void End(int signal);

    std::string devicePath;
    std::string accepter;
    CTempDir folder;
    pid_t pid = -1;
    int port = 0;
};

// Whether the test can run ser2net at all.
bool Ser2NetInstalled();

} // namespace qtx::test
