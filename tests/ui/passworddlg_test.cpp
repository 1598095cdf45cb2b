// Tests of the Password dialog and the other dialog hooks.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "devinfo/environment.h"
#include "report/results.h"
#include "ui/environmentdlg.h"
#include "ui/passworddlg.h"
#include "ui/qtdialogport.h"
#include "uifixture.h"

namespace qtx::test {
namespace {

// The sample installation's password (data/README.md).
constexpr const char* kSamplePassword = "demo-pass1";

class DialogHooks : public UiOnEmulator {
protected:
    // KX-120B asks for the password before its setting goes to the box.
    void ConnectKx120b() {
        // The box holds two devices; the call below connects to number 0x02, and the environment
        // further down names the same number.
        StartBox({"kx100.sim", "kx120b.sim"});
        Connect(0x02);
        CreateMainFrame();
        port.SetMainWindow(main.get());
        doc->linkReady = true;
        Environment().commPort = 1;
        Environment().baudRate = 9600;
        Environment().deviceNo = 0x02;
    }

    CQtDialogPort dialogs{port};
};

// The dialog leaves the decision to the callback, which here also records each text it is asked
// about.
TEST_F(DialogHooks, ThePasswordIsMaskedAndOnlyTheAcceptedTextCloses) {
    std::vector<std::string> checked;
    CPasswordDlg dialog([&](const std::string& text) {
        checked.push_back(text);
        return text == "right";
    });
    auto* edit = dialog.findChild<QLineEdit*>("1001");
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
    EXPECT_EQ(dialog.findChild<QLabel*>()->text(), "Password(&P):");
    dialog.show();
    QTest::keyClicks(edit, "wrong");
    QTest::keyClick(edit, Qt::Key_Return); // OK is the default button
    EXPECT_TRUE(dialog.isVisible());
    // The refused text stays in the field but selected, so the next keys replace it and the second
    // try is "right" and not "wrongright".
    EXPECT_EQ(edit->selectedText(), "wrong"); // typing again replaces it
    QTest::keyClicks(edit, "right");
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // One check for each Return, in order; a check on every key press would give more entries.
    EXPECT_EQ(checked, (std::vector<std::string>{"wrong", "right"}));
    EXPECT_EQ(edit->text(), ""); // nothing of it stays in the widget
}

// One wrong try comes before the right one, to show that a refusal neither ends the setting nor
// starts it over.
TEST_F(DialogHooks, TheInitialSettingGoesOnAfterTheConfiguredPassword) {
    ConnectKx120b();
    int environmentDialogs = 0;
    int tries = 0;
    bool stayedOpen = false;
    // A lasting watch is used because several dialogs come up during the one call below, first the
    // environment and then the password.
    CModalWatch watch([&](QWidget* modal) {
        if (auto* environment = qobject_cast<CEnvironmentDlg*>(modal)) {
            ++environmentDialogs;
            environment->findChild<QPushButton*>("1")->click();
        } else if (auto* password = qobject_cast<CPasswordDlg*>(modal)) {
            // The count is 1 when the password dialog is met the second time, that is, after the
            // wrong text was refused.
            if (tries == 1)
                stayedOpen = password->isVisible();
            // The count is compared before it is raised: 0 enters the wrong text, 1 the sample
            // password, which leaves it at 2.
            password->findChild<QLineEdit*>("1001")->setText(tries++ == 0 ? "wrong"
                                                                          : kSamplePassword);
            password->findChild<QPushButton*>("1")->click();
        }
    });
    const int mcuSets = CountRequests("30");
    EXPECT_TRUE(doc->InitialSetting(true, false)) << std::hex << doc->link.result;
    // A single environment dialog shows that the wrong password did not send the user back to the
    // start.
    EXPECT_EQ(environmentDialogs, 1);
    EXPECT_EQ(tries, 2);
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(doc->device.deviceName, "KX-120B");
    // Exactly one "30" request more than before: the refused try sent none.
    EXPECT_EQ(CountRequests("30"), mcuSets + 1);
}

TEST_F(DialogHooks, ACancelledPasswordEndsTheInitialSettingWithItsCode) {
    ConnectKx120b();
    CModalWatch watch([&](QWidget* modal) {
        if (auto* environment = qobject_cast<CEnvironmentDlg*>(modal))
            environment->accept();
        else if (auto* password = qobject_cast<CPasswordDlg*>(modal))
            password->findChild<QPushButton*>("2")->click();
    });
    const int mcuSets = CountRequests("30");
    EXPECT_FALSE(doc->InitialSetting(true, false));
    // The cancel leaves its own result code in the link, different from the forced end of a
    // cancelled environment dialog.
    EXPECT_EQ(doc->link.result, 0xF00400u);
    // The password is asked first, so with the dialog cancelled no "30" request goes out.
    EXPECT_EQ(CountRequests("30"), mcuSets);
}

TEST_F(DialogHooks, ACancelledEnvironmentSettingLeavesTheDocumentsDevice) {
    ConnectKx120b();
    CModalWatch watch([&](QWidget* modal) {
        if (auto* environment = qobject_cast<CEnvironmentDlg*>(modal)) {
            // Another device is picked before the cancel, so the test would notice if the choice
            // reached the document without OK.
            environment->findChild<QComboBox*>("1034")->setCurrentIndex(0); // KX-100
            environment->reject();
        }
    });
    EXPECT_FALSE(doc->InitialSetting(true, false));
    EXPECT_EQ(doc->link.result, kResultForcedEnd);
    EXPECT_EQ(doc->device.deviceName, "KX-120B");
}

} // namespace
} // namespace qtx::test
