// Printing and print preview of the text windows.
#include "ui/textprinting.h"

#include <QPageSetupDialog>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>

#include "app/commandrules.h"

namespace qtx {

CTextPrinting::CTextPrinting(QPlainTextEdit& textView) : view(textView) {}

// Defined here, where QPrinter is a complete type, because unique_ptr needs that to delete it.
CTextPrinting::~CTextPrinting() = default;

// Must list the same commands as the switch in OnCommand, which ignores all others.
bool CTextPrinting::Handles(int command) {
    return command == cmd::PrintSetup || command == cmd::Print || command == cmd::PrintPreview;
}

QPrinter& CTextPrinting::Printer() {
    if (!printer)
        printer = std::make_unique<QPrinter>();
    return *printer;
}

void CTextPrinting::OnCommand(int command) {
    switch (command) {
    case cmd::PrintSetup: {
        QPageSetupDialog dialog(&Printer(), &view);
        dialog.setObjectName("printsetup");
        dialog.exec();
        break;
    }
    case cmd::Print: {
        QPrintDialog dialog(&Printer(), &view);
        dialog.setObjectName("print");
        if (dialog.exec() == QDialog::Accepted)
            view.print(&Printer());
        break;
    }
    case cmd::PrintPreview: {
        QPrintPreviewDialog dialog(&Printer(), &view);
        dialog.setObjectName("printpreview");
        // The dialog can request painting repeatedly, and each request prints the text afresh to
        // the printer it supplies.
        QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &view,
                         [this](QPrinter* target) { view.print(target); });
        dialog.exec();
        break;
    }
    default:
        break;
    }
}

} // namespace qtx
