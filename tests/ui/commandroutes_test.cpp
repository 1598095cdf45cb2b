// Every command of the table that has a dialog, reached by its menu item, its key and its
// tool-bar button in qtxstudio as it starts against the emulated box.
#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QToolBar>
#include <QToolButton>

#include "device/commandrules.h"
#include "ui/commandtable.h"
#include "ui/environmentdlg.h"
#include "ui/operationdialogs.h"
#include "ui/qtxapp.h"
#include "uifixture.h"

namespace qtx::test {
namespace {

class CommandRoutes : public UiOnEmulator {
protected:
    ~CommandRoutes() override { app.reset(); }

    // A first start, as a user goes through it: no profile, so no port (its error is
    // closed), then the Environment Setting dialog on COM1 at 9600 bit/s, and once the box
    // answers, the dialog again for the device with the ID code the box wants.
    void Start(const char* preset, const char* idCode) {
        StartBox({preset});
        CModalWatch firstStart([idCode](QWidget* modal) {
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                box->accept();
                return;
            }
            auto* dialog = qobject_cast<CEnvironmentDlg*>(modal);
            ASSERT_NE(dialog, nullptr) << modal->metaObject()->className();
            auto* ports = dialog->findChild<QComboBox*>("1040");
            auto* bauds = dialog->findChild<QComboBox*>("1044");
            ports->setCurrentIndex(ports->findData(1));
            bauds->setCurrentIndex(bauds->findData(9600));
            if (*idCode)
                dialog->findChild<QLineEdit*>("1042")->setText(idCode);
            dialog->accept();
        });
        app = std::make_unique<CQtxApp>();
        ASSERT_TRUE(app->InitInstance({}));
        frame = app->MainFrame();
        ASSERT_TRUE(frame->Document().linkReady);
        frame->UpdateCommandUI();
    }

    // The object name of the modal dialog that the route brings up (cancelled at once);
    // empty when none comes.
    QString DialogOf(const std::function<void()>& route) {
        QString shown;
        CModalWatch watch([&shown](QWidget* modal) {
            if (shown.isEmpty())
                shown = modal->objectName();
            static_cast<QDialog*>(modal)->reject();
        });
        route();
        QApplication::processEvents();
        return shown;
    }

    std::unique_ptr<CQtxApp> app;
    CMainFrame* frame = nullptr;
};

TEST_F(CommandRoutes, EveryMenuItemKeyAndToolButtonOpensItsDialog) {
    Start("kx100.sim", "1234567");
    std::vector<int> opened;
    for (const CCommandInfo& c : qtx::Commands()) {
        if (c.dialog == 0 || c.menu == MenuGroup::None)
            continue;
        if (c.id == cmd::EnvironmentSetting)
            continue; // below: its OK runs the initial setting again
        QAction* action = frame->Action(c.id);
        ASSERT_NE(action, nullptr) << c.id;
        if (!action->isEnabled())
            continue; // the device has no such operation
        const QString dialog = QString::number(c.dialog);
        EXPECT_EQ(DialogOf([action] { action->trigger(); }), dialog) << "menu " << c.text;
        if (*c.key) {
            ASSERT_TRUE(MakeActive(frame));
            EXPECT_EQ(DialogOf([this, &c] {
                          QTest::keySequence(frame, QKeySequence(QString::fromLatin1(c.key)));
                      }),
                      dialog)
                << "key " << c.key;
        }
        if (const int tool = ToolButtonOf(c.id)) {
            auto* button = qobject_cast<QToolButton*>(
                frame->MainToolBar()->widgetForAction(frame->Action(tool)));
            ASSERT_NE(button, nullptr) << tool;
            EXPECT_EQ(DialogOf([button] { button->click(); }), dialog) << "tool button " << tool;
        }
        opened.push_back(c.id);
    }
    // What KX-100 offers: every device, macro and RAM command but the boot area's.
    for (int c :
         {cmd::Download, cmd::Upload, cmd::Erase, cmd::Blank, cmd::Read, cmd::Program, cmd::Verify,
          cmd::BlockSet, cmd::MacroBPV, cmd::MacroEPV, cmd::RamChecksum, cmd::RamFill, cmd::RamMove,
          cmd::RamClear, cmd::RamExchange, cmd::DumpRange, cmd::About})
        EXPECT_NE(std::find(opened.begin(), opened.end(), c), opened.end()) << c;
    EXPECT_EQ(DialogOf([this] { frame->Action(cmd::EnvironmentSetting)->trigger(); }), "144");
    EXPECT_EQ(DialogOf([this] { frame->Action(cmd::ToolEnvironment)->trigger(); }), "144");
}

TEST_F(CommandRoutes, EachRangeDialogsOkRunsItsOperationOnTheBox) {
    Start("kx100.sim", "1234567");
    for (const RangeDialogSpec& spec : RangeDialogs()) {
        QAction* action = frame->Action(spec.command);
        if (!action->isEnabled() || spec.command == cmd::DumpRange)
            continue;
        const std::size_t before = Requests().size();
        QString left;
        // Two watches: a box that the operation shows comes up while OK's is still busy.
        CModalWatch boxes([&left](QWidget* modal) {
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                left = box->text();
                box->accept();
            }
        });
        CModalWatch dialogs([](QWidget* modal) {
            if (auto* dialog = qobject_cast<COperationDialog*>(modal)) {
                // Return presses OK with the texts the device's reset gave the fields.
                QTest::keyClick(dialog, Qt::Key_Return);
                if (dialog->isVisible())
                    dialog->reject();
            }
        });
        action->trigger();
        QApplication::processEvents();
        EXPECT_EQ(left, "") << spec.caption;
        EXPECT_GT(Requests().size(), before) << spec.caption << " sent nothing";
    }
}

} // namespace
} // namespace qtx::test
