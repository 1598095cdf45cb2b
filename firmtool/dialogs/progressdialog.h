#pragma once
#include <QDialog>

class QProgressBar;

namespace qtx {

// "F/W is programming progression": a bar the update moves; the user cannot close it.
class CUpdateProgressDialog : public QDialog {
    Q_OBJECT
public:
    explicit CUpdateProgressDialog(QWidget* parent);
    QProgressBar* Bar() const { return bar; }
    void reject() override {} // no Cancel: the box is in the middle of its rewrite

private:
    QProgressBar* bar;
};

} // namespace qtx
