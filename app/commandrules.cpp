// The enable rules of every device command and tool-bar button.
#include "app/commandrules.h"

#include "devinfo/mcuinfo.h"

namespace qtx {

namespace {

struct CRuleInput {
    bool link;
    const CMcuInfo& d;

    bool F() const { return d.deviceFound != 0; }
    bool I() const { return d.idCleared != 0; }
    bool U() const { return d.unitFound != 0; }
    bool T() const { return d.fromInfoFile != 0; }
    // "+W if M": a device with map information needs the map written first.
    bool MapOk() const { return d.mapKind == 0 || d.mapWritten != 0; }
    // basic: L, F, <command>, I / table: L, <command>
    bool Family(bool command) const { return link && command && (T() || (F() && I())); }
};

using RuleFn = bool (*)(const CRuleInput&);

struct CRule {
    int command;
    RuleFn enabled;
};

bool Always(const CRuleInput&) {
    return true;
}
bool LinkAndDevice(const CRuleInput& r) {
    return r.link && r.F();
}
bool LinkAndUnit(const CRuleInput& r) {
    return r.link && r.U();
}
bool Exchange(const CRuleInput& r) {
    return r.link && r.d.exchangeCmd && r.U();
}
bool Erase(const CRuleInput& r) {
    return r.Family(r.d.eraseCmd);
}
bool ReadFamily(const CRuleInput& r) { // Blank, Read, Verify
    return r.Family(r.d.readCmd) && (!r.T() || r.MapOk());
}
bool Program(const CRuleInput& r) {
    return r.Family(r.d.programCmd) && (!r.T() || r.MapOk());
}
bool BlockSet(const CRuleInput& r) {
    return r.Family(r.d.blockSetCmd);
}
bool BootRead(const CRuleInput& r) {
    return r.Family(r.d.bootReadCmd);
}
bool BootProgram(const CRuleInput& r) {
    return r.link && r.d.bootProgramCmd && r.F() && r.I();
}
bool BootDownload(const CRuleInput& r) {
    if (r.T())
        return r.link && r.d.bootDownloadMenuCmd;
    return r.link && r.d.bootDownloadCmd && r.F();
}
bool BatchMacro(const CRuleInput& r) {
    return r.link && r.d.batchMacro && r.F() && r.I();
}
bool Macro(const CRuleInput& r) { // B.P.V., B.P., P.V.
    if (r.T())
        return r.link && r.d.readCmd && r.d.programCmd && r.MapOk();
    return r.link && r.F() && r.I();
}
bool EraseMacro(const CRuleInput& r) { // E.B.P.V., E.B.P., E.P.V.
    if (r.T())
        return r.link && r.d.eraseCmd && r.d.readCmd && r.d.programCmd && r.MapOk();
    return r.link && r.F() && r.d.eraseCmd && r.I();
}
bool ChecksumRead(const CRuleInput& r) {
    return r.d.checksumRead4bit != 0;
}
bool ChecksumProgram(const CRuleInput& r) {
    return r.d.checksumWrite4bit != 0;
}

constexpr CRule rules[] = {
    {cmd::Download, LinkAndDevice},
    {cmd::Upload, LinkAndDevice},
    {cmd::EnvironmentSetting, Always},
    {cmd::RamChecksum, LinkAndUnit},
    {cmd::RamFill, LinkAndUnit},
    {cmd::RamMove, LinkAndUnit},
    {cmd::RamClear, LinkAndUnit},
    {cmd::RamExchange, Exchange},
    {cmd::Erase, Erase},
    {cmd::Blank, ReadFamily},
    {cmd::Read, ReadFamily},
    {cmd::Program, Program},
    {cmd::Verify, ReadFamily},
    {cmd::BlockSet, BlockSet},
    {cmd::BootRead, BootRead},
    {cmd::BootProgram, BootProgram},
    {cmd::BootDownload, BootDownload},
    {cmd::BatchMacro, BatchMacro},
    {cmd::MacroBPV, Macro},
    {cmd::MacroBP, Macro},
    {cmd::MacroPV, Macro},
    {cmd::MacroEBPV, EraseMacro},
    {cmd::MacroEBP, EraseMacro},
    {cmd::MacroEPV, EraseMacro},
    {cmd::ChecksumRead, ChecksumRead},
    {cmd::ChecksumProgram, ChecksumProgram},
    {cmd::DumpRange, Always},
};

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

std::optional<bool> CommandEnabled(int command, bool linkReady, const CMcuInfo& device) {
    if (command == cmd::ToolUpload || command == cmd::ToolEnvironment)
        return true;
    const int menuCommand = MenuCommandOf(command);
    const CRuleInput input{linkReady, device};
    for (const CRule& rule : rules)
        if (rule.command == menuCommand)
            return rule.enabled(input);
    return std::nullopt;
}

} // namespace qtx
