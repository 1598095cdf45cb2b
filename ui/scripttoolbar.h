#pragma once
#include <QDialog>
#include <functional>
#include <span>

class QPushButton;

namespace qtx {

// The floating "Script Window Toolbar": twelve buttons, each sending one form command to the
// script view that owns it. It never takes the activation (nor the focus) from the view.
class CScriptToolbarDlg : public QDialog {
    Q_OBJECT
public:
    struct Button {
        int id;
        const char* text;
        int command;
    };
    static std::span<const Button> Buttons();

    CScriptToolbarDlg(QWidget* owner, std::function<void(int command)> send);

    QPushButton* ButtonOf(int id) const;
    // Places the top-left corner at the point, moved onto the screen that holds it.
    void PlaceAt(const QPoint& point);
};

} // namespace qtx
