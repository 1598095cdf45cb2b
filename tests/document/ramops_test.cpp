// Tests of the document's RAM buffer operations against the emulator.
#include "support/operationsfixture.h"

#include "report/results.h"

namespace qtx::test {
namespace {

using Cells = std::vector<std::uint16_t>;

// Counts the hints the document sends.
class CHintCounter : public CDocumentObserver {
public:
    // Registers itself for its whole lifetime and takes itself off in the destructor, so the
    // document must outlive it.
    explicit CHintCounter(CWinQTXDoc& doc) : doc(doc) { doc.AddObserver(this); }
    ~CHintCounter() override { doc.RemoveObserver(this); }
    // Counts RAM changes only; other hints are ignored.
    void OnUpdate(int hint) override { ramChanged += hint == kHintRamChanged ? 1 : 0; }
    CWinQTXDoc& doc;
    int ramChanged = 0;
};

class RamBuffer : public DocumentOperations {
protected:
    // As a member of the derived fixture it is destroyed before the inherited document, as its
    // destructor needs.
    CHintCounter hints{doc};
};

TEST_F(RamBuffer, EachOperationWorksOnTheBoxsRamAndReportsIt) {
    Select(kKx100);
    // The cells add up to 0x0A, the 000AH in the checksum report.
    SetRam(0x10, {0x01, 0x02, 0x03, 0x04});
    EXPECT_TRUE(doc.RamChecksum(0x10, 0x13, true));
    EXPECT_EQ(hints.ramChanged, 0) << "a checksum changes nothing";
    EXPECT_TRUE(doc.RamFill(0x20, 0x23, 0xAB, true));
    EXPECT_EQ(Ram(0x20, 4), (Cells{0xAB, 0xAB, 0xAB, 0xAB}));
    EXPECT_TRUE(doc.RamMove(0x10, 0x13, 0x30, true));
    EXPECT_EQ(Ram(0x30, 4), (Cells{0x01, 0x02, 0x03, 0x04}));
    // Swaps the two cells of each pair: 01 02 03 04 becomes 02 01 04 03.
    EXPECT_TRUE(doc.RamExchange(0x30, 0x33, true));
    EXPECT_EQ(Ram(0x30, 4), (Cells{0x02, 0x01, 0x04, 0x03}));
    const Cells cells{0x11, 0x22};
    EXPECT_TRUE(doc.RamMemorySet(0x40, cells, true));
    EXPECT_EQ(Ram(0x40, 2), cells);
    EXPECT_EQ(user.log,
              ">Checksum : 0.0 sec.\n Start address   000010H\n End address     000013H\n"
              " Checksum        000AH\n *** finished ***\n\n"
              ">Fill : 0.0 sec.\n Start address   000020H\n End address     000023H\n"
              " Data            00ABH\n *** finished ***\n\n"
              ">Move : 0.0 sec.\n Start address        000010H\n End address          000013H\n"
              " Destination address  000030H\n *** finished ***\n\n"
              ">Exchange : 0.0 sec.\n Start address   000030H\n End address     000033H\n"
              " *** finished ***\n\n"
              ">Memory Set : 0.0 sec.\n Address     000040H\n Data        0011H\n"
              " Attribute   01H\n *** finished ***\n\n"
              ">Memory Set : 0.0 sec.\n Address     000041H\n Data        0022H\n"
              " Attribute   01H\n *** finished ***\n\n")
        << "each cell's report in turn";

    user.log.clear();
    // Reads the cell before writing it, which is where the OLD value 0011H in the report comes
    // from.
    EXPECT_TRUE(doc.RamSetCell(0x40, 0x99));
    EXPECT_TRUE(doc.RamReadCell(0x40));
    EXPECT_EQ(user.log, ">Memory Set : 0.0 sec.\n Address     000040H\n"
                        " OLD         0011H\n NEW         0099H\n *** finished ***\n\n"
                        ">Memory Set : 0.0 sec.\n Address     000040H\n"
                        " Data        0099H\n *** finished ***\n\n");

    user.log.clear();
    // A two-cell counter keeps its low byte at the lower index, so 0x99, 0x01 stands for 0199.
    SetRam(0x50, {0x99, 0x01});
    // The first flag asks for a two-cell counter, the second for decimal counting. The carry out
    // of 99 goes into the second cell and leaves 0x00, 0x02.
    EXPECT_TRUE(doc.RamDataInc(0x50, true, true)); // decimal 0199 -> 0200
    EXPECT_EQ(Ram(0x50, 2), (Cells{0x00, 0x02}));
    // A single binary cell at 0x00 wraps to 0xFF, and its report has two digits instead of four.
    EXPECT_TRUE(doc.RamDataDec(0x50, false, false));
    EXPECT_EQ(Ram(0x50, 1), (Cells{0xFF}));
    EXPECT_EQ(user.log, ">Data Inc\n Ram Address   000050H\n Data          0200H\n"
                        " *** finished ***\n\n"
                        ">Data Dec\n Ram Address   000050H\n Data          FFH\n"
                        " *** finished ***\n\n");

    user.log.clear();
    EXPECT_TRUE(doc.RamClearChoice()) << "no map: the RAM Clear command";
    EXPECT_EQ(Ram(0x20, 4), Cells(4, 0xFFFF));
    EXPECT_EQ(user.log, ">RAM Clear : 0.0 sec.\n *** finished ***\n\n");
    // Fill, Move, Exchange, Memory Set, Set Cell, Read Cell, two counters, RAM Clear
    EXPECT_EQ(hints.ramChanged, 9);
}

TEST_F(RamBuffer, BadRangesAreRefusedBeforeSending) {
    Select(kKx100);
    EXPECT_FALSE(doc.RamFill(0x20, 0x10, 0x00, true));
    EXPECT_EQ(user.log, ">Fill : 0.0 sec.\n Start address   000020H\n End address     000010H\n"
                        " Data            0000H\n Parameter error (04)\n\n");
    // Exchange works on pairs of cells, so its range has to start at an even index.
    EXPECT_FALSE(doc.RamExchange(0x31, 0x33, true)) << "odd start";
    EXPECT_EQ(doc.link.result, kResultParameterError);
    EXPECT_FALSE(doc.RamDataInc(0x51, true, false)) << "a two-cell counter at an odd index";
    EXPECT_EQ(doc.link.result, kResultStartOutOfRange);
    // Covers all three calls: each was refused by the host without a request to the box.
    EXPECT_TRUE(Since().empty());
    EXPECT_EQ(hints.ramChanged, 1) << "only the Exchange refreshes after a failure";
}

TEST_F(RamBuffer, ASetCellWhoseReadIsRefusedWritesNothing) {
    Select(kKx100);
    // 0x22 is the command that reads a RAM cell, the first step of setting one.
    Box([](sim::CSimBox& box) { box.Faults().status[0x22] = 0x4101; });
    EXPECT_FALSE(doc.RamSetCell(0x40, 0x99));
    EXPECT_EQ(Since().size(), 1u) << "the read only";
    // The report has neither an OLD nor a NEW line, since the old value never arrived.
    EXPECT_EQ(user.log, ">Memory Set : 0.0 sec.\n Address     000040H\n Device error (01)\n\n");
}

TEST_F(RamBuffer, WritesIntoTheMapHalfAreRefused) {
    Select(kKx400f); // map information on a QTX-I: the RAM ends at 0x3FFFF for the host
    // The last cell moved would land at 0x3FF80 + 0xFF = 0x4007F.
    EXPECT_FALSE(doc.RamMove(0x0000, 0x00FF, 0x3FF80, true)) << "its end lies past 0x3FFFF";
    EXPECT_EQ(doc.link.result, kResultParameterError);
    EXPECT_FALSE(doc.RamExchange(0x3FF00, 0x40001, true));
    EXPECT_EQ(doc.link.result, kResultEndOutOfRange);
    const Cells cells{1, 2};
    // The first cell would still fit at 0x3FFFF but the second would fall on 0x40000, so the whole
    // set is refused before its first cell is sent.
    EXPECT_FALSE(doc.RamMemorySet(0x3FFFF, cells, true));
    EXPECT_EQ(doc.link.result, kResultEndOutOfRange);
    // The counter's second cell would be at 0x40000.
    EXPECT_FALSE(doc.RamDataInc(0x3FFFF, true, false));
    EXPECT_FALSE(doc.RamSetCell(0x40000, 0x12));
    EXPECT_TRUE(Since().empty());
    // 0x3FF00 + 0xFF is exactly 0x3FFFF, so the limit is inclusive.
    EXPECT_TRUE(doc.RamMove(0x0000, 0x00FF, 0x3FF00, true)) << "up to the last address is fine";
}

TEST_F(RamBuffer, RamClearWithMapInformationFillsTheWholeRam) {
    // QTX-1M with map information: indices 0..7FFFF, no mapping
    Select({"kx400f.sim", 0x31, 0x01, "11223344556677", 1, true});
    // The rest of the test holds only for this map kind, so it stops here if the selection gave
    // another.
    ASSERT_EQ(doc.device.mapKind, 3);
    // Marks the last 16 cells of the RAM, which a clear that ended too early would leave at
    // 0x1234.
    SetRam(0x7FFF0, Cells(0x10, 0x1234));
    EXPECT_TRUE(doc.RamClearChoice()) << std::hex << doc.link.result;
    // The text is the start 000000, the end 07FFFF and the fill value FFFF run together. The
    // report still calls the operation RAM Clear.
    EXPECT_EQ(Since(), (std::vector<std::string>{Sent(0x21, "0000000"
                                                            "7FFFFFFFF")}));
    EXPECT_EQ(Ram(0x7FFF0, 0x10), Cells(0x10, 0xFFFF));
    EXPECT_EQ(user.log, ">RAM Clear : 0.0 sec.\n *** finished ***\n\n");
    EXPECT_EQ(hints.ramChanged, 1);
}

TEST_F(RamBuffer, ReadRefreshesTheViews) {
    Select(kKx100);
    EXPECT_TRUE(doc.ReadTarget(0x0000, 0x00FF, false));
    EXPECT_EQ(hints.ramChanged, 1);
    // The start lies above the end, so nothing is read and the views get no second hint.
    EXPECT_FALSE(doc.ReadTarget(0x0100, 0x00FF, false)) << "refused before sending";
    EXPECT_EQ(hints.ramChanged, 1);
}

} // namespace
} // namespace qtx::test
