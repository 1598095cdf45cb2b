#pragma once
#include <QDialog>

namespace qtx {

class CWinQTXDoc;

// The About box (100): the program's version and, asked from the box, the monitor and table
// versions; the version parts stay empty when the box does not answer.
class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    CAboutDlg(QWidget* parent, CWinQTXDoc& doc);
};

} // namespace qtx
