// The update tool's About box with its link.
#include "firmtool/dialogs/aboutdialog.h"

#include "firmtool/dialogs/updatedialog.h"

#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QUrl>

namespace qtx {
namespace {

// Builds the About box and the label in it that behaves as a link. Left clicks and the activating
// keys both lead to Open, which passes the label's own text to the desktop as the URL and changes
// the colour on success.
const QColor kLinkColor{0x00, 0x00, 0xFF};
const QColor kVisitedColor{0x80, 0x00, 0x80};

} // namespace

CHyperlink::CHyperlink(const QString& address, QWidget* parent) : QLabel(address, parent) {
    setObjectName("hyperlink");
    QFont linkFont = parent->font();
    linkFont.setUnderline(true);
    setFont(linkFont);
    setAutoFillBackground(false); // transparent: the dialog shows through
    setCursor(Qt::PointingHandCursor);
    // Lets Tab reach the label; a QLabel takes no focus by default and would get no key presses.
    setFocusPolicy(Qt::TabFocus);
    // Keeps the layout from stretching the label, so the clickable area stays the size of the
    // text.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    SetColor(kLinkColor);
}

void CHyperlink::SetColor(const QColor& color) {
    QPalette colors = palette();
    colors.setColor(QPalette::WindowText, color);
    setPalette(colors);
}

void CHyperlink::Open() {
    // When the desktop cannot open the address, the link keeps its unvisited colour and can be
    // tried again.
    if (!QDesktopServices::openUrl(QUrl(text())))
        return;
    visited = true;
    SetColor(kVisitedColor);
}

void CHyperlink::mouseReleaseEvent(QMouseEvent* event) {
    // Releasing the button outside the label calls the click off, as with a push button.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Open();
}

void CHyperlink::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
        event->key() == Qt::Key_Space)
        Open();
    else
        QLabel::keyPressEvent(event);
}

CAboutDialog::CAboutDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle("About QtxUpdate");
    auto* icon = new QLabel(this);
    icon->setPixmap(ProgramIcon().pixmap(48, 48));
    icon->setAlignment(Qt::AlignTop);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* layout = new QGridLayout(this);
    layout->setHorizontalSpacing(16);
    // The icon and the button column each span both rows, beside the version and the link.
    layout->addWidget(icon, 0, 0, 2, 1);
    layout->addWidget(new QLabel("QtxUpdate Version 1.00.01", this), 0, 1);
    layout->addWidget(new CHyperlink(kProductAddress, this), 1, 1);
    layout->addWidget(buttons, 0, 2, 2, 1, Qt::AlignTop);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

} // namespace qtx
