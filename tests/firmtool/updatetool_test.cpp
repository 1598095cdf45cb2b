// Tests of the firmware-update tool's port and run.
#include "updatefixture.h"

#include "firmtool/updatetool.h"

namespace qtx::test {
namespace {

// The main dialog as the tool sees it.
class CRecordedView : public CUpdateView {
public:
    // Counts runs that got as far as the view, so a zero shows that an update ended before it
    // reported progress.
    void Begin() override { ++begins; }
    void MoveBar(int) override {}
    void End() override {}
    void SetDialogEnabled(bool enabled) override { enabling.push_back(enabled); }

    int begins = 0;
    // Keeps the values in call order, because the order carries the meaning: false at the start of
    // a run, true at its end.
    std::vector<bool> enabling;
};

// Each refused number is mapped to a working pty first, so only the number itself can cause the
// refusal. A missing device would fail too and prove nothing.
TEST(UpdatePort, OnlyPortsOneToFourAreOpened) {
    CPtyPair pty;
    for (int number : {0, 5, 6, -1, 7}) {
        SCOPED_TRACE(number);
        const std::string name = "QTX_COM" + std::to_string(number);
        CScopedEnv mapped{name.c_str(), pty.slavePath.c_str()};
        CSerialPort port;
        EXPECT_FALSE(OpenUpdatePort(port, number));
        EXPECT_FALSE(port.IsOpen());
        EXPECT_EQ(port.DevicePath(), ""); // no device was tried
    }
    CScopedEnv port4{"QTX_COM4", pty.slavePath.c_str()};
    CSerialPort port;
    ASSERT_TRUE(OpenUpdatePort(port, 4));
    std::uint32_t baud = 0;
    // Parity starts at 9 because the expected value is 0; a GetState that left the output alone
    // would otherwise pass.
    std::uint8_t byteSize = 0, parity = 9, stopBits = 0;
    ASSERT_TRUE(port.GetState(&baud, &byteSize, &parity, &stopBits));
    EXPECT_EQ(baud, 9600u);
    EXPECT_EQ(byteSize, 8);
    EXPECT_EQ(parity, 0);
    EXPECT_EQ(stopBits, 2);
}

class UpdateTool : public ::testing::Test {
protected:
    UpdateOutcome Update(int port = 1) {
        return tool.Update(port, 115200, ProgrammerModel::qtxI, view);
    }

    // What reached the far end of port 1.
    std::string Wire() {
        // The scripted silence gives late bytes time to arrive, so an empty result means that
        // nothing was sent, not that it was read too soon.
        peer.Silence(30);
        EXPECT_TRUE(peer.WaitIdle());
        return peer.Received();
    }

    // Members are built in this order and destroyed in reverse. The folder and the pty must exist
    // before the variables that carry their paths, and the clock must outlive its installation.
    CTempDir folder;
    CScopedEnv programFolder{"QTX_PROGRAM_DIR", folder.Path().c_str()};
    CPtyPair pty;
    CScopedEnv port1{"QTX_COM1", pty.slavePath.c_str()};
    CScriptedPeer peer{pty};
    CTestClock clock;
    CScopedClock installedClock{clock};
    CUpdateTool tool{QuickSteps()};
    CRecordedView view;
};

TEST_F(UpdateTool, BothFirmwareFilesMustBeThereBeforeThePortIsTouched) {
    EXPECT_EQ(Update().failure, kFailedQtxHexMissing);
    folder.Write("QTX1024.HEX", ":00000001FF\r\n");
    EXPECT_EQ(Update().failure, kFailedQtxHexMissing);
    folder.Write("Qtx.Hex", ":00000001FF\r\n"); // found whatever the case of its name
    std::filesystem::remove(folder / "QTX1024.HEX");
    EXPECT_EQ(Update().failure, kFailedQtx1024HexMissing);
    EXPECT_EQ(tool.Port(), nullptr);
    EXPECT_TRUE(view.enabling.empty());
    EXPECT_EQ(Wire(), "");
}

TEST_F(UpdateTool, APortThatCannotBeHadSendsNothing) {
    folder.Write("QTX.HEX", ":00000001FF\r\n");
    folder.Write("QTX1024.HEX", ":00000001FF\r\n");
    CSerialPort other; // held by another program
    ASSERT_TRUE(other.Open(1));
    UpdateOutcome held = Update();
    EXPECT_EQ(held.failure, kFailedPort);
    // A search from the end limited to position 0 is a starts-with test; the system's error text
    // behind the path is left open.
    EXPECT_EQ(held.detail.rfind(pty.slavePath + ": ", 0), 0u) << held.detail;
    other.Close();

    for (int number : {0, 5}) {
        const UpdateOutcome refused = Update(number);
        EXPECT_EQ(refused.failure, kFailedPort);
        // An empty detail tells a refused number from a device that failed to open, whose detail
        // begins with its path.
        EXPECT_EQ(refused.detail, "");
    }
    CScopedEnv missing{"QTX_COM2", (folder / "ttyNone").c_str()};
    EXPECT_EQ(Update(2).failure, kFailedPort);
    EXPECT_EQ(view.begins, 0);
    EXPECT_TRUE(view.enabling.empty());
    EXPECT_EQ(Wire(), "");
}

TEST_F(UpdateTool, ThePortIsClosedAfterEveryRunAndTheDialogEnabledAgain) {
    folder.Write("QTX.HEX", ":00000001FF\r\n");
    folder.Write("QTX1024.HEX", ":00000001FF\r\n");
    for (int run = 0; run < 2; ++run) {
        // The script is queued anew for each run: reset frame, speed frame, then an answer with
        // the word 0400h, which ends the run as a speed failure.
        peer.Expect(kResetFrame).Expect(kSpeedFrame).Send(Answer(0x31, 0x0400));
        EXPECT_EQ(Update().failure, kFailedSpeed);
        ASSERT_NE(tool.Port(), nullptr);
        EXPECT_FALSE(tool.Port()->IsOpen());
    }
    // Two failed runs leave two false/true pairs, so the second run also started from an enabled
    // dialog.
    EXPECT_EQ(view.enabling, (std::vector<bool>{false, true, false, true}));
    EXPECT_EQ(tool.model, ProgrammerModel::qtxI);
}

} // namespace
} // namespace qtx::test
