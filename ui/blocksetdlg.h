#pragma once
#include <vector>

#include "devinfo/mcuinfo.h"
#include "ui/dialoghelpers.h"

class QTreeWidget;
class QTreeWidgetItem;

namespace qtx {

class CWinQTXDoc;

// The Block Set dialog: the current device's blocks with their lock bits as the box reads
// them; a double-click marks an unlocked block, OK locks the marked ones and the dialog
// stays open. An inline device lists its erase choices, a device of an information file
// its block information. Opening reads the states; when that fails the dialog ends with
// Cancel.
class CBlockSetDlg : public COperationDialog {
    Q_OBJECT
public:
    explicit CBlockSetDlg(CWinQTXDoc& doc, QWidget* parent = nullptr);

    int exec() override;
    void accept() override;

    // Reads every block's lock state and refills the list; false when a read failed.
    bool ReadLockStates();

    std::vector<EraseArea> blocks;          // inline: selected is shown, state is as read
    std::vector<BlockInfoEntry> infoBlocks; // information file: lockState is shown

private:
    bool FromInfoFile() const;
    bool ReadInline();
    bool ReadInfoBlocks();
    // False with the failed exchange's text in failure, which the closing read of the
    // sequence would otherwise replace in the reporter.
    bool LockInline(std::string& failure);
    bool LockInfoBlocks();
    void Refill();
    void RowActivated(QTreeWidgetItem* item);
    bool eventFilter(QObject* watched, QEvent* event) override;

    CWinQTXDoc& doc;
    QTreeWidget* list;
};

} // namespace qtx
