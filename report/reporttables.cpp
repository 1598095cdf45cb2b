// The reporter's text tables: report headers, success lines, result texts and operation names.
#include "report/reporttables.h"

namespace qtx {
namespace {

// Header formats, found by report key through ReportFormatRows and FindRow and filled by position,
// so the order of conversions in a row must match the values its report passes to Begin: for timed
// operations the seconds, then the tenths, then addresses. Reordering a row's conversions without
// its caller prints values under the wrong label, or as 0 or empty where the kind differs. Rows
// from 0x200010 to 0x300013 start with a space because they are step lines inside a macro header:
// 0x200000 | 0x10 gives 0x200010, and 0x200000 | 0x100013 gives 0x300013.
constexpr TextRow kReportFormats[] = {
    {0x100013, ">Erase : %d.%d sec."},
    {0x110013,
     ">Erase : %d.%d sec.\n Block start address     %06XH\n Block end address       %06XH"},
    {0x120013, ">Erase : %d.%d sec.\n%s"},
    {0x10, ">Blank : %d.%d sec.\n Start address   %06XH\n End address     %06XH"},
    {0x11, ">Read : %d.%d sec.\n Start address   %06XH\n End address     %06XH"},
    {0x14, ">Program : %d.%d sec.\n Start address   %06XH\n End address     %06XH"},
    {0x12, ">Verify : %d.%d sec.\n Start address   %06XH\n End address     %06XH"},
    {0x15,
     ">Block Set : %d.%d sec.\n Block start address     %06XH\n Block end address       %06XH"},
    {0x100015,
     ">Block Set : %d.%d sec.\n Block start address     %06XH\n Block end address       %06XH"},
    {0x120015, ">Block Set\n Block unsetting\n *** finished ***"},
    {0x87, ">Boot Read : %d.%d sec.\n Start address   %06XH\n End address     %06XH"},
    {0x8A, ">Boot Program : %d.%d sec.\n Start address   %06XH\n End address     %06XH"},
    {0x85, ">Boot Download : %d.%d sec."},
    {0x84, ">Secret Code : %d sec."},
    {0x20, ">Checksum : %d.%d sec.\n Start address   %06XH\n End address     %06XH"},
    {0x21,
     ">Fill : %d.%d sec.\n Start address   %06XH\n End address     %06XH\n Data            %04XH"},
    {0x22, ">Memory Set : %d.%d sec.\n Address     %06XH\n Data        %04XH\n Attribute   %02XH"},
    {0x23,
     ">Move : %d.%d sec.\n Start address        %06XH\n End address          %06XH\n Destination address  %06XH"},
    {0x24, ">Dump : %d.%d sec.\n Start address   %06XH\n End address     %06XH"},
    {0x27, ">RAM Clear : %d.%d sec."},
    {0x25, ">Exchange : %d.%d sec.\n Start address   %06XH\n End address     %06XH"},
    {0x90, ">Download\n Offset address  %06XH"},
    {0x92,
     ">Upload\n Start address       %06XH\n End address         %06XH\n Offset address      %06XH"},
    {0x30, ">MCU Set"},
    {0x31,
     ">RS Communication Set : %d.%d sec.\n Baudrate        %dbps\n Byte size       %dbit(s)\n Parity          %s\n Stop bits       %dbit(s)"},
    {0x81, ">Status"},
    {0x82, ">Stop"},
    {0x83, ">Version"},
    {0x502, ">Data Inc\n Ram Address   %06XH\n Data          %s"},
    {0x503, ">Data Dec\n Ram Address   %06XH\n Data          %s"},
    {0x55, ">Firm Reset"},
    {0x53, ">Firm Rewrite"},
    {0xFFFF, ""},
    {0x121, ">Memory Set : %d.%d sec.\n Address     %06XH"},
    {0x120, ">Memory Set : %d.%d sec.\n Address     %06XH"},
    {0x100, ">B.P.V. Macro\n Start address   %06XH\n End address     %06XH"},
    {0x101, ">B.P. Macro\n Start address   %06XH\n End address     %06XH"},
    {0x102, ">P.V. Macro\n Start address   %06XH\n End address     %06XH"},
    {0x110, ">B.P.V. Macro"},
    {0x111, ">B.P. Macro"},
    {0x112, ">P.V. Macro"},
    {0x103, ">E.B.P.V. Macro\n Start address   %06XH\n End address     %06XH"},
    {0x104, ">E.B.P. Macro\n Start address   %06XH\n End address     %06XH"},
    {0x105, ">E.P.V. Macro\n Start address   %06XH\n End address     %06XH"},
    {0x113, ">E.B.P.V. Macro"},
    {0x114, ">E.B.P. Macro"},
    {0x115, ">E.P.V. Macro"},
    {0x300013, " Erase : %d sec."},
    {0x200010, " Blank : %d.%d sec."},
    {0x200014, " Program : %d.%d sec."},
    {0x200012, " Verify : %d.%d sec."},
    {0x200015,
     " Block Set : %d.%d sec.\n Block start address     %06XH\n Block end address       %06XH"},
    {0x400000, ">Environment Setting"},
    {0x201, " [Use Device]"},
    {0x200, "  MCU unit                %s"},
    {0x202, "  Device type             %s"},
    {0x203, "  Start address           %06XH"},
    {0x204, "  End address             %06XH"},
    {0x205, "  Offset address          %06XH"},
    {0x206, "  Clock timing            %s"},
    {0x207, "  Write voltage           %1.2fV"},
    {0x1207, "  Write voltage           %d.%dV"},
    {0x2207, "  Write voltage           %dV"},
    {0x208, "  Lock type               %s"},
    {0x209, " [RS-232C]"},
    {0x20A, "  Communication port      COM%d"},
    {0x20B, "  Communication baudrate  %dbps"},
    {0x400001,
     ">Device Batched Macro\n [BOOT Area]\n Start address   %06XH\n End address     %06XH\n [NORMAL Area]\n Start address   %06XH\n End address     %06XH\n Device type     %s command\n Block information is included : %s"},
    {0x400002,
     ">Device Batched Macro\n [Block A Area]\n Start address   %06XH\n End address     %06XH\n [BOOT Area]\n Start address   %06XH\n End address     %06XH\n [NORMAL Area]\n Start address   %06XH\n End address     %06XH\n Device type     %s command\n Block information is included : %s"},
    {0x180, ">Check Sum Read : %d.%d sec."},
    {0x181,
     ">Check Sum Program : %d.%d sec.\n Start address   %06XH\n End address     %06XH\n Checksum        %04XH"},
    {0x8D, ">Protection bit write"},
    {0x123, ">Custom Read : %d.%d sec.\n Address     %06XH"},
    {0x124, ">Custom Program : %d.%d sec.\n Address     %06XH\n Data        %sH"},
};

// Lines put between the header and the finished line of a successful report. The keys repeat those
// of kReportFormats on purpose, which is why the two tables are searched separately: 0x11 is a
// header there and a checksum line here. 0x89 and 0x86 have no header row, so a report begun with
// either key has an empty header and its text starts with a blank line. The %c fields of 0x86 take
// character codes, not numbers.
constexpr TextRow kExtraFormats[] = {
    {0x11, " Checksum        %04XH"},
    {0x14, " Checksum        %04XH"},
    {0x12, " Checksum        %04XH"},
    {0x87, " Checksum        %04XH"},
    {0x8A, " Checksum        %04XH"},
    {0x20, " Checksum        %04XH"},
    {0x89, "MCU Status       %04XH"},
    {0x86, "BOOT Version     Ver.%c.%c%c"},
    {0x100015, " Lock Bit                %s"},
    {0x121, " OLD         %04XH\n NEW         %04XH"},
    {0x120, " Data        %04XH"},
    {0x180, " Checksum        %04XH"},
    {0x8D, "Read protect:  Enabled"},
    {0x123, " Data        %sH"},
};

// Result texts by class, which is the result code shifted right by 8; the first value is normally
// the code's low byte, so 0x9003 reads " Forced end (03)". Rows 0x97 and 0x5001 take another first
// value, the protected blocks and the unit number. Defect rows continue with address, written or
// expected data, then the data read back, and their variants at 0x100000, 0x200000 and 0x300000
// must keep that order because the same value list feeds them. Row 0x99 must stay, as the lookup
// falls back on it without a null check, and row 0x0 ends successful reports.
constexpr TextRow kResultTexts[] = {
    {0x1, " System error (%02X)"},
    {0x10, " Serial I/O error (%02X)"},
    {0x11, " Charactor error (%02X)"},
    {0x12, " Type error (%02X)"},
    {0x13, " Checksum error (%02X)"},
    {0x14, " Format error (%02X)"},
    {0x20, " Parameter error (%02X)"},
    {0x40, " MCU unit table error (%02X)"},
    {0x41, " Device error (%02X)"},
    {0x42, " Status error (%02X)"},
    {0x50, " Write defect (%02X) (address:%06XH, write:%04XH, read:%04XH)"},
    {0x100050, " Write defect (%02X) (address:%06XH)"},
    {0x51, " Verify defect (%02X) (address:%06XH, ram:%04XH, rom:%04XH)"},
    {0x100051, " Verify defect (%02X)"},
    {0x52, " Blank defect (%02X) (address:%06XH, data:%04XH)"},
    {0x100052, " Blank defect (%02X)"},
    {0x53, " Erase error (%02X)"},
    {0x54, " Erase impossible (%02X)"},
    {0x55, " Lock bit write defect (%02X)"},
    {0x56, " Read protect enable."},
    {0x97, " Read protect enable.\n\n [Protect Block]\n%s"},
    {0x98, " Protection bit write defect."},
    {0x82, " ID collation error (%02X)"},
    {0x83, " ID uncollation error (%02X)"},
    {0x84, " Boot sum mismatch error (%02X)"},
    {0x6000, " ID is not input."},
    {0x90, " Forced end (%02X)"},
    {0x99, " The other error (%02X)"},
    {0x1001, " An error occurred in transmission."},
    {0x1002, " An error occurred in reception."},
    {0x1000, " Injustice data is received."},
    {0x2000, " The length of received data is unjust. "},
    {0x2001, " The command code of received data is unjust."},
    {0x2002, " Checksum of received data is unjust."},
    {0x1003, " Communication did time-out."},
    {0x3000, " Opening of a port or setting is failed."},
    {0x1004, " Communication error occurred."},
    {0x4000, " Opening of file is failed."},
    {0x4001, " Type of HEX file is not recognized."},
    {0x4004, " Because file name is unjust,  a version is not acquired."},
    {0x4005, " Writing of file is failed."},
    {0x4006, " Check sum of the transferred data is unjust."},
    {0x0, " *** finished ***"},
    {0xFFFF, " Forced end"},
    {0x5001, " MCU unit is not recognized.(UnitNo. 0x%02X)"},
    {0x4003, " MCU is not found in a table or data is unjust."},
    {0x4002, " This boot program file is not effective."},
    {0xF003, "MCU information is not established."},
    {0x200050, " Write defect (%02X) (address:%06XH, write:%02XH, read:%02XH)"},
    {0x200051, " Verify defect (%02X) (address:%06XH, ram:%02XH, rom:%02XH)"},
    {0x200052, " Blank defect (%02X) (address:%06XH, data:%02XH)"},
    {0x300050, " Write defect (%02X) (address:%06XH, write:%sH, read:%sH)"},
    {0x300051, " Verify defect (%02X) (address:%06XH, ram:%sH, rom:%sH)"},
    {0x300052, " Blank defect (%02X) (address:%06XH, data:%sH)"},
};

// Names printed in front of the word "command" in the batched macro header, so 0x100 gives "B.P.V.
// command". A key without a row gives an empty name, not an error. The erase row has the plain key
// 0x13, while an erase step of a macro carries 0x100013 and would find nothing here.
constexpr TextRow kOperationNames[] = {
    {0x13, "Erase"},           {0x10, "Blank"},     {0x11, "Read"},
    {0x14, "Program"},         {0x12, "Verify"},    {0x100015, "Block Read"},
    {0x110015, "Block Write"}, {0x100, "B.P.V."},   {0x101, "B.P."},
    {0x102, "P.V."},           {0x103, "E.B.P.V."}, {0x104, "E.B.P."},
    {0x105, "E.P.V."},
};

} // namespace

// The span covers an array with static storage, so the rows and their texts stay valid for the
// whole run and callers may keep views of them. Its length comes from the array type, so a new row
// needs no count changed elsewhere.
std::span<const TextRow> ReportFormatRows() {
    return kReportFormats;
}

// Kept apart from the header rows, because a lookup with the same key has to give the success line
// here and the header there.
std::span<const TextRow> ExtraFormatRows() {
    return kExtraFormats;
}

// Searched with the shifted class or a variant key, not with the raw result code: 0x5203 has to be
// looked up as 0x52.
std::span<const TextRow> ResultTextRows() {
    return kResultTexts;
}

// The same lifetime holds as for the other tables: names returned from these rows may be viewed
// without copying.
std::span<const TextRow> OperationNameRows() {
    return kOperationNames;
}

// A linear scan, so rows need no sorting and may be grouped by topic. Since the first match wins,
// a second row with the same key further down its table would never be found.
const char* FindRow(std::span<const TextRow> rows, std::uint32_t key) {
    for (const TextRow& row : rows)
        if (row.key == key)
            return row.text;
    // Null means that no row exists, which differs from a row whose text is empty, such as 0xFFFF
    // in the report formats. Callers must test for it before making a string_view.
    return nullptr;
}

} // namespace qtx
