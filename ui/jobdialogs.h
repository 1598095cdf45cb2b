#pragma once
#include <QDialog>

#include "platform/userport.h"

class QLabel;
class QProgressBar;

namespace qtx {

// The dialog of a long job, shown without its own event loop while the job pumps: the
// progress dialog (136), Command Cancel (150) or the firmware update progress (192).
class CJobDialog : public QDialog {
    Q_OBJECT
public:
    CJobDialog(QWidget* owner, const QString& caption, JobStyle style);

    JobStyle Style() const { return style; }
    bool Cancelled() const { return cancelled; }
    void SetRange(int high) { rangeHigh = high; }
    void SetPosition(int count);
    void SetText(const QString& text);

protected:
    void reject() override; // Escape and the close button cancel as the Cancel button does
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void Cancel();

    JobStyle style;
    bool cancelled = false;
    int rangeHigh = 100;
    QLabel* text = nullptr;
    QProgressBar* bar = nullptr;
    QPoint dragOffset;
    bool dragging = false;
};

} // namespace qtx
