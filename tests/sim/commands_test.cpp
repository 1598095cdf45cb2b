// Tests of the emulator's target and RAM commands.
#include "simclient.h"

#include <functional>
#include <sstream>
#include <tuple>

namespace qtx::test {
namespace {

using sim::CSimBox;

// Builds the 14-digit payload of the commands that work on an address range: six digits of start,
// six of end and two of mode. Order and bounds are not checked here, so tests can also pass a
// reversed or oversized range and look for the refusal.
std::string Range(std::uint32_t start, std::uint32_t end, std::uint8_t mode = 0) {
    return Hex(start, 6) + Hex(end, 6) + Hex(mode, 2);
}

// Byte device with three erase blocks (the last locked), a boot area, a special cell.
sim::CDeviceDescription SampleDevice() {
    // The table below depends on these values: boot_version=105 comes back as the characters '1',
    // '0', '5', voltage=5.00 as 781, and the cell at 0x20000 as 0xFF. Change one and its row must
    // follow.
    std::istringstream in("name=sample\nunit=0x12\ndevice=1\nstart=0\nend=0xFFFF\n"
                          "data_type=2\nblock=0 0x3FFF\nblock=0x4000 0xBFFF\n"
                          "block=0xC000 0xFFFF locked\nboot=0x10000 0x100FF\n"
                          "boot_version=105\ncell=0x20000 0x00FF\nmcu_status=0x1234\n"
                          "voltage=5.00\n");
    sim::CDeviceDescription d;
    std::string error;
    // EXPECT and not ASSERT, because a fatal assertion needs a function returning void. After a
    // parse error the test is marked failed but still goes on with whatever was filled in.
    EXPECT_TRUE(sim::ParseDeviceDescription(in, d, error)) << error;
    return d;
}

sim::CBoxConfig SampleConfig() {
    return WithDevice(SampleDevice());
}

// One request and the answer it must get. The rows are brace-initialised in member order, so
// reordering the members breaks the table. Field offsets count characters of the raw answer from
// its '&': length at 1, command at 3, status at 5, and the data from 9.
struct CCase {
    const char* name;
    // Sets up flash and RAM before the request is sent. It is called for every row, so it must
    // hold a callable; an empty std::function would throw.
    std::function<void(CSimBox&)> prepare;
    std::uint8_t command;
    // Hex digits of the data alone; Exchange gets the command separately.
    std::string payload;
    std::uint16_t status;
    std::vector<std::tuple<std::size_t, std::size_t, std::uint32_t>> fields; // offset, digits
};

void Nothing(CSimBox&) {}

// Sums are kept to 16 bits: 0xFFFF + 2 in RAM answers 1. A dump from a byte device sends the low
// byte of each cell, so 0x1FF leaves as FF, and its length is 2 status + 3 address + 3 data bytes.
// RAM ends at 0x7FFFF: moving 16 cells to 0x7FFF8 would reach 0x80007 and is refused. A row with
// no fields checks the status only.
TEST(SimCommands, AnswersEveryCommandWithItsFields) {
    // clang-format off
    const std::vector<CCase> cases = {
        {"Status", Nothing, 0x81, "", 0,
         {{9, 2, 0x12}, {11, 6, 0}, {17, 6, 0xFFFF}, {23, 6, 0}, {29, 2, 1}, {31, 2, 2}}},
        {"Read checksum", [](CSimBox& b) { b.SetFlash(0, {1, 2, 3, 4}); }, 0x11, Range(0, 3), 0,
         {{9, 4, 10}}},
        {"Blank defect", [](CSimBox& b) { b.SetFlash(0x100, {0x12}); }, 0x10, Range(0, 0x1FF),
         0x5201, {{9, 6, 0x100}, {15, 4, 0x12}}},
        {"Blank passes", Nothing, 0x10, Range(0, 0xBFFF), 0, {}},
        {"Verify defect",
         [](CSimBox& b) {
             // Flash and RAM differ at address 3 alone. The answer names that address, then the
             // RAM value 5, then the flash value 4.
             b.SetFlash(0, {1, 2, 3, 4});
             b.SetRam(0, {1, 2, 3, 5});
         },
         0x12, Range(0, 3), 0x5101, {{9, 6, 3}, {15, 4, 5}, {19, 4, 4}}},
        {"Verify checksum",
         [](CSimBox& b) {
             // Equal contents pass, and the sum 1 + 2 + 3 + 4 = 10 stands at offset 23, behind the
             // address and the two data fields that a defect would fill.
             b.SetFlash(0, {1, 2, 3, 4});
             b.SetRam(0, {1, 2, 3, 4});
         },
         0x12, Range(0, 3), 0, {{23, 4, 10}}},
        {"Program checksum", [](CSimBox& b) { b.SetRam(0, {1, 2, 3, 4}); }, 0x14, Range(0, 3), 0,
         {{23, 4, 10}}},
        {"Program write defect",
         [](CSimBox& b) {
             // Programming can clear bits but not set them: 0x0F in flash and 0xF0 from RAM leave
             // 0x00. The answer gives the wanted 0xF0 first, then the 0x00 found.
             b.SetFlash(2, {0x0F});
             // 0xFF leaves the erased neighbours as they are, so address 2 is the first and only
             // defect.
             b.SetRam(0, {0xFF, 0xFF, 0xF0, 0xFF});
         },
         0x14, Range(0, 3), 0x5001, {{9, 6, 2}, {15, 4, 0xF0}, {19, 4, 0x00}}},
        {"Program into a locked block", [](CSimBox& b) { b.SetRam(0xC000, {0x55}); }, 0x14,
         Range(0xC000, 0xC000), 0x5001, {{9, 6, 0xC000}, {15, 4, 0x55}, {19, 4, 0xFF}}},
        {"Erase block", Nothing, 0x13, Join("004000", "01", "00"), 0, {}},
        {"Erase locked block", Nothing, 0x13, Join("00C000", "01", "00"), 0x5301, {}},
        {"Erase whole with a locked block", Nothing, 0x13, Join("000000", "00", "00"), 0x5301, {}},
        {"Erase outside every block", Nothing, 0x13, Join("020000", "01", "00"), 0x5401, {}},
        {"Erase kind unknown", Nothing, 0x13, Join("000000", "05", "00"), 0x2000, {}},
        {"Block Set read locked", Nothing, 0x15, Join("00C000", "00", "00"), 0, {{9, 2, 1}}},
        {"Block Set read unlocked", Nothing, 0x15, Join("000000", "00", "00"), 0, {{9, 2, 0}}},
        {"Block Set write", Nothing, 0x15, Join("004000", "01", "00"), 0, {{9, 2, 1}}},
        {"Checksum", [](CSimBox& b) { b.SetRam(0, {0xFFFF, 2}); }, 0x20, Join("000000", "000001"), 0,
         {{9, 4, 1}}},
        {"Checksum end beyond RAM", Nothing, 0x20, Join("000000", "080000"), 0x2002, {}},
        {"Fill", Nothing, 0x21, Join("000010", "00000F", "1234"), 0x2004, {}},
        {"Memory Set read", [](CSimBox& b) { b.SetRam(5, {0x0A5A}); }, 0x22, Join("000005", "0000", "00"),
         0, {{9, 4, 0x0A5A}}},
        {"Memory Set write", Nothing, 0x22, Join("000005", "BEEF", "01"), 0, {{9, 4, 0xBEEF}}},
        {"Move beyond RAM", Nothing, 0x23, Join("000000", "00000F", "07FFF8"), 0x2000, {}},
        {"Dump bytes", [](CSimBox& b) { b.SetRam(8, {1, 2, 0x1FF}); }, 0x24, Join("000008", "00000A"), 0,
         {{1, 2, 2 + 3 + 3}, {9, 6, 8}, {15, 6, 0x0102FF}}},
        {"Dump of 65 cells", Nothing, 0x24, Join("000000", "000040"), 0x2000, {}},
        {"Exchange odd start", Nothing, 0x25, Join("000001", "000004"), 0x2000, {}},
        {"RAM Clear", Nothing, 0x27, "", 0, {}},
        {"MCU Set start above end", Nothing, 0x30, Join("001000", "000FFF", "000000", "01", "0E", "02", "32", "0", "0"),
         0x2004, {}},
        {"RS Communication Set unknown baud", Nothing, 0x31, "FF020002", 0x2001, {}},
        {"Firm Rewrite without a firmware image", Nothing, 0x53, "", 0x1404, {}},
        {"Stop outside a stream", Nothing, 0x82, "", 0, {}},
        {"Version", Nothing, 0x83, "", 0, {{1, 2, 5}, {9, 6, 0x042810}}},
        {"Secret Code without an ID code", Nothing, 0x84, Join("00FFF0", "01", "02", "3132", "00"), 0, {}},
        {"BOOT Version", Nothing, 0x86, "00", 0, {{9, 2, '1'}, {11, 2, '0'}, {13, 2, '5'}}},
        {"Boot Read", [](CSimBox& b) { b.SetFlash(0x10000, {1, 2}); }, 0x87, Range(0x10000, 0x10001), 0,
         {{9, 4, 3}}},
        {"Boot Read outside the boot area", Nothing, 0x87, Range(0x10000, 0x10100), 0x2002, {}},
        {"Write voltage", Nothing, 0x88, "", 0, {{9, 4, 781}}},
        {"MCU Status", Nothing, 0x89, "", 0, {{9, 4, 0x1234}}},
        {"Boot Program over data", [](CSimBox& b) { b.SetFlash(0x10000, {0xFF, 0x42}); }, 0x8A,
         Hex(0x10000, 6) + Hex(0x100FF, 6) + Join("000000", "00"), 0x5201, {{9, 6, 0x10001}, {15, 4, 0x42}}},
        {"Erase preparation", Nothing, 0x8B, Range(0, 0xFFFF), 0, {}},
        {"Check code", Nothing, 0x8C, Join("020000", "00FF"), 0, {{9, 4, 0xFF}}},
        {"Custom Program", Nothing, 0x8D, Join("020000", "00FE"), 0, {}},
        {"Custom Program setting a bit", [](CSimBox& b) { b.SetFlash(0x10, {0x0F}); }, 0x8D,
         Join("000010", "00FF"), 0x5001, {{9, 6, 0x10}, {15, 4, 0xFF}, {19, 4, 0x0F}}},
        {"Custom Read", Nothing, 0x8E, "020000", 0, {{9, 4, 0xFF}}},
        {"Custom Read of nothing", Nothing, 0x8E, "030000", 0x2001, {}},
        {"Download of an unknown kind", Nothing, 0x90, Join("000000", "02"), 0x2000, {}},
        {"Upload Intel beyond 1 MB", Nothing, 0x92, Join("000000", "00000F", "0FFFF8", "00"), 0x2002, {}},
        {"RAM read of nothing", Nothing, 0x93, Join("000000", "000000"), 0x2000, {}},
        {"Unknown command", Nothing, 0x77, "", 0x1200, {}},
        {"Payload of the wrong length", Nothing, 0x11, "0000000000", 0x1401, {{9, 4, 0}}},
    };
    // clang-format on
    for (const CCase& c : cases) {
        // All rows share the same assertion lines, so only this trace tells which row failed.
        SCOPED_TRACE(c.name);
        // A new box for each row, so that flash, RAM or settings changed by one command can't
        // reach the next row.
        CSimFixture sim(SampleConfig());
        sim.Box([&](CSimBox& b) { c.prepare(b); });
        CAnswer a = sim.client->Exchange(c.command, c.payload);
        // Without a complete answer there are no fields to read. This ends the whole test, so the
        // rows after it don't run; the checks below only report and go on.
        ASSERT_TRUE(a.complete) << a.raw;
        EXPECT_TRUE(a.checksumOk) << a.raw;
        // The command code is echoed even in refusals, including the one for the unknown command
        // 0x77.
        EXPECT_EQ(a.command, c.command) << a.raw;
        EXPECT_EQ(a.status, c.status) << a.raw;
        for (auto [offset, digits, value] : c.fields)
            EXPECT_EQ(a.Field(offset, digits), value) << a.raw << " at " << offset;
    }
}

// Pins the frames character by character, checksum included, where the other tests mostly look at
// decoded fields. The bytes of a frame with its checksum add up to 0 modulo 256: 00 + 81 + 7F =
// 0x100.
TEST(SimCommands, ExactFramesOfTheBasicExchanges) {
    CSimFixture sim;
    sim.client->Send("$00817F\r");
    // Length 0E counts the 14 bytes between command and checksum: status 2, unit 1, three
    // addresses of 3 bytes each, and two single bytes.
    EXPECT_EQ(sim.client->ReadUntil('\r'), "&0E8100001200000000FFFF00000001025E\r");
    sim.client->Send("$0027D9\r");
    EXPECT_EQ(sim.client->ReadUntil('\r'), "&02270000D7\r");
}

// A three-part version is answered as three bytes, a two-part one as a single byte: "2.5" becomes
// 25 and the length drops from 5 to 3.
TEST(SimCommands, VersionInBothFormats) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"4.28.10", "&058300000428103C"},
        {"1.0A.23", "&05830000010A234A"},
        {"2.5", "&038300002555"}};
    for (const auto& [version, frame] : cases) {
        SCOPED_TRACE(version);
        sim::CBoxConfig config;
        config.version = version;
        CSimFixture sim(config);
        // The raw text of an answer has no closing carriage return, unlike what ReadUntil gives in
        // the test above.
        EXPECT_EQ(sim.client->Exchange(0x83).raw, frame);
    }
    CSimFixture sim;
    // The accepted long form is one digit, then two and two. These fail by a two-digit first part,
    // by one-digit parts, by characters that aren't hex digits, and by being empty.
    for (const char* bad : {"12.34.56", "4.2.1", "4.XX.10", ""})
        EXPECT_FALSE(sim.Box([&](CSimBox& b) { return b.SetVersion(bad); })) << bad;
    // Hex letters are allowed, and the running box answers the new version without being rebuilt.
    EXPECT_TRUE(sim.Box([](CSimBox& b) { return b.SetVersion("4.A0.07"); }));
    EXPECT_EQ(sim.client->Exchange(0x83).Field(9, 6), 0x04A007u);
    EXPECT_EQ(sim.Box([](CSimBox& b) { return b.Kind(); }), 'P');
}

// The steps share one connection on purpose: each later exchange also shows that the bad input
// before it left nothing behind in the receiver.
TEST(SimCommands, BadFramesGetAnErrorFrameAndServingGoesOn) {
    CSimFixture sim;
    CSimClient& c = *sim.client;
    // The right checksum would be 7F. The command could still be read, so the error frame carries
    // 81.
    std::string wrongSum = "$008100\r";
    c.Send(wrongSum);
    CAnswer a = c.ReadAnswer();
    EXPECT_EQ(a.status, 0x1300);
    EXPECT_EQ(a.command, 0x81);
    c.Send("$0081ZZ\r");
    EXPECT_EQ(c.ReadAnswer().status, 0x1100);
    // The first byte is 01 although no data follows. The sum is wrong as well (0x101), yet the
    // status must be 0x1400 and not 0x1300, so the length check comes first.
    c.Send("$01817F\r");
    EXPECT_EQ(c.ReadAnswer().status, 0x1400);
    // noise outside a frame is ignored
    c.Send(std::string("\x06junk\r\n"));
    // An answer provoked by the noise would be read here in place of the real one and fail the
    // checks.
    a = c.Exchange(0x22, "000005BEEF01");
    EXPECT_EQ(a.status, 0);
    EXPECT_EQ(a.Field(9, 4), 0xBEEFu);
    // a frame too long for any request is dropped and the line stays usable
    c.Send("$" + std::string(600, '0') + "\r");
    // Unlike the bad frames above, this one gets no error frame at all. The silence is checked
    // before the next request, whose answer would otherwise hide a late reply.
    EXPECT_TRUE(c.Silent(30));
    EXPECT_EQ(c.Exchange(0x81).status, 0);
}

TEST(SimCommands, LowerCaseRequestsAreTakenAsUpperCase) {
    CSimFixture sim;
    // The whole finished frame is lowered, checksum digits included. The sum is taken over byte
    // values, so the case of the digits doesn't change it.
    std::string frame = Request(0x22, "000005BEEF01");
    // The cast to unsigned char is needed because tolower is undefined for negative char values.
    for (char& ch : frame)
        ch = char(std::tolower(static_cast<unsigned char>(ch)));
    sim.client->Send(frame);
    CAnswer a = sim.client->ReadAnswer();
    EXPECT_EQ(a.status, 0);
    EXPECT_EQ(a.Field(9, 4), 0xBEEF);
}

// The sample device has base 0, so a flash address and its RAM index are the same number
// throughout.
TEST(SimTarget, ReadCopiesFlashToRamAndProgramOnlyClearsBits) {
    CSimFixture sim(SampleConfig());
    CSimClient& c = *sim.client;
    sim.Box([](CSimBox& b) { b.SetFlash(0x10, {0x11, 0x22}); });
    EXPECT_EQ(c.Exchange(0x11, Range(0x10, 0x11)).status, 0);
    EXPECT_EQ(sim.Box([](CSimBox& b) { return b.Ram(0x10, 2); }),
              (std::vector<std::uint16_t>{0x11, 0x22}));

    sim.Box([](CSimBox& b) {
        b.SetRam(0x20, {0x0F, 0xF0, 0x3C});
        // Cell 0x21 already holds 0x03, and 0x03 & 0xF0 is 0, not the wanted 0xF0. Programming
        // stops there, so 0x22 stays at 0xFF instead of taking 0x3C.
        b.SetFlash(0x21, {0x03});
    });
    CAnswer a = c.Exchange(0x14, Range(0x20, 0x22));
    EXPECT_EQ(a.status, 0x5001);
    EXPECT_EQ(a.Field(9, 6), 0x21u);
    // the cells before the defect are written, the defect cell holds the AND of both
    EXPECT_EQ(sim.Box([](CSimBox& b) { return b.Flash(0x20, 3); }),
              (std::vector<std::uint16_t>{0x0F, 0x00, 0xFF}));
}

TEST(SimTarget, EraseSetsTheBlockErasedAndLocksHoldUntilMadeIneffective) {
    CSimFixture sim(SampleConfig());
    CSimClient& c = *sim.client;
    sim.Box([](CSimBox& b) {
        // Starts one cell before the second block: 0x3FFF belongs to the first block and must keep
        // its 0 when the block at 0x4000 is erased.
        b.SetFlash(0x3FFF, {0, 0, 0});
        b.SetFlash(0xC000, {0});
    });
    EXPECT_EQ(c.Exchange(0x13, Join("004000", "01", "00")).status, 0);
    EXPECT_EQ(sim.Box([](CSimBox& b) { return b.Flash(0x3FFF, 3); }),
              (std::vector<std::uint16_t>{0, 0xFF, 0xFF}));
    // The refused erase must also leave the cell alone, hence the check of its content after the
    // status.
    EXPECT_EQ(c.Exchange(0x13, Join("00C000", "01", "00")).status, 0x5301);
    EXPECT_EQ(sim.Box([](CSimBox& b) { return b.Flash(0xC000, 1)[0]; }), 0);

    // lock type 1 (second option nibble bit 0): lock bits ineffective; an erase unlocks
    EXPECT_EQ(c.Exchange(0x30, Join("000000", "00FFFF", "000000", "01", "0E", "02", "32", "0", "1"))
                  .status,
              0);
    // Kind 00 erases the whole device. With the locks effective, the table above expects 0x5301
    // for this same request.
    EXPECT_EQ(c.Exchange(0x13, Join("000000", "00", "00")).status, 0);
    EXPECT_EQ(sim.Box([](CSimBox& b) { return b.Flash(0xC000, 1)[0]; }), 0xFF);
    // The lock bit itself is gone, not merely ignored; Block Set then reads the same state over
    // the line.
    EXPECT_EQ(sim.Box([](CSimBox& b) { return b.Lock(0xC000); }), false);
    EXPECT_EQ(c.Exchange(0x15, Join("00C000", "00", "00")).Field(9, 2), 0u);
}

TEST(SimTarget, McuSetSetsTheWindowAndSelectsTheDescriptionByDeviceNumber) {
    sim::CBoxConfig config = SampleConfig();
    sim::CDeviceDescription words;
    words.device = 2;
    words.dataType = 0;
    words.start = 0x800;
    words.end = 0xFFF;
    // Added behind the sample device, so selecting it shows that the number in MCU Set decides,
    // not the place in the list.
    config.devices.push_back(words);
    CSimFixture sim(config);
    CSimClient& c = *sim.client;
    EXPECT_EQ(c.Exchange(0x30, Join("000800", "000FFF", "000800", "02", "12", "00", "32", "0", "8"))
                  .status,
              0);
    CAnswer status = c.Exchange(0x81);
    EXPECT_EQ(status.Field(11, 6), 0x800u);
    EXPECT_EQ(status.Field(23, 6), 0x800u);
    EXPECT_EQ(status.Field(29, 2), 2u);
    // 9-bit cells: erased 0x1FF, Read lands at RAM index address - base, Dump pairs bytes
    EXPECT_EQ(c.Exchange(0x10, Range(0x800, 0xFFF)).status, 0);
    // Puts two erased cells at RAM index 0 and 1 for the dump below, whose length is 2 status + 3
    // address + 2 cells of 2 bytes.
    EXPECT_EQ(c.Exchange(0x11, Range(0x800, 0x801)).status, 0);
    CAnswer dump = c.Exchange(0x24, Join("000000", "000001"));
    EXPECT_EQ(dump.Field(1, 2), 2u + 3 + 4);
    EXPECT_EQ(dump.Field(15, 8), 0x01FF01FFu);
    // Three ways to miss the window 0x800 to 0xFFF, each with its own status: start below it, end
    // above it, and start above end.
    EXPECT_EQ(c.Exchange(0x11, Range(0x7FF, 0x801)).status, 0x2001);
    EXPECT_EQ(c.Exchange(0x11, Range(0x800, 0x1000)).status, 0x2002);
    EXPECT_EQ(c.Exchange(0x11, Range(0x900, 0x8FF)).status, 0x2004);

    // devices without a description share one place: the latest one holds it
    auto mcuSet = [&](const char* device) {
        return c
            .Exchange(0x30, Join("000000", "00FFFF", "000000", device, "0E", "02", "32", "0", "0"))
            .status;
    };
    EXPECT_EQ(mcuSet("07"), 0);
    // A marker that shows whether the flash of device 07 outlives the selections that follow.
    sim.Box([](CSimBox& b) { b.SetFlash(0x10, {0x42}); });
    EXPECT_EQ(mcuSet("07"), 0);
    EXPECT_EQ(sim.Box([](CSimBox& b) { return b.Flash(0x10, 1)[0]; }), 0x42);
    // Device 08 takes the shared place, so 07 comes back erased and the marker is gone.
    EXPECT_EQ(mcuSet("08"), 0);
    EXPECT_EQ(mcuSet("07"), 0);
    EXPECT_EQ(sim.Box([](CSimBox& b) { return b.Flash(0x10, 1)[0]; }), 0xFF);
    EXPECT_EQ(mcuSet("02"), 0);
    EXPECT_EQ(sim.Box([](CSimBox& b) { return b.Flash(0x800, 1)[0]; }), 0x1FF)
        << "a described device keeps its own place";
}

// The gap covers 0x10000 to 0x17FFF. Addresses above it move down by its length: 0x18000 - 0x8000
// = RAM index 0x10000.
TEST(SimTarget, AddressGapTakesTheUpperPartLowerInRam) {
    sim::CDeviceDescription d;
    d.end = 0x1FFFF;
    d.gapStart = 0x10000;
    d.gapLength = 0x8000;
    CSimFixture sim(WithDevice(d));
    sim.Box([](CSimBox& b) {
        // The two cells on either side of the gap must end up next to each other in RAM, at 0xFFFF
        // and 0x10000.
        b.SetFlash(0x18000, {0x5A});
        b.SetFlash(0xFFFF, {0xA5});
    });
    EXPECT_EQ(
        sim.client
            ->Exchange(0x30, Join("000000", "01FFFF", "000000", "01", "0B", "03", "21", "0", "0"))
            .status,
        0);
    EXPECT_EQ(sim.client->Exchange(0x11, Range(0, 0x1FFFF)).status, 0);
    EXPECT_EQ(sim.Box([](CSimBox& b) { return b.Ram(0xFFFF, 2); }),
              (std::vector<std::uint16_t>{0xA5, 0x5A}));
}

// The order of steps matters: all refusals are checked before the right code is sent, since one
// success opens the target commands until the reset.
TEST(SimTarget, IdCodeGatesTargetCommandsUntilCollated) {
    sim::CDeviceDescription d;
    d.idAddress = 0xFFF0;
    d.idCode = "31323334";
    // The locked block serves two checks: the order of refusals at Erase, and a lock bit of 1 for
    // Block Set to read.
    d.blocks = {{0x0000, 0x3FFF, true}};
    CSimFixture sim(WithDevice(d));
    CSimClient& c = *sim.client;
    CAnswer refused = c.Exchange(0x11, Range(0, 3));
    EXPECT_EQ(refused.status, 0x8301);
    // Length 4 is the 2 status bytes plus the 2 checksum bytes of a normal Read answer.
    EXPECT_EQ(refused.Field(1, 2), 4u) << "the refusal keeps the Read layout";
    // The code differs in its last digit here, the address by one in the next request. Both get
    // the same status, so the answer doesn't tell which part was wrong.
    EXPECT_EQ(c.Exchange(0x84, Join("00FFF0", "00", "04", "31323335", "00")).status, 0x8201);
    EXPECT_EQ(c.Exchange(0x84, Join("00FFF1", "00", "04", "31323334", "00")).status, 0x8201);
    // This range holds a locked block, yet the status is 0x8301 and not 0x5301: the ID code is
    // checked before the locks.
    EXPECT_EQ(c.Exchange(0x13, Join("000000", "00", "00")).status, 0x8301);
    // Block Set is not gated: the read answers the block's lock bit
    const CAnswer lockBit = c.Exchange(0x15, Join("000000", "00", "00"));
    EXPECT_EQ(lockBit.status, 0);
    EXPECT_EQ(lockBit.Field(9, 2), 1u);
    // The count says 5 but four code bytes follow, which is a length error and not a wrong code.
    EXPECT_EQ(c.Exchange(0x84, Join("00FFF0", "00", "05", "31323334", "00")).status, 0x1401);
    // RAM commands are never gated
    EXPECT_EQ(c.Exchange(0x27).status, 0);
    EXPECT_EQ(c.Exchange(0x84, Join("00FFF0", "00", "04", "31323334", "00")).status, 0);
    EXPECT_EQ(c.Exchange(0x11, Range(0, 3)).status, 0);
    // the collation holds across MCU Set of the same device, not across a reset
    EXPECT_EQ(c.Exchange(0x30, Join("000000", "00FFFF", "000000", "01", "21", "02", "32", "0", "0"))
                  .status,
              0);
    EXPECT_EQ(c.Exchange(0x10, Range(0, 3)).status, 0);
    // The reset sends no answer, so it is sent without waiting for one and silence is expected.
    c.Send(Request(0x55));
    EXPECT_TRUE(c.Silent(60));
    EXPECT_EQ(c.Exchange(0x10, Range(0, 3)).status, 0x8301);
}

// 64 cells is the most one dump takes; the table above has 65 refused. The length is 2 + 3 + 64 *
// 2 = 133 = 0x85.
TEST(SimTarget, WordDeviceDumpOfSixtyFourCellsCarriesBigEndianPairs) {
    sim::CDeviceDescription d;
    d.dataType = 1;
    CSimFixture sim(WithDevice(d));
    // Values from 0x300 to 0x33F need both bytes, so a swapped byte order or a lost high byte
    // would show.
    std::vector<std::uint16_t> cells(64);
    for (std::size_t i = 0; i < cells.size(); ++i)
        cells[i] = std::uint16_t(0x300 + i);
    sim.Box([&](CSimBox& b) { b.SetRam(0x40, cells); });
    CAnswer a = sim.client->Exchange(0x24, Join("000040", "00007F"));
    EXPECT_EQ(a.Field(1, 2), 0x85u);
    EXPECT_EQ(a.Field(15, 4), 0x0300u);
    EXPECT_EQ(a.Field(15 + 63 * 4, 4), 0x033Fu);
}

// Each step works on the RAM the step before left, so changing one means recalculating the lists
// that follow.
TEST(SimRam, MoveExchangeFillAndClear) {
    CSimFixture sim;
    CSimClient& c = *sim.client;
    sim.Box([](CSimBox& b) { b.SetRam(0, {1, 2, 3, 4, 5, 6}); });
    // Source 0 to 3 and target 2 to 5 overlap. A plain ascending copy would overwrite cells 2 and
    // 3 before reading them and give 1, 2, 1, 2, 1, 2.
    EXPECT_EQ(c.Exchange(0x23, Join("000000", "000003", "000002")).status, 0);
    EXPECT_EQ(sim.Box([](CSimBox& b) { return b.Ram(0, 6); }),
              (std::vector<std::uint16_t>{1, 2, 1, 2, 3, 4}));
    // The overlap in the other direction, one cell down, where a descending copy would spoil the
    // source.
    EXPECT_EQ(c.Exchange(0x23, Join("000002", "000005", "000001")).status, 0);
    EXPECT_EQ(sim.Box([](CSimBox& b) { return b.Ram(0, 6); }),
              (std::vector<std::uint16_t>{1, 1, 2, 3, 4, 4}));
    // Swaps the two cells of each even-odd pair: 1, 1 looks the same and 2, 3 becomes 3, 2.
    EXPECT_EQ(c.Exchange(0x25, Join("000000", "000003")).status, 0);
    EXPECT_EQ(sim.Box([](CSimBox& b) { return b.Ram(0, 4); }),
              (std::vector<std::uint16_t>{1, 1, 3, 2}));
    EXPECT_EQ(c.Exchange(0x21, Join("000001", "000002", "00AA")).status, 0);
    EXPECT_EQ(sim.Box([](CSimBox& b) { return b.Ram(0, 4); }),
              (std::vector<std::uint16_t>{1, 0xAA, 0xAA, 2}));
    // Cleared RAM holds 0xFFFF, not 0. The check looks at the last cell, 0x7FFFF.
    EXPECT_EQ(c.Exchange(0x27).status, 0);
    EXPECT_EQ(sim.Box([](CSimBox& b) { return b.Ram(0x7FFFF, 1); }),
              (std::vector<std::uint16_t>{0xFFFF}));
}

} // namespace
} // namespace qtx::test
