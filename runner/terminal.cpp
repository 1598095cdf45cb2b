// The stop signals, the terminal's raw mode and qtxrun's lines on standard error.
#include "runner/terminal.h"

#include <cerrno>
#include <cstdio>
#include <unistd.h>

namespace qtx {

volatile std::sig_atomic_t stopSignal = 0;

namespace {
extern "C" void OnStopSignal(int signal) {
    stopSignal = signal;
}
} // namespace

void CatchStopSignals() {
    struct sigaction action {};
    action.sa_handler = OnStopSignal; // no SA_RESTART: a waiting read returns at once
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
}

void Say(const std::string& text) {
    std::fprintf(stderr, "qtxrun: %s\n", text.c_str());
}

CRawTerminal::CRawTerminal(bool keepLines) {
    if (::tcgetattr(STDIN_FILENO, &saved) != 0)
        return;
    termios raw = saved;
    raw.c_lflag &= static_cast<tcflag_t>(~(ECHO | (keepLines ? 0 : ICANON)));
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    active = ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw) == 0;
}

CRawTerminal::~CRawTerminal() {
    if (active)
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
}

bool ReadByte(char& c) {
    while (true) {
        const ssize_t got = ::read(STDIN_FILENO, &c, 1);
        if (got == 1)
            return true;
        if (got == 0 || errno != EINTR || stopSignal)
            return false;
    }
}

} // namespace qtx
