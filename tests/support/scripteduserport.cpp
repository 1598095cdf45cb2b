// Test support: a user port with scripted answers that records what it was asked.
#include "support/scripteduserport.h"

namespace qtx::test {

// Answers messages from a queue and records what the program showed. The port is installed on
// construction and the previous one put back on destruction, so nested ports must end in reverse
// order.
CScriptedUserPort::CScriptedUserPort() : previous(SetUserPort(this)) {}

CScriptedUserPort::~CScriptedUserPort() {
    SetUserPort(previous);
}

MessageAnswer CScriptedUserPort::ShowMessage(const std::string& text, const std::string& caption,
                                             MessageIcon icon, MessageButtons buttons) {
    // Details start empty; ShowDetailedMessage fills them in on this last entry.
    messages.push_back({text, caption, icon, buttons, {}});
    if (answers.empty())
        return defaultAnswer;
    MessageAnswer answer = answers.front();
    answers.pop_front();
    return answer;
}

void CScriptedUserPort::PumpMessages() {
    ++pumps;
}

void CScriptedUserPort::BeginJob(const std::string& caption, JobStyle style) {
    jobs.push_back(caption);
    jobStyles.push_back(style);
    jobOpen = true;
}

bool CScriptedUserPort::CancelRequested() {
    // With cancelAfterPumps at 2, an open job is cancelled from the second pump on; pumps made
    // before BeginJob count too.
    return jobOpen && cancelAfterPumps >= 0 && pumps >= cancelAfterPumps;
}

void CScriptedUserPort::EndJob() {
    jobOpen = false;
}

} // namespace qtx::test
