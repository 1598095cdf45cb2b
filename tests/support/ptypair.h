#pragma once
#include <string>

namespace qtx::test {

// A pseudo-terminal in raw mode. The code under test opens slavePath like a serial port;
// the test plays the far end on masterFd. The pair keeps its own slave descriptor open
// so the master sees no hang-up between the device's opens; CloseMaster() simulates an
// unplugged line.
class CPtyPair {
public:
    CPtyPair();
    ~CPtyPair();
    CPtyPair(const CPtyPair&) = delete;
    CPtyPair& operator=(const CPtyPair&) = delete;

    void CloseMaster();
    void CloseSlave();

    int masterFd = -1;
    int slaveFd = -1;
    std::string slavePath;
};

} // namespace qtx::test
