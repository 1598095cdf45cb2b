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
enum class Scope { top, area, protect, map, erase, blockInfo, closer };

struct KeyDefinition {
    std::string_view text;
    Scope scope;
};

// Indexed by InfoKey.
constexpr KeyDefinition keyTable[] = {
    {"MCU name", Scope::top},
    {"OTP address", Scope::top},
    {"Flash address", Scope::top},
    {"Rom Info{", Scope::top},
    {"Rom type", Scope::area},
    {"Rom address", Scope::area},
    {"Power On/Off", Scope::area},
    {"Offset address", Scope::top},
    {"VDD output", Scope::top},
    {"VDD input", Scope::top},
    {"Comm. algorithm", Scope::top},
    {"Clock timing", Scope::top},
    {"Lock type", Scope::top},
    {"Default Lock type", Scope::top},
    {"Data type", Scope::top},
    {"Macro entry ctrl", Scope::top},
    {"4bit read protect", Scope::top},
    {"Protect bit write", Scope::top},
    {"Read Protect Add.", Scope::top},
    {"Read Protect bit", Scope::top},
    {"OTPROM Optimization Mode", Scope::top},
    {"1Byte Mode Alg.", Scope::top},
    {"4Byte Mode Alg.", Scope::top},
    {"8Byte Mode Alg.", Scope::top},
    {"OTPROM Protect Type", Scope::top},
    {"OTPROM Protect Info{", Scope::top},
    {"OTPROM Protect Bit", Scope::protect},
    {"OTPROM Protect Area", Scope::protect},
    {"4bit Checksum Read", Scope::top},
    {"4bit Checksum Write", Scope::top},
    {"4bit Checksum Add.", Scope::top},
    {"Map Info{", Scope::top},
    {"Mapping file", Scope::map},
    {"Map Address", Scope::map},
    {"Log Index Mode", Scope::top},
    {"Erase Comm.", Scope::top},
    {"Erase Info{", Scope::top},
    {"Erase type", Scope::erase},
    {"Erase address", Scope::erase},
    {"Erase range addr.", Scope::erase},
    {"All Erase range", Scope::erase},
    {"Read Comm.", Scope::top},
    {"Read param.", Scope::top},
    {"Program Comm.", Scope::top},
    {"Program param.", Scope::top},
    {"BlockSet Comm.", Scope::top},
    {"Block Info{", Scope::top},
    {"Block type", Scope::blockInfo},
    {"Block address", Scope::blockInfo},
    {"BootRead Comm.", Scope::top},
    {"BootRead param.", Scope::top},
    {"BootDownload Comm.", Scope::top},
    {"BootDownload Menu Comm.", Scope::top},
    {"BootDownload file", Scope::top},
    {"ID Comm.", Scope::top},
    {"ID Comm. check", Scope::top},
    {"ID code address", Scope::top},
    {"ID code type", Scope::top},
    {"ID code size", Scope::top},
    {"BOOT address", Scope::top},
    {"Exchang Comm", Scope::top},
    {"BSEL output", Scope::top},
    {"Blank Area Info{", Scope::top},
    {"Read Area Info{", Scope::top},
    {"Program Area Info{", Scope::top},
    {"Verify Area Info{", Scope::top},
    {"}", Scope::closer},
};
static_assert(std::size(keyTable) == static_cast<std::size_t>(InfoKey::blockEnd) + 1);

constexpr std::string_view sectionHeader = "[MCU Info]";
// Longer lines are no key lines of this format; they are skipped whole instead of being cut
// into pieces that could read as keys.
constexpr std::size_t maxLineLength = 1024;

// Lines of a file saved twice as CR LF end in CR CR LF: CRs at the end go with the blanks.
std::string_view TrimBlanksAndEndCr(std::string_view text) {
    return Trim(TrimEnd(text, " \t\r"));
}

// "s-e": both sides read as hexadecimal, each cut to its first `width` characters when a
// width is given.
void ReadRange(std::string_view value, std::uint32_t& start, std::uint32_t& end,
               std::size_t width = std::string_view::npos) {
    const std::size_t dash = value.find('-');
    std::string_view first = TrimBlanksAndEndCr(value.substr(0, dash));
    std::string_view second = dash == std::string_view::npos
                                  ? std::string_view()
                                  : TrimBlanksAndEndCr(value.substr(dash + 1));
    start = HexOrZero(first.substr(0, width));
    end = HexOrZero(second.substr(0, width));
}

// One meaningful line: a key with its value, or a key alone (block openers, "}").
struct InfoLine {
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
            if (trimmed.empty() || raw.front() == '/')
                continue;
            line = Parse(trimmed);
            return true;
        }
        return false;
    }

    void HandBack() { text.HandBack(); }

private:
    static InfoLine Parse(std::string_view text) {
        InfoLine line;
        if (EqualNoCase(text, sectionHeader)) {
            line.sectionStart = true;
            return line;
        }
        const std::size_t equals = text.find('=');
        line.key = TrimBlanksAndEndCr(text.substr(0, equals));
        if (equals != std::string_view::npos)
            line.value = TrimBlanksAndEndCr(text.substr(equals + 1));
        line.code = CMcuInfo::LookupKey(line.key);
        return line;
    }

    CTextLines text{maxLineLength};
    std::string raw; // reused for every line
};

// Sets member to `to` when the value is the word (any case); other words leave it alone.
template <typename Member, typename Value>
void SetOnWord(const std::string& value, std::string_view word, Member& member, Value to) {
    if (EqualNoCase(value, word))
        member = static_cast<Member>(to);
}

// Index of the value among the words, or `otherwise`.
std::uint8_t WordCode(const std::string& value,
                      std::initializer_list<std::pair<std::string_view, std::uint8_t>> words,
                      std::uint8_t otherwise) {
    for (const auto& [word, code] : words)
        if (EqualNoCase(value, word))
            return code;
    return otherwise;
}

std::uint8_t ReadParamCode(const std::string& value) {
    return WordCode(value, {{"BYTE", 0}, {"WORD", 1}, {"4BYTE", 2}, {"8BYTE", 3}, {"PAGE", 4}},
                    0xFF);
}

// Reads one section body into the record.
class CInfoReader {
public:
    CInfoReader(CMcuInfo& record, CInfoLines& lines, bool model1M)
        : record(record), lines(lines), model1M(model1M) {}

    void ReadSection() {
        InfoLine line;
        while (lines.Next(line)) {
            if (line.sectionStart)
                return;
            if (line.code >= 0 && keyTable[line.code].scope == Scope::top)
                ApplyTopKey(static_cast<InfoKey>(line.code), line.value);
        }
    }

private:
    void ApplyTopKey(InfoKey key, const std::string& value) {
        CMcuInfo& r = record;
        switch (key) {
        case InfoKey::otpAddress:
        case InfoKey::flashAddress:
            ReadRange(value, r.startAddress, r.endAddress);
            break;
        case InfoKey::romInfo:
            ReadAreaBlock(r.romAreas, nullptr);
            break;
        case InfoKey::offsetAddress:
            r.offsetAddress = HexOrZero(value);
            break;
        case InfoKey::vddOutput:
            r.vddOutput = static_cast<std::uint8_t>(DecimalOrZero(value));
            break;
        case InfoKey::vddInput:
            SetOnWord(value, "ENABLE", r.vddInput, 1);
            break;
        case InfoKey::commAlgorithm:
            r.commAlgorithm = static_cast<std::uint8_t>(HexOrZero(value));
            break;
        case InfoKey::clockTiming:
            if (EqualNoCase(value, "High") || EqualNoCase(value, "Low")) {
                r.clockSelectable = 0;
                r.clockFixed = 1;
                r.clockTiming = EqualNoCase(value, "Low") ? 1 : 0;
            }
            SetOnWord(value, "Select", r.clockSelectable, 1);
            break;
        case InfoKey::lockType:
            SetOnWord(value, "ENABLE", r.lockTypeSelectable, 1);
            break;
        case InfoKey::defaultLockType:
            SetOnWord(value, "UNLOCK", r.defaultUnlock, 1);
            break;
        case InfoKey::dataType: {
            const std::uint32_t mask = HexOrZero(value);
            r.dataType = mask == 0x1FF ? 0 : mask == 0x3FF ? 1 : mask == 0xFFFF ? 3 : 2;
            break;
        }
        case InfoKey::macroEntryCtrl:
            SetOnWord(value, "DISABLE", r.macroEntryDisabled, 1);
            break;
        case InfoKey::readProtect4bit:
            SetOnWord(value, "ENABLE", r.readProtect4bit, 1);
            break;
        case InfoKey::protectBitWrite:
            SetOnWord(value, "ENABLE", r.protectBitWrite, 1);
            break;
        case InfoKey::readProtectAddress:
            r.readProtectAddress = HexOrZero(value);
            break;
        case InfoKey::readProtectBit:
            r.readProtectBit = static_cast<std::uint16_t>(HexOrZero(value));
            break;
        case InfoKey::optimizationMode:
            r.optimizationMode = WordCode(value, {{"4BYTE", 4}, {"8BYTE", 8}}, 0);
            break;
        case InfoKey::algorithm1Byte:
            r.algorithm1Byte = static_cast<std::uint8_t>(HexOrZero(value));
            break;
        case InfoKey::algorithm4Byte:
            r.algorithm4Byte = static_cast<std::uint8_t>(HexOrZero(value));
            break;
        case InfoKey::algorithm8Byte:
            r.algorithm8Byte = static_cast<std::uint8_t>(HexOrZero(value));
            break;
        case InfoKey::protectType:
            r.protectMode = WordCode(value, {{"ALL_MODE", 1}, {"BLOCK_MODE", 2}}, 0);
            break;
        case InfoKey::protectInfo:
            r.protectInfoValid = ReadProtectBlock() ? 1 : 0;
            break;
        case InfoKey::checksumRead4bit:
            SetOnWord(value, "ENABLE", r.checksumRead4bit, 1);
            break;
        case InfoKey::checksumWrite4bit:
            SetOnWord(value, "ENABLE", r.checksumWrite4bit, 1);
            break;
        case InfoKey::checksumAddress4bit:
            r.checksumAddress4bit = HexOrZero(value);
            break;
        case InfoKey::mapInfo:
            r.mapKind = model1M ? 3 : 1;
            ReadMapBlock();
            break;
        case InfoKey::logIndexMode:
            SetOnWord(value, "ENABLE", r.logIndexMode, 1);
            break;
        case InfoKey::eraseComm:
            SetOnWord(value, "ENABLE", r.eraseCmd, 1);
            break;
        case InfoKey::eraseInfo:
            ReadEraseBlock();
            break;
        case InfoKey::readComm:
            SetOnWord(value, "ENABLE", r.readCmd, 1);
            break;
        case InfoKey::readParam:
            r.readParam = ReadParamCode(value);
            break;
        case InfoKey::programComm:
            SetOnWord(value, "ENABLE", r.programCmd, 1);
            break;
        case InfoKey::programParam:
            r.programParam = WordCode(value, {{"BYTE", 0}, {"WORD", 1}, {"PAGE", 4}}, 0xFF);
            break;
        case InfoKey::blockSetComm:
            SetOnWord(value, "ENABLE", r.blockSetCmd, 1);
            break;
        case InfoKey::blockInfo:
            ReadBlockInfoBlock();
            break;
        case InfoKey::bootReadComm:
            SetOnWord(value, "ENABLE", r.bootReadCmd, 1);
            break;
        case InfoKey::bootReadParam:
            r.bootReadParam = ReadParamCode(value);
            break;
        case InfoKey::bootDownloadMenuComm:
            SetOnWord(value, "ENABLE", r.bootDownloadMenuCmd, 1);
            break;
        case InfoKey::bootDownloadFile: {
            r.bootDownloadFile = value.empty() ? std::string(CMcuInfo::noneName) : value;
            std::error_code error;
            r.bootFileFound =
                std::filesystem::is_regular_file(ProgramFile(r.bootDownloadFile), error) ? 1 : 0;
            break;
        }
        case InfoKey::idComm:
            SetOnWord(value, "ENABLE", r.idCommand, 1);
            break;
        case InfoKey::idCommCheck:
            SetOnWord(value, "ENABLE", r.idCheckCmd, 1);
            break;
        case InfoKey::idCodeAddress:
            r.idCodeAddress = HexOrZero(value);
            break;
        case InfoKey::idCodeType:
            r.idCodeType = EqualNoCase(value, "TYPE2") ? 2 : 1;
            break;
        case InfoKey::idCodeSize:
            r.idCodeSize = static_cast<std::uint8_t>(HexOrZero(value));
            break;
        case InfoKey::bootAddress:
            ReadRange(value, r.bootStart, r.bootEnd);
            break;
        case InfoKey::exchangeComm:
            SetOnWord(value, "ENABLE", r.exchangeCmd, 1);
            break;
        case InfoKey::bselOutput: {
            const std::string level(
                TrimBlanksAndEndCr(std::string_view(value).substr(0, value.find('-'))));
            SetOnWord(level, "L", r.bselOutput, 0);
            SetOnWord(level, "H", r.bselOutput, 1);
            break;
        }
        case InfoKey::blankAreaInfo:
            ReadAreaBlock(r.blankAreas, &r.blankAreaDefined);
            break;
        case InfoKey::readAreaInfo:
            ReadAreaBlock(r.readAreas, &r.readAreaDefined);
            break;
        case InfoKey::programAreaInfo:
            ReadAreaBlock(r.programAreas, &r.programAreaDefined);
            break;
        case InfoKey::verifyAreaInfo:
            ReadAreaBlock(r.verifyAreas, &r.verifyAreaDefined);
            break;
        default:
            break; // "MCU name", "BootDownload Comm." and the block keys
        }
    }

    enum class BlockEnd { closed, endOfFile, foreignLine };

    // Hands each line of the block to `apply` until "}", the end of the file, or a line
    // that belongs elsewhere (handed back to the section loop).
    template <typename Apply> BlockEnd ReadBlock(Scope scope, Apply apply) {
        InfoLine line;
        while (lines.Next(line)) {
            const bool known = !line.sectionStart && line.code >= 0;
            if (known && keyTable[line.code].scope == Scope::closer)
                return BlockEnd::closed;
            if (!known || keyTable[line.code].scope != scope) {
                lines.HandBack();
                return BlockEnd::foreignLine;
            }
            apply(static_cast<InfoKey>(line.code), line.value);
        }
        return BlockEnd::endOfFile;
    }

    void ReadAreaBlock(std::vector<RomArea>& areas, std::int32_t* defined) {
        std::uint32_t romType = 0;
        std::uint32_t powerFlag = 0;
        ReadBlock(Scope::area, [&](InfoKey key, const std::string& value) {
            if (key == InfoKey::romType) {
                romType = WordCode(value, {{"NORMAL", 0}, {"OSD1", 4}, {"OSD2", 8}}, 0);
            } else if (key == InfoKey::powerOnOff) {
                powerFlag = EqualNoCase(value, "Enable") ? 1 : 0;
            } else if (key == InfoKey::romAddress) {
                RomArea area{romType, 0, 0, powerFlag};
                ReadRange(value, area.start, area.end);
                areas.push_back(area);
                if (defined)
                    *defined = 1;
            }
        });
    }

    void ReadEraseBlock() {
        EraseInfoEntry entry;
        ReadBlock(Scope::erase, [&](InfoKey key, const std::string& value) {
            switch (key) {
            case InfoKey::eraseType:
                entry = EraseInfoEntry{};
                entry.name = value;
                if (EqualNoCase(value, "All Erase") || EqualNoCase(value, "All Erase(NORMAL)")) {
                    entry.kind = 0;
                } else if (EqualNoCase(value, "All Erase(OSD)")) {
                    entry.kind = 3;
                } else {
                    entry.kind = 4;
                    ReadRange(value, entry.start, entry.end, 6);
                }
                return;
            case InfoKey::eraseAddress:
                entry.address = HexOrZero(value);
                break;
            case InfoKey::eraseRangeAddress:
                ReadRange(value, entry.rangeStart, entry.rangeEnd);
                entry.kind = 1;
                break;
            case InfoKey::allEraseRange:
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

    void ReadBlockInfoBlock() {
        BlockInfoEntry entry;
        ReadBlock(Scope::blockInfo, [&](InfoKey key, const std::string& value) {
            if (key == InfoKey::blockType) {
                entry = BlockInfoEntry{};
                entry.name = value;
                ReadRange(value, entry.start, entry.end, 6);
            } else if (key == InfoKey::blockAddress) {
                entry.address = HexOrZero(value);
                record.blockInfo.push_back(entry);
            }
        });
    }

    // Closed by "}": true when it holds protect bits. Cut short by a foreign line: false. A
    // file that ends inside the block counts as complete.
    bool ReadProtectBlock() {
        ProtectBitEntry area;
        bool anyBit = false;
        const BlockEnd end = ReadBlock(Scope::protect, [&](InfoKey key, const std::string& value) {
            if (key == InfoKey::protectArea) {
                area.area = value;
                ReadRange(value, area.start, area.end, 6);
            } else if (key == InfoKey::protectBit) {
                const std::uint32_t bit = HexOrZero(value);
                ProtectBitEntry entry = area;
                entry.bit = static_cast<std::uint16_t>(bit);
                record.protectBits.push_back(entry);
                record.protectBitMask &= static_cast<std::uint8_t>(bit);
                anyBit = true;
            }
        });
        return end == BlockEnd::endOfFile || (end == BlockEnd::closed && anyBit);
    }

    void ReadMapBlock() {
        ReadBlock(Scope::map, [&](InfoKey key, const std::string& value) {
            if (key == InfoKey::mappingFile)
                record.mappingFile = value;
            else if (key == InfoKey::mapAddress)
                ReadRange(value, record.mapStart, record.mapEnd);
        });
    }

    CMcuInfo& record;
    CInfoLines& lines;
    bool model1M;
};

} // namespace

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
            line.code == static_cast<int>(InfoKey::mcuName) && EqualNoCase(line.value, deviceName);
    if (!found)
        return false;
    eraseCmd = 0;
    readCmd = 0;
    programCmd = 0;
    blockSetCmd = 0;
    CInfoReader(*this, lines, model1M).ReadSection();
    fromInfoFile = 1;
    return true;
}

} // namespace qtx
