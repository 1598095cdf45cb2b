// Tests of the enable rules on the sample devices.
#include "app/commandrules.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <string>

#include "devinfo/mcuinfo.h"
#include "devinfo/tables.h"
#include "support/scopedenv.h"
#include "support/scripteduserport.h"

namespace qtx {
namespace {

// The situations the rules tell apart, on the sample devices as the tables and information
// files describe them. Columns of the rule table below, in this order.
struct Situation {
    const char* name;
    bool link;
    std::uint8_t unitNo, deviceNo; // deviceNo 0: the unit alone was found
    void (*adjust)(CMcuInfo&);
};

void Keep(CMcuInfo&) {}
void AcceptIdCode(CMcuInfo& d) {
    d.idCleared = 1;
}
void WriteMap(CMcuInfo& d) {
    d.mapWritten = 1;
}
// A table-driven device whose information file names no Read command.
void WriteMapWithoutRead(CMcuInfo& d) {
    d.mapWritten = 1;
    d.readCmd = 0;
}

const Situation situations[] = {
    {"KX-100 without link, ID code accepted", false, 0x12, 0x01, AcceptIdCode},
    {"KX-100, ID code not accepted", true, 0x12, 0x01, Keep},
    {"KX-100, ID code accepted", true, 0x12, 0x01, AcceptIdCode},
    {"KX-120B (boot commands, no Exchange, no Block Set)", true, 0x12, 0x02, Keep},
    {"KX-260 (batch macro, no Erase)", true, 0x24, 0x02, Keep},
    {"unit 0x12 found, device not", true, 0x12, 0, Keep},
    {"KX-400F, map not written", true, 0x31, 0x01, Keep},
    {"KX-400F, map written", true, 0x31, 0x01, WriteMap},
    {"KX-400F, map written, no Read command", true, 0x31, 0x01, WriteMapWithoutRead},
    {"KX-500W (boot read and download, 4-bit checksum, no Block Set)", true, 0x31, 0x02, Keep},
    {"KX-500W without link", false, 0x31, 0x02, Keep},
};
constexpr std::size_t situationCount = std::size(situations);

// Expected state per situation: '+' enabled, '.' disabled.
struct Rule {
    int command;
    const char* expected;
};

// clang-format off
const Rule rules[] = {
    //                           KX-100     KX-  KX- unit KX-400F     KX-500W
    //                           -L !I I    120B 260 only !W W  W-Read L -L
    {cmd::Download,              ".++++.++++."}, // L and F
    {cmd::Upload,                ".++++.++++."}, // menu: L and F
    {cmd::EnvironmentSetting,    "+++++++++++"},
    {cmd::RamChecksum,           ".+++++++++."}, // L and U
    {cmd::RamFill,               ".+++++++++."},
    {cmd::RamMove,               ".+++++++++."},
    {cmd::RamClear,              ".+++++++++."},
    {cmd::RamExchange,           ".++......+."}, // L, exchangeCmd and U
    {cmd::Erase,                 "..++..++++."}, // basic: L F eraseCmd I / table: L eraseCmd
    {cmd::Blank,                 "..+++..+.+."}, // basic: L F readCmd I / table: L readCmd, +W if M
    {cmd::Read,                  "..+++..+.+."},
    {cmd::Program,               "..+++..+++."}, // as Blank with programCmd
    {cmd::Verify,                "..+++..+.+."},
    {cmd::BlockSet,              "..+.+.+++.."}, // basic: L blockSetCmd F I / table: L blockSetCmd
    {cmd::BootRead,              "...+.....+."}, // basic: L bootReadCmd F I / table: L bootReadCmd
    {cmd::BootProgram,           "...+......."}, // L, bootProgramCmd, F and I
    {cmd::BootDownload,          "...+.....+."}, // basic: L bootDownloadCmd F / table: L bootDownloadMenuCmd
    {cmd::BatchMacro,            "....+......"}, // L, batchMacro, F and I
    {cmd::MacroBPV,              "..+++..+.+."}, // basic: L F I / table: L readCmd programCmd, +W if M
    {cmd::MacroBP,               "..+++..+.+."},
    {cmd::MacroPV,               "..+++..+.+."},
    {cmd::MacroEBPV,             "..++...+.+."}, // basic: L F eraseCmd I / table: L eraseCmd readCmd programCmd, +W if M
    {cmd::MacroEBP,              "..++...+.+."},
    {cmd::MacroEPV,              "..++...+.+."},
    {cmd::ChecksumRead,          ".........++"}, // checksumRead4bit
    {cmd::ChecksumProgram,       ".........++"}, // checksumWrite4bit
    {cmd::DumpRange,             "+++++++++++"},
    // Main tool-bar buttons: their menu command's rule, Upload and Environment setting always.
    {cmd::ToolDownload,          ".++++.++++."},
    {cmd::ToolUpload,            "+++++++++++"},
    {cmd::ToolEnvironment,       "+++++++++++"},
    {cmd::ToolRamChecksum,       ".+++++++++."},
    {cmd::ToolRamFill,           ".+++++++++."},
    {cmd::ToolRamClear,          ".+++++++++."},
    {cmd::ToolRamExchange,       ".++......+."},
    {cmd::ToolRamMove,           ".+++++++++."},
    {cmd::ToolErase,             "..++..++++."},
    {cmd::ToolProgram,           "..+++..+++."},
    {cmd::ToolBlockSet,          "..+.+.+++.."},
    {cmd::ToolBlank,             "..+++..+.+."},
    {cmd::ToolRead,              "..+++..+.+."},
    {cmd::ToolVerify,            "..+++..+.+."},
    {cmd::ToolBootRead,          "...+.....+."},
};
// clang-format on

class CommandRules : public ::testing::Test {
protected:
    CMcuInfo Record(const Situation& s) {
        CMcuInfo d;
        if (s.deviceNo == 0)
            EXPECT_TRUE(SelectUnit(d, false, s.unitNo)) << s.name;
        else
            EXPECT_TRUE(SelectDevice(d, false, s.unitNo, s.deviceNo, false)) << s.name;
        s.adjust(d);
        return d;
    }

    test::CScopedEnv programFolder{"QTX_PROGRAM_DIR", QTX_DATA_DIR};
    test::CScriptedUserPort user;
};

TEST_F(CommandRules, EveryDeviceCommandFollowsItsRuleOnTheSampleDevices) {
    for (std::size_t i = 0; i < situationCount; ++i) {
        const Situation& s = situations[i];
        const CMcuInfo d = Record(s);
        for (const Rule& rule : rules) {
            ASSERT_EQ(std::string(rule.expected).size(), situationCount) << rule.command;
            const bool expected = rule.expected[i] == '+';
            EXPECT_EQ(CommandEnabled(rule.command, s.link, d), expected)
                << rule.command << " on " << s.name;
        }
    }
    EXPECT_TRUE(user.messages.empty());
}

TEST_F(CommandRules, WindowAndViewCommandsAreLeftToTheirCallers) {
    const CMcuInfo d = Record(situations[2]);
    for (int c : {cmd::DeviceStatusWindow, cmd::SerialStatusWindow, cmd::LogWindow, cmd::DumpWindow,
                  cmd::ScriptWindow, cmd::About, cmd::Exit, cmd::FileSave, cmd::Print,
                  cmd::DumpAddressSetting, cmd::ToolDumpWindow, cmd::ToolAbout})
        EXPECT_FALSE(CommandEnabled(c, true, d).has_value()) << c;
}

} // namespace
} // namespace qtx
