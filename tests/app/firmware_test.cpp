// Tests of the firmware rewrite at start and of its failures.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/application.h"
#include "report/resultreporter.h"
#include "support/startfixture.h"

namespace qtx::test {
namespace {

// A box state at start and what the start makes of it.
struct CFirmwareCase {
    const char* what;
    const char* preset;
    std::uint8_t unit;
    std::uint8_t device;
    sim::Model model;
    std::string version;      // empty: the shipped firmware of the kind
    std::optional<char> kind; // empty: the kind the unit needs
    int resets;               // Firm Reset requests (one per rewrite)
    const char* versionAfter; // what the box reports afterwards
};

void PrintTo(const CFirmwareCase& c, std::ostream* out) {
    *out << c.what;
}

class FirmwareAtStart : public StartOnEmulator,
                        public ::testing::WithParamInterface<CFirmwareCase> {};

TEST_P(FirmwareAtStart, RewritesOnlyWhatTheBoxNeedsAndOnlyOnce) {
    const CFirmwareCase& c = GetParam();
    StartBox({c.preset}, [&](sim::CBoxConfig& config) {
        config.model = c.model;
        config.version = c.version;
        config.kind = c.kind;
    });
    WriteProfile(c.unit, c.device, 1, 115200, 0);
    ASSERT_TRUE(Start()) << std::hex << Doc().link.result;
    EXPECT_TRUE(user.messages.empty());
    EXPECT_EQ(Resets(), c.resets);
    EXPECT_EQ(user.jobs.size(), static_cast<std::size_t>(c.resets)); // progress only for a rewrite
    EXPECT_EQ(Box([](sim::CSimBox& box) { return box.Version(); }), c.versionAfter);
    EXPECT_EQ(Doc().device.versionFormat, 1);
    EXPECT_EQ(Doc().device.firmwareKindS, 1); // units below 0x20 run the S firmware
    core.ExitInstance();

    // the next start finds the box current
    CApplicationCore next;
    ASSERT_TRUE(next.InitInstance({})) << std::hex << next.doc->link.result;
    EXPECT_EQ(Resets(), c.resets);
    next.ExitInstance();
}

INSTANTIATE_TEST_SUITE_P(
    BoxStates, FirmwareAtStart,
    ::testing::Values(
        CFirmwareCase{
            "current firmware", "kv310.sim", 0x03, 0x01, sim::Model::qtxI, "", {}, 0, "4.28.10"},
        CFirmwareCase{"older version",
                      "kv310.sim",
                      0x03,
                      0x01,
                      sim::Model::qtxI,
                      "4.27.10",
                      {},
                      1,
                      "4.28.10"},
        CFirmwareCase{"P firmware on unit 0x12 of a QTX-1M", "kx180h.sim", 0x12, 0x03,
                      sim::Model::qtx1M, "", 'P', 1, "4.A8.10"}));

class FirmwareFailure : public StartOnEmulator {};

TEST_F(FirmwareFailure, ARewriteThenACancelledDialogKeepsTheNewKind) {
    StartBox({"kv310.sim"}, [](sim::CBoxConfig& config) { config.kind = 'P'; });
    WriteProfile(0x03, 0x01, 1, 115200, 1); // the dialog comes and is cancelled
    EXPECT_FALSE(Start());
    ASSERT_EQ(dialogs.environmentCalls.size(), 1u);
    EXPECT_EQ(Resets(), 1);
    EXPECT_EQ(Box([](sim::CSimBox& box) { return box.Version(); }), "4.28.10");
    EXPECT_EQ(Doc().device.firmwareKindS, 1);
}

TEST_F(FirmwareFailure, AFailedRewriteShowsItsTextOnceAndEndsTheStart) {
    struct Case {
        const char* what;
        int baud;
        std::uint16_t firmRewriteStatus; // 0: the box takes it
    };
    const Case cases[] = {{"a speed the port refuses", 12345, 0},
                          {"a refused Firm Rewrite", 115200, 0x1234}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StartBox({"kv310.sim"}, [&](sim::CBoxConfig& config) {
            config.version = "4.27.10";
            if (c.firmRewriteStatus)
                config.faults.status[0x53] = c.firmRewriteStatus;
        });
        WriteProfile(0x03, 0x01, 1, c.baud, 0);
        user.messages.clear();
        CApplicationCore start;
        EXPECT_FALSE(start.InitInstance({}));
        EXPECT_EQ(Resets(), 1);
        ASSERT_EQ(user.messages.size(), 1u);
        EXPECT_EQ(user.messages[0].caption, "Error:");
        EXPECT_EQ(user.messages[0].text,
                  c.firmRewriteStatus ? CResultReporter::FailureText(c.firmRewriteStatus)
                                      : std::string(" Opening of a port or setting is failed."));
        EXPECT_TRUE(dialogs.environmentCalls.empty());
        start.ExitInstance();
    }
}

} // namespace
} // namespace qtx::test
