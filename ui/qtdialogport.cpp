// The dialog port with Qt dialogs.
#include "ui/qtdialogport.h"

#include "devinfo/mcuinfo.h"
#include "ui/environmentdlg.h"
#include "ui/passworddlg.h"
#include "ui/qtuserport.h"

namespace qtx {

// Runs the core's modal dialogs and reports whether the user confirmed them. While it lives it
// stands in for the dialog port found at construction, which the destructor puts back.
CQtDialogPort::CQtDialogPort(CQtUserPort& port) : port(port), previous(SetDialogPort(this)) {}

CQtDialogPort::~CQtDialogPort() {
    SetDialogPort(previous);
}

bool CQtDialogPort::EnvironmentSetting(CMcuInfo& record, const CMcuInfo& docDevice, bool linkReady,
                                       bool model1M) {
    CEnvironmentDlg dialog(record, docDevice, linkReady, model1M, port.MainWindow());
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // Copied back only after OK; a cancelled dialog returns before this.
    record = dialog.form.device;
    return true;
}

bool CQtDialogPort::Password(const std::function<bool(const std::string& text)>& accept) {
    CPasswordDlg dialog(accept, port.MainWindow());
    return dialog.exec() == QDialog::Accepted;
}

} // namespace qtx
