// Tests of the MCU information file reader.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "devinfo/infofile.h"
#include "devinfo/mcuinfo.h"
#include "support/scopedenv.h"
#include "support/tempdir.h"

namespace qtx {
namespace {

using namespace std::string_literals;

std::string JoinLines(const std::vector<std::string>& lines, const std::string& lineEnd) {
    std::string text;
    for (const std::string& line : lines)
        text += line + lineEnd;
    return text;
}

// Information files go to a temporary program folder.
class InfoFileTest : public ::testing::Test {
protected:
    // Parses a file holding a section for "KX-T" whose body is the given text.
    bool ParseBody(const std::string& body, CMcuInfo& record, bool model1M = false) {
        dir.Write("T.INF", "[MCU Info]\nMCU name = KX-T\n" + body);
        return record.ParseInfoFile("T.INF", "KX-T", model1M);
    }
    CMcuInfo ParsedBody(const std::string& body, bool model1M = false) {
        CMcuInfo record;
        // A non-fatal check, because the ASSERT macros return without a value and fit only void
        // functions. After a failed parse the caller still gets the record.
        EXPECT_TRUE(ParseBody(body, record, model1M)) << body;
        return record;
    }
    // A freshly parsed record of a section without keys.
    static CMcuInfo EmptySection() {
        // A fresh record has readCmd and programCmd at 1, but a section without their keys yields
        // 0, so even an empty section differs from a default record.
        CMcuInfo record;
        record.readCmd = 0;
        record.programCmd = 0;
        record.fromInfoFile = 1;
        return record;
    }

    // Must be declared ahead of programFolder: members are built in declaration order, and the
    // variable's value comes from this folder's path.
    test::CTempDir dir;
    test::CScopedEnv programFolder{"QTX_PROGRAM_DIR", dir.Path().c_str()};
};

// Lines around the kx-full section must leave no trace in the record: the key enabled for
// KX-OTHER, the ID check ahead of the name, the stray closing brace, the unknown key and the data
// type of KX-NEXT. Inside blocks the order counts, since an address line stores an entry with the
// type and power state read so far.
const std::vector<std::string> fullFile = {
    "/ Two devices; the second is the one read.",
    "[MCU Info]",
    "MCU name = KX-OTHER",
    "Exchang Comm = ENABLE",
    "",
    "[mcu info]",
    "ID Comm. check = ENABLE",
    "MCU name = kx-full",
    "Flash address = 000000 - 0FFFFF",
    "Offset address = 0x100",
    "VDD output = 50",
    "VDD input = ENABLE",
    "Comm. algorithm = 21",
    "Clock timing = Low",
    "Lock type = enable",
    "Default Lock type = UNLOCK",
    "Data type = 3FF",
    "Macro entry ctrl = DISABLE",
    "4bit read protect = ENABLE",
    "Protect bit write = ENABLE",
    "Read Protect Add. = 00FFF8",
    "Read Protect bit = 0x101A5",
    "OTPROM Optimization Mode = 8byte",
    "1Byte Mode Alg. = 21",
    "4Byte Mode Alg. = 24",
    "8Byte Mode Alg. = 128",
    "OTPROM Protect Type = BLOCK_MODE",
    "Rom Info{",
    "    Rom type = NORMAL",
    "    Rom address = 000000-00FFFF",
    "    Rom type = OSD1",
    "    Power On/Off = Enable",
    "    Rom address = 010000-017FFF",
    "    Rom type = OSD2",
    "    Rom address = 018000-01FFFF",
    "    Power On/Off = Disable",
    "    Rom type = OSD3",
    "    Rom address = 020000-02FFFF",
    "}",
    "OTPROM Protect Info{",
    "    OTPROM Protect Area = 000000H-007FFFH",
    "    OTPROM Protect Bit = 0xFE",
    "    OTPROM Protect Area = 008000H-00FFFFH",
    "    OTPROM Protect Bit = 0x1FB",
    "}",
    "4bit Checksum Read = ENABLE",
    "4bit Checksum Write = ENABLE",
    "4bit Checksum Add. = 7FFC",
    "Map Info{",
    "    Mapping file = KX.MAP",
    "    Map Address = 040000-0400FF",
    "}",
    "Log Index Mode = ENABLE",
    "Erase Comm. = ENABLE",
    "Erase Info{",
    "    Erase type = All Erase(OSD)",
    "    Erase address = F000",
    "    Erase address = E000",
    "    Erase type = 0F0000H-0FFFFFH",
    "    Erase address = 0F0000",
    "    Erase type = Range",
    "    Erase range addr. = 000000-00FFFF",
    "    Erase address = 10",
    "    Erase type = Normal area",
    "    All Erase range = NORMAL-ALL",
    "    Erase type = all erase(normal)",
    "    Erase address = 0",
    "}",
    "Read Comm. = ENABLE",
    "Read param. = 8BYTE",
    "Program Comm. = ENABLE",
    "Program param. = PAGE",
    "BlockSet Comm. = ENABLE",
    "Block Info{",
    "    Block type = 000000H-007FFFH",
    "    Block address = 000000",
    "    Block type = 008000H-00FFFFH",
    "    Block address = 008000",
    "}",
    "BootRead Comm. = ENABLE",
    "BootRead param. = WORD",
    "BootDownload Comm. = ENABLE",
    "BootDownload Menu Comm. = ENABLE",
    "BootDownload file = BOOT.UDP",
    "ID Comm. = ENABLE",
    "ID code address = FFF0",
    "ID code type = TYPE2",
    "ID code size = 107",
    "BOOT address = 8000-87FF",
    "BSEL output = H-level",
    "Blank Area Info{",
    "    Rom address = 0-7FFF",
    "}",
    "Read Area Info{",
    "    Rom type = OSD1",
    "    Rom address = 0-3FFF",
    "    Rom address = 4000-7FFF",
    "}",
    "Program Area Info{",
    "    Power On/Off = Enable",
    "    Rom address = 0-7FFF",
    "}",
    "Verify Area Info{",
    "    Rom address = 0-3FFF",
    "}",
    "}",
    "Unknown key = 1",
    "[MCU Info]",
    "MCU name = KX-NEXT",
    "Data type = FFFF",
};

CMcuInfo FullRecord() {
    CMcuInfo r;
    r.fromInfoFile = 1;
    r.startAddress = 0;
    r.endAddress = 0xFFFFF;
    r.offsetAddress = 0x100;
    r.vddOutput = 50;
    r.vddInput = 1;
    // Read as hexadecimal, so the text 21 becomes 0x21, whereas the VDD value 50 above is decimal.
    r.commAlgorithm = 0x21;
    r.clockFixed = 1;
    r.clockTiming = 1;
    r.lockTypeSelectable = 1;
    r.defaultUnlock = 1;
    r.dataType = 1;
    r.macroEntryDisabled = 1;
    r.readProtect4bit = 1;
    r.protectBitWrite = 1;
    r.readProtectAddress = 0xFFF8;
    r.readProtectBit = 0x01A5;
    r.optimizationMode = 8;
    r.algorithm1Byte = 0x21;
    r.algorithm4Byte = 0x24;
    // 128 is read as 0x128 and cut to its low byte. In the same way 0x101A5 keeps its low 16 bits
    // as readProtectBit, and the ID code size goes from 107 to 7.
    r.algorithm8Byte = 0x28;
    r.protectMode = 2;
    // The power state carries over until a line changes it. The Disable line of OSD2 follows its
    // address line, so that entry was already stored with the 1 set for OSD1, and the 0 first
    // shows in the OSD3 entry.
    r.romAreas = {{0, 0, 0xFFFF, 0},
                  {4, 0x10000, 0x17FFF, 1},
                  {8, 0x18000, 0x1FFFF, 1},
                  {0, 0x20000, 0x2FFFF, 0}};
    r.protectInfoValid = 1;
    r.protectBits = {{0xFE, "000000H-007FFFH", 0, 0x7FFF},
                     {0x1FB, "008000H-00FFFFH", 0x8000, 0xFFFF}};
    // The low bytes of the bit values are combined with AND: 0xFE & 0xFB = 0xFA. The entries above
    // keep 0x1FB whole.
    r.protectBitMask = 0xFA;
    r.checksumRead4bit = 1;
    r.checksumWrite4bit = 1;
    r.checksumAddress4bit = 0x7FFC;
    r.mapKind = 3;
    r.mappingFile = "KX.MAP";
    r.mapStart = 0x40000;
    r.mapEnd = 0x400FF;
    r.logIndexMode = 1;
    r.eraseCmd = 1;
    // A type line stores nothing by itself; address, range and All Erase range lines each store an
    // entry. The type stays in force, so All Erase(OSD) yields two entries, and the range given
    // under Range is repeated in the entry for address 0x10. A new type line sets address and
    // range back to 0.
    r.eraseInfo = {
        {"All Erase(OSD)", 0xF000, 0, 0, 3, 0, 0, ""},
        {"All Erase(OSD)", 0xE000, 0, 0, 3, 0, 0, ""},
        {"0F0000H-0FFFFFH", 0x0F0000, 0x0F0000, 0x0FFFFF, 4, 0, 0, ""},
        {"Range", 0, 0, 0, 1, 0, 0xFFFF, ""},
        {"Range", 0x10, 0, 0, 1, 0, 0xFFFF, ""},
        {"Normal area", 0, 0, 0, 2, 0, 0, "NORMAL"},
        {"all erase(normal)", 0, 0, 0, 0, 0, 0, ""},
    };
    r.readCmd = 1;
    r.readParam = 3;
    r.programCmd = 1;
    r.programParam = 4;
    r.blockSetCmd = 1;
    r.blockInfo = {{"000000H-007FFFH", 0, 0, 0x7FFF, 0},
                   {"008000H-00FFFFH", 0x8000, 0x8000, 0xFFFF, 0}};
    r.bootReadCmd = 1;
    r.bootReadParam = 1;
    r.bootDownloadMenuCmd = 1;
    r.bootDownloadFile = "BOOT.UDP";
    r.bootFileFound = 1;
    r.idCommand = 1;
    r.idCodeAddress = 0xFFF0;
    r.idCodeType = 2;
    r.idCodeSize = 7;
    r.bootStart = 0x8000;
    r.bootEnd = 0x87FF;
    r.bselOutput = 1;
    r.blankAreas = {{0, 0, 0x7FFF, 0}};
    r.blankAreaDefined = 1;
    r.readAreas = {{4, 0, 0x3FFF, 0}, {4, 0x4000, 0x7FFF, 0}};
    r.readAreaDefined = 1;
    // An area block starts again with type 0 and power 0: OSD1 from the read block does not reach
    // this entry, nor does this power state reach the verify entry.
    r.programAreas = {{0, 0, 0x7FFF, 1}};
    r.programAreaDefined = 1;
    r.verifyAreas = {{0, 0, 0x3FFF, 0}};
    r.verifyAreaDefined = 1;
    return r;
}

TEST_F(InfoFileTest, ReadsEveryKeyOfTheSectionWithEitherLineEnd) {
    // The parse itself checks whether the boot file exists, so it has to be written first for
    // bootFileFound to become 1.
    dir.Write("BOOT.UDP", "boot");
    for (const std::string lineEnd : {"\n", "\r\n"}) {
        dir.Write("FULL.INF", JoinLines(fullFile, lineEnd));
        CMcuInfo record;
        ASSERT_TRUE(record.ParseInfoFile("FULL.INF", "KX-FULL", true));
        EXPECT_EQ(record, FullRecord()) << (lineEnd.size() == 2 ? "CR LF" : "LF");
        EXPECT_EQ(record.eraseInfo, FullRecord().eraseInfo);
    }
}

TEST_F(InfoFileTest, LooksUpKeysWithoutRegardToCase) {
    // A key matches as a whole or gives -1: a missing dot, a space before the brace or a trailing
    // NUL is enough to fail. The s suffix keeps that NUL, which a plain literal would lose when
    // converted to std::string.
    const std::pair<std::string, int> cases[] = {
        {"MCU name", static_cast<int>(InfoKey::McuName)},
        {"mcu NAME", static_cast<int>(InfoKey::McuName)},
        {"Rom Info{", static_cast<int>(InfoKey::RomInfo)},
        {"Exchang Comm", static_cast<int>(InfoKey::ExchangeComm)},
        {"OTPROM PROTECT BIT", static_cast<int>(InfoKey::ProtectBit)},
        {"Verify Area Info{", static_cast<int>(InfoKey::VerifyAreaInfo)},
        {"}", static_cast<int>(InfoKey::BlockEnd)},
        {"Rom Info {", -1},
        {"Read Comm", -1},
        {"", -1},
        {"MCU name\0"s, -1},
    };
    for (const auto& [text, code] : cases)
        EXPECT_EQ(CMcuInfo::LookupKey(text), code) << text;
}

TEST_F(InfoFileTest, ValueRules) {
    struct Case {
        std::string body;
        std::function<std::uint32_t(const CMcuInfo&)> member;
        std::uint32_t expected;
    };
    // The masks FF, 1FF, 3FF and FFFF give the codes 2, 0, 1 and 3. Text without a hex value gives
    // 2, the same as FF.
    auto dataType = [](const CMcuInfo& r) { return r.dataType; };
    // Blanks and tabs around key and value are dropped, and a last line without a line end still
    // counts. A second equals sign becomes part of the value, so ENABLE = yes is not ENABLE.
    auto readCmd = [](const CMcuInfo& r) { return r.readCmd; };
    // OTP address and Flash address write the same range, so the later line wins. Reading stops at
    // the first character that is no hex digit: 12G4- gives start 0x12 and end 0.
    auto start = [](const CMcuInfo& r) { return r.startAddress; };
    auto end = [](const CMcuInfo& r) { return r.endAddress; };
    // Unreadable or empty text clears an earlier offset. Nine digits keep the low 32 bits:
    // 123456789 becomes 0x23456789.
    auto offset = [](const CMcuInfo& r) { return r.offsetAddress; };
    // Decimal and cut to a byte: 300 - 256 = 44. Digits count up to the first other character, so
    // 5.0 gives 5 and 1F gives 1.
    auto vdd = [](const CMcuInfo& r) { return r.vddOutput; };
    // HIGH after Select takes selectable back to 0, and an unknown word such as Medium sets
    // neither flag.
    auto clockSelectable = [](const CMcuInfo& r) { return r.clockSelectable; };
    auto clockFixed = [](const CMcuInfo& r) { return r.clockFixed; };
    // Unknown words are handled key by key: the transfer sizes become 0xFF, the ID code type 1 and
    // the optimization mode 0, whereas BSEL output keeps its earlier value, so H followed by X
    // stays 1. The accepted sizes differ as well: 4BYTE is unknown to Program param. but gives 2
    // for BootRead param.
    const Case cases[] = {
        {"Data type = FF\n", dataType, 2},
        {"Data type = 1FF\n", dataType, 0},
        {"Data type = 0x1ff\n", dataType, 0},
        {"Data type = 3FF\n", dataType, 1},
        {"Data type = FFFF\n", dataType, 3},
        {"Data type = ZZ\n", dataType, 2},
        {"Clock timing = select\n", clockSelectable, 1},
        {"Clock timing = Medium\n", clockSelectable, 0},
        {"Clock timing = Medium\n", clockFixed, 0},
        {"Clock timing = Select\nClock timing = HIGH\n", clockSelectable, 0},
        {"Clock timing = HIGH\n", clockFixed, 1},
        {"Read param. = DWORD\n", [](const CMcuInfo& r) { return r.readParam; }, 0xFF},
        {"Read param. = page\n", [](const CMcuInfo& r) { return r.readParam; }, 4},
        {"Program param. = 4BYTE\n", [](const CMcuInfo& r) { return r.programParam; }, 0xFF},
        {"BootRead param. = 4byte\n", [](const CMcuInfo& r) { return r.bootReadParam; }, 2},
        {"ID code type = TYPE3\n", [](const CMcuInfo& r) { return r.idCodeType; }, 1},
        {"ID code size = 1FF\n", [](const CMcuInfo& r) { return r.idCodeSize; }, 0xFF},
        {"OTPROM Optimization Mode = 4BYTE\nOTPROM Optimization Mode = 2BYTE\n",
         [](const CMcuInfo& r) { return r.optimizationMode; }, 0},
        {"BSEL output = H\nBSEL output = l - low\n", [](const CMcuInfo& r) { return r.bselOutput; },
         0},
        {"BSEL output = H\nBSEL output = X\n", [](const CMcuInfo& r) { return r.bselOutput; }, 1},
        {"Flash address = 000000 - 0FFFFF\n", end, 0xFFFFF},
        {"OTP address = 0x1000-0x1FFF\nFlash address = 2000-2FFF\n", start, 0x2000},
        {"OTP address = 12G4-\n", start, 0x12},
        {"OTP address = 12G4-\n", end, 0},
        {"OTP address = 8000\n", start, 0x8000},
        {"OTP address = 1-2\nOTP address\n", end, 0},
        {"Offset address = 10\nOffset address = ZZ\n", offset, 0},
        {"Offset address = 10\nOffset address =\n", offset, 0},
        {"Offset address = 0x\n", offset, 0},
        {"Offset address = 123456789\n", offset, 0x23456789},
        {"VDD output = 300\n", vdd, 44},
        {"VDD output = 5.0\n", vdd, 5},
        {"VDD output = 1F\n", vdd, 1},
        {"Read Comm. = DISABLE\n", readCmd, 0},
        {"read comm. = enable\n", readCmd, 1},
        {"READ COMM.=ENABLE\n", readCmd, 1},
        {"  \tRead Comm. = ENABLE \t \n", readCmd, 1},
        {"Read Comm. = ENABLE = yes\n", readCmd, 0},
        {"Read Comm = ENABLE\n", readCmd, 0},
        {"/ Read Comm. = ENABLE\n", readCmd, 0},
        {"    / Read Comm. = ENABLE\n", readCmd, 0},
        {"Read Comm.\0 = ENABLE\n"s, readCmd, 0},
        {"Read Comm. = ENAB", readCmd, 0},
        {"Read Comm. = ENABLE", readCmd, 1},
        {"Map Info{\n}\n", [](const CMcuInfo& r) { return r.mapKind; }, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.member(ParsedBody(c.body)), c.expected) << c.body;
}

// Names in the file are trimmed and compared without regard to case, but the requested name is
// taken as it is: KX-A finds the padded kx-a, while a request with a trailing space finds nothing.
TEST_F(InfoFileTest, FindsOnlyTheNamedSection) {
    CMcuInfo record;
    dir.Write("A.INF", "[MCU Info]\nRead Comm. = ENABLE\nMCU name =  kx-a  \nErase Comm. = ENABLE\n"
                       "[MCU Info]\nMCU name = KX-B\nBlockSet Comm. = ENABLE\n");
    ASSERT_TRUE(record.ParseInfoFile("A.INF", "KX-A", false));
    CMcuInfo expected = EmptySection();
    expected.eraseCmd = 1;
    EXPECT_EQ(record, expected) << "keys before the name and of the next section";

    record = CMcuInfo();
    ASSERT_TRUE(record.ParseInfoFile("A.INF", "kx-b", false));
    expected = EmptySection();
    expected.blockSetCmd = 1;
    EXPECT_EQ(record, expected);

    for (const std::string name : {"KX", "KX-A2", "", "KX-A "}) {
        record = CMcuInfo();
        EXPECT_FALSE(record.ParseInfoFile("A.INF", name, false)) << name;
        // A failed search leaves the record as it was; not even readCmd drops to 0.
        EXPECT_EQ(record, CMcuInfo()) << name;
    }
}

TEST_F(InfoFileTest, EraseBlockKeepsItsWorkingEntryBetweenLines) {
    // An address ahead of any type is stored with empty text. The second block begins with an
    // empty working entry, so its range entry carries no type over from the first. The All Erase
    // range line stores OSD, the part before the dash, with code 2, where an address line under
    // the same type would give 4.
    CMcuInfo record = ParsedBody("Erase Info{\n"
                                 "Erase address = 5\n"
                                 "Erase type = All Erase(OSD)\n"
                                 "Erase address = F000\n"
                                 "Erase address = E000\n"
                                 "}\n"
                                 "Erase Info{\n"
                                 "Erase range addr. = 100 - 1FF\n"
                                 "Erase type = 0F0000H-0FFFFFH\n"
                                 "All Erase range = OSD - ALL\n");
    const std::vector<EraseInfoEntry> expected = {
        {"", 5, 0, 0, 0, 0, 0, ""},
        {"All Erase(OSD)", 0xF000, 0, 0, 3, 0, 0, ""},
        {"All Erase(OSD)", 0xE000, 0, 0, 3, 0, 0, ""},
        {"", 0, 0, 0, 1, 0x100, 0x1FF, ""},
        {"0F0000H-0FFFFFH", 0, 0x0F0000, 0x0FFFFF, 2, 0, 0, "OSD"},
    };
    EXPECT_EQ(record.eraseInfo, expected);
}

TEST_F(InfoFileTest, BlocksEndAtALineThatBelongsElsewhere) {
    struct Case {
        std::string body;
        std::vector<RomArea> romAreas;
        std::uint8_t readCmd;
        std::size_t eraseEntries;
    };
    // A known key that ends a block still takes effect, so Read Comm. sets readCmd to 1, but the
    // Rom address after it lies outside the block and adds nothing. Unknown keys and keys of other
    // blocks end it too; blank lines do not. A section header ends the whole section, so the Read
    // Comm. behind it is not taken.
    const Case cases[] = {
        {"Rom Info{\nRom address = 0-F\nRead Comm. = ENABLE\nRom address = 10-1F\n",
         {{0, 0, 0xF, 0}},
         1,
         0},
        {"Rom Info{\nRom address = 0-F\nBogus = 1\nRom address = 10-1F\n}\n",
         {{0, 0, 0xF, 0}},
         0,
         0},
        {"Rom Info{\nErase address = 5\nRom address = 0-F\n}\n", {}, 0, 0},
        {"Erase Info{\nErase type = All Erase\nErase address = 0\n[MCU Info]\nRead Comm. = "
         "ENABLE\n",
         {},
         0,
         1},
        {"Erase Info{\nErase type = All Erase\nErase address = 0", {}, 0, 1},
        {"Rom Info{\n}\nRom address = 0-F\n", {}, 0, 0},
        {"Rom Info{\n\n/ first area\nRom address = 0-F\n}\n", {{0, 0, 0xF, 0}}, 0, 0},
        // only a "/" in the first column makes a comment: an indented one is an unknown key
        {"Rom Info{\nRom address = 0-F\n  / second area\nRom address = 10-1F\n}\n",
         {{0, 0, 0xF, 0}},
         0,
         0},
        {"Rom Info{\nRom address = 0-F\n\t/Rom address = 20-2F\n}\n", {{0, 0, 0xF, 0}}, 0, 0},
    };
    for (const Case& c : cases) {
        CMcuInfo record = ParsedBody(c.body);
        EXPECT_EQ(record.romAreas, c.romAreas) << c.body;
        EXPECT_EQ(record.readCmd, c.readCmd) << c.body;
        EXPECT_EQ(record.eraseInfo.size(), c.eraseEntries) << c.body;
    }
}

TEST_F(InfoFileTest, ProtectBlockIsValidWhenClosedWithBitsOrEndedByTheFile) {
    struct Case {
        std::string body;
        std::int32_t valid;
        std::size_t bits;
        std::uint8_t mask;
    };
    // The mask starts at 0xFF. A closing brace makes the block valid if a bit line came before it,
    // and a foreign line leaves it invalid although the bits read so far stay in the record. The
    // end of the file makes it valid even without bits.
    const Case cases[] = {
        {"OTPROM Protect Info{\nOTPROM Protect Bit = 0xFE\nOTPROM Protect Bit = 0xFB\n}\n", 1, 2,
         0xFA},
        {"OTPROM Protect Info{\nOTPROM Protect Area = 0-FF\n}\n", 0, 0, 0xFF},
        {"OTPROM Protect Info{\nOTPROM Protect Bit = 7F\nRead Comm. = ENABLE\n", 0, 1, 0x7F},
        {"OTPROM Protect Info{\nOTPROM Protect Bit = 7F", 1, 1, 0x7F},
        {"OTPROM Protect Info{\n", 1, 0, 0xFF},
    };
    for (const Case& c : cases) {
        CMcuInfo record = ParsedBody(c.body);
        EXPECT_EQ(record.protectInfoValid, c.valid) << c.body;
        EXPECT_EQ(record.protectBits.size(), c.bits) << c.body;
        EXPECT_EQ(record.protectBitMask, c.mask) << c.body;
    }
}

TEST_F(InfoFileTest, BootDownloadFileIsLookedUpInTheProgramFolder) {
    CMcuInfo record = ParsedBody("BootDownload file = MISSING.UDP\n");
    EXPECT_EQ(record.bootDownloadFile, "MISSING.UDP");
    EXPECT_EQ(record.bootFileFound, 0);

    record = ParsedBody("BootDownload file =\n");
    EXPECT_EQ(record.bootDownloadFile, "NONE");
    EXPECT_EQ(record.bootFileFound, 0);

    // The replacement name NONE is looked up like any other, so an empty file of that name is
    // enough to set the flag.
    dir.Write("NONE", "");
    record = ParsedBody("BootDownload file =\n");
    EXPECT_EQ(record.bootFileFound, 1);
}

TEST_F(InfoFileTest, OverlongLinesAreSkippedWhole) {
    const std::string head = "Mapping file = ";
    // The limit is 1024 characters without the line end: the 15 characters of the head leave room
    // for 1009 letters.
    const std::string fits = head + std::string(1024 - head.size(), 'M');
    CMcuInfo record = ParsedBody("Map Info{\n" + fits + "\n}\n");
    EXPECT_EQ(record.mappingFile, fits.substr(head.size()));

    // One letter more drops the line, but the block stays open, so the Map Address line after it
    // is still taken.
    record = ParsedBody("Map Info{\n" + fits + "M\nMap Address = 1-2\n}\n");
    EXPECT_EQ(record.mappingFile, "");
    EXPECT_EQ(record.mapEnd, 2u);

    // The tail of a long line must not be taken for a line of its own.
    record = ParsedBody(std::string(3000, 'x') + "Read Comm. = ENABLE\nProgram Comm. = ENABLE\n");
    EXPECT_EQ(record.readCmd, 0);
    EXPECT_EQ(record.programCmd, 1);

    // The length counts before trimming: 15 + 2000 characters exceed the limit, so the name line
    // is dropped and the section is not found.
    dir.Write("LONG.INF", "[MCU Info]\nMCU name = KX-T" + std::string(2000, ' ') + "\n");
    EXPECT_FALSE(record.ParseInfoFile("LONG.INF", "KX-T", false));
}

TEST_F(InfoFileTest, FilesThatCannotHoldTheSectionFail) {
    dir.Write("EMPTY.INF", "");
    dir.Write("BLANK.INF", "\r\n\n   \n");
    std::string binary;
    // The odd factor makes the low byte run through all 256 values before repeating, so NULs and
    // line feeds occur 16 times each.
    for (int i = 0; i < 4096; ++i)
        binary.push_back(static_cast<char>((i * 7919) & 0xFF));
    dir.Write("BINARY.INF", binary);
    dir.Write("HEADER.INF", "[MCU Info]\n");
    std::filesystem::create_directory(dir / "FOLDER.INF");
    // Opening a FIFO for reading normally blocks until a writer appears, so a parser that simply
    // opened it would hang here. Without the ASSERT, a failed mkfifo would turn this into one more
    // missing file.
    ASSERT_EQ(::mkfifo((dir / "FIFO.INF").c_str(), 0600), 0);

    for (const std::string name : {"MISSING.INF", "", "EMPTY.INF", "BLANK.INF", "BINARY.INF",
                                   "HEADER.INF", "FOLDER.INF", "FIFO.INF"}) {
        CMcuInfo record;
        EXPECT_FALSE(record.ParseInfoFile(name, "KX-T", false)) << name;
        EXPECT_EQ(record, CMcuInfo()) << name;
    }
}

TEST_F(InfoFileTest, BinaryBytesInsideTheSectionAreIgnored) {
    std::string garbage = "\x01\x02=\xFF\x00}\r\r\n\x7F"s;
    // One byte in each run of 256 is a line feed, so these bytes arrive as several short lines and
    // are not skipped as one overlong line.
    for (int i = 0; i < 2000; ++i)
        garbage.push_back(static_cast<char>((i * 131) & 0xFF));
    EXPECT_EQ(ParsedBody(garbage), EmptySection());

    // A binary line inside a block is a foreign line: it ends the block.
    EXPECT_EQ(ParsedBody("Rom Info{\n"s + "\x00\x01"s + "\nRom address = 0-F\n"), EmptySection());
}

TEST_F(InfoFileTest, FileNameStaysInsideTheProgramFolder) {
    dir.Write("T.INF", "[MCU Info]\nMCU name = KX-T\nErase Comm. = ENABLE\n");
    CMcuInfo record;
    // The leading slash does not lead to the root of the file system; the name is still looked up
    // under the program folder.
    ASSERT_TRUE(record.ParseInfoFile("/T.INF", "KX-T", false));
    EXPECT_EQ(record.eraseCmd, 1);
}

} // namespace
} // namespace qtx
