// The log sink that also copies into the log file while logging is on.
#include "script/logtee.h"

namespace qtx {

void CLogTee::AppendLog(const std::string& text) {
    inner->AppendLog(text);
    if (!file.Logging())
        return;
    std::string error;
    if (!file.Append(text, error)) {
        fileComplete = false;
        if (!error.empty())
            inner->ShowMessage(error, "Error:", MessageIcon::Error, MessageButtons::Ok);
    }
}

bool CLogTee::LogOff() {
    std::string error;
    // Taken before closing, because the result tells whether a file was open, not whether it
    // closed well.
    bool wasOpen = file.Logging();
    if (!file.Close(error) && !error.empty()) {
        fileComplete = false;
        inner->ShowMessage(error, "Error:", MessageIcon::Error, MessageButtons::Ok);
    }
    return wasOpen;
}

} // namespace qtx
