#pragma once
#include <string>

namespace qtx {

enum class MessageIcon { None, Error, Warning, Information, Question };
enum class MessageButtons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel };
enum class MessageAnswer { Ok, Cancel, Yes, No, Retry };
// The dialog a long job shows: a progress bar with Cancel, a Cancel button alone (the dump
// into the log), or the firmware and map-file update's bar without Cancel.
enum class JobStyle { Progress, CancelOnly, Update };

// Everything the core asks of the person at the screen. The GUI implements it with
// widgets, tests with scripted answers; the core never talks to a toolkit directly.
class CUserPort {
public:
    virtual ~CUserPort() = default;

    virtual MessageAnswer ShowMessage(const std::string& text, const std::string& caption,
                                      MessageIcon icon, MessageButtons buttons) = 0;
    // A message that keeps its own text and has details to show on request (the path and
    // the system's reason of a port that failed): a box shows them under "Show Details", a
    // port without such a box after the text.
    virtual MessageAnswer ShowDetailedMessage(const std::string& text, const std::string& details,
                                              const std::string& caption, MessageIcon icon,
                                              MessageButtons buttons) {
        return ShowMessage(details.empty() ? text : text + "\n" + details, caption, icon, buttons);
    }

    // Lets pending window messages run between the pieces of a long job.
    virtual void PumpMessages() = 0;

    // A long job with a Cancel button: CancelRequested turns true once the user pressed it
    // (or a script was stopped) after BeginJob, and stays so until EndJob.
    virtual void BeginJob(const std::string& caption, JobStyle style = JobStyle::Progress) = 0;
    virtual bool CancelRequested() = 0;
    virtual void EndJob() = 0;

    // Progress of the job, 0..range.
    virtual void SetProgressRange(int range) = 0;
    virtual void SetProgress(int position) = 0;
    // The text line of the job's dialog that names the current step.
    virtual void SetProgressText(const std::string& text) = 0;

    virtual void SetWaitCursor(bool on) = 0;
    virtual void PlaySound(const std::string& file, bool waitUntilDone) = 0;
    virtual void AppendLog(const std::string& text) = 0;
};

// A port that passes everything to another: a port that changes some of it overrides only
// those. inner must be set before the first call.
class CForwardingUserPort : public CUserPort {
public:
    MessageAnswer ShowMessage(const std::string& text, const std::string& caption, MessageIcon icon,
                              MessageButtons buttons) override {
        return inner->ShowMessage(text, caption, icon, buttons);
    }
    MessageAnswer ShowDetailedMessage(const std::string& text, const std::string& details,
                                      const std::string& caption, MessageIcon icon,
                                      MessageButtons buttons) override {
        return inner->ShowDetailedMessage(text, details, caption, icon, buttons);
    }
    void PumpMessages() override { inner->PumpMessages(); }
    void BeginJob(const std::string& caption, JobStyle style) override {
        inner->BeginJob(caption, style);
    }
    bool CancelRequested() override { return inner->CancelRequested(); }
    void EndJob() override { inner->EndJob(); }
    void SetProgressRange(int range) override { inner->SetProgressRange(range); }
    void SetProgress(int position) override { inner->SetProgress(position); }
    void SetProgressText(const std::string& text) override { inner->SetProgressText(text); }
    void SetWaitCursor(bool on) override { inner->SetWaitCursor(on); }
    void PlaySound(const std::string& file, bool waitUntilDone) override {
        inner->PlaySound(file, waitUntilDone);
    }
    void AppendLog(const std::string& text) override { inner->AppendLog(text); }

protected:
    explicit CForwardingUserPort(CUserPort* inner = nullptr) : inner(inner) {}

    CUserPort* inner;
};

// The answer of a message box that nobody can answer: No where offered, else Cancel, OK for
// a box with OK alone.
MessageAnswer CautiousAnswer(MessageButtons buttons);

// Used when no front end installed its own: messages go to standard error and every
// question takes its cautious answer.
class CConsoleUserPort : public CUserPort {
public:
    MessageAnswer ShowMessage(const std::string& text, const std::string& caption, MessageIcon icon,
                              MessageButtons buttons) override;
    void PumpMessages() override {}
    void BeginJob(const std::string&, JobStyle) override {}
    bool CancelRequested() override { return false; }
    void EndJob() override {}
    void SetProgressRange(int) override {}
    void SetProgress(int) override {}
    void SetProgressText(const std::string&) override {}
    void SetWaitCursor(bool) override {}
    void PlaySound(const std::string&, bool) override {}
    void AppendLog(const std::string& text) override;
};

// The program-wide port. SetUserPort installs another (nullptr restores the console port)
// and returns the one it replaced.
CUserPort& UserPort();
CUserPort* SetUserPort(CUserPort* port);

// Shows the program-wide port's wait cursor for the lifetime of a scope.
class CWaitCursor {
public:
    CWaitCursor() { UserPort().SetWaitCursor(true); }
    ~CWaitCursor() { UserPort().SetWaitCursor(false); }
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;
};

} // namespace qtx
