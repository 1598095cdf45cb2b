// The menu commands' enable rules, read from the operation catalogue, and the tool-bar buttons.
#include "app/commandrules.h"

#include "app/operationcatalogue.h"

namespace qtx {

namespace {

// Every main tool-bar button and the menu command it runs.
constexpr std::pair<int, int> toolButtons[] = {
    {cmd::ToolDownload, cmd::Download},
    {cmd::ToolUpload, cmd::Upload},
    {cmd::ToolEnvironment, cmd::EnvironmentSetting},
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
    {cmd::ToolBootRead, cmd::BootRead},
    {cmd::ToolDumpWindow, cmd::DumpWindow},
    {cmd::ToolScriptWindow, cmd::ScriptWindow},
    {cmd::ToolLogWindow, cmd::LogWindow},
    {cmd::ToolAbout, cmd::About},
};

} // namespace

int MenuCommandOf(int command) {
    for (auto [button, menu] : toolButtons)
        if (button == command)
            return menu;
    return command;
}

int ToolButtonOf(int command) {
    for (auto [button, menu] : toolButtons)
        if (menu == command)
            return button;
    return 0;
}

std::optional<bool> CommandEnabled(int command, bool linkReady, const CMcuInfo& record) {
    if (command == cmd::ToolUpload || command == cmd::ToolEnvironment)
        return true;
    if (const Operation* operation = FindMenuOperation(MenuCommandOf(command)))
        if (operation->enabled)
            return operation->enabled(CommandState{linkReady, record});
    return std::nullopt;
}

} // namespace qtx
