// Tests of the document's line, views, log and box version.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devinfo/environment.h"
#include "devinfo/tables.h"
#include "document/bootfile.h"
#include "document/document.h"
#include "support/documentfixture.h"

namespace qtx::test {
namespace {

TEST(BoxVersion, DecodesModelFormatKindAndNumber) {
    struct Case {
        const char* text;
        bool known;
        bool model1M;
        int format;
        int kindS; // -1: the text names no kind
        std::uint32_t number;
    };
    const Case cases[] = {
        {"1.0A.23", true, true, 0, -1, 0x10A23},   {"1.F8.00", true, false, 0, -1, 0x1F800},
        {"1.05.23", false, false, 0, -1, 0x10523}, {"4.28.10", true, false, 1, 1, 0x42810},
        {"4.A0.10", true, true, 1, 0, 0x4A010},    {"1.A", true, true, 0, -1, 0x1A},
        {"3.5", false, false, 0, -1, 0x35},        {"1.00.00", true, false, 0, -1, 0x10000},
    };
    for (const Case& c : cases) {
        CBoxVersion version;
        EXPECT_EQ(DecodeVersion(c.text, version), c.known) << c.text;
        EXPECT_EQ(version.number, c.number) << c.text;
        EXPECT_EQ(version.versionFormat, c.format) << c.text;
        if (!c.known)
            continue;
        EXPECT_EQ(version.model1M, c.model1M) << c.text;
        EXPECT_EQ(version.firmwareKindS.value_or(-1), c.kindS) << c.text;
    }
}

class CRecordingView : public CDocumentObserver {
public:
    CRecordingView(CWinQTXDoc& doc, std::vector<std::string>& seen, std::string name)
        : doc(doc), seen(seen), name(std::move(name)) {
        doc.AddObserver(this);
    }
    ~CRecordingView() override { doc.RemoveObserver(this); }
    void OnUpdate(int hint) override {
        seen.push_back(name + ":" + std::to_string(hint));
        if (removeOnUpdate)
            doc.RemoveObserver(removeOnUpdate);
    }

    CWinQTXDoc& doc;
    std::vector<std::string>& seen;
    std::string name;
    CDocumentObserver* removeOnUpdate = nullptr;
};

TEST(DocumentViews, HintsReachTheViewsInOrderAndAViewMayLeaveMeanwhile) {
    CWinQTXDoc doc;
    std::vector<std::string> seen;
    CRecordingView a(doc, seen, "a"), b(doc, seen, "b"), c(doc, seen, "c");
    doc.AddObserver(&a); // listed once only
    doc.UpdateAllViews(kHintRamChanged);
    EXPECT_EQ(seen, (std::vector<std::string>{"a:10001", "b:10001", "c:10001"}));

    seen.clear();
    b.removeOnUpdate = &b; // leaves while told
    a.removeOnUpdate = &c; // removes one not yet told
    doc.UpdateAllViews(kHintVoltageMeasured);
    EXPECT_EQ(seen, (std::vector<std::string>{"a:10005", "b:10005"}));
    seen.clear();
    doc.UpdateAllViews(kHintDeviceChanged);
    EXPECT_EQ(seen, (std::vector<std::string>{"a:10002"}));
}

TEST(DocumentLog, EachWriteIsOneCallOfTheSink) {
    CScriptedUserPort user;
    CWinQTXDoc doc;
    doc.WriteLog("first", false);
    doc.WriteLog("second", true);
    theReporter.ReportError(0x100300);
    const std::string report = theReporter.text;
    doc.FlushReport(true);
    doc.FlushReport(false);
    EXPECT_EQ(user.logWrites,
              (std::vector<std::string>{"first", "second\n", report + "\n", report}));
}

class DocumentLine : public DocumentOnEmulator {};

TEST_F(DocumentLine, OpensAtTheStartSpeedAndIdentifiesTheBox) {
    StartBox({"kx100.sim"}, [](sim::CBoxConfig& config) { config.model = sim::Model::qtx1M; });
    CWinQTXDoc doc;
    ASSERT_TRUE(doc.OpenLine(1, 9600, 8, 0, 2, 7000));
    EXPECT_TRUE(doc.linkReady);
    std::string text;
    ASSERT_TRUE(doc.GetVersion(text)) << std::hex << doc.link.result;
    EXPECT_EQ(text, "4.A8.10");
    EXPECT_TRUE(doc.model1M);
    EXPECT_EQ(doc.device.versionFormat, 1);
    EXPECT_EQ(doc.device.firmwareKindS, 1);
    std::uint8_t unit = 0;
    ASSERT_TRUE(doc.ReadStatus(unit));
    EXPECT_EQ(unit, 0x12);
    EXPECT_FALSE(user.waitCursor);
    EXPECT_EQ(Requests(), (std::vector<std::string>{Sent(0x83), Sent(0x81)}));
}

TEST_F(DocumentLine, AFailedOpenLeavesTheLinkNotReadyAndClosed) {
    StartBox({"kx100.sim"});
    CWinQTXDoc doc;
    ASSERT_TRUE(doc.OpenLine(1, 9600, 8, 0, 2, 7000));
    EXPECT_FALSE(doc.OpenLine(7, 9600, 8, 0, 2, 7000)); // no port 7
    EXPECT_FALSE(doc.linkReady);
    EXPECT_FALSE(doc.link.IsOpen());
    EXPECT_FALSE(doc.OpenLine(1, 12345, 8, 0, 2, 7000)); // a speed the port refuses
    EXPECT_FALSE(doc.linkReady);
    EXPECT_FALSE(doc.link.IsOpen());
}

class CHintCounter : public CDocumentObserver {
public:
    void OnUpdate(int hint) override { hints.push_back(hint); }
    std::vector<int> hints;
};

TEST_F(DocumentLine, TheLineSettingDecidesReadinessAndTellsTheViews) {
    StartBox({"kx100.sim"});
    CWinQTXDoc doc;
    CHintCounter views;
    doc.AddObserver(&views);
    ASSERT_TRUE(doc.OpenLine(1, 9600, 8, 0, 2, 7000));
    ASSERT_TRUE(doc.CommunicationSet(1, 115200, 8, 0, 2, 7000, true));
    EXPECT_TRUE(doc.linkReady);
    EXPECT_EQ(Box([](sim::CSimBox& box) { return box.Line().baud; }), 115200u);
    EXPECT_EQ(user.logWrites, std::vector<std::string>{theReporter.text + "\n"});
    EXPECT_FALSE(doc.CommunicationSet(1, 12345, 8, 0, 2, 7000, false));
    EXPECT_FALSE(doc.linkReady);
    EXPECT_EQ(user.logWrites.size(), 1u); // no log asked for
    EXPECT_EQ(views.hints, (std::vector<int>{kHintLineChanged, kHintLineChanged}));

    doc.EndProcessing(false); // back at the start speed
    EXPECT_EQ(Box([](sim::CSimBox& box) { return box.Line().baud; }), 9600u);
    EXPECT_EQ(Requests().back(), Sent(0x31, "01020002"));
    doc.RemoveObserver(&views);
}

} // namespace
} // namespace qtx::test
