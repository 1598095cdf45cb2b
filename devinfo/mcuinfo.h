#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qtx {

// An erase choice: the unit table's "@" lines, an area map's erase list and the block list
// of an area information.
struct EraseArea {
    std::uint32_t code = 0; // the bitwise complement of the code marks a whole-device erase
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    std::uint32_t extra = 0; // the erase address
    std::string label;       // shown in lists
    std::string rangeText;
    std::uint8_t selected = 0; // chosen in a dialog
    std::uint8_t state = 0;    // lock state read from the programmer

    bool operator==(const EraseArea&) const = default;
};

// A "%" line of the unit table.
struct BlockTableEntry {
    std::uint32_t code = 0;
    std::uint32_t first = 0;
    std::uint32_t last = 0;
    std::uint32_t extra = 0;

    bool operator==(const BlockTableEntry&) const = default;
};

// Attribute of an inclusive address range, from the MCU attribute table.
struct BlockAttribute {
    std::uint32_t first = 0;
    std::uint32_t last = 0;
    std::uint32_t offset = 0;
    std::uint32_t attribute = 0;

    bool operator==(const BlockAttribute&) const = default;
};

// One of the two address ranges of a batch device, or the device's own range while a map
// is applied.
struct AreaMap {
    std::string name;
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    std::uint32_t offset = 0;
    std::uint32_t extraOffset = 0;
    std::uint8_t vdd = 0;
    std::uint8_t commAlgorithm = 0;
    std::uint8_t dataType = 0;
    std::uint8_t clockTiming = 0;
    std::vector<EraseArea> eraseAreas;

    bool operator==(const AreaMap&) const = default;
};

// The device's own range, saved while an area map is applied. It belongs to the record that
// saved it: a copy of the record starts without one, as the copy of a record is "construct,
// then Assign".
class CSavedRange : public std::optional<AreaMap> {
public:
    using std::optional<AreaMap>::operator=;
    CSavedRange() = default;
    CSavedRange(const CSavedRange&) : std::optional<AreaMap>() {}
    CSavedRange(CSavedRange&&) = default;
    CSavedRange& operator=(const CSavedRange&) {
        reset();
        return *this;
    }
    CSavedRange& operator=(CSavedRange&&) = default;
    ~CSavedRange() = default;

    friend bool operator==(const CSavedRange& a, const CSavedRange& b) {
        using Base = std::optional<AreaMap>;
        return static_cast<const Base&>(a) == static_cast<const Base&>(b);
    }
};

// Area information of a batch device (BLOCK_A, BOOT, NORMAL).
struct AreaInfo {
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    std::uint32_t indexStart = 0;
    std::uint32_t indexEnd = 0;
    std::uint32_t offset = 0;
    std::array<std::uint8_t, 3> flashInfo{}; // write voltage, comm. algorithm, data-type code
    std::vector<EraseArea> blocks;           // code is the running index

    bool operator==(const AreaInfo&) const = default;
};

struct RomArea {
    std::uint32_t romType = 0; // 0 NORMAL, 4 OSD1, 8 OSD2
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    std::uint32_t powerFlag = 0; // 1: "Power On/Off" was "Enable"

    bool operator==(const RomArea&) const = default;
};

// Erase kinds of an eraseInfo entry: all erase (NORMAL), an explicit erase range, an
// all-erase range, all erase (OSD), a block with its range in the type text.
enum : std::uint8_t {
    kEraseInfoWhole = 0,
    kEraseInfoRange = 1,
    kEraseInfoNamed = 2,
    kEraseInfoWholeOsd = 3,
    kEraseInfoBlock = 4,
};

struct EraseInfoEntry {
    std::string name;
    std::uint32_t address = 0;
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    std::uint8_t kind = 0; // kEraseInfo...
    std::uint32_t rangeStart = 0;
    std::uint32_t rangeEnd = 0;
    std::string rangeName;

    bool operator==(const EraseInfoEntry&) const = default;
};

struct BlockInfoEntry {
    std::string name; // the block-type text
    std::uint32_t address = 0;
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    std::uint32_t lockState = 0;

    bool operator==(const BlockInfoEntry&) const = default;
};

struct ProtectBitEntry {
    std::uint16_t bit = 0;
    std::string area; // the area text
    std::uint32_t start = 0;
    std::uint32_t end = 0;

    bool operator==(const ProtectBitEntry&) const = default;
};

// A piece of a ">"-separated parameter list: its value and its position.
struct ListItem {
    std::uint32_t value = 0;
    std::uint32_t index = 0;

    bool operator==(const ListItem&) const = default;
};

// A piece of a write range with the algorithm code that writes it.
struct WriteModeRange {
    std::uint8_t algorithm = 0;
    std::uint32_t first = 0;
    std::uint32_t last = 0;

    bool operator==(const WriteModeRange&) const = default;
};

// The current-device record: the selected MCU of the programmer's MCU unit. A value type;
// copying it copies everything but the saved own range (Assign also keeps ramSize).
class CMcuInfo {
public:
    // Identity
    std::uint8_t unitNo = 0;
    std::string unitName{noneName};
    std::uint8_t deviceNo = 0;
    std::string deviceName{noneName}; // also selects the section of an MCU information file

    // Address and electrical parameters
    std::uint32_t startAddress = 0;
    std::uint32_t endAddress = 0; // inclusive
    std::uint32_t offsetAddress = 0;
    std::uint32_t userOffset = 0; // RAM base = offsetAddress + userOffset
    std::uint8_t commAlgorithm = 0;
    std::uint8_t dataType = 0;  // 0 9-bit, 1 10-bit, 2 8-bit, 3 16-bit cells
    std::uint8_t vddOutput = 0; // tenths of a volt
    std::int32_t idCommand = 0;
    std::string idCode;
    std::uint32_t idCodeAddress = 0;
    std::uint8_t idCodeSize = 0; // in cells
    std::int32_t idCodeFormat = 0;
    std::uint8_t clockTiming = 0; // 0 High, 1 Low
    std::uint8_t lockType = 0;    // bit 0 set: lock bits ineffective
    std::vector<EraseArea> eraseAreas;
    bool bootFileInlineValid = false;
    std::string bootFileInline;

    // Command availability (1 = supported) and attribute-string options, in declaration
    // order of the record.
    bool eraseCmd = false;
    bool readCmd = true;
    bool programCmd = true;
    bool blockSetCmd = false;
    std::uint8_t exchangeCmd = 0;
    std::uint8_t vddInput = 0;
    std::uint8_t bootReadCmd = 0;
    std::uint8_t bootProgramCmd = 0;
    std::uint8_t clockSelectable = 0;
    std::uint8_t lockTypeSelectable = 0;
    std::uint8_t lockTypeHigh = 0;
    bool idFileAllowed = false;
    std::uint8_t bootDownloadCmd = 0;
    std::uint8_t stepControl = 0;
    std::int32_t batchMacro = 0;
    std::uint8_t writeUnit = 0;
    std::uint32_t areaMapKey = 0;
    double measuredVdd = 0.0; // volts
    std::uint8_t idCodeType = 0;
    std::uint8_t bselOutput = 0; // 0 L, 1 H
    bool idStepPending = true;
    bool extendedAddress = false;
    bool idRequired = false;
    bool idAreaCheckOption = false;
    std::vector<BlockAttribute> blockAttributes;
    std::uint32_t gapStart = 0;
    std::uint32_t gapEnd = 0;
    std::uint32_t gapLength = 0; // gapEnd - gapStart
    bool bigEndian = false;
    std::uint8_t eraseOption1 = 0;
    std::uint8_t eraseOption2 = 0;
    bool voltageOption = false;
    bool showTime = true;
    std::uint8_t passwordAttr = 0;
    std::vector<BlockTableEntry> blockTable;
    std::uint8_t blockTableMode = 0;
    std::uint8_t hexFormat = 0; // 0 the user chooses, 1 Intel HEX only, 2 Motorola S only
    std::uint8_t currentAttribute = 0;
    std::uint8_t stopOnEraseError = 0;
    std::uint8_t prepareArea = 0;
    std::int32_t versionFormat = 0;
    std::uint8_t idWidthClass = 0;
    std::array<bool, 3> writeProtectChecked{};
    bool areaInfoLoaded = false;
    bool blockAAreaLoaded = false;
    AreaInfo blockAArea;
    AreaInfo bootArea;
    AreaInfo normalArea;
    bool scriptDetectMode = false;
    bool fromInfoFile = false;
    bool firmwareKindS = false;
    bool clockFixed = false;
    bool defaultUnlock = false;
    std::vector<RomArea> romAreas;
    std::vector<EraseInfoEntry> eraseInfo;
    std::vector<BlockInfoEntry> blockInfo;
    std::vector<ProtectBitEntry> protectBits;
    bool idCheckCmd = false;
    std::uint8_t readParam = 0xFF;    // 0 BYTE, 1 WORD, 2 4BYTE, 3 8BYTE, 4 PAGE, 0xFF other
    std::uint8_t programParam = 0xFF; // 0 BYTE, 1 WORD, 4 PAGE, 0xFF other
    std::uint8_t bootReadParam = 0xFF;
    bool blankAreaDefined = false;
    bool readAreaDefined = false;
    bool programAreaDefined = false;
    bool verifyAreaDefined = false;
    std::vector<RomArea> blankAreas;
    std::vector<RomArea> readAreas;
    std::vector<RomArea> programAreas;
    std::vector<RomArea> verifyAreas;

    // Protection, checksum, boot and map data
    bool bootFileFound = false;
    bool bootDownloadMenuCmd = false;
    std::string bootDownloadFile;
    std::uint32_t bootStart = 0;
    std::uint32_t bootEnd = 0;
    bool mapWritten = false;
    std::uint8_t mapKind = 0; // 0 none, 1 map information on a QTX-I, 3 on a QTX-1M
    std::string mappingFile;
    std::uint32_t mapStart = 0;
    std::uint32_t mapEnd = 0;
    bool macroEntryDisabled = false;
    bool readProtect4bit = false;
    std::uint32_t readProtectAddress = 0;
    std::uint16_t readProtectBit = 0;
    bool protectBitWrite = false;
    bool protectInfoValid = false;
    std::uint8_t protectMode = 0; // 1 ALL_MODE, 2 BLOCK_MODE
    std::uint32_t protectTypeSetting = 0;
    std::uint16_t protectStatusSetting = 0;
    std::uint8_t protectBitMask = 0xFF;
    std::uint8_t optimizationMode = 0; // 4, 8 or 0
    std::uint8_t algorithm1Byte = 0;
    std::uint8_t algorithm4Byte = 0;
    std::uint8_t algorithm8Byte = 0;
    bool checksumRead4bit = false;
    bool checksumWrite4bit = false;
    std::uint32_t checksumAddress4bit = 0;
    std::array<bool, 3> writeChecksumChecked{};
    bool scriptErrorRestart = false;
    bool logIndexMode = false;

    // State
    bool idCleared = false;
    bool unitFound = false;
    bool deviceFound = false;
    std::uint32_t ramSize = defaultRamSize; // in cells
    std::optional<AreaMap> bootAreaMap;
    std::optional<AreaMap> normalAreaMap;
    CSavedRange savedRange;

    static constexpr const char* noneName = "NONE";
    static constexpr std::uint32_t defaultRamSize = 0x80000;

    bool operator==(const CMcuInfo&) const = default;

    // Takes another record's device: everything but ramSize (a property of the connected
    // programmer); the saved own range is dropped.
    void Assign(const CMcuInfo& other);
    // Forgets the unit: unitNo 0, unitName "NONE", unitFound 0.
    void ClearUnit();
    // Every member back to its reset value except the unit, idCleared, ramSize and the two
    // firmware flags.
    void Clear();
    // ClearUnit then Clear: the state before every table lookup.
    void Reset();

    // Fills the record from the section of an MCU information file in the program folder
    // that carries deviceName (infofile.cpp). model1M: the connected programmer is a QTX-1M.
    // False when the file cannot be read or holds no such section.
    bool ParseInfoFile(const std::string& fileName, const std::string& deviceName, bool model1M);
    // The key of an MCU information file line as an InfoKey code (infofile.h); -1 for none.
    static int LookupKey(const std::string& text);

    // Bits of one cell: 9, 10, 8, 16, or 0xFF for an unknown data-type code.
    std::uint8_t BitsPerCell() const;
    // Attribute of the first attribute range that holds the address; 0 when none does.
    std::uint8_t AttributeAt(std::uint32_t address) const;
    std::string GetIdCode() const { return idCode; }

    // Area-map switching of batch devices: the eight range values (start, end, offset,
    // user offset, voltage, comm. algorithm, data type, clock timing) move between the
    // record and a map. The Apply/Restore forms fail when their map is absent.
    bool SaveOwnRange();
    bool ApplyBootMap();
    bool ApplyNormalMap();
    bool RestoreOwnRange();
    // Works on an area information's range, voltage, algorithm and data type; the user
    // offset does not apply to it.
    void ApplyRange(const AreaInfo& area);

    // The erase areas a dialog offers: without the whole-device entries when the list
    // starts with one. False when the record has no erase areas.
    bool EraseChoices(std::vector<EraseArea>& choices) const;
    // Hexadecimal values separated by ">"; false when no value was found.
    static bool SplitList(const std::string& text, std::vector<ListItem>& items);
    // Splits start..end into pieces written with the 1-byte algorithm up to the next
    // 8-aligned address, the unitSize-byte (4 or 8) algorithm for whole units, and the
    // 1-byte algorithm for the rest.
    void WriteModeRanges(std::uint32_t start, std::uint32_t end, std::uint32_t unitSize,
                         std::vector<WriteModeRange>& pieces) const;
};

} // namespace qtx
