// Tests of the reports that follow the device's cells: defect details, checksums, macro steps.
#include <gtest/gtest.h>

#include <cstdint>

#include "devinfo/mcuinfo.h"
#include "report/resultreporter.h"
#include "reportcases.h"

namespace qtx {
namespace {

// Runs the reporter over result codes, device layouts and defects, and compares the whole report
// and the failure text it leaves. A row's layout passes through DeviceWith into a CMcuInfo, and
// the report call takes that with the code and the defect. The code chooses the kind of failure,
// while the device decides how many digits are shown, in which byte order, and whether address and
// data appear at all. The macro reports apply the same rules to the step that failed.
struct DeviceLayout {
    // In the tables below 2 prints data with two hex digits, while 0, 1 and 3 print it with four.
    int dataType = 0;
    // Swaps the two bytes of the data, but only for data type 3: 0x1234 becomes 3412H, whereas
    // 0x1FF on a device of data type 0 stays 01FFH.
    int bigEndian = 0;
    // Matters for blank defects: 0x83 and 0x88 leave only the detail byte, 0x85 and 0x87 keep
    // address and data. A verify defect under 0x83 still shows its data.
    int commAlgorithm = 0;
    // Matters for write defects: units 1 and 2 show the address alone, 0 and 4 add the written and
    // the read data. Verify defects keep their data with units 1 and 3.
    int writeUnit = 0;
};

// The fields not named in the layout keep the defaults of CMcuInfo. The casts narrow to 8 bits, so
// a layout value must not exceed 0xFF.
CMcuInfo DeviceWith(const DeviceLayout& layout) {
    CMcuInfo device;
    device.dataType = static_cast<std::uint8_t>(layout.dataType);
    device.bigEndian = static_cast<std::uint8_t>(layout.bigEndian);
    device.commAlgorithm = static_cast<std::uint8_t>(layout.commAlgorithm);
    device.writeUnit = static_cast<std::uint8_t>(layout.writeUnit);
    return device;
}

TEST(ResultReporter, BlankOfAWholeDeviceWithoutTiming) {
    CResultReporter reporter;
    // A time of {0, 0} is still printed, as 0.0 sec., and an empty defect does no harm because
    // code 0 never looks at it.
    reporter.ReportBlank(0, {0, 0}, 0x0, 0x7FFF, CMcuInfo(), {});
    EXPECT_EQ(reporter.text,
              ">Blank : 0.0 sec.\n Start address   000000H\n End address     007FFFH\n"
              " *** finished ***\n");
    EXPECT_EQ(reporter.error, "");
}

TEST(ResultReporter, DefectDetailsFollowTheDevicesCells) {
    // Chooses the report method. The same code can read differently under each: 0x5101 under
    // Program prints zeros, while a 0x51 code under Verify prints the defect.
    enum class Op { Blank, Program, Verify, BootProgram };
    // The error text serves twice, as the expected failure text and as the last line of the
    // report.
    struct Case {
        const char* name;
        Op op;
        DeviceLayout device;
        std::uint32_t code;
        Defect defect;
        const char* error;
    };
    // A code such as 0x5203 splits into the kind 0x52 and the detail 03. The defect holds the
    // address and then one or two values: a blank defect shows the first as data, a write defect
    // shows them as write and read, a verify defect as ram and rom. For a 16-bit big-endian device
    // 0xABCD and 0xABCE therefore print as CDABH and CEABH. A code that is no defect, such as
    // 0x100300, ignores the defect given with it.
    const Case cases[] = {
        {"blank, 8-bit cells",
         Op::Blank,
         {2, 0, 0, 0},
         0x5203,
         {0x1000, 0x3F, 0},
         " Blank defect (03) (address:001000H, data:3FH)"},
        {"blank, 16-bit big-endian",
         Op::Blank,
         {3, 1, 0x85, 0},
         0x5203,
         {0x1000, 0x1234, 0},
         " Blank defect (03) (address:001000H, data:3412H)"},
        {"blank, 16-bit little-endian",
         Op::Blank,
         {3, 0, 0, 0},
         0x5203,
         {0x1000, 0x1234, 0},
         " Blank defect (03) (address:001000H, data:1234H)"},
        {"blank, 9-bit cells",
         Op::Blank,
         {0, 0, 0x87, 0},
         0x5201,
         {0x20, 0x1FF, 0},
         " Blank defect (01) (address:000020H, data:01FFH)"},
        {"blank, algorithm without address",
         Op::Blank,
         {1, 0, 0x83, 0},
         0x5201,
         {0x20, 0x1FF, 0},
         " Blank defect (01)"},
        {"blank, algorithm 0x88",
         Op::Blank,
         {0, 0, 0x88, 0},
         0x5202,
         {0x20, 0x1FF, 0},
         " Blank defect (02)"},
        {"blank, other failure",
         Op::Blank,
         {2, 0, 0, 0},
         0x100300,
         {0x20, 0x1, 0},
         " Communication did time-out."},
        {"write, 8-bit cells",
         Op::Program,
         {2, 0, 0, 0},
         0x5001,
         {0x100, 0xAA, 0xAB},
         " Write defect (01) (address:000100H, write:AAH, read:ABH)"},
        {"write, 10-bit cells",
         Op::Program,
         {1, 0, 0, 0},
         0x5001,
         {0x100, 0x3AA, 0x2AB},
         " Write defect (01) (address:000100H, write:03AAH, read:02ABH)"},
        {"write, page device",
         Op::Program,
         {2, 0, 0, 1},
         0x5001,
         {0x100, 0xAA, 0xAB},
         " Write defect (01) (address:000100H)"},
        {"write, page unit",
         Op::Program,
         {0, 0, 0, 2},
         0x5002,
         {0x100, 0xAA, 0xAB},
         " Write defect (02) (address:000100H)"},
        {"write, 4-byte unit keeps data",
         Op::Program,
         {3, 0, 0, 4},
         0x5002,
         {0x100, 0xAA, 0xAB},
         " Write defect (02) (address:000100H, write:00AAH, read:00ABH)"},
        {"write, 16-bit big-endian",
         Op::Program,
         {3, 1, 0, 0},
         0x5001,
         {0x100, 0x1234, 0x1235},
         " Write defect (01) (address:000100H, write:3412H, read:3512H)"},
        {"program, verify status is not ruled",
         Op::Program,
         {2, 0, 0, 0},
         0x5101,
         {0x100, 0xAA, 0xAB},
         " Verify defect (01) (address:000000H, ram:0000H, rom:0000H)"},
        {"verify, 8-bit cells",
         Op::Verify,
         {2, 0, 0, 0},
         0x5104,
         {0x7FFF, 0x12, 0x34},
         " Verify defect (04) (address:007FFFH, ram:12H, rom:34H)"},
        {"verify, 16-bit big-endian",
         Op::Verify,
         {3, 1, 0, 3},
         0x5104,
         {0x7FFE, 0xABCD, 0xABCE},
         " Verify defect (04) (address:007FFEH, ram:CDABH, rom:CEABH)"},
        {"verify, 9-bit cells",
         Op::Verify,
         {0, 1, 0x83, 1},
         0x5104,
         {0x10, 0x1FF, 0x0FF},
         " Verify defect (04) (address:000010H, ram:01FFH, rom:00FFH)"},
        {"boot program, write defect",
         Op::BootProgram,
         {2, 0, 0, 0},
         0x5001,
         {0x100, 0xAA, 0xAB},
         " Write defect (01) (address:000100H, write:AAH, read:ABH)"},
        {"boot program, blank defect",
         Op::BootProgram,
         {2, 0, 0, 0},
         0x5201,
         {0x100, 0xAA, 0},
         " Blank defect (01) (address:000100H, data:AAH)"},
        {"boot program, verify status",
         Op::BootProgram,
         {2, 0, 0, 0},
         0x5101,
         {0x100, 0xAA, 0},
         " Verify defect (01) (address:000000H, ram:0000H, rom:0000H)"},
    };
    for (const Case& c : cases) {
        // A new reporter for each row, so that no text or error of the row before can satisfy the
        // checks.
        CResultReporter reporter;
        const CMcuInfo device = DeviceWith(c.device);
        // Only the first line differs between the operations; the address lines and the error are
        // added once, in the comparison below.
        std::string head;
        switch (c.op) {
        case Op::Blank:
            reporter.ReportBlank(c.code, {1, 0}, 0x0, 0x7FFF, device, c.defect);
            head = ">Blank : 1.0 sec.";
            break;
        case Op::Program:
            // The checksum 0x1111 is passed although the call fails. The expected text has no
            // checksum line, so a failed report must drop it.
            reporter.ReportProgram(c.code, {1, 0}, 0x0, 0x7FFF, 0x1111, device, c.defect);
            head = ">Program : 1.0 sec.";
            break;
        case Op::Verify:
            reporter.ReportVerify(c.code, {1, 0}, 0x0, 0x7FFF, 0x1111, device, c.defect);
            head = ">Verify : 1.0 sec.";
            break;
        case Op::BootProgram:
            reporter.ReportBootProgram(c.code, {1, 0}, 0x0, 0x7FFF, 0x1111, device, c.defect);
            head = ">Boot Program : 1.0 sec.";
            break;
        }
        EXPECT_EQ(reporter.error, c.error) << c.name;
        // The failure text ends without a line end; in the report the same text is followed by
        // one.
        EXPECT_EQ(reporter.text,
                  head + "\n Start address   000000H\n End address     007FFFH\n" + c.error + "\n")
            << c.name;
    }
}

TEST(ResultReporter, ProgramVerifyAndBootProgramShowTheirChecksum) {
    const CMcuInfo device = DeviceWith({2, 0, 0, 0});
    CheckReports({
        {"program",
         [&](auto& r) {
             r.ReportProgram(0, {0, 7}, 0x0, 0xFF, 0xCAFE, device, {});
         },
         ">Program : 0.7 sec.\n Start address   000000H\n End address     0000FFH\n"
         " Checksum        CAFEH\n *** finished ***\n",
         ""},
        {"verify",
         [&](auto& r) {
             // Code 0x10 counts as success just like 0: a failure needs a value of at least 0x100,
             // and the low byte of a success is not shown.
             r.ReportVerify(0x10, {0, 7}, 0x0, 0xFF, 0xCAFE, device, {});
         },
         ">Verify : 0.7 sec.\n Start address   000000H\n End address     0000FFH\n"
         " Checksum        CAFEH\n *** finished ***\n",
         ""},
        {"boot program",
         [&](auto& r) {
             r.ReportBootProgram(0, {0, 7}, 0x0, 0xFF, 0xCAFE, device, {});
         },
         ">Boot Program : 0.7 sec.\n Start address   000000H\n End address     0000FFH\n"
         " Checksum        CAFEH\n *** finished ***\n",
         ""},
    });
}

TEST(ResultReporter, MacroListsEveryExecutedStep) {
    const CMcuInfo device = DeviceWith({2, 0, 0, 0});
    // A step holds its operation key, seconds and tenths, then start, end and checksum. This one
    // prints as "Blank : 0.5 sec." and has no checksum line.
    const MacroStep blank{0x10, 0, 5};
    const MacroStep program{0x14, 2, 3, 0, 0, 0x1234};
    const MacroStep verify{0x12, 1, 0, 0, 0, 0x1234};
    // The erase step prints whole seconds only: 3 seconds and 4 tenths become "Erase : 3 sec."
    const MacroStep erase{0x100013, 3, 4};
    // A block set step brings its own range, which is printed below it, apart from the range of
    // the macro.
    const MacroStep blockSet{0x15, 0, 2, 0x1000, 0x1FFF};
    const std::vector<MacroStep> bpv{blank, program, verify};
    // The list ends with the step that failed, because the steps after it were never executed.
    const std::vector<MacroStep> failedProgram{blank, program};
    const std::vector<MacroStep> ebpv{erase, blank, program, verify, blockSet};
    const char* range = " Start address   000000H\n End address     007FFFH\n";
    const std::string success = std::string(">B.P.V. Macro\n") + range +
                                " Blank : 0.5 sec.\n Program : 2.3 sec.\n Checksum        1234H\n"
                                " Verify : 1.0 sec.\n Checksum        1234H\n *** finished ***\n";
    // The failed step keeps its time, but the defect takes the place of its checksum line, even
    // though the step carries 0x1234.
    const std::string programFailed = std::string(">B.P.V. Macro\n") + range +
                                      " Blank : 0.5 sec.\n Program : 2.3 sec.\n"
                                      " Write defect (01) (address:000100H, write:AAH, read:ABH)\n";
    // The program step before the failure did succeed, so its checksum stays in the report.
    const std::string verifyFailed =
        std::string(">P.V. Macro\n") + range +
        " Program : 2.3 sec.\n Checksum        1234H\n Verify : 1.0 sec.\n"
        " Verify defect (02) (address:000100H, ram:AAH, rom:ABH)\n";
    // The macro key 0x113 has no address lines in its header, although the call passes 0 and
    // 0x7FFF like the others.
    const std::string erased =
        ">E.B.P.V. Macro\n Erase : 3 sec.\n Blank : 0.5 sec.\n Program : 2.3 sec.\n"
        " Checksum        1234H\n Verify : 1.0 sec.\n Checksum        1234H\n"
        " Block Set : 0.2 sec.\n Block start address     001000H\n"
        " Block end address       001FFFH\n *** finished ***\n";
    const std::string refused = std::string(">E.P.V. Macro\n") + range + " Parameter error (02)\n";
    const std::string cancelled = std::string(">B.P. Macro\n") + range + " Forced end\n";
    // The second argument is the macro key and chooses the first line: 0x100 gives B.P.V., 0x102
    // gives P.V. and 0x105 gives E.P.V. With an empty list of steps the error follows the header
    // directly.
    CheckReports({
        {"success", [&](auto& r) { r.ReportMacro(0, 0x100, 0, 0x7FFF, bpv, device, {}); },
         success.c_str(), ""},
        {"program failed",
         [&](auto& r) {
             // The result word belongs to the whole macro; its defect is printed under the last
             // step of the list.
             r.ReportMacro(0x5001, 0x100, 0, 0x7FFF, failedProgram, device, {0x100, 0xAA, 0xAB});
         },
         programFailed.c_str(), " Write defect (01) (address:000100H, write:AAH, read:ABH)"},
        {"verify failed",
         [&](auto& r) {
             const MacroStep steps[] = {program, verify};
             r.ReportMacro(0x5102, 0x102, 0, 0x7FFF, steps, device, {0x100, 0xAA, 0xAB});
         },
         verifyFailed.c_str(), " Verify defect (02) (address:000100H, ram:AAH, rom:ABH)"},
        {"without range, erase and block set",
         [&](auto& r) { r.ReportMacro(0, 0x113, 0, 0x7FFF, ebpv, device, {}); }, erased.c_str(),
         ""},
        {"refused before any step",
         [&](auto& r) { r.ReportMacro(0x2002, 0x105, 0, 0x7FFF, {}, device, {}); }, refused.c_str(),
         " Parameter error (02)"},
        {"cancelled", [&](auto& r) { r.ReportMacro(0xFFFF00, 0x101, 0, 0x7FFF, {}, device, {}); },
         cancelled.c_str(), " Forced end"},
    });
}

} // namespace
} // namespace qtx
