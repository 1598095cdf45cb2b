// The About box.
#include "ui/aboutdlg.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "document/document.h"
#include "platform/userport.h"
#include "platform/version.h"
#include "report/resultreporter.h"
#include "ui/icons.h"
#include "ui/qtxtext.h"

namespace qtx {

// Fills the whole dialog in its constructor. The box is asked first, under a wait cursor, and the
// labels are made only from what came back, so the window opens late if the box is slow. The
// global reporter is copied before the exchange and put back after it, whether or not the box
// answered.
CAboutDlg::CAboutDlg(QWidget* parent, CWinQTXDoc& doc) : QDialog(parent) {
    setObjectName("100");
    setWindowTitle("About WinQtxRE");
    std::string monitor;
    std::string tables[2];
    UserPort().SetWaitCursor(true);
    // The reporter keeps what the last operation left: the About box logs nothing.
    const CResultReporter kept = theReporter;
    // A failed exchange may have filled some of the strings, so all three are emptied together.
    if (!doc.link.Version(true, doc.model1M, monitor, &tables))
        monitor = tables[0] = tables[1] = std::string();
    theReporter = kept;
    UserPort().SetWaitCursor(false);

    auto* layout = new QHBoxLayout(this);
    auto* icon = new QLabel(this);
    icon->setPixmap(ApplicationIcon().pixmap(48, 48));
    icon->setAlignment(Qt::AlignTop);
    layout->addWidget(icon);
    auto* texts = new QVBoxLayout;
    const bool m1 = doc.model1M;
    const std::pair<int, QString> lines[] = {
        {1063, QString("WinQTX RE Version ") + kProgramVersion},
        {1064, "Monitor Version " + Qt8(monitor)},
        {1077, QString(m1 ? "QTXMCU1M.TBL Version " : "QTXMCU32.TBL Version ") + Qt8(tables[0])},
        {1078, QString(m1 ? "VKDMCU1M.TBL Version " : "VKDMCU12.TBL Version ") + Qt8(tables[1])},
    };
    for (const auto& [id, text] : lines) {
        auto* label = new QLabel(text, this);
        label->setObjectName(QString::number(id));
        // The versions come from the box; as plain text, a "<" in them cannot turn into markup.
        label->setTextFormat(Qt::PlainText);
        texts->addWidget(label);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    texts->addWidget(buttons);
    layout->addLayout(texts);
    // The dialog takes its layout's size and cannot be resized by the user.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

} // namespace qtx
