// The Environment Setting dialog.
#include "ui/environmentdlg.h"

#include <algorithm>
#include <optional>

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopedValueRollback>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/commandrules.h"
#include "app/operationcatalogue.h"
#include "devinfo/environment.h"
#include "devinfo/profilestore.h"
#include "devinfo/tables.h"
#include "link/protocol.h"
#include "platform/serialdevice.h"
#include "platform/text.h"
#include "platform/userport.h"
#include "ui/dialoghelpers.h"
#include "ui/filedialogs.h"
#include "ui/icons.h"
#include "ui/qtxtext.h"

namespace qtx {

namespace {

// Five tab pages edit one CEnvironmentForm: the form decides what is offered and allowed, while
// the widgets show its answers and pass the user's choices back. The constructor builds and
// connects the widgets before Open fills them, and a chosen device then passes through
// DeviceTypeChanged, which sets up the controls that depend on it. While code fills a list, the
// filling flag or a signal blocker keeps the handlers from taking that for a user's choice. Sounds
// are saved as soon as they are chosen, whereas accept collects the remaining choices and closes
// the dialog only if the form saves them.
constexpr const char* kTabTexts[] = {"Use Device", "Host Comm.", "ID Collasion",
                                     "ROM Protect Setting", "Sound Setting"};
constexpr int kComPorts = 9;
constexpr int kListColumnWidth = 162;
using Form = CEnvironmentForm;
constexpr int kAsciiFormat = Form::kAsciiFormat;
constexpr int kHexFormat = Form::kHexFormat;

// Ties a row's text to the CEnvironment member that holds its file, so that loading and storing
// can go by row number.
struct SoundEventRow {
    const char* text;
    std::string CEnvironment::*file;
};
// The row number here is also the index into sounds, the row in the event list and the value of
// soundEvent, so the order must stay the same for all of them.
const SoundEventRow kSoundEventRows[CEnvironmentDlg::kSoundEvents] = {
    {"Starting of application.", &CEnvironment::aplStartWav},
    {"The end of application.", &CEnvironment::aplEndWav},
    {"The Program command was completed normally.", &CEnvironment::programEndWav},
    {"The Verify command was completed normally.", &CEnvironment::verifyEndWav},
};

bool AsciiIdChar(QChar c) {
    return Form::IdCharAllowed(kAsciiFormat, c.unicode());
}

bool HexIdChar(QChar c) {
    return Form::IdCharAllowed(kHexFormat, c.unicode());
}

constexpr const char* kIdFileFilter = "Code Collation Files (*.id)|*.id|All Files (*.*)|*.*||";
constexpr const char* kEfiFileFilter =
    "Environment Setting Files (*.efi)|*.efi|All Files (*.*)|*.*||";
constexpr const char* kSoundFileFilter = "Sound file(*.wav)|*.wav|";

std::filesystem::path PathOf(const QString& text) {
    return std::filesystem::path(Std8(text));
}

// A value that is not in the list gives index -1 and so clears the selection. With ports 1 to 9
// listed, a stored port 12 selects nothing, and SelectedData then returns 0.
void SelectData(QComboBox* list, int value) {
    list->setCurrentIndex(list->findData(value));
}

int SelectedData(const QComboBox* list, int none = 0) {
    return list->currentIndex() < 0 ? none : list->currentData().toInt();
}

QTreeWidget* TwoColumnList(QWidget* parent, int id, const QString& first, const QString& second) {
    auto* list = new QTreeWidget(parent);
    list->setObjectName(QString::number(id));
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setHeaderLabels({first, second});
    // Without this the last column would stretch over the free space and its fixed width would not
    // hold.
    list->header()->setStretchLastSection(false);
    list->setColumnWidth(0, kListColumnWidth);
    list->setColumnWidth(1, kListColumnWidth);
    list->setMinimumHeight(80);
    return list;
}

// The first column as wide as its longest text, so that no row is cut.
void FitFirstColumn(QTreeWidget* list) {
    list->resizeColumnToContents(0);
    // Eight pixels of air are added, and the width does not fall below the default: a text column
    // of 150 gives 158 and ends at 162, one of 200 ends at 208.
    list->setColumnWidth(0, std::max(list->columnWidth(0) + 8, kListColumnWidth));
    // Both columns, the frame on either side and four spare pixels: 208 + 162 with a frame of 1
    // makes 376, so no horizontal scrolling is needed.
    list->setMinimumWidth(list->columnWidth(0) + list->columnWidth(1) + 2 * list->frameWidth() + 4);
}

// A label with its mnemonic going to the field beside it.
QLabel* FieldLabel(QWidget* parent, int id, const char* text, QWidget* buddy) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::number(id));
    label->setBuddy(buddy);
    return label;
}

// Hands the widget back with its own type, so that creating, naming and storing it fit in one
// expression.
template <class W> W* Named(int id, W* widget) {
    widget->setObjectName(QString::number(id));
    return widget;
}

QPushButton* Button(QWidget* parent, int id, const char* text) {
    return Named(id, new QPushButton(text, parent));
}

// Two controls side by side at the start of a field's row.
QHBoxLayout* SideBySide(QWidget* first, QWidget* second) {
    auto* row = new QHBoxLayout;
    row->addWidget(first);
    row->addWidget(second);
    row->addStretch(1);
    return row;
}

void ClearRadios(QButtonGroup* group) {
    // An exclusive group does not let its checked button be unchecked, so exclusivity is lifted
    // for the loop and restored after it.
    group->setExclusive(false);
    for (QAbstractButton* b : group->buttons())
        b->setChecked(false);
    group->setExclusive(true);
}

} // namespace

CEnvironmentDlg::CEnvironmentDlg(const CMcuInfo& record, const CMcuInfo& docDevice, bool linkReady,
                                 bool model1M, QWidget* parent)
    : QDialog(parent), form(record, docDevice, linkReady, model1M) {
    // The result is dereferenced unchecked: the catalogue must hold an entry for this command.
    setObjectName(QString::number(FindMenuOperation(cmd::EnvironmentSetting)->dialog.id));
    setWindowTitle("QTX-I Environment Setting");

    tabs = Named(1093, new QTabWidget(this));
    tabs->setUsesScrollButtons(false); // every tab in view
    // The order must match both the Page enum and kTabTexts, because tab indexes are compared with
    // Page values and pages is indexed by them.
    pages = {BuildUseDevicePage(), BuildHostCommPage(), BuildIdPage(), BuildRomProtectPage(),
             BuildSoundPage()};
    for (int i = 0; i < 5; ++i)
        tabs->addTab(pages[i], kTabTexts[i]);

    dontShow = Named(1043, new QCheckBox("Do not display this dialog at start(&N)", this));
    efiEdit = Named(1069, new QLineEdit(this));
    efiLabel = FieldLabel(this, 1070, "Store environment setting(&E):", efiEdit);
    efiSave = Button(this, 1049, "Save(&V)...");
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName("1");
    buttons->button(QDialogButtonBox::Cancel)->setObjectName("2");
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs);
    layout->addWidget(dontShow);
    layout->addWidget(efiLabel);
    auto* efiRow = new QHBoxLayout;
    efiRow->addWidget(efiEdit, 1);
    efiRow->addWidget(efiSave);
    layout->addLayout(efiRow);
    layout->addWidget(buttons);

    connect(buttons, &QDialogButtonBox::accepted, this, &CEnvironmentDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CEnvironmentDlg::reject);
    connect(efiSave, &QPushButton::clicked, this, &CEnvironmentDlg::SaveEnvironmentFile);
    // Keeps efiPath equal to the edit's text, whether typed or set by SaveEnvironmentFile.
    connect(efiEdit, &QLineEdit::textChanged, this, [this](const QString& t) { efiPath = t; });
    connect(tabs, &QTabWidget::currentChanged, this, &CEnvironmentDlg::RefreshPage);

    // Open comes after the connections because it relies on them, for example to pass the offset
    // text on to the form. The focus comes last, since Open decides which page is shown and which
    // controls are enabled.
    Open();
    FocusFirstControl();
}

void CEnvironmentDlg::FocusFirstControl() {
    // As a dialog opens: the first control of the page shown that takes the keyboard, an
    // edit with its text selected so that typing replaces it.
    QWidget* page = tabs->currentWidget();
    // The focus chain is a ring that runs through the whole window, so the walk ends when it
    // leaves the page or comes back to it. If no control qualifies, the focus stays as it was.
    for (QWidget* w = page->nextInFocusChain(); w != page && page->isAncestorOf(w);
         w = w->nextInFocusChain()) {
        // The dialog is not shown yet when this runs, so isVisible would be false for every
        // control; isHidden tells only whether one was hidden explicitly.
        if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && !w->isHidden()) {
            w->setFocus(Qt::TabFocusReason);
            if (auto* edit = qobject_cast<QLineEdit*>(w))
                edit->selectAll();
            return;
        }
    }
}

QWidget* CEnvironmentDlg::BuildUseDevicePage() {
    auto* page = new QWidget;
    unitName = Named(1000, new QLabel(page));
    deviceList = Named(1034, new QComboBox(page));
    offsetEdit = Named(1036, new CHexEdit(page));
    offsetEdit->setMaxLength(6);
    clockList = Named(1047, new QComboBox(page));
    // Items are added in the order of kClocks, so that the list index can be given to ChooseClock
    // and ClockIndex can be used to select.
    for (const Form::Clock& clock : Form::kClocks)
        clockList->addItem(clock.text, clock.value);
    lockList = Named(1035, new QComboBox(page));
    firmRewrite = Named(1046, new QCheckBox("Rewrite exclusive rewrite F/W(&F)", page));

    auto* grid = new QGridLayout(page);
    grid->addWidget(new QLabel("MCU Unit:", page), 0, 0);
    grid->itemAtPosition(0, 0)->widget()->setObjectName("1056");
    grid->addWidget(unitName, 0, 1);
    grid->addWidget(FieldLabel(page, 1057, "Device Type(&D):", deviceList), 1, 0);
    grid->addWidget(deviceList, 1, 1);
    grid->addWidget(FieldLabel(page, 1058, "Offset Address(&O):", offsetEdit), 2, 0);
    grid->addWidget(offsetEdit, 2, 1);
    grid->addWidget(FieldLabel(page, 1062, "Clock Timing(&T):", clockList), 3, 0);
    grid->addWidget(clockList, 3, 1);
    grid->addWidget(FieldLabel(page, 1059, "Lock Type(&L):", lockList), 4, 0);
    grid->addWidget(lockList, 4, 1);
    grid->addWidget(firmRewrite, 5, 0, 1, 2);
    grid->setRowStretch(6, 1);
    grid->setColumnStretch(1, 1);

    // Adding the first item to an empty combo box already makes it current, hence the check of
    // filling while Open fills the list.
    connect(deviceList, &QComboBox::currentIndexChanged, this, [this] {
        if (!filling)
            DeviceTypeChanged();
    });
    connect(offsetEdit, &QLineEdit::textChanged, this,
            [this](const QString& text) { form.SetOffsetText(Std8(text)); });
    // Index -1 means that nothing is selected, and the lock type is then left alone. There is no
    // check of filling here because FillLockTypes blocks the list's signals instead.
    connect(lockList, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0)
            form.device.lockType = static_cast<std::uint8_t>(lockList->itemData(index).toInt());
    });
    connect(clockList, &QComboBox::currentIndexChanged, this,
            [this](int index) { form.ChooseClock(index); });
    return page;
}

// Nothing is connected on this page: Open selects the stored line settings, and accept reads the
// lists when OK is pressed.
QWidget* CEnvironmentDlg::BuildHostCommPage() {
    auto* page = new QWidget;
    portList = Named(1040, new QComboBox(page));
    for (int n = 1; n <= kComPorts; ++n) {
        // The port number travels as item data, apart from the index: COM3 stands at index 2 with
        // data 3.
        portList->addItem(QString("COM%1").arg(n), n);
        portList->setItemData(n - 1, Qt8(SerialPortPath(n)), Qt::ToolTipRole);
    }
    baudList = Named(1044, new QComboBox(page));
    for (std::uint32_t rate : kBaudRates)
        baudList->addItem(QString("%1bps").arg(rate), static_cast<int>(rate));

    auto* grid = new QGridLayout(page);
    grid->addWidget(FieldLabel(page, 1094, "COM Port(&P):", portList), 0, 0);
    grid->addWidget(portList, 0, 1);
    grid->addWidget(FieldLabel(page, 1095, "Baudrate(&R):", baudList), 1, 0);
    grid->addWidget(baudList, 1, 1);
    grid->setRowStretch(2, 1);
    grid->setColumnStretch(1, 1);
    return page;
}

QWidget* CEnvironmentDlg::BuildIdPage() {
    auto* page = new QWidget;
    idAddress = Named(1096, new QLabel(page));
    asciiRadio = Named(1037, new QRadioButton("ASCII", page));
    hexRadio = Named(1038, new QRadioButton("HEX", page));
    formatGroup = new QButtonGroup(page);
    formatGroup->addButton(asciiRadio, kAsciiFormat);
    formatGroup->addButton(hexRadio, kHexFormat);
    // The ASCII test is only the starting state; ChooseIdFormat puts in the one that belongs to
    // the format.
    idEdit = Named(1042, new CFilterEdit(page, AsciiIdChar));
    idSave = Button(page, 1041, "Save(&S)...");
    idBrowse = Button(page, 1039, "Browse(&B)...");
    idAreaCheck = Named(1080, new QCheckBox("Writing check in ID code area", page));

    auto* grid = new QGridLayout(page);
    grid->addWidget(FieldLabel(page, 1052, "ID Address(&A):", asciiRadio), 0, 0);
    grid->addWidget(idAddress, 0, 1);
    grid->addWidget(FieldLabel(page, 1051, "Input Format(&I):", asciiRadio), 1, 0);
    grid->addLayout(SideBySide(asciiRadio, hexRadio), 1, 1);
    grid->addWidget(FieldLabel(page, 1053, "ID Code(&C):", idEdit), 2, 0);
    grid->addWidget(idEdit, 2, 1);
    grid->addLayout(SideBySide(idSave, idBrowse), 3, 1);
    grid->addWidget(idAreaCheck, 4, 0, 1, 2);
    grid->setRowStretch(5, 1);
    grid->setColumnStretch(1, 1);

    // The clicked signal comes from the user alone, not from setChecked, so ChooseIdFormat can
    // check the button itself without being called again.
    connect(asciiRadio, &QRadioButton::clicked, this, [this] { ChooseIdFormat(kAsciiFormat); });
    connect(hexRadio, &QRadioButton::clicked, this, [this] { ChooseIdFormat(kHexFormat); });
    connect(idEdit, &QLineEdit::textChanged, this, &CEnvironmentDlg::IdCodeEdited);
    connect(idSave, &QPushButton::clicked, this, &CEnvironmentDlg::SaveIdFile);
    connect(idBrowse, &QPushButton::clicked, this, &CEnvironmentDlg::ReadIdFileChosen);
    return page;
}

QWidget* CEnvironmentDlg::BuildRomProtectPage() {
    auto* page = new QWidget;
    allRadio = Named(1111, new QRadioButton("All", page));
    blockRadio = Named(1112, new QRadioButton("Block", page));
    protectList = TwoColumnList(page, 1106, "Protect Area", "Protect Status");
    protectState = Named(1108, new QComboBox(page));
    protectState->addItem("OFF", 0);
    protectState->addItem("ON", 1);

    auto* grid = new QGridLayout(page);
    grid->addWidget(FieldLabel(page, 1110, "Protect type(&P):", allRadio), 0, 0);
    grid->addLayout(SideBySide(allRadio, blockRadio), 0, 1);
    grid->addWidget(protectList, 1, 0, 1, 2);
    grid->addWidget(FieldLabel(page, 1107, "Protect status(&R):", protectState), 2, 0);
    grid->addWidget(protectState, 2, 1);
    grid->setRowStretch(1, 1);
    grid->setColumnStretch(1, 1);

    // Type 0 is the whole ROM and type 1 is by block, and only the latter lets a row be picked.
    // The form is told first because ShowProtectState reads its answers.
    auto chooseType = [this](int type) {
        form.ChooseProtectType(type);
        protectList->setEnabled(type == 1);
        ShowProtectState();
    };
    connect(allRadio, &QRadioButton::clicked, this, [chooseType] { chooseType(0); });
    connect(blockRadio, &QRadioButton::clicked, this, [chooseType] { chooseType(1); });
    // The item is null when the list loses its current row, for example on being emptied.
    // Otherwise the row number is the number of the protect bit.
    connect(protectList, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (filling || !item)
            return;
        form.ChooseProtectBit(protectList->indexOfTopLevelItem(item));
        ShowProtectState();
    });
    connect(protectState, &QComboBox::currentIndexChanged, this,
            &CEnvironmentDlg::ProtectStateChosen);
    return page;
}

QWidget* CEnvironmentDlg::BuildSoundPage() {
    auto* page = new QWidget;
    soundEvents = TwoColumnList(page, 1102, "Sound Event", "Sound Type");
    soundFiles = Named(1024, new QComboBox(page));
    // The box is sized for about 20 characters instead of its longest entry, so that a long sound
    // path does not widen the dialog.
    soundFiles->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    soundFiles->setMinimumContentsLength(20);
    playButton = Named(1045, new QPushButton(page));
    playButton->setIcon(DeferredIcon("play"));
    playButton->setToolTip("Play");
    soundBrowse = Button(page, 1050, "Browse(&B)...");
    // The rows get their texts here so that the first column can be measured; the file column
    // stays blank until RefreshSounds runs on opening the page.
    for (const SoundEventRow& row : kSoundEventRows)
        soundEvents->addTopLevelItem(new QTreeWidgetItem({row.text, QString()}));
    FitFirstColumn(soundEvents);

    auto* grid = new QGridLayout(page);
    grid->addWidget(soundEvents, 0, 0, 1, 2);
    grid->addWidget(FieldLabel(page, 1103, "Sound type(&S):", soundFiles), 1, 0);
    grid->addWidget(soundFiles, 1, 1);
    grid->addLayout(SideBySide(playButton, soundBrowse), 2, 1);
    grid->setRowStretch(0, 1);
    grid->setColumnStretch(1, 1);

    connect(soundEvents, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (!filling && item)
            SoundEventChosen(soundEvents->indexOfTopLevelItem(item));
    });
    connect(soundFiles, &QComboBox::currentIndexChanged, this, &CEnvironmentDlg::SoundFileChosen);
    connect(soundBrowse, &QPushButton::clicked, this, &CEnvironmentDlg::BrowseSound);
    connect(playButton, &QPushButton::clicked, this, &CEnvironmentDlg::PlaySound);
    return page;
}

void CEnvironmentDlg::Open() {
    CEnvironment& environment = Environment();
    SelectData(portList, environment.commPort);
    SelectData(baudList, environment.baudRate);
    // Taken from the lists and not from the environment, so the form starts with what is really
    // selected: a stored value that is not listed becomes 0.
    form.port = SelectedData(portList);
    form.baud = SelectedData(baudList);
    // The sounds are loaded into the environment first, because the loop below copies them from
    // there into the dialog's own array.
    CProfileStore::Instance().LoadSounds(environment);
    for (int i = 0; i < kSoundEvents; ++i)
        sounds[i] = environment.*kSoundEventRows[i].file;

    // Without a link there is no device to describe. The device, ID and protection pages and the
    // file controls are disabled, the line settings and sounds stay usable, and the device list is
    // left empty.
    if (!form.linkReady) {
        for (Page page : {UseDevice, IdCollation, RomProtect})
            pages[page]->setEnabled(false);
        for (QWidget* w : std::initializer_list<QWidget*>{dontShow, efiLabel, efiEdit, efiSave})
            w->setEnabled(false);
        tabs->setCurrentIndex(HostComm);
        return;
    }
    tabs->setCurrentIndex(UseDevice);
    unitName->setText(Qt8(form.device.unitName));

    const std::vector<DeviceListEntry> entries = form.Devices();
    {
        // The guard keeps the first addItem and the selection from running DeviceTypeChanged on a
        // half-filled list. It is called once below, when the list is complete.
        const QScopedValueRollback<bool> guard(filling, true);
        for (const DeviceListEntry& entry : entries)
            deviceList->addItem(Qt8(entry.name), entry.deviceNo);
        deviceList->setCurrentIndex(form.StartDevice(entries));
    }
    DeviceTypeChanged();
}

// Runs on opening and after each choice of a device. The form must switch first, since every later
// step reads the record and the rules of the device it has chosen.
void CEnvironmentDlg::DeviceTypeChanged() {
    const int index = deviceList->currentIndex();
    // With no selection the number passed on is FF hex.
    const auto number =
        static_cast<std::uint8_t>(index < 0 ? 0xFF : deviceList->itemData(index).toInt());
    form.ChooseDevice(number);

    offsetEdit->setEnabled(form.OffsetEditable());
    // Six digits with leading zeros: an offset of 1000 hex appears as 001000. If the text changes,
    // the textChanged handler passes it to the form.
    offsetEdit->setText(QString::asprintf("%06X", Environment().offsetAddress));
    FillLockTypes();
    FillClockTimings();

    firmRewrite->setEnabled(form.FirmRewriteAvailable());
    firmRewrite->setChecked(form.FirmRewriteStart());
    idAreaCheck->setEnabled(form.IdAreaCheckAvailable());
    idAreaCheck->setChecked(form.IdAreaCheckStart());

    SetupIdPage();
    SetupRomProtect();
    RefreshPage(tabs->currentIndex());
}

void CEnvironmentDlg::FillLockTypes() {
    const Form::LockTypes choices = form.LockChoices();
    {
        // Without the blocker, adding the first item would select it, and the handler would store
        // the effective value as the lock type. SelectData below would then find the device's own
        // setting overwritten.
        const QSignalBlocker blocker(lockList);
        lockList->clear();
        lockList->addItem("Lock bit effective", choices.effective);
        lockList->addItem("Lock bit ineffective", choices.ineffective);
        SelectData(lockList, form.device.lockType);
    }
    lockList->setEnabled(form.device.lockTypeSelectable);
}

void CEnvironmentDlg::FillClockTimings() {
    {
        // Selecting the form's own clock must not come back to it as a new choice through
        // ChooseClock.
        const QSignalBlocker blocker(clockList);
        clockList->setCurrentIndex(form.ClockIndex());
    }
    clockList->setEnabled(form.device.clockSelectable);
}

// The ID page and the check box for skipping the dialog at start exclude each other: a device with
// an ID page has the box cleared and disabled, one without it has the box enabled with the form's
// starting value.
void CEnvironmentDlg::SetupIdPage() {
    const CMcuInfo& device = form.device;
    if (!form.IdPage()) {
        pages[IdCollation]->setEnabled(false);
        ClearRadios(formatGroup);
        idAddress->clear();
        idEdit->clear();
        dontShow->setEnabled(true);
        dontShow->setChecked(form.DontShowStart());
        return;
    }
    pages[IdCollation]->setEnabled(true);
    idAddress->setText(QString::asprintf("%06Xh", device.idCodeAddress));
    asciiRadio->setEnabled(!form.IdFormatFixed());
    hexRadio->setEnabled(!form.IdFormatFixed());
    // The format goes first, because choosing HEX empties the edit and would wipe out a remembered
    // code that had been put in before.
    ChooseIdFormat(form.StartIdFormat());
    if (const std::optional<std::string> code = form.RememberedIdCode())
        SetIdCodeAsTyped(Qt8(*code));
    // The edit signals only a real change of text. If the new device starts with the same text as
    // the last one, this call is what gives the form the code.
    form.SetIdCode(Std8(idEdit->text()));
    idSave->setEnabled(device.idFileAllowed);
    idBrowse->setEnabled(device.idFileAllowed);
    dontShow->setChecked(false);
    dontShow->setEnabled(false);
}

void CEnvironmentDlg::SetupRomProtect() {
    pages[RomProtect]->setEnabled(form.ProtectUsable());
    if (!form.ProtectUsable()) {
        // Checking the button from code does not emit clicked, so chooseType does not run and the
        // form's protect type is not touched here.
        allRadio->setChecked(true);
        const QScopedValueRollback<bool> guard(filling, true);
        protectList->clear();
    }
}

// Takes a tab index as a Page value. Only the two pages with row lists are rebuilt when shown; the
// others are kept current by DeviceTypeChanged or by their own controls.
void CEnvironmentDlg::RefreshPage(int page) {
    if (page == RomProtect && form.device.protectInfoValid)
        RefreshRomProtect();
    else if (page == SoundSetting)
        RefreshSounds();
}

void CEnvironmentDlg::RefreshRomProtect() {
    allRadio->setEnabled(form.ProtectTypeChoosable());
    blockRadio->setEnabled(form.ProtectTypeChoosable());
    (form.protectType == 1 ? blockRadio : allRadio)->setChecked(true);
    protectList->setEnabled(form.protectType == 1);
    {
        // Selecting the row again below would otherwise reach the form through ChooseProtectBit as
        // if the user had clicked it.
        const QScopedValueRollback<bool> guard(filling, true);
        protectList->clear();
        // One row for each entry, in the same order, because row numbers are used as bit numbers
        // both here and in the selection handler.
        for (const ProtectBitEntry& entry : form.device.protectBits)
            protectList->addTopLevelItem(new QTreeWidgetItem({Qt8(entry.area), QString()}));
        for (int row = 0; row < protectList->topLevelItemCount(); ++row)
            RefreshProtectRow(row);
        FitFirstColumn(protectList);
        // The form's bit may lie beyond the rows: with 4 rows, bit 3 selects the last one, while
        // bit 4 leaves the list without a current row.
        if (form.protectBit < protectList->topLevelItemCount())
            protectList->setCurrentItem(protectList->topLevelItem(form.protectBit));
    }
    ShowProtectState();
}

void CEnvironmentDlg::RefreshProtectRow(int row) {
    // A row that does not exist gives a null item and is passed over, so callers need not check
    // the number.
    if (QTreeWidgetItem* item = protectList->topLevelItem(row))
        item->setText(1, form.ProtectBitOn(row) ? "ON" : "OFF");
}

void CEnvironmentDlg::ShowProtectState() {
    // Setting the index would otherwise call ProtectStateChosen and write the shown state back.
    // The guard restores the former value and not simply false, so it can be nested within
    // another.
    const QScopedValueRollback<bool> guard(filling, true);
    protectState->setCurrentIndex(form.ProtectBitOn(form.protectBit) ? 1 : 0);
    protectState->setEnabled(form.ProtectStateEditable());
}

// Ignores changes made by code and bits outside the status range. For the rest the form takes the
// new state first, since RefreshProtectRow asks it for the text of the row.
void CEnvironmentDlg::ProtectStateChosen() {
    if (filling || form.protectBit >= Form::kProtectStatusBits)
        return;
    form.SetProtectState(SelectedData(protectState) != 0);
    RefreshProtectRow(form.protectBit);
}

// Used for clicks, for a new device and for a file that was read. The format must be one of the
// two button ids, since the button looked up by it is used unchecked.
void CEnvironmentDlg::ChooseIdFormat(int format) {
    formatGroup->button(format)->setChecked(true);
    // Changing the text below runs IdCodeEdited, which asks the form for its limit and gives it
    // the code, so the form has to know the format by then.
    form.ChooseIdFormat(format);
    if (format == kAsciiFormat) {
        idEdit->SetCharTest(AsciiIdChar);
        // Switching to ASCII keeps the start of the text, one character for each byte of the ID:
        // with a size of 7, 0123456789 becomes 0123456.
        idEdit->setText(idEdit->text().left(form.device.idCodeSize));
    } else {
        idEdit->SetCharTest(HexIdChar);
        // ASCII text may hold characters that the hex test refuses, so HEX starts from an empty
        // edit. Clicking HEX when it is already chosen empties it too.
        idEdit->clear();
    }
}

void CEnvironmentDlg::IdCodeEdited() {
    const int limit = form.IdCodeLimit();
    // Text over the limit is cut at the end: with a limit of 7, an eighth character makes the edit
    // beep and keep the first seven. The blocker prevents a second run of this method, and the
    // form gets the shortened text once, below.
    if (idEdit->text().size() > limit) {
        const QSignalBlocker blocker(idEdit);
        idEdit->setText(idEdit->text().left(limit));
        idEdit->setCursorPosition(limit);
        QApplication::beep();
    }
    form.SetIdCode(Std8(idEdit->text()));
}

// Unlike typing, where one bad character refuses the whole text, this drops the characters the
// form does not allow and keeps the rest, with a single beep. The length is then limited by
// IdCodeEdited, which setText triggers.
void CEnvironmentDlg::SetIdCodeAsTyped(const QString& text) {
    bool dropped = false;
    // In UTF-32 each character is one element, even one that takes two QChars.
    const std::string kept = form.KeepIdChars(text.toStdU32String(), dropped);
    if (dropped)
        QApplication::beep();
    idEdit->setText(Qt8(kept));
}

void CEnvironmentDlg::SaveIdFile() {
    const QString path = AskSaveFile(this, "Save ID Code", kIdFileFilter, {}, "id");
    if (!path.isEmpty())
        WriteIdFile(PathOf(path), static_cast<std::uint32_t>(form.device.idCodeFormat),
                    Std8(idEdit->text()));
}

void CEnvironmentDlg::ReadIdFileChosen() {
    const QString path = AskOpenFile(this, "Open ID Code", kIdFileFilter);
    std::uint32_t format = 0;
    std::string code;
    // The file is read only if a path was chosen. Cancelling or a failed read leaves both format
    // and code as they were.
    if (path.isEmpty() || !ReadIdFile(PathOf(path), format, code))
        return;
    // The format has to come before the code: it installs the matching test, and for HEX it
    // empties the edit.
    ChooseIdFormat(form.FileIdFormat(format));
    SetIdCodeAsTyped(Qt8(code));
}

void CEnvironmentDlg::SaveEnvironmentFile() {
    const QString path =
        AskSaveFile(this, "Save Environment Setting", kEfiFileFilter, efiPath, "efi");
    if (path.isEmpty())
        return;
    // This also updates efiPath through the textChanged handler, and the next line writes to that
    // path. If the text is already the same, no signal comes, but efiPath holds it already.
    efiEdit->setText(path);
    Environment().WriteEnvironmentFile(PathOf(efiPath), form.device);
}

void CEnvironmentDlg::RefreshSounds() {
    {
        // Emptying and refilling the list must not change soundEvent, which is needed below to
        // select the same row again. SoundEventChosen is then called once, after the guard has
        // ended.
        const QScopedValueRollback<bool> guard(filling, true);
        soundEvents->clear();
        for (int i = 0; i < kSoundEvents; ++i)
            soundEvents->addTopLevelItem(
                new QTreeWidgetItem({kSoundEventRows[i].text, Qt8(sounds[i])}));
        soundEvents->setCurrentItem(soundEvents->topLevelItem(soundEvent));
        FitFirstColumn(soundEvents);
    }
    SoundEventChosen(soundEvent);
}

// Makes the event current and rebuilds the file list from the stored history. The match ignores
// case, so Ding.wav finds ding.wav; if it is third in the list, index 2 is selected.
void CEnvironmentDlg::SoundEventChosen(int event) {
    soundEvent = event;
    CProfileStore& store = CProfileStore::Instance();
    soundList = store.ReadHistoryList(HistoryKind::Sound);
    const std::string& current = sounds[event];
    auto found = std::find_if(soundList.begin(), soundList.end(),
                              [&](const std::string& s) { return EqualNoCase(s, current); });
    int index = static_cast<int>(found - soundList.begin());
    if (found == soundList.end()) {
        store.AddToHistory(HistoryKind::Sound, soundList, current);
        // A file just added to the history is taken to stand in second place, the same place where
        // BrowseSound inserts its item.
        index = 1;
    }
    // Selecting the file the event already has must not go through SoundFileChosen and save it
    // again.
    const QScopedValueRollback<bool> guard(filling, true);
    soundFiles->clear();
    for (const std::string& file : soundList)
        soundFiles->addItem(Qt8(file));
    soundFiles->setCurrentIndex(index);
}

void CEnvironmentDlg::SoundFileChosen(int index) {
    // Rows of the combo box are looked up in soundList by index, so the two must be kept in step;
    // the range check covers an empty selection as well.
    if (!filling && index >= 0 && index < static_cast<int>(soundList.size()))
        SetEventSound(soundList[index]);
}

void CEnvironmentDlg::BrowseSound() {
    const QString path = AskOpenFile(this, "Sound File", kSoundFileFilter);
    if (path.isEmpty())
        return;
    CProfileStore::Instance().AddToHistory(HistoryKind::Sound, soundList, Std8(path));
    {
        // The selection is made silently, so SetEventSound has to be called afterwards to store
        // the file.
        const QScopedValueRollback<bool> guard(filling, true);
        soundFiles->insertItem(1, path);
        soundFiles->setCurrentIndex(1);
    }
    SetEventSound(Std8(path));
}

// The one place where an event's sound changes. It updates the dialog's copy, the environment and
// the profile together, so the choice stays even if the dialog is cancelled.
void CEnvironmentDlg::SetEventSound(const std::string& file) {
    sounds[soundEvent] = file;
    Environment().*kSoundEventRows[soundEvent].file = file;
    CProfileStore::Instance().SaveSounds(Environment());
    if (QTreeWidgetItem* row = soundEvents->topLevelItem(soundEvent))
        row->setText(1, Qt8(file));
}

void CEnvironmentDlg::PlaySound() {
    const std::string& file = sounds[soundEvent];
    // The entry that stands for no sound is not a file, so there is nothing to look for or play.
    if (EqualNoCase(file, CEnvironment::noSound))
        return;
    if (!QFileInfo::exists(Qt8(file)))
        UserPort().ShowMessage(" " + file + " was not found.", "Error:", MessageIcon::Error,
                               MessageButtons::Ok);
    UserPort().PlaySound(file, false);
}

// Only the values the form has not received yet are gathered here; offset, clock, lock type, ID
// code and protection reached it as they were edited. A list without a selection counts as 0.
void CEnvironmentDlg::accept() {
    efiPath = efiEdit->text();
    const Form::Choices choices{.port = SelectedData(portList),
                                .baud = SelectedData(baudList),
                                .firmRewrite = firmRewrite->isChecked(),
                                .dontShow = dontShow->isChecked(),
                                .idAreaCheck = idAreaCheck->isChecked(),
                                .environmentFile = Std8(efiPath)};
    // After a file error the profile is saved: OK can simply be pressed again.
    if (form.Save(choices))
        QDialog::accept();
}

} // namespace qtx
