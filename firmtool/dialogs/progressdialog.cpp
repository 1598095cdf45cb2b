// The update tool's progress dialog.
#include "firmtool/dialogs/progressdialog.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

namespace qtx {

// Builds the window whose bar shows the update's progress from 0 to 100. The customised window
// flags ask for a title bar without a close button, matching the class's empty reject, which
// swallows Escape.
CUpdateProgressDialog::CUpdateProgressDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      bar(new QProgressBar(this)) {
    setWindowTitle("F/W is programming progression");
    bar->setObjectName("progressBar");
    bar->setRange(0, 100);
    bar->setMinimumWidth(300);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("QTX-I F/W is programming", this));
    layout->addWidget(bar);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

} // namespace qtx
