// The device and serial status views.
#include "ui/statusviews.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>
#include <cstdio>

#include "app/commandrules.h"
#include "ui/qtxtext.h"

namespace qtx {

namespace {

// A field id is both the key in rows and the field's Qt object name, so two rows of one form must
// not share a number. The two label ids only name captions.
enum : int {
    kUnitName = 1000,
    kDeviceType = 1001,
    kStartAddress = 1002,
    kEndAddress = 1003,
    kOffsetAddress = 1013,
    kWriteVoltage = 1006,
    kWriteVoltageLabel = 1068,
    kLockType = 1014,
    kLockTypeLabel = 1071,
    kComPort = 1015,
    kBaudrate = 1022,
    kByteSize = 1010,
    kParity = 1011,
    kStopBits = 1012,
};

// Pads to six digits but cuts nothing: 0x1F00 gives 001F00, while a value above FFFFFF shows all
// its digits.
QString Hex6(std::uint32_t value) {
    return QStringLiteral("%1").arg(value, 6, 16, QLatin1Char('0')).toUpper();
}

} // namespace

// Without vddInput the voltage comes from vddOutput, an integer in tenths, so 33 gives 3.3V.
// Otherwise it is the measured value, with two decimals or rounded to whole volts.
std::string WriteVoltageText(const CMcuInfo& device, bool vccRoundUp) {
    char text[32];
    if (!device.vddInput) {
        std::snprintf(text, sizeof text, "%d.%dV", device.vddOutput / 10, device.vddOutput % 10);
    } else if (!vccRoundUp) {
        std::snprintf(text, sizeof text, "%1.2fV", device.measuredVdd);
    } else {
        // Half up on the first decimal, as the one-decimal text shows it.
        char tenths[32];
        // Rounding happens twice: 4.46 becomes 4.5 here and then 5V, whereas rounding it once
        // would give 4V.
        std::snprintf(tenths, sizeof tenths, "%1.1f", device.measuredVdd);
        const char* point = std::strchr(tenths, '.');
        const int whole = std::atoi(tenths);
        const bool up = point && point[1] >= '5';
        std::snprintf(text, sizeof text, "%dV", up ? whole + 1 : whole);
    }
    return text;
}

CStatusForm::CStatusForm(CWinQTXDoc& document, const QString& group) : CQtxView(document) {
    auto* outer = new QVBoxLayout(this);
    auto* box = new QGroupBox(group, this);
    grid = new QGridLayout(box);
    grid->setColumnMinimumWidth(
        1, fontMetrics().horizontalAdvance(QStringLiteral("Lock bit ineffective")) + 12);
    outer->addWidget(box);
    // Holds the form at its layout's size hint, so hiding a row shrinks the widget itself.
    outer->setSizeConstraint(QLayout::SetFixedSize);
}

void CStatusForm::AddRow(const QString& caption, int captionId, int fieldId) {
    auto* label = new QLabel(caption, this);
    label->setTextFormat(Qt::PlainText);
    if (captionId)
        label->setObjectName(QString::number(captionId));
    auto* field = new QLabel(this);
    field->setObjectName(QString::number(fieldId));
    field->setTextFormat(Qt::PlainText);
    field->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    field->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // An empty grid already counts one row, so the first pair lands in row 1 and row 0 stays
    // empty.
    const int row = grid->rowCount();
    grid->addWidget(label, row, 0);
    grid->addWidget(field, row, 1);
    rows[fieldId] = {label, field};
}

QLabel* CStatusForm::Field(int id) const {
    auto it = rows.find(id);
    return it == rows.end() ? nullptr : it->second.second;
}

QLabel* CStatusForm::Caption(int id) const {
    auto it = rows.find(id);
    return it == rows.end() ? nullptr : it->second.first;
}

// Needs an id already added with AddRow; for others Field returns null.
void CStatusForm::SetField(int id, const QString& text) const {
    Field(id)->setText(text);
}

void CStatusForm::ShowRow(int id, bool shown) const {
    auto [caption, field] = rows.at(id);
    caption->setVisible(shown);
    field->setVisible(shown);
}

CMCUView::CMCUView(CWinQTXDoc& document) : CStatusForm(document, "Use Device") {
    setObjectName("1000");
    AddRow("MCU Unit Name", 0, kUnitName);
    AddRow("Device Type", 0, kDeviceType);
    AddRow("Start Address", 0, kStartAddress);
    AddRow("End Address", 0, kEndAddress);
    AddRow("Offset Address", 0, kOffsetAddress);
    AddRow("Write Voltage", kWriteVoltageLabel, kWriteVoltage);
    AddRow("Lock Type", kLockTypeLabel, kLockType);
}

// A new voltage is ignored while no device is found, because RefreshVoltage would bring back the
// row that Refresh has hidden.
void CMCUView::OnUpdate(int hint) {
    if (hint == kHintDeviceChanged)
        Refresh();
    else if (hint == kHintVoltageMeasured && doc.device.deviceFound)
        RefreshVoltage();
    else
        return;
    if (Frame())
        Frame()->FitToView();
}

void CMCUView::Refresh() {
    const CMcuInfo& d = doc.device;
    SetField(kUnitName, Qt8(d.unitName));
    SetField(kDeviceType, Qt8(d.deviceName));
    if (!d.deviceFound) {
        for (int id : {kStartAddress, kEndAddress, kOffsetAddress, kLockType, kWriteVoltage})
            SetField(id, QString());
        ShowRow(kWriteVoltage, false);
        return;
    }
    SetField(kStartAddress, Hex6(d.startAddress));
    SetField(kEndAddress, Hex6(d.endAddress));
    SetField(kOffsetAddress, Hex6(d.userOffset));
    if (d.lockTypeSelectable) {
        ShowRow(kLockType, true);
        QString lock;
        // Any other code leaves the text empty, so the row stays visible with a blank field
        // instead of an earlier device's text.
        if (d.lockType == 0 || d.lockType == 8)
            lock = "Lock bit effective";
        else if (d.lockType == 1 || d.lockType == 9)
            lock = "Lock bit ineffective";
        SetField(kLockType, lock);
    } else {
        ShowRow(kLockType, false);
        SetField(kLockType, QString());
    }
    RefreshVoltage();
}

void CMCUView::RefreshVoltage() {
    ShowRow(kWriteVoltage, true);
    SetField(kWriteVoltage, Qt8(WriteVoltageText(doc.device, doc.vccRoundUp)));
}

CSerialView::CSerialView(CWinQTXDoc& document) : CStatusForm(document, "RS-232C Status") {
    setObjectName("1001");
    AddRow("COM Port", 0, kComPort);
    AddRow("Baudrate", 0, kBaudrate);
    AddRow("Byte Size", 0, kByteSize);
    AddRow("Parity", 0, kParity);
    AddRow("Stop Bits", 0, kStopBits);
}

void CSerialView::OnUpdate(int hint) {
    if (hint != kHintLineChanged)
        return;
    Refresh();
    if (Frame())
        Frame()->FitToView();
}

void CSerialView::Refresh() {
    std::uint32_t baud = 0;
    std::uint8_t byteSize = 0, parity = 0, stopBits = 0;
    // The link is asked for its state only when open; a closed link and a failed query both put
    // NONE in every field.
    if (!doc.link.IsOpen() || !doc.link.GetState(&baud, &byteSize, &parity, &stopBits)) {
        for (int id : {kComPort, kBaudrate, kByteSize, kParity, kStopBits})
            SetField(id, "NONE");
        return;
    }
    // The codes index these tables directly, so stop bits code 1 means 1.5bits, not one bit. The
    // limits 4 and 2 below are the last indexes and must follow any change in table length.
    static const char* const parities[] = {"None", "Odd", "Even", "Mark", "Space"};
    static const char* const stops[] = {"1bit", "1.5bits", "2bits"};
    SetField(kComPort, QStringLiteral("COM%1").arg(doc.link.PortNumber()));
    SetField(kBaudrate, QStringLiteral("%1bps").arg(baud));
    SetField(kByteSize, QStringLiteral("%1bits").arg(byteSize));
    // A code out of range keeps the text shown before.
    if (parity <= 4)
        SetField(kParity, parities[parity]);
    if (stopBits <= 2)
        SetField(kStopBits, stops[stopBits]);
}

CMCUFrame::CMCUFrame(CMainFrame& main, CWinQTXDoc& doc)
    : CChildFrame(main, cmd::DeviceStatusWindow,
                  CFrameStyle{0, {}, PlacementKey::DeviceStatus, "Device Status", true}) {
    auto* view = new CMCUView(doc);
    // Passed twice because one object is both the widget and the CQtxView.
    SetView(view, view);
}

CSerialFrame::CSerialFrame(CMainFrame& main, CWinQTXDoc& doc)
    : CChildFrame(main, cmd::SerialStatusWindow,
                  CFrameStyle{0, {}, PlacementKey::SerialStatus, "RS-232C Status", true}) {
    auto* view = new CSerialView(doc);
    SetView(view, view);
}

} // namespace qtx
