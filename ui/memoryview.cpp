// The dump window: the RAM cells shown, edited and scrolled.
#include "ui/memoryview.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>

#include "app/commandrules.h"
#include "app/dumpjob.h"
#include "devinfo/profilestore.h"
#include "platform/text.h"
#include "report/resultreporter.h"
#include "ui/fixedfont.h"
#include "ui/mainframe.h"
#include "ui/qtuserport.h"
#include "ui/qtxtext.h"

namespace qtx {

namespace {

constexpr int kAddressChars = CDumpModel::kAddressChars;
constexpr int kMaxColumn = CDumpModel::kMaxColumn;

// A face that is not installed ("FixedSys" here) or not fixed-pitch falls back to the
// system's fixed-pitch face at the stored pixel height and weight.
QFont DumpFont(const FontSetting& setting) {
    QFont font = QFontDatabase::hasFamily(Qt8(setting.faceName))
                     ? QFont(Qt8(setting.faceName))
                     : QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setStyleHint(QFont::TypeWriter);
    // The sign of the height is dropped and the size kept within 6 to 96 pixels: -16 gives 16, 200
    // gives 96. Zero leaves the font's own size alone.
    if (setting.height != 0)
        font.setPixelSize(std::clamp(std::abs(setting.height), 6, 96));
    // The clamp keeps a stored weight inside QFont's named range before the cast, so 0 becomes
    // 100, the thinnest.
    font.setWeight(static_cast<QFont::Weight>(std::clamp(setting.weight, 100, 900)));
    font.setItalic(setting.italic != 0);
    return FixedPitchFont(font);
}

} // namespace

// --- view -------------------------------------------------------------------------------

CMemoryView::CMemoryView(CWinQTXDoc& document, CQtUserPort& userPort)
    : CQtxView(document), port(userPort), model(document.device) {
    setObjectName("MemoryView");
    setFocusPolicy(Qt::StrongFocus);
    // paintEvent fills the whole viewport itself, so Qt need not clear it first.
    viewport()->setAutoFillBackground(false);
    setFont(DumpFont(CProfileStore::Instance().ReadFont()));
    // While the slider is held, paintEvent draws the address column only and reads no RAM. The
    // release asks for the full paint.
    connect(verticalScrollBar(), &QScrollBar::sliderPressed, this, [this] { tracking = true; });
    connect(verticalScrollBar(), &QScrollBar::sliderReleased, this, [this] {
        tracking = false;
        viewport()->update();
    });
    // Rows skipped while an operation ran are read once it has returned.
    auto readSkipped = [this] {
        // The flag is left by the last paint that had to leave rows blank. The repaint clears it,
        // and sets it again if reading is still not allowed.
        if (rowsSkipped)
            viewport()->update();
    };
    connect(&port, &CQtUserPort::Idle, this, readSkipped);
    ReleaseCommandKeys(this);
}

// One text shared by every dump window for the run of the program. It is returned by reference
// because CDumpAddressDlg::accept writes the new text through it.
QString& CMemoryView::RememberedAddress() {
    static QString text = QStringLiteral("000000");
    return text;
}

void CMemoryView::OnInitialUpdate() {
    const QFontMetrics metrics(font());
    // At least 1, because scrolling and hit testing divide by it.
    charWidth = std::max(1, metrics.averageCharWidth());
    // Must be set before UpdateScrollBars, which works out the rows per page from it.
    lineHeight = metrics.height() + metrics.leading();
    model.Reset();
    SetCellWidth(model.CellWidth());
    UpdateScrollBars();
}

// The model changes first, so that both the repaint and the tool bar's check marks, which come
// from CommandChecked, see the new width.
void CMemoryView::SetCellWidth(int bits) {
    model.SetCellWidth(bits);
    viewport()->update();
    if (Frame())
        Frame()->UpdateToolBar();
}

void CMemoryView::UpdateScrollBars() {
    // A row takes lineHeight plus one pixel: with a lineHeight of 15, a viewport 400 high gives
    // 400 / 16 = 25. The maximum keeps a very low window at one row.
    rowsPerPage = std::max(1, viewport()->height() / (lineHeight + 1));
    QScrollBar* v = verticalScrollBar();
    // The count is raised to 1 before the subtraction, since 0 - 1 would wrap in unsigned
    // arithmetic. 256 rows give the range 0 to 255, so even the last row can be scrolled to the
    // top.
    v->setRange(0, static_cast<int>(std::max<std::uint32_t>(model.Rows(), 1) - 1));
    v->setPageStep(std::max(1, rowsPerPage / 2));
    v->setSingleStep(1);
    QScrollBar* h = horizontalScrollBar();
    // The horizontal bar counts pixels, unlike the vertical one, which counts rows. Its page step
    // is one character, the smallest move sure to change the column.
    h->setRange(0, kMaxColumn * charWidth);
    h->setSingleStep(1);
    h->setPageStep(charWidth);
}

void CMemoryView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollBars();
}

// Takes the positions from the bars, not from the deltas. The pixel value is cut to whole
// characters: 20 at a charWidth of 8 is column 2. Moves within one character therefore need no
// repaint unless the model reports a change.
void CMemoryView::scrollContentsBy(int, int) {
    if (model.ScrollTo(verticalScrollBar()->value(), horizontalScrollBar()->value() / charWidth))
        viewport()->update();
}

void CMemoryView::ScrollToAddress(std::uint32_t address) {
    model.ScrollToAddress(address);
    // The model has already moved. Without the blocker, setValue would come back through
    // scrollContentsBy and set the model's position a second time; with it, the repaint below has
    // to be asked for here.
    QSignalBlocker block(verticalScrollBar());
    verticalScrollBar()->setValue(model.FirstRow());
    viewport()->update();
}

QString CMemoryView::HeaderText() const {
    return QString::fromLatin1(model.HeaderText());
}

// The model gets the device read as a callback, so the view supplies the document and the model
// handles the cells. False means the row could not be had.
bool CMemoryView::ReadRow(std::uint32_t address, CDumpModel::Cells& cells) {
    return model.Read(address, cells, [this](std::uint32_t f, std::uint32_t l, auto& out) {
        return ReadRamRetrying(doc, f, l, out);
    });
}

// A failed read gives a null string and, unlike in paintEvent, does not finish the window.
QString CMemoryView::RowText(std::uint32_t address) {
    CDumpModel::Cells cells{};
    if (!ReadRow(address, cells))
        return QString();
    return QString::fromStdString(model.RowText(address, cells));
}

// Asked once for each paint. When false, rows the model holds are still drawn; the others wait for
// the port's Idle signal.
bool CMemoryView::ReadAllowed() const {
    // A paint inside another operation's pump must not put a Dump request into its stream.
    return !port.JobRunning() && !port.Pumping();
}

// Draws a raised panel: light top and left edges, dark bottom and right ones, then the text,
// clipped to the panel. The header row and the address column both use it.
void CMemoryView::DrawPanel(QPainter& painter, const QRect& rect, const QString& text,
                            bool centred) const {
    const QPalette& pal = palette();
    painter.fillRect(rect, pal.color(QPalette::Button));
    painter.setPen(pal.color(QPalette::Light));
    painter.drawLine(rect.topLeft(), rect.topRight());
    painter.drawLine(rect.topLeft(), rect.bottomLeft());
    painter.setPen(pal.color(QPalette::Dark));
    painter.drawLine(rect.bottomLeft(), rect.bottomRight());
    painter.drawLine(rect.topRight(), rect.bottomRight());
    // The saved state brings back the caller's clipping, without which the cells painted after an
    // address panel would be cut off at its edges.
    painter.save();
    painter.setClipRect(rect);
    const int x =
        centred ? (rect.left() + rect.right() + 1 - text.size() * charWidth) / 2 : rect.left();
    const int baseline = rect.top() + QFontMetrics(font()).ascent();
    // Each character on the cells' grid: a font's real advance may be a fraction wider than
    // charWidth, and the header drawn as one string would drift off its columns.
    const auto draw = [&](int left, int base) {
        for (int i = 0; i < text.size(); ++i)
            painter.drawText(left + i * charWidth, base, QString(text[i]));
    };
    // Embossed in the palette's colours, so that a dark theme's panels read as well.
    painter.setPen(pal.color(QPalette::Light));
    // The light copy goes first, one pixel down and right, so that the real text covers it and
    // only its rim shows.
    draw(x + 1, baseline + 1);
    painter.setPen(pal.color(QPalette::ButtonText));
    draw(x, baseline);
    painter.restore();
}

void CMemoryView::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    const QPalette& pal = palette();
    painter.fillRect(viewport()->rect(), pal.color(QPalette::Base));
    // Once Fail has run, only the background is painted, so no further read is tried while the
    // posted message waits or is open.
    if (finished || !model.Ready())
        return;
    painter.setFont(font());
    // The same row height as in UpdateScrollBars and HitTest. Change all three together, or double
    // clicks will hit the wrong row.
    const int step = lineHeight + 1;
    const int addressRight = kAddressChars * charWidth;
    const QFontMetrics metrics(font());
    // Header row
    DrawPanel(painter, QRect(0, 0, addressRight, step), "Address", true);
    const int firstColumn = model.FirstColumn();
    // Cuts off the columns scrolled out on the left, so the header moves in step with the cells.
    // Past its end the text is empty and the panel has no width.
    const QString header = HeaderText().mid(firstColumn);
    DrawPanel(painter, QRect(addressRight, 0, header.size() * charWidth, step), header, false);
    // Cleared before the loop so that it speaks for this paint alone.
    rowsSkipped = false;
    int drawn = 0;
    const bool readable = ReadAllowed();
    const CDumpFormat& format = model.Format();
    // The address is 64 bits wide so that adding 16 cannot wrap. If High were FFFFFFFF, a 32-bit
    // FFFFFFF0 would go on to 0 and still pass the test.
    for (std::uint64_t address = model.TopAddress(); address <= model.High() && drawn < rowsPerPage;
         address += 16, ++drawn) {
        const int y = step * (drawn + 1);
        const QRect addressCell(0, y, addressRight, step);
        const QString addressText =
            QString::fromStdString(model.AddressText(static_cast<std::uint32_t>(address)));
        // Drawn before any read is considered, so the addresses follow the slider and stay visible
        // on skipped rows.
        DrawPanel(painter, addressCell, addressText, true);
        if (tracking)
            continue;
        const auto first = static_cast<std::uint32_t>(address);
        // A row the model already holds needs no request to the device and is drawn even during an
        // operation.
        if (!readable && !model.Cached(first)) {
            rowsSkipped = true;
            continue;
        }
        CDumpModel::Cells cells{};
        // The first failed read ends the paint; the rows below it stay blank.
        if (!ReadRow(first, cells)) {
            Fail();
            return;
        }
        const std::vector<std::string> texts = model.CellTexts(cells);
        const int baseline = y + metrics.ascent();
        // With columns scrolled out, the cells start to the left of the address edge: firstColumn
        // 3 at a charWidth of 8 starts them 24 pixels into the address column.
        int x = addressRight - firstColumn * charWidth;
        const int cellPixels = format.cellChars * charWidth;
        painter.setPen(pal.color(QPalette::Text));
        for (int c = 0; c < static_cast<int>(texts.size()); ++c, x += cellPixels) {
            const QString text = QString::fromLatin1(texts[static_cast<std::size_t>(c)]);
            // Both sides are display addresses, not RAM addresses. The marked cell is painted in
            // swapped colours, and the pen is then set back for the cells after it.
            if (highlight && model.CellAddress(first, c) == selectedAddress) {
                painter.fillRect(QRect(x, y, cellPixels, step), pal.color(QPalette::Text));
                painter.setPen(pal.color(QPalette::Base));
                painter.drawText(x, baseline, text);
                painter.setPen(pal.color(QPalette::Text));
            } else {
                painter.drawText(x, baseline, text);
            }
        }
        if (format.ascii)
            painter.drawText(x + 2 * charWidth, baseline,
                             QString::fromLatin1(CDumpModel::AsciiText(cells)));
        // Scrolled cells have been painted over the address column, so the panel is drawn again on
        // top of them. At column 0 nothing reaches it.
        if (firstColumn != 0)
            DrawPanel(painter, addressCell, addressText, true);
    }
}

void CMemoryView::Fail() {
    // Set at once, not in the posted part, so that paints arriving before the message do not read
    // again. The tool bar is refreshed because CommandEnabled depends on it.
    finished = true;
    if (Frame())
        Frame()->UpdateToolBar();
    // The box and the close are posted: a modal box inside a paint event would recurse.
    QTimer::singleShot(0, this, [this] {
        port.ShowMessage(theReporter.error + "\n Dump window is finished.",
                         "Error:", MessageIcon::Error, MessageButtons::Ok);
        if (Frame())
            Frame()->close();
    });
}

void CMemoryView::keyPressEvent(QKeyEvent* event) {
    QScrollBar* v = verticalScrollBar();
    QScrollBar* h = horizontalScrollBar();
    switch (event->key()) {
    case Qt::Key_PageUp:
        // The page step is half the visible rows, so part of the old page stays in view.
        v->triggerAction(QAbstractSlider::SliderPageStepSub);
        return;
    case Qt::Key_PageDown:
        v->triggerAction(QAbstractSlider::SliderPageStepAdd);
        return;
    case Qt::Key_Home:
        v->setValue(0);
        // Home also returns to the first column, while End leaves the column as it is.
        h->setValue(0);
        return;
    case Qt::Key_End:
        v->setValue(v->maximum());
        return;
    case Qt::Key_Up:
        v->triggerAction(QAbstractSlider::SliderSingleStepSub);
        return;
    case Qt::Key_Down:
        v->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        return;
    case Qt::Key_Left:
        // The single step is one pixel and would seldom change the column, so the arrow keys use
        // the page step of one character.
        h->triggerAction(QAbstractSlider::SliderPageStepSub);
        return;
    case Qt::Key_Right:
        h->triggerAction(QAbstractSlider::SliderPageStepAdd);
        return;
    default:
        break;
    }
    // Combinations with Ctrl, Alt or Meta go to the base class before the letters are tested, so
    // Ctrl+A is not taken for a plain A. Shift is let through.
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    const std::pair<int, int> letters[] = {{Qt::Key_A, cmd::DumpAddressSetting},
                                           {Qt::Key_S, cmd::SetRamData},
                                           {Qt::Key_B, cmd::DumpByte},
                                           {Qt::Key_W, cmd::DumpWord},
                                           {Qt::Key_D, cmd::DumpDoubleWord}};
    for (auto [key, command] : letters)
        if (event->key() == key && Frame()) {
            // Sent through the main window rather than to OnCommand, so a letter takes the same
            // way as the menu item.
            Frame()->MainFrame().SendCommand(command);
            return;
        }
    QAbstractScrollArea::keyPressEvent(event);
}

// Row and column are counted from the viewport's corner, header row and address column included;
// no scroll offset is added here. At a lineHeight of 15 and a charWidth of 8, the point (100, 40)
// is row 2, column 12. On a miss the address is left untouched.
bool CMemoryView::HitTest(QPoint point, std::uint32_t& address) const {
    const std::optional<std::uint32_t> cell =
        model.CellAt(point.y() / (lineHeight + 1), point.x() / charWidth);
    if (cell)
        address = *cell;
    return cell.has_value();
}

void CMemoryView::mouseDoubleClickEvent(QMouseEvent* event) {
    std::uint32_t address = 0;
    if (!HitTest(event->position().toPoint(), address))
        return;
    selectedAddress = address;
    SetRamData(true);
}

// Turns typed text into a RAM address. If the model rejects the text, the result is false and the
// address is left untouched.
bool CMemoryView::RamAddressOf(const QString& text, std::uint32_t& address) const {
    const std::optional<std::uint32_t> ram = model.RamAddressOf(Std8(text));
    if (ram)
        address = *ram;
    return ram.has_value();
}

// Expects the address as displayed and converts it itself, so callers must not pass one that
// RamAddressOf has already converted. The data is packed by the model before the write.
bool CMemoryView::WriteCells(std::uint32_t displayAddress, std::uint32_t data) {
    return doc.RamMemorySet(model.RamAddressOfDisplay(displayAddress), model.PackCells(data), true);
}

// The width at which a full row fits without horizontal scrolling. The bar's size hint is used
// because its actual width is not settled before layout.
int CMemoryView::ContentWidth() const {
    if (!model.Ready())
        return 0;
    // The row beside the vertical scroll bar.
    return model.RowChars() * charWidth + verticalScrollBar()->sizeHint().width() +
           2 * frameWidth();
}

// Keep this list in step with the cases of OnCommand: a command missing here is not offered to the
// view.
bool CMemoryView::HandlesCommand(int command) const {
    switch (command) {
    case cmd::DumpAddressSetting:
    case cmd::SetRamData:
    case cmd::DumpByte:
    case cmd::DumpWord:
    case cmd::DumpDoubleWord:
        return true;
    default:
        return false;
    }
}

// The width commands depend on the device alone. The other two stop when a failed read has
// finished the window.
bool CMemoryView::CommandEnabled(int command) const {
    if (command == cmd::DumpByte || command == cmd::DumpWord || command == cmd::DumpDoubleWord)
        return CDumpModel::WidthSelectable(doc.device);
    return !finished;
}

bool CMemoryView::CommandChecked(int command) const {
    const int cellWidth = model.CellWidth();
    return (command == cmd::DumpByte && cellWidth == 8) ||
           (command == cmd::DumpWord && cellWidth == 16) ||
           (command == cmd::DumpDoubleWord && cellWidth == 32);
}

void CMemoryView::OnCommand(int command) {
    switch (command) {
    case cmd::DumpAddressSetting:
        DumpAddressSetting();
        break;
    case cmd::SetRamData:
        SetRamData(false);
        break;
    case cmd::DumpByte:
    case cmd::DumpWord:
    case cmd::DumpDoubleWord: {
        const int bits = command == cmd::DumpByte ? 8 : command == cmd::DumpWord ? 16 : 32;
        // Choosing the current width again does nothing, which spares a repaint.
        if (bits != model.CellWidth())
            SetCellWidth(bits);
        break;
    }
    default:
        break;
    }
}

void CMemoryView::DumpAddressSetting() {
    CDumpAddressDlg dialog(*this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const std::uint32_t answer = dialog.Answer();
    // Both ends of the range are allowed. The dialog is closed by now, so an address outside only
    // beeps, yet its text is still remembered for next time.
    if (answer < model.Low() || answer > model.High()) {
        QApplication::beep();
        return;
    }
    ScrollToAddress(answer);
}

void CMemoryView::SetRamData(bool fromDoubleClick) {
    // From the menu or a key, the last double-clicked cell is offered again. A selection below the
    // range, such as one never set to a cell, is raised to the first displayed address.
    if (!fromDoubleClick && selectedAddress < DisplayAddress(model.Low()))
        selectedAddress = DisplayAddress(model.Low());
    // The mark is wanted only while the dialog is open. Setting it before exec lets the dialog's
    // event loop paint it; it is cleared however the dialog ends.
    highlight = fromDoubleClick;
    viewport()->update();
    CSetRamDataDlg dialog(*this, selectedAddress, fromDoubleClick);
    dialog.exec();
    highlight = false;
    viewport()->update();
}

void CMemoryView::OnUpdate(int hint) {
    if (hint == kHintRamChanged) {
        // The model drops what it holds first, so the repaint has to fetch the rows anew.
        model.Forget();
        viewport()->update();
    } else if (hint == kHintDeviceChanged && Frame() && !Frame()->Closed()) {
        // The window opens anew with the new device's range once this one is really gone.
        CMainFrame* main = &Frame()->MainFrame();
        // Connected before the close, which may lead to the frame's destruction. The main window
        // is the receiver and the only thing captured, because this view is gone when the queued
        // call runs. The Closed test above keeps a repeated hint from queuing a second reopening.
        connect(
            Frame(), &QObject::destroyed, main, [main] { main->SendCommand(cmd::DumpWindow); },
            Qt::QueuedConnection);
        Frame()->close();
    }
}

// --- dialogs ----------------------------------------------------------------------------

CDumpAddressDlg::CDumpAddressDlg(CMemoryView& memoryView)
    : COperationDialog(&memoryView), view(memoryView) {
    setObjectName("1002");
    setWindowTitle("Dump Address Setting");
    auto* form = new QFormLayout(this);
    CHexEdit* edit = AttachHexEdit(1025);
    edit->setText(CMemoryView::RememberedAddress());
    // The mnemonic T works through the buddy: it moves the focus to the edit field.
    auto* label = new QLabel("Start Address(&T):", this);
    label->setBuddy(edit);
    form->addRow(label, edit);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons);
    FocusItem(1025);
}

void CDumpAddressDlg::accept() {
    const QString text = Edit(1025)->text();
    // Text that is no valid address keeps the dialog open with the focus on the field. Only
    // accepted text is remembered, as typed and not as converted.
    if (!view.RamAddressOf(text, answer)) {
        FocusItem(1025);
        return;
    }
    CMemoryView::RememberedAddress() = text;
    COperationDialog::accept();
}

CSetRamDataDlg::CSetRamDataDlg(CMemoryView& memoryView, std::uint32_t address, bool focusData)
    : COperationDialog(&memoryView), view(memoryView) {
    setObjectName("1003");
    setWindowTitle("Set RAM Data");
    auto* form = new QFormLayout(this);
    CHexEdit* addressEdit = AttachHexEdit(1049);
    // Padded to six upper-case digits: 1A0 hex is shown as 0001A0. A longer address is not cut.
    addressEdit->setText(QStringLiteral("%1").arg(address, 6, 16, QLatin1Char('0')).toUpper());
    CHexEdit* dataEdit = AttachHexEdit(1050);
    dataEdit->setMaxLength(view.DataDigits());
    auto* addressLabel = new QLabel("Address(&S):", this);
    addressLabel->setBuddy(addressEdit);
    auto* dataLabel = new QLabel("Data(&D):", this);
    dataLabel->setBuddy(dataEdit);
    form->addRow(addressLabel, addressEdit);
    form->addRow(dataLabel, dataEdit);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons);
    // After a double click the address is already chosen, so typing starts in the data field.
    if (focusData)
        dataEdit->setFocus();
    else
        FocusItem(1049);
}

void CSetRamDataDlg::accept() {
    std::uint32_t address = 0;
    // Only checks the address; the converted value is not passed on, because WriteCells takes the
    // displayed address and converts it itself.
    if (!view.RamAddressOf(Edit(1049)->text(), address)) {
        FocusItem(1049);
        return;
    }
    const QString data = Edit(1050)->text();
    // Empty data is refused before the conversion, so nothing is written for it and the dialog
    // stays open.
    if (data.isEmpty()) {
        QApplication::beep();
        return;
    }
    // A failed write shows the error and leaves the dialog open with its entries, so the user can
    // try again or cancel.
    if (!view.WriteCells(HexOrZero(Std8(Edit(1049)->text())), HexOrZero(Std8(data)))) {
        ShowLastError();
        return;
    }
    COperationDialog::accept();
}

// The frame belongs to DumpWindow, the same command that CMemoryView::OnUpdate sends to reopen it
// after a device change. Its tool bar offers the five commands the view takes in HandlesCommand.
CMemoryFrame::CMemoryFrame(CMainFrame& main, CWinQTXDoc& doc, CQtUserPort& port)
    : CChildFrame(main, cmd::DumpWindow,
                  CFrameStyle{138,
                              {cmd::DumpAddressSetting, cmd::SetRamData, 0, cmd::DumpByte,
                               cmd::DumpWord, cmd::DumpDoubleWord},
                              PlacementKey::DumpWindow,
                              "QTX-I RAM Data",
                              false}),
      view(new CMemoryView(doc, port)) {
    SetView(view, view);
}

} // namespace qtx
