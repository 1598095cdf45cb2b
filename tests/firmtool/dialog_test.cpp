// Tests of the firmware-update dialog on real widgets.
#include "updatefixture.h"

#include "firmtool/dialogs/aboutdialog.h"
#include "firmtool/dialogs/progressdialog.h"
#include "firmtool/dialogs/updatedialog.h"
#include "sim/simserver.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

// Texts in test messages.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace qtx::test {
namespace {

// Saves a picture of the widget into $QTX_SNAPSHOT_DIR, when that is set, for a look.
void Snapshot(QWidget* widget, const char* name) {
    // An unset variable and an empty one both give an empty string here, so an ordinary run takes
    // no pictures.
    const QString folder = qEnvironmentVariable("QTX_SNAPSHOT_DIR");
    if (!folder.isEmpty())
        widget->grab().save(QDir(folder).filePath(QString(name) + ".png"));
}

// Runs act on the next modal dialog from inside its own event loop.
void OnNextModal(std::function<void(QDialog*)> act) {
    // A modal dialog blocks its caller in a nested event loop, so the action must be armed before
    // the code that opens the dialog. The timer fires inside that loop every 5 ms until it finds
    // the dialog.
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        // A modal widget of another kind, or one not yet on screen, is left alone and looked at
        // again on the next tick.
        if (!dialog || !dialog->isVisible())
            return;
        // The timer stops before act runs, because act may process events itself and a further
        // tick would run it a second time. It is deleted later rather than at once, since this
        // lambda belongs to a connection of the timer that is still emitting.
        timer->stop();
        timer->deleteLater();
        act(dialog);
    });
    timer->start();
}

struct ShownMessage {
    QString caption, text, detail, informative;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    bool shown = false;
};

// Reads the next message box and closes it.
void AnswerNextMessage(ShownMessage& message, const char* snapshot = nullptr) {
    // The message is held by reference and filled later, so the caller's variable must live until
    // the box has closed.
    OnNextModal([&message, snapshot](QDialog* dialog) {
        auto* box = qobject_cast<QMessageBox*>(dialog);
        // A dialog that is no message box leaves the message untouched with shown still false, yet
        // it is accepted below so that its event loop ends and the test goes on to report it.
        if (box) {
            message = {box->windowTitle(),     box->text(), box->detailedText(),
                       box->informativeText(), box->icon(), true};
            if (snapshot)
                Snapshot(box, snapshot);
        }
        dialog->accept();
    });
}

// Opens addresses for the test instead of a browser.
class CUrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    // QDesktopServices finds this slot by its name as a string, so the class needs Q_OBJECT and
    // the moc include at the end of the file, and a renamed slot would break the test without a
    // compile error.
    void Open(const QUrl& url) { opened << url; }
};

// The main dialog against the emulated box on port 1, with the sample firmware in the
// program folder and the test clock.
class UpdateDialog : public ::testing::Test {
protected:
    // The body runs after all members are built, so the dialog is complete here. It is shown
    // because the tests send it real mouse and key events.
    UpdateDialog() { dialog.show(); }

    // The box answers F/W program with 12 of the 30 bytes the step waits for.
    static std::vector<UpdateStep> ShortFirmProgramWait() {
        std::vector<UpdateStep> steps = DefaultUpdateSteps();
        // Index 4 is the F/W program step, whose normal wait is 15000 ms. The missing 18 bytes let
        // the wait run out in each successful update, so it is cut to 300 ms; the 12 bytes that
        // came still carry the status.
        steps[4].timeoutMs = 300;
        return steps;
    }

    void CopySample(const char* name) {
        // Without an overwrite option copy_file throws when the target exists, so a test that
        // copies the same sample twice has to empty the folder in between.
        std::filesystem::copy_file(std::filesystem::path(QTX_DATA_DIR) / name, folder / name);
    }

    // The order matters: Open creates the line whose path goes into QTX_COM1, and the variable has
    // to be set before OK is pressed, as port 1 is looked up through it.
    bool StartBox(sim::Model model) {
        sim::CBoxConfig config;
        config.model = model;
        config.resetSilenceMs = 0; // the test clock skips the host's pauses
        config.restartDelayMs = 0;
        server = std::make_unique<sim::CSimServer>(config);
        std::string error;
        if (!server->Open(error))
            return false;
        // Assigning the new object directly would build it first and destroy the old one
        // afterwards, and the old one's restore would then wipe out the path just set.
        port1.reset(); // restores the variable before it is set again
        port1 = std::make_unique<CScopedEnv>("QTX_COM1", server->SlavePath().c_str());
        return server->Start();
    }

    template <class T> T* Child(const char* name) { return dialog.findChild<T*>(name); }

    // The reader is armed before the click because the click returns only after the update has run
    // and its message box has been closed. That is why the message can be checked on the next
    // line.
    ShownMessage PressOk(const char* snapshot = nullptr) {
        ShownMessage message;
        AnswerNextMessage(message, snapshot);
        QTest::mouseClick(Child<QPushButton>("okButton"), Qt::LeftButton);
        EXPECT_TRUE(message.shown);
        EXPECT_EQ(message.caption, "QtxUpdate");
        return message;
    }

    // The order of these members counts. The folder exists before the variable that names it, the
    // clock before its installation, and the tool before the dialog that refers to it; destruction
    // runs the other way, so the dialog goes first.
    CTempDir folder;
    CScopedEnv programFolder{"QTX_PROGRAM_DIR", folder.Path().c_str()};
    CTestClock clock;
    CScopedClock installedClock{clock};
    std::unique_ptr<sim::CSimServer> server;
    std::unique_ptr<CScopedEnv> port1;
    CUpdateTool tool{ShortFirmProgramWait()};
    CUpdateDialog dialog{tool};
};

TEST_F(UpdateDialog, OpensWithItsDefaults) {
    EXPECT_EQ(dialog.windowTitle(), "QtxUpdate");
    EXPECT_FALSE(dialog.windowIcon().pixmap(32, 32).isNull()); // compiled in
    auto* ports = Child<QComboBox>("portList");
    auto* speeds = Child<QComboBox>("speedList");
    QStringList portItems, speedItems;
    for (int i = 0; i < ports->count(); ++i)
        portItems << ports->itemText(i);
    for (int i = 0; i < speeds->count(); ++i)
        speedItems << speeds->itemText(i);
    EXPECT_EQ(portItems, (QStringList{"COM1", "COM2", "COM3", "COM4"}));
    EXPECT_EQ(speedItems,
              (QStringList{"9600bps", "19200bps", "38400bps", "57600bps", "115200bps"}));
    EXPECT_EQ(ports->currentText(), "COM1");
    EXPECT_EQ(speeds->currentText(), "9600bps");
    EXPECT_TRUE(Child<QRadioButton>("qtxButton")->isChecked());
    EXPECT_FALSE(Child<QRadioButton>("qtx1MButton")->isChecked());
    EXPECT_EQ(Child<QPushButton>("closeButton")->text(), "Close");
    Snapshot(&dialog, "qtxupdate-main");
    // The progress window exists before any update has run, so its range can be checked and a
    // sample value of 42 drawn for the picture without a box.
    CUpdateProgressDialog* progress = dialog.ProgressDialog();
    EXPECT_EQ(progress->windowTitle(), "F/W is programming progression");
    EXPECT_EQ(progress->Bar()->minimum(), 0);
    EXPECT_EQ(progress->Bar()->maximum(), 100);
    progress->Bar()->setValue(42);
    progress->show();
    Snapshot(progress, "qtxupdate-progress");
    progress->hide();

    // the model chosen last is the one a new dialog starts with
    tool.model = ProgrammerModel::qtx1M;
    // Both dialogs share one tool, and the model travels through it: the second dialog reads it
    // when it is built.
    CUpdateDialog again{tool};
    EXPECT_TRUE(again.findChild<QRadioButton*>("qtx1MButton")->isChecked());
}

TEST_F(UpdateDialog, UpdatesTheBoxOfEachModel) {
    struct Case {
        sim::Model model;
        const char* radio;
        const char* file;
        const char* message;
        const char* version; // of the file, in its second line
    };
    for (const Case& c :
         {Case{sim::Model::qtxI, "qtxButton", "QTX.HEX", "Check sum : D42BH", "4.20.10"},
          Case{sim::Model::qtx1M, "qtx1MButton", "QTX1024.HEX", "Check sum : 0603H", "4.A0.10"}}) {
        SCOPED_TRACE(c.file);
        // The folder is emptied and made again under the same path, so QTX_PROGRAM_DIR stays valid
        // and the copies below meet no existing file.
        std::filesystem::remove_all(folder.Path());
        std::filesystem::create_directory(folder.Path());
        // Both files are needed whichever model is chosen: with QTX.HEX alone, the default model's
        // update already stops at the missing QTX1024.HEX.
        CopySample("QTX.HEX");
        CopySample("QTX1024.HEX");
        ASSERT_TRUE(StartBox(c.model));
        // Index 4 is 115200bps, the last entry of the list.
        Child<QComboBox>("speedList")->setCurrentIndex(4);
        Child<QRadioButton>(c.radio)->setChecked(true);
        // While the bar moves, the dialog under it is disabled and the progress window not.
        int liveMoves = 0, greyMoves = 0;
        // The lambda refers to counters of this pass while the bar outlives it, so the connection
        // has to be cut before the pass ends.
        const QMetaObject::Connection moves =
            QObject::connect(dialog.ProgressDialog()->Bar(), &QProgressBar::valueChanged, [&] {
                const bool live = !dialog.isEnabled() && dialog.ProgressDialog()->isEnabled();
                ++(live ? liveMoves : greyMoves);
            });

        const ShownMessage message = PressOk();
        QObject::disconnect(moves);
        EXPECT_GT(liveMoves, 0);
        EXPECT_EQ(greyMoves, 0);
        EXPECT_EQ(message.text, c.message);
        EXPECT_EQ(message.icon, QMessageBox::Information);
        // The two samples carry different versions, so this shows that the file of the chosen
        // model reached the box and not the other one.
        EXPECT_EQ(server->Access([](sim::CSimBox& box) { return box.Version(); }), c.version);
        EXPECT_EQ(dialog.ProgressDialog()->Bar()->value(), 100);
        EXPECT_FALSE(dialog.ProgressDialog()->isVisible());
        EXPECT_TRUE(dialog.isEnabled());
        ASSERT_NE(tool.Port(), nullptr);
        EXPECT_FALSE(tool.Port()->IsOpen());
        // These are the pauses after Firm Reset and after the speed switch, recorded by the test
        // clock. The list is cleared afterwards because the next model's run uses the same clock.
        EXPECT_EQ(clock.sleeps, (std::vector<std::uint32_t>{5000, 30}));
        clock.sleeps.clear();
        server.reset();
    }
}

TEST_F(UpdateDialog, FailuresNameTheirStepAndLeaveTheDialogUsable) {
    CopySample("QTX.HEX");
    ShownMessage missing = PressOk("qtxupdate-missing-file");
    EXPECT_EQ(missing.text, "\"QTX1024.HEX\" not found.");
    EXPECT_TRUE(missing.informative.startsWith("The program folder is " +
                                               QString::fromStdString(folder.Path().string()) +
                                               ", named by QTX_PROGRAM_DIR."))
        << missing.informative.toStdString();
    EXPECT_EQ(missing.icon, QMessageBox::Critical);
    EXPECT_EQ(tool.Port(), nullptr); // no port touched

    CopySample("QTX1024.HEX");
    ASSERT_TRUE(StartBox(sim::Model::qtxI));
    {
        // The holder goes out of scope at the end of this block and frees the port, which the next
        // press of OK needs to get as far as RAM Clear.
        CSerialPort holder; // another program has the port
        ASSERT_TRUE(holder.Open(1));
        ShownMessage held;
        AnswerNextMessage(held, "qtxupdate-port-message");
        QTest::mouseClick(Child<QPushButton>("okButton"), Qt::LeftButton);
        EXPECT_EQ(held.text, "Opening of a port or setting is failed.");
        EXPECT_TRUE(held.detail.startsWith(QString::fromStdString(server->SlavePath() + ": ")))
            << held.detail.toStdString();
    }
    EXPECT_EQ(server->Access([](sim::CSimBox& box) { return box.Requests().size(); }), 0u);

    // 0x27 is the RAM Clear request, and a status starting with 04 instead of 00 makes that step
    // fail. The count for 0x90 below shows that no Download followed it.
    server->Access([](sim::CSimBox& box) { box.Faults().status[0x27] = 0x0400; });
    const ShownMessage refused = PressOk();
    EXPECT_EQ(refused.text, "RAM clear command is failed.");
    EXPECT_EQ(refused.icon, QMessageBox::Critical);
    EXPECT_FALSE(dialog.ProgressDialog()->isVisible());
    EXPECT_TRUE(dialog.isEnabled());
    EXPECT_FALSE(tool.Port()->IsOpen());
    EXPECT_EQ(server->Access([](sim::CSimBox& box) { return box.RequestCount(0x90); }), 0);
}

TEST_F(UpdateDialog, ADamagedFirmwareFileLeavesTheBoxAsItWas) {
    CopySample("QTX1024.HEX");
    std::ifstream sample(std::filesystem::path(QTX_DATA_DIR) / "QTX.HEX", std::ios::binary);
    std::string text{std::istreambuf_iterator<char>(sample), {}};
    // The second record starts with its colon one place after the line feed, so place 5 is the
    // second of its four address digits. Flipping the lowest bit turns a 0 into a 1, for example,
    // and the record's checksum no longer fits.
    text[text.find('\n') + 5] ^= 1; // one digit of the second record changed
    folder.Write("QTX.HEX", text);
    ASSERT_TRUE(StartBox(sim::Model::qtxI));
    const std::string version = server->Access([](sim::CSimBox& box) { return box.Version(); });

    const ShownMessage refused = PressOk("qtxupdate-damaged-file");
    EXPECT_EQ(refused.text, "Download command is failed.");
    EXPECT_EQ(refused.icon, QMessageBox::Critical);
    EXPECT_TRUE(refused.informative.contains("line 2 is not a sound Intel HEX record"))
        << refused.informative.toStdString();
    // Not even Firm Reset was sent, so the box goes on with the firmware it had. The port had been
    // opened by then, and the last check sees it closed again.
    EXPECT_EQ(server->Access([](sim::CSimBox& box) { return box.Requests().size(); }), 0u);
    EXPECT_EQ(server->Access([](sim::CSimBox& box) { return box.Version(); }), version);
    EXPECT_TRUE(dialog.isEnabled());
    EXPECT_FALSE(tool.Port()->IsOpen());
}

TEST_F(UpdateDialog, AboutBoxOpensTheProductAddress) {
    QList<QAction*> actions = dialog.actions();
    ASSERT_EQ(actions.size(), 3);
    EXPECT_TRUE(actions[1]->isSeparator());
    EXPECT_EQ(actions[2]->text(), "&About QtxUpdate...");
    EXPECT_EQ(actions[2]->shortcut(), QKeySequence(Qt::Key_F1));

    CUrlCatcher catcher;
    // Qt does not own the handler, so it is unset below before the catcher goes out of scope.
    QDesktopServices::setUrlHandler("https", &catcher, "Open");
    bool seen = false;
    OnNextModal([&](QDialog* about) {
        seen = true;
        EXPECT_EQ(about->windowTitle(), "About QtxUpdate");
        QStringList texts;
        for (QLabel* label : about->findChildren<QLabel*>())
            texts << label->text();
        EXPECT_TRUE(texts.contains("QtxUpdate Version 1.00.01"));
        auto* link = about->findChild<CHyperlink*>("hyperlink");
        ASSERT_NE(link, nullptr);
        EXPECT_EQ(link->text(), kProductAddress);
        EXPECT_TRUE(link->font().underline());
        EXPECT_EQ(link->font().family(), about->font().family());
        EXPECT_EQ(link->palette().color(QPalette::WindowText), QColor(0x00, 0x00, 0xFF));
        EXPECT_FALSE(link->autoFillBackground());
        EXPECT_EQ(link->cursor().shape(), Qt::PointingHandCursor);
        Snapshot(about, "qtxupdate-about");
        // The click has to open the address exactly once, and the colour then changes from the
        // blue checked above to the purple of a visited link.
        QTest::mouseClick(link, Qt::LeftButton);
        EXPECT_EQ(catcher.opened, (QList<QUrl>{QUrl(kProductAddress)}));
        EXPECT_EQ(link->palette().color(QPalette::WindowText), QColor(0x80, 0x00, 0x80));
        Snapshot(about, "qtxupdate-about-visited");
        about->accept();
    });
    // A shortcut of a window works while that window is active, so the key must wait for
    // activation. The key click returns after the About box has closed, which lets seen be checked
    // directly.
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    QTest::keyClick(&dialog, Qt::Key_F1);
    QDesktopServices::unsetUrlHandler("https");
    EXPECT_TRUE(seen);
}

} // namespace
} // namespace qtx::test

#include "dialog_test.moc"
