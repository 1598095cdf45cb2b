#pragma once
// The reporter's text tables (report headers, success lines, result texts, operation
// names) and the names of the report keys that are not command codes.
#include <cstdint>
#include <span>

namespace qtx {

struct TextRow {
    std::uint32_t key;
    const char* text;
};

std::span<const TextRow> ReportFormatRows();
std::span<const TextRow> ExtraFormatRows();
std::span<const TextRow> ResultTextRows();
std::span<const TextRow> OperationNameRows();

// The text of the first row whose key equals the key, nullptr when there is none.
const char* FindRow(std::span<const TextRow> rows, std::uint32_t key);

// Report keys besides the command codes, which key their own command's report.
enum : std::uint32_t {
    kReportEraseAll = 0x100013, // also the code of an erase step of a macro
    kReportEraseBlock = 0x110013,
    kReportEraseList = 0x120013,
    kReportBlockRead = 0x100015,
    kReportBlockWrite = 0x110015, // operation name only
    kReportBlockUnset = 0x120015,
    kReportNothing = 0xFFFF, // an empty report
    kReportCellRead = 0x120,
    kReportCellSet = 0x121,
    kReportCustomRead = 0x123, // also the read-protect check
    kReportCustomProgram = 0x124,
    kReportChecksumRead = 0x180,
    kReportChecksumProgram = 0x181,
    kReportCounterIncrement = 0x502,
    kReportCounterDecrement = 0x503,
    kReportMacroBpv = 0x100, // the macros with their range; + kReportMacroWithoutRange without
    kReportMacroBp = 0x101,
    kReportMacroPv = 0x102,
    kReportMacroEbpv = 0x103,
    kReportMacroEbp = 0x104,
    kReportMacroEpv = 0x105,
    kReportMacroWithoutRange = 0x10,
    kReportMacroStep = 0x200000, // + a step's code: its line in the macro report
    kReportEraseStep = 0x300013, // an erase step's line (whole seconds)
    kReportEnvironment = 0x400000,
    kReportBatchedMacro = 0x400001,
    kReportBatchedMacroBlockA = 0x400002,
    kReportUseDevice = 0x201, // the lines of the environment report
    kReportMcuUnit = 0x200,
    kReportDeviceType = 0x202,
    kReportStartAddress = 0x203,
    kReportEndAddress = 0x204,
    kReportOffsetAddress = 0x205,
    kReportClockTiming = 0x206,
    kReportWriteVoltage = 0x207,        // measured, two decimals
    kReportWriteVoltageTenths = 0x1207, // the device's own voltage
    kReportWriteVoltageWhole = 0x2207,  // measured, rounded to whole volts
    kReportLockType = 0x208,
    kReportRs232c = 0x209,
    kReportCommPort = 0x20A,
    kReportCommBaudrate = 0x20B,
};

// Keys of the result texts: a status word's class (result >> 8), the host's words shifted
// the same way, and the defect variants.
enum : std::uint32_t {
    kTextFinished = 0x0,
    kTextOtherError = 0x99, // any key without a row of its own
    kTextReadProtect = 0x97,
    kTextMcuUnitUnknown = 0x5001,
    kTextAddressOnlyVariant = 0x100000, // + a defect class: without data
    kTextByteVariant = 0x200000,        // + a defect class: two-digit data
    kTextDataTextVariant = 0x300000,    // + a defect class: data as texts
};

} // namespace qtx
