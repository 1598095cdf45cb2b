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
#include "devinfo/addressmap.h"
#include "devinfo/profilestore.h"
#include "platform/text.h"
#include "report/resultreporter.h"
#include "ui/fixedfont.h"
#include "ui/mainframe.h"
#include "ui/qtuserport.h"
#include "ui/qtxtext.h"

namespace qtx {

namespace {

constexpr int kAddressChars = 10;
constexpr int kMaxColumn = 80;

// The format tables; a width not in a table uses its first row.
constexpr CDumpFormat littleEndian[] = {
    {8, 1, 3, true, "  0  1  2  3  4  5  6  7  8  9  A  B  C  D  E  F  ASCII           "},
    {9, 1, 4, false, "   0   1   2   3   4   5   6   7   8   9   A   B   C   D   E   F  "},
    {10, 1, 4, false, "   0   1   2   3   4   5   6   7   8   9   A   B   C   D   E   F  "},
    {16, 2, 5, true, "    0    2    4    6    8    A    C    E  ASCII           "},
    {32, 4, 9, true, "        0        4        8        C  ASCII           "},
};
constexpr CDumpFormat bigEndian[] = {
    {8, 1, 3, true, "  0  1  2  3  4  5  6  7  8  9  A  B  C  D  E  F  ASCII           "},
    {9, 1, 4, false, "   0   1   2   3   4   5   6   7   8   9   A   B   C   D   E   F  "},
    {10, 1, 4, false, "   0   1   2   3   4   5   6   7   8   9   A   B   C   D   E   F  "},
    {16, 2, 5, true, " 0    2    4    6    8    A    C    E     ASCII           "},
    {32, 4, 9, true, " 0        4        8        C         ASCII           "},
};

const CDumpFormat* FormatFor(int bits, bool big) {
    const CDumpFormat* table = big ? bigEndian : littleEndian;
    for (int i = 0; i < 5; ++i)
        if (table[i].bits == bits)
            return &table[i];
    return &table[0];
}

// A face that is not installed ("FixedSys" here) or not fixed-pitch falls back to the
// system's fixed-pitch face at the stored pixel height and weight.
QFont DumpFont(const FontSetting& setting) {
    QFont font = QFontDatabase::hasFamily(Qt8(setting.faceName))
                     ? QFont(Qt8(setting.faceName))
                     : QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setStyleHint(QFont::TypeWriter);
    if (setting.height != 0)
        font.setPixelSize(std::clamp(std::abs(setting.height), 6, 96));
    font.setWeight(static_cast<QFont::Weight>(std::clamp(setting.weight, 100, 900)));
    font.setItalic(setting.italic != 0);
    return FixedPitchFont(font);
}

QString Hex(std::uint32_t value, int digits) {
    return QStringLiteral("%1").arg(value, digits, 16, QLatin1Char('0')).toUpper();
}

} // namespace

// --- cache ------------------------------------------------------------------------------

bool CRamCache::Lookup(std::uint32_t first, std::uint32_t last,
                       std::array<std::uint16_t, 16>& cells, const Reader& read) {
    Entry* hit = nullptr;
    for (Entry& e : entries)
        if (!e.free && e.first <= first && e.last >= last)
            hit = &e; // the last such entry wins
    if (hit) {
        ++hit->useCount;
        cells = hit->cells;
        return true;
    }
    Entry* slot = nullptr;
    for (Entry& e : entries)
        if (e.free) {
            slot = &e;
            break;
        }
    if (!slot) {
        slot = &entries.front();
        for (Entry& e : entries)
            if (e.useCount < slot->useCount)
                slot = &e;
    }
    if (!read(first, last, buffer)) {
        cells.fill(0);
        return false;
    }
    slot->free = false;
    slot->useCount = 1;
    slot->first = first;
    slot->last = last;
    slot->cells.fill(0);
    std::copy_n(buffer.begin(), std::min<std::size_t>(buffer.size(), 16), slot->cells.begin());
    cells = slot->cells;
    return true;
}

bool CRamCache::Holds(std::uint32_t first, std::uint32_t last) const {
    for (const Entry& e : entries)
        if (!e.free && e.first <= first && e.last >= last)
            return true;
    return false;
}

void CRamCache::Clear() {
    for (Entry& e : entries) {
        e.free = true;
        e.useCount = 0;
    }
}

// --- view -------------------------------------------------------------------------------

CMemoryView::CMemoryView(CWinQTXDoc& document, CQtUserPort& userPort)
    : CQtxView(document), port(userPort) {
    setObjectName("MemoryView");
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setAutoFillBackground(false);
    setFont(DumpFont(CProfileStore::Instance().ReadFont()));
    connect(verticalScrollBar(), &QScrollBar::sliderPressed, this, [this] { tracking = true; });
    connect(verticalScrollBar(), &QScrollBar::sliderReleased, this, [this] {
        tracking = false;
        viewport()->update();
    });
    // Rows skipped while an operation ran are read once it has returned.
    auto readSkipped = [this] {
        if (rowsSkipped)
            viewport()->update();
    };
    connect(&port, &CQtUserPort::Idle, this, readSkipped);
    ReleaseCommandKeys(this);
}

QString& CMemoryView::RememberedAddress() {
    static QString text = QStringLiteral("000000");
    return text;
}

void CMemoryView::OnInitialUpdate() {
    const CMcuInfo& d = doc.device;
    const CAddressMap map(d);
    low = map.FirstCellAddress();
    high = map.LastCellAddress();
    rows = ((high - low) >> 4) + 2;
    topAddress = low;
    firstRow = firstColumn = 0;
    const QFontMetrics metrics(font());
    charWidth = std::max(1, metrics.averageCharWidth());
    lineHeight = metrics.height() + metrics.leading();
    const std::uint8_t bits = d.BitsPerCell();
    SetCellWidth(bits == 0xFF ? 8 : bits);
    UpdateScrollBars();
}

void CMemoryView::SetCellWidth(int bits) {
    cellWidth = bits;
    format = FormatFor(bits, doc.device.bigEndian != 0);
    viewport()->update();
    if (Frame())
        Frame()->UpdateToolBar();
}

void CMemoryView::UpdateScrollBars() {
    rowsPerPage = std::max(1, viewport()->height() / (lineHeight + 1));
    QScrollBar* v = verticalScrollBar();
    v->setRange(0, static_cast<int>(std::max<std::uint32_t>(rows, 1) - 1));
    v->setPageStep(std::max(1, rowsPerPage / 2));
    v->setSingleStep(1);
    QScrollBar* h = horizontalScrollBar();
    h->setRange(0, kMaxColumn * charWidth);
    h->setSingleStep(1);
    h->setPageStep(charWidth);
}

void CMemoryView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollBars();
}

void CMemoryView::scrollContentsBy(int, int) {
    const int row = verticalScrollBar()->value();
    const int column = std::min(kMaxColumn, horizontalScrollBar()->value() / charWidth);
    if (row != firstRow || column != firstColumn) {
        firstRow = row;
        firstColumn = column;
        topAddress = low + 16u * static_cast<std::uint32_t>(firstRow);
        viewport()->update();
    }
}

void CMemoryView::ScrollToAddress(std::uint32_t address) {
    firstRow = static_cast<int>((address - low) / 16);
    topAddress = low + 16u * static_cast<std::uint32_t>(firstRow);
    QSignalBlocker block(verticalScrollBar());
    verticalScrollBar()->setValue(firstRow);
    viewport()->update();
}

std::uint32_t CMemoryView::DisplayAddress(std::uint32_t address) const {
    return CAddressMap(doc.device).DisplayOf(address);
}

const QString& CMemoryView::HeaderText() const {
    static QString text;
    text = QString::fromLatin1(format->header);
    return text;
}

void CMemoryView::FormatRow(const std::array<std::uint16_t, 16>& cells, QStringList& texts,
                            QString& ascii) const {
    texts.clear();
    const bool big = doc.device.bigEndian != 0;
    auto cut = [this](QString cell) {
        // A cell longer than its width keeps its last characters after one blank.
        if (cell.size() > format->cellChars)
            cell = ' ' + cell.right(format->cellChars - 1);
        return cell;
    };
    switch (cellWidth) {
    case 9:
    case 10: {
        const unsigned mask = cellWidth == 9 ? 0x1FF : 0x3FF;
        for (std::uint16_t c : cells)
            texts << cut(' ' + Hex(c & mask, 3));
        break;
    }
    case 16:
        for (int i = 0; i < 16; i += 2)
            texts << cut(big ? ' ' + Hex(cells[i], 2) + Hex(cells[i + 1], 2)
                             : ' ' + Hex(cells[i + 1], 2) + Hex(cells[i], 2));
        break;
    case 32:
        for (int i = 0; i < 16; i += 4) {
            QString cell = " ";
            for (int b = 0; b < 4; ++b)
                cell += Hex(cells[i + (big ? b : 3 - b)], 2);
            texts << cut(cell);
        }
        break;
    default:
        for (std::uint16_t c : cells)
            texts << cut(' ' + Hex(c & 0xFF, 2));
        break;
    }
    ascii.clear();
    for (std::uint16_t c : cells) {
        const int byte = c & 0xFF;
        ascii += byte >= 0x20 && byte <= 0x7E ? QChar(byte) : QChar('.');
    }
}

QString CMemoryView::RowText(std::uint32_t address) {
    std::array<std::uint16_t, 16> cells{};
    const bool read = cache.Lookup(address, address + 15, cells,
                                   [this](std::uint32_t f, std::uint32_t l, auto& out) {
                                       return ReadRamRetrying(doc, f, l, out);
                                   });
    if (!read)
        return QString();
    QStringList texts;
    QString ascii;
    FormatRow(cells, texts, ascii);
    QString row = Hex(DisplayAddress(address), 6) + "  " + texts.join(QString());
    if (format->ascii)
        row += "  " + ascii;
    return row;
}

bool CMemoryView::ReadAllowed() const {
    // A paint inside another operation's pump must not put a Dump request into its stream.
    return !port.JobRunning() && !port.Pumping();
}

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
    painter.save();
    painter.setClipRect(rect);
    const int x =
        centred ? (rect.left() + rect.right() + 1 - text.size() * charWidth) / 2 : rect.left();
    const int baseline = rect.top() + QFontMetrics(font()).ascent();
    // Embossed in the palette's colours, so that a dark theme's panels read as well.
    painter.setPen(pal.color(QPalette::Light));
    painter.drawText(x + 1, baseline + 1, text);
    painter.setPen(pal.color(QPalette::ButtonText));
    painter.drawText(x, baseline, text);
    painter.restore();
}

void CMemoryView::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    const QPalette& pal = palette();
    painter.fillRect(viewport()->rect(), pal.color(QPalette::Base));
    if (finished || !format)
        return;
    painter.setFont(font());
    const int step = lineHeight + 1;
    const int addressRight = kAddressChars * charWidth;
    const QFontMetrics metrics(font());
    // Header row
    DrawPanel(painter, QRect(0, 0, addressRight, step), "Address", true);
    const QString header = HeaderText().mid(firstColumn);
    DrawPanel(painter, QRect(addressRight, 0, header.size() * charWidth, step), header, false);
    rowsSkipped = false;
    int drawn = 0;
    const bool readable = ReadAllowed();
    for (std::uint64_t address = topAddress; address <= high && drawn < rowsPerPage;
         address += 16, ++drawn) {
        const int y = step * (drawn + 1);
        const QRect addressCell(0, y, addressRight, step);
        const QString addressText =
            Hex(DisplayAddress(static_cast<std::uint32_t>(address)), 6) + "  ";
        DrawPanel(painter, addressCell, addressText, true);
        if (tracking)
            continue;
        const auto first = static_cast<std::uint32_t>(address);
        if (!readable && !cache.Holds(first, first + 15)) {
            rowsSkipped = true;
            continue;
        }
        std::array<std::uint16_t, 16> cells{};
        if (!cache.Lookup(first, first + 15, cells,
                          [this](std::uint32_t f, std::uint32_t l, auto& out) {
                              return ReadRamRetrying(doc, f, l, out);
                          })) {
            Fail();
            return;
        }
        QStringList texts;
        QString ascii;
        FormatRow(cells, texts, ascii);
        const int baseline = y + metrics.ascent();
        int x = addressRight - firstColumn * charWidth;
        const int cellPixels = format->cellChars * charWidth;
        painter.setPen(pal.color(QPalette::Text));
        for (int c = 0; c < texts.size(); ++c, x += cellPixels) {
            const std::uint32_t cellAddress =
                DisplayAddress(first + static_cast<std::uint32_t>(c * format->bytesPerCell));
            if (highlight && cellAddress == selectedAddress) {
                painter.fillRect(QRect(x, y, cellPixels, step), pal.color(QPalette::Text));
                painter.setPen(pal.color(QPalette::Base));
                painter.drawText(x, baseline, texts[c]);
                painter.setPen(pal.color(QPalette::Text));
            } else {
                painter.drawText(x, baseline, texts[c]);
            }
        }
        if (format->ascii)
            painter.drawText(x + 2 * charWidth, baseline, ascii);
        if (firstColumn != 0)
            DrawPanel(painter, addressCell, addressText, true);
    }
}

void CMemoryView::Fail() {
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
        v->triggerAction(QAbstractSlider::SliderPageStepSub);
        return;
    case Qt::Key_PageDown:
        v->triggerAction(QAbstractSlider::SliderPageStepAdd);
        return;
    case Qt::Key_Home:
        v->setValue(0);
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
        h->triggerAction(QAbstractSlider::SliderPageStepSub);
        return;
    case Qt::Key_Right:
        h->triggerAction(QAbstractSlider::SliderPageStepAdd);
        return;
    default:
        break;
    }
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
            Frame()->MainFrame().SendCommand(command);
            return;
        }
    QAbstractScrollArea::keyPressEvent(event);
}

bool CMemoryView::HitTest(QPoint point, std::uint32_t& address) const {
    const int step = lineHeight + 1;
    const int row = point.y() / step;
    if (row < 1 || point.x() < kAddressChars * charWidth || !format)
        return false;
    const int column = ((point.x() / charWidth + firstColumn - kAddressChars) / format->cellChars) *
                       format->bytesPerCell;
    if (column >= 16)
        return false;
    const std::uint64_t a = std::uint64_t{topAddress} + 16u * (row - 1) + column;
    address = DisplayAddress(static_cast<std::uint32_t>(std::min<std::uint64_t>(a, high)));
    return true;
}

void CMemoryView::mouseDoubleClickEvent(QMouseEvent* event) {
    std::uint32_t address = 0;
    if (!HitTest(event->position().toPoint(), address))
        return;
    selectedAddress = address;
    SetRamData(true);
}

bool CMemoryView::RamAddressOf(const QString& text, std::uint32_t& address) const {
    if (text.isEmpty())
        return false;
    const CAddressMap map(doc.device);
    const std::uint32_t a = HexOrZero(Std8(text));
    if (!map.InRam(a))
        return false;
    address = map.RamAddressOf(a);
    return true;
}

bool CMemoryView::WriteCells(std::uint32_t displayAddress, std::uint32_t data) {
    const CMcuInfo& d = doc.device;
    const std::uint32_t address = CAddressMap(d).RamAddressOf(displayAddress);
    const bool big = d.bigEndian != 0;
    std::vector<std::uint16_t> cells;
    switch (cellWidth) {
    case 16:
        data &= 0xFFFF;
        cells =
            big ? std::vector<std::uint16_t>{std::uint16_t(data >> 8), std::uint16_t(data & 0xFF)}
                : std::vector<std::uint16_t>{std::uint16_t(data & 0xFF), std::uint16_t(data >> 8)};
        break;
    case 32:
        for (int b = 0; b < 4; ++b)
            cells.push_back(std::uint16_t((data >> (8 * (big ? 3 - b : b))) & 0xFF));
        break;
    default:
        cells = {std::uint16_t(data & (cellWidth == 9 ? 0x1FF : cellWidth == 10 ? 0x3FF : 0xFF))};
        break;
    }
    return doc.RamMemorySet(address, cells, true);
}

int CMemoryView::ContentWidth() const {
    if (!format)
        return 0;
    // The address, the 16 cells and the ASCII column, with one character to spare, beside
    // the vertical scroll bar.
    const int chars = kAddressChars + 16 / format->bytesPerCell * format->cellChars +
                      (format->ascii ? 2 + 16 : 0) + 1;
    return chars * charWidth + verticalScrollBar()->sizeHint().width() + 2 * frameWidth();
}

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

bool CMemoryView::CommandEnabled(int command) const {
    if (command == cmd::DumpByte || command == cmd::DumpWord || command == cmd::DumpDoubleWord) {
        const std::uint8_t bits = doc.device.BitsPerCell();
        return bits != 9 && bits != 10;
    }
    return !finished;
}

bool CMemoryView::CommandChecked(int command) const {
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
        if (bits != cellWidth)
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
    if (answer < low || answer > high) {
        QApplication::beep();
        return;
    }
    ScrollToAddress(answer);
}

void CMemoryView::SetRamData(bool fromDoubleClick) {
    if (!fromDoubleClick && selectedAddress < DisplayAddress(low))
        selectedAddress = DisplayAddress(low);
    highlight = fromDoubleClick;
    viewport()->update();
    CSetRamDataDlg dialog(*this, selectedAddress, fromDoubleClick);
    dialog.exec();
    highlight = false;
    viewport()->update();
}

void CMemoryView::OnUpdate(int hint) {
    if (hint == kHintRamChanged) {
        cache.Clear();
        viewport()->update();
    } else if (hint == kHintDeviceChanged && Frame() && !Frame()->Closed()) {
        // The window opens anew with the new device's range once this one is really gone.
        CMainFrame* main = &Frame()->MainFrame();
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
    addressEdit->setText(QStringLiteral("%1").arg(address, 6, 16, QLatin1Char('0')).toUpper());
    CHexEdit* dataEdit = AttachHexEdit(1050);
    const int width = view.CellWidth();
    dataEdit->setMaxLength(width == 8 ? 2 : width == 16 ? 4 : width == 32 ? 8 : 3);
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
    if (focusData)
        dataEdit->setFocus();
    else
        FocusItem(1049);
}

void CSetRamDataDlg::accept() {
    std::uint32_t address = 0;
    if (!view.RamAddressOf(Edit(1049)->text(), address)) {
        FocusItem(1049);
        return;
    }
    const QString data = Edit(1050)->text();
    if (data.isEmpty()) {
        QApplication::beep();
        return;
    }
    if (!view.WriteCells(HexOrZero(Std8(Edit(1049)->text())), HexOrZero(Std8(data)))) {
        ShowLastError();
        return;
    }
    COperationDialog::accept();
}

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
