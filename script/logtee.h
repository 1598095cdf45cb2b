#pragma once
#include <string>

#include "device/logfile.h"
#include "platform/userport.h"

namespace qtx {

// A user port that passes everything to another and copies every log text into the log file
// while one is open: the log file of Log on for a program without a log window.
class CLogTee : public CUserPort {
public:
    explicit CLogTee(CUserPort& inner) : inner(inner) {}

    MessageAnswer ShowMessage(const std::string& text, const std::string& caption, MessageIcon icon,
                              MessageButtons buttons) override {
        return inner.ShowMessage(text, caption, icon, buttons);
    }
    void PumpMessages() override { inner.PumpMessages(); }
    void BeginJob(const std::string& caption, JobStyle style) override {
        inner.BeginJob(caption, style);
    }
    bool CancelRequested() override { return inner.CancelRequested(); }
    void EndJob() override { inner.EndJob(); }
    void SetProgressRange(int range) override { inner.SetProgressRange(range); }
    void SetProgress(int position) override { inner.SetProgress(position); }
    void SetProgressText(const std::string& text) override { inner.SetProgressText(text); }
    void SetWaitCursor(bool on) override { inner.SetWaitCursor(on); }
    void PlaySound(const std::string& file, bool waitUntilDone) override {
        inner.PlaySound(file, waitUntilDone);
    }
    void AppendLog(const std::string& text) override;

    bool LogOn(const std::string& path, std::string& error) { return file.Open(path, error); }
    bool LogOff();
    // False once a write to the log file failed.
    bool FileComplete() const { return fileComplete; }

private:
    CUserPort& inner;
    CLogFile file;
    bool fileComplete = true;
};

} // namespace qtx
