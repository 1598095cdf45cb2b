// Tests of the HEX record decoder and the format by first byte.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "hexfile/hexformat.h"
#include "hexfile/hexrecord.h"

namespace qtx {
namespace {

// Nothing is skipped or folded before the test: a leading blank, a lower-case s and a UTF-8 byte
// order mark in front of the colon all give the unknown format.
TEST(HexFormat, TheFirstByteDecides) {
    EXPECT_EQ(HexFormatOf(":00000001FF"), kHexIntel);
    EXPECT_EQ(HexFormatOf("S9030000FC"), kHexMotorola);
    for (const char* line : {"", ";comment", " :00000001FF", "s9030000FC", "\xEF\xBB\xBF:00"})
        EXPECT_EQ(HexFormatOf(line), kHexUnknown) << line;
}

// The two formats close their sums differently. For ":0400100001020304E2" the bytes add up to 1Eh
// and the checksum is 100h - 1Eh = E2h. For "S1060010010203E3" they add up to 1Ch and the checksum
// is FFh - 1Ch = E3h. The S1 count of 6 covers two address bytes, three data bytes and the
// checksum.
TEST(HexDecoder, FaultsOfSingleLines) {
    const struct Case {
        const char* line;
        RecordFault fault;
    } cases[] = {
        {":0400100001020304E2", RecordFault::None},
        {":0400100001020304E2\r\n", RecordFault::None},
        {":0400100001020304e2", RecordFault::None}, // lower-case digits are digits
        {"", RecordFault::Empty},
        {"\r\n", RecordFault::Empty},
        {";0400100001020304E2", RecordFault::Start},
        {":10001000737A81888F969DA4AB2B9C0C7CED5DC68", RecordFault::Length}, // a digit lost
        {":0500100001020304E2", RecordFault::Length},                        // count too high
        {":0400100001020304E3", RecordFault::Checksum},
        {":04001000010G0304E2", RecordFault::Character},
        {":0400100001020304E", RecordFault::Length},
        {":0400100001020304E ", RecordFault::Character},
        {":00000006FA", RecordFault::Type},
        {":0100000100FE", RecordFault::Shape}, // an end record with data
        {":0300000200000FB", RecordFault::Length},
        {":03000002000000FB", RecordFault::Shape}, // a segment record of three bytes
        {"S1060010010203E3", RecordFault::None},
        {"S5030001FB", RecordFault::None},
        {"S00600004844521B", RecordFault::None},
        {"S1060010010203E2", RecordFault::Checksum},
        {"S1070010010203E2", RecordFault::Length},
        {"S10600100102X3E3", RecordFault::Character},
        {"S4030000FC", RecordFault::Type},
        {"SX030000FC", RecordFault::Type},
        {"S", RecordFault::Length},
        {"S20200FD", RecordFault::Shape},     // no room for a 24-bit address
        {"S90400000AF1", RecordFault::Shape}, // an end record with data
    };
    for (const Case& c : cases) {
        // A new decoder for each line keeps a segment record or the format of one case from
        // affecting the next. Built without a format, it takes lines of both kinds.
        CHexDecoder decoder;
        CHexRecord record;
        EXPECT_EQ(decoder.Decode(c.line, record), c.fault) << c.line;
        // RecordSound has to agree with the decoder on each line, so a change to one of them must
        // be made to the other.
        EXPECT_EQ(RecordSound(c.line), c.fault == RecordFault::None) << c.line;
    }
}

// The steps depend on their order, because an address record moves the base for the data records
// after it. Segment 1000h gives the base 1000h * 16 = 10000h, and offset FFFEh then lies at
// 1FFFEh. The linear record 0002h replaces that base with 20000h, so offset 0005h lies at 20005h.
TEST(HexDecoder, DataRecordsCarryAbsoluteAddresses) {
    const struct Step {
        const char* line;
        RecordKind kind;
        std::uint32_t address;
        std::vector<std::uint8_t> bytes;
    } steps[] = {
        {":0400100001020304E2", RecordKind::Data, 0x0010, {1, 2, 3, 4}},
        {":020000021000EC", RecordKind::Address, 0x10000, {0x10, 0x00}},
        {":02FFFE00AABB9C", RecordKind::Data, 0x1FFFE, {0xAA, 0xBB}},
        {":020000040002F8", RecordKind::Address, 0x20000, {0x00, 0x02}},
        {":0100050055A5", RecordKind::Data, 0x20005, {0x55}},
        {":0400000300001000E9", RecordKind::Other, 0x1000, {0, 0, 0x10, 0}},
        {":00000001FF", RecordKind::End, 0, {}},
    };
    // One decoder runs through the whole table, since the base lives in the decoder and not in the
    // record.
    CHexDecoder intel(kHexIntel);
    for (const Step& s : steps) {
        CHexRecord record;
        ASSERT_EQ(intel.Decode(s.line, record), RecordFault::None) << s.line;
        EXPECT_EQ(record.kind, s.kind) << s.line;
        EXPECT_EQ(record.address, s.address) << s.line;
        EXPECT_EQ(record.bytes, s.bytes) << s.line;
    }

    CHexDecoder motorola(kHexMotorola);
    CHexRecord record;
    // With the format fixed, a sound record of the other format fails at its first character.
    EXPECT_EQ(intel.Decode("S1060010010203E3", record), RecordFault::Start); // not this file's
    ASSERT_EQ(motorola.Decode("S30901000010737A8188EF", record), RecordFault::None);
    EXPECT_EQ(record.kind, RecordKind::Data);
    EXPECT_EQ(record.type, 3);
    // An S3 record carries its full 32-bit address, so no base from an earlier line is needed.
    EXPECT_EQ(record.address, 0x1000010u);
    EXPECT_EQ(record.bytes, (std::vector<std::uint8_t>{0x73, 0x7A, 0x81, 0x88}));
    ASSERT_EQ(motorola.Decode("S804000000FB", record), RecordFault::None);
    EXPECT_EQ(record.kind, RecordKind::End);
    EXPECT_EQ(motorola.Decode(":00000001FF", record), RecordFault::Start);
}

} // namespace
} // namespace qtx
