#pragma once
#include <QDialog>
#include <QLineEdit>
#include <functional>

namespace qtx {

// A line edit that takes only characters its test accepts, however the text arrives
// (typed, pasted or dropped): text with a refused character is refused whole, with a beep.
class CFilterEdit : public QLineEdit {
    Q_OBJECT
public:
    using CharTest = std::function<bool(QChar)>;
    explicit CFilterEdit(QWidget* parent = nullptr, CharTest test = LetterOrDigit);
    void SetCharTest(CharTest test);

    static bool LetterOrDigit(QChar c) { return c.isLetterOrNumber(); }
};

// Hexadecimal digits only.
class CHexEdit : public CFilterEdit {
    Q_OBJECT
public:
    explicit CHexEdit(QWidget* parent = nullptr);
    static bool HexDigit(QChar c);
};

// Base of the operation dialogs: owns the hex edits it attached, and the helpers every
// dialog of the family uses. Controls carry their resource ids as object names.
class COperationDialog : public QDialog {
    Q_OBJECT
public:
    explicit COperationDialog(QWidget* parent = nullptr);

    // A hex edit named id, at most six characters.
    CHexEdit* AttachHexEdit(int id);
    QLineEdit* Edit(int id) const;
    // Focus, all text selected, caret in view.
    void FocusItem(int id);
    // The reporter's failure text under "Error:", owned by the main window; then the focus
    // comes back to the dialog. Nothing when the last report succeeded.
    void ShowLastError();
    // A failure text kept from an earlier report, shown the same way.
    void ShowError(const std::string& text);
};

} // namespace qtx
