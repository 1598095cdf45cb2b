#pragma once
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "devinfo/environment.h"
#include "devinfo/mcuinfo.h"
#include "document/dialogport.h"

namespace qtx::test {

// A user who answers the core's dialogs from a script. Installs itself as the program-wide
// dialog port for its lifetime. Header-only, so that only the tests that link the device
// layer see it.
class CScriptedDialogPort : public CDialogPort {
public:
    // Edits the record copy and Environment() as the user would; returns true for OK.
    using EnvironmentAnswer = std::function<bool(CMcuInfo& record)>;
    // What an Environment Setting dialog was opened with.
    struct EnvironmentCall {
        CMcuInfo record;
        bool linkReady = false;
        bool model1M = false;
    };

    CScriptedDialogPort() : previous(SetDialogPort(this)) {}
    ~CScriptedDialogPort() override { SetDialogPort(previous); }
    CScriptedDialogPort(const CScriptedDialogPort&) = delete;
    CScriptedDialogPort& operator=(const CScriptedDialogPort&) = delete;

    bool EnvironmentSetting(CMcuInfo& record, const CMcuInfo&, bool linkReady,
                            bool model1M) override {
        environmentCalls.push_back({record, linkReady, model1M});
        if (environmentAnswers.empty())
            return false;
        EnvironmentAnswer answer = std::move(environmentAnswers.front());
        environmentAnswers.pop_front();
        return answer(record);
    }

    bool Password(const std::function<bool(const std::string& text)>& accept) override {
        ++passwordDialogs;
        while (!passwords.empty()) {
            std::optional<std::string> typed = std::move(passwords.front());
            passwords.pop_front();
            if (!typed)
                return false;
            if (accept(*typed))
                return true;
            ++beeps;
        }
        return false;
    }

    // Answers in order; once they run out, Cancel.
    std::deque<EnvironmentAnswer> environmentAnswers;
    std::vector<EnvironmentCall> environmentCalls;
    // Typed texts, each followed by OK; nullopt presses Cancel, and so does running out.
    std::deque<std::optional<std::string>> passwords;
    int passwordDialogs = 0;
    int beeps = 0; // OKs the check refused

private:
    CDialogPort* previous;
};

// OK, after choosing the line (port and speed) in the environment.
inline CScriptedDialogPort::EnvironmentAnswer ChooseLine(int commPort, int baudRate) {
    return [=](CMcuInfo&) {
        Environment().commPort = commPort;
        Environment().baudRate = baudRate;
        return true;
    };
}

inline CScriptedDialogPort::EnvironmentAnswer PressOk() {
    return [](CMcuInfo&) { return true; };
}

} // namespace qtx::test
