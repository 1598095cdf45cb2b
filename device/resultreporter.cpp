#include "device/resultreporter.h"

#include "devinfo/environment.h"
#include "devinfo/mcuinfo.h"

#include <cstdio>
#include <cstdlib>

namespace qtx {

namespace {

constexpr CTextRow kReportFormats[] = {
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

constexpr CTextRow kExtraFormats[] = {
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

constexpr CTextRow kResultTexts[] = {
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

constexpr CTextRow kOperationNames[] = {
    {0x13, "Erase"},           {0x10, "Blank"},     {0x11, "Read"},
    {0x14, "Program"},         {0x12, "Verify"},    {0x100015, "Block Read"},
    {0x110015, "Block Write"}, {0x100, "B.P.V."},   {0x101, "B.P."},
    {0x102, "P.V."},           {0x103, "E.B.P.V."}, {0x104, "E.B.P."},
    {0x105, "E.P.V."},
};

constexpr std::uint32_t kSuccessLimit = 0x100;
constexpr std::uint32_t kFallbackResultKey = 0x99;
constexpr std::uint32_t kReadProtectKey = 0x97;
constexpr std::uint32_t kWriteDefectKey = 0x50;
constexpr std::uint32_t kVerifyDefectKey = 0x51;
constexpr std::uint32_t kBlankDefectKey = 0x52;
constexpr std::uint32_t kMcuUnitKey = 0x5001;
constexpr std::uint32_t kAddressOnlyVariant = 0x100000; // defect text without data
constexpr std::uint32_t kByteVariant = 0x200000;        // defect text with two-digit data
constexpr std::uint32_t kTextVariant = 0x300000;        // defect text with data as texts
constexpr std::uint32_t kMacroStepVariant = 0x200000;
constexpr const char* kWriteDefectWithoutDetail = " Write defect (00)";
constexpr const char* kDataSumFormat = " Data sum        %04XH";

// Code 0x5012 gives key 0x50 here and detail 0x12 from DetailOf. The key can be up to 24 bits
// wide, which FailureText has to guard against.
std::uint32_t KeyOf(std::uint32_t code) {
    return code >> 8;
}
std::uint32_t DetailOf(std::uint32_t code) {
    return code & 0xFF;
}

std::string_view RowText(std::span<const CTextRow> rows, std::uint32_t key) {
    const char* found = FindRow(rows, key);
    return found ? std::string_view(found) : std::string_view();
}

template <typename T> std::string PrintOne(const std::string& spec, T value) {
    const int length = std::snprintf(nullptr, 0, spec.c_str(), value);
    if (length <= 0)
        return {};
    std::string out(static_cast<std::size_t>(length) + 1, '\0');
    std::snprintf(out.data(), out.size(), spec.c_str(), value);
    out.resize(static_cast<std::size_t>(length));
    return out;
}

long long IntegerOf(const CFormatArg* value) {
    if (!value)
        return 0;
    switch (value->kind) {
    case CFormatArg::Kind::Integer:
        return value->integer;
    case CFormatArg::Kind::Real:
        return static_cast<long long>(value->real);
    case CFormatArg::Kind::Text:
        break;
    }
    return 0;
}

double RealOf(const CFormatArg* value) {
    if (!value)
        return 0.0;
    switch (value->kind) {
    case CFormatArg::Kind::Integer:
        return static_cast<double>(value->integer);
    case CFormatArg::Kind::Real:
        return value->real;
    case CFormatArg::Kind::Text:
        break;
    }
    return 0.0;
}

std::string TextOf(const CFormatArg* value) {
    if (!value || value->kind != CFormatArg::Kind::Text)
        return {};
    return std::string(value->text);
}

// Exchanges the two low bytes, 0x1234 becoming 0x3412; anything above 16 bits is dropped.
std::uint32_t SwapCellBytes(std::uint32_t cell) {
    return ((cell & 0xFF) << 8) | ((cell >> 8) & 0xFF);
}

} // namespace

std::string FormatText(std::string_view format, std::initializer_list<CFormatArg> values) {
    std::string out;
    const CFormatArg* next = values.begin();
    auto take = [&]() -> const CFormatArg* { return next != values.end() ? next++ : nullptr; };

    std::size_t i = 0;
    while (i < format.size()) {
        const char c = format[i];
        if (c != '%') {
            out += c;
            ++i;
            continue;
        }
        const std::size_t begin = i++;
        if (i < format.size() && format[i] == '%') {
            out += '%';
            ++i;
            continue;
        }
        auto skip = [&](std::string_view set) {
            while (i < format.size() && set.find(format[i]) != std::string_view::npos)
                ++i;
        };
        skip("-+ #0");
        skip("0123456789");
        if (i < format.size() && format[i] == '.') {
            ++i;
            skip("0123456789");
        }
        std::string spec(format.substr(begin, i - begin));
        skip("hlLqjzt"); // the value's width is ours to choose, not the format's
        if (i >= format.size()) {
            out += spec;
            break;
        }
        const char conversion = format[i++];
        switch (conversion) {
        case 'd':
        case 'i':
            out += PrintOne(spec + conversion, static_cast<int>(IntegerOf(take())));
            break;
        case 'u':
        case 'x':
        case 'X':
        case 'o':
            out += PrintOne(spec + conversion, static_cast<unsigned>(IntegerOf(take())));
            break;
        case 'c':
            out += PrintOne(spec + conversion, static_cast<int>(IntegerOf(take())));
            break;
        case 'f':
        case 'F':
        case 'e':
        case 'E':
        case 'g':
        case 'G':
            out += PrintOne(spec + conversion, RealOf(take()));
            break;
        case 's':
            out += PrintOne(spec + conversion, TextOf(take()).c_str());
            break;
        default: // not a conversion: keep it as it stands
            out += format.substr(begin, i - begin);
            break;
        }
    }
    return out;
}

CElapsed ElapsedOf(std::uint32_t milliseconds) {
    return {static_cast<int>(milliseconds / 1000), static_cast<int>(milliseconds % 1000 / 100)};
}

const char* FindRow(std::span<const CTextRow> rows, std::uint32_t key) {
    for (const CTextRow& row : rows)
        if (row.key == key)
            return row.text;
    return nullptr;
}

// Shared instance whose state is overwritten by each report, so its text and error have to be read
// or copied before the next one starts.
CResultReporter theReporter;

std::string_view CResultReporter::LookupFormat(std::uint32_t key) {
    return RowText(kReportFormats, key);
}

std::string_view CResultReporter::LookupExtra(std::uint32_t key) {
    return RowText(kExtraFormats, key);
}

std::string_view CResultReporter::LookupResultText(std::uint32_t key) {
    if (const char* found = FindRow(kResultTexts, key))
        return found;
    return FindRow(kResultTexts, kFallbackResultKey);
}

std::string_view CResultReporter::LookupOperationName(std::uint32_t key) {
    return RowText(kOperationNames, key);
}

std::string CResultReporter::FailureText(std::uint32_t code) {
    // Keys above 16 bits are the defect variants, which no result word may select.
    const std::uint32_t key = KeyOf(code) <= 0xFFFF ? KeyOf(code) : kFallbackResultKey;
    return FormatText(LookupResultText(key), {DetailOf(code)});
}

void CResultReporter::Clear() {
    text.clear();
    header.clear();
    extra.clear();
    error.clear();
    code = 0;
}

// Starts a report: after this the extra and error texts are empty and the code is set. A key
// without a header row leaves the header empty, and Finish still puts a newline after it.
void CResultReporter::Begin(std::uint32_t resultCode, std::uint32_t key,
                            std::initializer_list<CFormatArg> values) {
    std::string newHeader = FormatText(LookupFormat(key), values); // values may view members
    Clear();
    code = resultCode;
    header = std::move(newHeader);
}

bool CResultReporter::Succeeded() const {
    return code < kSuccessLimit;
}

// Called only for successful results, since the failure branch of Finish ignores the extra text.
void CResultReporter::SetExtra(std::uint32_t key, std::initializer_list<CFormatArg> values) {
    extra = FormatText(LookupExtra(key), values);
}

void CResultReporter::Finish() {
    Finish(FailureText(code));
}

void CResultReporter::Finish(std::string failureText) {
    if (Succeeded()) {
        text = header + "\n";
        if (!extra.empty())
            text += extra + "\n";
        text += LookupResultText(0);
    } else {
        error = std::move(failureText);
        text = header + "\n" + error;
    }
    text += "\n";
}

// The newline goes in front, so the target never ends with an open line break and Finish can add
// its own. On an empty target the result starts with a newline.
void CResultReporter::AppendLine(std::string& to, std::string_view line) {
    to += "\n";
    to += line;
}

std::string CResultReporter::ReadProtectText(std::string_view protectBlocks) {
    return FormatText(LookupResultText(kReadProtectKey),
                      {protectBlocks.empty() ? std::string_view("NONE") : protectBlocks});
}

void CResultReporter::ReportEraseAll(std::uint32_t resultCode, int seconds, int tenths) {
    Begin(resultCode, 0x100013, {seconds, tenths});
    Finish();
}

void CResultReporter::ReportEraseBlock(std::uint32_t resultCode, int seconds, int tenths,
                                       std::uint32_t blockStart, std::uint32_t blockEnd) {
    Begin(resultCode, 0x110013, {seconds, tenths, blockStart, blockEnd});
    Finish();
}

void CResultReporter::ReportEraseList(std::uint32_t resultCode, int seconds, int tenths,
                                      std::string_view blocks) {
    Begin(resultCode, 0x120013, {seconds, tenths, blocks});
    Finish();
}

void CResultReporter::ReportRead(std::uint32_t resultCode, int seconds, int tenths,
                                 std::uint32_t start, std::uint32_t end, std::uint32_t checksum) {
    Begin(resultCode, 0x11, {seconds, tenths, start, end});
    if (Succeeded())
        SetExtra(0x11, {checksum});
    Finish();
}

std::string CResultReporter::DefectText(unsigned rules, const CMcuInfo& device,
                                        const CDefect& defect) const {
    const std::uint32_t key = KeyOf(code);
    const std::uint32_t detail = DetailOf(code);
    // Wide cells of big-endian devices are shown high byte first, as everywhere else.
    const bool swapCells = device.dataType == 3 && device.bigEndian == 1;
    const std::uint32_t data = swapCells ? SwapCellBytes(defect.data) : defect.data;
    const std::uint32_t readBack = swapCells ? SwapCellBytes(defect.readBack) : defect.readBack;
    const bool ruled = (key == kBlankDefectKey && (rules & BlankRule)) ||
                       (key == kWriteDefectKey && (rules & WriteRule)) ||
                       (key == kVerifyDefectKey && (rules & VerifyRule));
    if (!ruled)
        return FailureText(code);
    std::uint32_t textKey = key;
    switch (key) {
    case kBlankDefectKey:
        if (device.dataType == 2)
            textKey = kByteVariant | key;
        else if (device.dataType != 3 &&
                 (device.commAlgorithm == 0x83 || device.commAlgorithm == 0x84 ||
                  device.commAlgorithm == 0x85 || device.commAlgorithm == 0x86 ||
                  device.commAlgorithm == 0x88))
            textKey = kAddressOnlyVariant | key;
        break;
    case kWriteDefectKey:
        if (device.writeUnit & 0x3)
            textKey = kAddressOnlyVariant | key;
        else if (device.dataType == 2)
            textKey = kByteVariant | key;
        break;
    default: // verify
        if (device.dataType == 2)
            textKey = kByteVariant | key;
        break;
    }
    return FormatText(LookupResultText(textKey), {detail, defect.address, data, readBack});
}

void CResultReporter::ReportBlank(std::uint32_t resultCode, int seconds, int tenths,
                                  std::uint32_t start, std::uint32_t end, const CMcuInfo& device,
                                  const CDefect& defect) {
    Begin(resultCode, 0x10, {seconds, tenths, start, end});
    Finish(DefectText(BlankRule, device, defect));
}

void CResultReporter::ReportProgram(std::uint32_t resultCode, int seconds, int tenths,
                                    std::uint32_t start, std::uint32_t end, std::uint32_t checksum,
                                    const CMcuInfo& device, const CDefect& defect) {
    Begin(resultCode, 0x14, {seconds, tenths, start, end});
    if (Succeeded())
        SetExtra(0x14, {checksum});
    Finish(DefectText(WriteRule, device, defect));
}

void CResultReporter::ReportVerify(std::uint32_t resultCode, int seconds, int tenths,
                                   std::uint32_t start, std::uint32_t end, std::uint32_t checksum,
                                   const CMcuInfo& device, const CDefect& defect) {
    Begin(resultCode, 0x12, {seconds, tenths, start, end});
    if (Succeeded())
        SetExtra(0x12, {checksum});
    Finish(DefectText(VerifyRule, device, defect));
}

void CResultReporter::ReportBootProgram(std::uint32_t resultCode, int seconds, int tenths,
                                        std::uint32_t start, std::uint32_t end,
                                        std::uint32_t checksum, const CMcuInfo& device,
                                        const CDefect& defect) {
    Begin(resultCode, 0x8A, {seconds, tenths, start, end});
    if (Succeeded())
        SetExtra(0x87, {checksum});
    Finish(DefectText(WriteRule | BlankRule, device, defect));
}

void CResultReporter::ReportMacro(std::uint32_t resultCode, std::uint32_t key, std::uint32_t start,
                                  std::uint32_t end, std::span<const CMacroStep> steps,
                                  const CMcuInfo& device, const CDefect& defect) {
    Begin(resultCode, key, {start, end});
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const CMacroStep& step = steps[i];
        AppendLine(header, FormatText(LookupFormat(kMacroStepVariant | step.code),
                                      {step.seconds, step.tenths, step.blockStart, step.blockEnd}));
        const bool hasChecksum = step.code == 0x14 || step.code == 0x12;
        if (hasChecksum && (i + 1 < steps.size() || Succeeded()))
            AppendLine(header, FormatText(LookupExtra(step.code), {step.checksum}));
    }
    Finish(DefectText(BlankRule | WriteRule | VerifyRule, device, defect));
}

void CResultReporter::ReportEnvironment(std::uint32_t resultCode, const CMcuInfo& device,
                                        const CEnvironment& env, double measuredVolts,
                                        bool deviceSection, bool vccRoundUp, std::uint32_t unitNo) {
    Begin(resultCode, 0x400000, {});
    if (deviceSection) {
        auto line = [this](std::uint32_t key, std::initializer_list<CFormatArg> values) {
            AppendLine(header, FormatText(LookupFormat(key), values));
        };
        line(0x201, {});
        line(0x200, {device.unitName});
        line(0x202, {device.deviceName});
        line(0x203, {device.startAddress});
        line(0x204, {device.endAddress});
        line(0x205, {device.userOffset});
        if (device.clockSelectable)
            line(0x206, {device.clockTiming == 0 ? "High" : device.clockTiming == 1 ? "Low" : ""});
        if (!device.vddInput) {
            line(0x1207, {device.vddOutput / 10, device.vddOutput % 10});
        } else if (vccRoundUp) {
            // Half up on the first decimal of the "%1.1f" text, so 5.96 shows 6V.
            const std::string rounded = FormatText("%1.1f", {measuredVolts});
            const std::size_t point = rounded.find('.');
            const int whole = std::atoi(rounded.c_str());
            const bool up = point != std::string::npos && point + 1 < rounded.size() &&
                            rounded[point + 1] > '4';
            line(0x2207, {up ? whole + 1 : whole});
        } else {
            line(0x207, {measuredVolts});
        }
        if (device.lockTypeSelectable) {
            const char* lock = device.lockType == 0 || device.lockType == 8 ? "Lock bit effective"
                               : device.lockType == 1 || device.lockType == 9
                                   ? "Lock bit ineffective"
                                   : "";
            line(0x208, {lock});
        }
        line(0x209, {});
        line(0x20A, {env.commPort});
        line(0x20B, {env.baudRate});
    }
    Finish(KeyOf(code) == kMcuUnitKey ? FormatText(LookupResultText(kMcuUnitKey), {unitNo})
                                      : FailureText(code));
}

void CResultReporter::ReportBlockSet(std::uint32_t resultCode, int seconds, int tenths,
                                     std::uint32_t blockStart, std::uint32_t blockEnd) {
    Begin(resultCode, 0x15, {seconds, tenths, blockStart, blockEnd});
    Finish();
}

void CResultReporter::ReportBlockRead(std::uint32_t resultCode, int seconds, int tenths,
                                      std::uint32_t blockStart, std::uint32_t blockEnd,
                                      std::uint32_t lockState) {
    Begin(resultCode, 0x100015, {seconds, tenths, blockStart, blockEnd});
    if (code == 0)
        SetExtra(0x100015, {lockState == 0 ? "Unlock" : lockState == 1 ? "Lock" : ""});
    Finish();
}

void CResultReporter::ReportBootRead(std::uint32_t resultCode, int seconds, int tenths,
                                     std::uint32_t start, std::uint32_t end,
                                     std::uint32_t checksum) {
    Begin(resultCode, 0x87, {seconds, tenths, start, end});
    if (Succeeded())
        SetExtra(0x87, {checksum});
    Finish();
}

void CResultReporter::ReportBootDownload(std::uint32_t resultCode, int seconds, int tenths) {
    Begin(resultCode, 0x85, {seconds, tenths});
    Finish();
}

void CResultReporter::ReportSecretCode(std::uint32_t resultCode) {
    Begin(resultCode, 0x84, {1});
    Finish();
}

void CResultReporter::ReportMcuStatus(std::uint32_t resultCode, std::uint32_t status) {
    Begin(resultCode, 0x89, {});
    if (Succeeded())
        SetExtra(0x89, {status});
    Finish();
}

void CResultReporter::ReportBootVersion(std::uint32_t resultCode, int major, int minor,
                                        int revision) {
    Begin(resultCode, 0x86, {});
    if (Succeeded())
        SetExtra(0x86, {major, minor, revision});
    Finish();
}

void CResultReporter::ReportChecksum(std::uint32_t resultCode, int seconds, int tenths,
                                     std::uint32_t start, std::uint32_t end,
                                     std::uint32_t checksum) {
    Begin(resultCode, 0x20, {seconds, tenths, start, end});
    if (Succeeded())
        SetExtra(0x20, {checksum});
    Finish();
}

void CResultReporter::ReportFill(std::uint32_t resultCode, int seconds, int tenths,
                                 std::uint32_t start, std::uint32_t end, std::uint32_t data) {
    Begin(resultCode, 0x21, {seconds, tenths, start, end, data});
    Finish();
}

void CResultReporter::ReportMemorySet(std::uint32_t resultCode, int seconds, int tenths,
                                      std::uint32_t address, std::uint32_t data,
                                      std::uint32_t attribute) {
    Begin(resultCode, 0x22, {seconds, tenths, address, data, attribute});
    Finish();
}

void CResultReporter::ReportMove(std::uint32_t resultCode, int seconds, int tenths,
                                 std::uint32_t start, std::uint32_t end,
                                 std::uint32_t destination) {
    Begin(resultCode, 0x23, {seconds, tenths, start, end, destination});
    Finish();
}

void CResultReporter::ReportDump(std::uint32_t resultCode, int seconds, int tenths,
                                 std::uint32_t start, std::uint32_t end) {
    Begin(resultCode, 0x24, {seconds, tenths, start, end});
    Finish();
}

void CResultReporter::ReportRamClear(std::uint32_t resultCode, int seconds, int tenths) {
    Begin(resultCode, 0x27, {seconds, tenths});
    Finish();
}

void CResultReporter::ReportExchange(std::uint32_t resultCode, int seconds, int tenths,
                                     std::uint32_t start, std::uint32_t end) {
    Begin(resultCode, 0x25, {seconds, tenths, start, end});
    Finish();
}

void CResultReporter::ReportDownload(std::uint32_t resultCode, std::uint32_t offset) {
    Begin(resultCode, 0x90, {offset});
    Finish();
}

void CResultReporter::ReportUpload(std::uint32_t resultCode, std::uint32_t start, std::uint32_t end,
                                   std::uint32_t offset) {
    Begin(resultCode, 0x92, {start, end, offset});
    Finish();
}

void CResultReporter::ReportCounterStep(std::uint32_t resultCode, CounterStep step,
                                        std::uint32_t ramAddress, unsigned high, unsigned low,
                                        bool twoCells, bool decimal) {
    std::string data;
    if (resultCode >= kSuccessLimit)
        data = "Not Data";
    else if (twoCells)
        data = FormatText(decimal ? "%02d%02dH" : "%02X%02XH", {high, low});
    else
        data = FormatText(decimal ? "%02dH" : "%02XH", {low});
    Begin(resultCode, step == CounterStep::Increment ? 0x502 : 0x503, {ramAddress, data});
    Finish();
}

void CResultReporter::ReportCommunicationSet(std::uint32_t resultCode, int seconds, int tenths,
                                             int speedCode, int byteSizeCode, int parityCode,
                                             int stopBitsCode) {
    static constexpr int kSpeeds[] = {9600, 19200, 38400, 57600, 115200, 230400};
    const int speed = speedCode >= 1 && speedCode <= 6 ? kSpeeds[speedCode - 1] : 0;
    const int byteSize = byteSizeCode == 1 ? 7 : byteSizeCode == 2 ? 8 : 0;
    const char* parity = parityCode == 0   ? "None"
                         : parityCode == 1 ? "Odd"
                         : parityCode == 2 ? "Even"
                                           : "";
    const int stopBits = stopBitsCode == 1 || stopBitsCode == 2 ? stopBitsCode : 0;
    Begin(resultCode, 0x31, {seconds, tenths, speed, byteSize, parity, stopBits});
    Finish();
}

void CResultReporter::ReportVersion(std::uint32_t resultCode, std::string monitorVersion,
                                    std::string qtxTableVersion, std::string vkdTableVersion) {
    Begin(resultCode, 0x83, {});
    if (Succeeded()) {
        extra = std::string("Monitor Version ").append(monitorVersion);
        AppendLine(extra, "WinQTX RE Version 1.30.17d");
        AppendLine(extra, std::string("QTXMCU32.TBL Version ").append(qtxTableVersion));
        AppendLine(extra, std::string("VKDMCU12.TBL Version ").append(vkdTableVersion));
    }
    Finish();
}

void CResultReporter::ReportBatchedMacro(std::uint32_t resultCode, std::uint32_t deviceType,
                                         bool includeBlocks, std::optional<CAddressRange> blockA,
                                         CAddressRange boot, CAddressRange normal,
                                         std::string stepText) {
    std::string failingStep = std::move(error);
    const std::string_view deviceName = LookupOperationName(deviceType);
    const char* blocks = includeBlocks ? "ON" : "OFF";
    if (blockA)
        Begin(resultCode, 0x400002,
              {blockA->start, blockA->end, boot.start, boot.end, normal.start, normal.end,
               deviceName, blocks});
    else
        Begin(resultCode, 0x400001,
              {boot.start, boot.end, normal.start, normal.end, deviceName, blocks});
    if (!Succeeded())
        error = std::move(failingStep);
    text = header + "\n" + stepText;
}

void CResultReporter::ReportProtectionBitWrite(std::uint32_t resultCode) {
    Begin(resultCode, 0x8D, {});
    if (Succeeded())
        SetExtra(0x8D, {});
    Finish();
}

void CResultReporter::ReportCustomRead(std::uint32_t resultCode, int seconds, int tenths,
                                       std::uint32_t address, std::string dataText) {
    Begin(resultCode, 0x123, {seconds, tenths, address});
    if (Succeeded())
        SetExtra(0x123, {dataText});
    Finish();
}

void CResultReporter::ReportCustomProgram(std::uint32_t resultCode, int seconds, int tenths,
                                          std::uint32_t address, std::string_view dataText) {
    Begin(resultCode, 0x124, {seconds, tenths, address, dataText});
    Finish(KeyOf(code) == kWriteDefectKey ? kWriteDefectWithoutDetail : FailureText(code));
}

void CResultReporter::ReportChecksumRead(std::uint32_t resultCode, int seconds, int tenths,
                                         std::uint32_t checksum) {
    Begin(resultCode, 0x180, {seconds, tenths});
    if (Succeeded())
        SetExtra(0x180, {checksum});
    Finish();
}

void CResultReporter::ReportChecksumProgram(std::uint32_t resultCode, int seconds, int tenths,
                                            std::uint32_t start, std::uint32_t end,
                                            std::uint32_t checksum) {
    Begin(resultCode, 0x181, {seconds, tenths, start, end, checksum});
    Finish(KeyOf(code) == kWriteDefectKey ? kWriteDefectWithoutDetail : FailureText(code));
}

void CResultReporter::ReportTextData(std::uint32_t resultCode, std::uint32_t key, int seconds,
                                     int tenths, std::uint32_t start, std::uint32_t end,
                                     int sumMode, std::uint32_t sum, const CTextDefect& defect,
                                     std::string protectBlocks) {
    Begin(resultCode, key, {seconds, tenths, start, end});
    if (Succeeded()) {
        const bool dataSum = key != 0x10 && (sumMode == 0 || sumMode == 1);
        extra = FormatText(dataSum ? std::string_view(kDataSumFormat) : LookupExtra(key), {sum});
        Finish();
        return;
    }
    const std::uint32_t failKey = KeyOf(code);
    const std::uint32_t detail = DetailOf(code);
    if (failKey == kReadProtectKey)
        Finish(ReadProtectText(protectBlocks));
    else if (key == 0x14 && code == (kAddressOnlyVariant | kWriteDefectKey))
        Finish(FormatText(LookupResultText(code), {detail, defect.address}));
    else if (failKey == kWriteDefectKey || failKey == kVerifyDefectKey ||
             failKey == kBlankDefectKey)
        Finish(FormatText(LookupResultText(kTextVariant | failKey),
                          {detail, defect.address, defect.data, defect.readBack}));
    else
        Finish();
}

void CResultReporter::ReportWithKey(std::uint32_t resultCode, std::uint32_t key,
                                    std::initializer_list<CFormatArg> values,
                                    std::string protectBlocks) {
    Begin(resultCode, key, values);
    Finish(KeyOf(code) == kReadProtectKey ? ReadProtectText(protectBlocks) : FailureText(code));
}

// The row is used unformatted, with no result line and no newline, which suits rows that are
// complete in themselves. The code becomes 0, so Succeeded() is true afterwards.
void CResultReporter::ReportBare(std::uint32_t key) {
    Clear();
    text = LookupFormat(key);
}

// Reports an outcome without a title. A success code gives the finished line as text and leaves
// the error empty, so a non-empty error marks a failure.
void CResultReporter::ReportError(std::uint32_t resultCode) {
    Clear();
    code = resultCode;
    const std::string failure = FailureText(code);
    if (!Succeeded())
        error = failure;
    text = failure + "\n";
}

} // namespace qtx
