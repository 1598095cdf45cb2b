#pragma once
#include <QDialog>
#include <QLabel>

namespace qtx {

// The product's web address, shown and opened by the About box.
inline constexpr const char* kProductAddress = "https://www.qtx-programmer.example/";

// A web address drawn like a link in the dialog's font: a click (or Enter and Space) opens
// it with the desktop's handler, and once that worked it shows as visited.
class CHyperlink : public QLabel {
    Q_OBJECT
public:
    CHyperlink(const QString& address, QWidget* parent);
    bool Visited() const { return visited; }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Open();
    void SetColor(const QColor& color);

    bool visited = false;
};

// "About QtxUpdate": the icon, the version and the product's address.
class CAboutDialog : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDialog(QWidget* parent);
};

} // namespace qtx
