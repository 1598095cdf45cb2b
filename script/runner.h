#pragma once
#include <cstddef>
#include <functional>
#include <string>

#include "script/interpreter.h"
#include "script/scripttext.h"

namespace qtx {

// What of a line is read, echoed and run; the rest of a longer line is ignored.
constexpr std::size_t kScriptLineLength = 255;

// Runs the lines of one text with one interpreter as the script window does: the echo and
// error texts in the log, jumps to labels, the operation mode and the restart switch.
class CScriptRunner {
public:
    CScriptRunner(CWinQTXDoc& doc, CScriptText& text, CScriptInterpreter& interpreter,
                  CScriptHost& host)
        : doc(doc), text(text), interpreter(interpreter), host(host) {}

    // Echoes and executes line n; on failure the error text follows in the log.
    bool ExecuteLine(std::size_t n);
    void Step();
    // From the caret's line to the end, a stop, a PAUSE ended with Esc, the first failure in
    // DETECT mode without the restart switch, or the program told to quit.
    void Run();
    void Restart();
    void Stop() { stopRequested = true; }
    bool Running() const { return running; }

    // The first line that reads ":" + label exactly; fallback when there is none.
    std::size_t FindLabel(const std::string& label, std::size_t fallback) const;

    // Told of every line about to be executed, before its echo.
    std::function<void(std::size_t line)> onLineStart;
    // Told of every executed line (its index and success) once its texts are in the log.
    std::function<void(std::size_t line, bool ok)> onLine;
    // Set when a run ended because the program was told to quit.
    bool quitSeen = false;

private:
    // Line n as a line is read: cut at the first CR or LF and at kScriptLineLength.
    std::string ReadLine(std::size_t n) const;
    std::size_t Next(std::size_t current, bool failed) const;

    CWinQTXDoc& doc;
    CScriptText& text;
    CScriptInterpreter& interpreter;
    CScriptHost& host;
    bool running = false;
    bool stopRequested = false;
};

} // namespace qtx
