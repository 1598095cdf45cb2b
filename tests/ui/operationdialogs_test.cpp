// The operation dialogs opened from their commands, on real widgets against the emulated box.
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <fstream>

#include "app/application.h"
#include "app/commandrules.h"
#include "devinfo/environment.h"
#include "operationdialogsfixture.h"
#include "report/resultreporter.h"
#include "support/frames.h"
#include "ui/filedialogs.h"
#include "ui/jobdialogs.h"
#include "ui/operationdialogs.h"
#include "ui/qtxtext.h"
#include "uifixture.h"

namespace qtx::test {
namespace {

// "$" LL CC payload KK CR: the command code and the payload of a recorded request.
std::string CodeOf(const std::string& request) {
    // Index 0 is the "$" and 1 to 2 the length digits, so the two digits of the code start at
    // index 3.
    return request.substr(3, 2);
}
std::string PayloadOf(const std::string& request) {
    // Skips the five leading characters and leaves off the last two, so the request must have at
    // least seven. The callers compare the beginning of the result and do not look at its end.
    return request.substr(5, request.size() - 5 - 2);
}

// One row of the family test. It serves two runs of the same command: the first types the fields
// and expects a success, the second finds them remembered and expects the box's refusal. The code
// is hex text because it is compared with the request and also parsed into the number that selects
// the fault.
struct FamilyCase {
    int command;
    // The dialog's number in decimal, which the widget carries as its object name.
    int dialog;
    const char* caption;
    std::vector<std::pair<int, QString>> fields; // id and what is typed
    int maxLength;                               // of the address fields
    const char* code;                            // the first request on OK
    // Its length decides how much of the payload is compared; whatever follows in the request goes
    // unchecked.
    const char* payloadStart;                    // the payload begins with it
};

// A range dialog is opened by its catalogue row's kind and runs the row's document entry.
TEST(RangeDialogTable, EveryRangeOperationHasItsDialogAndEachDialogItsOperation) {
    // From the catalogue to the dialogs: a Range row without a dialog spec would have nothing to
    // open.
    for (const Operation& operation : Operations()) {
        if (operation.dialog.kind == DialogKind::Range) {
            EXPECT_NE(FindRangeDialog(operation.command), nullptr) << operation.command;
        }
    }
    // The way back, from the specs to the catalogue. The row is asserted first because the two
    // checks after it dereference the pointer.
    for (const RangeDialogSpec& spec : RangeDialogs()) {
        const Operation* operation = FindMenuOperation(spec.command);
        ASSERT_NE(operation, nullptr) << spec.caption;
        EXPECT_EQ(operation->dialog.kind, DialogKind::Range) << spec.caption;
        EXPECT_NE(operation->run, nullptr) << spec.caption;
    }
}

// Each row runs on the same box and the same remembered texts, so a row has to leave the box
// without its fault before the next one starts.
TEST_F(OperationDialogs, EachDialogOfTheFamilySendsItsRequestAndShowsTheBoxError) {
    Open("kx100.sim", "1234567");
    // The two macros share dialog 1004, so the caption and the first request tell them apart: "10"
    // for B.P.V. and "13" for E.P.V. The fields go out in the order of the payload, and the A5
    // typed for the fill is widened to four digits, 00A5.
    const FamilyCase cases[] = {
        {cmd::Blank, 142, "Blank", {{1025, "000100"}, {1026, "0001FF"}}, 6, "10", "0001000001FF"},
        {cmd::Read, 145, "Read", {{1025, "000200"}, {1026, "0002FF"}}, 6, "11", "0002000002FF"},
        {cmd::Program,
         157,
         "Program",
         {{1025, "001000"}, {1026, "0010FF"}},
         6,
         "14",
         "0010000010FF"},
        {cmd::Verify, 158, "Verify", {{1025, "002000"}, {1026, "0020FF"}}, 6, "12", "0020000020FF"},
        {cmd::MacroBPV,
         1004,
         "B.P.V. Macro",
         {{1025, "003000"}, {1026, "0030FF"}},
         6,
         "10",
         "0030000030FF"},
        {cmd::MacroEPV, 1004, "E.P.V. Macro", {{1025, "003000"}, {1026, "0030FF"}}, 6, "13", ""},
        {cmd::RamChecksum,
         154,
         "Chcek Sum",
         {{1025, "000010"}, {1026, "00001F"}},
         6,
         "20",
         "00001000001F"},
        {cmd::RamExchange,
         1005,
         "Exchange",
         {{1025, "000020"}, {1026, "00002F"}},
         6,
         "25",
         "00002000002F"},
        {cmd::RamFill,
         155,
         "Fill",
         {{1025, "000030"}, {1026, "00003F"}, {1027, "A5"}},
         6,
         "21",
         "00003000003F00A5"},
        {cmd::RamMove,
         156,
         "Move",
         {{1025, "000040"}, {1026, "00004F"}, {1035, "000100"}},
         6,
         "23",
         "00004000004F000100"},
        {cmd::DumpRange,
         160,
         "Dump",
         {{1025, "000050"}, {1026, "00005F"}},
         6,
         "24",
         "00005000005F"},
        {cmd::RamClear, 161, "RAM Clear", {}, 6, "27", ""},
    };
    for (const FamilyCase& c : cases) {
        SCOPED_TRACE(c.caption);
        // Taken before the dialog opens, so RequestsSince leaves out the requests of Open and of
        // the earlier rows.
        const std::size_t before = RequestCount();
        Run(c.command, [&](COperationDialog& dialog) {
            EXPECT_EQ(dialog.objectName(), QString::number(c.dialog));
            EXPECT_EQ(dialog.windowTitle(), c.caption);
            for (auto& [id, text] : c.fields) {
                ASSERT_NE(dialog.Edit(id), nullptr) << id;
                // The limit holds for start and end alone. The data field 1027 has its own,
                // shorter one, and 1035 is not checked here.
                if (id == 1025 || id == 1026) {
                    EXPECT_EQ(dialog.Edit(id)->maxLength(), c.maxLength);
                }
                // The text goes in as key presses, so the field's own character filter and length
                // limit apply to it.
                Type(dialog, id, text);
            }
            // PressOk returns the text of an error box, so an empty result means that none came
            // up.
            EXPECT_EQ(PressOk(dialog), "");
            EXPECT_FALSE(dialog.isVisible()) << "a success closes the dialog";
        });
        const auto sent = RequestsSince(before);
        // front() needs an element; without this stop an OK that sent nothing would read past an
        // empty vector.
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(CodeOf(sent.front()), c.code);
        EXPECT_EQ(PayloadOf(sent.front()).substr(0, std::strlen(c.payloadStart)), c.payloadStart);

        // The box refuses the command: its text under "Error:", the dialog stays as typed.
        const auto code = static_cast<std::uint8_t>(std::stoul(c.code, nullptr, 16));
        // The fault is keyed by the command code: "14" parsed in base 16 gives 0x14, and that
        // command is then answered with status 0x1400. Other codes keep working.
        Box([code](sim::CSimBox& box) { box.Faults().status[code] = 0x1400; });
        Run(c.command, [&](COperationDialog& dialog) {
            // Nothing is typed in this run. OK takes the texts the successful run left, so the
            // comparison below shows both that they were remembered and that the failure kept
            // them.
            const QString error = PressOk(dialog);
            EXPECT_EQ(error, " Format error (00)");
            EXPECT_TRUE(dialog.isVisible());
            for (auto& [id, text] : c.fields) {
                EXPECT_EQ(dialog.Edit(id)->text(), text);
            }
        });
        // The box outlives the row, and codes come back: Blank and the B.P.V. macro both start
        // with "10", so a fault left from the first would make the later one fail.
        Box([code](sim::CSimBox& box) { box.Faults().status.erase(code); });
    }
}

// Covers the two ways text gets into a field, single keys and an insert of several characters at
// once.
TEST_F(OperationDialogs, HexFieldsRefuseOtherCharactersAndASeventhDigit) {
    Open("kx100.sim", "1234567");
    Run(cmd::Blank, [&](COperationDialog& dialog) {
        QLineEdit* start = dialog.Edit(1025);
        EXPECT_TRUE(start->hasFocus());
        EXPECT_EQ(start->selectedText(), start->text()) << "typing replaces the remembered text";
        // The first key replaces the selected text, the second appends, and the G is refused by
        // itself, which leaves "12".
        QTest::keyClicks(start, "12G");
        EXPECT_EQ(start->text(), "12");
        // "12" has room for four more digits: 3456 fills the field to six and the 7 is dropped.
        QTest::keyClicks(start, "34567");
        EXPECT_EQ(start->text(), "123456");
        start->selectAll();
        // An insert is judged as a whole. "0x12" would fit in length, but the x refuses all of it,
        // and the selected text it would have replaced stays.
        start->insert("0x12");
        EXPECT_EQ(start->text(), "123456") << "pasted text with a refused character";
    });
}

// Goes through the dialog by keyboard alone, with no click on OK.
TEST_F(OperationDialogs, ReturnPressesOkAndTabSelectsTheNextFieldsText) {
    Open("kx100.sim", "1234567");
    const std::size_t before = RequestCount();
    Run(cmd::Read, [&](COperationDialog& dialog) {
        QTest::keyClick(dialog.Edit(1025), Qt::Key_Tab);
        EXPECT_TRUE(dialog.Edit(1026)->hasFocus());
        // The end of the device's range as Open's reset wrote it. It has to be selected, otherwise
        // the keys that follow would meet a full field.
        EXPECT_EQ(dialog.Edit(1026)->selectedText(), "00FFFF");
        QTest::keyClicks(dialog.Edit(1026), "FF");
        QTest::keyClick(dialog.Edit(1026), Qt::Key_Return);
        EXPECT_FALSE(dialog.isVisible());
    });
    const auto sent = RequestsSince(before);
    ASSERT_FALSE(sent.empty());
    // The start was left at 000000 and the end is the typed "FF". A short entry is accepted and
    // padded on the left to six digits, so the two fields give twelve characters.
    EXPECT_EQ(PayloadOf(sent.front()).substr(0, 12), "0000000000FF");
}

// Two dialogs are tried: one with a single empty field, and one with two, where the order of the
// search shows.
TEST_F(OperationDialogs, AnEmptyFieldBeepsAndTheOthersFocusTheFirstEmptyOne) {
    Open("kx100.sim", "1234567");
    const std::size_t before = RequestCount();
    Run(cmd::Blank, [&](COperationDialog& dialog) {
        dialog.Edit(1025)->clear();
        // The focus is put on the filled field, so the empty one does not have it when OK is
        // pressed.
        dialog.Edit(1026)->setFocus();
        PressOk(dialog);
        EXPECT_TRUE(dialog.isVisible());
    });
    // End and data are both empty while the focus stands on the filled start field. The focus must
    // move to 1026 and not to 1027, although 1027 was cleared first.
    Run(cmd::RamFill, [&](COperationDialog& dialog) {
        dialog.Edit(1027)->clear();
        dialog.Edit(1026)->clear();
        dialog.Edit(1025)->setFocus();
        PressOk(dialog);
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_TRUE(dialog.Edit(1026)->hasFocus()) << "start before end before data";
    });
    // Compared once after both dialogs, so a request from either of them would show.
    EXPECT_EQ(RequestCount(), before) << "nothing reaches the box";
}

// Follows the remembered texts through a success, a failure and a change of device, with each step
// building on the texts the one before it left.
TEST_F(OperationDialogs, TextsAreRememberedAlsoWhenTheOperationFailed) {
    Open("kx100.sim", "1234567");
    Run(cmd::Read, [&](COperationDialog& dialog) {
        EXPECT_EQ(dialog.Edit(1025)->text(), "000000") << "the device's range after a reset";
        EXPECT_EQ(dialog.Edit(1026)->text(), "00FFFF");
        Type(dialog, 1025, "000400");
        Type(dialog, 1026, "0007FF");
        PressOk(dialog);
    });
    // A new dialog for the same command shows what was typed last and no longer the device's
    // range.
    Run(cmd::Read, [&](COperationDialog& dialog) {
        EXPECT_EQ(dialog.Edit(1025)->text(), "000400");
        EXPECT_EQ(dialog.Edit(1026)->text(), "0007FF");
    });
    Run(cmd::RamFill, [&](COperationDialog& dialog) {
        // A cell of eight bits takes two hex digits, so the fill value is FF and the field's limit
        // is 2.
        EXPECT_EQ(dialog.Edit(1027)->text(), "FF") << "8-bit cells";
        EXPECT_EQ(dialog.Edit(1027)->maxLength(), 2);
    });
    // 0x14 is the code Program sends first, so the next OK is refused by the box.
    Box([](sim::CSimBox& box) { box.Faults().status[0x14] = 0x1400; });
    Run(cmd::Program, [&](COperationDialog& dialog) {
        Type(dialog, 1025, "000800");
        Type(dialog, 1026, "0008FF");
        EXPECT_FALSE(PressOk(dialog).isEmpty());
        // The dialog is still up after the refusal and is closed as by Cancel, which must not take
        // back the texts that OK stored.
        dialog.reject();
    });
    // Program keeps a pair of its own; the 000400 and 0007FF typed for Read do not appear in it.
    EXPECT_EQ(texts.program, (CRangeTexts{"000800", "0008FF"}));

    // Another device: the reset gives its range and its cell width's fill value.
    CMcuInfo other = doc->device;
    // A copy, so the connected device's record stays as it is and just the texts are reset from
    // the changed values.
    other.startAddress = 0x1000;
    other.endAddress = 0x1FFFF;
    other.dataType = 0;
    texts.Reset(other);
    Run(cmd::Read, [&](COperationDialog& dialog) {
        // The reset replaces the 000400 typed earlier, and 0x1000 is shown padded to six digits.
        EXPECT_EQ(dialog.Edit(1025)->text(), "001000");
        EXPECT_EQ(dialog.Edit(1026)->text(), "01FFFF");
    });
}

// The first four values are written into the device record, the last four are what the two check
// boxes must show for them.
struct CheckBoxCase {
    const char* what;
    std::int32_t protectBitWrite;
    std::uint32_t protectType;
    std::uint16_t protectStatus;
    std::int32_t checksumWrite;
    // The checked values are those for a dialog whose remembered flag is set; the test combines
    // them with the flag of each dialog.
    bool protectEnabled, protectChecked, checksumEnabled, checksumChecked;
};

// A box is enabled by the device record, and it is checked if it is enabled and its dialog's
// remembered flag is set. Three dialogs share the record, each with its own index into the flag
// arrays.
TEST_F(OperationDialogs, CheckBoxesFollowTheRecordAndEachDialogsOwnPair) {
    Open("kx100.sim", "1234567");
    // The last two rows differ in the protect status: with type 1, status 0x0004 names a block and
    // enables the box, while status 0 disables it although protectBitWrite is 1.
    const CheckBoxCase cases[] = {
        {"neither", 0, 0, 0, 0, false, false, false, false},
        {"both", 1, 0, 0, 1, true, true, true, true},
        {"block protection with a block", 1, 1, 0x0004, 1, true, true, true, true},
        {"block protection without a block", 1, 1, 0, 0, false, false, false, false},
    };
    for (const CheckBoxCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A reference to the document's own record, so the dialogs opened below see these values
        // and their clicks can be read back from it.
        CMcuInfo& device = doc->device;
        device.protectBitWrite = c.protectBitWrite;
        device.protectTypeSetting = c.protectType;
        device.protectStatusSetting = c.protectStatus;
        device.checksumWrite4bit = c.checksumWrite;
        // Set anew for each row, since opening the dialogs and clicking in them changes the flags.
        // Index 1 is off so that Verify must differ from the other two.
        device.writeProtectChecked = {1, 0, 1};
        device.writeChecksumChecked = {1, 0, 1};
        for (auto [command, index] :
             {std::pair{cmd::Program, 0}, std::pair{cmd::Verify, 1}, std::pair{cmd::MacroBP, 2}}) {
            // The init capture gives the lambda its own copy, because in C++17 a lambda cannot
            // capture a structured binding directly.
            Run(command, [&, index = index](COperationDialog& dialog) {
                auto* protect = dialog.findChild<QCheckBox*>("1086");
                auto* checksum = dialog.findChild<QCheckBox*>("1087");
                // Ends the lambda and not the test, so the pointers below are not dereferenced
                // when a box is missing.
                ASSERT_TRUE(protect && checksum);
                EXPECT_EQ(protect->text(), "Writing of a protection bit(&W)");
                EXPECT_EQ(checksum->text(), "Writing of a CheckSum(&C)");
                // Mirrors the {1, 0, 1} set above: true for Program and MacroBP, false for Verify.
                const bool remembered = index != 1;
                EXPECT_EQ(protect->isEnabled(), c.protectEnabled);
                EXPECT_EQ(protect->isChecked(), c.protectChecked && remembered);
                EXPECT_EQ(checksum->isEnabled(), c.checksumEnabled);
                EXPECT_EQ(checksum->isChecked(), c.checksumChecked && remembered);
                // A click on a disabled box does nothing, so the check of the remembered flag
                // makes sense for an enabled one alone.
                if (checksum->isEnabled()) {
                    checksum->click();
                    // Read while the dialog is still open and before any OK: the first click turns
                    // 1 into 0, or 0 into 1 for Verify.
                    EXPECT_EQ(device.writeChecksumChecked[index], remembered ? 0 : 1)
                        << "a click is remembered at once";
                    // The second click puts the flag back to the value the row started with.
                    checksum->click();
                }
            });
        }
        // With block protection and no block chosen, opening the dialogs clears all three
        // protection flags, also those the row had set to 1.
        if (c.protectType == 1 && c.protectStatus == 0) {
            EXPECT_EQ(doc->device.writeProtectChecked, (std::array<bool, 3>{false, false, false}));
        }
    }
}

TEST_F(OperationDialogs, EraseListsTheUnitTablesChoices) {
    Open("kx100.sim", "1234567");
    ASSERT_EQ(doc->device.eraseAreas.size(), 4u) << "the whole device and its three blocks";
    const std::size_t before = RequestCount();
    Run(cmd::Erase, [&](COperationDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "Erase");
        auto* list = dialog.findChild<QComboBox*>("1024");
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->count(), 4);
        // The list's rows have the same order as the table, so a row number serves as the index of
        // the chosen area.
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(list->itemText(i), Qt8(doc->device.eraseAreas[i].label));
        }
        EXPECT_EQ(list->currentIndex(), 0);
        EXPECT_TRUE(list->isEnabled());
        EXPECT_EQ(dialog.findChild<QLabel*>("1062")->text(), "Erase Type(&T):");
        // Row 1 is the first entry after the whole device.
        list->setCurrentIndex(1);
        EXPECT_EQ(PressOk(dialog), "");
        EXPECT_FALSE(dialog.isVisible());
    });
    const auto sent = RequestsSince(before);
    ASSERT_FALSE(sent.empty());
    // The last request is looked at, so anything sent ahead of the erase does not matter here.
    EXPECT_EQ(CodeOf(sent.back()), "13");
}

// Without a table there is nothing to choose: the list is empty and disabled, yet OK must still
// work.
TEST_F(OperationDialogs, EraseWithoutChoicesErasesTheWholeDevice) {
    Open("kx100.sim", "1234567");
    // Emptied after Open, because connecting fills the table, and before Run, because the dialog
    // builds its list on opening.
    doc->device.eraseAreas.clear();
    // The lock at 0x00C000 is cleared beforehand, since this erase covers the whole device and so
    // that address too.
    Box([](sim::CSimBox& box) { box.SetLock(0x00C000, false); });
    const std::size_t before = RequestCount();
    Run(cmd::Erase, [&](COperationDialog& dialog) {
        auto* list = dialog.findChild<QComboBox*>("1024");
        EXPECT_EQ(list->count(), 0);
        EXPECT_FALSE(list->isEnabled());
        EXPECT_EQ(PressOk(dialog), "");
    });
    const auto sent = RequestsSince(before);
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(CodeOf(sent.back()), "13");
    // Six digits of the start address followed by "00". The device starts at 0, so the payload
    // begins with 00000000.
    EXPECT_EQ(PayloadOf(sent.back()).substr(0, 8), Hex(doc->device.startAddress, 6) + "00");
}

// Such a device takes its choices from eraseInfo and their names, where the tests above use
// eraseAreas and their labels.
TEST_F(OperationDialogs, EraseOnAnInformationFileDeviceListsItsEraseTable) {
    Open("kx400f.sim", "11223344556677", 1);
    // Both conditions come from the sample device; without them the test would compare the list
    // with the wrong table or with an empty one.
    ASSERT_TRUE(doc->device.fromInfoFile);
    ASSERT_FALSE(doc->device.eraseInfo.empty());
    Run(cmd::Erase, [&](COperationDialog& dialog) {
        auto* list = dialog.findChild<QComboBox*>("1024");
        ASSERT_EQ(list->count(), static_cast<int>(doc->device.eraseInfo.size()));
        for (int i = 0; i < list->count(); ++i) {
            EXPECT_EQ(list->itemText(i), Qt8(doc->device.eraseInfo[i].name));
        }
        EXPECT_TRUE(dialog.findChild<QLabel*>("1062")->isEnabled());
    });
}

// An Intel HEX file of one data record at address.
std::string HexFile(unsigned address) {
    // Byte count 04, the low 16 bits of the address, type 00 for data and the four bytes 01 to 04.
    // For address 0x100 the bytes add up to 0x0F, so the checksum is F1 and the line reads
    // :0401000001020304F1.
    const std::string body = "04" + Hex(address & 0xFFFF, 4) + "0001020304";
    return ":" + WithChecksum(body) + "\r\n:00000001FF\r\n";
}

TEST_F(OperationDialogs, DownloadKeepsTheFiveMostRecentNamesAndTheOffset) {
    Open("kx100.sim", "1234567");
    CTempDir files;
    std::vector<QString> names;
    // Six files, one more than the history holds, with their records at 0x100, 0x200 and so on up
    // to 0x600.
    for (int i = 0; i < 6; ++i)
        names.push_back(Qt8(
            files.Write("file" + std::to_string(i) + ".hex", HexFile(0x100u * (i + 1))).string()));
    for (const QString& name : names)
        Run(cmd::Download, [&](COperationDialog& dialog) {
            EXPECT_EQ(dialog.windowTitle(), "Download");
            auto* combo = dialog.findChild<QComboBox*>("1017");
            combo->setEditText(name);
            Type(dialog, 1065, "000010");
            EXPECT_EQ(PressOk(dialog), "") << Std8(name) << theReporter.text;
            EXPECT_FALSE(dialog.isVisible());
        });
    // The newest name comes first, and names[0] has been pushed out by the sixth download.
    const std::vector<std::string> expected = {Std8(names[5]), Std8(names[4]), Std8(names[3]),
                                               Std8(names[2]), Std8(names[1])};
    EXPECT_EQ(CProfileStore::Instance().ReadHistoryList(HistoryKind::Download), expected);
    EXPECT_EQ(texts.downloadOffset, "000010");

    Run(cmd::Download, [&](COperationDialog& dialog) {
        auto* combo = dialog.findChild<QComboBox*>("1017");
        EXPECT_EQ(combo->currentText(), names[5]) << "the most recent name";
        EXPECT_EQ(combo->count(), 5);
        EXPECT_EQ(dialog.Edit(1065)->text(), "000010");
        // This name is already in the history, in fourth place; using it again must bring it to
        // the front.
        combo->setEditText(names[2]);
        PressOk(dialog);
    });
    EXPECT_EQ(CProfileStore::Instance().ReadHistoryList(HistoryKind::Download).front(),
              Std8(names[2]));
}

TEST_F(OperationDialogs, DownloadOfAMissingFileShowsTheTextAndStaysOpen) {
    Open("kx100.sim", "1234567");
    CTempDir files;
    const QString missing = Qt8((files / "missing.hex").string());
    Run(cmd::Download, [&](COperationDialog& dialog) {
        // Both steps happen in one dialog: the empty name must leave it usable for the second try.
        dialog.findChild<QComboBox*>("1017")->setEditText("");
        PressOk(dialog);
        EXPECT_TRUE(dialog.isVisible()) << "an empty name only beeps";
        dialog.findChild<QComboBox*>("1017")->setEditText(missing);
        EXPECT_EQ(PressOk(dialog), " Opening of file is failed.");
        EXPECT_TRUE(dialog.isVisible());
    });
    // The name is stored even though the file could not be opened.
    EXPECT_EQ(CProfileStore::Instance().ReadHistoryList(HistoryKind::Download).front(),
              Std8(missing));
}

TEST_F(OperationDialogs, CancelInTheProgressDialogEndsTheDownload) {
    Open("kx100.sim", "1234567");
    CTempDir files;
    std::string text;
    // 0x8000 addresses in steps of 4 make 8192 records, long enough for the timer to fire while
    // the download is still running.
    for (unsigned address = 0; address < 0x8000; address += 4)
        text += ":" + WithChecksum("04" + Hex(address, 4) + "0001020304") + "\r\n";
    text += ":00000001FF\r\n";
    const QString name = Qt8(files.Write("long.hex", text).string());
    bool cancelled = false;
    Run(cmd::Download, [&](COperationDialog& dialog) {
        dialog.findChild<QComboBox*>("1017")->setEditText(name);
        QTimer cancel;
        // PressOk does not return before the download has ended, so the click on Cancel has to
        // come from a timer that fires while the progress dialog handles events.
        QObject::connect(&cancel, &QTimer::timeout, [&] {
            // The progress dialog is found among the main window's children. The flag limits the
            // test to one click, as the timer goes on firing every millisecond.
            for (CJobDialog* job : main->findChildren<CJobDialog*>())
                if (job->isVisible() && !cancelled) {
                    cancelled = true;
                    job->findChild<QPushButton*>("2")->click();
                }
        });
        cancel.start(1);
        EXPECT_EQ(PressOk(dialog), "");
        EXPECT_FALSE(dialog.isVisible()) << "a cancelled download is a success";
    });
    // Without this check a download that simply ran to its end would satisfy the two expectations
    // inside the dialog.
    EXPECT_TRUE(cancelled);
    EXPECT_NE(port.LogView(), nullptr);
    // The report is where a cancelled download differs from a complete one, since the dialog
    // closes in both cases.
    EXPECT_NE(theReporter.text.find(" Forced end"), std::string::npos) << theReporter.text;
}

TEST_F(OperationDialogs, ACancelledDumpClosesTheDumpDialogAsASuccessDoes) {
    Open("kx100.sim", "1234567");
    bool cancelled = false;
    Run(cmd::DumpRange, [&](COperationDialog& dialog) {
        // The dump starts with a longer range than Read, whose end is 00FFFF; it leaves time to
        // cancel.
        EXPECT_EQ(dialog.Edit(1026)->text(), "03FFFF");
        QTimer cancel;
        QObject::connect(&cancel, &QTimer::timeout, [&] {
            for (CJobDialog* job : main->findChildren<CJobDialog*>())
                if (job->isVisible() && !cancelled) {
                    EXPECT_EQ(job->windowTitle(), "Dumping...");
                    cancelled = true;
                    job->findChild<QPushButton*>("2")->click();
                }
        });
        cancel.start(1);
        EXPECT_EQ(PressOk(dialog), "");
        EXPECT_FALSE(dialog.isVisible());
    });
    EXPECT_TRUE(cancelled);
    // The range up to 03FFFF holds 0x40000 bytes, which at 64 bytes a request is 4096 requests; a
    // cancelled dump must stay below that.
    EXPECT_LT(CountRequests("24"), 0x40000 / 64) << "the dump stopped early";
}

TEST_F(OperationDialogs, BlockSetOpensItsDialogAfterTheOpeningRead) {
    Open("kx100.sim", "1234567");
    const int before = CountRequests("15");
    Run(cmd::BlockSet, [&](COperationDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "Block Set");
        // Counted while the dialog is up, so the three reads are known to come before it and not
        // from its OK.
        EXPECT_EQ(CountRequests("15"), before + 3) << "one lock-bit read per block";
    });
}

TEST_F(OperationDialogs, UploadTypeListFollowsTheDevicesHexFormat) {
    Open("kx100.sim", "1234567");
    // The remembered choice is the second entry, so a format that forces the first one can be told
    // from one that leaves the choice alone.
    texts.uploadType = 1;
    // Format, expected row and whether the list is enabled. Format 0 leaves the remembered row 1
    // open to change; 1 and 3 fix row 0, and 2 fixes row 1.
    for (auto [format, index, enabled] : {std::tuple{0, 1, true}, std::tuple{1, 0, false},
                                          std::tuple{2, 1, false}, std::tuple{3, 0, false}}) {
        SCOPED_TRACE(format);
        doc->device.hexFormat = static_cast<std::uint8_t>(format);
        Run(cmd::Upload, [&, index = index, enabled = enabled](COperationDialog& dialog) {
            EXPECT_EQ(dialog.windowTitle(), "Upload");
            auto* type = dialog.findChild<QComboBox*>("1018");
            ASSERT_EQ(type->count(), 2);
            EXPECT_EQ(type->itemText(0), "Intel expansion HEX format");
            EXPECT_EQ(type->itemText(1), "Motorola S format");
            EXPECT_EQ(type->currentIndex(), index);
            EXPECT_EQ(type->isEnabled(), enabled);
        });
    }
}

TEST_F(OperationDialogs, TabFollowsTheControlsOrderOfUploadAndDownload) {
    Open("kx100.sim", "1234567");
    doc->device.hexFormat = 0; // the type list takes part
    // The control that has the focus, an editable combo box for its edit.
    const auto focused = [](QWidget& dialog) {
        // In an editable combo box the focus belongs to the line edit inside it, so the parent is
        // taken to get the control's number.
        QWidget* widget = dialog.focusWidget();
        if (widget && qobject_cast<QComboBox*>(widget->parentWidget()))
            widget = widget->parentWidget();
        return widget ? widget->objectName() : QString();
    };
    // Each order begins and ends with 1017, so the test also shows that Tab wraps round. Upload's
    // nine names need eight key presses.
    for (auto [command, order] :
         {std::pair{cmd::Upload,
                    QStringList{"1017", "1018", "1025", "1026", "1065", "1", "2", "1066", "1017"}},
          std::pair{cmd::Download, QStringList{"1017", "1065", "1", "2", "1066", "1017"}}}) {
        SCOPED_TRACE(command);
        Run(command, [&, order = order](COperationDialog& dialog) {
            dialog.findChild<QComboBox*>("1017")->setFocus();
            QStringList seen{focused(dialog)};
            for (int i = 1; i < order.size(); ++i) {
                // The key goes to the widget that has the focus at that moment; sending it to a
                // fixed one would not follow the chain.
                QTest::keyClick(dialog.focusWidget(), Qt::Key_Tab);
                seen << focused(dialog);
            }
            EXPECT_EQ(seen, order);
        });
    }
}

TEST_F(OperationDialogs, UploadWritesTheFileAndRemembersItsValues) {
    Open("kx100.sim", "1234567");
    CTempDir files;
    const QString name = Qt8((files / "out.mot").string());
    Run(cmd::Upload, [&](COperationDialog& dialog) {
        dialog.findChild<QComboBox*>("1017")->setEditText(name);
        dialog.findChild<QComboBox*>("1018")->setCurrentIndex(1);
        // The range 000000 to 00000F is sixteen bytes, which keeps the upload short.
        Type(dialog, 1025, "000000");
        Type(dialog, 1026, "00000F");
        Type(dialog, 1065, "000000");
        EXPECT_EQ(PressOk(dialog), "");
        EXPECT_FALSE(dialog.isVisible());
    });
    // The type chosen in the list decides the format: "S1" opens a Motorola data record with a
    // 16-bit address.
    EXPECT_EQ(files.Read("out.mot").substr(0, 2), "S1");
    EXPECT_EQ(texts.upload, (CRangeTexts{"000000", "00000F"}));
    EXPECT_EQ(texts.uploadType, 1);
    EXPECT_EQ(CProfileStore::Instance().ReadHistoryList(HistoryKind::Upload).front(), Std8(name));
}

TEST_F(OperationDialogs, BootDownloadSendsTheFileWhateverItsNamesLength) {
    Open("kx120b.sim", "", 0, 2);
    CTempDir files;
    // Opened in binary mode so that the line ends reach the copy unchanged.
    std::ifstream sample(std::filesystem::path(QTX_DATA_DIR) / "KX2BT105.UDP", std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(sample), {}};
    const QString shortName = Qt8(files.Write("KX2BT15.UDP", bytes).string());
    const QString malformed = Qt8(files.Write("KX2BT999.UDP", ";not a boot file\r\n").string());
    // Kept to show at the end that the downloads have not moved the process to another folder.
    const auto folder = std::filesystem::current_path();
    // The first name is typed without a folder, the second is a full path to a copy whose file
    // name is one character shorter. Both must lead to the same single request.
    for (const QString& name : {QString("KX2BT105.UDP"), shortName}) {
        SCOPED_TRACE(Std8(name));
        const int before = CountRequests("85");
        Run(cmd::BootDownload, [&](COperationDialog& dialog) {
            EXPECT_EQ(dialog.windowTitle(), "Boot Download");
            dialog.findChild<QComboBox*>("1017")->setEditText(name);
            EXPECT_EQ(PressOk(dialog), "");
            EXPECT_FALSE(dialog.isVisible());
        });
        EXPECT_EQ(CountRequests("85"), before + 1);
    }
    Run(cmd::BootDownload, [&](COperationDialog& dialog) {
        auto* combo = dialog.findChild<QComboBox*>("1017");
        EXPECT_EQ(combo->currentText(), shortName) << "the most recent name";
        combo->setEditText("");
        PressOk(dialog);
        EXPECT_TRUE(dialog.isVisible()) << "an empty name only beeps";
        // Tried in the dialog that the empty name left open. The file exists but its content is no
        // boot file, so the error is about its type.
        combo->setEditText(malformed);
        EXPECT_EQ(PressOk(dialog), " Type of HEX file is not recognized.");
        EXPECT_TRUE(dialog.isVisible());
        // The open dialog's list already has the rejected name on top, without being opened again.
        EXPECT_EQ(combo->itemText(0), malformed) << "the history holds the name";
    });
    EXPECT_EQ(std::filesystem::current_path(), folder);
}

TEST(FileDialogFilters, TheInstallationsFormBecomesQtsWithEveryNameUnderAllFiles) {
    // The source is pairs of text and patterns split by "|" and ended by "||". Each pair becomes
    // one entry, joined by ";;", and "*.*" turns into "*" so that names without a dot match too.
    EXPECT_EQ(QtFileFilter("Boot Program Files (*.udp)|*.udp|All Files (*.*)|*.*||"),
              "Boot Program Files (*.udp);;All Files (*)");
    EXPECT_EQ(
        QtFileFilter("Down load Files (*.hex;*.s;*.mot)|*.hex;*.s;*.mot|All Files (*.*)|*.*||"),
        "Down load Files (*.hex *.s *.mot);;All Files (*)");
    // A space is put before the bracket where the text has none.
    EXPECT_EQ(QtFileFilter("Sound file(*.wav)|*.wav||"), "Sound file (*.wav)");
}

TEST_F(OperationDialogs, FileDialogsShowNamesWhateverTheirCase) {
    CTempDir files;
    files.Write("KX2BT105.UDP", ":00000001FF\r\n");
    // A name without an extension, which must appear under All Files and not under the boot files.
    files.Write("README", "");
    QStringList shown;
    // Set up before AskOpenFile, which does not return until this callback has closed the dialog.
    AnswerNextModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        dialog->setDirectory(Qt8(files.Path().string()));
        auto* model = dialog->findChild<QAbstractItemModel*>("qt_filesystem_model");
        ASSERT_NE(model, nullptr);
        auto* view = dialog->findChild<QAbstractItemView*>("listView");
        // Pass 0 selects the *.udp filter and expects one row, pass 1 selects All Files and
        // expects two.
        for (int pass = 0; pass < 2; ++pass) {
            dialog->selectNameFilter(dialog->nameFilters()[pass]);
            // The folder is read in the background: until the filter's names are there.
            EXPECT_TRUE(QTest::qWaitFor(
                [&] { return view->model()->rowCount(view->rootIndex()) == pass + 1; }));
            QStringList names;
            for (int r = 0; r < view->model()->rowCount(view->rootIndex()); ++r)
                names << view->model()->index(r, 0, view->rootIndex()).data().toString();
            // Sorted so that the result does not depend on the order of the view.
            names.sort();
            shown << names.join(",");
        }
        dialog->reject();
    });
    AskOpenFile(nullptr, "Boot Download", "Boot Program Files (*.udp)|*.udp|All Files (*.*)|*.*||");
    // The lower-case pattern *.udp has to match the upper-case name in the first pass.
    EXPECT_EQ(shown, (QStringList{"KX2BT105.UDP", "KX2BT105.UDP,README"}));
}

} // namespace
} // namespace qtx::test
