#pragma once
#include <csignal>
#include <string>
#include <termios.h>

namespace qtx {

// The signal that asked the run to stop (SIGINT, SIGTERM), 0 while none came.
extern volatile std::sig_atomic_t stopSignal;
// Makes SIGINT and SIGTERM set stopSignal without restarting a waiting read, and a closed
// standard output a failed write instead of a death.
void CatchStopSignals();

// "qtxrun: TEXT" on standard error.
void Say(const std::string& text);

// Standard input's terminal in raw mode for as long as the object lives, without echo;
// keepLines leaves the line editing on (a password).
class CRawTerminal {
public:
    explicit CRawTerminal(bool keepLines);
    ~CRawTerminal();
    CRawTerminal(const CRawTerminal&) = delete;
    CRawTerminal& operator=(const CRawTerminal&) = delete;

private:
    termios saved{};
    bool active = false;
};

// One byte of standard input; false at its end, on an error or when a stop signal came.
bool ReadByte(char& c);

} // namespace qtx
