#pragma once
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

#include "platform/userport.h"
#include "script/scripthost.h"

#include <QWidget>

namespace qtx {

class CJobDialog;
class CLogView;

// The user port of the desktop program: message boxes, job dialogs, the wait cursor, sounds
// and the log sink, all with Qt widgets. Installs itself as the program-wide port for its
// lifetime.
class CQtUserPort : public QObject, public CUserPort {
    Q_OBJECT
public:
    CQtUserPort();
    ~CQtUserPort() override;

    MessageAnswer ShowDetailedMessage(const std::string& text, const std::string& details,
                                      const std::string& caption, MessageIcon icon,
                                      MessageButtons buttons) override;
    MessageAnswer ShowMessage(const std::string& text, const std::string& caption, MessageIcon icon,
                              MessageButtons buttons) override;
    void PumpMessages() override;
    void BeginJob(const std::string& caption, JobStyle style) override;
    bool CancelRequested() override;
    void EndJob() override;
    void SetProgressRange(int range) override;
    void SetProgress(int position) override;
    void SetProgressText(const std::string& text) override;
    void SetWaitCursor(bool on) override;
    void PlaySound(const std::string& file, bool waitUntilDone) override;
    void AppendLog(const std::string& text) override;

    // The main window once it exists: it owns message boxes and opens the log window.
    void SetMainWindow(QWidget* window) { mainWindow = window; }
    QWidget* MainWindow() const { return mainWindow; }
    // The log view appends go to; without one the log window is opened first.
    void RegisterLogView(CLogView* view) { logView = view; }
    void ForgetLogView(CLogView* view);
    CLogView* LogView() const { return logView; }
    std::function<void()> openLogWindow;
    // The text logged before the main window existed; the first log window shows it once.
    QString TakeStartupLog();

    // A close of the program waits for the running job or script: it is asked to stop, and
    // the script runner's quit check after each pump sees it.
    void RequestStop();
    void ClearStopRequest() { stopRequested = false; }
    bool QuitRequested() const { return stopRequested; }

    // A script's PAUSE: waits for Enter or Esc without a window of its own, and swallows
    // all other input to the program's windows meanwhile. A stop request ends it as Esc.
    PauseKey WaitForEnterOrEscape();
    void EndPause();
    bool Pausing() const { return pause != nullptr; }

    CJobDialog* Job() const { return job; }
    bool JobRunning() const { return job != nullptr; }
    // True while an operation lets pending messages run: what paints then must not talk to
    // the box.
    bool Pumping() const { return pumpDepth > 0; }
    // A job or a command has returned; views that left work undone can do it now.
    void NotifyIdle() { emit Idle(); }

signals:
    void Idle();

private:
    QWidget* Owner() const;

    CUserPort* previous;
    QPointer<QWidget> mainWindow;
    CJobDialog* job = nullptr;
    class CPauseFilter* pause = nullptr;
    QPointer<QWidget> blocked; // the window that takes no input during the job
    bool cancelRequested = false;
    bool stopRequested = false;
    int waitDepth = 0;
    int pumpDepth = 0;
    CLogView* logView = nullptr;
    QString startupLog;
    bool startupLogTaken = false;
};

// The length of a PCM WAV file in milliseconds; -1 when the file is no such file.
int WavDurationMs(const QString& path);

} // namespace qtx
