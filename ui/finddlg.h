#pragma once
#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

namespace qtx {

// Find of a text view (Edit menu): the usual modeless find dialog. Find Next searches from
// the selection in the chosen direction, goes round the text once and beeps when the text
// is not there.
class CFindDlg : public QDialog {
    Q_OBJECT
public:
    explicit CFindDlg(QPlainTextEdit& view);

    // Shows the view's find dialog, made at the first call, its text the view's selection
    // when that is part of one line.
    static CFindDlg* Show(QPlainTextEdit& view);
    bool FindNext();

private:
    QPlainTextEdit& view;
    QLineEdit* what;
    QCheckBox* wholeWord;
    QCheckBox* matchCase;
    QRadioButton* up;
    QPushButton* findNext;
};

} // namespace qtx
