// What the operation dialogs share: hex fields, filtered edits, focus and the last error.
#include "ui/dialoghelpers.h"

#include <QApplication>
#include <QMessageBox>
#include <QValidator>

#include "platform/userport.h"
#include "report/resultreporter.h"
#include "ui/qtuserport.h"
#include "ui/qtxtext.h"

namespace qtx {

namespace {

// Each character of a proposed text is put to a replaceable test, and one refusal makes the whole
// text invalid. CFilterEdit installs this validator on itself and swaps its test later, while
// CHexEdit merely fixes the test to hex digits. COperationDialog finds its edits again by the id
// that serves as their object name, and puts failure texts in a modal box before taking the focus
// back.
class CCharValidator : public QValidator {
public:
    CCharValidator(QObject* parent, CFilterEdit::CharTest charTest)
        : QValidator(parent), test(std::move(charTest)) {}
    void SetTest(CFilterEdit::CharTest charTest) { test = std::move(charTest); }

    State validate(QString& input, int&) const override {
        for (QChar c : input)
            if (!test(c)) {
                QApplication::beep();
                return Invalid;
            }
        return Acceptable;
    }

private:
    CFilterEdit::CharTest test;
};

} // namespace

CFilterEdit::CFilterEdit(QWidget* parent, CharTest test) : QLineEdit(parent) {
    setValidator(new CCharValidator(this, std::move(test)));
}

void CFilterEdit::SetCharTest(CharTest test) {
    // The cast relies on the validator set in the constructor: giving the edit one of another type
    // would break it.
    static_cast<CCharValidator*>(const_cast<QValidator*>(validator()))->SetTest(std::move(test));
}

CHexEdit::CHexEdit(QWidget* parent) : CFilterEdit(parent, HexDigit) {}

bool CHexEdit::HexDigit(QChar c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

COperationDialog::COperationDialog(QWidget* parent) : QDialog(parent) {}

CHexEdit* COperationDialog::AttachHexEdit(int id) {
    auto* edit = new CHexEdit(this);
    edit->setObjectName(QString::number(id));
    edit->setMaxLength(6);
    return edit;
}

QLineEdit* COperationDialog::Edit(int id) const {
    return findChild<QLineEdit*>(QString::number(id));
}

void COperationDialog::FocusItem(int id) {
    if (QLineEdit* edit = Edit(id)) {
        edit->setFocus(Qt::OtherFocusReason);
        edit->selectAll();
    }
}

void COperationDialog::ShowLastError() {
    ShowError(theReporter.error);
}

void COperationDialog::ShowError(const std::string& text) {
    if (text.empty())
        return;
    auto* port = dynamic_cast<CQtUserPort*>(&UserPort());
    // The box falls back to this dialog as its parent when the port is not the Qt one or has no
    // main window yet.
    QMessageBox box(QMessageBox::Critical, "Error:", Qt8(text), QMessageBox::Ok,
                    port && port->MainWindow() ? port->MainWindow() : this);
    // Plain text keeps angle brackets in a message from being read as markup.
    box.setTextFormat(Qt::PlainText);
    box.exec();
    activateWindow();
    setFocus(Qt::OtherFocusReason);
}

} // namespace qtx
