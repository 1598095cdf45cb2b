// Tests of the unit and device table readers and the unit selection.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "devinfo/mcuinfo.h"
#include "devinfo/tables.h"
#include "platform/system.h"
#include "support/scripteduserport.h"
#include "support/tempdir.h"

namespace qtx {
namespace {

// The same text covers a missing unit, a missing device and a malformed line, so it does not tell
// them apart. Tests compare it character for character.
const char* const notFound = "MCU is not found in a table or data is unjust.";

// Lines joined with the given line end, the last one terminated too.
std::string Text(const std::vector<std::string>& lines, const std::string& end = "\r\n") {
    std::string text;
    for (const std::string& line : lines)
        text += line + end;
    return text;
}

// A program folder of its own for each test, and a user who records every message.
class TablesTest : public ::testing::Test {
protected:
    // The folder exists by now, although it is declared further down: members are built before the
    // constructor body runs.
    TablesTest() { setenv("QTX_PROGRAM_DIR", folder.Path().c_str(), 1); }
    // The body runs before the members are destroyed, so the variable is gone before the folder it
    // names.
    ~TablesTest() override { unsetenv("QTX_PROGRAM_DIR"); }

    void WriteUnitTable(const std::vector<std::string>& lines, const std::string& end = "\r\n") {
        folder.Write("QtxMcu32.tbl", Text(lines, end));
    }

    // Unit 0x21 holding one device 3 made of the given line, and what follows it.
    void WriteDevice(const std::string& deviceLine, const std::vector<std::string>& after = {}) {
        // The title line comes first, as that is where the table version is read from. Unit 0x22
        // at the end gives the search a foreign unit to stop at.
        std::vector<std::string> lines = {"QTX unit table            V1.00.00", "#21,UNIT-A",
                                          deviceLine};
        lines.insert(lines.end(), after.begin(), after.end());
        lines.push_back("#22,UNIT-B");
        WriteUnitTable(lines);
    }

    // Looks up device 3 of unit 0x21 in a table made by WriteDevice.
    bool Lookup(const std::string& deviceLine, const std::vector<std::string>& after = {}) {
        // The table is written anew for each call, so nothing of an earlier case remains in the
        // file; the record, however, is the one used before.
        WriteDevice(deviceLine, after);
        return SelectDevice(record, false, 0x21, 3, true);
    }

    // Checks caption and icon on the way and returns just the texts. It does not clear the list,
    // so a loop that compares messages must empty user.messages itself.
    std::vector<std::string> Messages() const {
        std::vector<std::string> texts;
        for (const auto& message : user.messages) {
            EXPECT_EQ(message.caption, "Error:");
            EXPECT_EQ(message.icon, MessageIcon::Error);
            texts.push_back(message.text);
        }
        return texts;
    }

    test::CTempDir folder;
    test::CScriptedUserPort user;
    CMcuInfo record;
};

// Sixteen characters, one for each position c0 to c15; a different length makes the device line
// malformed.
const std::string plainAttributes = "0000000000000000";

std::string DeviceLine(const std::string& attributes = plainAttributes,
                       const std::string& tail = "") {
    // The fields are number, name, start, end, offset, voltage, algorithm, data type, attributes
    // and area-map key; the tail can add ID address, ID size and boot file. The voltage is decimal
    // (50 is fifty), addresses and algorithm are hexadecimal (2A is 0x2A). The blanks around the
    // name test that it is trimmed.
    return "*03, ALPHA-16 ,1000,7FFF,1000,50,2A,2," + attributes + ",5" + tail;
}

TEST(TablePath, ChoosesTheTableByUnitNumberAndModel) {
    test::CTempDir folder;
    setenv("QTX_PROGRAM_DIR", folder.Path().c_str(), 1);
    // The units tested lie at the edges of the ranges: 1 and 9 use a VKD table, 0x10 and 0xFE a
    // QTX table. 0, 0x0A, 0x0F and 0xFF belong to neither and give an empty path. The model then
    // selects the file within the family.
    struct Case {
        std::uint8_t unit;
        bool model1M;
        const char* file; // nullptr: no table
    } cases[] = {
        {0x21, false, "QtxMcu32.tbl"}, {0x10, false, "QtxMcu32.tbl"}, {0xFE, true, "QTXMCU1M.TBL"},
        {5, true, "VKDMCU1M.TBL"},     {1, false, "VkdMcu12.tbl"},    {9, false, "VkdMcu12.tbl"},
        {0, false, nullptr},           {0x0A, false, nullptr},        {0x0C, true, nullptr},
        {0x0F, false, nullptr},        {0xFF, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unit);
        std::filesystem::path expected = c.file ? folder / c.file : std::filesystem::path();
        EXPECT_EQ(TablePath(c.unit, c.model1M), expected);
    }
    unsetenv("QTX_PROGRAM_DIR");
}

TEST_F(TablesTest, InlineDeviceFillsTheRecord) {
    // Device 3 also exists in unit 0x20 above, with other data, so a search that ignored the unit
    // would find WRONG. The header of unit 0x21 has blanks and a surplus field, which must not
    // disturb the match.
    WriteUnitTable({"QTX unit table            V1.00.00", "#20,OTHER",
                    "*03,WRONG,0,1,0,50,1,2," + plainAttributes + ",1", "# 21 , UNIT-A , ignored",
                    "*01,BETA,0,FF,0,33,1,0," + plainAttributes + ",2",
                    DeviceLine("0000000000000000", ",0FF0,4"), "#22,UNIT-B"});
    ASSERT_TRUE(SelectDevice(record, false, 0x21, 3, true));
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(record.unitNo, 0x21);
    EXPECT_EQ(record.unitName, "UNIT-A");
    EXPECT_EQ(record.unitFound, 1);
    EXPECT_EQ(record.deviceFound, 1);
    EXPECT_EQ(record.deviceNo, 3);
    EXPECT_EQ(record.deviceName, "ALPHA-16");
    EXPECT_EQ(record.startAddress, 0x1000u);
    EXPECT_EQ(record.endAddress, 0x7FFFu);
    EXPECT_EQ(record.offsetAddress, 0x1000u);
    EXPECT_EQ(record.vddOutput, 50);
    EXPECT_EQ(record.commAlgorithm, 0x2A);
    EXPECT_EQ(record.dataType, 2);
    EXPECT_EQ(record.areaMapKey, 5u);
    // Both the ID address and the ID size are in the tail, so the ID command is on and idCleared
    // stays 0.
    EXPECT_EQ(record.idCommand, 1);
    EXPECT_EQ(record.idCleared, 0);
    EXPECT_EQ(record.idCodeAddress, 0xFF0u);
    EXPECT_EQ(record.idCodeSize, 4);
    EXPECT_EQ(record.fromInfoFile, 0);
    EXPECT_EQ(record.ramSize, 0x80000u);
}

TEST_F(TablesTest, AttributeStringSetsItsOptions) {
    // Positions c0..c15 from the left.
    ASSERT_TRUE(Lookup(DeviceLine("F34398765432105F")));
    // c15 is F, 1 + 2 + 4 + 8, and the four options keep the weight of their bit instead of
    // becoming 1.
    EXPECT_EQ(record.eraseCmd, 1);
    EXPECT_EQ(record.eraseOption1, 2);
    EXPECT_EQ(record.eraseOption2, 4);
    EXPECT_EQ(record.blockTableMode, 8);
    // c14 is 5, 4 + 1, so the option with weight 2, stopOnEraseError, stays 0.
    EXPECT_EQ(record.blockSetCmd, 1);
    EXPECT_EQ(record.stopOnEraseError, 0);
    EXPECT_EQ(record.prepareArea, 4);
    EXPECT_EQ(record.exchangeCmd, 0);
    EXPECT_EQ(record.vddInput, 1);
    // From c11 down to c6 the character is one value, not a set of bits: "2" gives 2, "3" gives 3
    // and so on.
    EXPECT_EQ(record.bootReadCmd, 2);
    EXPECT_EQ(record.bootDownloadCmd, 3);
    EXPECT_EQ(record.batchMacro, 0); // 4 asked for, but the area maps are missing
    EXPECT_EQ(record.bootProgramCmd, 5);
    EXPECT_EQ(record.clockSelectable, 6);
    EXPECT_EQ(record.lockTypeSelectable, 7);
    // c5 is 8: bits 1 and 2 are clear, so neither lock type nor password attribute is set, while
    // bit 8 shows up as hexFormat 2.
    EXPECT_EQ(record.lockTypeHigh, 0);
    EXPECT_EQ(record.passwordAttr, 0);
    EXPECT_EQ(record.hexFormat, 2);
    EXPECT_EQ(record.idFileAllowed, 1);
    EXPECT_EQ(record.idWidthClass, 0);
    EXPECT_EQ(record.readProtect4bit, 1);
    EXPECT_EQ(record.stepControl, 3);
    EXPECT_EQ(record.writeUnit, 4);
    // c1 is 3 and fills the type with its two low bits. The bits 4 and 8 above them, for the two
    // ID checks, are clear.
    EXPECT_EQ(record.idCodeType, 3);
    EXPECT_EQ(record.idRequired, 0);
    EXPECT_EQ(record.idAreaCheckOption, 0);
    // c0 is F again, but these four come out as plain 1, not as bit weights.
    EXPECT_EQ(record.bselOutput, 1);
    EXPECT_EQ(record.extendedAddress, 1);
    EXPECT_EQ(record.bigEndian, 1);
    EXPECT_EQ(record.voltageOption, 1);
}

TEST_F(TablesTest, AttributeCharactersReadAsHexOrDigit) {
    // In row three "c" is 8 + 4, which sets both ID checks and leaves the type 0. In row four c5
    // is 3, 1 + 2, giving lockTypeHigh 1 and passwordAttr 2. In the last row c13 is ":", the
    // character after "9", so exchangeCmd becomes 58 - 48 = 10.
    struct Case {
        const char* attributes;
        std::uint8_t idWidthClass, idCodeType, idRequired, idAreaCheck, lockTypeHigh, passwordAttr,
            eraseCmd, blockSetCmd, stopOnEraseError, exchangeCmd;
    } cases[] = {
        // c4 "2" and "4" both select the 10-bit ID class; lower case counts as hex.
        {"0000200000000000", 2, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {"0000400000000000", 2, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {"0c00000000000000", 0, 0, 1, 1, 0, 0, 0, 0, 0, 0},
        {"0000030000000021", 0, 0, 0, 0, 1, 2, 1, 0, 2, 0},
        // A character that is no hex digit counts 0; a digit position takes its distance
        // from "0".
        {"0G000Z0000000:GZ", 0, 0, 0, 0, 0, 0, 0, 0, 0, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attributes);
        // The record is shared by the rows, so an option set by one must be cleared by the next
        // lookup: eraseCmd is 1 in row four and 0 again in row five.
        ASSERT_TRUE(Lookup(DeviceLine(c.attributes)));
        EXPECT_EQ(record.idWidthClass, c.idWidthClass);
        EXPECT_EQ(record.idCodeType, c.idCodeType);
        EXPECT_EQ(record.idRequired, c.idRequired);
        EXPECT_EQ(record.idAreaCheckOption, c.idAreaCheck);
        EXPECT_EQ(record.lockTypeHigh, c.lockTypeHigh);
        EXPECT_EQ(record.passwordAttr, c.passwordAttr);
        EXPECT_EQ(record.eraseCmd, c.eraseCmd);
        EXPECT_EQ(record.blockSetCmd, c.blockSetCmd);
        EXPECT_EQ(record.stopOnEraseError, c.stopOnEraseError);
        EXPECT_EQ(record.exchangeCmd, c.exchangeCmd);
    }
}

TEST_F(TablesTest, PlainAttributesLeaveOnlyReadAndProgram) {
    ASSERT_TRUE(Lookup(DeviceLine()));
    // Reading and programming are on although no attribute asks for them; the other commands need
    // a position in the string.
    EXPECT_EQ(record.readCmd, 1);
    EXPECT_EQ(record.programCmd, 1);
    // The casts give the members one common type, which the braced list needs for its element type
    // to be deduced.
    for (int flag : {int(record.eraseCmd), int(record.blockSetCmd), int(record.exchangeCmd),
                     int(record.vddInput), int(record.bootReadCmd), int(record.bootProgramCmd),
                     int(record.clockSelectable), int(record.lockTypeSelectable),
                     int(record.bootDownloadCmd), int(record.batchMacro)})
        EXPECT_EQ(flag, 0);
}

TEST_F(TablesTest, IdCodeAndBootFileFields) {
    // The name in a device line counts only if the file is there, which is why NOFILE.UDP below
    // leaves the entry empty and invalid.
    folder.Write("BOOT12.UDP", "boot");
    // The ID command needs address and size together. With one of them missing idCleared is set,
    // yet the number that was given is still stored: ",FF0" leaves the address 0xFF0 and the size
    // 0.
    struct Case {
        const char* tail;
        int idCommand, idCleared;
        std::uint32_t idCodeAddress;
        int idCodeSize, bootValid;
        const char* bootFile;
    } cases[] = {
        {"", 0, 1, 0, 0, 0, ""},
        {",", 0, 1, 0, 0, 0, ""},
        {",FF0", 0, 1, 0xFF0, 0, 0, ""},
        {",,7", 0, 1, 0, 7, 0, ""},
        {",FF0,7", 1, 0, 0xFF0, 7, 0, ""},
        {",FF0,7,BOOT12.UDP", 1, 0, 0xFF0, 7, 1, "BOOT12.UDP"},
        {",FF0,7, NOFILE.UDP", 1, 0, 0xFF0, 7, 0, ""},
        {",FF0,7,", 1, 0, 0xFF0, 7, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tail);
        ASSERT_TRUE(Lookup(DeviceLine(plainAttributes, c.tail)));
        EXPECT_EQ(record.idCommand, c.idCommand);
        EXPECT_EQ(record.idCleared, c.idCleared);
        EXPECT_EQ(record.idCodeAddress, c.idCodeAddress);
        EXPECT_EQ(record.idCodeSize, c.idCodeSize);
        EXPECT_EQ(record.bootFileInlineValid, c.bootValid);
        EXPECT_EQ(record.bootFileInline, c.bootFile);
    }
}

TEST_F(TablesTest, MalformedDeviceLineIsNotFound) {
    // A fault in one field rejects the complete device; no field read before the fault may remain
    // in the record.
    const char* lines[] = {
        "*03,ALPHA,1000,7FFF,1000,50,2A,2,000000000000000,5",   // 15 attribute characters
        "*03,ALPHA,1000,7FFF,1000,50,2A,2,00000000000000000,5", // 17
        "*03,,1000,7FFF,1000,50,2A,2,0000000000000000,5",       // no name
        "*03,ALPHA,1000,,1000,50,2A,2,0000000000000000,5",      // no end address
        "*03,ALPHA,1000,7FFF,1000,50,2A,2,0000000000000000,",   // no area-map key
        "*03,ALPHA,1000,7FFF,1000,50,2A,2,0000000000000000",    // field 10 missing
        "*03,ALPHA,1000,7F",                                    // truncated
        "*03",
        "*03,ALPHA,{}", // no file name
    };
    for (const char* line : lines) {
        SCOPED_TRACE(line);
        user.messages.clear();
        // The erase line after the bad device line would show up in eraseAreas if the lookup went
        // on collecting after the rejection.
        WriteDevice(line, {"@1,0,FF"});
        EXPECT_FALSE(SelectDevice(record, false, 0x21, 3, true));
        EXPECT_EQ(Messages(), std::vector<std::string>{notFound});
        EXPECT_EQ(record.deviceFound, 0);
        EXPECT_EQ(record.deviceName, "NONE");
        EXPECT_EQ(record.startAddress, 0u);
        EXPECT_TRUE(record.eraseAreas.empty());
    }
}

TEST_F(TablesTest, LookupFailuresAndTheirTexts) {
    WriteDevice(DeviceLine(), {"*04,GAMMA,0,FF,0,50,1,2," + plainAttributes + ",1"});
    // The same system text appears when the table file is absent and when the unit number has no
    // table at all, as with 0x0C and 0xFF.
    const std::string noFile = SystemErrorText(ENOENT);
    struct Case {
        std::uint8_t unit, device;
        // A reference member: the strings made from notFound live as long as the array because the
        // array is initialised with braces.
        const std::string& text;
        int unitFound;
    } cases[] = {
        {0x23, 3, notFound, 0},    // unit not in its table
        {0x21, 7, notFound, 1},    // device not in the unit
        {0x22, 3, notFound, 1},    // the device belongs to another unit
        {0x21, 0xFF, notFound, 1}, // unit only
        {0x05, 3, noFile, 0},      // no VKD table in the folder
        {0x0C, 3, noFile, 0},      // no table for the unit number
        {0xFF, 3, noFile, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.unit) << "/" << int(c.device));
        // Without showErrors the result and the reset record must be the same; just the message is
        // dropped.
        for (bool showErrors : {true, false}) {
            user.messages.clear();
            EXPECT_FALSE(SelectDevice(record, false, c.unit, c.device, showErrors));
            EXPECT_EQ(Messages(),
                      showErrors ? std::vector<std::string>{c.text} : std::vector<std::string>{});
            // The flag stays 1 when the unit was met and merely the device is missing. Device
            // number 0xFF asks for the unit alone and still counts as a failed device lookup here.
            EXPECT_EQ(record.unitFound, c.unitFound);
            EXPECT_EQ(record.deviceFound, 0);
            EXPECT_EQ(record.deviceName, "NONE");
        }
    }
}

TEST_F(TablesTest, EveryLineEndAndBrokenFileGivesAnOutcome) {
    // The binary case gives its length, 15, because the text has zero bytes that would otherwise
    // end it early. The truncated case keeps 20 characters of the device line, which ends right
    // after the comma behind the start address. The overlong lines make sure that neither a fixed
    // buffer nor a long comment hides what follows or comes first.
    struct Case {
        const char* name;
        std::string bytes;
        bool found;
    } cases[] = {
        {"LF", Text({"title", "#21,UNIT-A", DeviceLine()}, "\n"), true},
        {"CR LF without a last line end", Text({"title", "#21,UNIT-A"}) + DeviceLine(), true},
        {"empty", "", false},
        {"only a title", "title", false},
        {"not text", std::string("\0\x01#21\xFF\n*\x03,\0\r\r\n#", 15) + std::string(5000, '\0'),
         false},
        {"overlong line before the unit",
         Text({"title", "*" + std::string(100000, 'A'), "#21,UNIT-A", DeviceLine()}), true},
        {"overlong device line",
         Text({"title", "#21,UNIT-A", DeviceLine(plainAttributes, std::string(70000, ','))}), true},
        {"truncated in the middle of the device line",
         Text({"title", "#21,UNIT-A"}) + DeviceLine().substr(0, 20), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        user.messages.clear();
        folder.Write("QtxMcu32.tbl", c.bytes);
        EXPECT_EQ(SelectDevice(record, false, 0x21, 3, true), c.found);
        if (c.found) {
            EXPECT_TRUE(Messages().empty());
            EXPECT_EQ(record.deviceName, "ALPHA-16");
            EXPECT_EQ(record.areaMapKey, 5u);
        } else {
            // The file could be read, so even an empty or binary one yields the table message and
            // not a system text.
            EXPECT_EQ(Messages(), std::vector<std::string>{notFound});
        }
    }
}

TEST_F(TablesTest, TableVersionIsTheLastSevenCharactersOfTheTitleLine) {
    // "V1.00.00" has eight characters, so its last seven drop the V. Carriage returns at the end
    // are removed before counting, and a shorter title such as "V1.0" is returned whole.
    const struct Case {
        std::string bytes;
        TableVersion outcome;
        std::string version;
    } cases[] = {
        {"QTX unit table            V1.00.00\r\n#21,UNIT-A\r\n", TableVersion::Found, "1.00.00"},
        {"QTX unit table V2.10.03\r\r\n", TableVersion::Found, "2.10.03"},
        {"QTX unit table V2.10.04", TableVersion::Found, "2.10.04"},
        {"V1.0\n#21,UNIT-A\n", TableVersion::Found, "V1.0"},
        {"\r\n#21,UNIT-A\r\n", TableVersion::Empty, "kept"},
        {"", TableVersion::Empty, "kept"},
    };
    for (const Case& c : cases) {
        // A marker value: the text must be left alone unless a version was found.
        std::string version = "kept";
        EXPECT_EQ(ReadTableVersion(folder.Write("QtxMcu32.tbl", c.bytes), version), c.outcome)
            << c.bytes;
        EXPECT_EQ(version, c.version) << c.bytes;
    }
    std::string version = "kept";
    EXPECT_EQ(ReadTableVersion(folder / "missing.tbl", version), TableVersion::Unreadable);
    EXPECT_EQ(version, "kept");
}

TEST_F(TablesTest, UnreadableTableShowsTheSystemText) {
    // A directory in place of the table exists, so the failure is not ENOENT; reading from a
    // directory gives EISDIR on Linux.
    std::filesystem::create_directory(folder / "QtxMcu32.tbl");
    EXPECT_FALSE(SelectDevice(record, false, 0x21, 3, true));
    EXPECT_EQ(Messages(), std::vector<std::string>{SystemErrorText(EISDIR)});
}

TEST_F(TablesTest, EraseChoices) {
    // The lines cover both kinds of choice: a range with or without the fourth number, and "All
    // Erase" with or without a name and a range of its own. The comment line between them is
    // skipped and does not end the list.
    ASSERT_TRUE(Lookup(DeviceLine("0000000000000001"),
                       {"@ 1 , 0 , 3FF", "some comment", "@2,400,7FF,1234", "@3,All Erase",
                        "@4,All Erase,DATA,8000,8FFF", "@5,all erase", "@6, All Erase ,"}));
    // Without a fourth number a range takes its end as extra, so the first line gets 0x3FF. An
    // "All Erase" line keeps the extra of the line above, hence 0x1234 for codes 3 and 4 and 0 for
    // code 6. Unless it names a range, it covers the device, 0x1000 to 0x7FFF. In "all erase" the
    // "a" reads as 0xA, the "l" ends the number, and the missing end gives 0.
    struct Expected {
        std::uint32_t code, start, end, extra;
        const char *label, *rangeText;
    } expected[] = {
        {1, 0, 0x3FF, 0x3FF, "000000H - 0003FFH", "000000H - 0003FFH"},
        {2, 0x400, 0x7FF, 0x1234, "000400H - 0007FFH", "000400H - 0007FFH"},
        {~3u, 0x1000, 0x7FFF, 0x1234, "All Erase", "All Erase"},
        {~4u, 0x8000, 0x8FFF, 0x1234, "All Erase DATA", "All Erase"},
        // Case matters: a range line whose start reads as far as the hex digits go.
        {5, 0xA, 0, 0, "00000AH - 000000H", "00000AH - 000000H"},
        {~6u, 0x1000, 0x7FFF, 0, "All Erase", "All Erase"},
    };
    // Must stop the test on a mismatch, since the loop indexes the list by the expected count.
    ASSERT_EQ(record.eraseAreas.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        const auto& area = record.eraseAreas[i];
        EXPECT_EQ(area.code, expected[i].code);
        EXPECT_EQ(area.start, expected[i].start);
        EXPECT_EQ(area.end, expected[i].end);
        EXPECT_EQ(area.label, expected[i].label);
        EXPECT_EQ(area.rangeText, expected[i].rangeText);
        EXPECT_EQ(area.selected, 0);
        EXPECT_EQ(area.state, 0);
        EXPECT_EQ(area.extra, expected[i].extra);
    }
}

TEST_F(TablesTest, EraseAndBlockLinesBelongToTheDeviceAbove) {
    ASSERT_TRUE(Lookup(
        DeviceLine(), {"@1,0,FF", "%1,0,FF,10", "%2, 100 , 1FF , 20", "@2,100,1FF", "%3,200,2FF,30",
                       "*04,GAMMA,0,FF,0,50,1,2," + plainAttributes + ",1", "@9,0,1", "%9,0,1,2"}));
    // The erase list ends at the first "%" line, so the "@2" after the blocks is not added. The
    // lines below device 4 belong to that device. Both lists are read although the plain
    // attributes leave eraseCmd 0.
    ASSERT_EQ(record.eraseAreas.size(), 1u);
    EXPECT_EQ(record.eraseAreas[0].code, 1u);
    // The block table stops at the "@" line after it.
    ASSERT_EQ(record.blockTable.size(), 2u);
    EXPECT_EQ(record.blockTable[1].code, 2u);
    EXPECT_EQ(record.blockTable[1].first, 0x100u);
    EXPECT_EQ(record.blockTable[1].last, 0x1FFu);
    EXPECT_EQ(record.blockTable[1].extra, 0x20u);
}

// A batch device (attribute c9) with key 5 and its area maps among other devices' lines.
const std::string batchAttributes = "0000000001000000";

TEST_F(TablesTest, BatchDeviceReadsBothAreaMaps) {
    // The maps are found by the key 5 from the device line: "&6" is passed over, and another
    // device line in between does not stop the search. The first match becomes the boot map and
    // the second the normal map; the names play no part in that. Erase lines below a map go into
    // its own list.
    ASSERT_TRUE(Lookup(DeviceLine(batchAttributes),
                       {"@1,1000,7FFF", "%1,1000,7FFF,0", "&6,OTHER,0,0,0,0,0,0",
                        "*04,GAMMA,0,FF,0,50,1,2," + plainAttributes + ",6",
                        "&5, BOOT-MAP ,0,FFF,100,33,2B,3", "@7,0,7FF", "@8,All Erase", "junk",
                        "&5,NORMAL-MAP,1000,7FFF,200,50,2C,2", "@9,1000,7FFF,1000"}));
    EXPECT_EQ(record.batchMacro, 1);
    // Two "&" maps are enough for the batch macro; area information comes from a "[" section,
    // which this table does not have.
    EXPECT_EQ(record.areaInfoLoaded, 0);
    ASSERT_TRUE(record.bootAreaMap.has_value());
    ASSERT_TRUE(record.normalAreaMap.has_value());
    const AreaMap& boot = *record.bootAreaMap;
    EXPECT_EQ(boot.name, "BOOT-MAP");
    EXPECT_EQ(boot.start, 0u);
    EXPECT_EQ(boot.end, 0xFFFu);
    EXPECT_EQ(boot.offset, 0x100u);
    EXPECT_EQ(boot.vdd, 33);
    EXPECT_EQ(boot.commAlgorithm, 0x2B);
    EXPECT_EQ(boot.dataType, 3);
    ASSERT_EQ(boot.eraseAreas.size(), 2u);
    EXPECT_EQ(boot.eraseAreas[1].code, ~8u);
    // The "All Erase" line inside the map inherits as well: "@7" had no fourth number and so
    // passed on its end, 0x7FF.
    EXPECT_EQ(boot.eraseAreas[1].extra, 0x7FFu);
    const AreaMap& normal = *record.normalAreaMap;
    EXPECT_EQ(normal.name, "NORMAL-MAP");
    EXPECT_EQ(normal.offset, 0x200u);
    ASSERT_EQ(normal.eraseAreas.size(), 1u);
    EXPECT_EQ(normal.eraseAreas[0].extra, 0x1000u);
}

TEST_F(TablesTest, BatchDeviceWithAreaInformation) {
    // The section "[5" has the key of the device. Keys match without regard to case, as the
    // lower-case block_a line shows, and a line with an unknown key is skipped. The BOOT block
    // also has a NORMAL address, which must not change the boot range 0 to 0xFFF.
    ASSERT_TRUE(Lookup(DeviceLine(batchAttributes), {"&4,OTHER,0,0,0,0,0,0",
                                                     "[5",
                                                     "BLOCK_A INFO{",
                                                     "BLOCK_A ADDR = 0-FF",
                                                     "block_a block addr=0-7F,1",
                                                     "}",
                                                     "",
                                                     "BOOT INFO{",
                                                     "BOOT INDEX ADDR=10-20",
                                                     "BOOT ADDR=0-FFF",
                                                     "BOOT OFFSET ADDR=300-0",
                                                     "BOOT BLOCK ADDR=0-7FF,100",
                                                     "BOOT BLOCK ADDR=800-FFF,900",
                                                     "BOOT FLASH INFO=10,2A,FF",
                                                     "BOOT SEQUENCE INFO=1,2,3",
                                                     "NORMAL ADDR=0-1",
                                                     "unknown key",
                                                     "}",
                                                     "NORMAL INFO{",
                                                     "NORMAL ADDR=1000-7FFF",
                                                     "}"}));
    EXPECT_EQ(record.batchMacro, 1);
    EXPECT_EQ(record.areaInfoLoaded, 1);
    EXPECT_EQ(record.blockAAreaLoaded, 1);
    EXPECT_FALSE(record.normalAreaMap.has_value());
    EXPECT_EQ(record.blockAArea.end, 0xFFu);
    ASSERT_EQ(record.blockAArea.blocks.size(), 1u);
    EXPECT_EQ(record.blockAArea.blocks[0].extra, 1u);
    const AreaInfo& boot = record.bootArea;
    EXPECT_EQ(boot.start, 0u);
    EXPECT_EQ(boot.end, 0xFFFu);
    // The index range was given before the address range, and the later line must not overwrite
    // it.
    EXPECT_EQ(boot.indexStart, 0x10u);
    EXPECT_EQ(boot.indexEnd, 0x20u);
    // The offset is the first number of "300-0"; the second is not used.
    EXPECT_EQ(boot.offset, 0x300u);
    ASSERT_EQ(boot.blocks.size(), 2u);
    // Blocks get their number from their order, starting at 0, because the line itself has none.
    EXPECT_EQ(boot.blocks[1].code, 1u);
    EXPECT_EQ(boot.blocks[1].start, 0x800u);
    EXPECT_EQ(boot.blocks[1].end, 0xFFFu);
    EXPECT_EQ(boot.blocks[1].extra, 0x900u);
    // The first of the three is decimal, so "10" is ten, while the others are hexadecimal: "2A" is
    // 0x2A.
    EXPECT_EQ(boot.flashInfo[0], 10);
    EXPECT_EQ(boot.flashInfo[1], 0x2A);
    EXPECT_EQ(boot.flashInfo[2], 0xFF);
    EXPECT_EQ(record.normalArea.start, 0x1000u);
    // Without an index line the area's own addresses serve as its index range.
    EXPECT_EQ(record.normalArea.indexStart, 0x1000u);
    EXPECT_EQ(record.normalArea.indexEnd, 0x7FFFu);
}

TEST_F(TablesTest, IncompleteAreaMapsSwitchTheBatchMacroOff) {
    const std::string area = "&4,OTHER,0,0,0,0,0,0";
    // The macro needs either two complete maps or closed BOOT and NORMAL blocks; BLOCK_A is
    // optional. A line with an empty key spoils the section, and neither a new block header nor
    // the next unit counts as a closing brace.
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        int batchMacro, areaInfoLoaded, blockALoaded;
    } cases[] = {
        {"no maps", {}, 0, 0, 0},
        {"one map only", {area, "&5,BOOT,0,FF,0,50,1,2"}, 0, 0, 0},
        {"a map with an empty field",
         {area, "&5,BOOT,0,FF,,50,1,2", "&5,N,0,FF,0,50,1,2"},
         0,
         0,
         0},
        {"a map with a field missing",
         {area, "&5,BOOT,0,FF,0,50,1", "&5,N,0,FF,0,50,1,2"},
         0,
         0,
         0},
        {"the next unit ends the search",
         {area, "&5,BOOT,0,FF,0,50,1,2", "#23,NEXT", "&5,N,0,FF,0,50,1,2"},
         0,
         0,
         0},
        {"without BLOCK_A", {area, "[5", "BOOT INFO{", "}", "NORMAL INFO{", "}"}, 1, 1, 0},
        {"no NORMAL block", {area, "[5", "BOOT INFO{", "}", "BLOCK_A INFO{", "}"}, 0, 0, 0},
        {"empty key", {area, "[5", "BOOT INFO{", "=1", "}", "NORMAL INFO{", "}"}, 0, 0, 0},
        {"unclosed block", {area, "[5", "BOOT INFO{", "NORMAL INFO{", "}"}, 0, 0, 0},
        {"unclosed before the next unit",
         {area, "[5", "BOOT INFO{", "}", "NORMAL INFO{", "#23,NEXT", "}"},
         0,
         0,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The device is found in each case: incomplete maps cost it the batch macro, not the
        // selection.
        ASSERT_TRUE(Lookup(DeviceLine(batchAttributes), c.lines));
        EXPECT_EQ(record.batchMacro, c.batchMacro);
        EXPECT_EQ(record.areaInfoLoaded, c.areaInfoLoaded);
        // In the case without a NORMAL block a closed BLOCK_A was there, yet the flag must be 0
        // because the section as a whole failed.
        EXPECT_EQ(record.blockAAreaLoaded, c.blockALoaded);
    }
}

TEST_F(TablesTest, ProgrammerInformationOfTheLargerModel) {
    folder.Write("QTXMCU1M.TBL", Text({"title", "#21,UNIT-1M", DeviceLine()}));
    // The first line starting with RAM_SIZE decides, and its number is hexadecimal: 100000 gives
    // 0x100000, and the 8 further down is ignored. A zero there gives the default 0x80000 instead
    // of moving on to the next line. The key must be the first word and in capitals.
    struct Case {
        const char* name;
        const char* info; // nullptr: no file
        std::uint32_t ramSize;
    } cases[] = {
        {"size given", "; box\r\nMODEL QTX\r\n  RAM_SIZE\t100000  extra\r\nRAM_SIZE 8\r\n",
         0x100000},
        {"lower-case key", "ram_size 100000\r\n", 0x80000},
        {"key not first", "X RAM_SIZE 100000\r\n", 0x80000},
        {"zero", "RAM_SIZE 0\r\nRAM_SIZE 100000\r\n", 0x80000},
        {"no value", "RAM_SIZE\n", 0x80000},
        {"empty", "", 0x80000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        folder.Write("Qtx1.inf", c.info);
        // A value no case expects, so that the default has to be written by the lookup and cannot
        // simply be left from before.
        record.ramSize = 1;
        ASSERT_TRUE(SelectDevice(record, true, 0x21, 3, true));
        EXPECT_EQ(record.unitName, "UNIT-1M");
        EXPECT_EQ(record.ramSize, c.ramSize);
    }
    EXPECT_TRUE(Messages().empty());

    // Without the file the lookup fails with the file's error, even when errors are quiet.
    std::filesystem::remove(folder / "Qtx1.inf");
    EXPECT_FALSE(SelectDevice(record, true, 0x21, 3, false));
    EXPECT_EQ(Messages(), std::vector<std::string>{SystemErrorText(ENOENT)});
    EXPECT_EQ(record.deviceFound, 0);

    // The smaller model neither needs the file nor keeps another size.
    WriteUnitTable({"title", "#21,UNIT-A", DeviceLine()});
    record.ramSize = 1;
    EXPECT_TRUE(SelectDevice(record, false, 0x21, 3, true));
    EXPECT_EQ(record.ramSize, 0x80000u);
}

TEST_F(TablesTest, DeviceFromAnInformationFile) {
    folder.Write("DELTA.INF", Text({"[MCU Info]", "MCU name = delta-32", "Flash address=0-1FFFF"}));
    // Braces in the third field name a file that replaces the inline fields; what follows the
    // brace is ignored. The name in the file matches without regard to case, and the record keeps
    // the spelling of the table.
    ASSERT_TRUE(Lookup("*03,DELTA-32,{DELTA.INF},ignored", {"@1,0,FF"}));
    EXPECT_EQ(record.fromInfoFile, 1);
    EXPECT_EQ(record.deviceName, "DELTA-32");
    EXPECT_EQ(record.deviceNo, 3);
    EXPECT_EQ(record.endAddress, 0x1FFFFu);
    // Erase lines below the device line still apply when the rest comes from a file.
    ASSERT_EQ(record.eraseAreas.size(), 1u);

    // A file describing another device and a missing file end alike, with the table message and no
    // system text. The flag from the successful lookup above must be gone.
    for (const char* line : {"*03,OTHER-NAME,{DELTA.INF}", "*03,DELTA-32,{MISSING.INF}"}) {
        SCOPED_TRACE(line);
        user.messages.clear();
        WriteDevice(line);
        EXPECT_FALSE(SelectDevice(record, false, 0x21, 3, true));
        EXPECT_EQ(Messages(), std::vector<std::string>{notFound});
        EXPECT_EQ(record.fromInfoFile, 0);
    }
}

TEST_F(TablesTest, SelectUnitLooksUpTheUnitAlone) {
    WriteDevice(DeviceLine());
    // No device is asked for, so deviceFound stays 0 although the call succeeds.
    EXPECT_TRUE(SelectUnit(record, false, 0x22));
    EXPECT_EQ(record.unitNo, 0x22);
    EXPECT_EQ(record.unitName, "UNIT-B");
    EXPECT_EQ(record.unitFound, 1);
    EXPECT_EQ(record.deviceFound, 0);

    // An unknown unit is a quiet failure. The table that does not exist, for unit 5 below, is
    // reported.
    EXPECT_FALSE(SelectUnit(record, false, 0x30));
    EXPECT_EQ(record.unitFound, 0);
    EXPECT_EQ(record.unitName, "NONE");
    EXPECT_TRUE(Messages().empty());

    EXPECT_FALSE(SelectUnit(record, false, 0x05));
    EXPECT_EQ(Messages(), std::vector<std::string>{SystemErrorText(ENOENT)});
}

// Plays the connected programmer: it reports the status a test has set and counts how often it is
// asked. With answers set to false it still fills in the status, so a caller that ignored the
// return value would select a device and fail the test.
class CReportingBox : public CProgrammerQuery {
public:
    bool Model1M() const override { return model1M; }
    bool QueryStatus(Status& reported) override {
        ++queries;
        reported = status;
        return answers;
    }

    bool model1M = false;
    bool answers = true;
    Status status;
    int queries = 0;
};

TEST_F(TablesTest, SelectFromProgrammerKeepsTheBoxRange) {
    WriteDevice(DeviceLine());
    folder.Write("QTXMCU1M.TBL", Text({"title", "#21,UNIT-1M", DeviceLine()}));
    folder.Write("Qtx1.inf", "RAM_SIZE 40000\r\n");
    CReportingBox box;
    // The values are unit, start, end and device. The range lies inside the 0x1000 to 0x7FFF of
    // the table, so the checks show which source won: start and end come from the box, the offset
    // stays that of the table.
    box.status = {0x21, 0x1100, 0x6FFF, 3};
    ASSERT_TRUE(SelectFromProgrammer(record, box));
    EXPECT_EQ(record.unitName, "UNIT-A");
    EXPECT_EQ(record.startAddress, 0x1100u);
    EXPECT_EQ(record.endAddress, 0x6FFFu);
    EXPECT_EQ(record.offsetAddress, 0x1000u);

    // The model is asked of the box too, and it changes the table and brings in the memory size of
    // Qtx1.inf.
    box.model1M = true;
    ASSERT_TRUE(SelectFromProgrammer(record, box));
    EXPECT_EQ(record.unitName, "UNIT-1M");
    EXPECT_EQ(record.ramSize, 0x40000u);

    // Unknown device: no message, the table's reset record.
    box.status.deviceNo = 9;
    EXPECT_FALSE(SelectFromProgrammer(record, box));
    // The box still reports 0x1100 as its start, but for an unknown device that range must not
    // reach the record.
    EXPECT_EQ(record.startAddress, 0u);
    EXPECT_EQ(record.deviceFound, 0);

    box.status.deviceNo = 3;
    // Fills the record once more, so that the failing query after it has something to reset.
    ASSERT_TRUE(SelectFromProgrammer(record, box));
    box.answers = false;
    EXPECT_FALSE(SelectFromProgrammer(record, box));
    EXPECT_EQ(record.unitFound, 0);
    EXPECT_EQ(record.deviceName, "NONE");
    EXPECT_TRUE(Messages().empty());
    // One query for each of the five calls, including those that failed.
    EXPECT_EQ(box.queries, 5);
}

TEST_F(TablesTest, DeviceListOfAUnit) {
    // A number and a name are enough for the list, without the fields a lookup needs. Device
    // numbers are cut to one byte, so "*104" becomes 4. The order is that of the file.
    WriteUnitTable({"title", "#21,UNIT-A", "*03,ALPHA", "@1,0,FF", "* 1F , BETA ,0,FF",
                    "not a device", "*104,GAMMA", "#22,UNIT-B", "*05,DELTA", "#23,EMPTY",
                    "@1,0,FF"});
    // The old entry shows that the list is replaced and not extended.
    std::vector<DeviceListEntry> list = {{9, "old"}};
    ASSERT_TRUE(DeviceList(false, 0x21, list));
    EXPECT_EQ(list, (std::vector<DeviceListEntry>{{3, "ALPHA"}, {0x1F, "BETA"}, {4, "GAMMA"}}));
    ASSERT_TRUE(DeviceList(false, 0x22, list));
    EXPECT_EQ(list, (std::vector<DeviceListEntry>{{5, "DELTA"}}));

    // A unit without devices and a unit that does not exist both return false and empty the list,
    // in contrast to the unreadable table below.
    EXPECT_FALSE(DeviceList(false, 0x23, list));
    EXPECT_TRUE(list.empty());
    list = {{9, "old"}};
    EXPECT_FALSE(DeviceList(false, 0x24, list));
    EXPECT_TRUE(list.empty());

    // A table that cannot be read leaves the list alone and says nothing.
    list = {{9, "old"}};
    EXPECT_FALSE(DeviceList(true, 0x21, list));
    EXPECT_EQ(list, (std::vector<DeviceListEntry>{{9, "old"}}));
    EXPECT_TRUE(Messages().empty());
}

TEST_F(TablesTest, AttributeTable) {
    // A header names unit and device and can add the start and end of a gap; "$" lines are its
    // entries. The second header for 21,03 checks that the first match is used and that its
    // entries end at the next header. The blank line in between does not end them.
    folder.Write("McuInf.tbl",
                 Text({"MCU attribute table", "#21,04", "$X,0,FF,0,1", "#21,03,8000,9000", "",
                       "$LOW , 0 , 7FF , 40 , 2", "$HIGH,800,FFF,,3", "$REST,1000,1FFF", "$",
                       "#21,03,0,1", "$X,0,1,2,3"}));
    folder.Write("MCUINF1M.TBL", Text({"#21,03", "$ALL,0,FFFF,10,1"}, "\n"));
    // An entry without an offset gets the sum of these two, 0x100 + 0x20 = 0x120. An entry with
    // its own, such as 40 in the first line, takes it unchanged.
    record.offsetAddress = 0x100;
    record.userOffset = 0x20;
    ASSERT_TRUE(LoadAttributes(record, false, 0x21, 3));
    EXPECT_EQ(record.gapStart, 0x8000u);
    EXPECT_EQ(record.gapEnd, 0x9000u);
    EXPECT_EQ(record.gapLength, 0x1000u);
    struct Expected {
        std::uint32_t first, last, offset, attribute;
    } expected[] = {{0, 0x7FF, 0x40, 2},
                    {0x800, 0xFFF, 0x120, 3},
                    {0x1000, 0x1FFF, 0x120, 0},
                    {0, 0, 0x120, 0}};
    ASSERT_EQ(record.blockAttributes.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(record.blockAttributes[i].first, expected[i].first);
        EXPECT_EQ(record.blockAttributes[i].last, expected[i].last);
        EXPECT_EQ(record.blockAttributes[i].offset, expected[i].offset);
        EXPECT_EQ(record.blockAttributes[i].attribute, expected[i].attribute);
    }

    // Another table's entries are appended; a header without the gap clears it.
    ASSERT_TRUE(LoadAttributes(record, true, 0x21, 3));
    // Four entries plus one: loading does not empty the list first, so a caller that wants just
    // the new entries has to clear it.
    EXPECT_EQ(record.blockAttributes.size(), 5u);
    EXPECT_EQ(record.blockAttributes[4].last, 0xFFFFu);
    EXPECT_EQ(record.gapStart, 0u);
    EXPECT_EQ(record.gapLength, 0u);

    EXPECT_FALSE(LoadAttributes(record, false, 0x21, 5));
    // A device without a header adds nothing and removes nothing.
    EXPECT_EQ(record.blockAttributes.size(), 5u);
    std::filesystem::remove(folder / "McuInf.tbl");
    // The attribute table is optional: a missing file gives false and no message.
    EXPECT_FALSE(LoadAttributes(record, false, 0x21, 3));
    EXPECT_TRUE(Messages().empty());
}

TEST_F(TablesTest, FirmwareFilesAndTheirVersions) {
    // The order matters, as the search reports the first file it misses. Each pass of the loop
    // creates one file, so the report moves on to the next name.
    const char* names[] = {"QTX1_S.HEX", "QTX1_P.HEX", "QTX1M_S.HEX", "QTX1M_P.HEX"};
    std::filesystem::path missing;
    for (const char* name : names) {
        EXPECT_FALSE(FirmwareFilesPresent(missing));
        EXPECT_EQ(missing, folder / "FirmWare" / name);
        folder.Write(std::string("FirmWare/") + name, ":00\r\n");
    }
    missing.clear();
    EXPECT_TRUE(FirmwareFilesPresent(missing));
    EXPECT_TRUE(missing.empty());

    // Characters 9-14 of the second line; it must hold at least 15.
    folder.Write("FirmWare/QTX1_S.HEX", ":020000040000FA\r\n:10000000011234FFFFFFFF\r\n");
    folder.Write("FirmWare/QTX1_P.HEX", ":00\n:10000000021234FF\n");
    folder.Write("FirmWare/QTX1M_S.HEX", ":00\r\n:100000000A1234\r\n");
    // With 14 characters the second line is one too short, while the 15 of the file above just
    // suffice. The result is 0, as for any version that cannot be read.
    folder.Write("FirmWare/QTX1M_P.HEX", ":00\r\n:100000000A123\r\n");
    EXPECT_EQ(RequiredVersion(false, true), 0x011234u);
    EXPECT_EQ(RequiredVersion(false, false), 0x021234u);
    EXPECT_EQ(RequiredVersion(true, true), 0x0A1234u);
    EXPECT_EQ(RequiredVersion(true, false), 0u);
    folder.Write("FirmWare/QTX1M_P.HEX", ":100000000A1234FF\r\n"); // one line only
    EXPECT_EQ(RequiredVersion(true, false), 0u);
    // "G" is no hexadecimal digit, and one such character makes the complete version 0 instead of
    // a partly read number.
    folder.Write("FirmWare/QTX1M_P.HEX", ":00\r\n:10000000G41234FF\r\n");
    EXPECT_EQ(RequiredVersion(true, false), 0u);

    std::filesystem::remove(folder / "FirmWare" / "QTX1_P.HEX");
    // A file that is not there gives 0 as well, so the version alone does not tell a missing file
    // from a damaged one; FirmwareFilesPresent does.
    EXPECT_EQ(RequiredVersion(false, false), 0u);
    EXPECT_FALSE(FirmwareFilesPresent(missing));
    EXPECT_EQ(missing, folder / "FirmWare" / "QTX1_P.HEX");
}

} // namespace
} // namespace qtx
