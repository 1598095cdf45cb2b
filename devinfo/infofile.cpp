// The reader of MCU information files: a section's keys into the record.
#include "devinfo/infofile.h"

#include "devinfo/mcuinfo.h"
#include "platform/system.h"
#include "platform/text.h"
#include "platform/textfile.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <iterator>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace qtx {

namespace {

// Where a key is read: in the section body, or only inside one kind of block.
enum class Scope { Top, Area, Protect, Map, Erase, BlockInfo, Closer };

// The scope keeps a key from acting in the wrong place: a block key met in the section body is
// ignored, and a body key met inside a block ends that block.
struct KeyDefinition {
    std::string_view text;
    Scope scope;
};

// Indexed by InfoKey.
constexpr KeyDefinition keyTable[] = {
    {"MCU name", Scope::Top},
    {"OTP address", Scope::Top},
    {"Flash address", Scope::Top},
    {"Rom Info{", Scope::Top},
    {"Rom type", Scope::Area},
    {"Rom address", Scope::Area},
    {"Power On/Off", Scope::Area},
    {"Offset address", Scope::Top},
    {"VDD output", Scope::Top},
    {"VDD input", Scope::Top},
    {"Comm. algorithm", Scope::Top},
    {"Clock timing", Scope::Top},
    {"Lock type", Scope::Top},
    {"Default Lock type", Scope::Top},
    {"Data type", Scope::Top},
    {"Macro entry ctrl", Scope::Top},
    {"4bit read protect", Scope::Top},
    {"Protect bit write", Scope::Top},
    {"Read Protect Add.", Scope::Top},
    {"Read Protect bit", Scope::Top},
    {"OTPROM Optimization Mode", Scope::Top},
    {"1Byte Mode Alg.", Scope::Top},
    {"4Byte Mode Alg.", Scope::Top},
    {"8Byte Mode Alg.", Scope::Top},
    {"OTPROM Protect Type", Scope::Top},
    {"OTPROM Protect Info{", Scope::Top},
    {"OTPROM Protect Bit", Scope::Protect},
    {"OTPROM Protect Area", Scope::Protect},
    {"4bit Checksum Read", Scope::Top},
    {"4bit Checksum Write", Scope::Top},
    {"4bit Checksum Add.", Scope::Top},
    {"Map Info{", Scope::Top},
    {"Mapping file", Scope::Map},
    {"Map Address", Scope::Map},
    {"Log Index Mode", Scope::Top},
    {"Erase Comm.", Scope::Top},
    {"Erase Info{", Scope::Top},
    {"Erase type", Scope::Erase},
    {"Erase address", Scope::Erase},
    {"Erase range addr.", Scope::Erase},
    {"All Erase range", Scope::Erase},
    {"Read Comm.", Scope::Top},
    {"Read param.", Scope::Top},
    {"Program Comm.", Scope::Top},
    {"Program param.", Scope::Top},
    {"BlockSet Comm.", Scope::Top},
    {"Block Info{", Scope::Top},
    {"Block type", Scope::BlockInfo},
    {"Block address", Scope::BlockInfo},
    {"BootRead Comm.", Scope::Top},
    {"BootRead param.", Scope::Top},
    {"BootDownload Comm.", Scope::Top},
    {"BootDownload Menu Comm.", Scope::Top},
    {"BootDownload file", Scope::Top},
    {"ID Comm.", Scope::Top},
    {"ID Comm. check", Scope::Top},
    {"ID code address", Scope::Top},
    {"ID code type", Scope::Top},
    {"ID code size", Scope::Top},
    {"BOOT address", Scope::Top},
    {"Exchang Comm", Scope::Top},
    {"BSEL output", Scope::Top},
    {"Blank Area Info{", Scope::Top},
    {"Read Area Info{", Scope::Top},
    {"Program Area Info{", Scope::Top},
    {"Verify Area Info{", Scope::Top},
    {"}", Scope::Closer},
};
// Catches a key added to the enum or the table alone. It compares counts, not order, so two
// swapped rows would still compile and exchange their meanings.
static_assert(std::size(keyTable) == static_cast<std::size_t>(InfoKey::BlockEnd) + 1);

// Compared without regard to case. It marks where one device's section stops and the next begins.
constexpr std::string_view sectionHeader = "[MCU Info]";
// Longer lines are no key lines of this format; they are skipped whole instead of being cut
// into pieces that could read as keys.
constexpr std::size_t maxLineLength = 1024;

// Lines of a file saved twice as CR LF end in CR CR LF: CRs at the end go with the blanks.
std::string_view TrimBlanksAndEndCr(std::string_view text) {
    // TrimEnd gets CR in its set together with the blanks, so a mixed tail such as " \r\r" goes in
    // one pass.
    return Trim(TrimEnd(text, " \t\r"));
}

// "s-e": both sides read as hexadecimal, each cut to its first `width` characters when a
// width is given.
void ReadRange(std::string_view value, std::uint32_t& start, std::uint32_t& end,
               std::size_t width = std::string_view::npos) {
    // The first dash splits the value. With width 6, "008000-00FFFF(NORMAL)" gives 0x8000 and
    // 0xFFFF, because the text behind the sixth digit is cut off before the number is read.
    const std::size_t dash = value.find('-');
    std::string_view first = TrimBlanksAndEndCr(value.substr(0, dash));
    // Without a dash the whole value is the start, and the end is read from empty text.
    std::string_view second = dash == std::string_view::npos
                                  ? std::string_view()
                                  : TrimBlanksAndEndCr(value.substr(dash + 1));
    start = HexOrZero(first.substr(0, width));
    end = HexOrZero(second.substr(0, width));
}

// One meaningful line: a key with its value, or a key alone (block openers, "}").
struct InfoLine {
    // Set for a section header, which leaves key and value empty and code at -1, so a header can
    // never pass for a key.
    bool sectionStart = false;
    std::string key;
    std::string value;
    int code = -1; // InfoKey, -1 for none
};

// The lines of an information file with comments, empty and overlong lines left out; the
// last line can be handed back to the reader that reads next.
class CInfoLines {
public:
    bool Open(const std::filesystem::path& path) { return text.Open(path); }

    bool Next(InfoLine& line) {
        while (text.Next(raw)) {
            // a comment has its "/" in the first column; an indented one is a key
            std::string_view trimmed = TrimBlanksAndEndCr(raw);
            // The empty test must come first: a line with text left after trimming has at least
            // one character, which makes raw.front() valid.
            if (trimmed.empty() || raw.front() == '/')
                continue;
            // trimmed only views raw, which the next read overwrites. Parse copies the key and
            // value into strings, so the line stays usable after that.
            line = Parse(trimmed);
            return true;
        }
        return false;
    }

    // The line just delivered goes back unparsed, and the following Next parses it again with the
    // same result.
    void HandBack() { text.HandBack(); }

private:
    static InfoLine Parse(std::string_view text) {
        InfoLine line;
        if (EqualNoCase(text, sectionHeader)) {
            line.sectionStart = true;
            return line;
        }
        // Only the first "=" splits, so a value may contain more of them. "Clock timing = Low"
        // gives the key "Clock timing" and the value "Low"; a line without "=" is all key, as "Rom
        // Info{" is.
        const std::size_t equals = text.find('=');
        line.key = TrimBlanksAndEndCr(text.substr(0, equals));
        if (equals != std::string_view::npos)
            line.value = TrimBlanksAndEndCr(text.substr(equals + 1));
        line.code = CMcuInfo::LookupKey(line.key);
        return line;
    }

    CTextLines text{maxLineLength, CTextLines::LongLine::Skip};
    std::string raw; // reused for every line
};

// Sets member to `to` when the value is the word (any case); other words leave it alone.
template <typename Member, typename Value>
void SetOnWord(const std::string& value, std::string_view word, Member& member, Value to) {
    // Works in one direction: a later "DISABLE" does not take back an earlier "ENABLE", and
    // without the word the member keeps what the record held before parsing.
    if (EqualNoCase(value, word))
        member = static_cast<Member>(to);
}

// Index of the value among the words, or `otherwise`.
std::uint8_t WordCode(const std::string& value,
                      std::initializer_list<std::pair<std::string_view, std::uint8_t>> words,
                      std::uint8_t otherwise) {
    // The result is the number paired with the word, not its position in the list: with {"4BYTE",
    // 4}, {"8BYTE", 8} the value "8byte" gives 8.
    for (const auto& [word, code] : words)
        if (EqualNoCase(value, word))
            return code;
    return otherwise;
}

// 0xFF stands for a word that is not in the list, since 0 already means BYTE.
std::uint8_t ReadParamCode(const std::string& value) {
    return WordCode(value, {{"BYTE", 0}, {"WORD", 1}, {"4BYTE", 2}, {"8BYTE", 3}, {"PAGE", 4}},
                    0xFF);
}

// Reads one section body into the record.
class CInfoReader {
public:
    // Keeps references, so the record and the line source must outlive the reader. The source must
    // already stand behind the name line of the wanted device.
    CInfoReader(CMcuInfo& record, CInfoLines& lines, bool model1M)
        : record(record), lines(lines), model1M(model1M) {}

    void ReadSection() {
        InfoLine line;
        while (lines.Next(line)) {
            // The next device's section starts here; going on would mix its values into this
            // record.
            if (line.sectionStart)
                return;
            // The code is tested before it is used as an index, because an unknown key has -1.
            // Block keys and a stray "}" left over from a block that was cut short fall through
            // here without effect.
            if (line.code >= 0 && keyTable[line.code].scope == Scope::Top)
                ApplyTopKey(static_cast<InfoKey>(line.code), line.value);
        }
    }

private:
    void ApplyTopKey(InfoKey key, const std::string& value) {
        CMcuInfo& r = record;
        switch (key) {
        case InfoKey::OtpAddress:
        case InfoKey::FlashAddress:
            ReadRange(value, r.startAddress, r.endAddress);
            break;
        case InfoKey::RomInfo:
            ReadAreaBlock(r.romAreas, nullptr);
            break;
        case InfoKey::OffsetAddress:
            r.offsetAddress = HexOrZero(value);
            break;
        case InfoKey::VddOutput:
            r.vddOutput = static_cast<std::uint8_t>(DecimalOrZero(value));
            break;
        case InfoKey::VddInput:
            SetOnWord(value, "ENABLE", r.vddInput, 1);
            break;
        case InfoKey::CommAlgorithm:
            r.commAlgorithm = static_cast<std::uint8_t>(HexOrZero(value));
            break;
        case InfoKey::ClockTiming:
            if (EqualNoCase(value, "High") || EqualNoCase(value, "Low")) {
                r.clockSelectable = 0;
                r.clockFixed = true;
                r.clockTiming = EqualNoCase(value, "Low") ? 1 : 0;
            }
            SetOnWord(value, "Select", r.clockSelectable, 1);
            break;
        case InfoKey::LockType:
            SetOnWord(value, "ENABLE", r.lockTypeSelectable, 1);
            break;
        case InfoKey::DefaultLockType:
            SetOnWord(value, "UNLOCK", r.defaultUnlock, 1);
            break;
        case InfoKey::DataType: {
            const std::uint32_t mask = HexOrZero(value);
            r.dataType = mask == 0x1FF ? 0 : mask == 0x3FF ? 1 : mask == 0xFFFF ? 3 : 2;
            break;
        }
        case InfoKey::MacroEntryCtrl:
            SetOnWord(value, "DISABLE", r.macroEntryDisabled, 1);
            break;
        case InfoKey::ReadProtect4bit:
            SetOnWord(value, "ENABLE", r.readProtect4bit, 1);
            break;
        case InfoKey::ProtectBitWrite:
            SetOnWord(value, "ENABLE", r.protectBitWrite, 1);
            break;
        case InfoKey::ReadProtectAddress:
            r.readProtectAddress = HexOrZero(value);
            break;
        case InfoKey::ReadProtectBit:
            r.readProtectBit = static_cast<std::uint16_t>(HexOrZero(value));
            break;
        case InfoKey::OptimizationMode:
            r.optimizationMode = WordCode(value, {{"4BYTE", 4}, {"8BYTE", 8}}, 0);
            break;
        case InfoKey::Algorithm1Byte:
            r.algorithm1Byte = static_cast<std::uint8_t>(HexOrZero(value));
            break;
        case InfoKey::Algorithm4Byte:
            r.algorithm4Byte = static_cast<std::uint8_t>(HexOrZero(value));
            break;
        case InfoKey::Algorithm8Byte:
            r.algorithm8Byte = static_cast<std::uint8_t>(HexOrZero(value));
            break;
        case InfoKey::ProtectType:
            r.protectMode = WordCode(value, {{"ALL_MODE", 1}, {"BLOCK_MODE", 2}}, 0);
            break;
        case InfoKey::ProtectInfo:
            r.protectInfoValid = ReadProtectBlock();
            break;
        case InfoKey::ChecksumRead4bit:
            SetOnWord(value, "ENABLE", r.checksumRead4bit, 1);
            break;
        case InfoKey::ChecksumWrite4bit:
            SetOnWord(value, "ENABLE", r.checksumWrite4bit, 1);
            break;
        case InfoKey::ChecksumAddress4bit:
            r.checksumAddress4bit = HexOrZero(value);
            break;
        case InfoKey::MapInfo:
            r.mapKind = model1M ? 3 : 1;
            ReadMapBlock();
            break;
        case InfoKey::LogIndexMode:
            SetOnWord(value, "ENABLE", r.logIndexMode, 1);
            break;
        case InfoKey::EraseComm:
            SetOnWord(value, "ENABLE", r.eraseCmd, 1);
            break;
        case InfoKey::EraseInfo:
            ReadEraseBlock();
            break;
        case InfoKey::ReadComm:
            SetOnWord(value, "ENABLE", r.readCmd, 1);
            break;
        case InfoKey::ReadParam:
            r.readParam = ReadParamCode(value);
            break;
        case InfoKey::ProgramComm:
            SetOnWord(value, "ENABLE", r.programCmd, 1);
            break;
        case InfoKey::ProgramParam:
            r.programParam = WordCode(value, {{"BYTE", 0}, {"WORD", 1}, {"PAGE", 4}}, 0xFF);
            break;
        case InfoKey::BlockSetComm:
            SetOnWord(value, "ENABLE", r.blockSetCmd, 1);
            break;
        case InfoKey::BlockInfo:
            ReadBlockInfoBlock();
            break;
        case InfoKey::BootReadComm:
            SetOnWord(value, "ENABLE", r.bootReadCmd, 1);
            break;
        case InfoKey::BootReadParam:
            r.bootReadParam = ReadParamCode(value);
            break;
        case InfoKey::BootDownloadMenuComm:
            SetOnWord(value, "ENABLE", r.bootDownloadMenuCmd, 1);
            break;
        case InfoKey::BootDownloadFile: {
            r.bootDownloadFile = value.empty() ? std::string(CMcuInfo::noneName) : value;
            std::error_code error;
            r.bootFileFound = std::filesystem::is_regular_file(ProgramFile(r.bootDownloadFile), error);
            break;
        }
        case InfoKey::IdComm:
            SetOnWord(value, "ENABLE", r.idCommand, 1);
            break;
        case InfoKey::IdCommCheck:
            SetOnWord(value, "ENABLE", r.idCheckCmd, 1);
            break;
        case InfoKey::IdCodeAddress:
            r.idCodeAddress = HexOrZero(value);
            break;
        case InfoKey::IdCodeType:
            r.idCodeType = EqualNoCase(value, "TYPE2") ? 2 : 1;
            break;
        case InfoKey::IdCodeSize:
            r.idCodeSize = static_cast<std::uint8_t>(HexOrZero(value));
            break;
        case InfoKey::BootAddress:
            ReadRange(value, r.bootStart, r.bootEnd);
            break;
        case InfoKey::ExchangeComm:
            SetOnWord(value, "ENABLE", r.exchangeCmd, 1);
            break;
        case InfoKey::BselOutput: {
            const std::string level(
                TrimBlanksAndEndCr(std::string_view(value).substr(0, value.find('-'))));
            SetOnWord(level, "L", r.bselOutput, 0);
            SetOnWord(level, "H", r.bselOutput, 1);
            break;
        }
        case InfoKey::BlankAreaInfo:
            ReadAreaBlock(r.blankAreas, &r.blankAreaDefined);
            break;
        case InfoKey::ReadAreaInfo:
            ReadAreaBlock(r.readAreas, &r.readAreaDefined);
            break;
        case InfoKey::ProgramAreaInfo:
            ReadAreaBlock(r.programAreas, &r.programAreaDefined);
            break;
        case InfoKey::VerifyAreaInfo:
            ReadAreaBlock(r.verifyAreas, &r.verifyAreaDefined);
            break;
        default:
            break; // "MCU name", "BootDownload Comm." and the block keys
        }
    }

    // How a block stopped. ReadProtectBlock alone evaluates it; the other block readers keep what
    // they got in each case.
    enum class BlockEnd { Closed, EndOfFile, ForeignLine };

    // Hands each line of the block to `apply` until "}", the end of the file, or a line
    // that belongs elsewhere (handed back to the section loop).
    template <typename Apply> BlockEnd ReadBlock(Scope scope, Apply apply) {
        InfoLine line;
        while (lines.Next(line)) {
            // Must be settled before keyTable is indexed, since headers and unknown keys carry -1.
            const bool known = !line.sectionStart && line.code >= 0;
            if (known && keyTable[line.code].scope == Scope::Closer)
                return BlockEnd::Closed;
            if (!known || keyTable[line.code].scope != scope) {
                // Handing the line back lets a block without its "}" end cleanly: a following "VDD
                // output" is still applied by the section loop, and a following section header
                // still stops it. That loop consumes the line whatever it is, so reading always
                // moves on.
                lines.HandBack();
                return BlockEnd::ForeignLine;
            }
            apply(static_cast<InfoKey>(line.code), line.value);
        }
        return BlockEnd::EndOfFile;
    }

    void ReadAreaBlock(std::vector<RomArea>& areas, bool* defined) {
        std::uint32_t romType = 0;
        std::uint32_t powerFlag = 0;
        ReadBlock(Scope::Area, [&](InfoKey key, const std::string& value) {
            if (key == InfoKey::RomType) {
                romType = WordCode(value, {{"NORMAL", 0}, {"OSD1", 4}, {"OSD2", 8}}, 0);
            } else if (key == InfoKey::PowerOnOff) {
                powerFlag = EqualNoCase(value, "Enable") ? 1 : 0;
            } else if (key == InfoKey::RomAddress) {
                RomArea area{romType, 0, 0, powerFlag};
                ReadRange(value, area.start, area.end);
                areas.push_back(area);
                if (defined)
                    *defined = true;
            }
        });
    }

    // A type line starts a fresh entry, and each of the other three lines stores a copy of the
    // entry as it stands. An address followed by a range therefore gives two entries, the second
    // with the address too, and the kind set by a range stays until the next type line.
    void ReadEraseBlock() {
        EraseInfoEntry entry;
        ReadBlock(Scope::Erase, [&](InfoKey key, const std::string& value) {
            switch (key) {
            case InfoKey::EraseType:
                entry = EraseInfoEntry{};
                entry.name = value;
                if (EqualNoCase(value, "All Erase") || EqualNoCase(value, "All Erase(NORMAL)")) {
                    entry.kind = 0;
                } else if (EqualNoCase(value, "All Erase(OSD)")) {
                    entry.kind = 3;
                } else {
                    // Any other name is taken as a block named by its range: "010000-01FFFF" gives
                    // 0x10000 and 0x1FFFF. The width of 6 drops text that follows the digits.
                    entry.kind = 4;
                    ReadRange(value, entry.start, entry.end, 6);
                }
                // Skips the push below, so a type line without address or range lines stores
                // nothing.
                return;
            case InfoKey::EraseAddress:
                entry.address = HexOrZero(value);
                break;
            case InfoKey::EraseRangeAddress:
                ReadRange(value, entry.rangeStart, entry.rangeEnd);
                entry.kind = 1;
                break;
            case InfoKey::AllEraseRange:
                // Keeps the name in front of the dash, not a number; the rest of the value is
                // dropped.
                entry.rangeName =
                    TrimBlanksAndEndCr(std::string_view(value).substr(0, value.find('-')));
                entry.kind = 2;
                break;
            default:
                return;
            }
            record.eraseInfo.push_back(entry);
        });
    }

    // The address line completes and stores an entry, so it has to follow its type line. A second
    // address under the same type stores another entry with the same name and range.
    void ReadBlockInfoBlock() {
        BlockInfoEntry entry;
        ReadBlock(Scope::BlockInfo, [&](InfoKey key, const std::string& value) {
            if (key == InfoKey::BlockType) {
                entry = BlockInfoEntry{};
                entry.name = value;
                ReadRange(value, entry.start, entry.end, 6);
            } else if (key == InfoKey::BlockAddress) {
                entry.address = HexOrZero(value);
                record.blockInfo.push_back(entry);
            }
        });
    }

    // Closed by "}": true when it holds protect bits. Cut short by a foreign line: false. A
    // file that ends inside the block counts as complete.
    bool ReadProtectBlock() {
        // Keeps the latest area line; every bit line below it makes an entry of its own with that
        // name and range.
        ProtectBitEntry area;
        bool anyBit = false;
        const BlockEnd end = ReadBlock(Scope::Protect, [&](InfoKey key, const std::string& value) {
            if (key == InfoKey::ProtectArea) {
                area.area = value;
                ReadRange(value, area.start, area.end, 6);
            } else if (key == InfoKey::ProtectBit) {
                const std::uint32_t bit = HexOrZero(value);
                ProtectBitEntry entry = area;
                entry.bit = static_cast<std::uint16_t>(bit);
                record.protectBits.push_back(entry);
                // The mask gathers the zero bits of all entries: starting from 0xFF, the bits 0xFE
                // and 0xFD leave 0xFC. Only the low eight bits take part, while the entry keeps
                // sixteen.
                record.protectBitMask &= static_cast<std::uint8_t>(bit);
                anyBit = true;
            }
        });
        // Entries stored before a foreign line stay in the record, so protectInfoValid, not the
        // length of the list, tells whether they count.
        return end == BlockEnd::EndOfFile || (end == BlockEnd::Closed && anyBit);
    }

    // One map for each record: a repeated file or address line replaces the earlier one.
    void ReadMapBlock() {
        ReadBlock(Scope::Map, [&](InfoKey key, const std::string& value) {
            if (key == InfoKey::MappingFile)
                record.mappingFile = value;
            else if (key == InfoKey::MapAddress)
                ReadRange(value, record.mapStart, record.mapEnd);
        });
    }

    CMcuInfo& record;
    // Shared by the section loop and all block readers; its position in the file is what they pass
    // to each other.
    CInfoLines& lines;
    bool model1M;
};

} // namespace

// The index found is the InfoKey value, which is why the table must keep the order of the enum.
// The whole text must match apart from case, so callers trim it first.
int CMcuInfo::LookupKey(const std::string& text) {
    for (std::size_t i = 0; i < std::size(keyTable); ++i)
        if (EqualNoCase(text, keyTable[i].text))
            return static_cast<int>(i);
    return -1;
}

bool CMcuInfo::ParseInfoFile(const std::string& fileName, const std::string& deviceName,
                             bool model1M) {
    CInfoLines lines;
    if (!lines.Open(ProgramFile(fileName)))
        return false;
    InfoLine line;
    bool found = false;
    while (!found && lines.Next(line))
        found =
            line.code == static_cast<int>(InfoKey::McuName) && EqualNoCase(line.value, deviceName);
    if (!found)
        return false;
    eraseCmd = false;
    readCmd = false;
    programCmd = false;
    blockSetCmd = false;
    CInfoReader(*this, lines, model1M).ReadSection();
    fromInfoFile = true;
    return true;
}

} // namespace qtx
