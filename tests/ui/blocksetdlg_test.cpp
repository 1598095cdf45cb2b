// Tests of the Block Set dialog against the emulator.
#include <QDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeWidget>

#include "ui/blocksetdlg.h"
#include "uifixture.h"

namespace qtx::test {
namespace {

// KX-100's blocks go by their erase addresses; the first one's, 003FFFH, with bit 0 clear.
constexpr std::uint32_t kBlock0 = 0x003FFE;
// Blocks 1 and 2 go by their lowest address, block 0 by the top of its range, 000000H - 003FFFH.
constexpr std::uint32_t kBlock1 = 0x004000;
constexpr std::uint32_t kBlock2 = 0x00C000;
// Both mode bits are negative: a set bit says the step is not the first, or not the last. A
// sequence of three steps thus carries 02, 03, 01, and a step that stands alone carries 00.
constexpr std::uint8_t kNotFirstStep = 0x01;
constexpr std::uint8_t kNotLastStep = 0x02;

// One Block Set request as the box received it: "$" LL "15", the address, the field (1
// write, 0 read) and the mode byte.
struct LockRequest {
    std::uint32_t address;
    bool write;
    bool first;
    bool last;
    // Lets whole vectors be compared, so a test checks the order of the requests and their step
    // flags along with the addresses.
    bool operator==(const LockRequest&) const = default;
};

// GoogleTest finds this by the argument's namespace, so it has to stay beside LockRequest; without
// it a failed comparison would print raw bytes.
void PrintTo(const LockRequest& r, std::ostream* os) {
    *os << std::hex << r.address << (r.write ? " write" : " read") << (r.first ? " first" : "")
        << (r.last ? " last" : "");
}

// Closes every error box and keeps its text.
class CErrorBoxes {
public:
    // The watch's handler captures this, so a CErrorBoxes must stay where it was constructed.
    // texts is declared before watch and therefore exists before the handler can run and outlives
    // it.
    CErrorBoxes()
        : watch([this](QWidget* modal) {
              if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                  texts.push_back(box->windowTitle() + "|" + box->text());
                  box->accept();
              }
          }) {}
    std::vector<QString> texts;

private:
    CModalWatch watch;
};

// A test clock that runs an action at one of its pauses.
class CPauseHook : public CTestClock {
public:
    // The base class records the pause first, then the action runs in the pause whose number
    // equals at. Counting starts at 1, so at = 0 leaves the action unused, and a given at fires it
    // once.
    void Sleep(std::uint32_t ms) override {
        CTestClock::Sleep(ms);
        if (++count == at && action)
            action();
    }
    int count = 0;
    int at = 0;
    std::function<void()> action;
};

class BlockSetDialog : public UiOnEmulator {
protected:
    // Leaves the box connected with its ID code accepted and the main frame made, but no dialog
    // yet. Mark comes last, so the requests of connecting and of the ID code stay out of what
    // LockRequests returns.
    void Open(const char* preset, const char* idCode, std::uint32_t idFormat) {
        StartBox({preset});
        Connect();
        CreateMainFrame();
        ASSERT_TRUE(doc->SendSecretCode(doc->device.idCodeAddress, idCode, idFormat, {}));
        Mark();
    }

    // Requests from here on are the ones LockRequests looks at.
    void Mark() { seen = Requests().size(); }
    // Picks the Block Set requests since Mark out of the log by fixed columns: command at 3,
    // address at 5, field at 11, mode at 13. Other commands are passed over, so a pause or a check
    // between two steps does not disturb the comparison.
    std::vector<LockRequest> LockRequests() {
        std::vector<LockRequest> found;
        const std::vector<std::string> all = Requests();
        for (std::size_t i = seen; i < all.size(); ++i) {
            const std::string& r = all[i];
            if (r.substr(3, 2) != "15")
                continue;
            // The mode byte is hexadecimal text; 03 gives neither first nor last, 02 gives first
            // without last.
            const auto mode = std::stoul(r.substr(13, 2), nullptr, 16);
            found.push_back({static_cast<std::uint32_t>(std::stoul(r.substr(5, 6), nullptr, 16)),
                             r.substr(11, 2) == "01", !(mode & kNotFirstStep),
                             !(mode & kNotLastStep)});
        }
        return found;
    }

    // The command codes of the requests since Mark.
    std::vector<std::string> CommandsSinceMark() {
        // seen was counted in Requests, so this relies on Commands having one entry for each
        // request, in the same order.
        const std::vector<std::string> all = Commands();
        return {all.begin() + static_cast<long>(seen), all.end()};
    }

    static QStringList Row(CBlockSetDlg& dialog, int row) {
        // topLevelItem returns null for a row outside the list; the empty result then fails a
        // comparison of the whole row instead of crashing.
        QTreeWidgetItem* item = dialog.findChild<QTreeWidget*>("1023")->topLevelItem(row);
        return item ? QStringList{item->text(0), item->text(1), item->text(2)} : QStringList{};
    }
    static void DoubleClick(CBlockSetDlg& dialog, int row) {
        auto* list = dialog.findChild<QTreeWidget*>("1023");
        // Emits the tree's own signal, so the dialog need not be visible and no mouse position has
        // to be worked out.
        emit list->itemDoubleClicked(list->topLevelItem(row), 0);
    }
    bool Locked(std::uint32_t address) {
        // An address for which the box has no lock state counts as unlocked.
        return Box([address](sim::CSimBox& box) { return box.Lock(address).value_or(false); });
    }

    // Index of the first request after the last Mark; the log itself is never cleared.
    std::size_t seen = 0;
};

TEST_F(BlockSetDialog, InlineOpeningReadsTheBlocksAsOneSequenceAndShowsTheirStates) {
    Open("kx100.sim", "1234567", 0);
    CBlockSetDlg dialog(*doc, main.get());
    EXPECT_EQ(dialog.windowTitle(), "Block Set");
    ASSERT_TRUE(dialog.ReadLockStates());
    // One sequence over three blocks: the first read alone opens it and the third alone closes it,
    // which is mode 02, 03, 01 on the line.
    EXPECT_EQ(LockRequests(), (std::vector<LockRequest>{{kBlock0, false, true, false},
                                                        {kBlock1, false, false, false},
                                                        {kBlock2, false, false, true}}));
    // The asterisk stands before the state that holds, so this row is unlocked.
    EXPECT_EQ(Row(dialog, 0), (QStringList{"0", "000000H - 003FFFH", "  lock   *unlock"}));
    EXPECT_EQ(Row(dialog, 1), (QStringList{"1", "004000H - 00BFFFH", "  lock   *unlock"}));
    EXPECT_EQ(Row(dialog, 2), (QStringList{"2", "00C000H - 00FFFFH", " *lock    unlock"}));
    EXPECT_EQ(doc->device.idStepPending, 1);
    // One pause of 500 ms for each of the three reads.
    EXPECT_EQ(std::count(clock.sleeps.begin(), clock.sleeps.end(), 500u), 3);
    auto* list = dialog.findChild<QTreeWidget*>("1023");
    EXPECT_EQ(list->headerItem()->text(0), "Block No");
    EXPECT_EQ(list->headerItem()->text(1), "Block Address");
    EXPECT_EQ(list->headerItem()->text(2), "Lock Status");
    EXPECT_EQ(list->columnWidth(1), 200);
    EXPECT_EQ(list->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(dialog.findChild<QPushButton*>("3")->text(), "Lock Bit Read(&R)");
}

TEST_F(BlockSetDialog, OkLocksExactlyTheMarkedUnlockedBlocksAndStaysOpen) {
    Open("kx100.sim", "1234567", 0);
    CBlockSetDlg dialog(*doc, main.get());
    ASSERT_TRUE(dialog.ReadLockStates());
    DoubleClick(dialog, 2); // locked: only a beep
    EXPECT_EQ(Row(dialog, 2)[2], " *lock    unlock");
    DoubleClick(dialog, 1);
    DoubleClick(dialog, 1); // marked and unmarked again
    EXPECT_EQ(Row(dialog, 1)[2], "  lock   *unlock");
    DoubleClick(dialog, 0);
    DoubleClick(dialog, 1);
    // The row already shows the wanted state, although nothing has been written to the box yet.
    EXPECT_EQ(Row(dialog, 0)[2], " *lock    unlock");
    Mark();

    // The dialog is not run with exec here, so it has to be shown for the later check that OK
    // leaves it open to mean anything.
    dialog.show();
    CErrorBoxes boxes;
    dialog.findChild<QPushButton*>("1")->click();
    // The locked block shows as locked too: it is read, not written, and the closing read
    // ends the sequence.
    EXPECT_EQ(LockRequests(), (std::vector<LockRequest>{{kBlock0, false, true, false},
                                                        {kBlock0, true, false, false},
                                                        {kBlock1, false, false, false},
                                                        {kBlock1, true, false, false},
                                                        {kBlock2, false, false, false},
                                                        {kBlock0, false, false, true}}));
    // The requests named block 0 by 003FFEH, and asking for 000000H finds the same block's lock.
    EXPECT_TRUE(Locked(0x000000));
    EXPECT_TRUE(Locked(0x004000));
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(boxes.texts.empty());
    EXPECT_EQ(doc->device.idStepPending, 1);
}

TEST_F(BlockSetDialog, WhenTheLastMarkedBlockIsWrittenItCarriesTheLastStep) {
    Open("kx100.sim", "1234567", 0);
    // The preset has block 2 locked, and a locked row takes no mark, so it is unlocked before the
    // dialog reads the states.
    Box([](sim::CSimBox& box) { box.SetLock(0x00C000, false); });
    CBlockSetDlg dialog(*doc, main.get());
    ASSERT_TRUE(dialog.ReadLockStates());
    DoubleClick(dialog, 0);
    DoubleClick(dialog, 2);
    // The dialog still shows block 0 as marked. OK reads each block before writing it, finds this
    // one locked already and leaves out the write.
    Box([](sim::CSimBox& box) { box.SetLock(0x000000, true); }); // locked meanwhile
    Mark();
    CErrorBoxes boxes;
    dialog.accept();
    // The write of block 2 is the final step and carries the last flag itself, mode 01, so no
    // closing read follows as it does when the last block needs no write.
    EXPECT_EQ(LockRequests(), (std::vector<LockRequest>{{kBlock0, false, true, false},
                                                        {kBlock2, false, false, false},
                                                        {kBlock2, true, false, true}}));
    EXPECT_TRUE(Locked(0x00C000));
    EXPECT_TRUE(boxes.texts.empty());
}

TEST_F(BlockSetDialog, AFailedWriteStopsTheRestFollowedByTheClosingRead) {
    Open("kx100.sim", "1234567", 0);
    CBlockSetDlg dialog(*doc, main.get());
    ASSERT_TRUE(dialog.ReadLockStates());
    DoubleClick(dialog, 0);
    DoubleClick(dialog, 1);
    Mark();

    // From the pause before the second write on, the box refuses Block Set.
    CPauseHook hook;
    // The hook is made after the opening read, so its count starts with OK. Block 0's read and
    // write and block 1's read get through before the third pause ends, and the fourth request,
    // block 1's write, meets the fault.
    hook.at = 3;
    hook.action = [this] { Box([](sim::CSimBox& box) { box.Faults().status[0x15] = 0x4101; }); };
    CScopedClock installed(hook);
    // The box takes Block Set again once the first message is answered, so the closing
    // read succeeds; the failure is still what the dialog shows, twice.
    std::vector<QString> texts;
    // CErrorBoxes would not do here, because the fault has to be lifted while the first box is
    // still open. For the second box the erase finds nothing and does nothing.
    CModalWatch watch([&](QWidget* modal) {
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            texts.push_back(box->windowTitle() + "|" + box->text());
            Box([](sim::CSimBox& b) { b.Faults().status.erase(0x15); });
            box->accept();
        }
    });
    dialog.accept();
    // The refused write did not carry the last flag, so block 0 is read once more to end the
    // sequence, and block 2 is not touched.
    EXPECT_EQ(LockRequests(), (std::vector<LockRequest>{{kBlock0, false, true, false},
                                                        {kBlock0, true, false, false},
                                                        {kBlock1, false, false, false},
                                                        {kBlock1, true, false, false},
                                                        {kBlock0, false, false, true}}));
    EXPECT_TRUE(Locked(0x000000));
    EXPECT_FALSE(Locked(0x004000));
    // The parentheses matter: they build a vector of two equal strings, one for each box.
    EXPECT_EQ(texts, (std::vector<QString>(2, "Error:| Device error (01)")));
    EXPECT_EQ(doc->device.idStepPending, 1);
}

TEST_F(BlockSetDialog, SpaceTogglesTheSelectedRowsMarkAsADoubleClickDoes) {
    Open("kx100.sim", "1234567", 0);
    CBlockSetDlg dialog(*doc, main.get());
    ASSERT_TRUE(dialog.ReadLockStates());
    auto* list = dialog.findChild<QTreeWidget*>("1023");
    // The key acts on the current row, so one has to be set first; row 0 must keep its state.
    list->setCurrentItem(list->topLevelItem(1));
    QTest::keyClick(list, Qt::Key_Space);
    EXPECT_EQ(Row(dialog, 1)[2], " *lock    unlock");
    EXPECT_EQ(Row(dialog, 0)[2], "  lock   *unlock");
    QTest::keyClick(list, Qt::Key_Space);
    EXPECT_EQ(Row(dialog, 1)[2], "  lock   *unlock");
}

TEST_F(BlockSetDialog, ARefusedReadAtOpeningShowsTheMessageAndEndsWithCancel) {
    Open("kx100.sim", "1234567", 0);
    // Set before the dialog exists, so that its very first read is refused.
    Box([](sim::CSimBox& box) { box.Faults().status[0x15] = 0x4101; });
    CErrorBoxes boxes;
    CBlockSetDlg dialog(*doc, main.get());
    // exec returns by itself: the opening read fails, the watch closes the message, and the dialog
    // ends without any button being pressed.
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    EXPECT_EQ(boxes.texts.size(), 1u);
    // The refusal ends the reading at once: neither the other two blocks nor a closing read is
    // sent.
    EXPECT_EQ(LockRequests().size(), 1u);
    EXPECT_EQ(doc->device.idStepPending, 1);
    // Read again by the button: a failed inline read empties the list.
    dialog.findChild<QPushButton*>("3")->click();
    EXPECT_EQ(dialog.findChild<QTreeWidget*>("1023")->topLevelItemCount(), 0);
}

TEST_F(BlockSetDialog, InformationFileBlocksReadAndLockEachOnItsOwn) {
    // KX-400F has an ID code, which is never sent here: the box takes Block Set without it
    StartBox({"kx400f.sim"});
    Connect();
    CreateMainFrame();
    Mark();
    ASSERT_EQ(doc->device.fromInfoFile, 1);
    CBlockSetDlg dialog(*doc, main.get());
    CErrorBoxes boxes;
    // On failure the text of the first error box is added to the test's output, if there was one.
    ASSERT_TRUE(dialog.ReadLockStates())
        << (boxes.texts.empty() ? "" : boxes.texts[0].toStdString());
    const auto reads = LockRequests();
    ASSERT_EQ(reads.size(), doc->device.blockInfo.size());
    // each block is a sequence of its own, with no readiness check before it
    for (const LockRequest& r : reads)
        EXPECT_TRUE(r.first && r.last && !r.write);
    // The log since Mark holds two Block Set requests and nothing else, one for each block of this
    // device.
    EXPECT_EQ(CommandsSinceMark(), (std::vector<std::string>{"15", "15"}));
    // These rows are formatted differently from KX-100's: two-digit numbers and no spaces around
    // the hyphen.
    EXPECT_EQ(Row(dialog, 0), (QStringList{"00", "000000H-007FFFH", "  lock   *unlock"}));
    EXPECT_EQ(Row(dialog, 1)[0], "01");
    // The pause is 50 ms for each block here, against 500 ms for KX-100.
    EXPECT_EQ(std::count(clock.sleeps.begin(), clock.sleeps.end(), 50u),
              static_cast<long>(reads.size()));

    DoubleClick(dialog, 1);
    EXPECT_EQ(Row(dialog, 1)[2], " *lock    unlock");
    DoubleClick(dialog, 1); // a mark cannot be taken back
    EXPECT_EQ(Row(dialog, 1)[2], " *lock    unlock");
    Mark();
    dialog.accept();
    // Only the marked block is touched. Its read and its write are two sequences of one step, both
    // with mode 00, so no closing read is needed.
    EXPECT_EQ(LockRequests(), (std::vector<LockRequest>{{0x008000, false, true, true},
                                                        {0x008000, true, true, true}}));
    EXPECT_TRUE(Locked(0x008000));
    EXPECT_TRUE(boxes.texts.empty());
}

} // namespace
} // namespace qtx::test
