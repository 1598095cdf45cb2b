#pragma once
#include <deque>
#include <functional>
#include <string>

#include "script/interpreter.h"
#include "script/logtee.h"
#include "script/runner.h"
#include "support/operationsfixture.h"

namespace qtx::test {

// The program around a script: pause keys from a list, the main window's close and the
// quit request recorded, the log file through a tee in front of the scripted user.
class CTestScriptHost : public CScriptHost {
public:
    explicit CTestScriptHost(CLogTee& tee) : tee(tee) {}
    PauseKey Pause() override {
        ++pauses;
        if (keys.empty())
            return PauseKey::Enter;
        PauseKey key = keys.front();
        keys.pop_front();
        return key;
    }
    void CloseMainWindow() override { closed = true; }
    bool QuitRequested() override { return closed; }
    bool LogOn(const std::string& path, std::string& error) override {
        return tee.LogOn(path, error);
    }
    bool LogOff() override { return tee.LogOff(); }

    std::deque<PauseKey> keys;
    int pauses = 0;
    bool closed = false;

private:
    CLogTee& tee;
};

// A tee that can press Stop at a chosen pump.
class CStoppingTee : public CLogTee {
public:
    using CLogTee::CLogTee;
    void PumpMessages() override {
        CLogTee::PumpMessages();
        if (++pumps == stopAtPump && onStop)
            onStop();
    }
    int pumps = 0;
    int stopAtPump = -1;
    std::function<void()> onStop;
};

// The document, one interpreter with a fresh memory, and a runner on an in-memory text.
class ScriptOnEmulator : public DocumentOperations {
protected:
    ScriptOnEmulator() { previousPort = SetUserPort(&tee); }
    ~ScriptOnEmulator() override { SetUserPort(previousPort); }

    // An emulated kx100 (bytes, 0 to FFFFh) on the line at 9600 baud.
    void Connect() {
        StartBox({"kx100.sim"});
        ASSERT_TRUE(doc.OpenLine(1, 9600, 8, 0, 2, 7000));
        CMcuInfo& d = doc.device;
        d.startAddress = 0;
        d.endAddress = 0xFFFF;
        d.dataType = 2;
        ASSERT_TRUE(doc.link.SetDevice(doc.link.OwnSetting())) << std::hex << doc.link.result;
        user.log.clear();
    }

    // Runs each line through the interpreter; the error code of the last, 0 on success.
    int Execute(const std::string& line) {
        return interpreter.Execute(line) ? 0 : interpreter.ErrorCode();
    }

    CStoppingTee tee{user};
    CUserPort* previousPort = nullptr;
    CTestScriptHost host{tee};
    CScriptMemory memory;
    CScriptInterpreter interpreter{doc, memory, host};
    CScriptBuffer text;
    CScriptRunner runner{doc, text, interpreter, host};
};

} // namespace qtx::test
