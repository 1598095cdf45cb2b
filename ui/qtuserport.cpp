// The user port with Qt: message boxes, progress, wait cursor, sounds and the log sink.
#include "ui/qtuserport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMessageBox>
#include <QSoundEffect>
#include <QTimer>
#include <QUrl>
#include <QtEndian>

#include "ui/jobdialogs.h"
#include "ui/logview.h"
#include "ui/qtxtext.h"

namespace qtx {

namespace {

// Serves the core's user interaction with Qt: it asks questions, shows one job dialog at a time,
// holds a script's pause, plays WAV files and passes log text on. BeginJob opens the dialog that
// the progress setters and CancelRequested use until EndJob deletes it. RequestStop sets a flag
// that CancelRequested and WaitForEnterOrEscape read, and it stays set until ClearStopRequest.
// Message pumps and pauses share one depth count, which Pumping() reports to code that runs inside
// them.
QMessageBox::Icon BoxIcon(MessageIcon icon) {
    switch (icon) {
    case MessageIcon::Error:
        return QMessageBox::Critical;
    case MessageIcon::Warning:
        return QMessageBox::Warning;
    case MessageIcon::Information:
        return QMessageBox::Information;
    case MessageIcon::Question:
        return QMessageBox::Question;
    case MessageIcon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

QMessageBox::StandardButtons BoxButtons(MessageButtons buttons) {
    switch (buttons) {
    case MessageButtons::Ok:
        return QMessageBox::Ok;
    case MessageButtons::OkCancel:
        return QMessageBox::Ok | QMessageBox::Cancel;
    case MessageButtons::YesNo:
        return QMessageBox::Yes | QMessageBox::No;
    case MessageButtons::YesNoCancel:
        return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case MessageButtons::RetryCancel:
        return QMessageBox::Retry | QMessageBox::Cancel;
    }
    return QMessageBox::Ok;
}

MessageAnswer Answer(int button, MessageButtons buttons) {
    switch (button) {
    case QMessageBox::Ok:
        return MessageAnswer::Ok;
    case QMessageBox::Yes:
        return MessageAnswer::Yes;
    case QMessageBox::No:
        return MessageAnswer::No;
    case QMessageBox::Retry:
        return MessageAnswer::Retry;
    default:
        break;
    }
    // Closing the box answers as its escape button does.
    if (buttons == MessageButtons::Ok)
        return MessageAnswer::Ok;
    // A Yes/No box has no Cancel, so an unmatched result counts as No; the sets with a Cancel
    // button fall through to Cancel.
    if (buttons == MessageButtons::YesNo)
        return MessageAnswer::No;
    return MessageAnswer::Cancel;
}

} // namespace

// Ends the pause at Enter or Esc; every other input event is swallowed, key presses
// included, so neither a shortcut nor a click reaches a window.
class CPauseFilter : public QObject {
public:
    // Installed on the application, so it sees events before their receivers do. Returning true
    // stops delivery; painting, timers and whatever else is not listed pass through the default
    // case.
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
        case QEvent::ShortcutOverride:
            event->accept(); // the key goes to the pause, not to a shortcut
            return true;
        case QEvent::KeyPress:
            switch (static_cast<QKeyEvent*>(event)->key()) {
            case Qt::Key_Return:
            case Qt::Key_Enter:
                End(PauseKey::Enter);
                break;
            case Qt::Key_Escape:
                End(PauseKey::Escape);
                break;
            default:
                break;
            }
            return true;
        case QEvent::KeyRelease:
        case QEvent::Shortcut:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
            return true;
        default:
            return false;
        }
    }
    // Stores the answer before leaving the loop, because WaitForEnterOrEscape reads it once exec()
    // returns.
    void End(PauseKey pressed) {
        key = pressed;
        loop.quit();
    }

    QEventLoop loop;
    PauseKey key = PauseKey::Escape;
};

CQtUserPort::CQtUserPort() : previous(SetUserPort(this)) {}

// Closes a job still open and unwinds held wait cursor levels before the earlier port takes over
// again.
CQtUserPort::~CQtUserPort() {
    EndJob();
    while (waitDepth > 0)
        SetWaitCursor(false);
    SetUserPort(previous);
}

// Prefers an active modal dialog other than the job's, then a visible job dialog, then the main
// window, so that a box opens above what currently blocks input.
QWidget* CQtUserPort::Owner() const {
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != job)
        return modal;
    if (job && job->isVisible())
        return job;
    return mainWindow;
}

MessageAnswer CQtUserPort::ShowMessage(const std::string& text, const std::string& caption,
                                       MessageIcon icon, MessageButtons buttons) {
    return ShowDetailedMessage(text, {}, caption, icon, buttons);
}

MessageAnswer CQtUserPort::ShowDetailedMessage(const std::string& text, const std::string& details,
                                               const std::string& caption, MessageIcon icon,
                                               MessageButtons buttons) {
    const QString title = caption.empty() ? QString(kApplicationTitle) : Qt8(caption);
    // Before the main window exists a start that fails unseen must leave a trace.
    if (!mainWindow)
        std::fprintf(stderr, "%s %s%s%s\n", title.toLocal8Bit().constData(), text.c_str(),
                     details.empty() ? "" : " ", details.c_str());
    QMessageBox box(BoxIcon(icon), title, Qt8(text), BoxButtons(buttons), Owner());
    // Keeps angle brackets in a message from being read as rich text.
    box.setTextFormat(Qt::PlainText);
    box.setObjectName("messagebox");
    if (!details.empty())
        box.setDetailedText(Qt8(details));
    return Answer(box.exec(), buttons);
}

void CQtUserPort::PumpMessages() {
    // A count and not a flag: a handler run here may pump again, and its return must not end the
    // outer pump's state.
    ++pumpDepth;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    --pumpDepth;
}

void CQtUserPort::RequestStop() {
    // Set before the pause ends, so a script that asks for another pause gets Escape at once.
    stopRequested = true;
    EndPause();
}

PauseKey CQtUserPort::WaitForEnterOrEscape() {
    // A pause asked for from inside a pause also returns here, which leaves the outer filter in
    // place.
    if (stopRequested || pause)
        return PauseKey::Escape;
    CPauseFilter filter;
    // The filter lives on this stack frame, so the pointer is valid only during the wait and is
    // reset before returning. Through it EndPause can end the loop from an event handler.
    pause = &filter;
    ++pumpDepth;
    qApp->installEventFilter(&filter);
    filter.loop.exec();
    qApp->removeEventFilter(&filter);
    --pumpDepth;
    pause = nullptr;
    return filter.key;
}

void CQtUserPort::EndPause() {
    if (pause)
        pause->End(PauseKey::Escape);
}

void CQtUserPort::BeginJob(const std::string& caption, JobStyle style) {
    // Ending an earlier job emits Idle, so its slots can run before the new dialog exists.
    EndJob();
    cancelRequested = false;
    QWidget* owner = QApplication::activeWindow();
    if (!owner || owner->isModal())
        owner = mainWindow;
    blocked = owner;
    job = new CJobDialog(owner, Qt8(caption), style);
    // EndJob deletes the dialog itself; deletion on close would leave job dangling.
    job->setAttribute(Qt::WA_DeleteOnClose, false);
    job->show();
    job->raise();
    // Lets the dialog paint before the work starts, while clicks and keys stay queued.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

bool CQtUserPort::CancelRequested() {
    // The cancel is latched until EndJob or the next BeginJob. Without a job a stop request does
    // not count here.
    if (job && (job->Cancelled() || stopRequested))
        cancelRequested = true;
    return cancelRequested;
}

void CQtUserPort::EndJob() {
    if (!job)
        return;
    CJobDialog* ending = job;
    // Cleared first, so that code reached while the dialog hides or is deleted finds no running
    // job.
    job = nullptr;
    cancelRequested = false;
    ending->hide();
    delete ending;
    if (blocked)
        blocked->activateWindow(); // the input goes back where it was
    // Comes last, when JobRunning() is already false for directly connected slots.
    emit Idle();
}

void CQtUserPort::SetProgressRange(int range) {
    if (job)
        job->SetRange(range);
}

void CQtUserPort::SetProgress(int position) {
    if (job)
        job->SetPosition(position);
}

void CQtUserPort::SetProgressText(const std::string& text) {
    if (job)
        job->SetText(Qt8(text));
}

// Qt stacks override cursors, so only the outermost request sets one. Two calls with true need two
// with false, and a surplus false at depth 0 does nothing.
void CQtUserPort::SetWaitCursor(bool on) {
    if (on) {
        if (waitDepth++ == 0)
            QApplication::setOverrideCursor(Qt::WaitCursor);
    } else if (waitDepth > 0 && --waitDepth == 0) {
        QApplication::restoreOverrideCursor();
    }
}

// Walks the RIFF chunks up to "data". The "fmt " chunk must come earlier, since it supplies the
// byte rate; other chunks are skipped.
int WavDurationMs(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray head = file.read(12);
    if (head.size() < 12 || !head.startsWith("RIFF") || head.mid(8, 4) != "WAVE")
        return -1;
    quint32 byteRate = 0;
    while (true) {
        const QByteArray chunk = file.read(8);
        if (chunk.size() < 8)
            return -1;
        const quint32 size = qFromLittleEndian<quint32>(chunk.constData() + 4);
        if (chunk.startsWith("fmt ")) {
            // RIFF pads chunks to even length: a 17-byte chunk takes 18 bytes, and without the pad
            // the next header would be read one byte early.
            const QByteArray fmt = file.read(size + (size & 1));
            if (fmt.size() < 16)
                return -1;
            byteRate = qFromLittleEndian<quint32>(fmt.constData() + 8);
        } else if (chunk.startsWith("data")) {
            if (byteRate == 0)
                return -1;
            // Multiplies in 64 bits, since size * 1000 outgrows 32 bits from about 4.3 MB. 176400
            // bytes at 88200 bytes a second give 2000.
            return static_cast<int>(static_cast<quint64>(size) * 1000 / byteRate);
        } else if (!file.seek(file.pos() + size + (size & 1))) {
            return -1;
        }
    }
}

void CQtUserPort::PlaySound(const std::string& file, bool waitUntilDone) {
    const QString path = Qt8(file);
    if (path.isEmpty() || path.compare("NONE", Qt::CaseInsensitive) == 0)
        return;
    const int duration = WavDurationMs(path);
    if (duration < 0)
        return;
    auto* effect = new QSoundEffect(this);
    effect->setSource(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
    // The effect frees itself once it has played or failed.
    connect(effect, &QSoundEffect::playingChanged, effect, [effect] {
        if (!effect->isPlaying())
            effect->deleteLater();
    });
    connect(effect, &QSoundEffect::statusChanged, effect, [effect] {
        if (effect->status() == QSoundEffect::Error)
            effect->deleteLater();
    });
    effect->play();
    if (!waitUntilDone)
        return;
    QPointer<QSoundEffect> watched(effect);
    QEventLoop loop;
    // Bounds the wait if the effect is not destroyed in time: a 2000 ms sound holds the caller for
    // about 3000 ms at most.
    QTimer::singleShot(duration + 1000, &loop, &QEventLoop::quit);
    connect(effect, &QObject::destroyed, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    // Null once the effect has deleted itself; still set after a timeout.
    if (watched)
        watched->deleteLater();
}

void CQtUserPort::AppendLog(const std::string& text) {
    if (!mainWindow) {
        if (!startupLogTaken)
            startupLog += Qt8(text);
        return;
    }
    if (!logView && openLogWindow)
        openLogWindow();
    // Tested again, because openLogWindow may not have registered a view.
    if (logView)
        logView->Append(text);
}

void CQtUserPort::ForgetLogView(CLogView* view) {
    // A view that goes away late must not unregister one registered after it.
    if (logView == view)
        logView = nullptr;
}

QString CQtUserPort::TakeStartupLog() {
    // Stays set, so later text that arrives without a main window is dropped and not collected
    // again.
    startupLogTaken = true;
    return std::exchange(startupLog, QString());
}

} // namespace qtx
