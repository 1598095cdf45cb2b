#include "device/commandrules.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "devinfo/mcuinfo.h"

namespace qtx {
namespace {

constexpr int deviceCommands[] = {cmd::Download,
                                  cmd::Upload,
                                  cmd::EnvironmentSetting,
                                  cmd::RamChecksum,
                                  cmd::RamFill,
                                  cmd::RamMove,
                                  cmd::RamClear,
                                  cmd::RamExchange,
                                  cmd::Erase,
                                  cmd::Blank,
                                  cmd::Read,
                                  cmd::Program,
                                  cmd::Verify,
                                  cmd::BlockSet,
                                  cmd::BootRead,
                                  cmd::BootProgram,
                                  cmd::BootDownload,
                                  cmd::BatchMacro,
                                  cmd::MacroBPV,
                                  cmd::MacroBP,
                                  cmd::MacroPV,
                                  cmd::MacroEBPV,
                                  cmd::MacroEBP,
                                  cmd::MacroEPV,
                                  cmd::ChecksumRead,
                                  cmd::ChecksumProgram,
                                  cmd::DumpRange};

// A found basic device of the unit tables with every command the record can offer.
CMcuInfo FullBasicDevice() {
    CMcuInfo d;
    d.unitFound = d.deviceFound = d.idCleared = 1;
    d.eraseCmd = d.readCmd = d.programCmd = d.blockSetCmd = d.exchangeCmd = 1;
    d.bootReadCmd = d.bootProgramCmd = d.bootDownloadCmd = 1;
    d.batchMacro = 1;
    return d;
}

std::set<int> Enabled(bool link, const CMcuInfo& d) {
    std::set<int> on;
    for (int c : deviceCommands) {
        auto enabled = CommandEnabled(c, link, d);
        EXPECT_TRUE(enabled.has_value()) << c;
        if (enabled.value_or(false))
            on.insert(c);
    }
    return on;
}

TEST(CommandRules, WithoutLinkOnlyTheLinkFreeCommandsAreEnabled) {
    CMcuInfo d = FullBasicDevice();
    d.checksumRead4bit = d.checksumWrite4bit = 1;
    EXPECT_EQ(Enabled(false, d), (std::set<int>{cmd::EnvironmentSetting, cmd::ChecksumRead,
                                                cmd::ChecksumProgram, cmd::DumpRange}));
    EXPECT_EQ(CommandEnabled(cmd::ToolUpload, false, d), true);
    EXPECT_EQ(CommandEnabled(cmd::ToolEnvironment, false, d), true);
    EXPECT_EQ(CommandEnabled(cmd::ToolDownload, false, d), false);
}

TEST(CommandRules, BasicDeviceWithoutAcceptedIdCodeKeepsDownloadAndRam) {
    CMcuInfo d = FullBasicDevice();
    d.idCleared = 0;
    EXPECT_EQ(Enabled(true, d),
              (std::set<int>{cmd::Download, cmd::Upload, cmd::EnvironmentSetting, cmd::RamChecksum,
                             cmd::RamFill, cmd::RamMove, cmd::RamClear, cmd::RamExchange,
                             cmd::BootDownload, cmd::DumpRange}));
    d.idCleared = 1;
    std::set<int> all(std::begin(deviceCommands), std::end(deviceCommands));
    all.erase(cmd::ChecksumRead);
    all.erase(cmd::ChecksumProgram);
    EXPECT_EQ(Enabled(true, d), all);
}

TEST(CommandRules, TableDeviceNeedsItsMapWrittenForReadProgramAndMacros) {
    CMcuInfo d;
    d.fromInfoFile = 1;
    d.unitFound = 1;
    d.eraseCmd = d.readCmd = d.programCmd = 1;
    d.mapKind = 1;
    d.mapWritten = 0;
    const std::set<int> mapFree{
        cmd::EnvironmentSetting, cmd::RamChecksum, cmd::RamFill,  cmd::RamMove,
        cmd::RamClear,           cmd::Erase,       cmd::DumpRange};
    EXPECT_EQ(Enabled(true, d), mapFree);
    d.mapWritten = 1;
    std::set<int> withMap = mapFree;
    withMap.insert({cmd::Blank, cmd::Read, cmd::Program, cmd::Verify, cmd::MacroBPV, cmd::MacroBP,
                    cmd::MacroPV, cmd::MacroEBPV, cmd::MacroEBP, cmd::MacroEPV});
    EXPECT_EQ(Enabled(true, d), withMap);
    // Table-driven devices do not ask for a found device or a cleared ID code.
    EXPECT_EQ(d.deviceFound, 0);
    EXPECT_EQ(d.idCleared, 0);
}

TEST(CommandRules, MissingCommandsOfTheDeviceDisableTheirEntries) {
    CMcuInfo d = FullBasicDevice();
    d.eraseCmd = d.exchangeCmd = d.bootReadCmd = d.bootProgramCmd = d.bootDownloadCmd = 0;
    d.blockSetCmd = 0;
    d.batchMacro = 0;
    const std::set<int> on = Enabled(true, d);
    for (int c : {cmd::Erase, cmd::RamExchange, cmd::BootRead, cmd::BootProgram, cmd::BootDownload,
                  cmd::BlockSet, cmd::BatchMacro, cmd::MacroEBPV, cmd::MacroEBP, cmd::MacroEPV})
        EXPECT_FALSE(on.count(c)) << c;
    for (int c : {cmd::Blank, cmd::Read, cmd::Program, cmd::Verify, cmd::MacroBPV, cmd::MacroPV})
        EXPECT_TRUE(on.count(c)) << c;
}

TEST(CommandRules, BlockSetNeedsItsCommandAndOnBasicDevicesAFoundDeviceAndTheIdCode) {
    const struct {
        const char* what;
        bool link, tableDriven, command, found, idCleared, enabled;
    } cases[] = {
        {"basic, all there", true, false, true, true, true, true},
        {"no link", false, false, true, true, true, false},
        {"no Block Set command", true, false, false, true, true, false},
        {"device not found", true, false, true, false, true, false},
        {"ID code not collated", true, false, true, true, false, false},
        {"table-driven, neither found nor collated", true, true, true, false, false, true},
        {"table-driven without the command", true, true, false, true, true, false},
    };
    for (const auto& c : cases) {
        CMcuInfo d;
        d.fromInfoFile = c.tableDriven;
        d.blockSetCmd = c.command;
        d.deviceFound = c.found;
        d.idCleared = c.idCleared;
        EXPECT_EQ(CommandEnabled(cmd::BlockSet, c.link, d), c.enabled) << c.what;
        EXPECT_EQ(CommandEnabled(cmd::ToolBlockSet, c.link, d), c.enabled) << c.what;
    }
}

TEST(CommandRules, ToolButtonsFollowTheirMenuCommands) {
    const std::map<int, int> buttons{{cmd::ToolDownload, cmd::Download},
                                     {cmd::ToolRamChecksum, cmd::RamChecksum},
                                     {cmd::ToolRamFill, cmd::RamFill},
                                     {cmd::ToolRamClear, cmd::RamClear},
                                     {cmd::ToolRamExchange, cmd::RamExchange},
                                     {cmd::ToolRamMove, cmd::RamMove},
                                     {cmd::ToolErase, cmd::Erase},
                                     {cmd::ToolProgram, cmd::Program},
                                     {cmd::ToolBlockSet, cmd::BlockSet},
                                     {cmd::ToolBlank, cmd::Blank},
                                     {cmd::ToolRead, cmd::Read},
                                     {cmd::ToolVerify, cmd::Verify},
                                     {cmd::ToolBootRead, cmd::BootRead}};
    CMcuInfo full = FullBasicDevice();
    CMcuInfo none;
    for (auto [button, menu] : buttons)
        for (const CMcuInfo* d : {&full, &none})
            for (bool link : {false, true})
                EXPECT_EQ(CommandEnabled(button, link, *d), CommandEnabled(menu, link, *d))
                    << button;
    EXPECT_FALSE(CommandEnabled(cmd::LogWindow, true, full).has_value());
}

} // namespace
} // namespace qtx
