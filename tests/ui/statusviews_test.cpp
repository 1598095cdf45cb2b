// Tests of the device and serial status views and the write voltage.
#include <QLabel>

#include "app/commandrules.h"
#include "ui/statusviews.h"
#include "uifixture.h"

namespace qtx::test {
namespace {

// The measured voltage is used when vddInput is set, the nominal one otherwise, in tenths of a
// volt: 50 reads "5.0V". Rounding up goes through one decimal first, so 5.44 becomes 5.4 and then
// "5V", while 5.45 becomes 5.5 and then "6V". The nominal form ignores the flag: 33 stays "3.3V"
// with it set.
TEST(WriteVoltage, MeasuredRoundedAndNominalForms) {
    struct Case {
        bool input;
        double measured;
        std::uint8_t nominal;
        bool roundUp;
        const char* text;
    };
    const Case cases[] = {
        {true, 5.96, 0, false, "5.96V"}, {true, 5.96, 0, true, "6V"},
        {true, 5.44, 0, true, "5V"},     {true, 5.45, 0, true, "6V"}, // "%1.1f" gives 5.5
        {true, 5.55, 0, true, "6V"},     {false, 0.0, 50, false, "5.0V"},
        {false, 0.0, 33, true, "3.3V"},
    };
    for (const Case& c : cases) {
        CMcuInfo d;
        d.vddInput = c.input;
        d.measuredVdd = c.measured;
        d.vddOutput = c.nominal;
        EXPECT_EQ(WriteVoltageText(d, c.roundUp), c.text) << c.measured << " " << int(c.nominal);
    }
}

class StatusViews : public UiOnEmulator {
protected:
    // Labels are found by their control number, which is their object name in decimal. The window
    // must be open already, since the result of FindWindow is used unchecked. "(missing)" tells an
    // absent label from one with no text.
    QString Field(int kind, int id) {
        auto* label = main->FindWindow(kind)->findChild<QLabel*>(QString::number(id));
        return label ? label->text() : QString("(missing)");
    }
    bool Shown(int kind, int id) {
        auto* label = main->FindWindow(kind)->findChild<QLabel*>(QString::number(id));
        // Visibility is asked relative to the child window, so the answer does not depend on that
        // window being on screen itself. An absent label counts as not shown.
        return label && label->isVisibleTo(main->FindWindow(kind));
    }
};

TEST_F(StatusViews, DeviceStatusShowsTheRecordAndHidesRowsItDoesNotHave) {
    StartBox({"kx100.sim", "kx120b.sim"});
    // Connect comes before CreateMainFrame, which makes a fresh, unconnected document only when
    // there is none yet.
    Connect(1);
    CreateMainFrame();
    main->SendCommand(cmd::DeviceStatusWindow);
    const int kind = cmd::DeviceStatusWindow;
    EXPECT_EQ(main->FindWindow(kind)->windowTitle(), "Device Status");
    EXPECT_EQ(Field(kind, 1000), "KX-12 flash adapter (8/16-bit)");
    EXPECT_EQ(Field(kind, 1001), "KX-100");
    EXPECT_EQ(Field(kind, 1002), "000000");
    EXPECT_EQ(Field(kind, 1003), "00FFFF");
    EXPECT_EQ(Field(kind, 1014), "Lock bit effective");
    EXPECT_TRUE(Shown(kind, 1071));
    // KX-120B has no lock-type choice.
    ASSERT_TRUE(SelectDevice(doc->device, doc->model1M, doc->device.unitNo, 2, false));
    // SelectDevice was handed the record and not the document, so the test sends the hint to the
    // views itself.
    doc->UpdateAllViews(kHintDeviceChanged);
    EXPECT_EQ(Field(kind, 1001), "KX-120B");
    EXPECT_FALSE(Shown(kind, 1071));
    EXPECT_FALSE(Shown(kind, 1014));
    EXPECT_TRUE(Shown(kind, 1006));
    // Without a found device only the names are shown.
    doc->device.deviceFound = 0;
    doc->UpdateAllViews(kHintDeviceChanged);
    EXPECT_EQ(Field(kind, 1002), "");
    // This row was visible for KX-120B just above, so its absence now comes from the cleared
    // deviceFound.
    EXPECT_FALSE(Shown(kind, 1006));
    EXPECT_FALSE(Shown(kind, 1068));
}

TEST_F(StatusViews, SerialStatusFollowsTheLineAndShowsNoneWithoutAPort) {
    StartBox({"kx100.sim"});
    Connect();
    CreateMainFrame();
    main->SendCommand(cmd::SerialStatusWindow);
    const int kind = cmd::SerialStatusWindow;
    EXPECT_EQ(Field(kind, 1015), "COM1");
    EXPECT_EQ(Field(kind, 1022), "9600bps");
    ASSERT_TRUE(doc->CommunicationSet(1, 115200, 8, 0, 2, 7000, false)); // hint 10003
    EXPECT_EQ(Field(kind, 1022), "115200bps");
    EXPECT_EQ(Field(kind, 1010), "8bits");
    EXPECT_EQ(Field(kind, 1011), "None");
    EXPECT_EQ(Field(kind, 1012), "2bits");
    doc->link.Close();
    // The line is closed on the link, beneath the document, so the views are told here by hand.
    doc->UpdateAllViews(kHintLineChanged);
    for (int id : {1015, 1022, 1010, 1011, 1012})
        EXPECT_EQ(Field(kind, id), "NONE") << id;
    auto* frame = main->FindWindow(kind);
    EXPECT_FALSE(frame->windowFlags() & Qt::WindowMaximizeButtonHint);
    // Equal minimum and maximum sizes mean that the user cannot resize the window.
    EXPECT_EQ(frame->minimumSize(), frame->maximumSize());
}

} // namespace
} // namespace qtx::test
