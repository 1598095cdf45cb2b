// Test support: a raw pseudo-terminal pair.
#include "support/ptypair.h"

#include <pty.h>
#include <stdexcept>
#include <termios.h>
#include <unistd.h>

namespace qtx::test {

// Opens a pseudo-terminal pair, keeps the slave's path and switches the line to raw mode, so bytes
// pass without echo, line buffering or CR/LF translation.
CPtyPair::CPtyPair() {
    char name[256];
    if (openpty(&masterFd, &slaveFd, name, nullptr, nullptr) != 0)
        throw std::runtime_error("openpty failed");
    slavePath = name;
    termios raw{};
    tcgetattr(slaveFd, &raw);
    cfmakeraw(&raw);
    tcsetattr(slaveFd, TCSANOW, &raw);
}

CPtyPair::~CPtyPair() {
    CloseMaster();
    CloseSlave();
}

void CPtyPair::CloseMaster() {
    if (masterFd >= 0)
        close(masterFd);
    // -1 marks it closed, so a second call or the destructor does nothing.
    masterFd = -1;
}

void CPtyPair::CloseSlave() {
    if (slaveFd >= 0)
        close(slaveFd);
    slaveFd = -1;
}

} // namespace qtx::test
