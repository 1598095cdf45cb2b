// Tests of the programmer's command set: exact requests and answers, checks, mode bytes.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "support/programmerfixture.h"
#include "support/tempdir.h"

namespace qtx::test {
namespace {

using Steady = std::chrono::steady_clock;

long MillisecondsSince(Steady::time_point since) {
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Steady::now() - since).count());
}

// --- requests on the wire ---------------------------------------------------------------

struct RequestCase {
    const char* name;
    std::function<bool(CProgrammer&)> operation;
    std::uint8_t command;
    std::string payload;
    std::uint32_t timeoutMs;
};

TEST_F(ProgrammerOnPty, EveryCommandSendsItsPayloadAndWaitsItsTimeOut) {
    record.offsetAddress = 0x1000; // RAM index = device address - 0x1000
    record.deviceNo = 3;
    record.vddOutput = 50;
    record.clockTiming = 1;
    record.lockType = 1;
    record.readProtectAddress = 0x00FFE0;
    std::uint32_t value = 0;
    std::uint8_t lock = 0;
    std::string text;
    double volts = 0;
    const RequestCase cases[] = {
        {"Blank", [](CProgrammer& p) { return p.Blank(0x1000, 0x1FFF); }, 0x10, "001000001FFF00",
         90000},
        {"Read", [](CProgrammer& p) { return p.ReadDevice(0x1000, 0x1FFF); }, 0x11,
         "001000001FFF00", 90000},
        {"Verify", [](CProgrammer& p) { return p.Verify(0x1000, 0x1FFF); }, 0x12, "001000001FFF00",
         90000},
        {"Program", [](CProgrammer& p) { return p.Program(0x1000, 0x1FFF); }, 0x14,
         "001000001FFF00", 300000},
        {"Erase all", [](CProgrammer& p) { return p.EraseAll(0x000000); }, 0x13, "0000000000",
         60000},
        {"Erase block clears the lowest address bit",
         [](CProgrammer& p) { return p.EraseBlock(0x4000, 0x7FFF, 0x4001); }, 0x13, "0040000100",
         60000},
        {"Block Set write", [](CProgrammer& p) { return p.BlockSet(0x4000, 0x7FFF, 0x4001); }, 0x15,
         "0040000100", 60000},
        {"Block Set read",
         [&](CProgrammer& p) { return p.BlockRead(0x4000, 0x7FFF, 0x4000, lock); }, 0x15,
         "0040000000", 60000},
        {"Boot Read", [](CProgrammer& p) { return p.BootRead(0x0000, 0x00FF); }, 0x87,
         "0000000000FF00", 60000},
        {"Boot Program", [](CProgrammer& p) { return p.BootProgram(0x0000, 0x00FF, 0x8000); }, 0x8A,
         "0000000000FF00800000", 60000},
        {"erase preparation", [](CProgrammer& p) { return p.PrepareErase(0x0000, 0x00FF, {}); },
         0x8B, "0000000000FF00", 60000},
        {"Checksum maps to RAM indices",
         [&](CProgrammer& p) { return p.Checksum(0x1000, 0x10FF, value); }, 0x20, "0000000000FF",
         30000},
        {"Fill", [](CProgrammer& p) { return p.Fill(0x1000, 0x10FF, 0xABCD); }, 0x21,
         "0000000000FFABCD", 30000},
        {"Memory Set write", [](CProgrammer& p) { return p.MemorySetWrite(0x1005, 0x12); }, 0x22,
         "000005001201", 15000},
        {"Memory Set read", [&](CProgrammer& p) { return p.MemorySetRead(0x1005, value); }, 0x22,
         "000005000000", 15000},
        {"Move", [](CProgrammer& p) { return p.Move(0x1000, 0x10FF, 0x2000); }, 0x23,
         "0000000000FF001000", 60000},
        {"Exchange", [](CProgrammer& p) { return p.ExchangeRam(0x1000, 0x10FF); }, 0x25,
         "0000000000FF", 60000},
        {"RAM Clear", [](CProgrammer& p) { return p.RamClear(); }, 0x27, "", 30000},
        {"MCU Set with the record's values", [](CProgrammer& p) { return p.RestoreDevice(); }, 0x30,
         "00000000FFFF00100003000232"
         "1"
         "1",
         15000},
        {"write voltage", [&](CProgrammer& p) { return p.MeasureWriteVoltage(volts); }, 0x88, "",
         15000},
        {"MCU Status", [&](CProgrammer& p) { return p.McuStatus(value); }, 0x89, "", 500},
        {"BOOT Version", [&](CProgrammer& p) { return p.BootVersion(0, text); }, 0x86, "00", 15000},
        {"Custom Program", [](CProgrammer& p) { return p.CustomProgram(0x1234, 0xBEEF); }, 0x8D,
         "001234BEEF", 15000},
        {"Custom Read", [&](CProgrammer& p) { return p.CustomRead(0x1234, value); }, 0x8E, "001234",
         15000},
        {"read-protect check reads longer",
         [](CProgrammer& p) { return p.CheckReadProtect(0, 0xFF); }, 0x8E, "00FFE0", 90000},
        {"check code keeps the time-out in force",
         [&](CProgrammer& p) {
             p.readTimeout = 4321;
             return p.CheckCode(0x1234, 0x00FF, value);
         },
         0x8C, "00123400FF", 4321},
    };
    for (const RequestCase& c : cases) {
        SCOPED_TRACE(c.name);
        Expect(c.command, c.payload);
        programmer.readTimeout = 1;
        EXPECT_TRUE(c.operation(programmer)) << std::hex << programmer.result;
        EXPECT_EQ(programmer.readTimeout, c.timeoutMs);
        EXPECT_EQ(programmer.lastRequest, Request(c.command, c.payload));
    }
}

TEST_F(ProgrammerOnPty, AnswersAreDecodedAtTheirOffsets) {
    record.dataType = 2;
    // Read: checksum right after the status word
    Expect(0x11, "000000000FFF00", 0, "BEEF");
    EXPECT_TRUE(programmer.ReadDevice(0x0000, 0x0FFF));
    EXPECT_EQ(programmer.lastStep.checksum, 0xBEEFu);
    EXPECT_EQ(theReporter.text, ">Read : 0.0 sec.\n Start address   000000H\n"
                                " End address     000FFFH\n Checksum        BEEFH\n"
                                " *** finished ***\n");

    // Verify and Program: checksum at offset 23
    Expect(0x12, "000000000FFF00", 0, "00000000000000C0DE");
    EXPECT_TRUE(programmer.Verify(0x0000, 0x0FFF));
    EXPECT_EQ(programmer.lastStep.checksum, 0xC0DEu);

    // defects: address at 9, the two values at 15 and 19
    Expect(0x14, "000000000FFF00", 0x5002, "00ABCD00110022");
    EXPECT_FALSE(programmer.Program(0x0000, 0x0FFF));
    EXPECT_EQ(programmer.result, 0x5002u);
    EXPECT_EQ(programmer.lastDefect.address, 0x00ABCDu);
    EXPECT_EQ(programmer.lastDefect.data, 0x0011u);
    EXPECT_EQ(programmer.lastDefect.readBack, 0x0022u);
    EXPECT_NE(theReporter.text.find(" Write defect (02) (address:00ABCDH, write:11H, read:22H)"),
              std::string::npos)
        << theReporter.text;

    Expect(0x10, "000000000FFF00", 0x5203, "001000003F");
    EXPECT_FALSE(programmer.Blank(0x0000, 0x0FFF));
    EXPECT_NE(theReporter.text.find(" Blank defect (03) (address:001000H, data:3FH)"),
              std::string::npos)
        << theReporter.text;

    // Boot Read's checksum is right after the status word; Boot Program decodes both defects
    Expect(0x87, "000000000FFF00", 0, "1234");
    EXPECT_TRUE(programmer.BootRead(0x0000, 0x0FFF));
    EXPECT_EQ(programmer.lastStep.checksum, 0x1234u);
    Expect(0x8A, "000000000FFF00800000", 0, "00000000000000ABCD");
    EXPECT_TRUE(programmer.BootProgram(0x0000, 0x0FFF, 0x8000));
    EXPECT_EQ(programmer.lastStep.checksum, 0xABCDu);
    Expect(0x8A, "000000000FFF00800000", 0x5201, "000123005A");
    EXPECT_FALSE(programmer.BootProgram(0x0000, 0x0FFF, 0x8000));
    EXPECT_EQ(programmer.lastDefect.address, 0x000123u);
    EXPECT_EQ(programmer.lastDefect.data, 0x005Au);
    Expect(0x8A, "000000000FFF00800000", 0x5001, "00012300110022");
    EXPECT_FALSE(programmer.BootProgram(0x0000, 0x0FFF, 0x8000));
    EXPECT_EQ(programmer.lastDefect.readBack, 0x0022u);
    // a class the command does not decode leaves the defect empty
    Expect(0x11, "000000000FFF00", 0x5201, "000123005A");
    EXPECT_FALSE(programmer.ReadDevice(0x0000, 0x0FFF));
    EXPECT_EQ(programmer.lastDefect.address, 0u);

    std::uint8_t lock = 7;
    Expect(0x15, "0040000000", 0, "01");
    EXPECT_TRUE(programmer.BlockRead(0x4000, 0x7FFF, 0x4000, lock));
    EXPECT_EQ(lock, 1);
    Expect(0x15, "0040000000", 0x4101);
    EXPECT_FALSE(programmer.BlockRead(0x4000, 0x7FFF, 0x4000, lock));
    EXPECT_EQ(lock, 255) << "a failed read gives 255";

    double volts = 0;
    Expect(0x88, "", 0, "0100");
    EXPECT_TRUE(programmer.MeasureWriteVoltage(volts));
    EXPECT_DOUBLE_EQ(volts, 256 * 5 * 0.0012806460193231556);

    std::uint32_t status = 0;
    Expect(0x89, "", 0, "ABCD");
    EXPECT_TRUE(programmer.McuStatus(status));
    EXPECT_EQ(status, 0xABCDu);
    EXPECT_EQ(theReporter.text, "\nMCU Status       ABCDH\n *** finished ***\n");

    std::string version;
    Expect(0x86, "00", 0, "313233");
    EXPECT_TRUE(programmer.BootVersion(0, version));
    EXPECT_EQ(version, "123");
    EXPECT_EQ(theReporter.text, "\nBOOT Version     Ver.1.23\n *** finished ***\n");

    std::uint32_t answer = 99;
    Expect(0x8C, "00123400FF");
    EXPECT_TRUE(programmer.CheckCode(0x1234, 0xFF, answer));
    EXPECT_EQ(answer, 0u) << "an answer without the value field gives 0";
    Expect(0x8C, "00123400FF", 0, "00AA");
    EXPECT_TRUE(programmer.CheckCode(0x1234, 0xFF, answer));
    EXPECT_EQ(answer, 0xAAu);
}

TEST_F(ProgrammerOnPty, ProtectionBitWriteTurnsAWriteDefectIntoItsOwnWord) {
    Expect(0x8D, "00FFE00001", 0x5001);
    EXPECT_FALSE(programmer.ProtectionBitWrite(0xFFE0, 0x01));
    EXPECT_EQ(programmer.result, kResultProtectBitWriteDefect);
    EXPECT_EQ(theReporter.text, ">Protection bit write\n Protection bit write defect.\n");
    Expect(0x8D, "00FFE00001", 0x4101);
    EXPECT_FALSE(programmer.ProtectionBitWrite(0xFFE0, 0x01));
    EXPECT_EQ(programmer.result, 0x4101u) << "other failures keep their word";
}

TEST_F(ProgrammerOnPty, ReadProtectCheckListsTheEnabledBlocksThatHoldTheRange) {
    record.readProtectAddress = 0xFFE0;
    record.protectBits = {{0x0001, "A", 0x0000, 0x3FFF},
                          {0x0002, "B", 0x4000, 0x7FFF},
                          {0x0004, "C", 0x8000, 0xFFFF}};
    // bit 0 and bit 2 clear: A and C protected; the range touches A and C but not B
    Expect(0x8E, "00FFE0", 0, "FFFA");
    EXPECT_FALSE(programmer.CheckReadProtect(0x1000, 0x9000));
    EXPECT_EQ(programmer.result, kResultReadProtected);
    EXPECT_EQ(programmer.readProtectBlocks, " 000000H-003FFFH\n 008000H-00FFFFH\n");
    EXPECT_NE(theReporter.text.find(" Read protect enable.\n\n [Protect Block]\n"
                                    " 000000H-003FFFH\n 008000H-00FFFFH\n"),
              std::string::npos)
        << theReporter.text;

    Expect(0x8E, "00FFE0", 0, "FFFF");
    EXPECT_TRUE(programmer.CheckReadProtect(0x1000, 0x9000));
    EXPECT_EQ(programmer.readProtectBlocks, "");
}

// --- mode bytes -------------------------------------------------------------------------

struct ModeCase {
    std::uint8_t stepControl;
    std::uint8_t attribute;
    std::uint8_t algorithm;
    StepFlags flags;
    std::uint8_t mode;
};

TEST(ProgrammerModeByte, BasicFormFromFlagsAttributeAndAlgorithm) {
    const ModeCase cases[] = {
        {1, 0, 0, {true, true}, 0x00},    {1, 0, 0, {false, true}, 0x01},
        {1, 0, 0, {true, false}, 0x02},   {1, 0, 0, {false, false}, 0x03},
        {0, 0, 0, {false, false}, 0x00}, // no step control: the flags never show
        {0, 1, 0, {true, true}, 0x04},    {0, 4, 0, {true, true}, 0x08},
        {0, 2, 0, {true, true}, 0x00},    {0, 0, 13, {true, true}, 0x00},
        {0, 0, 14, {true, true}, 0x80},   {0, 0, 10, {true, true}, 0x80},
        {0, 0, 31, {true, true}, 0x80},   {0, 0, 9, {true, true}, 0x00},
        {0, 0, 32, {true, true}, 0x00},   {0, 0, 26, {true, true}, 0x00},
        {1, 4, 22, {false, false}, 0x8B},
    };
    for (const ModeCase& c : cases) {
        CMcuInfo record;
        record.stepControl = c.stepControl;
        record.currentAttribute = c.attribute;
        record.commAlgorithm = c.algorithm;
        CProgrammer programmer(record);
        EXPECT_EQ(programmer.BasicModeByte(c.flags), c.mode)
            << int(c.stepControl) << " " << int(c.attribute) << " " << int(c.algorithm) << " "
            << c.flags.first << c.flags.last;
    }
}

TEST(ProgrammerModeByte, ExtendedFormAlwaysHasBit7) {
    CMcuInfo record;
    CProgrammer programmer(record);
    EXPECT_EQ(programmer.ExtendedModeByte(0, {true, true}), 0x80);
    EXPECT_EQ(programmer.ExtendedModeByte(4, {false, true}), 0x85);
    EXPECT_EQ(programmer.ExtendedModeByte(8, {true, false}), 0x8A);
    EXPECT_EQ(programmer.ExtendedModeByte(0, {false, false}, true), 0x93);
}

TEST(ProgrammerModeByte, AttributeComesFromTheFirstRangeHoldingTheStart) {
    CMcuInfo record;
    record.blockAttributes = {{0x0000, 0x0FFF, 0, 4}, {0x0000, 0xFFFF, 0, 1}};
    CProgrammer programmer(record);
    programmer.SelectBlockAttribute(0x0800);
    EXPECT_EQ(record.currentAttribute, 4);
    programmer.SelectBlockAttribute(0x2000);
    EXPECT_EQ(record.currentAttribute, 1);
    programmer.SelectBlockAttribute(0x10000);
    EXPECT_EQ(record.currentAttribute, 0);
}

// --- host-side checks -------------------------------------------------------------------

struct AlignmentCase {
    std::uint8_t writeUnit;
    std::uint8_t dataType;
    std::uint8_t command;
    std::uint32_t start, end;
    bool ok;
};

TEST(ProgrammerChecks, AlignmentRuleByWriteUnit) {
    const AlignmentCase cases[] = {
        {0x02, 2, 0x11, 0x1000, 0x1FFF, true},
        {0x02, 2, 0x11, 0x1000, 0x1FFE, false},
        {0x00, 3, 0x11, 0x1000, 0x1FFE, false},
        {0x00, 3, 0x11, 0x1000, 0x1FFF, true},
        {0x00, 3, 0x11, 0x1001, 0x1FFF, false},
        {0x00, 2, 0x11, 0x1001, 0x1FFE, true},
        {0x04, 2, 0x11, 0x1000, 0x100B, true},
        {0x04, 2, 0x11, 0x1000, 0x1009, false},
        {0x08, 2, 0x11, 0x1000, 0x100F, true},
        {0x08, 2, 0x11, 0x1000, 0x100B, false},
        // bit 0: the page rule for Program only, the default rule otherwise
        {0x01, 2, 0x14, 0x1000, 0x10FE, false},
        {0x01, 2, 0x14, 0x1000, 0x10FF, true},
        {0x01, 2, 0x11, 0x1000, 0x10FE, true},
        {0x01, 3, 0x11, 0x1000, 0x10FE, false},
        // bit 0 wins over bit 1 for other commands
        {0x03, 2, 0x10, 0x1001, 0x1002, true},
        {0x03, 2, 0x8A, 0x1000, 0x10FF, true},
        // commands without a range rule
        {0x02, 3, 0x13, 0x1001, 0x1002, true},
    };
    for (const AlignmentCase& c : cases) {
        CMcuInfo record;
        record.writeUnit = c.writeUnit;
        record.dataType = c.dataType;
        CProgrammer programmer(record);
        EXPECT_EQ(programmer.AlignmentOk(c.command, c.start, c.end), c.ok)
            << std::hex << int(c.writeUnit) << " " << int(c.command) << " " << c.start << "-"
            << c.end;
    }
}

struct RangeCase {
    const char* name;
    std::uint32_t start, end;
    std::uint32_t result;
};

TEST(ProgrammerChecks, BasicRangeCheckGivesItsWordAndReports) {
    CMcuInfo record;
    record.startAddress = 0x1000;
    record.endAddress = 0x8FFF;
    record.dataType = 3;
    record.showTime = 0;
    CProgrammer programmer(record);
    const RangeCase cases[] = {
        {"inside", 0x1000, 0x8FFF, 0},
        {"alignment first", 0x0FFF, 0x9000, 0x2000},
        {"start below", 0x0000, 0x1FFF, 0x2001},
        {"end above", 0x1000, 0x9001, 0x2002},
        {"start above end", 0x2000, 0x1001, 0x2004},
    };
    for (const RangeCase& c : cases) {
        SCOPED_TRACE(c.name);
        programmer.result = 0xABCD;
        EXPECT_EQ(programmer.CheckRange(0x10, c.start, c.end), c.result == 0);
        if (c.result != 0) {
            EXPECT_EQ(programmer.result, c.result);
            EXPECT_EQ(theReporter.code, c.result);
            EXPECT_EQ(theReporter.header.substr(0, 8), ">Blank :");
        }
    }
}

TEST(ProgrammerChecks, MacroRangeMustMeetAnAttributeRange) {
    CMcuInfo record;
    record.endAddress = 0xFFFF;
    record.blockAttributes = {{0x4000, 0x7FFF, 0, 1}};
    CProgrammer programmer(record);
    EXPECT_TRUE(programmer.CheckMacroRange(0x103, 0x3000, 0x4000));
    EXPECT_FALSE(programmer.CheckMacroRange(0x103, 0x0000, 0x3FFF));
    EXPECT_EQ(programmer.result, kResultParameterError);
    EXPECT_EQ(theReporter.text.substr(0, 16), ">E.B.P.V. Macro\n");
}

TEST(ProgrammerChecks, TableDrivenChecksInTheirOrder) {
    CMcuInfo record;
    record.fromInfoFile = 1;
    record.startAddress = 0x0000;
    record.endAddress = 0xFFFF;
    record.readAreas = {{0, 0x0000, 0x3FFF, 0}, {4, 0x8000, 0xBFFF, 0}};
    record.readParam = 1;     // WORD
    record.programParam = 4;  // PAGE
    record.bootReadParam = 2; // 4BYTE
    record.bootStart = 0x18000;
    record.bootEnd = 0x187FF;
    CProgrammer programmer(record);
    struct Case {
        std::uint8_t command;
        std::uint32_t start, end, result;
    } cases[] = {
        {0x11, 0x0000, 0x3FFF, 0},
        {0x11, 0x8000, 0x8001, 0},
        {0x11, 0x10000, 0x3FFF, 0x2001},
        {0x11, 0x0000, 0x10000, 0x2002},
        {0x11, 0x4000, 0x8001, 0x2001},
        {0x11, 0x0000, 0xC001, 0x2002}, // outside the areas
        {0x11, 0x0001, 0x3FFF, 0x2001},
        {0x11, 0x0000, 0x3FFE, 0x2002}, // WORD
        {0x11, 0x2000, 0x1001, 0x2003}, // end below start comes last
        {0x10, 0x4000, 0x4001, 0},      // Blank has no area list here
        {0x14, 0x0100, 0x01FF, 0},
        {0x14, 0x0101, 0x01FF, 0x2001},
        {0x14, 0x0100, 0x01FE, 0x2002}, // PAGE
        // Boot Read: the boot area, outside the device and its areas, then 4BYTE
        {0x87, 0x18004, 0x1800B, 0},
        {0x87, 0x17FFC, 0x1800B, 0x2001},
        {0x87, 0x18004, 0x1880B, 0x2002},
        {0x87, 0x18002, 0x1800B, 0x2001},
        {0x87, 0x18004, 0x1800C, 0x2002},
        {0x87, 0x18008, 0x18003, 0x2003},
        {0x87, 0x0004, 0x000B, 0x2001},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(programmer.CheckRangeTable(c.command, c.start, c.end), c.result == 0)
            << std::hex << int(c.command) << " " << c.start << "-" << c.end;
        if (c.result != 0) {
            EXPECT_EQ(programmer.result, c.result)
                << std::hex << int(c.command) << " " << c.start << "-" << c.end;
        }
    }
}

TEST(ProgrammerChecks, TableDrivenValueCheck) {
    CMcuInfo record;
    CProgrammer programmer(record);
    record.readParam = 1;
    EXPECT_FALSE(programmer.CheckValueTable(0x1001, 0));
    EXPECT_EQ(programmer.result, 0x2001u);
    EXPECT_TRUE(programmer.CheckValueTable(0x1000, 0xFFFF));
    record.readParam = 0;
    const std::pair<std::uint8_t, std::uint32_t> widest[] = {
        {0, 511}, {1, 1023}, {2, 255}, {3, 255}};
    for (auto [dataType, limit] : widest) {
        record.dataType = dataType;
        EXPECT_TRUE(programmer.CheckValueTable(0x1001, limit));
        EXPECT_FALSE(programmer.CheckValueTable(0x1001, limit + 1));
        EXPECT_EQ(programmer.result, 0x2004u);
    }
}

TEST(ProgrammerChecks, RamMappingAndRangeWithTheAddressGap) {
    CMcuInfo record;
    record.offsetAddress = 0x1000;
    record.userOffset = 0x0100;
    record.gapStart = 0x8000;
    record.gapEnd = 0xA000;
    record.gapLength = 0x2000;
    record.ramSize = 0x10000;
    CProgrammer programmer(record);
    std::uint32_t index = 7;
    EXPECT_FALSE(programmer.Map().RamIndexOf(0x10FF, index));
    EXPECT_EQ(index, 7u);
    EXPECT_TRUE(programmer.Map().RamIndexOf(0x1100, index));
    EXPECT_EQ(index, 0u);
    EXPECT_TRUE(programmer.Map().RamIndexOf(0x7FFF, index));
    EXPECT_EQ(index, 0x6EFFu);
    EXPECT_TRUE(programmer.Map().RamIndexOf(0xA000, index));
    EXPECT_EQ(index, 0x6F00u) << "the cell after the gap follows the one before it";
    EXPECT_EQ(programmer.Map().LastRamAddress(), 0x1100u + 0x10000 + 0x2000 - 1);
    record.mapKind = 1;
    EXPECT_EQ(programmer.Map().LastRamAddress(), (0x1100u + 0x10000 + 0x2000 - 1) >> 1);
    record.mapKind = 0;

    const struct {
        std::uint8_t command;
        std::uint32_t start, end, third, result;
    } cases[] = {
        {0x20, 0x1100, 0x7FFF, 0, 0},       {0x21, 0x8000, 0x9000, 0, 0x2001},
        {0x21, 0x9FFF, 0xA000, 0, 0x2001},  {0x21, 0x1100, 0x8000, 0, 0x2002},
        {0x21, 0x1100, 0xA000, 0, 0},       {0x23, 0x1100, 0x1200, 0x8800, 0x2002},
        {0x20, 0x10FF, 0x2000, 0, 0x2001},  {0x20, 0x1100, 0x13100, 0, 0x2002},
        {0x20, 0x2000, 0x1FFF, 0, 0x2004},  {0x23, 0x1100, 0x1200, 0x13100, 0x2000},
        {0x23, 0x1100, 0x1200, 0x130FF, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(programmer.CheckRamRange(c.command, c.start, c.end, c.third), c.result == 0)
            << std::hex << int(c.command) << " " << c.start << "-" << c.end;
        if (c.result != 0) {
            EXPECT_EQ(programmer.result, c.result)
                << std::hex << int(c.command) << " " << c.start << "-" << c.end;
        }
    }
}

TEST_F(ProgrammerOnPty, UnmappableRamAddressesSendNothing) {
    record.offsetAddress = 0x1000;
    std::uint32_t checksum = 1;
    EXPECT_FALSE(programmer.Checksum(0x0FFF, 0x1FFF, checksum));
    EXPECT_EQ(programmer.result, kResultParameterError);
    EXPECT_EQ(theReporter.code, kResultParameterError);
    EXPECT_FALSE(programmer.ExchangeRam(0x1001, 0x10FF)) << "Exchange wants an even start";
    EXPECT_FALSE(programmer.ExchangeRam(0x1000, 0x10FE)) << "and an odd end";
    EXPECT_EQ(programmer.result, kResultParameterError);
    ExpectNothingElseSent();
}

// --- pre-steps of the basic target commands ---------------------------------------------

class CScriptedReadiness : public CReadinessCheck {
public:
    bool CheckReady(std::uint32_t start, bool& clearFirstStep) override {
        starts.push_back(start);
        clearFirstStep = clearFirst;
        return ready;
    }
    bool ready = true;
    bool clearFirst = false;
    std::vector<std::uint32_t> starts;
};

TEST_F(ProgrammerOnPty, ReadinessCheckGatesTheBasicCommands) {
    record.stepControl = 1;
    CScriptedReadiness readiness;
    programmer.SetReadinessCheck(&readiness);

    readiness.ready = false;
    programmer.result = 0x4101; // what the readiness check left
    EXPECT_FALSE(programmer.Blank(0x1000, 0x1FFF));
    EXPECT_EQ(programmer.result, 0x4101u);
    EXPECT_EQ(theReporter.text, ">Blank : 0.0 sec.\n Start address   001000H\n"
                                " End address     001FFFH\n Device error (01)\n");
    ExpectNothingElseSent();

    // the check sent something to the MCU itself: the command no longer opens the sequence
    readiness.ready = true;
    readiness.clearFirst = true;
    Expect(0x10, "001000001FFF01");
    EXPECT_TRUE(programmer.Blank(0x1000, 0x1FFF));
    EXPECT_EQ(readiness.starts, (std::vector<std::uint32_t>{0x1000, 0x1000}));

    // the table-driven forms leave readiness to the document
    Expect(0x10, "001000001FFF80");
    EXPECT_TRUE(programmer.BlankTable(0x1000, 0x1FFF, {}, 0));
    EXPECT_EQ(readiness.starts.size(), 2u);
}

TEST_F(ProgrammerOnPty, PendingIdCodeIsSentFirstAndTheCommandFollowsAsASecondStep) {
    record.stepControl = 1;
    record.idRequired = 1;
    record.idStepPending = 1;
    record.idCodeAddress = 0xFFF0;
    record.idCodeSize = 2;
    record.idCodeFormat = 1;
    record.idCode = "A1B2";
    Expect(0x84, "00FFF00102A1B202");
    Expect(0x11, "000000000FFF01", 0, "1234");
    EXPECT_TRUE(programmer.ReadDevice(0x0000, 0x0FFF));

    // a refused ID code ends the command with the Secret Code report
    Expect(0x84, "00FFF00102A1B202", 0x8201);
    EXPECT_FALSE(programmer.ReadDevice(0x0000, 0x0FFF));
    EXPECT_EQ(programmer.result, 0x8201u);
    EXPECT_EQ(theReporter.text, ">Secret Code : 1 sec.\n ID collation error (01)\n");

    // Boot Read never collates, but checks its alignment itself
    record.dataType = 3;
    Expect(0x87, "000000000FFF00");
    EXPECT_TRUE(programmer.BootRead(0x0000, 0x0FFF));
    EXPECT_FALSE(programmer.BootRead(0x0000, 0x0FFE));
    EXPECT_EQ(programmer.result, kResultParameterError);
    ExpectNothingElseSent();
}

TEST_F(ProgrammerOnPty, IdAreaCheckAsksBeforeProgrammingOverAWrittenIdCode) {
    Environment().idAreaCheck = 1;
    record.idStepPending = 1;
    record.idCodeAddress = 0xFFF0;
    record.idCodeSize = 4;
    record.idCodeType = 1; // area FFF0..FFF3
    // the programmed range FFF2..FFFF overlaps FFF2..FFF3: those two cells are dumped
    const std::string dumpRequest = Request(0x24, "00FFF200FFF3");
    auto dumpAnswer = [](const std::string& cells) { return Answer(0x24, 0, "00FFF2" + cells); };

    ExpectBytes(dumpRequest, dumpAnswer("FFFF"));
    Expect(0x14, "00FFF200FFFF00");
    EXPECT_TRUE(programmer.Program(0xFFF2, 0xFFFF)) << "an untouched ID area asks nothing";
    EXPECT_TRUE(user.messages.empty());

    ExpectBytes(dumpRequest, dumpAnswer("FF12"));
    user.answers = {MessageAnswer::Cancel};
    EXPECT_FALSE(programmer.Program(0xFFF2, 0xFFFF));
    EXPECT_EQ(programmer.result, kResultForcedEnd);
    ASSERT_EQ(user.messages.size(), 1u);
    EXPECT_EQ(user.messages[0].text, "Some data is written in the ID code area. Is it good?");
    EXPECT_EQ(user.messages[0].caption, "ID code area program check");
    EXPECT_EQ(user.messages[0].icon, MessageIcon::Question);
    EXPECT_EQ(user.messages[0].buttons, MessageButtons::OkCancel);
    EXPECT_NE(theReporter.text.find(" Forced end\n"), std::string::npos) << theReporter.text;

    ExpectBytes(dumpRequest, dumpAnswer("FF12"));
    Expect(0x14, "00FFF200FFFF00");
    user.answers = {MessageAnswer::Ok};
    EXPECT_TRUE(programmer.Program(0xFFF2, 0xFFFF));

    // a range that misses the area dumps nothing
    Expect(0x14, "00F00000FFEF00");
    EXPECT_TRUE(programmer.Program(0xF000, 0xFFEF));
    EXPECT_EQ(user.messages.size(), 2u);

    // other ID types hold one cell more: FFF0..FFF4
    Expect(0x14, "00FFF400FFFF00");
    EXPECT_TRUE(programmer.Program(0xFFF4, 0xFFFF)) << "type 1 ends at FFF3";
    record.idCodeType = 2;
    ExpectBytes(Request(0x24, "00FFF400FFF4"), dumpAnswer("FF"));
    Expect(0x14, "00FFF400FFFF00");
    EXPECT_TRUE(programmer.Program(0xFFF4, 0xFFFF));
    EXPECT_EQ(user.messages.size(), 2u);
}

// --- RAM cells and counters -------------------------------------------------------------

TEST_F(ProgrammerOnPty, MemorySetOverARangeStopsAtTheFirstFailure) {
    const std::uint16_t cells[] = {0x11, 0x22, 0x33};
    Expect(0x22, "000010001101");
    Expect(0x22, "000011002201", 0x2001);
    EXPECT_FALSE(programmer.MemorySetRange(0x0010, cells));
    EXPECT_EQ(programmer.result, 0x2001u);
    ExpectNothingElseSent();
}

struct CounterCase {
    const char* name;
    CounterStep step;
    bool twoCells, decimal;
    std::string low, high;       // cells read (four hex digits each)
    std::string lowOut, highOut; // cells written; highOut empty: not written
    std::string report;          // the data line of the report
};

TEST_F(ProgrammerOnPty, DataIncAndDecCountInBinaryAndInDecimal) {
    const CounterCase cases[] = {
        {"binary carry", CounterStep::Increment, true, false, "00FF", "0012", "0000", "0013",
         " Data          1300H"},
        {"binary one cell wraps alone", CounterStep::Increment, false, false, "00FF", "0012",
         "0000", "", " Data          00H"},
        {"decimal carry", CounterStep::Increment, true, true, "0099", "0041", "0000", "0042",
         " Data          4200H"},
        {"decimal borrow", CounterStep::Decrement, true, true, "0000", "0042", "0099", "0041",
         " Data          4199H"},
        {"decimal plain", CounterStep::Increment, false, true, "0041", "0000", "0042", "",
         " Data          42H"},
        {"binary borrow", CounterStep::Decrement, true, false, "0000", "0000", "00FF", "00FF",
         " Data          FFFFH"},
    };
    for (const CounterCase& c : cases) {
        SCOPED_TRACE(c.name);
        Expect(0x22, "000020000000", 0, c.low);
        Expect(0x22, "000021000000", 0, c.high);
        Expect(0x22, "000020" + c.lowOut + "01");
        if (!c.highOut.empty())
            Expect(0x22, "000021" + c.highOut + "01");
        EXPECT_TRUE(programmer.StepCounter(c.step, 0x0020, c.twoCells, c.decimal));
        EXPECT_NE(theReporter.text.find(c.report), std::string::npos) << theReporter.text;
        EXPECT_TRUE(peer.WaitIdle());
    }
    EXPECT_FALSE(programmer.StepCounter(CounterStep::Increment, 0x0021, true, false));
    EXPECT_EQ(programmer.result, 0x2001u) << "a two-cell counter starts on an even index";
    EXPECT_NE(theReporter.text.find("Not Data"), std::string::npos);
    ExpectNothingElseSent();
}

// --- time-outs and broken lines ---------------------------------------------------------

TEST_F(ProgrammerOnPty, EachCommandWaitsItsOwnTimeOut) {
    std::uint32_t status = 0;
    // MCU Status waits 500 ms: an answer after 250 ms is in time
    ExpectBytes(Request(0x89, ""), Answer(0x89, 0, "0001"), 250);
    EXPECT_TRUE(programmer.McuStatus(status));

    // silence: the time-out word after about 500 ms, and the next exchange is clean
    ExpectBytes(Request(0x89, ""), "");
    auto start = Steady::now();
    EXPECT_FALSE(programmer.McuStatus(status));
    long waited = MillisecondsSince(start);
    EXPECT_EQ(programmer.result, kResultTimeout);
    EXPECT_GE(waited, 500);
    EXPECT_LT(waited, 1500);
    EXPECT_EQ(theReporter.text, "\n Communication did time-out.\n");

    // Blank waits far longer than 500 ms
    ExpectBytes(Request(0x10, "000000000FFF00"), Answer(0x10, 0), 700);
    EXPECT_TRUE(programmer.Blank(0x0000, 0x0FFF)) << std::hex << programmer.result;
}

TEST_F(ProgrammerOnPty, AHangUpIsAReceptionErrorNotAHang) {
    peer.Expect(Request(0x10, "000000000FFF00")).Send("&0210").HangUp();
    auto start = Steady::now();
    EXPECT_FALSE(programmer.Blank(0x0000, 0x0FFF));
    EXPECT_LT(MillisecondsSince(start), 2000);
    EXPECT_EQ(programmer.result, kResultReceptionError);
    EXPECT_NE(theReporter.text.find(" An error occurred in reception."), std::string::npos);
}

// --- Version ----------------------------------------------------------------------------

TEST_F(ProgrammerOnPty, VersionReadsTheFirmwareAndBothTableVersions) {
    CTempDir folder;
    CScopedEnv programDir("QTX_PROGRAM_DIR", folder.Path().c_str());
    folder.Write("QtxMcu32.tbl", "; QTX unit table V1.02.03\r\n1,KX\r\n");
    folder.Write("VkdMcu12.tbl", "; VKD table  V2.00.01\n");
    std::string version;
    Expect(0x83, "", 0, "12");
    EXPECT_TRUE(programmer.Version(true, false, version));
    EXPECT_EQ(version, "1.2");
    EXPECT_EQ(theReporter.text, ">Version\nMonitor Version 1.2\nWinQTX RE Version 1.30.17d\n"
                                "QTXMCU32.TBL Version 1.02.03\nVKDMCU12.TBL Version 2.00.01\n"
                                " *** finished ***\n");

    Expect(0x83, "", 0, "010203");
    EXPECT_TRUE(programmer.Version(true, false, version));
    EXPECT_EQ(version, "1.02.03");

    theReporter.text = "untouched";
    Expect(0x83, "", 0, "0102");
    EXPECT_FALSE(programmer.Version(true, false, version)) << "LL 4 is no known answer";
    EXPECT_EQ(programmer.result, 0u);
    EXPECT_EQ(theReporter.text, "untouched");

    folder.Write("VkdMcu12.tbl", "");
    Expect(0x83, "", 0, "12");
    EXPECT_FALSE(programmer.Version(true, false, version)) << "a table without a first line";
    EXPECT_EQ(theReporter.text, "untouched");

    std::filesystem::remove(folder / "VkdMcu12.tbl");
    Expect(0x83, "", 0, "12");
    EXPECT_TRUE(programmer.Version(true, false, version));
    EXPECT_NE(theReporter.text.find("QTXMCU32.TBL Version 1.02.03\nVKDMCU12.TBL Version \n"),
              std::string::npos)
        << theReporter.text;

    // a QTX-1M reads its own tables; the report keeps the QTX-I names
    folder.Write("QTXMCU1M.TBL", "QTX-1M table 3.00.00\r\n");
    folder.Write("VKDMCU1M.TBL", "VKD-1M table 3.00.01\r\n");
    Expect(0x83, "", 0, "12");
    EXPECT_TRUE(programmer.Version(true, true, version));
    EXPECT_NE(theReporter.text.find("QTXMCU32.TBL Version 3.00.00\nVKDMCU12.TBL Version 3.00.01\n"),
              std::string::npos)
        << theReporter.text;
}

} // namespace
} // namespace qtx::test
