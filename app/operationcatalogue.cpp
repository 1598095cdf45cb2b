// The operation catalogue's rows: enable rules, script refusals, insert forms, document entries.
#include "app/operationcatalogue.h"

#include <cctype>

#include "app/commandrules.h"
#include "app/dumpjob.h"
#include "devinfo/environment.h"
#include "devinfo/profilestore.h"
#include "document/bootfile.h"
#include "document/document.h"
#include "link/protocol.h"
#include "platform/text.h"
#include "report/resultreporter.h"

namespace qtx {

bool CommandState::DeviceFound() const {
    return device.deviceFound;
}
bool CommandState::IdCleared() const {
    return device.idCleared;
}
bool CommandState::UnitFound() const {
    return device.unitFound;
}
bool CommandState::FromInfoFile() const {
    return device.fromInfoFile;
}
// Map kind 0 needs no map; with any other kind the map must have been written first.
bool CommandState::MapOk() const {
    return device.mapKind == 0 || device.mapWritten;
}
// The common gate of the device commands: a link and the command itself, then either a device from
// the info file or a basic device that is found and has its ID cleared. An info-file device passes
// without the ID test.
bool CommandState::Family(bool command) const {
    return link && command && (FromInfoFile() || (DeviceFound() && IdCleared()));
}

namespace {

// --- enable rules ------------------------------------------------------------------------

bool Always(const CommandState&) {
    // For rows that must stay usable without a link, such as the dump and the Environment Setting
    // dialog.
    return true;
}
bool LinkAndDevice(const CommandState& s) {
    return s.link && s.DeviceFound();
}
// Weaker than LinkAndDevice: the RAM buffer commands need only the unit, so they can be used
// before a device has been found.
bool LinkAndUnit(const CommandState& s) {
    return s.link && s.UnitFound();
}
bool ExchangeRule(const CommandState& s) {
    return s.link && s.device.exchangeCmd && s.UnitFound();
}
bool EraseRule(const CommandState& s) {
    return s.Family(s.device.eraseCmd);
}
// The map test applies to info-file devices only; for a basic device Family alone decides.
bool ReadFamilyRule(const CommandState& s) { // Blank, Read, Verify
    return s.Family(s.device.readCmd) && (!s.FromInfoFile() || s.MapOk());
}
bool ProgramRule(const CommandState& s) {
    return s.Family(s.device.programCmd) && (!s.FromInfoFile() || s.MapOk());
}
bool BlockSetRule(const CommandState& s) {
    return s.Family(s.device.blockSetCmd);
}
bool BootReadRule(const CommandState& s) {
    return s.Family(s.device.bootReadCmd);
}
// Does not go through Family: here an info-file device, too, must be found and have its ID
// cleared.
bool BootProgramRule(const CommandState& s) {
    return s.link && s.device.bootProgramCmd && s.DeviceFound() && s.IdCleared();
}
// The two kinds of device announce the command in different fields. Neither branch asks for a
// cleared ID, unlike BootProgramRule.
bool BootDownloadRule(const CommandState& s) {
    if (s.FromInfoFile())
        return s.link && s.device.bootDownloadMenuCmd;
    return s.link && s.device.bootDownloadCmd && s.DeviceFound();
}
bool BatchMacroRule(const CommandState& s) {
    return s.link && s.device.batchMacro && s.DeviceFound() && s.IdCleared();
}
// An info-file device must have each command the macros are built from, and its map. A basic
// device is not asked about single commands, only whether it is found and its ID is cleared.
bool MacroRule(const CommandState& s) { // B.P.V., B.P., P.V.
    if (s.FromInfoFile())
        return s.link && s.device.readCmd && s.device.programCmd && s.MapOk();
    return s.link && s.DeviceFound() && s.IdCleared();
}
// As MacroRule with the erase added; on a basic device eraseCmd is the one command that is tested.
bool EraseMacroRule(const CommandState& s) { // E.B.P.V., E.B.P., E.P.V.
    if (s.FromInfoFile())
        return s.link && s.device.eraseCmd && s.device.readCmd && s.device.programCmd && s.MapOk();
    return s.link && s.DeviceFound() && s.device.eraseCmd && s.IdCleared();
}
// Looks at the record alone, so unlike the other device rules it does not depend on the link.
bool ChecksumReadRule(const CommandState& s) {
    return s.device.checksumRead4bit;
}
bool ChecksumProgramRule(const CommandState& s) {
    return s.device.checksumWrite4bit;
}

// --- script refusals: what the device lacks ----------------------------------------------

bool NoProgram(const CMcuInfo& record) {
    return record.bootProgramCmd != 0;
}
bool NoErase(const CMcuInfo& record) {
    return !record.eraseCmd;
}
// Stricter than NoErase: the plain E line is also refused on a device with a boot program command.
// The erase macros use NoErase and ignore that command.
bool NoEraseOfItsOwn(const CMcuInfo& record) {
    return !record.eraseCmd || record.bootProgramCmd != 0;
}
bool NoBlockSet(const CMcuInfo& record) {
    return !record.blockSetCmd;
}
bool NoExchange(const CMcuInfo& record) {
    return record.exchangeCmd == 0;
}
bool NoBootRead(const CMcuInfo& record) {
    return record.bootReadCmd == 0;
}
bool NoBootDownload(const CMcuInfo& record) {
    return record.bootDownloadCmd == 0;
}
// Custom read exists only on an info-file device whose readParam is at most 1; NoCustomProgram
// applies the same test to programParam.
bool NoCustomRead(const CMcuInfo& record) {
    return !record.fromInfoFile || record.readParam > 1;
}
bool NoCustomProgram(const CMcuInfo& record) {
    return !record.fromInfoFile || record.programParam > 1;
}
// Besides a device that cannot write protect bits, this refuses type 1 with a status of 0, where
// no single bit is chosen and there would be nothing to write.
bool NoProtectWrite(const CMcuInfo& record) {
    return !record.protectBitWrite ||
           (record.protectTypeSetting == 1 && record.protectStatusSetting == 0);
}
// Keeps a script from loading an environment file on a device whose passwordAttr is set.
bool PasswordGuarded(const CMcuInfo& record) {
    return record.passwordAttr != 0;
}

// --- insert forms: the script window's form commands enabled on the device -------------

bool HasErase(const CMcuInfo& record) {
    return record.eraseCmd;
}
bool HasBlockSet(const CMcuInfo& record) {
    return record.blockSetCmd;
}
bool HasBootRead(const CMcuInfo& record) {
    return record.bootReadCmd != 0;
}
bool HasBootDownload(const CMcuInfo& record) {
    return record.bootDownloadCmd != 0;
}
bool HasExchange(const CMcuInfo& record) {
    return record.exchangeCmd != 0;
}

// The argument template shared by the forms that take a plain address range.
constexpr std::string_view range = "[Start Address], [End Address] ";

// --- document entries --------------------------------------------------------------------

using A = OperationArguments;

// The document function is a template argument, so each instance is an ordinary function with the
// signature the table's run field needs, and the table can stay constexpr. A new range operation
// needs only its row and a document function of this shape.
template <bool (CWinQTXDoc::*operation)(std::uint32_t, std::uint32_t, bool)>
bool RangeEntry(CWinQTXDoc& doc, A& a) {
    return (doc.*operation)(a.start, a.end, true);
}

// The third value is whatever the operation takes after the range: the data for RamFill, the
// destination for RamMove.
template <bool (CWinQTXDoc::*operation)(std::uint32_t, std::uint32_t, std::uint32_t, bool)>
bool ThreeValueEntry(CWinQTXDoc& doc, A& a) {
    return (doc.*operation)(a.start, a.end, a.third, true);
}

bool Dump(CWinQTXDoc& doc, A& a) {
    return DumpToLog(doc, a.start, a.end, true, true);
}

bool MemorySet(CWinQTXDoc& doc, A& a) {
    // Only the low 16 bits are kept, so 0x12345 is stored as 0x2345. The span points at this
    // local, which lives until the call returns.
    const auto cell = static_cast<std::uint16_t>(a.third);
    return doc.RamMemorySet(a.start, std::span(&cell, 1), true);
}

bool RamClear(CWinQTXDoc& doc, A&) {
    return doc.RamClearChoice();
}

bool ChecksumRead(CWinQTXDoc& doc, A&) {
    return doc.ChecksumRead(true);
}

bool DataInc(CWinQTXDoc& doc, A& a) {
    return doc.RamDataInc(a.start, a.twoCells, a.decimal);
}

bool DataDec(CWinQTXDoc& doc, A& a) {
    return doc.RamDataDec(a.start, a.twoCells, a.decimal);
}

bool CustomRead(CWinQTXDoc& doc, A& a) {
    return doc.CustomRead(a.start, true);
}

// The data is in third, not end: the AddressAndData form leaves the range's end unused here.
bool CustomProgram(CWinQTXDoc& doc, A& a) {
    return doc.CustomProgram(a.start, a.third, true);
}

bool ProtectWrite(CWinQTXDoc& doc, A&) {
    return doc.ProtectBitWrite(true);
}

bool Download(CWinQTXDoc& doc, A& a) {
    return doc.DownloadHex(a.name, a.third, true, true);
}

bool Upload(CWinQTXDoc& doc, A& a) {
    return doc.UploadHex(a.name, a.start, a.end, a.third, static_cast<std::uint8_t>(a.type), true,
                         true);
}

// The outcome is kept before the report is flushed, so the log gets its lines after a failure as
// well as a success. The version text itself is not used here.
bool Version(CWinQTXDoc& doc, A&) {
    std::string monitor;
    const bool ok = doc.link.Version(true, doc.model1M, monitor);
    doc.FlushReport(true);
    return ok;
}

bool McuStatus(CWinQTXDoc& doc, A&) {
    std::uint32_t status = 0;
    const bool ok = doc.link.McuStatus(status);
    doc.FlushReport(true);
    return ok;
}

bool BootVersion(CWinQTXDoc& doc, A&) {
    std::string version;
    const bool ok = doc.link.BootVersion(0, version);
    doc.FlushReport(true);
    // The views are told to refresh only after a success; after a failure they keep what they
    // show.
    if (ok)
        doc.UpdateAllViews(kHintRamChanged);
    return ok;
}

bool EnvironmentFile(CWinQTXDoc& doc, A& a) {
    return doc.LoadEnvironmentFile(a.name);
}

// A boot program named on a script line: opened as written, relative to the folder the
// program was started in.
bool BootDownload(CWinQTXDoc& doc, A& a) {
    CBootFile file;
    // A file that cannot be loaded ends the operation before the download starts. Its code is put
    // in link.result as well as in the report, so the failure is left where a failed link command
    // leaves its own.
    if (const std::uint32_t loaded = LoadBootFile(a.name, file); !Succeeded(loaded)) {
        doc.link.result = loaded;
        theReporter.ReportBootDownload(loaded, {});
        doc.FlushReport(true);
        return false;
    }
    return doc.BootDownloadFile(file, {true, true}, true);
}

// " The address appointment is not correct." and a failure.
bool AddressNotFound(CWinQTXDoc& doc) {
    doc.WriteLog(" The address appointment is not correct.", true);
    return false;
}

// Erase by a selector: empty for the whole device (or a basic device's erase areas), else
// a block's start address or, on a basic device, the name of an "All Erase (...)" choice.
bool EraseSelected(CWinQTXDoc& doc, A& a) {
    const CMcuInfo& device = doc.device;
    const std::string_view selector = a.name;
    // Info-file devices choose from eraseInfo and basic devices from eraseAreas. The index handed
    // to EraseChoice counts in whichever list the device uses, so the two searches must not be
    // mixed.
    if (device.fromInfoFile) {
        if (selector.empty()) {
            // Without erase entries the whole device is erased from its start address. Otherwise
            // the first entry decides: if it is a whole, range or named erase it is carried out,
            // and if it is a single block, E without an argument is answered with the address
            // error rather than erasing just that block.
            if (device.eraseInfo.empty())
                return doc.EraseWhole(device.startAddress, true);
            switch (device.eraseInfo.front().kind) {
            case kEraseInfoWhole:
            case kEraseInfoRange:
            case kEraseInfoNamed:
                return doc.EraseChoice(0);
            default:
                return AddressNotFound(doc);
            }
        }
        // The selector is read as hexadecimal, so "C0000" looks for a block starting at 0xC0000.
        // It must be the exact start; an address inside a block finds nothing.
        const std::uint32_t start = ReadSignedNumber(selector, 16);
        for (std::size_t i = 0; i < device.eraseInfo.size(); ++i)
            if (device.eraseInfo[i].kind == kEraseInfoBlock && device.eraseInfo[i].start == start)
                return doc.EraseChoice(i);
        return AddressNotFound(doc);
    }
    // With eraseOption2 the device's own list of areas is erased, otherwise the whole device in
    // one command.
    if (selector.empty())
        return device.eraseOption2 ? doc.EraseBlocks(device.eraseAreas, true)
                                   : doc.EraseWhole(device.startAddress, true);
    // A name that begins with no digit would read as address 0 and erase that block.
    const bool isAddress = std::isxdigit(static_cast<unsigned char>(selector[0]));
    const std::uint32_t start = ReadSignedNumber(selector, 16);
    // The selector is wrapped to look like a menu label, so "user" finds an area labelled "All
    // Erase (User)" whatever its case.
    const std::string name = "All Erase (" + std::string(selector) + ")";
    for (std::size_t i = 0; i < device.eraseAreas.size(); ++i) {
        const EraseArea& area = device.eraseAreas[i];
        // An area marked as a whole erase can be reached only by its label. Without this test, an
        // address equal to its start could erase far more than the block that was asked for.
        const bool block = area.rangeText != kWholeEraseText;
        // The label is compared even when the selector passes as an address, since a name may
        // begin with a letter from A to F. The first area that matches either way is taken.
        if ((isAddress && block && area.start == start) || EqualNoCase(area.label, name))
            return doc.EraseChoice(i);
    }
    return AddressNotFound(doc);
}

// Locks ("R") or unlocks ("W") the block that starts at the address; on a table device the
// attribute is the one written (R when none), on a basic device the remembered letter.
bool BlockSetAt(CWinQTXDoc& doc, A& a) {
    const CMcuInfo& device = doc.device;
    // Marks the arguments themselves as unacceptable, which tells this case apart from an
    // operation that ran and failed. Nothing is logged here, unlike in AddressNotFound.
    const auto rejected = [&] {
        a.rejected = true;
        return false;
    };
    if (device.fromInfoFile) {
        // An omitted attribute means lock. Case is ignored, so "w" unlocks and passes 0 to
        // BlockWrite, "R" passes 1, and any other text is rejected before a block is looked for.
        const std::string_view attribute = a.name.empty() ? "R" : std::string_view(a.name);
        const bool lock = EqualNoCase(attribute, "R");
        if (!lock && !EqualNoCase(attribute, "W"))
            return rejected();
        for (const BlockInfoEntry& block : device.blockInfo)
            if (block.start == a.start)
                return doc.BlockWrite(block.start, block.end, block.address, lock ? 1 : 0, true);
        return rejected();
    }
    // A basic device has no blockInfo, so the blocks come from its erase choices, and the value
    // passed along with the range is the entry's extra field.
    std::vector<EraseArea> blocks;
    device.EraseChoices(blocks);
    for (const EraseArea& block : blocks) {
        if (block.start != a.start)
            continue;
        // The letter is checked only once the block is found, so a wrong address is reported as
        // such even if the letter is wrong too. The cast to unsigned char is needed because
        // toupper is undefined for negative values.
        const char attribute =
            static_cast<char>(std::toupper(static_cast<unsigned char>(a.letter)));
        if (attribute != 'R' && attribute != 'W')
            return rejected();
        return doc.BlockWrite(block.start, block.end, block.extra, attribute == 'R' ? 1 : 0, true);
    }
    return AddressNotFound(doc);
}

// Communication Set from its five numbers; the fifth saves the speed as the Environment
// Setting dialog's OK does.
bool Communicate(CWinQTXDoc& doc, A& a) {
    // Values out of range fall back instead of failing: a code without a baud rate gives the first
    // entry of kBaudRates, a byte size other than 1 gives 8 bits, a parity above 2 gives 0, and a
    // stop bit value other than 1 gives 2. So 1, 7, 1 after the speed means 7 bits, parity 0 and
    // stop bits 0.
    const std::array<std::uint32_t, 5>& values = a.line;
    const std::uint32_t baud = BaudOfCode(values[0]) ? BaudOfCode(values[0]) : kBaudRates[0];
    const std::uint8_t byteSize = values[1] == 1 ? 7 : 8;
    const std::uint8_t parity = values[2] <= 2 ? static_cast<std::uint8_t>(values[2]) : 0;
    const std::uint8_t stopBits = values[3] == 1 ? 0 : 2;
    // The port stays the one in use. The environment is changed only after the line has accepted
    // the settings, so a refused speed is not remembered.
    if (!doc.CommunicationSet(doc.link.PortNumber(), baud, byteSize, parity, stopBits, 7000, true))
        return false;
    CEnvironment& environment = Environment();
    environment.baudRate = static_cast<int>(baud);
    // Without the fifth number the speed stays in the environment object only. With it, the speed
    // is stored under 0, 0 and under the current device, the same two entries the dialog's Save
    // writes.
    if (values[4] != 0) {
        CProfileStore& profile = CProfileStore::Instance();
        profile.SaveEnvironment(environment, 0, 0);
        profile.SaveEnvironment(environment, doc.device.unitNo, doc.device.deviceNo);
    }
    return true;
}

// The value is a template argument, so TIMEON and TIMEOFF can share one body although the table
// holds plain functions without bound data.
template <std::uint8_t value> bool ShowTime(CWinQTXDoc& doc, A&) {
    doc.device.showTime = value;
    return true;
}

bool VccRoundUp(CWinQTXDoc& doc, A&) {
    doc.vccRoundUp = true;
    return true;
}

// Built like ShowTime: 0 is set by OPE MODE DISREGARD and 1 by OPE MODE DETECT.
template <std::int32_t value> bool DetectMode(CWinQTXDoc& doc, A&) {
    doc.device.scriptDetectMode = value;
    return true;
}

bool ErrorRestart(CWinQTXDoc& doc, A&) {
    doc.device.scriptErrorRestart = true;
    return true;
}

using F = ArgumentForm;
using K = DialogKind;
using Doc = CWinQTXDoc;

// Adding an operation: a row here and its document function (HACKING).
constexpr Operation operations[] = {
    // the device
    {.code = kOpBlank,
     .command = cmd::Blank,
     .script = {"B", 2, F::Range},
     .run = RangeEntry<&Doc::BlankCheck>,
     .enabled = ReadFamilyRule,
     .dialog = {K::Range, 142},
     .form = {.command = 32810, .text = {"B, ", range}}},
    {.code = kOpRead,
     .command = cmd::Read,
     .script = {"R", 2, F::Range},
     .run = RangeEntry<&Doc::ReadTarget>,
     .enabled = ReadFamilyRule,
     .dialog = {K::Range, 145},
     .form = {.command = 32811, .text = {"R, ", range}}},
    {.code = kOpVerify,
     .command = cmd::Verify,
     .script = {"V", 2, F::Range},
     .run = RangeEntry<&Doc::VerifyTarget>,
     .enabled = ReadFamilyRule,
     .dialog = {K::Range, 158},
     .form = {.command = 32813, .text = {"V, ", range}}},
    {.code = kOpProgram,
     .command = cmd::Program,
     .script = {"P", 2, F::Range},
     .run = RangeEntry<&Doc::ProgramTarget>,
     .enabled = ProgramRule,
     .refused = NoProgram,
     .dialog = {K::Range, 157},
     .form = {.command = 32812, .text = {"P, ", range}}},
    {.code = kOpErase,
     .command = cmd::Erase,
     .script = {"E", 1, F::Text},
     .run = EraseSelected,
     .enabled = EraseRule,
     .refused = NoEraseOfItsOwn,
     .dialog = {K::Erase, 141},
     .form = {.command = 32858,
              .text = {"E ", ""},
              .key = kFormEraseWhole,
              .blockText = {"E, ", "[Block Start Address]"},
              .blockKey = kFormEraseBlock,
              .available = HasErase}},
    {.code = kOpBlockSet,
     .command = cmd::BlockSet,
     .script = {"K", 2, F::BlockAttribute},
     .run = BlockSetAt,
     .enabled = BlockSetRule,
     .refused = NoBlockSet,
     .dialog = {K::BlockSet, 140},
     .form = {.command = 32850,
              .text = {"K, ", "[Block Start Address], [Attribute(R/W)] "},
              .available = HasBlockSet}},
    {.code = kOpBootRead,
     .command = cmd::BootRead,
     .script = {"Y", 2, F::Range},
     .run = RangeEntry<&Doc::BootRead>,
     .enabled = BootReadRule,
     .refused = NoBootRead,
     .dialog = {K::Range, 1006},
     .form = {.command = 32851, .text = {"Y, ", range}, .available = HasBootRead}},
    {.command = cmd::BootProgram,
     .run = RangeEntry<&Doc::BootProgram>,
     .enabled = BootProgramRule,
     .dialog = {K::Range, 183}},
    {.code = kOpBootDownload,
     .command = cmd::BootDownload,
     .script = {"N", 1, F::FileName},
     .run = BootDownload,
     .enabled = BootDownloadRule,
     .refused = NoBootDownload,
     .dialog = {K::BootDownload, 1007},
     .form = {.command = 32856, .text = {"N, ", "[File Name] "}, .available = HasBootDownload}},
    {.code = kOpBootVersion, .script = {"BOOT_VERSION"}, .run = BootVersion},
    {.command = cmd::ChecksumRead,
     .run = ChecksumRead,
     .enabled = ChecksumReadRule,
     .dialog = {K::Range, 196}},
    {.command = cmd::ChecksumProgram,
     .run = RangeEntry<&Doc::ChecksumProgram>,
     .enabled = ChecksumProgramRule,
     .dialog = {K::Range, 197}},
    {.code = kOpProtectWrite, .script = {"W"}, .run = ProtectWrite, .refused = NoProtectWrite},
    {.code = kOpCustomRead,
     .script = {"CR", 1, F::Address},
     .run = CustomRead,
     .refused = NoCustomRead},
    {.code = kOpCustomProgram,
     .script = {"CP", 2, F::AddressAndData},
     .run = CustomProgram,
     .refused = NoCustomProgram},
    {.code = kOpMcuStatus,
     .script = {"STATUS"},
     .run = McuStatus,
     .form = {.text = {"STATUS ", ""}}},
    // the macros
    {.code = kOpMacroBPV,
     .command = cmd::MacroBPV,
     .script = {"1", 2, F::Range},
     .run = RangeEntry<&Doc::MacroBPV>,
     .enabled = MacroRule,
     .dialog = {K::Range, 1004},
     .form = {.command = 32814, .text = {"1, ", range}}},
    {.code = kOpMacroBP,
     .command = cmd::MacroBP,
     .script = {"2", 2, F::Range},
     .run = RangeEntry<&Doc::MacroBP>,
     .enabled = MacroRule,
     .dialog = {K::Range, 1004},
     .form = {.command = 32815, .text = {"2, ", range}}},
    {.code = kOpMacroPV,
     .command = cmd::MacroPV,
     .script = {"3", 2, F::Range},
     .run = RangeEntry<&Doc::MacroPV>,
     .enabled = MacroRule,
     .dialog = {K::Range, 1004},
     .form = {.command = 32816, .text = {"3, ", range}}},
    {.code = kOpMacroEBPV,
     .command = cmd::MacroEBPV,
     .script = {"4", 2, F::Range},
     .run = RangeEntry<&Doc::MacroEBPV>,
     .enabled = EraseMacroRule,
     .refused = NoErase,
     .dialog = {K::Range, 1004},
     .form = {.command = 32868, .text = {"4, ", range}, .available = HasErase}},
    {.code = kOpMacroEBP,
     .command = cmd::MacroEBP,
     .script = {"5", 2, F::Range},
     .run = RangeEntry<&Doc::MacroEBP>,
     .enabled = EraseMacroRule,
     .refused = NoErase,
     .dialog = {K::Range, 1004},
     .form = {.command = 32869, .text = {"5, ", range}, .available = HasErase}},
    {.code = kOpMacroEPV,
     .command = cmd::MacroEPV,
     .script = {"6", 2, F::Range},
     .run = RangeEntry<&Doc::MacroEPV>,
     .enabled = EraseMacroRule,
     .refused = NoErase,
     .dialog = {K::Range, 1004},
     .form = {.command = 32870, .text = {"6, ", range}, .available = HasErase}},
    {.command = cmd::BatchMacro, .enabled = BatchMacroRule, .dialog = {K::BatchMacro, 1008}},
    // the RAM buffer
    {.code = kOpChecksum,
     .command = cmd::RamChecksum,
     .script = {"C", 2, F::Range},
     .run = RangeEntry<&Doc::RamChecksum>,
     .enabled = LinkAndUnit,
     .dialog = {K::Range, 154},
     .form = {.command = 32817, .text = {"C, ", range}}},
    {.code = kOpFill,
     .command = cmd::RamFill,
     .script = {"F", 3, F::RangeAndValue},
     .run = ThreeValueEntry<&Doc::RamFill>,
     .enabled = LinkAndUnit,
     .dialog = {K::Range, 155},
     .form = {.command = 32818, .text = {"F, ", "[Start Address], [End Address], [Data] "}}},
    {.code = kOpMove,
     .command = cmd::RamMove,
     .script = {"M", 3, F::RangeAndValue},
     .run = ThreeValueEntry<&Doc::RamMove>,
     .enabled = LinkAndUnit,
     .dialog = {K::Range, 156},
     .form = {.command = 32819,
              .text = {"M, ", "[Start Address], [End Address], [Destination Address] "}}},
    {.code = kOpMemorySet,
     .script = {"S", 3, F::CellData},
     .run = MemorySet,
     .form = {.command = 32820, .text = {"S, ", "[Address / + / - ], [Data] "}}},
    {.code = kOpDump,
     .command = cmd::DumpRange,
     .script = {"D", 2, F::Range},
     .run = Dump,
     .enabled = Always,
     .dialog = {K::Range, 160},
     .form = {.command = 32821, .text = {"D, ", range}}},
    {.code = kOpExchange,
     .command = cmd::RamExchange,
     .script = {"X", 2, F::Range},
     .run = RangeEntry<&Doc::RamExchange>,
     .enabled = ExchangeRule,
     .refused = NoExchange,
     .dialog = {K::Range, 1005},
     .form = {.command = 32852, .text = {"X, ", range}, .available = HasExchange}},
    {.code = kOpRamClear,
     .command = cmd::RamClear,
     .script = {"O"},
     .run = RamClear,
     .enabled = LinkAndUnit,
     .dialog = {K::Range, 161},
     .form = {.command = 32822, .text = {"O ", ""}}},
    {.code = kOpDataInc, .script = {"INC", 3, F::Counter}, .run = DataInc},
    {.code = kOpDataDec, .script = {"DEC", 3, F::Counter}, .run = DataDec},
    // HEX files
    {.code = kOpDownload,
     .command = cmd::Download,
     .script = {"L", 2, F::FileAndOffset},
     .run = Download,
     .enabled = LinkAndDevice,
     .dialog = {K::Download, 135},
     .form = {.command = 32823, .text = {"L, ", "[File Name (*.hex, *.s)], [HEX Offset] "}}},
    {.code = kOpUpload,
     .command = cmd::Upload,
     .script = {"H", 5, F::Upload},
     .run = Upload,
     .enabled = LinkAndDevice,
     .dialog = {K::Upload, 168},
     .form = {.command = 32824,
              .text = {"H, ",
                       "[File Name], [HEX Type], [Start Address], [End Address], [HEX Offset] "}}},
    // the box and the environment
    {.code = kOpVersion,
     .script = {"A"},
     .run = Version,
     .form = {.command = 32825, .text = {"A ", ""}}},
    {.code = kOpEnvironment,
     .command = cmd::EnvironmentSetting,
     .enabled = Always,
     .dialog = {K::Environment, 144},
     .form = {.command = 32807, .text = {"I, ", "[Environment setting file name] "}}},
    {.code = kOpEnvironmentFile,
     .script = {"I", 1, F::Text},
     .run = EnvironmentFile,
     .refused = PasswordGuarded},
    {.code = kOpCommunication,
     .script = {"T", 5, F::LineSettings},
     .run = Communicate,
     .form = {.command = 32808,
              .text = {"T, ", "[Baudrate], [Byte size], [Parity], [Stop bits], [Default] "}}},
    // the script's modes
    {.code = kOpTimeOn, .script = {"TIMEON"}, .run = ShowTime<1>},
    {.code = kOpTimeOff, .script = {"TIMEOFF"}, .run = ShowTime<0>},
    {.code = kOpVccRoundUp, .script = {"VCC_ROUND_UP"}, .run = VccRoundUp},
    {.code = kOpDisregard, .script = {"OPE MODE DISREGARD"}, .run = DetectMode<0>},
    {.code = kOpDetect, .script = {"OPE MODE DETECT"}, .run = DetectMode<1>},
    {.code = kOpErrorRestart, .script = {"ERROR RESTART"}, .run = ErrorRestart},
    // the script's own steps: the interpreter carries them out
    {.code = kOpQuit, .script = {"Q"}, .form = {.command = 32826, .text = {"Q ", ""}}},
    {.code = kOpLogOn,
     .script = {"LOGON", 1, F::Text},
     .form = {.command = 32863, .text = {"LOGON, ", "[File Name] "}}},
    {.code = kOpLogOff, .script = {"LOGOFF"}, .form = {.command = 32862, .text = {"LOGOFF ", ""}}},
    {.code = kOpPause, .script = {"PAUSE"}, .form = {.command = 32864, .text = {"PAUSE", ""}}},
    {.code = kOpRestart, .script = {"RESTART"}},
    {.code = kOpGoto, .script = {"GOTO", 1, F::Text}},
};

} // namespace

// A view of the constant table, valid for the whole run of the program and in the order of the
// rows.
std::span<const Operation> Operations() {
    return operations;
}

// Menu-only rows such as the boot program leave their code out, so code 0 is excluded; otherwise
// it would return the first of those rows. Null when nothing matches, which callers must check.
const Operation* FindOperation(std::uint32_t code) {
    for (const Operation& operation : operations)
        if (code != 0 && operation.code == code)
            return &operation;
    return nullptr;
}

// Script-only rows have no menu command, so 0 must find nothing here either.
const Operation* FindMenuOperation(int command) {
    for (const Operation& operation : operations)
        if (command != 0 && operation.command == command)
            return &operation;
    return nullptr;
}

// The whole word must match, with case ignored: "timeon" finds TIMEON, and a mode such as "OPE
// MODE DETECT" must be passed complete with its spaces. Rows without a script word are skipped, so
// an empty word finds nothing.
const Operation* FindScriptOperation(std::string_view word) {
    for (const Operation& operation : operations)
        if (!operation.script.word.empty() && EqualNoCase(operation.script.word, word))
            return &operation;
    return nullptr;
}

// Searches by the insert command's number, not by code or menu command. The STATUS row has a form
// text but no such number, so it can be reached only through FindCommandForm.
const Operation* FindFormOperation(int formCommand) {
    for (const Operation& operation : operations)
        if (formCommand != 0 && operation.form.command == formCommand)
            return &operation;
    return nullptr;
}

namespace {

// The key of an operation's form: its own, else the operation's code.
std::uint32_t FormKey(const Operation& operation) {
    return operation.form.key != 0 ? operation.form.key : operation.code;
}

} // namespace

// Empty for a row without a form text. The form returned depends on the device: erase gives "E, "
// with "[Block Start Address]" when the record has blockSetCmd, and otherwise "E " with no
// arguments.
std::optional<CommandForm> FormOn(const Operation& operation, const CMcuInfo& record) {
    const InsertForm& form = operation.form;
    if (form.text.command.empty())
        return std::nullopt;
    const bool block = !form.blockText.command.empty() && record.blockSetCmd;
    const FormText& text = block ? form.blockText : form.text;
    // The key has to follow the text that was chosen, so that the caller can tell the block form
    // from the whole-device form.
    const std::uint32_t key = block ? form.blockKey : FormKey(operation);
    return CommandForm{form.command, key, text.command, text.argumentTemplate};
}

// Finds the row by either of its keys, but FormOn then picks the form by the record. Asking for
// kFormEraseWhole on a device with blockSetCmd therefore returns the block form under
// kFormEraseBlock. Whether the device offers the form at all is not tested here; that is
// FormAvailable's part.
std::optional<CommandForm> FindCommandForm(std::uint32_t code, const CMcuInfo& record) {
    for (const Operation& operation : operations) {
        const InsertForm& form = operation.form;
        // A row with its own form key is found by that key and not by its operation code, which
        // matters for erase.
        const std::uint32_t key = FormKey(operation);
        if (!form.text.command.empty() && code != 0 &&
            (key == code || (form.blockKey != 0 && form.blockKey == code)))
            return FormOn(operation, record);
    }
    return std::nullopt;
}

// A row with a form text but no test of its own counts as available on every device. The link and
// the enable rules play no part in this.
bool FormAvailable(const Operation& operation, const CMcuInfo& record) {
    return !operation.form.text.command.empty() &&
           (!operation.form.available || operation.form.available(record));
}

} // namespace qtx
