// The script runner: lines in order, labels and GOTO, restarts on error, pauses.
#include "script/runner.h"

#include "document/document.h"
#include "platform/userport.h"

namespace qtx {

namespace {
constexpr std::string_view whiteSpace = " \t\n\v\f\r";
}

std::string CScriptRunner::ReadLine(std::size_t n) const {
    std::string line = text.Line(n);
    // Without a CR or LF find_first_of gives npos, so the line's size is among the candidates to
    // keep the erase position legal; a line of 300 characters is cut to 255.
    line.erase(std::min({line.find_first_of("\r\n"), line.size(), kScriptLineLength}));
    return line;
}

bool CScriptRunner::ExecuteLine(std::size_t n) {
    const std::string line = ReadLine(n);
    if (onLineStart)
        onLineStart(n);
    doc.WriteLog(">" + line, true);
    const std::size_t first = line.find_first_not_of(whiteSpace);
    bool ok = true;
    // A line of white space only is echoed, skips the interpreter and counts as a success, since
    // Execute demands a stripped line that is not empty.
    if (first != std::string::npos) {
        text.Select(n, first, line.size() - first);
        ok = interpreter.Execute(std::string_view(line).substr(first));
        if (!ok) {
            std::string error;
            interpreter.ErrorText(error);
            doc.WriteLog(error, true);
            doc.WriteLog("", true);
        }
    }
    if (onLine)
        onLine(n, ok);
    return ok;
}

std::size_t CScriptRunner::FindLabel(const std::string& label, std::size_t fallback) const {
    const std::size_t count = text.LineCount();
    for (std::size_t n = 0; n < count; ++n) {
        const std::string line = ReadLine(n);
        // The colon must stand in the first column and the rest must match in case and trailing
        // blanks; a bare colon is never a label, and of duplicates the first wins.
        if (line.size() > 1 && line[0] == ':' && line.compare(1, std::string::npos, label) == 0)
            return n;
    }
    return fallback;
}

std::size_t CScriptRunner::Next(std::size_t current, bool failed) const {
    std::size_t next = current + 1;
    if (interpreter.PendingLabel() != CScriptInterpreter::noLabel) {
        const std::size_t target = FindLabel(interpreter.PendingLabel(), current);
        if (target != current)
            next = target;
    }
    // Tested after the jump, so the restart switch overrides a pending label.
    if (failed && doc.device.scriptErrorRestart)
        next = 0;
    return next;
}

void CScriptRunner::Step() {
    const std::size_t c = text.CaretLine();
    const bool ok = ExecuteLine(c);
    const std::size_t next = Next(c, !ok);
    // Stepping beyond the last line wraps to the first.
    text.SetCaret(next < text.LineCount() ? next : 0);
}

void CScriptRunner::Run() {
    const std::size_t count = text.LineCount();
    stopRequested = false;
    running = true;
    std::size_t i = text.CaretLine();
    while (i < count && !stopRequested) {
        UserPort().PumpMessages();
        if (host.QuitRequested()) {
            quitSeen = true;
            break;
        }
        // Stop may have been called while messages were pumped and must take effect before another
        // line runs.
        if (stopRequested)
            break;
        if (i >= text.LineCount()) // the text shrank during the run
            break;
        const bool ok = ExecuteLine(i);
        if (!ok && doc.device.scriptDetectMode) {
            std::string error;
            interpreter.ErrorText(error);
            UserPort().ShowMessage(error, "Error:", MessageIcon::Error, MessageButtons::Ok);
            text.SetCaret(++i);
            if (!doc.device.scriptErrorRestart)
                break;
            i = 0;
        } else if (!ok && doc.device.scriptErrorRestart) {
            i = 0;
        }
        if (interpreter.StopRequested())
            break;
        if (interpreter.PendingLabel() != CScriptInterpreter::noLabel) {
            const std::size_t target = FindLabel(interpreter.PendingLabel(), i);
            i = target != i ? target : i + 1;
        } else {
            ++i;
        }
        // After the last line the caret lies one past the end; with a CScriptBuffer another Run
        // then executes nothing until Restart.
        text.SetCaret(i);
    }
    running = false;
}

void CScriptRunner::Restart() {
    text.SetCaret(0);
    Run();
}

} // namespace qtx
