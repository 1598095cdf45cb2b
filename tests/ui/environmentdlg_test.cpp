// Tests of the Environment Setting dialog.
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <fstream>
#include <sys/stat.h>

#include "devinfo/environment.h"
#include "platform/inifile.h"
#include "support/frames.h"
#include "ui/environmentdlg.h"
#include "uifixture.h"

namespace qtx::test {
namespace {

// Checks the Environment Setting dialog by building it directly, working its controls and reading
// back three places: the dialog's form, the global Environment() and the profile file on disk.
// Controls are found by their numeric ids, which serve as object names. Environment() and the
// profile store are shared by the whole program, so a test puts its starting values there before
// it calls Open, which reads them while the dialog is built. Message boxes and file dialogs block
// their caller, so their handlers are set up before the step that raises them.
class EnvironmentDialog : public UiOnEmulator {
protected:
    // Environment() outlives a single test, so it is reset here; otherwise a port, sound or device
    // set by an earlier test would carry over.
    EnvironmentDialog() { Environment() = CEnvironment{}; }

    // The dialog on a unit of the tables, as the initial setting opens it; the environment
    // names the device to select.
    std::unique_ptr<CEnvironmentDlg> Open(std::uint8_t unit, std::uint8_t deviceNo,
                                          bool linkReady = true) {
        CMcuInfo record;
        SelectUnit(record, false, unit);
        record.unitNo = unit; // the box's unit, also when the tables do not know it
        // The device number travels through the environment and not through the record, so Open
        // overwrites whatever number a test has put there.
        Environment().deviceNo = deviceNo;
        return std::make_unique<CEnvironmentDlg>(record, docDevice, linkReady, false);
    }
    // Looks a control up by id and widget type together. A miss is recorded as a failure and null
    // is returned, and callers use the pointer at once, so the id must exist and W must match the
    // control's class.
    template <class W = QWidget> static W* Get(QWidget& dialog, int id) {
        W* found = dialog.findChild<W*>(QString::number(id));
        EXPECT_NE(found, nullptr) << id;
        return found;
    }
    static bool Usable(QWidget& dialog, int id) { return Get(dialog, id)->isEnabled(); }
    static QLineEdit* IdEdit(QWidget& dialog) { return Get<QLineEdit>(dialog, 1042); }
    // Opens the profile file anew at each call, so the result is what has reached the disk and not
    // what the dialog or the store holds in memory. A key that is not there reads as "-".
    std::string Profile(const char* section, const char* key) {
        return CIniFile(CProfileStore::Instance().ProfileFile()).ReadString(section, key, "-");
    }

    // Stands for the device of the open document. It stays in its default state unless a test
    // fills it before Open.
    CMcuInfo docDevice;
};

TEST_F(EnvironmentDialog, HasTheCaptionTabsAndFrameControls) {
    auto dialog = Open(0x12, 0x01);
    EXPECT_EQ(dialog->windowTitle(), "QTX-I Environment Setting");
    auto* tabs = Get<QTabWidget>(*dialog, 1093);
    const QStringList texts{"Use Device", "Host Comm.", "ID Collasion", "ROM Protect Setting",
                            "Sound Setting"};
    ASSERT_EQ(tabs->count(), texts.size());
    for (int i = 0; i < tabs->count(); ++i)
        EXPECT_EQ(tabs->tabText(i), texts[i]);
    EXPECT_EQ(tabs->currentIndex(), CEnvironmentDlg::UseDevice);
    EXPECT_EQ(Get<QCheckBox>(*dialog, 1043)->text(), "Do not display this dialog at start(&N)");
    EXPECT_EQ(Get<QLabel>(*dialog, 1070)->text(), "Store environment setting(&E):");
    EXPECT_EQ(Get<QPushButton>(*dialog, 1049)->text(), "Save(&V)...");
    EXPECT_EQ(Get<QLabel>(*dialog, 1000)->text(), "KX-12 flash adapter (8/16-bit)");
    auto* ports = Get<QComboBox>(*dialog, 1040);
    ASSERT_EQ(ports->count(), 9);
    EXPECT_EQ(ports->itemText(8), "COM9");
    // The item data is the port number itself, one more than the index, so index 8 carries 9.
    EXPECT_EQ(ports->itemData(8).toInt(), 9);
    // The variable is read while a dialog is built, so a second dialog is opened to see it. Index
    // 2 is COM3.
    CScopedEnv com3("QTX_COM3", "/dev/ttyUSB7");
    auto again = Open(0x12, 0x01);
    EXPECT_EQ(Get<QComboBox>(*again, 1040)->itemData(2, Qt::ToolTipRole).toString(),
              "/dev/ttyUSB7");
    auto* bauds = Get<QComboBox>(*dialog, 1044);
    ASSERT_EQ(bauds->count(), 6);
    EXPECT_EQ(bauds->itemText(5), "230400bps");
    // The item data is the plain number, free of the "bps" that the text carries.
    EXPECT_EQ(bauds->itemData(5).toInt(), 230400);
}

// Without a link the dialog opens on the Host Comm. page, and the device controls are disabled. OK
// then passes the port and the baud rate to Environment() for this run but leaves the profile file
// alone.
TEST_F(EnvironmentDialog, WithoutTheLinkOnlyTheLineAndTheSoundsCountAndOkSavesNothing) {
    Environment().commPort = 2;
    Environment().baudRate = 12345; // not listed: nothing selected
    auto dialog = Open(0x12, 0x01, false);
    EXPECT_EQ(Get<QTabWidget>(*dialog, 1093)->currentIndex(), CEnvironmentDlg::HostComm);
    EXPECT_EQ(dialog->form.port, 2);
    EXPECT_EQ(dialog->form.baud, 0);
    for (int id : {1034, 1036, 1042, 1111, 1046, 1080, 1043, 1070, 1069, 1049})
        EXPECT_FALSE(Usable(*dialog, id)) << id;
    for (int id : {1040, 1044, 1024, 1050, 1045, 1, 2})
        EXPECT_TRUE(Usable(*dialog, id)) << id;
    EXPECT_EQ(dialog->form.device.deviceFound, 0);

    // Index 3 is port 4, as the item data counts from one, and index 4 is 115200.
    Get<QComboBox>(*dialog, 1040)->setCurrentIndex(3);
    Get<QComboBox>(*dialog, 1044)->setCurrentIndex(4);
    Get<QPushButton>(*dialog, 1)->click();
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(Environment().commPort, 4);
    EXPECT_EQ(Environment().baudRate, 115200);
    // The parsed file is searched directly, because Find() gives null for a missing key and so
    // tells "not written" from any stored value.
    const CIniDocument written = CIniFile(CProfileStore::Instance().ProfileFile()).Read();
    EXPECT_EQ(written.Find("CommInfo", "CommPort"), nullptr);
    EXPECT_EQ(written.Find("DEFAULT", "DeviceNo"), nullptr);
    EXPECT_EQ(written.Find("Resume", "DispInitDlg"), nullptr);
}

TEST_F(EnvironmentDialog, TheFirstControlOfThePageShownHasTheFocusAndTabSelectsAnEditsText) {
    // The dialog's own focusWidget() names the control that will get the focus and works before
    // the dialog is shown. QApplication::focusWidget() further down needs a shown, active window.
    auto offline = Open(0x12, 0x01, false);
    EXPECT_EQ(offline->focusWidget(), Get(*offline, 1040)) << "Host Comm.: the COM port";

    auto dialog = Open(0x12, 0x01);
    EXPECT_EQ(dialog->focusWidget(), Get(*dialog, 1034)) << "Use Device: the device type";
    dialog->show();
    ASSERT_TRUE(MakeActive(dialog.get()));
    EXPECT_EQ(QApplication::focusWidget(), Get(*dialog, 1034));
    QTest::keyClick(Get(*dialog, 1034), Qt::Key_Tab);
    auto* offset = Get<QLineEdit>(*dialog, 1036);
    ASSERT_EQ(QApplication::focusWidget(), offset);
    EXPECT_EQ(offset->selectedText(), "000000") << "typing replaces the offset";
    // Tab has selected the whole offset, so typing replaces "000000" instead of adding to it.
    QTest::keyClicks(offset, "1F");
    EXPECT_EQ(offset->text(), "1F");
}

// Walks five devices that differ in lock values, clock choice, ID code and protect page, and
// compares both the controls and the record behind them. In all five rows the "Do not display" box
// is usable exactly when the device has no ID code.
TEST_F(EnvironmentDialog, EachDeviceShapeSetsItsControlsAndTheRecord) {
    struct Case {
        const char* name;
        std::uint8_t unit, deviceNo;
        bool lockUsable;
        // These are the values stored for the two list entries, not their positions: KV-310 stores
        // 8 and 9 where the others store 0 and 1.
        int lockValues[2]; // "Lock bit effective", "Lock bit ineffective"
        const char* lockShown;
        bool clockUsable;
        const char* clockShown;
        int clockTiming;
        bool idPage, formatUsable;
        // The length the ID field accepts as the dialog opens. KV-320 takes 12 because its four
        // cells are entered as three hex digits each; KX-100 takes one character for each of its
        // seven cells.
        int idMax;
        bool dontShowUsable, protectPage;
    };
    const Case cases[] = {
        {"KX-100",
         0x12,
         0x01,
         true,
         {0, 1},
         "Lock bit effective",
         true,
         "High",
         0,
         true,
         true,
         7,
         false,
         false},
        {"KV-310",
         0x03,
         0x01,
         true,
         {8, 9},
         "Lock bit effective",
         false,
         "",
         0,
         false,
         false,
         0,
         true,
         false},
        {"KV-320",
         0x03,
         0x02,
         false,
         {0, 1},
         "Lock bit effective",
         true,
         "High",
         0,
         true,
         false,
         12,
         false,
         false},
        {"KX-510W",
         0x31,
         0x03,
         false,
         {0, 1},
         "Lock bit effective",
         false,
         "Low",
         1,
         true,
         true,
         4,
         false,
         false},
        {"KX-400F",
         0x31,
         0x01,
         true,
         {0, 1},
         "Lock bit effective",
         false,
         "High",
         0,
         true,
         true,
         7,
         false,
         true},
    };
    for (const Case& c : cases) {
        // Adds the device name to any failure in this pass, since the checks below look the same
        // for all the cases.
        SCOPED_TRACE(c.name);
        auto dialog = Open(c.unit, c.deviceNo);
        EXPECT_EQ(Get<QComboBox>(*dialog, 1034)->currentText(), c.name);
        auto* lock = Get<QComboBox>(*dialog, 1035);
        EXPECT_EQ(lock->isEnabled(), c.lockUsable);
        EXPECT_EQ(lock->itemData(0).toInt(), c.lockValues[0]);
        EXPECT_EQ(lock->itemData(1).toInt(), c.lockValues[1]);
        EXPECT_EQ(lock->currentText(), c.lockShown);
        // The first list entry is the default, and the form holds its value before anything has
        // been touched.
        EXPECT_EQ(dialog->form.device.lockType, c.lockValues[0]);
        auto* clock = Get<QComboBox>(*dialog, 1047);
        EXPECT_EQ(clock->isEnabled(), c.clockUsable);
        EXPECT_EQ(clock->currentText(), c.clockShown);
        EXPECT_EQ(dialog->form.device.clockTiming, c.clockTiming);
        EXPECT_EQ(IdEdit(*dialog)->isEnabled(), c.idPage);
        EXPECT_EQ(Get<QRadioButton>(*dialog, 1038)->isEnabled(), c.formatUsable);
        EXPECT_EQ(Usable(*dialog, 1043), c.dontShowUsable);
        if (c.idPage) {
            EXPECT_FALSE(Get<QCheckBox>(*dialog, 1043)->isChecked());
            IdEdit(*dialog)->setFocus();
            // 'A' is accepted both as a character and as a hex digit, so one input serves both
            // formats. Forty of them exceed the longest field, and what remains shows the limit.
            QTest::keyClicks(IdEdit(*dialog), QString(40, 'A'));
            EXPECT_EQ(IdEdit(*dialog)->text().size(), c.idMax);
            // The form follows the field while it is typed into; no OK is needed for the code to
            // arrive there.
            EXPECT_EQ(dialog->form.device.idCode, std::string(c.idMax, 'A'));
        }
        Get<QTabWidget>(*dialog, 1093)->setCurrentIndex(CEnvironmentDlg::RomProtect);
        EXPECT_EQ(Usable(*dialog, 1106), c.protectPage);
    }
}

TEST_F(EnvironmentDialog, AWordWideIdCodeIsHexOnly) {
    auto dialog = Open(0x03, 0x02); // KV-320: idWidthClass 2, four cells
    EXPECT_TRUE(Get<QRadioButton>(*dialog, 1038)->isChecked());
    // With hex as the only format, the ASCII button is disabled, and the form holds format 1 from
    // the start.
    EXPECT_FALSE(Usable(*dialog, 1037));
    EXPECT_EQ(Get<QLabel>(*dialog, 1096)->text(), "001FFAh");
    EXPECT_EQ(dialog->form.device.idCodeFormat, 1);
    EXPECT_TRUE(Usable(*dialog, 1080)); // the ID-area check option
}

TEST_F(EnvironmentDialog, AsciiHexAndBackFollowTheFormatRules) {
    auto dialog = Open(0x31, 0x01); // KX-400F: seven cells
    QLineEdit* edit = IdEdit(*dialog);
    edit->setFocus();
    QTest::keyClicks(edit, "AB,C D");
    EXPECT_EQ(edit->text(), "ABC D"); // "," refused, blank taken
    edit->clear();
    // Ten digits are typed and seven are kept, one for each cell; the surplus is dropped and the
    // earlier text stays.
    QTest::keyClicks(edit, "0123456789");
    EXPECT_EQ(edit->text(), "0123456");
    // Switching from ASCII to hex empties the field. The way back, further down, keeps the text
    // but cuts it to the seven characters ASCII allows.
    Get<QRadioButton>(*dialog, 1038)->click();
    EXPECT_EQ(edit->text(), "");
    EXPECT_EQ(dialog->form.device.idCodeFormat, 1);
    // Here the blank is refused, although ASCII took it above, and so is the "-". The remaining
    // six characters stay.
    QTest::keyClicks(edit, "12 34-zZ");
    EXPECT_EQ(edit->text(), "1234zZ");
    // Six characters are already there and the limit is fourteen, so the digits 0 to 7 fit and 8
    // and 9 are dropped.
    QTest::keyClicks(edit, "0123456789");
    EXPECT_EQ(edit->text(), "1234zZ01234567"); // twice the cells
    Get<QRadioButton>(*dialog, 1037)->click();
    EXPECT_EQ(edit->text(), "1234zZ0");
    EXPECT_EQ(dialog->form.device.idCodeFormat, 0);
    EXPECT_EQ(dialog->form.device.idCode, "1234zZ0");

    // Pasted text goes through the same filter: one refused character refuses it.
    edit->clear();
    // Typing loses just the refused character, but a paste is taken or refused as a whole, so the
    // comma keeps out the digits around it too.
    QApplication::clipboard()->setText("12,34");
    edit->paste();
    EXPECT_EQ(edit->text(), "");
    // Excess length does not refuse a paste: the text is cut to seven characters and the cursor
    // ends up behind the last one.
    QApplication::clipboard()->setText("ABCDEFGHIJ");
    edit->paste();
    EXPECT_EQ(edit->text(), "ABCDEFG");
    EXPECT_EQ(edit->cursorPosition(), 7);
}

TEST_F(EnvironmentDialog, TheDocumentsIdCodeIsCarriedOverForTheSamePairOnly) {
    // The document gets the same unit and device that Open is given below, which is the condition
    // for its code to be carried over.
    SelectDevice(docDevice, false, 0x12, 0x01, false);
    docDevice.idCleared = 1;
    // The comma is dropped and the remaining nine digits are cut to seven, which gives "1234567".
    docDevice.idCode = "12,3456789";
    auto dialog = Open(0x12, 0x01);
    EXPECT_EQ(IdEdit(*dialog)->text(), "1234567");     // validated as typed
    Get<QComboBox>(*dialog, 1034)->setCurrentIndex(1); // KX-120B: no ID code
    EXPECT_FALSE(IdEdit(*dialog)->isEnabled());
    EXPECT_EQ(IdEdit(*dialog)->text(), "");
}

TEST_F(EnvironmentDialog, OkWritesTheDefaultAndThePairAndDispInitDlg) {
    auto dialog = Open(0x03, 0x01); // KV-310: no ID code, so 1043 counts
    // The field is read as hex, so the form holds 1234h, while the profile stores the same value
    // in decimal as 4660.
    Get<QLineEdit>(*dialog, 1036)->setText("1234");
    // The second entry of this device carries 9, and it is that value, not the index, that reaches
    // the form and the profile.
    Get<QComboBox>(*dialog, 1035)->setCurrentIndex(1);
    Get<QCheckBox>(*dialog, 1043)->setChecked(true);
    Get<QComboBox>(*dialog, 1040)->setCurrentIndex(1);
    Get<QComboBox>(*dialog, 1044)->setCurrentIndex(2);
    EXPECT_EQ(dialog->form.device.userOffset, 0x1234u);
    EXPECT_EQ(dialog->form.device.lockType, 9);
    dialog->accept();
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    // OK writes the same values twice: under DEFAULT and under a section named after the unit and
    // the device. The unit is written there in hex, so unit 12h gives "12,1".
    for (const char* section : {"DEFAULT", "3,1"}) {
        SCOPED_TRACE(section);
        EXPECT_EQ(Profile(section, "UnitNo"), "3");
        EXPECT_EQ(Profile(section, "DeviceNo"), "1");
        EXPECT_EQ(Profile(section, "OffsetAddr"), "4660");
        EXPECT_EQ(Profile(section, "LockType"), "9");
        EXPECT_EQ(Profile(section, "CryptAddr"), "NONE");
    }
    EXPECT_EQ(Profile("CommInfo", "CommPort"), "2");
    EXPECT_EQ(Profile("CommInfo", "BaudRate"), "38400");
    // The box says "Do not display", so checking it stores 0.
    EXPECT_EQ(Profile("Resume", "DispInitDlg"), "0");

    // An ID-code device always shows the dialog at start.
    auto kx100 = Open(0x12, 0x01);
    kx100->accept();
    EXPECT_EQ(Profile("Resume", "DispInitDlg"), "1");
    // A device with an ID code gets its address here, written in hex without a prefix, where
    // KV-310 got NONE.
    EXPECT_EQ(Profile("12,1", "CryptAddr"), "fff0");
}

TEST_F(EnvironmentDialog, TheRomProtectChoiceIsStoredForTheDeviceOnOk) {
    auto dialog = Open(0x31, 0x01); // KX-400F: block mode fixed, two protect bits
    Get<QTabWidget>(*dialog, 1093)->setCurrentIndex(CEnvironmentDlg::RomProtect);
    EXPECT_TRUE(Get<QRadioButton>(*dialog, 1112)->isChecked());
    EXPECT_FALSE(Usable(*dialog, 1111));
    auto* list = Get<QTreeWidget>(*dialog, 1106);
    ASSERT_EQ(list->topLevelItemCount(), 2);
    EXPECT_EQ(list->topLevelItem(0)->text(0), "000000H-007FFFH");
    EXPECT_EQ(list->topLevelItem(1)->text(1), "OFF");
    // The ON/OFF list acts on the current row, so the row has to be chosen before the list is
    // changed.
    list->setCurrentItem(list->topLevelItem(1));
    Get<QComboBox>(*dialog, 1108)->setCurrentIndex(1);
    EXPECT_EQ(list->topLevelItem(1)->text(1), "ON");
    // Row n is bit n of the status: switching on the second row alone gives 1 << 1 = 2.
    EXPECT_EQ(dialog->form.protectStatus, 2);
    dialog->accept();
    EXPECT_EQ(Profile("KX-400F OTPROM Protect Info", "Protect Type"), "1");
    EXPECT_EQ(Profile("KX-400F OTPROM Protect Info", "Protect Status"), "2");
    // accept() also copies the choice into the device record, so that the record and the profile
    // agree afterwards.
    EXPECT_EQ(dialog->form.device.protectStatusSetting, 2);
    EXPECT_EQ(dialog->form.device.protectTypeSetting, 1u);
}

// KX-400F fixes the block rule: a stored "All" from an older profile must not be saved again,
// also when OK is pressed without the ROM Protect page ever shown.
TEST_F(EnvironmentDialog, ADeviceThatFixesTheRuleSavesItWithoutItsPageShown) {
    // The older value has to be stored before Open for the dialog to meet it at all.
    CProfileStore::Instance().Profile().WriteString("KX-400F OTPROM Protect Info", "Protect Type",
                                                    "0");
    auto dialog = Open(0x31, 0x01);
    // Guards the point of the test: if the dialog opened on the ROM Protect page, the case without
    // that page would not be covered.
    ASSERT_NE(Get<QTabWidget>(*dialog, 1093)->currentIndex(), CEnvironmentDlg::RomProtect);
    dialog->accept();
    EXPECT_EQ(Profile("KX-400F OTPROM Protect Info", "Protect Type"), "1");
    EXPECT_EQ(dialog->form.device.protectTypeSetting, 1u);
}

TEST_F(EnvironmentDialog, ProtectBitsPastTheSixteenthShowOffAndCannotBeSwitched) {
    // KX-400F with eighteen protect bits, its stored status all ones.
    const std::filesystem::path info = CopyProgramFolder() / "KXF400.INF";
    std::string text;
    {
        // Binary mode keeps the file's line ends as they are, and the enclosing block closes the
        // stream before the same file is written again.
        std::ifstream in(info, std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), {});
    }
    std::string bits;
    // Adds sixteen areas of 100h bytes to the two that are there. They run from 010200H-0102FFH
    // for i = 2 to 011100H-0111FFH for i = 17.
    for (int i = 2; i < 18; ++i)
        bits += "    OTPROM Protect Area = " + Hex(0x10000 + i * 0x100, 6) + "H-" +
                Hex(0x100FF + i * 0x100, 6) + "H\r\n    OTPROM Protect Bit = 0xFB\r\n";
    // The search for the brace starts at the section's name, so it finds the end of that section.
    // If the name is missing, the inner result is npos, the outer search fails as well, and the
    // assertion below stops the test.
    const std::size_t end = text.find("}", text.find("OTPROM Protect Info{"));
    ASSERT_NE(end, std::string::npos);
    text.insert(end, bits);
    // The stream is a temporary that is closed at the end of this statement, so the whole text is
    // on disk before the dialog reads it.
    std::ofstream(info, std::ios::binary) << text;
    CProfileStore::Instance().Profile().WriteString("KX-400F OTPROM Protect Info", "Protect Status",
                                                    "65535");
    auto dialog = Open(0x31, 0x01);
    Get<QTabWidget>(*dialog, 1093)->setCurrentIndex(CEnvironmentDlg::RomProtect);
    auto* list = Get<QTreeWidget>(*dialog, 1106);
    auto* status = Get<QComboBox>(*dialog, 1108);
    ASSERT_EQ(list->topLevelItemCount(), 18);
    for (int row : {0, 15})
        EXPECT_EQ(list->topLevelItem(row)->text(1), "ON") << row;
    // The status has sixteen bits and all are set, so rows 0 to 15 are on. Rows 16 and 17 have no
    // bit of their own: they show OFF and their list is disabled.
    for (int row : {16, 17}) {
        EXPECT_EQ(list->topLevelItem(row)->text(1), "OFF") << row;
        list->setCurrentItem(list->topLevelItem(row));
        EXPECT_FALSE(status->isEnabled()) << row;
    }
    list->setCurrentItem(list->topLevelItem(15));
    EXPECT_TRUE(status->isEnabled());
    status->setCurrentIndex(0);
    // Row 15 is the highest bit, so switching it off turns FFFFh into 7FFFh and leaves the other
    // bits alone.
    EXPECT_EQ(dialog->form.protectStatus, 0x7FFF);
}

// A chosen sound is written to the profile and to Environment() at the moment of choice, so Cancel
// does not take it back. The other settings wait for OK.
TEST_F(EnvironmentDialog, SoundChoicesAreSavedAtOnceAndStayAfterCancel) {
    CProfileStore::Instance().WriteHistory(HistoryKind::Sound, 1, "/sounds/ding.wav");
    auto dialog = Open(0x12, 0x01);
    Get<QTabWidget>(*dialog, 1093)->setCurrentIndex(CEnvironmentDlg::SoundSetting);
    auto* events = Get<QTreeWidget>(*dialog, 1102);
    ASSERT_EQ(events->topLevelItemCount(), 4);
    EXPECT_EQ(events->topLevelItem(2)->text(0), "The Program command was completed normally.");
    EXPECT_EQ(events->topLevelItem(2)->text(1), "NONE");
    events->setCurrentItem(events->topLevelItem(2));
    auto* files = Get<QComboBox>(*dialog, 1024);
    ASSERT_EQ(files->count(), 2);
    EXPECT_EQ(files->itemText(0), "NONE");
    // The file is assigned to the event that is current in the list, so the event must be selected
    // first.
    files->setCurrentIndex(1);
    EXPECT_EQ(events->topLevelItem(2)->text(1), "/sounds/ding.wav");
    dialog->reject();
    EXPECT_EQ(Profile("Sound Setting", "Program End Wav"), "/sounds/ding.wav");
    EXPECT_EQ(Environment().programEndWav, "/sounds/ding.wav");

    // A file the history does not hold is put behind "NONE" when its event is shown.
    Environment().aplEndWav = "/other/BYE.WAV";
    CProfileStore::Instance().SaveSounds(Environment());
    auto again = Open(0x12, 0x01);
    Get<QTabWidget>(*again, 1093)->setCurrentIndex(CEnvironmentDlg::SoundSetting);
    auto* list = Get<QTreeWidget>(*again, 1102);
    list->setCurrentItem(list->topLevelItem(1));
    EXPECT_EQ(Get<QComboBox>(*again, 1024)->currentText(), "/other/BYE.WAV");
    // Showing the event was enough to put its file into the stored history, right behind "NONE"
    // and ahead of the older entry.
    EXPECT_EQ(CProfileStore::Instance().ReadHistoryList(HistoryKind::Sound),
              (std::vector<std::string>{"NONE", "/other/BYE.WAV", "/sounds/ding.wav"}));
}

TEST_F(EnvironmentDialog, ABrowsedSoundGoesBehindNoneEachTimeItIsChosen) {
    const std::filesystem::path wav = configHome.Path() / "beep.wav";
    // The file only has to exist: this test chooses it but does not play it, so four bytes are
    // enough.
    std::ofstream(wav, std::ios::binary) << "RIFF";
    auto dialog = Open(0x12, 0x01);
    Get<QTabWidget>(*dialog, 1093)->setCurrentIndex(CEnvironmentDlg::SoundSetting);
    auto* events = Get<QTreeWidget>(*dialog, 1102);
    events->setCurrentItem(events->topLevelItem(3));
    // The watch stays in force for as long as it lives and so answers the file dialog of both
    // clicks below.
    CModalWatch watch([&](QWidget* modal) {
        if (auto* files = qobject_cast<QFileDialog*>(modal)) {
            TypeFileName(files, QString::fromStdString(wav.string()));
            // QFileDialog declares accept() as protected, so it is called through QDialog, where
            // it is public. The call is virtual and still runs the file dialog's own version.
            static_cast<QDialog*>(files)->accept();
        }
    });
    for (int i = 0; i < 2; ++i)
        Get<QPushButton>(*dialog, 1050)->click();
    const std::string path = wav.string();
    // Choosing the same file twice leaves it in the history twice; the list is not cleared of
    // duplicates.
    EXPECT_EQ(CProfileStore::Instance().ReadHistoryList(HistoryKind::Sound),
              (std::vector<std::string>{"NONE", path, path}));
    EXPECT_EQ(Get<QComboBox>(*dialog, 1024)->currentIndex(), 1);
    EXPECT_EQ(Profile("Sound Setting", "Verify End Wav"), path);
    EXPECT_EQ(events->topLevelItem(3)->text(1), QString::fromStdString(path));
}

TEST_F(EnvironmentDialog, PlayingAMissingSoundSaysSo) {
    Environment().aplStartWav = "/nowhere/start.wav";
    CProfileStore::Instance().SaveSounds(Environment());
    auto dialog = Open(0x12, 0x01);
    Get<QTabWidget>(*dialog, 1093)->setCurrentIndex(CEnvironmentDlg::SoundSetting);
    QString shown;
    CModalWatch watch([&](QWidget* modal) {
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            shown = box->windowTitle() + "|" + box->text();
            box->accept();
        }
    });
    // The test selects no event, and the message names the start sound, so that event is the
    // current one when the page is shown.
    Get<QPushButton>(*dialog, 1045)->click();
    EXPECT_EQ(shown, "Error:| /nowhere/start.wav was not found.");
}

TEST_F(EnvironmentDialog, SettingFilesAreTheOwnersAloneAndAFailedOneKeepsTheDialogOpen) {
    auto dialog = Open(0x12, 0x01);
    QTest::keyClicks(IdEdit(*dialog), "SECRET1");
    const std::filesystem::path efi = configHome.Path() / "kx100.efi";
    // With a path in this field, OK also writes the settings to that file, which is why its access
    // rights are checked.
    Get<QLineEdit>(*dialog, 1069)->setText(QString::fromStdString(efi.string()));
    dialog->accept();
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    struct stat info {};
    ASSERT_EQ(stat(efi.c_str(), &info), 0);
    // The mask leaves the permission bits: reading and writing for the owner, nothing for the
    // group or others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    auto failing = Open(0x12, 0x01);
    Get<QLineEdit>(*failing, 1069)->setText("/nonexistent-folder/x.efi");
    QString shown;
    CModalWatch watch([&](QWidget* modal) {
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            shown = box->windowTitle();
            box->accept();
        }
    });
    // The dialog is shown first, because the visibility check after accept() means nothing for a
    // dialog that was never on screen.
    failing->show();
    failing->accept();
    EXPECT_EQ(shown, "Error:");
    EXPECT_TRUE(failing->isVisible());
    EXPECT_EQ(Profile("DEFAULT", "DeviceNo"), "1"); // the profile is saved all the same
}

TEST_F(EnvironmentDialog, AUnitOutsideTheTablesGivesAnEmptyListAndTheLookupsMessage) {
    QStringList shown;
    // The message appears while Open is still running, so the watch must exist before the call.
    // The texts are collected in a list, so a second message would fail the comparison as well.
    CModalWatch watch([&](QWidget* modal) {
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            shown << box->text();
            box->accept();
        }
    });
    auto dialog = Open(0x77, 0x01);
    EXPECT_EQ(Get<QComboBox>(*dialog, 1034)->count(), 0);
    EXPECT_EQ(shown, QStringList{"MCU is not found in a table or data is unjust."});
    EXPECT_EQ(dialog->form.device.deviceFound, 0);
}

TEST_F(EnvironmentDialog, TheIdCodeFileRoundTripsThroughTheFileDialogs) {
    const std::filesystem::path file = configHome.Path() / "code.id";
    // One handler serves both saving and loading, since both dialogs offer the same filter and are
    // given the same path.
    auto choose = [&](QWidget* modal) {
        if (auto* files = qobject_cast<QFileDialog*>(modal)) {
            EXPECT_TRUE(files->nameFilters().contains("Code Collation Files (*.id)"));
            TypeFileName(files, QString::fromStdString(file.string()));
            static_cast<QDialog*>(files)->accept();
        }
    };
    auto dialog = Open(0x12, 0x01); // KX-100: seven cells, ID files allowed
    Get<QRadioButton>(*dialog, 1038)->click();
    QTest::keyClicks(IdEdit(*dialog), "11223344556677");
    {
        // The watch lives for this block alone, so the one for loading further down does not
        // overlap with it.
        CModalWatch watch(choose);
        Get<QPushButton>(*dialog, 1041)->click();
    }
    std::ifstream written(file, std::ios::binary);
    // The file holds the format number, a comma and the code as typed; 1 stands for hex.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(written), {}), "1,11223344556677");
    struct stat info {};
    ASSERT_EQ(stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // Going back to ASCII cuts the code to seven characters, so the load that follows has to
    // restore both the format and the full text to pass.
    Get<QRadioButton>(*dialog, 1037)->click();
    EXPECT_EQ(IdEdit(*dialog)->text(), "1122334");
    {
        CModalWatch watch(choose);
        Get<QPushButton>(*dialog, 1039)->click();
    }
    EXPECT_TRUE(Get<QRadioButton>(*dialog, 1038)->isChecked());
    EXPECT_EQ(IdEdit(*dialog)->text(), "11223344556677");
    EXPECT_EQ(dialog->form.device.idCodeFormat, 1);
}

} // namespace
} // namespace qtx::test
