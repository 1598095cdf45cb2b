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
#include <set>

#include "app/commandrules.h"
#include "ui/commandtable.h"
#include "ui/environmentdlg.h"
#include "ui/operationdialogs.h"
#include "ui/passworddlg.h"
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
    void Start(const char* preset, const char* idCode, int deviceNo,
               const char* otherPreset = nullptr) {
        if (otherPreset)
            StartBox({preset, otherPreset});
        else
            StartBox({preset});
        CModalWatch firstStart(SettingAnswers(idCode, deviceNo));
        app = std::make_unique<CQtxApp>();
        ASSERT_TRUE(app->InitInstance({}));
        frame = app->MainFrame();
        ASSERT_TRUE(frame->Document().linkReady);
        frame->UpdateCommandUI();
    }

    // What the user answers in the initial setting: boxes closed, the password, and the
    // Environment Setting dialog on COM1 at 9600 bit/s with the device and its ID code.
    static std::function<void(QWidget*)> SettingAnswers(const char* idCode, int deviceNo) {
        return [idCode, deviceNo](QWidget* modal) {
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                box->accept();
                return;
            }
            if (auto* password = qobject_cast<CPasswordDlg*>(modal)) {
                // The sample installation's (data/README.md).
                password->findChild<QLineEdit*>("1001")->setText("demo-pass1");
                password->accept();
                return;
            }
            auto* dialog = qobject_cast<CEnvironmentDlg*>(modal);
            ASSERT_NE(dialog, nullptr) << modal->metaObject()->className();
            auto* ports = dialog->findChild<QComboBox*>("1040");
            auto* bauds = dialog->findChild<QComboBox*>("1044");
            ports->setCurrentIndex(ports->findData(1));
            bauds->setCurrentIndex(bauds->findData(9600));
            auto* devices = dialog->findChild<QComboBox*>("1034");
            if (devices->isEnabled())
                devices->setCurrentIndex(devices->findData(deviceNo));
            dialog->findChild<QLineEdit*>("1042")->setText(idCode);
            dialog->accept();
        };
    }

    // Opens the command's dialog and lets act fill it in and press OK; "Error:" boxes are
    // closed, and what act leaves open is cancelled.
    void RunDialog(int command, const std::function<void(COperationDialog&)>& act) {
        bool seen = false;
        // Two watches: a box that the operation shows comes up while OK's is still busy.
        CModalWatch boxes([](QWidget* modal) {
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                ADD_FAILURE() << box->text().toStdString();
                box->accept();
            }
        });
        CModalWatch dialogs([&act, &seen](QWidget* modal) {
            if (auto* dialog = qobject_cast<COperationDialog*>(modal)) {
                seen = true;
                act(*dialog);
                if (dialog->isVisible())
                    dialog->reject();
            }
        });
        frame->Action(command)->trigger();
        QApplication::processEvents();
        EXPECT_TRUE(seen) << command;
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

    // Every enabled command of the menus that has a dialog, by each of its ways; the
    // commands whose dialog came each time.
    std::vector<int> OpenEachWay() {
        std::vector<int> opened;
        for (const CCommandInfo& c : qtx::Commands()) {
            if (qtx::DialogOf(c) == 0 || c.menu == MenuGroup::None)
                continue;
            if (c.id == cmd::EnvironmentSetting)
                continue; // below: its OK runs the initial setting again
            QAction* action = frame->Action(c.id);
            EXPECT_NE(action, nullptr) << c.id;
            if (!action || !action->isEnabled())
                continue; // the device has no such operation
            const QString dialog = QString::number(qtx::DialogOf(c));
            bool each = DialogOf([action] { action->trigger(); }) == dialog;
            EXPECT_TRUE(each) << "menu " << c.text;
            if (*c.key) {
                EXPECT_TRUE(MakeActive(frame));
                const QKeySequence key(QString::fromLatin1(c.key));
                const bool byKey =
                    DialogOf([this, key] { QTest::keySequence(frame, key); }) == dialog;
                EXPECT_TRUE(byKey) << "key " << c.key;
                each = each && byKey;
            }
            if (const int tool = ToolButtonOf(c.id)) {
                auto* button = qobject_cast<QToolButton*>(
                    frame->MainToolBar()->widgetForAction(frame->Action(tool)));
                EXPECT_NE(button, nullptr) << tool;
                const bool byButton = button && DialogOf([button] { button->click(); }) == dialog;
                EXPECT_TRUE(byButton) << "tool button " << tool;
                each = each && byButton;
            }
            if (each)
                opened.push_back(c.id);
        }
        return opened;
    }

    std::unique_ptr<CQtxApp> app;
    CMainFrame* frame = nullptr;
};

TEST_F(CommandRoutes, EveryMenuItemKeyAndToolButtonOpensItsDialog) {
    // Of the samples, these together offer every command of the table.
    const struct {
        const char* preset;
        const char* idCode;
        int deviceNo;
    } samples[] = {{"kx100.sim", "1234567", 1},
                   {"kx120b.sim", "", 2},
                   {"kx250a.sim", "12345678", 1},
                   {"kx500w.sim", "", 2}};
    std::set<int> opened;
    for (const auto& sample : samples) {
        SCOPED_TRACE(sample.preset);
        // Each a first start again.
        app.reset();
        CProfileStore::Release();
        std::filesystem::remove(configHome / "qtxstudio.ini");
        Start(sample.preset, sample.idCode, sample.deviceNo);
        if (HasFatalFailure())
            return;
        for (int c : OpenEachWay())
            opened.insert(c);
    }
    for (const CCommandInfo& c : qtx::Commands()) {
        if (qtx::DialogOf(c) != 0 && c.menu != MenuGroup::None && c.id != cmd::EnvironmentSetting) {
            EXPECT_TRUE(opened.count(c.id)) << "no sample opened " << c.text;
        }
    }
    EXPECT_EQ(DialogOf([this] { frame->Action(cmd::EnvironmentSetting)->trigger(); }), "144");
    EXPECT_EQ(DialogOf([this] { frame->Action(cmd::ToolEnvironment)->trigger(); }), "144");
}

TEST_F(CommandRoutes, EachRangeDialogsOkRunsItsOperationOnTheBox) {
    Start("kx100.sim", "1234567", 1);
    for (const RangeDialogSpec& spec : RangeDialogs()) {
        if (!frame->Action(spec.command)->isEnabled() || spec.command == cmd::DumpRange)
            continue;
        const std::size_t before = Requests().size();
        // Return presses OK with the texts the device's reset gave the fields.
        RunDialog(spec.command, [](COperationDialog& dialog) {
            QTest::keyClick(&dialog, Qt::Key_Return);
            EXPECT_FALSE(dialog.isVisible()) << "closed on success";
        });
        EXPECT_GT(Requests().size(), before) << spec.caption << " sent nothing";
    }
}

TEST_F(CommandRoutes, AnEnvironmentChangeGivesTheDialogsTheNewDevicesTexts) {
    Start("kx100.sim", "1234567", 1, "kx120b.sim");
    const auto type = [](COperationDialog& dialog, int id, const char* text) {
        dialog.Edit(id)->selectAll();
        QTest::keyClicks(dialog.Edit(id), text);
    };
    RunDialog(cmd::Read, [&](COperationDialog& dialog) {
        type(dialog, 1025, "000400");
        type(dialog, 1026, "0007FF");
        QTest::keyClick(&dialog, Qt::Key_Return);
    });
    RunDialog(cmd::RamFill, [&](COperationDialog& dialog) {
        type(dialog, 1026, "00000F");
        type(dialog, 1027, "12");
        QTest::keyClick(&dialog, Qt::Key_Return);
    });
    RunDialog(cmd::Read, [](COperationDialog& dialog) {
        EXPECT_EQ(dialog.Edit(1025)->text(), "000400") << "typed in the last opening";
        EXPECT_EQ(dialog.Edit(1026)->text(), "0007FF");
    });

    {
        // KX-120B of the same unit, after its password.
        CModalWatch setting(SettingAnswers("", 2));
        frame->Action(cmd::EnvironmentSetting)->trigger();
        QApplication::processEvents();
    }
    ASSERT_EQ(frame->Document().device.deviceNo, 2);
    RunDialog(cmd::Read, [](COperationDialog& dialog) {
        EXPECT_EQ(dialog.Edit(1025)->text(), "000000") << "KX-120B's range";
        EXPECT_EQ(dialog.Edit(1026)->text(), "01FFFF");
    });
    RunDialog(cmd::RamFill, [](COperationDialog& dialog) {
        EXPECT_EQ(dialog.Edit(1026)->text(), "000000");
        EXPECT_EQ(dialog.Edit(1027)->text(), "FF") << "its 8-bit cells' fill value";
    });
}

} // namespace
} // namespace qtx::test
