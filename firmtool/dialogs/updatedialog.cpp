// The firmware-update dialog: port and speed choices, the run and its outcome.
#include "firmtool/dialogs/updatedialog.h"

#include "firmtool/dialogs/aboutdialog.h"
#include "firmtool/dialogs/progressdialog.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <cstdio>

namespace qtx {
namespace {

// Builds the firmware-update dialog, starts the update from it and shows the outcome. StartUpdate
// passes the choices to the tool together with the dialog itself, and the update calls back
// through Begin, MoveBar and End while StartUpdate is still waiting for it. Those callbacks run
// pending window events, so the updating flag must keep the dialog from closing in the middle of a
// run.
QComboBox* ListOf(const QStringList& items, const char* name, QWidget* parent) {
    auto* list = new QComboBox(parent);
    list->setObjectName(name);
    list->addItems(items);
    return list;
}

QPushButton* ButtonOf(const char* text, const char* name, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    return button;
}

} // namespace

QIcon ProgramIcon() {
    return QIcon(":/qtxupdate.svg");
}

CUpdateDialog::CUpdateDialog(CUpdateTool& tool, QWidget* parent)
    : QDialog(parent), tool(tool), progress(new CUpdateProgressDialog(this)) {
    setWindowTitle("QtxUpdate");
    setWindowIcon(ProgramIcon());

    QStringList ports, speeds;
    // List position 0 is COM1, so StartUpdate adds 1 to get the port number back.
    for (int n = 1; n <= kUpdatePortCount; ++n)
        ports << QString("COM%1").arg(n);
    // The entries follow the order of kUpdateSpeeds, because StartUpdate uses the list position as
    // an index into that table.
    for (std::uint32_t baud : kUpdateSpeeds)
        speeds << QString("%1bps").arg(baud);
    portList = ListOf(ports, "portList", this);
    speedList = ListOf(speeds, "speedList", this);

    auto* line = new QGroupBox("RS-232C", this);
    auto* lineLayout = new QGridLayout(line);
    auto* portLabel = new QLabel("COM Port(&P) :", line);
    auto* speedLabel = new QLabel("Baudrate(&R) :", line);
    // The buddies make the labels' Alt+P and Alt+R move the focus to the lists.
    portLabel->setBuddy(portList);
    speedLabel->setBuddy(speedList);
    lineLayout->addWidget(portLabel, 0, 0);
    lineLayout->addWidget(portList, 0, 1);
    lineLayout->addWidget(speedLabel, 1, 0);
    lineLayout->addWidget(speedList, 1, 1);

    // Radio buttons with the same parent exclude each other, so no button group is needed.
    qtxButton = new QRadioButton("QTX-I", this);
    qtx1MButton = new QRadioButton("QTX-1M", this);
    qtxButton->setObjectName("qtxButton");
    qtx1MButton->setObjectName("qtx1MButton");
    (tool.model == ProgrammerModel::qtx1M ? qtx1MButton : qtxButton)->setChecked(true);
    auto* model = new QHBoxLayout;
    model->addWidget(new QLabel("Programmer :", this));
    model->addWidget(qtxButton);
    model->addWidget(qtx1MButton);
    model->addStretch();

    QPushButton* ok = ButtonOf("OK", "okButton", this);
    QPushButton* close = ButtonOf("Close", "closeButton", this);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &CUpdateDialog::StartUpdate);
    // Both Close entries go through the overridden reject, and so through its updating test.
    connect(close, &QPushButton::clicked, this, &CUpdateDialog::reject);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(ok);
    buttons->addWidget(close);
    buttons->addStretch();

    auto* choices = new QVBoxLayout;
    choices->addWidget(line);
    choices->addLayout(model);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(choices);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // A Linux window menu cannot take items of the program, so the About box sits on the
    // dialog's own context menu, below its Close, and on F1.
    auto* closeAction = new QAction("Close", this);
    connect(closeAction, &QAction::triggered, this, &CUpdateDialog::reject);
    auto* separator = new QAction(this);
    separator->setSeparator(true);
    auto* about = new QAction("&About QtxUpdate...", this);
    about->setObjectName("aboutAction");
    about->setShortcut(Qt::Key_F1);
    // With the window context, F1 works whichever control of the dialog has the focus.
    about->setShortcutContext(Qt::WindowShortcut);
    connect(about, &QAction::triggered, this, &CUpdateDialog::ShowAbout);
    addActions({closeAction, separator, about});
    setContextMenuPolicy(Qt::ActionsContextMenu);
}

void CUpdateDialog::StartUpdate() {
    // Set before the call, since a Close or Escape may be handled inside it when a callback runs
    // events.
    updating = true;
    const ProgrammerModel chosen =
        qtx1MButton->isChecked() ? ProgrammerModel::qtx1M : ProgrammerModel::qtxI;
    // The call returns only when the update is over. The third port in the list has index 2 and is
    // passed as 3.
    const UpdateOutcome outcome = tool.Update(
        portList->currentIndex() + 1,
        kUpdateSpeeds[static_cast<std::size_t>(speedList->currentIndex())], chosen, *this);
    // Cleared before the outcome is shown, so the dialog can be closed again from here on.
    updating = false;
    ShowOutcome(outcome);
}

void CUpdateDialog::ShowOutcome(const UpdateOutcome& outcome) {
    QMessageBox box(this);
    box.setWindowTitle("QtxUpdate");
    if (outcome.failure == kUpdateSucceeded) {
        box.setIcon(QMessageBox::Information);
        box.setText(QString::fromStdString(ChecksumText(outcome.checksum)));
    } else {
        const std::string text = MessageText(FailureMessageId(outcome.failure));
        box.setIcon(QMessageBox::Critical);
        box.setText(QString::fromStdString(text));
        // A download failure has two forms: a refused file comes with a detail and is shown
        // openly, while one that fails on the wire has an empty detail and takes the other branch.
        if (outcome.failure == kFailedQtxHexMissing ||
            outcome.failure == kFailedQtx1024HexMissing ||
            (outcome.failure == kFailedDownload && !outcome.detail.empty())) {
            // Where the maker's file belongs, or that it was refused and the box left as it
            // was, is what the user must read, not a detail; on standard error too for
            // whoever started the program from a shell.
            box.setInformativeText(QString::fromStdString(outcome.detail));
            std::fprintf(stderr, "qtxupdate: %s %s\n", text.c_str(), outcome.detail.c_str());
        } else {
            // Puts the reason, such as why the port could not be used, behind the message box's
            // details button; an empty text adds no button.
            box.setDetailedText(QString::fromStdString(outcome.detail));
        }
    }
    box.exec();
}

void CUpdateDialog::ShowAbout() {
    CAboutDialog about(this);
    about.exec();
}

void CUpdateDialog::Begin() {
    // The same progress window serves each run, so the bar is reset before it shows, or it would
    // appear at the last run's position.
    progress->Bar()->setValue(0);
    progress->show();
    // The update holds the event loop's thread, so the window is drawn only if events are run
    // here.
    QApplication::processEvents();
}

// Called from within the running update. Running events repaints the bar, but it also delivers
// user input, which is why closing is guarded.
void CUpdateDialog::MoveBar(int position) {
    progress->Bar()->setValue(position);
    QApplication::processEvents();
}

void CUpdateDialog::End() {
    // Only hidden, not deleted, because the next run shows it again.
    progress->hide();
}

void CUpdateDialog::SetDialogEnabled(bool enabled) {
    setEnabled(enabled);
    // A window inside a disabled dialog may be enabled on its own: the progress is drawn as
    // live while the controls under it take no input.
    progress->setEnabled(true);
}

// Reached from Escape, the Close button and the context menu's Close; during an update it does
// nothing.
void CUpdateDialog::reject() {
    if (!updating)
        QDialog::reject();
}

// Handles a close request from the window manager; ignoring the event keeps the window open until
// the update has ended.
void CUpdateDialog::closeEvent(QCloseEvent* event) {
    if (updating)
        event->ignore();
    else
        QDialog::closeEvent(event);
}

} // namespace qtx
