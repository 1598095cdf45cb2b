// The Password dialog.
#include "ui/passworddlg.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/qtxtext.h"

namespace qtx {

// Asks for a password in a masked field and ends as accepted only when the caller's check returns
// true. OK runs accept(), which hands the typed text to the check; a refusal keeps the dialog open
// with the text selected for retyping. Acceptance and Cancel both pass through done(), which
// empties the field.
CPasswordDlg::CPasswordDlg(Check accept, QWidget* parent)
    : QDialog(parent), check(std::move(accept)), edit(new QLineEdit(this)) {
    setObjectName("185");
    setWindowTitle("Password");
    edit->setObjectName("1001");
    edit->setEchoMode(QLineEdit::Password);
    edit->setMinimumWidth(edit->fontMetrics().averageCharWidth() * 24);
    auto* label = new QLabel("Password(&P):", this);
    label->setBuddy(edit);
    auto* form = new QFormLayout;
    form->addRow(label, edit);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName("1");
    buttons->button(QDialogButtonBox::Cancel)->setObjectName("2");
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &CPasswordDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CPasswordDlg::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    edit->setFocus();
}

CPasswordDlg::~CPasswordDlg() {
    // Covers a dialog that is destroyed without done() having run.
    edit->clear();
}

void CPasswordDlg::accept() {
    std::string typed = Std8(edit->text());
    const bool accepted = check(typed);
    // Overwrites the local copy before the result is looked at, so both outcomes pass through it.
    std::fill(typed.begin(), typed.end(), '\0');
    if (!accepted) {
        QApplication::beep();
        edit->selectAll();
        edit->setFocus();
        return;
    }
    QDialog::accept();
}

void CPasswordDlg::done(int result) {
    edit->clear();
    QDialog::done(result);
}

} // namespace qtx
