#pragma once
#include <string>

#include "app/logfile.h"
#include "platform/userport.h"

namespace qtx {

// A user port that passes everything to another and copies every log text into the log file
// while one is open: the log file of Log on for a program without a log window.
class CLogTee : public CForwardingUserPort {
public:
    explicit CLogTee(CUserPort& inner) : CForwardingUserPort(&inner) {}

    void AppendLog(const std::string& text) override;

    bool LogOn(const std::string& path, std::string& error) { return file.Open(path, error); }
    // Log on never replaces this file (the script being run).
    void Guard(const std::filesystem::path& script) { file.Guard(script); }
    bool LogOff();
    // False once a write to the log file failed.
    bool FileComplete() const { return fileComplete; }

private:
    CLogFile file;
    bool fileComplete = true;
};

} // namespace qtx
