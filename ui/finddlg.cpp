// The Find dialog of the text windows.
#include "ui/finddlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextBlock>
#include <QVBoxLayout>

namespace qtx {

// Searches a text view for a string through a modeless dialog that is the view's child. The
// constructor builds the controls, Show finds or makes the dialog and fills in its text, and
// FindNext reads the controls afresh at each press and moves the view's cursor. Nothing about the
// last search is stored: the next one starts from the selection the previous match left in the
// view.
CFindDlg::CFindDlg(QPlainTextEdit& textView)
    : QDialog(&textView), view(textView), what(new QLineEdit(this)),
      wholeWord(new QCheckBox("Match &whole word only", this)),
      matchCase(new QCheckBox("Match &case", this)), up(new QRadioButton("&Up", this)),
      findNext(new QPushButton("&Find Next", this)) {
    setObjectName("find");
    setWindowTitle("Find");
    setModal(false);
    what->setObjectName("1152");
    wholeWord->setObjectName("1040");
    matchCase->setObjectName("1041");
    up->setObjectName("1056");
    auto* down = new QRadioButton("&Down", this);
    down->setObjectName("1057");
    down->setChecked(true);
    findNext->setObjectName("1");
    findNext->setDefault(true);
    findNext->setEnabled(false);
    auto* cancel = new QPushButton("Cancel", this);
    cancel->setObjectName("2");

    auto* label = new QLabel("Fi&nd what:", this);
    label->setBuddy(what);
    auto* whatRow = new QHBoxLayout;
    whatRow->addWidget(label);
    whatRow->addWidget(what, 1);
    auto* direction = new QGroupBox("Direction", this);
    auto* directionRow = new QHBoxLayout(direction);
    directionRow->addWidget(up);
    directionRow->addWidget(down);
    auto* checks = new QVBoxLayout;
    checks->addWidget(wholeWord);
    checks->addWidget(matchCase);
    auto* optionsRow = new QHBoxLayout;
    optionsRow->addLayout(checks);
    optionsRow->addWidget(direction);
    auto* left = new QVBoxLayout;
    left->addLayout(whatRow);
    left->addLayout(optionsRow);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(findNext);
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left, 1);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    what->setMinimumWidth(what->fontMetrics().averageCharWidth() * 28);

    connect(what, &QLineEdit::textChanged, this,
            [this](const QString& text) { findNext->setEnabled(!text.isEmpty()); });
    connect(findNext, &QPushButton::clicked, this, &CFindDlg::FindNext);
    connect(cancel, &QPushButton::clicked, this, &QDialog::hide);
}

CFindDlg* CFindDlg::Show(QPlainTextEdit& view) {
    // The dialog is a direct child of its view, so this lookup gives each view one dialog, and the
    // view deletes it. Cancel merely hides it, which keeps text and options for the next call.
    auto* dialog = view.findChild<CFindDlg*>(QString(), Qt::FindDirectChildrenOnly);
    if (!dialog)
        dialog = new CFindDlg(view);
    // A selection reaching into a second block leaves the old search text alone, since
    // selectedText would then hold a paragraph separator.
    const QTextCursor selection = view.textCursor();
    if (selection.hasSelection() && selection.document()->findBlock(selection.selectionStart()) ==
                                        selection.document()->findBlock(selection.selectionEnd()))
        dialog->what->setText(selection.selectedText());
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
    dialog->what->setFocus(Qt::OtherFocusReason);
    dialog->what->selectAll();
    return dialog;
}

bool CFindDlg::FindNext() {
    const QString text = what->text();
    if (text.isEmpty())
        return false;
    QTextDocument::FindFlags flags;
    if (wholeWord->isChecked())
        flags |= QTextDocument::FindWholeWords;
    if (matchCase->isChecked())
        flags |= QTextDocument::FindCaseSensitively;
    if (up->isChecked())
        flags |= QTextDocument::FindBackward;
    QTextDocument* document = view.document();
    // From the selection onwards; once round from the other end when it is not found there.
    QTextCursor found = document->find(text, view.textCursor(), flags);
    if (found.isNull()) {
        // A new cursor stands at position 0, which suits a downward search; upwards has to begin
        // at the end. With one match at 10 to 13 already selected, the first search starts at 13
        // and fails, the second starts at 0 and selects 10 to 13 again.
        QTextCursor from(document);
        if (up->isChecked())
            from.movePosition(QTextCursor::End);
        found = document->find(text, from, flags);
    }
    if (found.isNull()) {
        QApplication::beep();
        return false;
    }
    // found holds the match as its selection, so the next press goes on behind it, or before it
    // with Up.
    view.setTextCursor(found);
    view.ensureCursorVisible();
    return true;
}

} // namespace qtx
