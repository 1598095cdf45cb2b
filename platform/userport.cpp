// The program-wide user port and the console one used when no front end installed its own.
#include "platform/userport.h"

#include "platform/installed.h"

#include <cstdio>

namespace qtx {

namespace {
CConsoleUserPort consolePort;
// constinit has the holder set up before dynamic initializers run, so these may already use it.
constinit CInstalled<CUserPort> installedPort(consolePort);
} // namespace

MessageAnswer CConsoleUserPort::ShowMessage(const std::string& text, const std::string& caption,
                                            MessageIcon, MessageButtons buttons) {
    std::fprintf(stderr, "%s %s\n", caption.c_str(), text.c_str());
    return CautiousAnswer(buttons);
}

MessageAnswer CautiousAnswer(MessageButtons buttons) {
    switch (buttons) {
    case MessageButtons::Ok:
        return MessageAnswer::Ok;
    case MessageButtons::YesNo:
    case MessageButtons::YesNoCancel:
        return MessageAnswer::No;
    case MessageButtons::OkCancel:
    case MessageButtons::RetryCancel:
        break;
    }
    return MessageAnswer::Cancel;
}

void CConsoleUserPort::AppendLog(const std::string& text) {
    std::fputs(text.c_str(), stdout);
}

CUserPort& UserPort() {
    return installedPort.Get();
}

CUserPort* SetUserPort(CUserPort* port) {
    return installedPort.Install(port);
}

} // namespace qtx
