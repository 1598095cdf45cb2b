// The progress and Command Cancel dialogs of long jobs.
#include "ui/jobdialogs.h"

#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace qtx {

// Shows how far a long job has come and records a wish to cancel it. The style given to the
// constructor decides which controls exist, and the other methods test for those or for the style.
// Cancelling sets a flag and hides the dialog; the job itself has to ask Cancelled and stop.
CJobDialog::CJobDialog(QWidget* owner, const QString& caption, JobStyle jobStyle)
    : QDialog(owner), style(jobStyle) {
    setWindowTitle(caption);
    setWindowModality(Qt::WindowModal);
    auto* layout = new QVBoxLayout(this);
    if (style != JobStyle::CancelOnly) {
        const bool update = style == JobStyle::Update;
        setObjectName(update ? "192" : "136");
        text = new QLabel(this);
        text->setObjectName(update ? "1092" : "1021");
        text->setTextFormat(Qt::PlainText);
        text->setAlignment(update ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignCenter);
        text->setMinimumWidth(280);
        bar = new QProgressBar(this);
        bar->setObjectName(update ? "1091" : "1020");
        bar->setRange(0, 100);
        bar->setValue(0);
        layout->addWidget(text);
        layout->addWidget(bar);
    } else {
        setObjectName("150");
    }
    if (style != JobStyle::Update) {
        auto* cancel = new QPushButton(tr("Cancel"), this);
        cancel->setObjectName("2");
        connect(cancel, &QPushButton::clicked, this, &CJobDialog::Cancel);
        layout->addWidget(cancel, 0, Qt::AlignHCenter);
    }
    if (style == JobStyle::CancelOnly)
        setMinimumWidth(200);
}

void CJobDialog::SetPosition(int count) {
    if (!bar)
        return;
    // Update counts are percentages already; a range of zero or less is treated likewise, which
    // also keeps the division below from a zero divisor.
    if (style == JobStyle::Update || rangeHigh <= 0) {
        bar->setValue(std::clamp(count, 0, 100));
        return;
    }
    // Computed as double: 50 of 200 gives 25, where an integer division would give 0.
    const double percent = static_cast<double>(count) / rangeHigh * 100.0;
    bar->setValue(std::clamp(static_cast<int>(percent), 0, 100));
}

void CJobDialog::SetText(const QString& newText) {
    if (text)
        text->setText(newText);
}

void CJobDialog::Cancel() {
    cancelled = true;
    hide();
}

// The update dialog ignores Escape and the close button, as it has no Cancel button either.
void CJobDialog::reject() {
    if (style != JobStyle::Update)
        Cancel();
}

// Command Cancel can be dragged by any point of its surface.
void CJobDialog::mousePressEvent(QMouseEvent* event) {
    if (style == JobStyle::CancelOnly && event->button() == Qt::LeftButton) {
        dragging = true;
        // Pressed at (510, 320) on a frame at (500, 300), the offset is (10, 20); moving to (560,
        // 340) then puts the frame at (550, 320).
        dragOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
        event->accept();
        return;
    }
    QDialog::mousePressEvent(event);
}

void CJobDialog::mouseMoveEvent(QMouseEvent* event) {
    if (dragging && (event->buttons() & Qt::LeftButton)) {
        move(event->globalPosition().toPoint() - dragOffset);
        event->accept();
        return;
    }
    dragging = false;
    QDialog::mouseMoveEvent(event);
}

} // namespace qtx
