#pragma once
#include <QDialog>
#include <QIcon>

#include "firmtool/updatetool.h"

class QComboBox;
class QRadioButton;

namespace qtx {

class CUpdateProgressDialog;

// The program icon, compiled into the program.
QIcon ProgramIcon();

// "QtxUpdate": port, speed and model; OK runs the update, "Close" ends the program. The
// About box is on the context menu and on F1.
class CUpdateDialog : public QDialog, public CUpdateView {
    Q_OBJECT
public:
    explicit CUpdateDialog(CUpdateTool& tool, QWidget* parent = nullptr);

    CUpdateProgressDialog* ProgressDialog() const { return progress; }

    void Begin() override;
    void MoveBar(int position) override;
    void End() override;
    void SetDialogEnabled(bool enabled) override;

    void reject() override; // not while an update runs

public slots:
    void StartUpdate();
    void ShowAbout();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void ShowOutcome(const UpdateOutcome& outcome);

    CUpdateTool& tool;
    QComboBox* portList;
    QComboBox* speedList;
    QRadioButton* qtxButton;
    QRadioButton* qtx1MButton;
    CUpdateProgressDialog* progress;
    bool updating = false;
};

} // namespace qtx
