#pragma once
#include <QDialog>
#include <functional>
#include <string>

class QLineEdit;

namespace qtx {

// The device password asked before the settings of a protected device go to the box. OK
// closes only for a text the check accepts; any other text beeps and the dialog stays. The
// text is masked and forgotten when the dialog ends.
class CPasswordDlg : public QDialog {
    Q_OBJECT
public:
    using Check = std::function<bool(const std::string& text)>;
    CPasswordDlg(Check accept, QWidget* parent = nullptr);
    ~CPasswordDlg() override;

    void accept() override;
    void done(int result) override;

private:
    Check check;
    QLineEdit* edit;
};

} // namespace qtx
