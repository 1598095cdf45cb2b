#pragma once
#include <deque>
#include <string>
#include <vector>

#include "platform/userport.h"

namespace qtx::test {

// A user who answers from a script and remembers everything shown to them. Installs
// itself as the program-wide port for its lifetime.
class CScriptedUserPort : public CUserPort {
public:
    struct Message {
        std::string text, caption;
        MessageIcon icon;
        MessageButtons buttons;
        std::string details; // of a detailed message
    };

    CScriptedUserPort();
    ~CScriptedUserPort() override;

    MessageAnswer ShowMessage(const std::string& text, const std::string& caption, MessageIcon icon,
                              MessageButtons buttons) override;
    MessageAnswer ShowDetailedMessage(const std::string& text, const std::string& details,
                                      const std::string& caption, MessageIcon icon,
                                      MessageButtons buttons) override {
        const MessageAnswer answer = ShowMessage(text, caption, icon, buttons);
        messages.back().details = details;
        return answer;
    }
    void PumpMessages() override;
    void BeginJob(const std::string& caption, JobStyle style = JobStyle::Progress) override;
    bool CancelRequested() override;
    void EndJob() override;
    void SetProgressRange(int range) override { progressRange = range; }
    void SetProgress(int position) override { progress.push_back(position); }
    void SetProgressText(const std::string& text) override { progressTexts.push_back(text); }
    void SetWaitCursor(bool on) override { waitCursor = on; }
    void PlaySound(const std::string& file, bool waitUntilDone) override {
        sounds.push_back(file);
        soundWaits.push_back(waitUntilDone);
    }
    void AppendLog(const std::string& text) override {
        log += text;
        logWrites.push_back(text);
    }

    std::deque<MessageAnswer> answers; // taken in order; then defaultAnswer
    MessageAnswer defaultAnswer = MessageAnswer::Ok;
    int cancelAfterPumps = -1; // >= 0: press Cancel at that many pumps
    std::vector<Message> messages;
    std::vector<std::string> jobs; // captions of BeginJob
    std::vector<JobStyle> jobStyles;
    std::vector<int> progress;
    std::vector<std::string> progressTexts;
    int progressRange = 0;
    int pumps = 0;
    bool jobOpen = false;
    bool waitCursor = false;
    std::vector<std::string> sounds;
    std::vector<bool> soundWaits; // per sound: played to its end before going on
    std::string log;
    std::vector<std::string> logWrites; // one entry per AppendLog call

private:
    CUserPort* previous;
};

} // namespace qtx::test
