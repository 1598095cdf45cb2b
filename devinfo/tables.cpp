// The unit and device table readers and the choice of unit and device from the box's answer.
#include "devinfo/tables.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string_view>

#include "devinfo/mcuinfo.h"
#include "platform/system.h"
#include "platform/text.h"
#include "platform/textfile.h"
#include "platform/userport.h"

namespace qtx {
namespace {

constexpr const char* notFoundText = "MCU is not found in a table or data is unjust.";
constexpr std::uint8_t unitOnly = 0xFF; // as device number: look up the unit alone
// Far beyond any table line; a longer one is no entry and is passed over whole.
constexpr std::size_t kTableLineLimit = 256 * 1024;

void ShowError(const std::string& text) {
    UserPort().ShowMessage(text, "Error:", MessageIcon::Error, MessageButtons::Ok);
}

// Comma-separated fields, each without blanks around.
std::vector<std::string> SplitFields(std::string_view rest) {
    std::vector<std::string> fields;
    for (std::string_view field : Split(rest, ','))
        fields.emplace_back(Trim(field));
    return fields;
}

// The fields after a line's kind character.
std::vector<std::string> Fields(std::string_view line) {
    return line.empty() ? std::vector<std::string>() : SplitFields(line.substr(1));
}

std::uint8_t Low8(std::uint32_t value) {
    return static_cast<std::uint8_t>(value & 0xFF);
}

// Numbers count from 1, so number 3 is fields[2]; 0 or a number past the end gives the shared
// empty string. The reference may point into fields and is valid only while that vector stays
// unchanged.
const std::string& FieldOrEmpty(const std::vector<std::string>& fields, std::size_t number) {
    static const std::string empty;
    return number >= 1 && number <= fields.size() ? fields[number - 1] : empty;
}

char Kind(const std::string& line) {
    return line.empty() ? '\0' : line[0];
}

std::filesystem::path TableFile(bool model1M, const char* qtxI, const char* qtx1M) {
    return ProgramFile(model1M ? qtx1M : qtxI);
}

// Positions the unit table after the header of the unit and returns the unit's name.
bool FindUnit(CTextLines& lines, std::uint8_t unitNo, std::string& unitName) {
    std::string line;
    while (lines.Next(line)) {
        if (Kind(line) != '#')
            continue;
        std::vector<std::string> fields = Fields(line);
        if (Low8(HexOrZero(FieldOrEmpty(fields, 1))) == unitNo) {
            unitName = FieldOrEmpty(fields, 2);
            return true;
        }
    }
    return false;
}

// The same, noting the unit in the record.
bool FindUnit(CTextLines& lines, std::uint8_t unitNo, CMcuInfo& record) {
    std::string unitName;
    if (!FindUnit(lines, unitNo, unitName))
        return false;
    record.unitNo = unitNo;
    record.unitName = unitName;
    record.unitFound = true;
    return true;
}

// The reading of one device's lines for one lookup.
class CUnitTableReader {
public:
    // Expects lines to stand just behind the unit's header. The methods share that one position,
    // and LoadDevice has to fill the record before the later reads use its addresses and
    // areaMapKey.
    CUnitTableReader(CTextLines& lines, CMcuInfo& record, bool model1M)
        : lines(lines), record(record), model1M(model1M) {}

    // Within the unit's section, the fields of the device's line.
    bool FindDevice(std::uint8_t deviceNo, std::vector<std::string>& fields) {
        std::string line;
        while (lines.Next(line)) {
            // The next unit's header ends the section, so a device of the same number in another
            // unit is not taken.
            if (Kind(line) == '#')
                return false;
            if (Kind(line) != '*')
                continue;
            fields = Fields(line);
            if (Low8(HexOrZero(FieldOrEmpty(fields, 1))) == deviceNo)
                return true;
        }
        return false;
    }

    // The third field chooses the source: "{abc}" names the information file abc, which goes to
    // ParseInfoFile, and anything else is the start address of a device described on the line
    // itself. A filled field 2 guarantees that fields[0] and fields[1] exist.
    bool LoadDevice(const std::vector<std::string>& fields) {
        if (FieldOrEmpty(fields, 2).empty())
            return false;
        record.deviceNo = Low8(HexOrZero(fields[0]));
        record.deviceName = fields[1];
        const std::string& third = FieldOrEmpty(fields, 3);
        if (!third.empty() && third.front() == '{') {
            std::string fileName = third.size() >= 2 ? third.substr(1, third.size() - 2) : "";
            return !fileName.empty() && record.ParseInfoFile(fileName, record.deviceName, model1M);
        }
        return LoadInlineDevice(fields);
    }

    // "@" lines up to the first line of another reader's kind, which is handed back.
    void ReadEraseAreas(std::vector<EraseArea>& areas) {
        // Starts at 0 for each run and is carried from line to line, so an "All Erase" line takes
        // over the value of the range line before it.
        std::uint32_t extra = 0;
        ReadRun('@', "#%&*", [&](const std::vector<std::string>& fields) {
            areas.push_back(EraseAreaOf(fields, extra));
        });
    }

    void ReadBlockTable() {
        ReadRun('%', "#&*@", [&](const std::vector<std::string>& fields) {
            record.blockTable.push_back(
                {HexOrZero(FieldOrEmpty(fields, 1)), HexOrZero(FieldOrEmpty(fields, 2)),
                 HexOrZero(FieldOrEmpty(fields, 3)), HexOrZero(FieldOrEmpty(fields, 4))});
        });
    }

    // The next "&" or "[" line of the device's key within the unit's section.
    bool ReadAreaMap(std::optional<AreaMap>& slot) {
        // The slot holds a map from here on, even if the search fails or a "[" line puts its data
        // into the record instead.
        slot.emplace();
        std::string line;
        while (lines.Next(line)) {
            char kind = Kind(line);
            if (kind == '#')
                return false;
            // Lines of other devices in the unit are passed over as well: the key, not the
            // position, ties a map to its device.
            if (kind != '&' && kind != '[')
                continue;
            std::vector<std::string> fields = Fields(line);
            if (HexOrZero(FieldOrEmpty(fields, 1)) != record.areaMapKey)
                continue;
            if (kind == '&')
                return ReadMapLine(fields, *slot);
            return ReadAreaInformation();
        }
        return false;
    }

private:
    // The fields of each line of one kind, skipping other lines, up to a line of one of the
    // stop kinds, which is handed back.
    template <typename Handle> void ReadRun(char kind, std::string_view stopKinds, Handle handle) {
        std::string line;
        while (lines.Next(line)) {
            // Handing the stop line back lets the next reader see it; otherwise the "%" line that
            // ends the erase areas would be lost to the block table.
            if (!line.empty() && stopKinds.find(line[0]) != std::string_view::npos) {
                lines.HandBack();
                return;
            }
            if (Kind(line) == kind)
                handle(Fields(line));
        }
    }

    bool LoadInlineDevice(const std::vector<std::string>& fields) {
        // Fields 3 to 10 must be filled, which makes the direct accesses up to fields[9] below
        // valid.
        for (std::size_t number = 3; number <= 10; ++number)
            if (FieldOrEmpty(fields, number).empty())
                return false;
        const std::string& attributes = fields[8];
        if (attributes.size() != 16)
            return false;
        record.startAddress = HexOrZero(fields[2]);
        record.endAddress = HexOrZero(fields[3]);
        record.offsetAddress = HexOrZero(fields[4]);
        record.vddOutput = Low8(DecimalOrZero(fields[5]));
        record.commAlgorithm = Low8(HexOrZero(fields[6]));
        record.dataType = Low8(HexOrZero(fields[7]));
        ApplyAttributeString(attributes);
        record.areaMapKey = HexOrZero(fields[9]);
        ApplyIdAndBootFields(fields);
        return true;
    }

    void ApplyAttributeString(const std::string& text) {
        auto hex = [&](std::size_t index) {
            return Low8(HexOrZero(std::string_view(text).substr(index, 1)));
        };
        // A digit position counts the character's distance from "0", whatever it is.
        auto digit = [&](std::size_t index) {
            return static_cast<std::uint8_t>(text[index] - '0');
        };
        std::uint8_t c15 = hex(15), c14 = hex(14), c5 = hex(5), c4 = hex(4), c1 = hex(1),
                     c0 = hex(0);
        record.eraseCmd = (c15 & 1) != 0;
        record.eraseOption1 = c15 & 2;
        record.eraseOption2 = c15 & 4;
        record.blockTableMode = c15 & 8;
        record.blockSetCmd = (c14 & 1) != 0;
        record.stopOnEraseError = c14 & 2;
        record.prepareArea = c14 & 4;
        record.exchangeCmd = digit(13);
        record.vddInput = digit(12);
        record.bootReadCmd = digit(11);
        record.bootDownloadCmd = digit(10);
        record.batchMacro = digit(9);
        record.bootProgramCmd = digit(8);
        record.clockSelectable = digit(7);
        record.lockTypeSelectable = digit(6);
        record.lockTypeHigh = c5 & 1;
        record.passwordAttr = c5 & 2;
        record.hexFormat = c5 >> 2;
        record.idFileAllowed = (c4 & 1) != 0;
        record.idWidthClass = (c4 & 6) ? 2 : 0;
        record.readProtect4bit = (c4 & 8) != 0;
        record.stepControl = digit(3);
        record.writeUnit = digit(2);
        record.idCodeType = c1 & 3;
        record.idRequired = (c1 & 4) != 0;
        record.idAreaCheckOption = (c1 & 8) != 0;
        record.bselOutput = c0 & 1;
        record.extendedAddress = (c0 & 2) != 0;
        record.bigEndian = (c0 & 4) != 0;
        record.voltageOption = (c0 & 8) != 0;
    }

    void ApplyIdAndBootFields(const std::vector<std::string>& fields) {
        if (fields.size() == 10) {
            record.idCommand = 0;
            record.idCleared = true;
            record.bootFileInlineValid = false;
            return;
        }
        record.idCommand = 1;
        record.idCleared = false;
        const std::string& address = FieldOrEmpty(fields, 11);
        const std::string& size = FieldOrEmpty(fields, 12);
        if (address.empty()) {
            record.idCommand = 0;
            record.idCleared = true;
        } else {
            record.idCodeAddress = HexOrZero(address);
        }
        if (size.empty()) {
            record.idCommand = 0;
            record.idCleared = true;
        } else {
            record.idCodeSize = Low8(HexOrZero(size));
        }
        if (fields.size() >= 13) {
            const std::string& bootFile = fields[12];
            std::error_code ignored;
            bool found = !bootFile.empty() &&
                         std::filesystem::is_regular_file(ProgramFile(bootFile), ignored);
            record.bootFileInlineValid = found;
            record.bootFileInline = found ? bootFile : std::string();
        }
    }

    // An "@" line; extra is what the last range line of the reading left.
    EraseArea EraseAreaOf(const std::vector<std::string>& fields, std::uint32_t& extra) {
        static const std::string allErase = "All Erase";
        EraseArea area;
        std::uint32_t code = HexOrZero(FieldOrEmpty(fields, 1));
        if (FieldOrEmpty(fields, 2) == allErase) {
            area.code = ~code;
            area.rangeText = allErase;
            // The long form is code, "All Erase", name, start, end. The short one covers the whole
            // device range, which is why the record's addresses must be loaded first.
            if (fields.size() >= 5) {
                area.label = allErase + " " + fields[2];
                area.start = HexOrZero(fields[3]);
                area.end = HexOrZero(fields[4]);
            } else {
                area.label = allErase;
                area.start = record.startAddress;
                area.end = record.endAddress;
            }
            area.extra = extra;
            return area;
        }
        area.code = code;
        area.start = HexOrZero(FieldOrEmpty(fields, 2));
        area.end = HexOrZero(FieldOrEmpty(fields, 3));
        // Without a fourth field the end address serves; either way the value is kept for a later
        // "All Erase" line of this run.
        area.extra = fields.size() >= 4 ? HexOrZero(fields[3]) : area.end;
        extra = area.extra;
        // Two 32-bit numbers take at most eight digits each, so the text has at most 21
        // characters. Start 0 and end 1FFF give "000000H - 001FFFH".
        char text[32];
        std::snprintf(text, sizeof text, "%06XH - %06XH", area.start, area.end);
        area.label = area.rangeText = text;
        return area;
    }

    // Field 1 is the key ReadAreaMap has matched; the seven after it must be filled. The erase
    // areas behind the line belong to the map, and reading them stops at the next "&" line, where
    // a second ReadAreaMap call can continue.
    bool ReadMapLine(const std::vector<std::string>& fields, AreaMap& map) {
        for (std::size_t number = 2; number <= 8; ++number)
            if (FieldOrEmpty(fields, number).empty())
                return false;
        map.name = fields[1];
        map.start = HexOrZero(fields[2]);
        map.end = HexOrZero(fields[3]);
        map.offset = HexOrZero(fields[4]);
        map.vdd = Low8(DecimalOrZero(fields[5]));
        map.commAlgorithm = Low8(HexOrZero(fields[6]));
        map.dataType = Low8(HexOrZero(fields[7]));
        map.extraOffset = 0;
        map.clockTiming = 0;
        ReadEraseAreas(map.eraseAreas);
        return true;
    }

    bool ReadAreaInformation() {
        record.blockAAreaLoaded = ReadAreaBlock("BLOCK_A", record.blockAArea, true);
        if (ReadAreaBlock("BOOT", record.bootArea, false) &&
            ReadAreaBlock("NORMAL", record.normalArea, false)) {
            record.areaInfoLoaded = true;
            return true;
        }
        return false;
    }

    // One "P INFO{" ... "}" block. An optional block that is absent hands its first line
    // back. A unit header inside a block means the block was never closed.
    bool ReadAreaBlock(const std::string& prefix, AreaInfo& info, bool optional) {
        info = AreaInfo();
        std::string line;
        do {
            if (!lines.Next(line))
                return false;
        } while (Trim(line).empty());
        if (!EqualNoCase(line, prefix + " INFO{")) {
            if (optional)
                lines.HandBack();
            return false;
        }
        while (lines.Next(line)) {
            if (Trim(line).empty())
                continue;
            if (line == "}")
                return true;
            if (Kind(line) == '#')
                return false;
            // A line without "=" becomes a key with an empty value, since substr with npos takes
            // the whole line. A line that starts with "=" has no key and fails the block.
            std::size_t equals = line.find('=');
            std::string_view key = Trim(std::string_view(line).substr(0, equals));
            if (key.empty())
                return false;
            std::string_view value = equals == std::string::npos
                                         ? std::string_view()
                                         : Trim(std::string_view(line).substr(equals + 1));
            ApplyAreaKey(prefix, key, value, info);
        }
        return false;
    }

    // Keys carry the block's prefix, as in "BOOT ADDR". A key that matches none of them is ignored
    // and does not fail the block.
    static void ApplyAreaKey(const std::string& prefix, std::string_view key,
                             std::string_view value, AreaInfo& info) {
        auto range = [](std::string_view text, std::uint32_t& start, std::uint32_t& end) {
            std::size_t dash = text.find('-');
            start = HexOrZero(text.substr(0, dash));
            end = dash == std::string_view::npos ? 0 : HexOrZero(text.substr(dash + 1));
        };
        if (EqualNoCase(key, prefix + " ADDR")) {
            range(value, info.start, info.end);
            // The index range follows the address range unless it is given. 0 counts as not set,
            // so nonzero values from an earlier INDEX ADDR line are kept, and a later such line
            // replaces the copy.
            if (info.indexStart == 0)
                info.indexStart = info.start;
            if (info.indexEnd == 0)
                info.indexEnd = info.end;
        } else if (EqualNoCase(key, prefix + " INDEX ADDR")) {
            range(value, info.indexStart, info.indexEnd);
        } else if (EqualNoCase(key, prefix + " OFFSET ADDR")) {
            info.offset = HexOrZero(value.substr(0, value.find('-')));
        } else if (EqualNoCase(key, prefix + " BLOCK ADDR")) {
            std::size_t comma = value.find(',');
            EraseArea block;
            // Blocks are numbered from 0 in the order of their lines. "0-3FF,400" gives start 0,
            // end 3FF and extra 400, all hexadecimal.
            block.code = static_cast<std::uint32_t>(info.blocks.size());
            range(value.substr(0, comma), block.start, block.end);
            block.extra = comma == std::string_view::npos ? 0 : HexOrZero(value.substr(comma + 1));
            info.blocks.push_back(block);
        } else if (EqualNoCase(key, prefix + " FLASH INFO")) {
            std::vector<std::string> parts = SplitFields(value);
            // The first number is decimal, the other two hexadecimal: "10,10,10" gives 10, 16 and
            // 16.
            info.flashInfo[0] = Low8(DecimalOrZero(FieldOrEmpty(parts, 1)));
            info.flashInfo[1] = Low8(HexOrZero(FieldOrEmpty(parts, 2)));
            info.flashInfo[2] = Low8(HexOrZero(FieldOrEmpty(parts, 3)));
        }
    }

    CTextLines& lines;
    CMcuInfo& record;
    bool model1M;
};

// The words are views into line, valid only while its text stands unchanged. TrimStart and kBlanks
// must agree on what a blank is: a leading blank left in place would make end 0, and the loop
// would not move on.
std::vector<std::string_view> Words(std::string_view line) {
    std::vector<std::string_view> words;
    for (line = TrimStart(line); !line.empty(); line = TrimStart(line)) {
        std::size_t end = std::min(line.find_first_of(kBlanks), line.size());
        words.push_back(line.substr(0, end));
        line.remove_prefix(end);
    }
    return words;
}

// RAM size in cells from the programmer information file; 0 when it gives none.
std::uint32_t RamSizeOf(CTextLines& info) {
    std::string line;
    while (info.Next(line)) {
        std::vector<std::string_view> words = Words(line);
        if (!words.empty() && words[0] == "RAM_SIZE")
            return words.size() >= 2 ? HexOrZero(words[1]) : 0;
    }
    return 0;
}

// In the order of the start-up check.
const char* const firmwareFiles[] = {"QTX1_S.HEX", "QTX1_P.HEX", "QTX1M_S.HEX", "QTX1M_P.HEX"};

std::filesystem::path FirmwarePath(const char* name) {
    return ProgramFile(std::filesystem::path("FirmWare") / name);
}

// The unit table part of a lookup into a reset record; false with the reason.
bool ReadDevice(CMcuInfo& record, bool model1M, std::uint8_t unitNo, std::uint8_t deviceNo,
                std::string& failure) {
    failure = notFoundText;
    CTextLines table(kTableLineLimit, CTextLines::LongLine::Skip);
    if (!table.Open(TablePath(unitNo, model1M))) {
        failure = SystemErrorText(table.Error());
        return false;
    }
    if (!FindUnit(table, unitNo, record))
        return false;

    CUnitTableReader reader(table, record, model1M);
    std::vector<std::string> fields;
    if (deviceNo == unitOnly || !reader.FindDevice(deviceNo, fields))
        return false;
    if (!reader.LoadDevice(fields)) {
        record.Clear();
        return false;
    }
    record.deviceFound = true;
    reader.ReadEraseAreas(record.eraseAreas);
    reader.ReadBlockTable();
    if (record.batchMacro) {
        record.areaInfoLoaded = false;
        bool mapsRead = reader.ReadAreaMap(record.bootAreaMap);
        if (mapsRead && !record.areaInfoLoaded)
            mapsRead = reader.ReadAreaMap(record.normalAreaMap);
        record.batchMacro = mapsRead ? 1 : 0;
    }
    return true;
}

} // namespace

std::filesystem::path TablePath(std::uint8_t unitNo, bool model1M) {
    // 0, 0x0A to 0x0F and 0xFF lie in neither range and give an empty path.
    if (unitNo >= 0x10 && unitNo <= 0xFE)
        return TableFile(model1M, "QtxMcu32.tbl", "QTXMCU1M.TBL");
    if (unitNo >= 1 && unitNo <= 9)
        return TableFile(model1M, "VkdMcu12.tbl", "VKDMCU1M.TBL");
    return {};
}

bool SelectDevice(CMcuInfo& record, bool model1M, std::uint8_t unitNo, std::uint8_t deviceNo,
                  bool showErrors) {
    record.ramSize = CMcuInfo::defaultRamSize;
    if (model1M) {
        CTextLines info(kTableLineLimit, CTextLines::LongLine::Skip);
        if (!info.Open(ProgramFile("Qtx1.inf"))) {
            record.Reset();
            ShowError(SystemErrorText(info.Error()));
            return false;
        }
        if (std::uint32_t ramSize = RamSizeOf(info))
            record.ramSize = ramSize;
    }
    record.Reset();
    std::string failure;
    if (ReadDevice(record, model1M, unitNo, deviceNo, failure))
        return true;
    if (showErrors)
        ShowError(failure);
    return false;
}

bool SelectUnit(CMcuInfo& record, bool model1M, std::uint8_t unitNo) {
    record.Reset();
    CTextLines table(kTableLineLimit, CTextLines::LongLine::Skip);
    if (!table.Open(TablePath(unitNo, model1M))) {
        ShowError(SystemErrorText(table.Error()));
        return false;
    }
    return FindUnit(table, unitNo, record);
}

bool SelectFromProgrammer(CMcuInfo& record, CProgrammerQuery& programmer) {
    CProgrammerQuery::Status status;
    if (!programmer.QueryStatus(status)) {
        record.Reset();
        return false;
    }
    if (!SelectDevice(record, programmer.Model1M(), status.unitNo, status.deviceNo, false))
        return false;
    // SelectDevice resets the record and loads the table's range, so the box's addresses can only
    // be put in afterwards.
    record.startAddress = status.startAddress;
    record.endAddress = status.endAddress;
    return true;
}

bool LoadAttributes(CMcuInfo& record, bool model1M, std::uint8_t unitNo, std::uint8_t deviceNo) {
    CTextLines table(kTableLineLimit, CTextLines::LongLine::Skip);
    if (!table.Open(TableFile(model1M, "McuInf.tbl", "MCUINF1M.TBL")))
        return false;
    std::string line;
    std::vector<std::string> header;
    bool found = false;
    while (!found && table.Next(line)) {
        if (Kind(line) != '#')
            continue;
        header = Fields(line);
        found = Low8(HexOrZero(FieldOrEmpty(header, 1))) == unitNo &&
                Low8(HexOrZero(FieldOrEmpty(header, 2))) == deviceNo;
    }
    if (!found)
        return false;
    bool hasGap = header.size() == 4;
    record.gapStart = hasGap ? HexOrZero(header[2]) : 0;
    record.gapEnd = hasGap ? HexOrZero(header[3]) : 0;
    record.gapLength = record.gapEnd - record.gapStart;
    while (table.Next(line) && Kind(line) != '#') {
        if (Trim(line).empty())
            continue;
        std::vector<std::string> fields = Fields(line);
        BlockAttribute attribute;
        attribute.first = HexOrZero(FieldOrEmpty(fields, 2));
        attribute.last = HexOrZero(FieldOrEmpty(fields, 3));
        attribute.offset = FieldOrEmpty(fields, 4).empty()
                               ? record.offsetAddress + record.userOffset
                               : HexOrZero(fields[3]);
        attribute.attribute = HexOrZero(FieldOrEmpty(fields, 5));
        record.blockAttributes.push_back(attribute);
    }
    return !record.blockAttributes.empty();
}

bool DeviceList(bool model1M, std::uint8_t unitNo, std::vector<DeviceListEntry>& list) {
    CTextLines table(kTableLineLimit, CTextLines::LongLine::Skip);
    if (!table.Open(TablePath(unitNo, model1M)))
        return false;
    list.clear();
    std::string unitName;
    if (!FindUnit(table, unitNo, unitName))
        return false;
    std::string line;
    while (table.Next(line) && Kind(line) != '#') {
        if (Kind(line) != '*')
            continue;
        std::vector<std::string> fields = Fields(line);
        list.push_back({Low8(HexOrZero(FieldOrEmpty(fields, 1))), FieldOrEmpty(fields, 2)});
    }
    return !list.empty();
}

std::filesystem::path FirmwarePath(bool model1M, bool kindS) {
    // The array holds S before P and the 1M pair last, so 1M with P is 2 + 1 = 3, QTX1M_P.HEX. Its
    // order must not change without this formula.
    return FirmwarePath(firmwareFiles[(model1M ? 2 : 0) + (kindS ? 0 : 1)]);
}

TableVersion ReadTableVersion(const std::filesystem::path& path, std::string& version) {
    CTextLines table(kTableLineLimit, CTextLines::LongLine::Skip);
    if (!table.Open(path))
        return TableVersion::Unreadable;
    std::string title;
    if (!table.Next(title) || title.empty())
        return TableVersion::Empty;
    version = title.substr(title.size() > 7 ? title.size() - 7 : 0);
    return TableVersion::Found;
}

bool FirmwareFilesPresent(std::filesystem::path& missing) {
    for (const char* name : firmwareFiles) {
        std::filesystem::path path = FirmwarePath(name);
        std::error_code ignored;
        if (!std::filesystem::is_regular_file(path, ignored)) {
            missing = path;
            return false;
        }
    }
    return true;
}

std::uint32_t RequiredVersion(bool model1M, bool kindS) {
    CTextLines file(kHexLineLimit, CTextLines::LongLine::End);
    if (!file.Open(FirmwarePath(model1M, kindS)))
        return 0;
    std::string line;
    if (!file.Next(line) || !file.Next(line) || line.size() < 15)
        return 0;
    return HexOrZero(std::string_view(line).substr(9, 6));
}

} // namespace qtx
