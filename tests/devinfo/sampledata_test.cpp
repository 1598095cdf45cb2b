// Tests that the sample devices read as data/README.md describes them.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "devinfo/mcuinfo.h"
#include "devinfo/tables.h"
#include "support/scopedenv.h"
#include "support/scripteduserport.h"

// The shipped sample data as the program folder: every device it describes must select and
// fill the record with the values data/README.md lists for it.

namespace qtx {
namespace {

// Label and range text are the same for a plain range: 0 and 0x3FFF give "000000H - 003FFFH". The
// aggregate order is code, start, end, extra, label, range text; what follows keeps its default.
EraseArea Range(std::uint32_t code, std::uint32_t start, std::uint32_t end, std::uint32_t extra) {
    char text[32];
    std::snprintf(text, sizeof text, "%06XH - %06XH", start, end);
    return {code, start, end, extra, text, text};
}

// A whole erase stores the complement of its table code, so code 1 becomes 0xFFFFFFFE and stays
// apart from the range with code 1. The label can name a part of the memory, while the range text
// remains "All Erase".
EraseArea WholeErase(std::uint32_t code, std::uint32_t start, std::uint32_t end,
                     std::uint32_t extra, const std::string& label = "All Erase") {
    return {~code, start, end, extra, label, "All Erase"};
}

// Blocks of an area are numbered from 0 in file order and have no texts, unlike the erase choices
// above.
EraseArea Block(std::uint32_t index, std::uint32_t start, std::uint32_t end, std::uint32_t extra) {
    return {index, start, end, extra, "", ""};
}

// In the sample areas the offset equals start minus indexStart: the KX-250A normal area has
// 0x10000 - 0x3000 = 0xD000. The flash bytes of its boot area, 50, 0x0E and 2, repeat the device's
// own vddOutput, commAlgorithm and dataType.
AreaInfo Area(std::uint32_t start, std::uint32_t end, std::uint32_t indexStart,
              std::uint32_t indexEnd, std::uint32_t offset, std::array<std::uint8_t, 3> flash,
              std::vector<EraseArea> blocks) {
    return {start, end, indexStart, indexEnd, offset, flash, std::move(blocks)};
}

// What a fresh record holds after the lookup of the device.
struct SampleDevice {
    const char* name;
    bool model1M;
    std::uint8_t unitNo, deviceNo;
    const char* unitName;
    std::function<void(CMcuInfo&)> fill; // every member the lookup sets
    // The result LoadAttributes must return. Rows with false have fill functions that leave
    // blockAttributes empty.
    bool hasAttributes;
};

void Identity(CMcuInfo& r, const SampleDevice& d) {
    r.unitNo = d.unitNo;
    r.unitName = d.unitName;
    r.deviceNo = d.deviceNo;
    r.deviceName = d.name;
    r.unitFound = 1;
    r.deviceFound = 1;
    // The memory size depends on the model alone, not on the device.
    r.ramSize = d.model1M ? 0x100000 : 0x80000;
}

void Kx100(CMcuInfo& r) {
    r.endAddress = 0xFFFF;
    r.vddOutput = 50;
    r.commAlgorithm = 0x0E;
    r.dataType = 2;
    // A table device with both an ID address and an ID size gets idCommand; one lacking either
    // gets idCleared instead, as in Kx120b.
    r.idCommand = 1;
    r.idCodeAddress = 0xFFF0;
    r.idCodeSize = 7;
    r.idCodeType = 1;
    r.stepControl = 1;
    r.idFileAllowed = 1;
    r.lockTypeSelectable = 1;
    r.clockSelectable = 1;
    r.exchangeCmd = 1;
    r.blockSetCmd = 1;
    r.eraseCmd = 1;
    r.eraseOption2 = 4;
    r.blockTableMode = 8;
    // The first extra is 0 because no line before it could supply one. Range 2 expects its own
    // end, 0x3FFF, which is what a range line without a fourth number yields.
    r.eraseAreas = {WholeErase(1, 0, 0xFFFF, 0), Range(2, 0, 0x3FFF, 0x3FFF),
                    Range(3, 0x4000, 0xBFFF, 0x4000), Range(4, 0xC000, 0xFFFF, 0xC000)};
    r.blockTable = {{1, 0, 0x3FFF, 0}, {2, 0x4000, 0xBFFF, 0x4000}, {3, 0xC000, 0xFFFF, 0xC000}};
    r.blockAttributes = {{0, 0x3FFF, 0, 1}, {0x4000, 0xFFFF, 0, 0}};
}

void Kx120b(CMcuInfo& r) {
    r.endAddress = 0x1FFFF;
    r.vddOutput = 33;
    r.commAlgorithm = 0x0B;
    r.dataType = 3;
    r.idCleared = 1;
    // Valid needs more than a name in the table: the file must be in the program folder too. The
    // name counts here although the device has no ID code.
    r.bootFileInlineValid = 1;
    r.bootFileInline = "KX2BT105.UDP";
    r.bigEndian = 1;
    r.passwordAttr = 2;
    r.hexFormat = 1;
    r.bootProgramCmd = 1;
    r.bootDownloadCmd = 1;
    r.bootReadCmd = 1;
    r.vddInput = 1;
    r.eraseCmd = 1;
    r.eraseOption1 = 2;
    r.eraseAreas = {Range(1, 0, 0xFFFF, 0), Range(2, 0x18000, 0x1FFFF, 0x18000)};
    // The length is end minus start, 0x18000 - 0x10000 = 0x8000. The second attribute block
    // carries the same number as its offset, and 0x18000 less 0x8000 is 0x10000, the address right
    // behind the first block.
    r.gapStart = 0x10000;
    r.gapEnd = 0x18000;
    r.gapLength = 0x8000;
    r.blockAttributes = {{0, 0xFFFF, 0, 0}, {0x18000, 0x1FFFF, 0x8000, 4}};
}

void Kx180h(CMcuInfo& r) {
    r.startAddress = 0x100000;
    r.endAddress = 0x1FFFFF;
    r.offsetAddress = 0x100000;
    r.vddOutput = 33;
    r.commAlgorithm = 0x1C;
    r.dataType = 3;
    r.idCleared = 1;
    r.stepControl = 1;
    r.hexFormat = 1;
    r.eraseCmd = 1;
    // The whole erase comes last and has the extra of range 4, 0x1C0000, because an "All Erase"
    // line takes over the value of the line before it. Its code 0 is stored as 0xFFFFFFFF.
    r.eraseAreas = {Range(1, 0x100000, 0x13FFFF, 0x100000), Range(2, 0x140000, 0x17FFFF, 0x140000),
                    Range(3, 0x180000, 0x1BFFFF, 0x180000), Range(4, 0x1C0000, 0x1FFFFF, 0x1C0000),
                    WholeErase(0, 0x100000, 0x1FFFFF, 0x1C0000)};
    r.blockAttributes = {{0x100000, 0x17FFFF, 0x100000, 0}, {0x180000, 0x1FFFFF, 0x100000, 4}};
}

void Kv310(CMcuInfo& r) {
    r.startAddress = 0x800;
    r.endAddress = 0xFFF;
    r.offsetAddress = 0x800;
    r.vddOutput = 50;
    r.commAlgorithm = 0x12;
    r.dataType = 0;
    r.idCleared = 1;
    r.writeUnit = 2;
    r.lockTypeHigh = 1;
    r.lockTypeSelectable = 1;
    // Erasing is possible without a list of choices: eraseAreas stays empty for this device.
    r.eraseCmd = 1;
    r.blockAttributes = {{0x800, 0xFFF, 0x800, 0}};
}

void Kv320(CMcuInfo& r) {
    r.endAddress = 0x1FFF;
    r.vddOutput = 50;
    r.commAlgorithm = 0x0C;
    r.dataType = 1;
    r.idCommand = 1;
    r.idCodeAddress = 0x1FFA;
    r.idCodeSize = 4;
    r.voltageOption = 1;
    r.idCodeType = 1;
    r.idRequired = 1;
    r.idAreaCheckOption = 1;
    r.writeUnit = 4;
    r.stepControl = 1;
    r.idFileAllowed = 1;
    r.idWidthClass = 2;
    r.clockSelectable = 1;
    r.stopOnEraseError = 2;
    r.prepareArea = 4;
    r.eraseCmd = 1;
    r.eraseOption2 = 4;
    // The whole erase again inherits the extra of the range above it, 0x1000, and its label is
    // extended by the name of the memory.
    r.eraseAreas = {Range(1, 0, 0xFFF, 0xFFF), Range(2, 0x1000, 0x1FFF, 0x1000),
                    WholeErase(0xF, 0, 0x1FFF, 0x1000, "All Erase MAIN+DATA")};
}

void Kx250a(CMcuInfo& r) {
    r.endAddress = 0x12FFF;
    r.vddOutput = 50;
    r.commAlgorithm = 0x0E;
    r.dataType = 2;
    r.areaMapKey = 0x20;
    r.idCommand = 1;
    r.idCodeAddress = 0x12FF0;
    r.idCodeSize = 8;
    r.extendedAddress = 1;
    r.idCodeType = 2;
    r.writeUnit = 8;
    r.batchMacro = 1;
    r.blockSetCmd = 1;
    r.stopOnEraseError = 2;
    r.eraseCmd = 1;
    r.areaInfoLoaded = 1;
    r.blockAAreaLoaded = 1;
    r.blockAArea = Area(0xF0000, 0xF0FFF, 0x2000, 0x2FFF, 0xEE000, {33, 0x0F, 0x02},
                        {Block(0, 0xF0000, 0xF07FF, 0xF0000), Block(1, 0xF0800, 0xF0FFF, 0xF0800)});
    r.bootArea = Area(0, 0x1FFF, 0, 0x1FFF, 0, {50, 0x0E, 0x02},
                      {Block(0, 0, 0xFFF, 0), Block(1, 0x1000, 0x1FFF, 0x1000)});
    r.normalArea = Area(0x10000, 0x1FFFF, 0x3000, 0x12FFF, 0xD000, {50, 0x0E, 0x02},
                        {Block(0, 0x10000, 0x13FFF, 0x10000), Block(1, 0x14000, 0x17FFF, 0x14000),
                         Block(2, 0x18000, 0x1FFFF, 0x18000)});
    // Equality covers whether an optional holds a value. A device with area information ends up
    // with a boot map of default values and without a normal map.
    r.bootAreaMap.emplace();
}

void Kx260(CMcuInfo& r) {
    r.endAddress = 0xFFFF;
    r.vddOutput = 50;
    r.commAlgorithm = 0x16;
    r.dataType = 3;
    r.areaMapKey = 0x30;
    r.idCleared = 1;
    r.batchMacro = 1;
    r.blockSetCmd = 1;
    r.areaInfoLoaded = 1;
    // This device has no BLOCK_A area, so blockAAreaLoaded keeps its default; boot and normal area
    // are enough for the batch macro.
    r.bootArea = Area(0, 0xFFF, 0, 0xFFF, 0, {50, 0x16, 0x03}, {Block(0, 0, 0xFFF, 0)});
    r.normalArea = Area(0x1000, 0xFFFF, 0x1000, 0xFFFF, 0, {50, 0x16, 0x03},
                        {Block(0, 0x1000, 0x7FFF, 0x1000), Block(1, 0x8000, 0xFFFF, 0x8000)});
    r.bootAreaMap.emplace();
}

void Kx240m(CMcuInfo& r) {
    r.endAddress = 0xFFFF;
    r.vddOutput = 50;
    r.commAlgorithm = 0x0E;
    r.dataType = 2;
    r.areaMapKey = 0x10;
    r.idCleared = 1;
    r.bselOutput = 1;
    r.writeUnit = 1;
    r.stepControl = 1;
    r.hexFormat = 2;
    r.lockTypeSelectable = 1;
    r.batchMacro = 1;
    r.blockSetCmd = 1;
    r.eraseCmd = 1;
    // A batch device described by area maps instead of area information: areaInfoLoaded stays
    // unset, so the batch area test below passes over it.
    r.bootAreaMap =
        AreaMap{"BOOT", 0,    0xFFF, 0, 0,
                50,     0x0E, 2,     0, {Range(1, 0, 0x7FF, 0), Range(2, 0x800, 0xFFF, 0x800)}};
    r.normalAreaMap =
        AreaMap{"NORMAL", 0x1000,
                0xFFFF,   0,
                0,        50,
                0x0E,     2,
                0,        {Range(1, 0x1000, 0x7FFF, 0x1000), Range(2, 0x8000, 0xFFFF, 0x8000)}};
    r.blockAttributes = {{0, 0xFFF, 0, 1}, {0x1000, 0xFFFF, 0, 0}};
}

void Kx400f(CMcuInfo& r, bool model1M) {
    r.fromInfoFile = 1;
    r.endAddress = 0x1FFFF;
    r.vddOutput = 50;
    r.commAlgorithm = 0x21;
    r.dataType = 2;
    r.clockFixed = 1;
    r.lockTypeSelectable = 1;
    r.defaultUnlock = 1;
    r.romAreas = {{0, 0, 0xFFFF, 0}, {4, 0x10000, 0x17FFF, 1}, {8, 0x18000, 0x1FFFF, 1}};
    r.eraseCmd = 1;
    // The label "All Erase(OSD)" appears twice on purpose: the entries start at 0x10000 and
    // 0x18000, the starts of the second and third ROM area.
    r.eraseInfo = {{"All Erase", 0, 0, 0, 0, 0, 0, ""},
                   {"All Erase(OSD)", 0x10000, 0, 0, 3, 0, 0, ""},
                   {"All Erase(OSD)", 0x18000, 0, 0, 3, 0, 0, ""},
                   {"000000H-007FFFH", 0, 0, 0x7FFF, 4, 0, 0, ""},
                   {"008000H-00FFFFH", 0x8000, 0x8000, 0xFFFF, 4, 0, 0, ""},
                   {"Range", 0, 0, 0, 1, 0, 0xFFFF, ""},
                   {"Normal area", 0, 0, 0, 2, 0, 0, "NORMAL"}};
    r.readParam = 0;
    r.programParam = 4;
    r.blockSetCmd = 1;
    r.blockInfo = {{"000000H-007FFFH", 0, 0, 0x7FFF, 0},
                   {"008000H-00FFFFH", 0x8000, 0x8000, 0xFFFF, 0}};
    r.protectBitWrite = 1;
    r.readProtectAddress = 0xFFF8;
    r.protectMode = 2;
    r.protectInfoValid = 1;
    r.protectBits = {{0xFE, "000000H-007FFFH", 0, 0x7FFF},
                     {0xFD, "008000H-00FFFFH", 0x8000, 0xFFFF}};
    // The mask has the bits that are set in both protect entries: 0xFE & 0xFD = 0xFC.
    r.protectBitMask = 0xFC;
    r.optimizationMode = 4;
    r.algorithm1Byte = 0x21;
    r.algorithm4Byte = 0x24;
    r.algorithm8Byte = 0x28;
    r.idCommand = 1;
    r.idCheckCmd = 1;
    r.idCodeAddress = 0xFFF0;
    r.idCodeType = 2;
    r.idCodeSize = 7;
    // The one expected member of this device, apart from those in Identity, that depends on the
    // model.
    r.mapKind = model1M ? 3 : 1;
    r.mappingFile = "KXF400.MAP";
    r.mapStart = 0x40000;
    r.mapEnd = 0x400FF;
}

void Kx500w(CMcuInfo& r) {
    r.fromInfoFile = 1;
    r.endAddress = 0x7FFF;
    r.vddOutput = 33;
    r.vddInput = 1;
    r.commAlgorithm = 0x31;
    r.dataType = 1;
    r.clockSelectable = 1;
    r.macroEntryDisabled = 1;
    r.logIndexMode = 1;
    r.bselOutput = 1;
    r.exchangeCmd = 1;
    r.readProtect4bit = 1;
    r.readProtectAddress = 0x7FFE;
    r.readProtectBit = 0x1A5;
    r.protectMode = 1;
    r.romAreas = {{0, 0, 0x7FFF, 0}};
    r.blankAreas = {{0, 0, 0x7FFF, 0}};
    r.readAreas = {{0, 0, 0x3FFF, 0}, {0, 0x4000, 0x7FFF, 0}};
    r.programAreas = {{0, 0, 0x7FFF, 0}};
    // Verify runs over the same two halves as read, while blank check and program treat the range
    // as one piece.
    r.verifyAreas = r.readAreas;
    r.blankAreaDefined = r.readAreaDefined = r.programAreaDefined = r.verifyAreaDefined = 1;
    r.eraseCmd = 1;
    r.eraseInfo = {{"All Erase(NORMAL)", 0, 0, 0, 0, 0, 0, ""}};
    r.readParam = 1;
    r.programParam = 1;
    r.bootReadCmd = 1;
    r.bootReadParam = 1;
    r.bootStart = 0x8000;
    r.bootEnd = 0x87FF;
    r.bootDownloadMenuCmd = 1;
    r.bootDownloadFile = "KX5BT203.UDP";
    r.bootFileFound = 1;
    r.checksumRead4bit = 1;
    r.checksumWrite4bit = 1;
    r.checksumAddress4bit = 0x7FFC;
}

void Kx510w(CMcuInfo& r) {
    r.fromInfoFile = 1;
    r.endAddress = 0x3FFF;
    r.vddOutput = 50;
    r.commAlgorithm = 0x33;
    r.dataType = 0;
    r.clockFixed = 1;
    r.clockTiming = 1;
    // Like KV-310, this device can be erased but has no list of choices, so eraseInfo stays empty.
    r.eraseCmd = 1;
    r.readParam = 2;
    r.programParam = 0;
    r.idCommand = 1;
    r.idCodeAddress = 0x3FF8;
    r.idCodeType = 1;
    r.idCodeSize = 4;
}

const char* const kx12 = "KX-12 flash adapter (8/16-bit)";
const char* const vk3 = "VK-3 word adapter";
const char* const kx24 = "KX-24 batch adapter";
const char* const kx31 = "KX-31 information-file adapter";

// A device known to both models has two rows, since each model reads its own table. KX-120B and
// the devices of unit 0x24 have a row for the smaller model alone, KX-180H for the larger one
// alone.
const SampleDevice sampleDevices[] = {
    {"KX-100", false, 0x12, 0x01, kx12, Kx100, true},
    {"KX-100", true, 0x12, 0x01, kx12, Kx100, true},
    {"KX-120B", false, 0x12, 0x02, kx12, Kx120b, true},
    {"KX-180H", true, 0x12, 0x03, kx12, Kx180h, true},
    {"KV-310", false, 0x03, 0x01, vk3, Kv310, true},
    {"KV-310", true, 0x03, 0x01, vk3, Kv310, true},
    {"KV-320", false, 0x03, 0x02, vk3, Kv320, false},
    {"KV-320", true, 0x03, 0x02, vk3, Kv320, false},
    {"KX-250A", false, 0x24, 0x01, kx24, Kx250a, false},
    {"KX-260", false, 0x24, 0x02, kx24, Kx260, false},
    {"KX-240M", false, 0x24, 0x03, kx24, Kx240m, true},
    {"KX-400F", false, 0x31, 0x01, kx31, [](CMcuInfo& r) { Kx400f(r, false); }, false},
    {"KX-400F", true, 0x31, 0x01, kx31, [](CMcuInfo& r) { Kx400f(r, true); }, false},
    {"KX-500W", false, 0x31, 0x02, kx31, Kx500w, false},
    {"KX-500W", true, 0x31, 0x02, kx31, Kx500w, false},
    {"KX-510W", false, 0x31, 0x03, kx31, Kx510w, false},
    {"KX-510W", true, 0x31, 0x03, kx31, Kx510w, false},
};

class SampleData : public ::testing::Test {
protected:
    // QTX_DATA_DIR is a macro from the build. The real data is read in place, so tests with this
    // fixture must not write to the program folder.
    test::CScopedEnv programFolder{"QTX_PROGRAM_DIR", QTX_DATA_DIR};
    test::CScriptedUserPort user;
};

TEST_F(SampleData, EveryDeviceFillsTheRecordItsReadmeLists) {
    for (const SampleDevice& device : sampleDevices) {
        SCOPED_TRACE(std::string(device.name) + (device.model1M ? " on a QTX-1M" : " on a QTX-I"));
        CMcuInfo record;
        ASSERT_TRUE(SelectDevice(record, device.model1M, device.unitNo, device.deviceNo, true));
        // Has to follow SelectDevice: an attribute entry without an offset takes it from the
        // record's offsetAddress, which is 0x800 for KV-310.
        EXPECT_EQ(LoadAttributes(record, device.model1M, device.unitNo, device.deviceNo),
                  device.hasAttributes);

        CMcuInfo expected;
        Identity(expected, device);
        device.fill(expected);
        // The lists and ranges one by one for a readable failure, then everything else.
        EXPECT_EQ(record.deviceName, expected.deviceName);
        EXPECT_EQ(record.unitName, expected.unitName);
        EXPECT_EQ(record.startAddress, expected.startAddress);
        EXPECT_EQ(record.endAddress, expected.endAddress);
        EXPECT_EQ(record.eraseAreas, expected.eraseAreas);
        EXPECT_EQ(record.blockTable, expected.blockTable);
        EXPECT_EQ(record.blockAttributes, expected.blockAttributes);
        EXPECT_EQ(record.bootAreaMap, expected.bootAreaMap);
        EXPECT_EQ(record.normalAreaMap, expected.normalAreaMap);
        EXPECT_EQ(record.blockAArea, expected.blockAArea);
        EXPECT_EQ(record.bootArea, expected.bootArea);
        EXPECT_EQ(record.normalArea, expected.normalArea);
        EXPECT_EQ(record.eraseInfo, expected.eraseInfo);
        // Catches differences in members not compared above, such as command flags, protection
        // data and ID settings.
        EXPECT_TRUE(record == expected);
    }
    // The lookups ran with error messages switched on, so an empty list shows that none of them
    // complained.
    EXPECT_TRUE(user.messages.empty());
}

// The batch macro sends each area's flash information as the device setting: the box takes
// only data-type codes 0 to 3, and an area holds cells of the device's own width.
TEST_F(SampleData, BatchAreasSetUpTheDevicesOwnCells) {
    // Counts the areas so that the test cannot pass by skipping every device: KX-250A gives three
    // and KX-260 two.
    std::size_t areasSeen = 0;
    for (const SampleDevice& device : sampleDevices) {
        CMcuInfo record;
        ASSERT_TRUE(SelectDevice(record, device.model1M, device.unitNo, device.deviceNo, false));
        if (!record.areaInfoLoaded)
            continue;
        std::vector<const AreaInfo*> areas = {&record.bootArea, &record.normalArea};
        if (record.blockAAreaLoaded)
            areas.push_back(&record.blockAArea);
        for (const AreaInfo* area : areas) {
            SCOPED_TRACE(std::string(device.name) + " area at " + std::to_string(area->start));
            // ApplyRange changes the record it is called on, so each area starts from a new copy,
            // and the untouched record remains for the comparison.
            CMcuInfo applied = record;
            applied.ApplyRange(*area);
            EXPECT_LE(applied.dataType, 3);
            EXPECT_EQ(applied.BitsPerCell(), record.BitsPerCell());
            EXPECT_NE(applied.vddOutput, 0);
            ++areasSeen;
        }
    }
    EXPECT_EQ(areasSeen, 5u);
}

TEST_F(SampleData, DeviceListsOfEveryUnit) {
    struct Case {
        bool model1M;
        std::uint8_t unitNo;
        std::vector<DeviceListEntry> devices;
    } cases[] = {
        {false, 0x12, {{1, "KX-100"}, {2, "KX-120B"}}},
        {true, 0x12, {{1, "KX-100"}, {3, "KX-180H"}}},
        {false, 0x03, {{1, "KV-310"}, {2, "KV-320"}}},
        {true, 0x03, {{1, "KV-310"}, {2, "KV-320"}}},
        {false, 0x24, {{1, "KX-250A"}, {2, "KX-260"}, {3, "KX-240M"}}},
        {true, 0x24, {}},
        {false, 0x31, {{1, "KX-400F"}, {2, "KX-500W"}, {3, "KX-510W"}}},
        {true, 0x31, {{1, "KX-400F"}, {2, "KX-500W"}, {3, "KX-510W"}}},
    };
    for (const Case& c : cases) {
        // The cast matters: a std::uint8_t would be printed as a character instead of a number.
        SCOPED_TRACE(testing::Message() << int(c.unitNo) << (c.model1M ? " QTX-1M" : " QTX-I"));
        std::vector<DeviceListEntry> list;
        // A unit without devices for the model gives false and an empty list, as unit 0x24 does on
        // the larger model.
        EXPECT_EQ(DeviceList(c.model1M, c.unitNo, list), !c.devices.empty());
        EXPECT_EQ(list, c.devices);
    }
}

TEST_F(SampleData, FirmwareFilesAndVersions) {
    std::filesystem::path missing;
    EXPECT_TRUE(FirmwareFilesPresent(missing));
    // The second argument chooses between the two firmware files of a model, the _S file for true
    // and the _P file for false. The number comes from the second line of that file.
    EXPECT_EQ(RequiredVersion(false, true), 0x042810u);
    EXPECT_EQ(RequiredVersion(false, false), 0x042010u);
    EXPECT_EQ(RequiredVersion(true, true), 0x04A810u);
    EXPECT_EQ(RequiredVersion(true, false), 0x04A010u);
}

} // namespace
} // namespace qtx
