#pragma once
#include <filesystem>
#include <QPlainTextEdit>
#include <string>

#include "app/logfile.h"
#include "ui/childframe.h"
#include "ui/textprinting.h"
#include "ui/view.h"

namespace qtx {

class CQtUserPort;

// The log window's view: read-only, fixed pitch, text only ever appended as plain text; the
// file copy of it between Log on and Log off.
class CLogView : public QPlainTextEdit, public CQtxView {
    Q_OBJECT
public:
    CLogView(CWinQTXDoc& doc, CQtUserPort& port);
    ~CLogView() override;

    // The text reaches the file at once and the window at the next turn of the event loop.
    void Append(const std::string& text);
    // Everything appended so far, also what the window has not taken in yet.
    QString Text();
    // A failure shows the system's text, unless a script's LOGON reports it in the log. A
    // script's LOGON names the script, which the log is never to replace.
    bool LogOn(const std::string& path, bool showFailure = true,
               const std::filesystem::path& script = {});
    bool LogOff();
    bool Logging() const { return file.Logging(); }

    // Closing the window ends the logging.
    void OnFrameClosed();
    void OnInitialUpdate() override;
    bool HandlesCommand(int command) const override;
    bool CommandEnabled(int command) const override;
    void OnCommand(int command) override;

private:
    void Flush();
    void LogOnCommand();
    void SetLogTitle();
    void Error(const std::string& text);

    CQtUserPort& port;
    CLogFile file;
    QString pending;
    CTextPrinting printing{*this};
};

class CLogFrame : public CChildFrame {
    Q_OBJECT
public:
    CLogFrame(CMainFrame& main, CWinQTXDoc& doc, CQtUserPort& port);
    CLogView* LogView() const { return view; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    CLogView* view;
};

} // namespace qtx
