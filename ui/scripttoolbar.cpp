// The script tool bar's dialog of command buttons.
#include "ui/scripttoolbar.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>

namespace qtx {

namespace {

// Table order is grid order, six to a row, and need not follow the ids: 1058 stands before 1057.
constexpr CScriptToolbarDlg::Button buttons[] = {
    {1054, "&Erase", 32809},  {1055, "&Blank", 32810},   {1056, "&Read", 32811},
    {1058, "&Verify", 32813}, {1057, "&Program", 32812}, {1059, "&Fill", 32818},
    {1060, "&Move", 32819},   {1061, "Mem&set", 32820},  {1062, "&Dump", 32821},
    {1063, "&Clear", 32822},  {1064, "Versio&n", 32825}, {1065, "&Quit", 32826},
};
constexpr int kColumns = 6;

} // namespace

std::span<const CScriptToolbarDlg::Button> CScriptToolbarDlg::Buttons() {
    return buttons;
}

CScriptToolbarDlg::CScriptToolbarDlg(QWidget* owner, std::function<void(int)> send)
    : QDialog(owner, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                         Qt::WindowDoesNotAcceptFocus) {
    setObjectName("165");
    setWindowTitle("Script Window Toolbar");
    setAttribute(Qt::WA_ShowWithoutActivating);
    auto* grid = new QGridLayout(this);
    grid->setSpacing(4);
    grid->setContentsMargins(6, 6, 6, 6);
    int index = 0;
    for (const Button& b : buttons) {
        auto* button = new QPushButton(QString::fromLatin1(b.text), this);
        button->setObjectName(QString::number(b.id));
        button->setFocusPolicy(Qt::NoFocus); // the caret stays in the script
        button->setAutoDefault(false);
        // The lambda holds its own copies of send and the command, so it outlives the
        // constructor's parameter and the loop variable.
        connect(button, &QPushButton::clicked, this,
                [send, command = b.command] { send(command); });
        grid->addWidget(button, index / kColumns, index % kColumns);
        ++index;
    }
    setFixedSize(sizeHint());
}

QPushButton* CScriptToolbarDlg::ButtonOf(int id) const {
    return findChild<QPushButton*>(QString::number(id));
}

void CScriptToolbarDlg::PlaceAt(const QPoint& point) {
    QScreen* screen = QGuiApplication::screenAt(point);
    // A point outside every screen falls back to the primary one.
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    QPoint corner = point;
    if (screen) {
        const QRect area = screen->availableGeometry();
        const QSize size = frameGeometry().size();
        // The inner max keeps the upper bound from dropping below the lower one, which std::clamp
        // requires; a window wider than the area sits at its left edge.
        corner.setX(std::clamp(corner.x(), area.left(),
                               std::max(area.left(), area.right() - size.width())));
        corner.setY(std::clamp(corner.y(), area.top(),
                               std::max(area.top(), area.bottom() - size.height())));
    }
    move(corner);
}

} // namespace qtx
