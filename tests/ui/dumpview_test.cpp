// Tests of the dump window against the emulator.
#include <QMdiArea>
#include <QMessageBox>
#include <QPointer>
#include <QTest>

#include "app/commandrules.h"
#include "app/dumpjob.h"
#include "devinfo/profilestore.h"
#include "ui/logview.h"
#include "ui/memoryview.h"
#include "uifixture.h"

namespace qtx::test {
namespace {

// Drives the memory dump window on an emulated adapter and checks what it shows, reads and writes.
// A test starts a box, connects, builds the main frame and then opens the window by its command,
// in that order, because the later steps use what the earlier ones set up. Cell values go straight
// into the emulator's RAM and come straight back from it, so the window is compared with a source
// it does not control. Request counts and the log text show the traffic behind a result.
class DumpView : public UiOnEmulator {
protected:
    // Cells are 16 bits wide so that the ten-bit device's values, up to 3FFh, fit as well; on the
    // byte devices one element is one byte.
    void SetRam(std::uint32_t index, std::vector<std::uint16_t> cells) {
        Box([&](sim::CSimBox& box) { box.SetRam(index, cells); });
    }
    std::vector<std::uint16_t> Ram(std::uint32_t index, std::uint32_t count) {
        return Box([&](sim::CSimBox& box) { return box.Ram(index, count); });
    }
    // The cast relies on the window registered under cmd::DumpWindow being a CMemoryFrame. A
    // missing window is recorded as a failure and gives null, so callers assert on the result
    // before they use it.
    CMemoryView* OpenDump() {
        main->SendCommand(cmd::DumpWindow);
        auto* frame = static_cast<CMemoryFrame*>(main->FindWindow(cmd::DumpWindow));
        EXPECT_NE(frame, nullptr);
        return frame ? frame->MemoryView() : nullptr;
    }
    // The log window's text.
    QString Log() {
        // Without a log window the text is empty, so a count of zero in this text can also mean
        // that the window is not open.
        auto* frame = main->FindWindow(cmd::LogWindow);
        return frame ? static_cast<CLogView*>(frame->ViewWidget())->Text() : QString();
    }
};

// One set of sixteen bytes is shown in three widths. The low address holds the low byte, so 11 22
// becomes 2211 as a word and 11 22 33 44 becomes 44332211 as a double word. The ASCII column stays
// in address order at any of these widths and shows 11h, 7Fh, 00h and FFh as dots, while 20h stays
// a blank.
TEST_F(DumpView, RowTextsByCellWidthAndByteOrder) {
    struct Case {
        const char* preset;
        std::uint8_t deviceNo;
        int command; // 0: the device's own width
        std::uint32_t address;
        const char* row;
    };
    const Case cases[] = {
        {"kx100.sim", 1, 0, 0x000000,
         "000000   11 22 33 44 41 42 7E 7F 00 FF 20 61 62 63 64 65  .\"3DAB~... abcde"},
        {"kx100.sim", 1, cmd::DumpWord, 0x000000,
         "000000   2211 4433 4241 7F7E FF00 6120 6362 6564  .\"3DAB~... abcde"},
        {"kx100.sim", 1, cmd::DumpDoubleWord, 0x000000,
         "000000   44332211 7F7E4241 6120FF00 65646362  .\"3DAB~... abcde"},
    };
    for (const Case& c : cases) {
        StartBox({c.preset});
        // The RAM is filled before the window opens, so its first reads already find these values.
        SetRam(0, {0x11, 0x22, 0x33, 0x44, 0x41, 0x42, 0x7E, 0x7F, 0x00, 0xFF, 0x20, 0x61, 0x62,
                   0x63, 0x64, 0x65});
        Connect(c.deviceNo);
        CreateMainFrame();
        CMemoryView* view = OpenDump();
        ASSERT_NE(view, nullptr);
        if (c.command)
            main->SendCommand(c.command);
        EXPECT_EQ(view->RowText(c.address).toStdString(), c.row) << c.preset << " " << c.command;
        // The frame goes first, then the document, and the server is stopped and joined last, so
        // that the next pass can start a box of its own.
        main.reset();
        doc.reset();
        server->Stop();
        server->Join();
    }
}

TEST_F(DumpView, BigEndianWordsAndDisplayAddressesAcrossTheGap) {
    StartBox({"kx120b.sim"});
    Connect(2);
    CreateMainFrame();
    CMemoryView* view = OpenDump();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->CellWidth(), 16);
    EXPECT_EQ(view->HeaderText(), " 0    2    4    6    8    A    C    E     ASCII           ");
    // The gap 010000h..017FFFh is skipped by the labels: RAM 010000h shows as 018000h.
    EXPECT_EQ(view->DisplayAddress(0x00FFF0), 0x00FFF0u);
    // The gap is 8000h long, so a RAM address from 010000h up is labelled 8000h higher, while
    // 00FFF0h below it keeps its number. RamAddressOf goes the other way: 018010h - 8000h =
    // 010010h.
    EXPECT_EQ(view->DisplayAddress(0x010000), 0x018000u);
    std::uint32_t ram = 0;
    EXPECT_FALSE(view->RamAddressOf("012345", ram)) << "inside the gap";
    ASSERT_TRUE(view->RamAddressOf("018010", ram));
    EXPECT_EQ(ram, 0x010010u);
}

TEST_F(DumpView, TenBitDeviceShowsThreeDigitCellsAndDisablesTheWidths) {
    StartBox({"kv320.sim"});
    SetRam(0, {0x3FF, 0x155, 0x0AA, 0x001});
    Connect(2);
    CreateMainFrame();
    CMemoryView* view = OpenDump();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->CellWidth(), 10);
    // The address is formatted as six hex digits with leading zeros, and toUpper() is needed
    // because arg() writes the digits A to F in lower case.
    EXPECT_TRUE(
        view->RowText(view->Low())
            .startsWith(
                QString("%1   3FF 155 0AA 001").arg(view->Low(), 6, 16, QChar('0')).toUpper()))
        << view->RowText(view->Low()).toStdString();
    // The byte devices show unprintable values as dots in the ASCII column, so a row without a dot
    // stands for a row without that column.
    EXPECT_FALSE(view->RowText(view->Low()).contains('.'));
    for (int c : {cmd::DumpByte, cmd::DumpWord, cmd::DumpDoubleWord})
        EXPECT_FALSE(main->Action(c)->isEnabled()) << c;
}

TEST_F(DumpView, ItsToolBarFollowsItsOwnViewAndShowsTheWidthThatIsOn) {
    StartBox({"kx100.sim"});
    Connect(1);
    CreateMainFrame();
    CMemoryView* view = OpenDump();
    ASSERT_NE(view, nullptr);
    CChildFrame* dump = main->FindWindow(cmd::DumpWindow);
    main->SendCommand(cmd::LogWindow); // another window is the active one now
    ASSERT_NE(main->FindWindow(cmd::LogWindow), main->FindWindow(cmd::DumpWindow));
    // The log window is active at this point, so buttons that followed the active window instead
    // of their own view would fail here.
    for (int c : {cmd::DumpAddressSetting, cmd::SetRamData, cmd::DumpByte, cmd::DumpWord,
                  cmd::DumpDoubleWord}) {
        ASSERT_NE(ToolButton(dump, c), nullptr) << c;
        EXPECT_TRUE(ToolButton(dump, c)->isEnabled()) << c;
    }
    // Gives one mark per width button in the order byte, word, double word, so "010" means that
    // the word button alone is down. Comparing the whole string also catches two buttons being
    // down together.
    const auto checked = [&] {
        std::string marks;
        for (int c : {cmd::DumpByte, cmd::DumpWord, cmd::DumpDoubleWord})
            marks += ToolButton(dump, c)->isChecked() ? '1' : '0';
        return marks;
    };
    EXPECT_EQ(checked(), "100");
    ToolButton(dump, cmd::DumpDoubleWord)->trigger();
    EXPECT_EQ(view->CellWidth(), 32);
    EXPECT_EQ(checked(), "001");
    // The dump window is made active again before the key is sent, because the log window took
    // over above.
    main->MdiArea()->setActiveSubWindow(dump);
    QTest::keyClick(view, Qt::Key_W); // the view's own key for the word width
    EXPECT_EQ(view->CellWidth(), 16);
    EXPECT_EQ(checked(), "010");
}

TEST_F(DumpView, PanelsTakeThePalettesColoursAndAProportionalFaceFallsBackToFixedPitch) {
    StartBox({"kx100.sim"});
    // The font has to be in the profile before the window is created, since the view is checked
    // right after opening. The height of -14 is expected to come out as a pixel size of 14.
    CProfileStore::Instance().Profile().WriteString("Resume", "Font", "DejaVu Sans,-14,400,0,11");
    Connect(1);
    CreateMainFrame();
    CMemoryView* view = OpenDump();
    ASSERT_NE(view, nullptr);
    // QFontInfo describes the font that was really matched, while font() only returns the one
    // asked for. The equal advances of a narrow and a wide letter confirm the fixed pitch by
    // measurement.
    EXPECT_TRUE(QFontInfo(view->font()).fixedPitch()) << view->font().family().toStdString();
    const QFontMetrics metrics(view->font());
    EXPECT_EQ(metrics.horizontalAdvance('i'), metrics.horizontalAdvance('W'));
    EXPECT_EQ(view->font().pixelSize(), 14);

    // A dark theme: light text on dark buttons; black text would vanish on them.
    QPalette dark = view->palette();
    dark.setColor(QPalette::Button, QColor(0x30, 0x30, 0x30));
    dark.setColor(QPalette::ButtonText, QColor(0xF0, 0xF0, 0xF0));
    dark.setColor(QPalette::Light, QColor(0x58, 0x58, 0x58));
    dark.setColor(QPalette::Dark, QColor(0x20, 0x20, 0x20));
    dark.setColor(QPalette::Base, QColor(0x10, 0x10, 0x10));
    dark.setColor(QPalette::Text, QColor(0xE0, 0xE0, 0xE0));
    view->setPalette(dark);
    const QImage image = view->viewport()->grab().toImage();
    // The "Address" panel and the first row's address panel.
    const QRect panels(0, 0, 10 * view->CharWidth(), 2 * view->RowHeight());
    int nearBlack = 0, light = 0, face = 0;
    // QRect's bottom() and right() are the last pixels inside the rectangle, so both loops include
    // their end value.
    for (int y = panels.top(); y <= panels.bottom(); ++y)
        for (int x = panels.left(); x <= panels.right(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            // The limit of 18h lies between the Base colour (10h) and the Dark colour (20h). A
            // count of zero therefore rules out black text and also panels filled with the Base
            // colour.
            nearBlack += qGray(pixel) < 0x18;
            // Button text at F0h passes this limit, and so does plain text at E0h; the button face
            // at 30h stays far below it.
            light += qGray(pixel) >= 0xE0;
            face += QColor(pixel) == dark.color(QPalette::Button);
        }
    EXPECT_EQ(nearBlack, 0);
    EXPECT_GT(light, 20) << "the texts in the button-text colour";
    EXPECT_GT(face, panels.width() * panels.height() / 2) << "filled with the button face";
}

TEST_F(DumpView, OpeningReadsTheVisibleRowsOnlyAndScrollingBackReadsNothing) {
    StartBox({"kx100.sim"});
    Connect();
    CreateMainFrame();
    // Connecting may already have sent such requests, so the tests compare differences and not
    // totals.
    const int before = CountRequests("24");
    CMemoryView* view = OpenDump();
    ASSERT_NE(view, nullptr);
    // repaint() paints at once instead of queueing an update, so the reads that painting causes
    // are finished before they are counted.
    view->viewport()->repaint();
    const int opened = CountRequests("24") - before;
    // The quotient counts the header line too, so the limit allows at most about one request for
    // each line that fits the viewport.
    const int perPage = view->viewport()->height() / view->RowHeight();
    EXPECT_GT(opened, 0);
    EXPECT_LE(opened, perPage);
    QTest::keyClick(view, Qt::Key_PageDown);
    view->viewport()->repaint();
    const int scrolled = CountRequests("24");
    // Home returns to rows that were read when the window opened; an unchanged count shows that
    // they come from what the view has kept.
    QTest::keyClick(view, Qt::Key_Home);
    view->viewport()->repaint();
    EXPECT_EQ(CountRequests("24"), scrolled);
}

// Status 9A00h is tried five times with a 200 wait between tries, which makes four waits; 4100h
// ends after the first try with no wait. Either way the error is shown and the window closes by
// itself.
TEST_F(DumpView, FailingReadsAreTriedFiveTimesThenTheWindowCloses) {
    struct Case {
        std::uint16_t status;
        int attempts;
    };
    for (Case c : {Case{0x9A00, 5}, Case{0x4100, 1}}) {
        StartBox({"kx100.sim"},
                 [&](sim::CBoxConfig& config) { config.faults.status[0x24] = c.status; });
        Connect();
        CreateMainFrame();
        // Waits recorded while connecting are dropped, so that the count below holds those of the
        // dump reads alone.
        clock.sleeps.clear();
        QString message;
        // The answer must be registered before the window opens, because the message box is modal
        // and blocks the call that raises it. An ASSERT inside the lambda leaves the lambda only,
        // not the test.
        AnswerNextModal([&message](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_NE(box, nullptr);
            message = box->windowTitle() + "|" + box->text();
            box->accept();
        });
        const int before = CountRequests("24");
        CMemoryView* view = OpenDump();
        ASSERT_NE(view, nullptr);
        view->viewport()->repaint();
        EXPECT_TRUE(view->Finished());
        EXPECT_EQ(CountRequests("24") - before, c.attempts);
        EXPECT_EQ(std::count(clock.sleeps.begin(), clock.sleeps.end(), 200u), c.attempts - 1);
        // The window goes away through the event loop, so the test waits for it instead of looking
        // once.
        EXPECT_TRUE(QTest::qWaitFor([&] { return main->FindWindow(cmd::DumpWindow) == nullptr; }));
        EXPECT_TRUE(message.startsWith("Error:|")) << message.toStdString();
        EXPECT_TRUE(message.endsWith("\n Dump window is finished.")) << message.toStdString();
        main.reset();
        doc.reset();
        server->Stop();
        server->Join();
    }
}

TEST_F(DumpView, DeviceChangeLeavesExactlyOneDumpWindowWithTheNewRange) {
    StartBox({"kx100.sim", "kx120b.sim"});
    Connect(1);
    CreateMainFrame();
    ASSERT_NE(OpenDump(), nullptr);
    // The QPointer turns null when the old frame is destroyed. Without it, the wait below could
    // not tell the old dump window from its successor.
    QPointer<CChildFrame> old = main->FindWindow(cmd::DumpWindow);
    ASSERT_TRUE(SelectDevice(doc->device, doc->model1M, doc->device.unitNo, 2, false));
    ASSERT_TRUE(doc->SendDeviceSetting(false)); // hint 10002
    EXPECT_TRUE(QTest::qWaitFor([&] { return !old && main->FindWindow(cmd::DumpWindow); }));
    // Pending events are run first, so that a second dump window opened late would still be
    // counted.
    QApplication::processEvents();
    int dumps = 0;
    for (QMdiSubWindow* w : main->MdiArea()->subWindowList())
        dumps += static_cast<CChildFrame*>(w)->WindowKind() == cmd::DumpWindow;
    EXPECT_EQ(dumps, 1);
    auto* frame = static_cast<CMemoryFrame*>(main->FindWindow(cmd::DumpWindow));
    EXPECT_EQ(frame->MemoryView()->CellWidth(), 16);
}

// The digits are typed as one number and land in the cells in the device's order: 1234 becomes 34
// 12 on the KX-100 and 12 34 on the KX-120B. Cells are read from the emulator, not from the view.
TEST_F(DumpView, SetRamDataByDoubleClickWritesTheCellsInTheDevicesByteOrder) {
    struct Case {
        const char* preset;
        std::uint8_t deviceNo;
        int command;
        const char* data;
        std::vector<std::uint16_t> cells;
    };
    const Case cases[] = {
        {"kx100.sim", 1, cmd::DumpWord, "1234", {0x34, 0x12}},
        {"kx100.sim", 1, cmd::DumpDoubleWord, "11223344", {0x44, 0x33, 0x22, 0x11}},
        {"kx120b.sim", 2, 0, "1234", {0x12, 0x34}},
    };
    for (const Case& c : cases) {
        StartBox({c.preset});
        Connect(c.deviceNo);
        CreateMainFrame();
        CMemoryView* view = OpenDump();
        ASSERT_NE(view, nullptr);
        if (c.command)
            main->SendCommand(c.command);
        view->viewport()->repaint();
        // The second cell of the first row.
        const int cellChars = c.command == cmd::DumpDoubleWord ? 9 : 5;
        // Ten characters of address panel, one whole cell and one more character lead into the
        // second cell: column 16 for words, 20 for double words. One and a half row heights is the
        // middle of the first data row, below the header.
        const QPoint point((10 + cellChars + 1) * view->CharWidth(), view->RowHeight() * 3 / 2);
        std::uint32_t address = 0;
        ASSERT_TRUE(view->HitTest(point, address));
        const std::uint32_t bytes = c.command == cmd::DumpDoubleWord ? 4 : 2;
        EXPECT_EQ(address, view->Low() + bytes);
        AnswerNextModal([&](QWidget* modal) {
            EXPECT_EQ(modal->objectName(), "1003");
            auto* data = modal->findChild<QLineEdit*>("1050");
            ASSERT_NE(data, nullptr);
            EXPECT_EQ(modal->focusWidget(), data);
            QTest::keyClicks(data, c.data);
            QTest::keyClick(data, Qt::Key_Return);
        });
        // The dialog runs inside this call, so the handler above must already be registered, and
        // the write is done when the call returns.
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, point);
        EXPECT_EQ(Ram(view->Low() + bytes, bytes), c.cells) << c.preset;
        // The document's write: one Memory Set report per cell.
        EXPECT_EQ(Log().count(">Memory Set : "), qsizetype(c.cells.size())) << c.preset;
        main.reset();
        doc.reset();
        server->Stop();
        server->Join();
    }
}

TEST_F(DumpView, ARefusedSetRamDataShowsTheErrorAndKeepsTheDialogOpen) {
    StartBox({"kx100.sim"}, [](sim::CBoxConfig& config) { config.faults.status[0x22] = 0x4100; });
    Connect(1);
    CreateMainFrame();
    SetRam(0, {0x5A, 0xA5});
    CMemoryView* view = OpenDump();
    ASSERT_NE(view, nullptr);
    main->SendCommand(cmd::DumpWord);
    QString error;
    bool stillOpen = false;
    AnswerNextModal([&](QWidget* modal) {
        ASSERT_EQ(modal->objectName(), "1003");
        auto* data = modal->findChild<QLineEdit*>("1050");
        ASSERT_NE(data, nullptr);
        QTest::keyClicks(data, "1234");
        // Registered while this dialog is up: it waits for the message box.
        AnswerNextModal(
            [&](QWidget* box) {
                // The predicate passed below lets only a QMessageBox through, which makes this
                // cast valid and keeps the setting dialog, itself still modal, from being taken
                // for the box.
                auto* message = static_cast<QMessageBox*>(box);
                error = message->windowTitle() + "|" + message->text();
                message->accept();
            },
            [](QWidget* box) { return qobject_cast<QMessageBox*>(box) != nullptr; });
        QTest::keyClick(data, Qt::Key_Return);
        // keyClick() returns after the message box has been answered, so visibility now tells
        // whether the refusal left the dialog open.
        stillOpen = modal->isVisible();
        // The dialog must be closed here, or SendCommand below would not return.
        static_cast<QDialog*>(modal)->reject();
    });
    main->SendCommand(cmd::SetRamData);
    EXPECT_TRUE(stillOpen);
    EXPECT_TRUE(error.startsWith("Error:|")) << error.toStdString();
    // "Error:|" has seven characters, so a longer string means that the box had a text and not
    // just its title.
    EXPECT_GT(error.size(), qsizetype(7));
    EXPECT_EQ(Ram(0, 2), (std::vector<std::uint16_t>{0x5A, 0xA5}));
    // The first refused cell ends the write, and its report reaches the log.
    EXPECT_EQ(Log().count(">Memory Set : "), 1);
    // 1234 covers two cells, yet one request was sent: the write stops at the first refusal and
    // leaves both cells as they were.
    EXPECT_EQ(CountRequests("22"), 1);
}

TEST_F(DumpView, DumpAddressSettingRefusesTheGapAndScrollsToTheRow) {
    StartBox({"kx120b.sim"});
    Connect(2);
    CreateMainFrame();
    CMemoryView* view = OpenDump();
    ASSERT_NE(view, nullptr);
    bool refused = false;
    AnswerNextModal([&](QWidget* modal) {
        auto* edit = modal->findChild<QLineEdit*>("1025");
        ASSERT_NE(edit, nullptr);
        edit->setText("012000");
        QTest::keyClick(edit, Qt::Key_Return);
        // A refused address keeps the dialog open with the focus in the field and the text
        // selected, so the next input replaces it.
        refused =
            modal->isVisible() && modal->focusWidget() == edit && edit->selectedText() == "012000";
        edit->setText("018020");
        QTest::keyClick(edit, Qt::Key_Return);
    });
    main->SendCommand(cmd::DumpAddressSetting);
    EXPECT_TRUE(refused);
    // The view counts in RAM addresses, so the label 018020h becomes 010020h, while the remembered
    // text stays as it was typed.
    EXPECT_EQ(view->TopAddress(), 0x010020u);
    EXPECT_EQ(CMemoryView::RememberedAddress(), "018020");
}

TEST_F(DumpView, DumpIntoTheLogWritesTheRowsOfTheRange) {
    StartBox({"kx100.sim"});
    std::vector<std::uint16_t> cells(0x200);
    for (std::uint32_t i = 0; i < cells.size(); ++i)
        cells[i] = static_cast<std::uint16_t>(i & 0xFF);
    // Cells 100h to 10Fh hold the letters A to P, so that the first row of the range has a
    // readable ASCII column.
    for (std::uint32_t i = 0x100; i < 0x110; ++i)
        cells[i] = static_cast<std::uint16_t>('A' + (i - 0x100));
    SetRam(0, cells);
    Connect();
    CreateMainFrame();
    ASSERT_TRUE(DumpToLog(*doc, 0x103, 0x112, true, true));
    // The first row leaves three cells blank, the second ends after three cells.
    const std::string first = " 000100  " + std::string(9, ' ') +
                              "44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50 " + " " + "   DEFGHIJKLMNOP";
    const std::string second = " 000110  " + std::string("10 11 12 ") + std::string(13 * 3, ' ') +
                               " " + "..." + std::string(13, ' ');
    // The whole log is compared, so the dump must also be the first thing written there.
    EXPECT_EQ(Log().toStdString(),
              " Address  0  1  2  3  4  5  6  7  8  9  A  B  C  D  E  F  ASCII\n" + first + "\n" +
                  second + "\n *** finished ***\n");
    const int before = CountRequests("24");
    // The end address is inclusive, so this range has 300 cells. Five requests here and four for
    // the 256 cells below fit 64 cells a request: 4 x 64 = 256, and the remaining 44 take a fifth.
    ASSERT_TRUE(DumpToLog(*doc, 0, 299, false, false));
    EXPECT_EQ(CountRequests("24") - before, 5);
    // A range that ends where a chunk ends: two chunks, and nothing read past the end.
    const int whole = CountRequests("24");
    EXPECT_TRUE(DumpToLog(*doc, 0, 0xFF, false, true));
    EXPECT_EQ(CountRequests("24") - whole, 4);
    EXPECT_TRUE(Log().endsWith(" 0000F0  F0 F1 F2 F3 F4 F5 F6 F7 F8 F9 FA FB FC FD FE FF  "
                               "................\n *** finished ***\n"))
        << Log().right(200).toStdString();
}

} // namespace
} // namespace qtx::test
