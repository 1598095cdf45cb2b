// The Block Set dialog: the blocks with their lock states, read and written.
#include "ui/blocksetdlg.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "app/commandrules.h"
#include "app/operationcatalogue.h"
#include "document/document.h"
#include "platform/clock.h"
#include "report/resultreporter.h"
#include "ui/qtxtext.h"

namespace qtx {

namespace {

// Between the lock-bit exchanges of a sequence, as the box needs them.
constexpr std::uint32_t kInlinePauseMs = 500;
constexpr std::uint32_t kInfoPauseMs = 50;
// Serves both as the mark a double-click sets and as the value BlockWrite sends.
constexpr std::uint32_t kLock = 1;

constexpr int kColumnWidths[] = {50, 200, 170};

// The star stands by the state in force; any nonzero value counts as locked.
const char* LockText(std::uint32_t lockState) {
    return lockState != 0 ? " *lock    unlock" : "  lock   *unlock";
}

} // namespace

CBlockSetDlg::CBlockSetDlg(CWinQTXDoc& doc, QWidget* parent)
    : COperationDialog(parent), doc(doc), list(new QTreeWidget(this)) {
    setObjectName(QString::number(FindMenuOperation(cmd::BlockSet)->dialog.id));
    setWindowTitle("Block Set");
    list->setObjectName("1023");
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setHeaderLabels({"Block No", "Block Address", "Lock Status"});
    list->header()->setDefaultAlignment(Qt::AlignCenter);
    list->header()->setStretchLastSection(false);
    int width = 0;
    for (int column = 0; column < 3; ++column) {
        // At least as wide as the header's text, which a larger font may need.
        list->resizeColumnToContents(column);
        list->setColumnWidth(column, std::max(list->columnWidth(column), kColumnWidths[column]));
        width += list->columnWidth(column);
    }
    list->setMinimumSize(width + list->frameWidth() * 2 + 20, 180);

    auto* ok = new QPushButton("OK", this);
    ok->setObjectName("1");
    ok->setDefault(true);
    auto* cancel = new QPushButton("Cancel", this);
    cancel->setObjectName("2");
    auto* read = new QPushButton("Lock Bit Read(&R)", this);
    read->setObjectName("3");
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(read);
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(list, 1);
    layout->addLayout(buttons);

    connect(ok, &QPushButton::clicked, this, &CBlockSetDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &CBlockSetDlg::reject);
    connect(read, &QPushButton::clicked, this, &CBlockSetDlg::ReadLockStates);
    connect(list, &QTreeWidget::itemDoubleClicked, this, &CBlockSetDlg::RowActivated);
    list->installEventFilter(this);
}

bool CBlockSetDlg::FromInfoFile() const {
    return doc.device.fromInfoFile;
}

// When the read fails the window is not shown at all; the reading method has already reported the
// error.
int CBlockSetDlg::exec() {
    if (!ReadLockStates())
        return Rejected;
    return COperationDialog::exec();
}

bool CBlockSetDlg::ReadLockStates() {
    const bool ok = FromInfoFile() ? ReadInfoBlocks() : ReadInline();
    // A failed inline read leaves entries without a fresh state, so none are listed. The
    // infoBlocks rows stay, with the states read so far. Either way a new read drops marks that
    // were not sent yet.
    if (!ok && !FromInfoFile())
        blocks.clear();
    Refill();
    return ok;
}

bool CBlockSetDlg::ReadInline() {
    doc.device.EraseChoices(blocks);
    bool ok = true;
    const std::size_t count = blocks.size();
    for (std::size_t i = 0; i < count && ok; ++i) {
        EraseArea& block = blocks[i];
        std::uint32_t state = 0;
        ok = doc.BlockRead(block.start, block.end, block.extra, state, true,
                           {i == 0, i + 1 == count});
        if (!ok) {
            ShowLastError();
            break;
        }
        block.selected = static_cast<std::uint8_t>(state);
        block.state = block.selected;
        doc.device.idStepPending = false;
        Clock().Sleep(kInlinePauseMs);
    }
    // Also after a failure: left at 0, every later command would skip the ID-code step.
    doc.device.idStepPending = true;
    return ok;
}

bool CBlockSetDlg::ReadInfoBlocks() {
    // A copy, so marks made in the dialog do not reach the device's own block information.
    infoBlocks = doc.device.blockInfo;
    for (BlockInfoEntry& block : infoBlocks) {
        std::uint32_t state = 0;
        if (!doc.BlockRead(block.start, block.end, block.address, state, true)) {
            ShowLastError();
            return false;
        }
        block.lockState = state;
        Clock().Sleep(kInfoPauseMs);
    }
    return true;
}

// Rows are added in vector order, which RowActivated relies on. Entry 10 is numbered "0A" for an
// information file and "10" for an inline device.
void CBlockSetDlg::Refill() {
    list->clear();
    auto add = [this](const QString& number, const QString& address, std::uint32_t lockState) {
        auto* item = new QTreeWidgetItem({number, address, LockText(lockState)});
        for (int column = 0; column < 3; ++column)
            item->setTextAlignment(column, Qt::AlignCenter);
        list->addTopLevelItem(item);
    };
    if (FromInfoFile()) {
        for (std::size_t i = 0; i < infoBlocks.size(); ++i)
            add(QString::asprintf("%02X", static_cast<unsigned>(i)), Qt8(infoBlocks[i].name),
                infoBlocks[i].lockState);
    } else {
        for (std::size_t i = 0; i < blocks.size(); ++i)
            add(QString::number(i), Qt8(blocks[i].rangeText), blocks[i].selected);
    }
}

void CBlockSetDlg::RowActivated(QTreeWidgetItem* item) {
    const int row = list->indexOfTopLevelItem(item);
    if (row < 0)
        return;
    std::uint32_t shown = 0;
    if (FromInfoFile()) {
        BlockInfoEntry& block = infoBlocks[static_cast<std::size_t>(row)];
        if (block.lockState != 0) {
            QApplication::beep();
            return;
        }
        // lockState holds the state read and the mark in one, so a second double-click finds it
        // nonzero and beeps: this mark can be taken back only by reading again.
        shown = block.lockState = kLock;
    } else {
        EraseArea& block = blocks[static_cast<std::size_t>(row)];
        if (block.state != 0) {
            QApplication::beep();
            return;
        }
        // Here the mark toggles, 0 to 1 and back to 0, because the check above looks at state,
        // which stays 0.
        shown = block.selected = block.selected ? 0 : kLock;
    }
    item->setText(2, LockText(shown));
}

bool CBlockSetDlg::eventFilter(QObject* watched, QEvent* event) {
    // Space marks the selected row, as a double-click does.
    if (watched == list && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space &&
        static_cast<QKeyEvent*>(event)->modifiers() == Qt::NoModifier) {
        if (QTreeWidgetItem* item = list->currentItem())
            RowActivated(item);
        return true;
    }
    return COperationDialog::eventFilter(watched, event);
}

void CBlockSetDlg::accept() {
    std::string failure;
    const bool lastOk = FromInfoFile() ? LockInfoBlocks() : LockInline(failure);
    if (!lastOk)
        ShowError(failure.empty() ? theReporter.error : failure);
    activateWindow();
}

bool CBlockSetDlg::LockInline(std::string& failure) {
    std::vector<const EraseArea*> marked;
    for (const EraseArea& block : blocks)
        if (block.selected)
            marked.push_back(&block);
    bool ok = false;
    bool sequenceEnded = marked.empty();
    for (std::size_t i = 0; i < marked.size(); ++i) {
        const EraseArea& block = *marked[i];
        const bool last = i + 1 == marked.size();
        std::uint32_t state = 0;
        ok = doc.BlockRead(block.start, block.end, block.extra, state, true, {i == 0, false});
        bool written = false;
        if (ok && state == 0) {
            Clock().Sleep(kInlinePauseMs);
            ok = doc.BlockWrite(block.start, block.end, block.extra, kLock, true, {false, last});
            written = true;
        }
        doc.device.idStepPending = false;
        if (!ok) {
            failure = theReporter.error;
            ShowLastError();
            break;
        }
        Clock().Sleep(kInlinePauseMs);
        sequenceEnded = last && written;
    }
    // The box's sequence ends with a last-step exchange, also after a failure.
    if (!sequenceEnded) {
        const EraseArea& first = *marked.front();
        std::uint32_t state = 0;
        const bool closed =
            doc.BlockRead(first.start, first.end, first.extra, state, true, {false, true});
        if (failure.empty())
            ok = closed;
    }
    doc.device.idStepPending = true;
    return ok;
}

// Blocks that were locked when read are visited as well, but only those the box still reports as 0
// are written. The first failure ends the loop; blocks written before it are not undone.
bool CBlockSetDlg::LockInfoBlocks() {
    bool ok = false;
    for (const BlockInfoEntry& block : infoBlocks) {
        if (block.lockState == 0)
            continue;
        std::uint32_t state = 0;
        ok = doc.BlockRead(block.start, block.end, block.address, state, true);
        if (ok && state == 0) {
            Clock().Sleep(kInfoPauseMs);
            ok = doc.BlockWrite(block.start, block.end, block.address, kLock, true);
        }
        if (!ok) {
            ShowLastError();
            return false;
        }
    }
    return ok;
}

} // namespace qtx
