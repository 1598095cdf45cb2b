#pragma once
#include <string>

namespace qtx {

enum class PauseKey { Enter, Escape };

// What a script asks of the program around it beyond the user port: the PAUSE dialog, closing
// the main window (Q), whether the program was told to quit, and the log file of Log on.
// The window implements it with its widgets, qtxrun with the terminal, tests with a script.
class CScriptHost {
public:
    virtual ~CScriptHost() = default;

    // Waits for Enter or Esc.
    virtual PauseKey Pause() = 0;
    virtual void CloseMainWindow() = 0;
    virtual bool QuitRequested() = 0;
    // Creates the log file anew (an open one closed first); on failure error holds the
    // system's text.
    virtual bool LogOn(const std::string& path, std::string& error) = 0;
    // False when no log file is open.
    virtual bool LogOff() = 0;
};

} // namespace qtx
