// The operation dialogs: ranges, values and files asked before an operation runs.
#include "ui/operationdialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <memory>

#include "app/commandrules.h"
#include "document/document.h"
#include "platform/text.h"
#include "ui/blocksetdlg.h"
#include "ui/commandtable.h"
#include "ui/filedialogs.h"
#include "ui/qtxtext.h"

namespace qtx {

namespace {

using D = CDialogTexts;

// The range dialogs and the Upload dialog use the same two ids for their start and end fields.
// Edit and FocusItem find a field by such an id, so an id must be unique within one dialog.
constexpr int kStartId = 1025, kEndId = 1026;
// Captions and patterns alternate between single bars, and a double bar ends the list. Download
// and Upload share this filter.
constexpr const char* kHexFileFilter =
    "Down load Files (*.hex;*.s;*.mot)|*.hex;*.s;*.mot|All Files (*.*)|*.*||";

// A fill value is one RAM cell of the device's width.
int FillDataLength(const CMcuInfo& device) {
    // The result becomes the maximum length of the field in hex digits: dataType 1 gives 3,
    // dataType 4 gives 2 and dataType 5 gives 4.
    if (device.dataType <= 1)
        return 3;
    return device.dataType <= 4 ? 2 : 4;
}

// Blank is the pattern; the others differ only as their row says.
constexpr RangeDialogSpec rangeDialogs[] = {
    {.command = cmd::Blank, .caption = "Blank", .range = &D::blank, .blankRule = true},
    {.command = cmd::Read, .caption = "Read", .range = &D::read},
    {.command = cmd::Program, .caption = "Program", .range = &D::program, .checkBoxes = 0},
    {.command = cmd::Verify, .caption = "Verify", .range = &D::verify, .checkBoxes = 1},
    {.command = cmd::MacroBPV, .caption = "B.P.V. Macro", .range = &D::macro, .checkBoxes = 2},
    {.command = cmd::MacroBP, .caption = "B.P. Macro", .range = &D::macro, .checkBoxes = 2},
    {.command = cmd::MacroPV, .caption = "P.V. Macro", .range = &D::macro, .checkBoxes = 2},
    {.command = cmd::MacroEBPV, .caption = "E.B.P.V. Macro", .range = &D::macro, .checkBoxes = 2},
    {.command = cmd::MacroEBP, .caption = "E.B.P. Macro", .range = &D::macro, .checkBoxes = 2},
    {.command = cmd::MacroEPV, .caption = "E.P.V. Macro", .range = &D::macro, .checkBoxes = 2},
    {.command = cmd::RamChecksum, .caption = "Chcek Sum", .range = &D::checksum},
    {.command = cmd::DumpRange, .caption = "Dump", .range = &D::dump},
    {.command = cmd::RamExchange, .caption = "Exchange", .range = &D::exchange},
    {.command = cmd::RamFill,
     .caption = "Fill",
     .range = &D::fill,
     .thirdId = 1027,
     .thirdLabel = "Write Data(&D):",
     .third = &D::fillData,
     .thirdLength = FillDataLength},
    {.command = cmd::RamMove,
     .caption = "Move",
     .range = &D::move,
     .thirdId = 1035,
     .thirdLabel = "Dest Address(&D):",
     .third = &D::moveDestination},
    {.command = cmd::BootRead, .caption = "Boot Read", .range = &D::bootRead},
    {.command = cmd::BootProgram, .caption = "Boot Program", .range = &D::bootProgram},
    {.command = cmd::ChecksumProgram,
     .caption = "Check Sum Program",
     .range = &D::checksumProgram,
     .sixDigits = false},
    {.command = cmd::ChecksumRead, .caption = "Check Sum Read"},
    {.command = cmd::RamClear, .caption = "RAM Clear"},
};

// Expects the dialog's other rows to be in the layout already, because the buttons are appended at
// its end. The object names follow the same numeric scheme as the other controls.
QDialogButtonBox* AddOkCancel(QDialog* dialog, QLayout* layout) {
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    ok->setObjectName("1");
    ok->setDefault(true);
    buttons->button(QDialogButtonBox::Cancel)->setObjectName("2");
    // QDialog::accept is virtual, so OK reaches the accept override of the concrete dialog and
    // with it the checks and the operation.
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(buttons);
    return buttons;
}

// Tab goes through the controls in the order of the dialog's template, given by number;
// the Browse button, which stands beside the file name, comes last there.
void SetTabOrder(QWidget* dialog, std::initializer_list<const char*> ids) {
    // The button box hands a focus it gets to OK: Tab from the last control would go back
    // there instead of round to the first one.
    for (auto* box : dialog->findChildren<QDialogButtonBox*>())
        box->setFocusProxy(nullptr);
    QWidget* previous = nullptr;
    for (const char* id : ids) {
        auto* control = dialog->findChild<QWidget*>(QLatin1String(id));
        if (!control)
            continue;
        if (previous)
            QWidget::setTabOrder(previous, control);
        previous = control;
    }
}

// The label is built here instead of by the form so that it can be returned; the Erase dialog
// names and disables it. The buddy link makes the letter after the ampersand in the text move the
// focus to the field.
QLabel* AddRow(QWidget* owner, QFormLayout* form, const char* text, QWidget* field) {
    auto* label = new QLabel(QString::fromLatin1(text), owner);
    label->setBuddy(field);
    form->addRow(label, field);
    return label;
}

// The catalogue's document entry of a menu command.
bool RunOperation(int command, CWinQTXDoc& doc, OperationArguments& arguments) {
    return FindMenuOperation(command)->run(doc, arguments);
}

// The dialog's number is its command's in the catalogue.
void Identify(QDialog* dialog, int command, const char* caption) {
    dialog->setObjectName(QString::number(FindMenuOperation(command)->dialog.id));
    dialog->setWindowTitle(QString::fromLatin1(caption));
}

} // namespace

// The span refers to a constant table with static lifetime, so callers may keep it for the whole
// run.
std::span<const RangeDialogSpec> RangeDialogs() {
    return rangeDialogs;
}

// A linear search that returns a pointer into the static table, so the result never dangles. A
// null result tells RunOperationDialog to try the dialogs that have no row.
const RangeDialogSpec* FindRangeDialog(int command) {
    for (const RangeDialogSpec& spec : rangeDialogs)
        if (spec.command == command)
            return &spec;
    return nullptr;
}

// --- the range family ------------------------------------------------------------------

CRangeDlg::CRangeDlg(const RangeDialogSpec& dialogSpec, CWinQTXDoc& document,
                     CDialogTexts& dialogTexts, QWidget* parent)
    : COperationDialog(parent), spec(dialogSpec), doc(document), texts(dialogTexts) {
    Identify(this, spec.command, spec.caption);
    auto* layout = new QVBoxLayout(this);
    if (spec.range) {
        auto* form = new QFormLayout;
        layout->addLayout(form);
        const CRangeTexts& range = texts.*spec.range;
        for (auto [id, label, text] : {std::tuple{kStartId, "Start Address(&T):", &range.start},
                                       std::tuple{kEndId, "End Address(&B):", &range.end}}) {
            CHexEdit* edit = AttachHexEdit(id);
            if (!spec.sixDigits)
                edit->setMaxLength(32767);
            edit->setText(Qt8(*text));
            AddRow(this, form, label, edit);
        }
        if (spec.thirdId) {
            CHexEdit* edit = AttachHexEdit(spec.thirdId);
            if (spec.thirdLength)
                edit->setMaxLength(spec.thirdLength(doc.device));
            edit->setText(Qt8(texts.*spec.third));
            AddRow(this, form, spec.thirdLabel, edit);
        }
        if (spec.blankRule)
            Edit(kEndId)->installEventFilter(this);
    } else if (const CCommandInfo* info = FindCommand(spec.command)) {
        // Without fields the dialog asks whether to go on: it says what OK does.
        const QString prompt = QString::fromLatin1(info->prompt);
        auto* text = new QLabel(prompt.left(prompt.indexOf('\n')), this);
        text->setTextFormat(Qt::PlainText);
        layout->addWidget(text);
    }
    if (spec.checkBoxes >= 0)
        AddCheckBoxes(layout);
    AddOkCancel(this, layout);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    if (spec.range)
        FocusItem(kStartId); // typing replaces the remembered text
}

void CRangeDlg::AddCheckBoxes(QLayout* layout) {
    CMcuInfo& device = doc.device;
    const auto index = static_cast<std::size_t>(spec.checkBoxes);
    auto* protect = new QCheckBox("Writing of a protection bit(&W)", this);
    protect->setObjectName("1086");
    auto* checksum = new QCheckBox("Writing of a CheckSum(&C)", this);
    checksum->setObjectName("1087");
    if (!device.protectBitWrite) {
        protect->setEnabled(false);
    } else if (device.protectTypeSetting == 1 && device.protectStatusSetting == 0) {
        // Block protection with no block chosen protects nothing.
        device.writeProtectChecked[index] = false;
        protect->setEnabled(false);
    } else {
        protect->setChecked(device.writeProtectChecked[index]);
    }
    if (device.checksumWrite4bit)
        checksum->setChecked(device.writeChecksumChecked[index]);
    else
        checksum->setEnabled(false);
    connect(protect, &QCheckBox::toggled, this,
            [&device, index](bool on) { device.writeProtectChecked[index] = on; });
    connect(checksum, &QCheckBox::toggled, this,
            [&device, index](bool on) { device.writeChecksumChecked[index] = on; });
    layout->addWidget(protect);
    layout->addWidget(checksum);
}

// The order is the visual order, so accept reports the topmost empty field first. Without a range
// the list is empty and the check in accept passes at once.
std::vector<int> CRangeDlg::FieldIds() const {
    if (!spec.range)
        return {};
    if (spec.thirdId)
        return {kStartId, kEndId, spec.thirdId};
    return {kStartId, kEndId};
}

// The field is the context object of the timer, so a pending selection is dropped if the field is
// destroyed first.
bool CRangeDlg::eventFilter(QObject* watched, QEvent* event) {
    // A click places the caret after the focus came: select once the click is through.
    if (event->type() == QEvent::FocusIn)
        if (auto* edit = qobject_cast<QLineEdit*>(watched))
            QTimer::singleShot(0, edit, &QLineEdit::selectAll);
    // The filter does not swallow the event itself; the base class decides that.
    return COperationDialog::eventFilter(watched, event);
}

void CRangeDlg::accept() {
    const std::vector<int> ids = FieldIds();
    for (int id : ids)
        if (Edit(id)->text().isEmpty()) {
            QApplication::beep();
            if (!spec.blankRule)
                FocusItem(id);
            return;
        }
    OperationArguments arguments;
    if (spec.range) {
        CRangeTexts& range = texts.*spec.range;
        range = {Std8(Edit(kStartId)->text()), Std8(Edit(kEndId)->text())};
        arguments.start = HexOrZero(range.start);
        arguments.end = HexOrZero(range.end);
        if (spec.thirdId) {
            texts.*spec.third = Std8(Edit(spec.thirdId)->text());
            arguments.third = HexOrZero(texts.*spec.third);
        }
    }
    if (RunOperation(spec.command, doc, arguments))
        COperationDialog::accept();
    else
        ShowLastError();
}

// --- Erase -----------------------------------------------------------------------------

CEraseDlg::CEraseDlg(CWinQTXDoc& document, QWidget* parent)
    : COperationDialog(parent), doc(document), list(new QComboBox(this)) {
    Identify(this, cmd::Erase, "Erase");
    list->setObjectName("1024");
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    layout->addLayout(form);
    QLabel* label = AddRow(this, form, "Erase Type(&T):", list);
    label->setObjectName("1062");
    const CMcuInfo& device = doc.device;
    if (device.fromInfoFile) {
        for (const EraseInfoEntry& entry : device.eraseInfo)
            list->addItem(Qt8(entry.name));
        label->setEnabled(!device.eraseInfo.empty());
    } else {
        for (const EraseArea& area : device.eraseAreas)
            list->addItem(Qt8(area.label));
    }
    list->setEnabled(list->count() > 0);
    list->setCurrentIndex(0);
    AddOkCancel(this, layout);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void CEraseDlg::showEvent(QShowEvent* event) {
    COperationDialog::showEvent(event);
    // Done after the base class has handled the event, so that the list is the last to request the
    // focus.
    list->setFocus(Qt::OtherFocusReason);
}

void CEraseDlg::accept() {
    // Without choices the choice of index 0 is the whole device from its start address.
    const int index = list->isEnabled() ? std::max(0, list->currentIndex()) : 0;
    // The index counts in eraseInfo or eraseAreas, whichever filled the list.
    if (doc.EraseChoice(static_cast<std::size_t>(index)))
        COperationDialog::accept();
    else
        ShowLastError();
}

// --- the file dialogs ------------------------------------------------------------------

CHistoryFileDlg::CHistoryFileDlg(HistoryKind historyKind, QWidget* parent)
    : COperationDialog(parent), kind(historyKind),
      history(CProfileStore::Instance().ReadHistoryList(historyKind)), combo(new QComboBox(this)) {
    // The combo is created and filled here but not yet placed; the derived constructors put it
    // into their layout through AddBrowseRow.
    combo->setObjectName("1017");
    combo->setEditable(true);
    // Pressing Enter must not add the typed text as an item, because the items mirror the history
    // list.
    combo->setInsertPolicy(QComboBox::NoInsert);
    // The width follows from 36 characters instead of the longest entry, so long paths do not
    // stretch the dialog.
    combo->setMinimumContentsLength(36);
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    FillCombo(history.empty() ? QString() : Qt8(history.front()));
}

void CHistoryFileDlg::showEvent(QShowEvent* event) {
    COperationDialog::showEvent(event);
    combo->setFocus(Qt::OtherFocusReason);
    // The whole name is selected, so typing replaces it.
    combo->lineEdit()->selectAll();
}

// For an editable combo this is the text in the edit field, which may be typed freely and need not
// be one of the items.
QString CHistoryFileDlg::FileName() const {
    return combo->currentText();
}

void CHistoryFileDlg::FillCombo(const QString& text) {
    combo->clear();
    for (const std::string& name : history)
        combo->addItem(Qt8(name));
    // Must come last: clearing the combo and adding items change the edit text as well.
    combo->setEditText(text);
}

void CHistoryFileDlg::ReloadHistory() {
    // The text is copied before FillCombo clears the combo, so what the user typed survives the
    // reload.
    const QString text = FileName();
    history = CProfileStore::Instance().ReadHistoryList(kind);
    FillCombo(text);
}

void CHistoryFileDlg::RememberFile(const QString& name) {
    CProfileStore::Instance().AddToHistory(kind, history, Std8(name));
    // Keeps the list behind the combo at no more than historyLength names.
    if (history.size() > CProfileStore::historyLength)
        history.resize(CProfileStore::historyLength);
    FillCombo(name);
}

namespace {

// "&Browse..." beside the file combo; the chosen path replaces the combo's text.
void AddBrowseRow(QWidget* owner, QFormLayout* form, QComboBox* combo,
                  std::function<QString()> choose) {
    // Keeps the fields at their preferred width; within the row, the stretch factor then gives
    // spare space to the combo and not to the button.
    form->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    auto* row = new QHBoxLayout;
    row->addWidget(combo, 1);
    auto* browse = new QPushButton("&Browse...", owner);
    browse->setObjectName("1066");
    // Push buttons in a QDialog are auto-default, so without this Enter could trigger Browse
    // instead of OK.
    browse->setAutoDefault(false);
    row->addWidget(browse);
    auto* label = new QLabel("File Name(&F):", owner);
    label->setBuddy(combo);
    form->addRow(label, row);
    // The lambda outlives this function, so it holds copies of the combo pointer and of the
    // chooser.
    QObject::connect(browse, &QPushButton::clicked, owner, [combo, choose] {
        // An empty path, as from a cancelled chooser, leaves the typed name alone.
        const QString path = choose();
        if (!path.isEmpty())
            combo->setEditText(path);
    });
}

} // namespace

CDownloadDlg::CDownloadDlg(CWinQTXDoc& document, CDialogTexts& dialogTexts, QWidget* parent)
    : CHistoryFileDlg(HistoryKind::Download, parent), doc(document), texts(dialogTexts) {
    Identify(this, cmd::Download, "Download");
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    layout->addLayout(form);
    AddBrowseRow(this, form, FileCombo(),
                 [this] { return AskOpenFile(this, "Download", kHexFileFilter, FileName()); });
    CHexEdit* offset = AttachHexEdit(1065);
    offset->setText(Qt8(texts.downloadOffset));
    AddRow(this, form, "Offset Address(&O):", offset);
    AddOkCancel(this, layout);
    SetTabOrder(this, {"1017", "1065", "1", "2", "1066"});
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void CDownloadDlg::accept() {
    const QString name = FileName();
    const QString offset = Edit(1065)->text();
    if (name.isEmpty() || offset.isEmpty()) {
        QApplication::beep();
        return;
    }
    texts.downloadOffset = Std8(offset);
    RememberFile(name);
    OperationArguments arguments{.third = HexOrZero(texts.downloadOffset), .name = Std8(name)};
    if (RunOperation(cmd::Download, doc, arguments))
        COperationDialog::accept();
    else
        ShowLastError();
}

CUploadDlg::CUploadDlg(CWinQTXDoc& document, CDialogTexts& dialogTexts, QWidget* parent)
    : CHistoryFileDlg(HistoryKind::Upload, parent), doc(document), texts(dialogTexts),
      type(new QComboBox(this)) {
    Identify(this, cmd::Upload, "Upload");
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    layout->addLayout(form);
    AddBrowseRow(this, form, FileCombo(),
                 [this] { return AskSaveFile(this, "Upload", kHexFileFilter, FileName()); });
    type->setObjectName("1018");
    type->addItem("Intel expansion HEX format", 0);
    type->addItem("Motorola S format", 1);
    AddRow(this, form, "HEX Type(&H):", type);
    for (auto [id, label, text] : {std::tuple{kStartId, "Start Address(&T):", &texts.upload.start},
                                   std::tuple{kEndId, "End Address(&E)", &texts.upload.end},
                                   std::tuple{1065, "Offset Address(&O):", &texts.uploadOffset}}) {
        CHexEdit* edit = AttachHexEdit(id);
        edit->setText(Qt8(*text));
        AddRow(this, form, label, edit);
    }
    // The device may allow one format only.
    switch (doc.device.hexFormat) {
    case 0:
        type->setCurrentIndex(std::clamp(texts.uploadType, 0, 1));
        break;
    case 2:
        type->setCurrentIndex(1);
        type->setEnabled(false);
        break;
    default:
        type->setCurrentIndex(0);
        type->setEnabled(false);
        break;
    }
    AddOkCancel(this, layout);
    SetTabOrder(this, {"1017", "1018", "1025", "1026", "1065", "1", "2", "1066"});
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void CUploadDlg::accept() {
    const QString name = FileName();
    for (const QString& text :
         {name, Edit(kStartId)->text(), Edit(kEndId)->text(), Edit(1065)->text()})
        if (text.isEmpty()) {
            QApplication::beep();
            return;
        }
    texts.upload = {Std8(Edit(kStartId)->text()), Std8(Edit(kEndId)->text())};
    texts.uploadOffset = Std8(Edit(1065)->text());
    texts.uploadType = type->currentData().toInt();
    RememberFile(name);
    OperationArguments arguments{.start = HexOrZero(texts.upload.start),
                                 .end = HexOrZero(texts.upload.end),
                                 .third = HexOrZero(texts.uploadOffset),
                                 .type = static_cast<std::uint32_t>(texts.uploadType),
                                 .name = Std8(name)};
    if (RunOperation(cmd::Upload, doc, arguments))
        COperationDialog::accept();
    else
        ShowLastError();
}

CBootDownloadDlg::CBootDownloadDlg(CWinQTXDoc& document, QWidget* parent)
    : CHistoryFileDlg(HistoryKind::BootDownload, parent), doc(document) {
    Identify(this, cmd::BootDownload, "Boot Download");
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    layout->addLayout(form);
    AddBrowseRow(this, form, FileCombo(), [this] {
        return AskOpenFile(this, "Boot Download",
                           "Boot Program Files (*.udp)|*.udp|All Files (*.*)|*.*||", FileName());
    });
    AddOkCancel(this, layout);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void CBootDownloadDlg::accept() {
    const QString name = FileName();
    if (name.isEmpty()) {
        QApplication::beep();
        return;
    }
    // The document keeps the history, loads the file (a relative name from the program
    // folder) and shows a refused file itself.
    const bool done = doc.BootDownloadNamed(Std8(name));
    // Runs before the result is looked at, because the document may have changed the stored
    // history whether or not the load succeeded. Calling RememberFile here would be wrong, since
    // the document does that work.
    ReloadHistory();
    if (done)
        COperationDialog::accept();
    else
        ShowLastError();
}

// --- Device batch macro ----------------------------------------------------------------

namespace {

// In the order of CBatchMacroForm::Field.
constexpr int batchFieldIds[CBatchMacroForm::kFieldCount] = {1077, 1078, 1075, 1076, 1027, 1028};

} // namespace

CBatchMacroDlg::CBatchMacroDlg(CWinQTXDoc& document, CDialogTexts& dialogTexts, QWidget* parent)
    : COperationDialog(parent), doc(document), texts(dialogTexts), form(document.device),
      types(new QComboBox(this)), include(new QCheckBox("Include Block Information(&L)", this)) {
    Identify(this, cmd::BatchMacro, "Device batch macroinstruction");
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    layout->addLayout(grid);
    grid->addWidget(new QLabel("Start Address", this), 0, 1);
    grid->addWidget(new QLabel("End Address", this), 0, 2);
    const CBatchMacroForm::Texts remembered = CBatchMacroForm::RememberedTexts(texts);
    const char* areas[] = {"BLOCK A", "BOOT", "NORMAL"};
    for (std::size_t area = 0; area < 3; ++area) {
        const int row = static_cast<int>(area) + 1;
        auto* label = new QLabel(areas[area], this);
        grid->addWidget(label, row, 0);
        for (std::size_t side = 0; side < 2; ++side) {
            const std::size_t field = area * 2 + side;
            CHexEdit* edit = AttachHexEdit(batchFieldIds[field]);
            edit->setText(Qt8(remembered[field]));
            grid->addWidget(edit, row, static_cast<int>(side) + 1);
            if (area == 0)
                edit->setEnabled(form.blockAEnabled);
        }
        if (area == 0)
            label->setEnabled(form.blockAEnabled);
    }
    auto* typeForm = new QFormLayout;
    layout->addLayout(typeForm);
    types->setObjectName("1034");
    for (const BatchDeviceType& type : form.types)
        types->addItem(
            QString::fromLatin1(type.name.data(), static_cast<qsizetype>(type.name.size())),
            type.code);
    types->setCurrentIndex(static_cast<int>(form.SelectedIndex(texts.batchDeviceType)));
    AddRow(this, typeForm, "Device Type(&D)", types);
    include->setObjectName("1074");
    include->setEnabled(form.includeEnabled);
    include->setChecked(form.includeEnabled && texts.batchInclude != 0);
    layout->addWidget(include);
    AddOkCancel(this, layout);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    FocusItem(batchFieldIds[form.blockAEnabled ? CBatchMacroForm::BlockAStart
                                               : CBatchMacroForm::BootStart]);
}

void CBatchMacroDlg::accept() {
    CBatchMacroForm::Texts values;
    // Reads all the fields, the disabled ones included, in the order the form expects. Which empty
    // fields matter is left to FirstEmpty.
    for (std::size_t field = 0; field < values.size(); ++field)
        values[field] = Std8(Edit(batchFieldIds[field])->text());
    // The condition tests whether a field was found, not its number, so field 0 is reported as
    // well.
    if (const auto empty = form.FirstEmpty(values)) {
        FocusItem(batchFieldIds[*empty]);
        QApplication::beep();
        return;
    }
    // An empty combo has index -1, which would become a huge number as size_t; it is raised to 0
    // first. The remembered texts go along because this dialog does not store anything itself.
    if (form.Run(doc, texts, values, static_cast<std::size_t>(std::max(0, types->currentIndex())),
                 include->isChecked()))
        COperationDialog::accept();
    else
        ShowLastError();
}

// --- opening ---------------------------------------------------------------------------

bool RunOperationDialog(int command, CWinQTXDoc& doc, CDialogTexts& texts, QWidget* parent) {
    const Operation* operation = FindMenuOperation(command);
    if (!operation)
        return false;
    std::unique_ptr<QDialog> dialog;
    switch (operation->dialog.kind) {
    case DialogKind::Range:
        dialog = std::make_unique<CRangeDlg>(*FindRangeDialog(command), doc, texts, parent);
        break;
    case DialogKind::Erase:
        dialog = std::make_unique<CEraseDlg>(doc, parent);
        break;
    case DialogKind::Download:
        dialog = std::make_unique<CDownloadDlg>(doc, texts, parent);
        break;
    case DialogKind::Upload:
        dialog = std::make_unique<CUploadDlg>(doc, texts, parent);
        break;
    case DialogKind::BlockSet:
        dialog = std::make_unique<CBlockSetDlg>(doc, parent);
        break;
    case DialogKind::BootDownload:
        dialog = std::make_unique<CBootDownloadDlg>(doc, parent);
        break;
    case DialogKind::BatchMacro:
        dialog = std::make_unique<CBatchMacroDlg>(doc, texts, parent);
        break;
    case DialogKind::None:
    case DialogKind::Environment: // the application core opens it through its dialog port
        return false;
    }
    dialog->exec();
    return true;
}

} // namespace qtx
