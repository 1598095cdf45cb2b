// The reporter: every operation's report text from its outcome, elapsed time and values.
#include "report/resultreporter.h"

#include "devinfo/environment.h"
#include "devinfo/mcuinfo.h"
#include "link/protocol.h"
#include "platform/system.h"
#include "report/reporttables.h"
#include "report/results.h"

#include <cstdio>
#include <cstdlib>

namespace qtx {

namespace {

// Codes below this have class 0, so a low byte alone does not make a failure: 0x05 still counts as
// success, while 0x0100 is class 1 with detail 00.
constexpr std::uint32_t kSuccessLimit = 0x100;
// The result-text key of a defect class.
constexpr std::uint32_t TextKey(StatusClass statusClass) {
    // The cast works only as long as the StatusClass values equal the row keys of the result
    // texts; changing either side alone would select wrong texts.
    return static_cast<std::uint32_t>(statusClass);
}
constexpr std::uint32_t kWriteDefectKey = TextKey(StatusClass::WriteDefect);
constexpr std::uint32_t kVerifyDefectKey = TextKey(StatusClass::VerifyDefect);
constexpr std::uint32_t kBlankDefectKey = TextKey(StatusClass::BlankDefect);
// Complete text for reports that receive no defect address or data. The ordinary write defect row
// would print zeros there as if they had been measured.
constexpr const char* kWriteDefectWithoutDetail = " Write defect (00)";
// Padded to the same column as the " Checksum" rows of the extra table, which it replaces in text
// data reports.
constexpr const char* kDataSumFormat = " Data sum        %04XH";

// Splits a result with DetailOf: 0x5203 gives the class 0x52 here and the detail 0x03 there.
std::uint32_t KeyOf(std::uint32_t code) {
    return code >> 8;
}
std::uint32_t DetailOf(std::uint32_t code) {
    return code & 0xFF;
}

// Turns a missing row into an empty view, because building a string_view from a null pointer is
// undefined.
std::string_view RowText(std::span<const TextRow> rows, std::uint32_t key) {
    const char* found = FindRow(rows, key);
    return found ? std::string_view(found) : std::string_view();
}

// Exchanges the two low bytes, 0x1234 becoming 0x3412, and drops bits above 16.
std::uint32_t SwapCellBytes(std::uint32_t cell) {
    return ((cell & 0xFF) << 8) | ((cell >> 8) & 0xFF);
}

} // namespace

// The shared reporter, whose members hold one report at a time. Begin clears the previous report
// and sets code and header, SetExtra may add a line, and Finish joins the parts into text and
// fills error on failure. Some methods deliberately use what the preceding report left behind, so
// the order of calls matters: ReportBatchedMacro takes its error, ReportTransferSum keeps its
// header, and AppendFailureDetail and AppendFileReason extend its failure.
CResultReporter theReporter;

std::string_view CResultReporter::LookupFormat(std::uint32_t key) {
    return RowText(ReportFormatRows(), key);
}

std::string_view CResultReporter::LookupExtra(std::uint32_t key) {
    return RowText(ExtraFormatRows(), key);
}

// Unlike the other lookups, an unknown key does not give an empty text here, so a failure is still
// reported in words.
std::string_view CResultReporter::LookupResultText(std::uint32_t key) {
    if (const char* found = FindRow(ResultTextRows(), key))
        return found;
    // The result is not tested for null, so the kTextOtherError row must exist in the table.
    return FindRow(ResultTextRows(), kTextOtherError);
}

std::string_view CResultReporter::LookupOperationName(std::uint32_t key) {
    return RowText(OperationNameRows(), key);
}

std::string CResultReporter::FailureText(std::uint32_t code) {
    // Keys above 16 bits are the defect variants, which no result word may select.
    const std::uint32_t key = KeyOf(code) <= 0xFFFF ? KeyOf(code) : kTextOtherError;
    // Only the detail byte is passed. For a defect row the address and data therefore print as
    // zeros, which is why DefectText handles defects whose values are known.
    return FormatText(LookupResultText(key), {DetailOf(code)});
}

void CResultReporter::Clear() {
    text.clear();
    header.clear();
    extra.clear();
    error.clear();
    code = 0;
}

// Must come before Succeeded, SetExtra and Finish, which all depend on the code set here. A key
// without a row leaves the header empty and the report still gets its result line.
void CResultReporter::Begin(std::uint32_t resultCode, std::uint32_t key,
                            std::initializer_list<CFormatArg> values) {
    std::string newHeader = FormatText(LookupFormat(key), values); // values may view members
    Clear();
    // Assigned after Clear, which resets code to 0 and would otherwise turn a failure into a
    // success.
    code = resultCode;
    header = std::move(newHeader);
}

bool CResultReporter::Succeeded() const {
    return code < kSuccessLimit;
}

// Call between Begin, which empties extra, and Finish, which prints it only on success.
void CResultReporter::SetExtra(std::uint32_t key, std::initializer_list<CFormatArg> values) {
    extra = FormatText(LookupExtra(key), values);
}

void CResultReporter::Finish() {
    Finish(FailureText(code));
}

// Success gives header, optional extra and the finished line; failure gives header and error. The
// caller builds failureText in both cases, and on success it is dropped and error stays empty,
// which later methods read as "nothing failed".
void CResultReporter::Finish(std::string failureText) {
    if (Succeeded()) {
        text = header + "\n";
        // Without this test a report that has no extra line would show a blank one.
        if (!extra.empty())
            text += extra + "\n";
        text += LookupResultText(kTextFinished);
    } else {
        // The error is stored without a trailing newline, so the same characters can be found
        // again inside text by AppendFileReason.
        error = std::move(failureText);
        text = header + "\n" + error;
    }
    text += "\n";
}

// Puts the newline in front, so the string never gains a trailing one; Finish adds the line ends
// itself.
void CResultReporter::AppendLine(std::string& to, std::string_view line) {
    to += "\n";
    to += line;
}

// The row's single value is the block list and not the detail byte. An empty list prints NONE, so
// the heading above it is not left without content.
std::string CResultReporter::ReadProtectText(std::string_view protectBlocks) {
    return FormatText(LookupResultText(kTextReadProtect),
                      {protectBlocks.empty() ? std::string_view("NONE") : protectBlocks});
}

void CResultReporter::ReportEraseAll(std::uint32_t resultCode, ElapsedTime elapsed) {
    Begin(resultCode, kReportEraseAll, {elapsed.seconds, elapsed.tenths});
    Finish();
}

void CResultReporter::ReportEraseBlock(std::uint32_t resultCode, ElapsedTime elapsed,
                                       std::uint32_t blockStart, std::uint32_t blockEnd) {
    Begin(resultCode, kReportEraseBlock, {elapsed.seconds, elapsed.tenths, blockStart, blockEnd});
    Finish();
}

// The list of blocks is part of the header, so it is shown for failed erases as well.
void CResultReporter::ReportEraseList(std::uint32_t resultCode, ElapsedTime elapsed,
                                      std::string_view blocks) {
    Begin(resultCode, kReportEraseList, {elapsed.seconds, elapsed.tenths, blocks});
    Finish();
}

void CResultReporter::ReportRead(std::uint32_t resultCode, ElapsedTime elapsed, std::uint32_t start,
                                 std::uint32_t end, std::uint32_t checksum) {
    Begin(resultCode, kCommandRead, {elapsed.seconds, elapsed.tenths, start, end});
    if (Succeeded())
        SetExtra(kCommandRead, {checksum});
    Finish();
}

// Uses code, so Begin must have run. The reports call it on success too, where Finish ignores the
// text. The rules mask names the defect classes for which the calling operation supplies a
// meaningful Defect.
std::string CResultReporter::DefectText(unsigned rules, const CMcuInfo& record,
                                        const Defect& defect) const {
    const std::uint32_t key = KeyOf(code);
    const std::uint32_t detail = DetailOf(code);
    // Wide cells of big-endian devices are shown high byte first, as everywhere else.
    const bool swapCells = record.dataType == 3 && record.bigEndian;
    // Applies to data type 3 on big-endian devices only: a stored 0x3412 is then printed as 1234H.
    // The address is left as it is.
    const std::uint32_t data = swapCells ? SwapCellBytes(defect.data) : defect.data;
    const std::uint32_t readBack = swapCells ? SwapCellBytes(defect.readBack) : defect.readBack;
    // A class needs both the matching code and its rule bit. A verify defect during ReportProgram,
    // for example, is not ruled and gets the general failure text.
    const bool ruled = (key == kBlankDefectKey && (rules & BlankRule)) ||
                       (key == kWriteDefectKey && (rules & WriteRule)) ||
                       (key == kVerifyDefectKey && (rules & VerifyRule));
    if (!ruled)
        return FailureText(code);
    std::uint32_t textKey = key;
    switch (key) {
    case kBlankDefectKey:
        // Data type 2 is tested first, so it keeps its two-digit data even with the algorithms
        // listed below. Those choose the short row only for types other than 2 and 3, and for
        // blank defects that row has no address either.
        if (record.dataType == 2)
            textKey = kTextByteVariant | key;
        else if (record.dataType != 3 &&
                 (record.commAlgorithm == 0x83 || record.commAlgorithm == 0x84 ||
                  record.commAlgorithm == 0x85 || record.commAlgorithm == 0x86 ||
                  record.commAlgorithm == 0x88))
            textKey = kTextAddressOnlyVariant | key;
        break;
    case kWriteDefectKey:
        // True when the write unit is not a multiple of 4: a unit of 2 prints the address only, a
        // unit of 4 or 256 prints data too. This outranks the two-digit form of data type 2.
        if (record.writeUnit & 0x3)
            textKey = kTextAddressOnlyVariant | key;
        else if (record.dataType == 2)
            textKey = kTextByteVariant | key;
        break;
    // Only verify defects can arrive here, since other classes have already returned through the
    // unruled path.
    default: // verify
        if (record.dataType == 2)
            textKey = kTextByteVariant | key;
        break;
    }
    // One list serves all the rows, since conversions take values in order and the surplus is
    // unused: a blank row stops before readBack. The lookup is direct because FailureText turns
    // keys above 16 bits into the general error.
    return FormatText(LookupResultText(textKey), {detail, defect.address, data, readBack});
}

void CResultReporter::ReportBlank(std::uint32_t resultCode, ElapsedTime elapsed,
                                  std::uint32_t start, std::uint32_t end, const CMcuInfo& record,
                                  const Defect& defect) {
    Begin(resultCode, kCommandBlank, {elapsed.seconds, elapsed.tenths, start, end});
    // Begin has to be a separate earlier statement, as DefectText reads the code that it stores.
    Finish(DefectText(BlankRule, record, defect));
}

void CResultReporter::ReportProgram(std::uint32_t resultCode, ElapsedTime elapsed,
                                    std::uint32_t start, std::uint32_t end, std::uint32_t checksum,
                                    const CMcuInfo& record, const Defect& defect) {
    Begin(resultCode, kCommandProgram, {elapsed.seconds, elapsed.tenths, start, end});
    if (Succeeded())
        SetExtra(kCommandProgram, {checksum});
    Finish(DefectText(WriteRule, record, defect));
}

void CResultReporter::ReportVerify(std::uint32_t resultCode, ElapsedTime elapsed,
                                   std::uint32_t start, std::uint32_t end, std::uint32_t checksum,
                                   const CMcuInfo& record, const Defect& defect) {
    Begin(resultCode, kCommandVerify, {elapsed.seconds, elapsed.tenths, start, end});
    if (Succeeded())
        SetExtra(kCommandVerify, {checksum});
    Finish(DefectText(VerifyRule, record, defect));
}

void CResultReporter::ReportBootProgram(std::uint32_t resultCode, ElapsedTime elapsed,
                                        std::uint32_t start, std::uint32_t end,
                                        std::uint32_t checksum, const CMcuInfo& record,
                                        const Defect& defect) {
    Begin(resultCode, kCommandBootProgram, {elapsed.seconds, elapsed.tenths, start, end});
    // The checksum line is fetched with the boot read key; rows 0x87 and 0x8A of the extra table
    // have the same wording.
    if (Succeeded())
        SetExtra(kCommandBootRead, {checksum});
    // Both rules are given, so a blank defect met while programming the boot area is also shown
    // with its address.
    Finish(DefectText(WriteRule | BlankRule, record, defect));
}

// The range is passed for the keys without a range too, whose formats have no conversions to use
// it. Step lines go into the header, so they appear in successful and failed reports alike.
void CResultReporter::ReportMacro(std::uint32_t resultCode, std::uint32_t key, std::uint32_t start,
                                  std::uint32_t end, std::span<const MacroStep> steps,
                                  const CMcuInfo& record, const Defect& defect) {
    Begin(resultCode, key, {start, end});
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const MacroStep& step = steps[i];
        // Joining the macro bit and the step code selects the indented row: 0x100013 becomes
        // 0x300013, which prints whole seconds and leaves the tenths unused. A code without a row
        // adds an empty line.
        AppendLine(header, FormatText(LookupFormat(kReportMacroStep | step.code),
                                      {step.elapsed.seconds, step.elapsed.tenths, step.blockStart,
                                       step.blockEnd}));
        const bool hasChecksum = step.code == kCommandProgram || step.code == kCommandVerify;
        // When the macro fails, the last step in the list counts as the failing one and its
        // checksum is left out. With three steps and a failing code, the first two may show
        // checksums and the third does not.
        if (hasChecksum && (i + 1 < steps.size() || Succeeded()))
            AppendLine(header, FormatText(LookupExtra(step.code), {step.checksum}));
    }
    Finish(DefectText(BlankRule | WriteRule | VerifyRule, record, defect));
}

// Without deviceSection only the title and the result are printed, and the record, voltage and
// port values stay unused.
void CResultReporter::ReportEnvironment(std::uint32_t resultCode, const CMcuInfo& record,
                                        const CEnvironment& env, double measuredVolts,
                                        bool deviceSection, bool vccRoundUp, std::uint32_t unitNo) {
    Begin(resultCode, kReportEnvironment, {});
    if (deviceSection) {
        auto line = [this](std::uint32_t key, std::initializer_list<CFormatArg> values) {
            AppendLine(header, FormatText(LookupFormat(key), values));
        };
        line(kReportUseDevice, {});
        line(kReportMcuUnit, {record.unitName});
        line(kReportDeviceType, {record.deviceName});
        line(kReportStartAddress, {record.startAddress});
        line(kReportEndAddress, {record.endAddress});
        line(kReportOffsetAddress, {record.userOffset});
        // The line is left out when the clock cannot be chosen; timings other than 0 and 1 print
        // an empty value.
        if (record.clockSelectable)
            line(kReportClockTiming, {record.clockTiming == 0   ? "High"
                                      : record.clockTiming == 1 ? "Low"
                                                                : ""});
        // A device that supplies its own voltage holds it in tenths, so 33 prints as 3.3V.
        // Otherwise the measured value is used.
        if (!record.vddInput) {
            line(kReportWriteVoltageTenths, {record.vddOutput / 10, record.vddOutput % 10});
        } else if (vccRoundUp) {
            // Half up on the first decimal of the "%1.1f" text, so 5.96 shows 6V.
            const std::string rounded = FormatText("%1.1f", {measuredVolts});
            // Rounding happens twice, first to one decimal and then to whole volts: 5.46 becomes
            // "5.5" and shows 6V, although it lies below 5.5.
            const std::size_t point = rounded.find('.');
            const int whole = std::atoi(rounded.c_str());
            // The position and length tests come first, so a text without a decimal point is never
            // indexed and keeps its whole number.
            const bool up = point != std::string::npos && point + 1 < rounded.size() &&
                            rounded[point + 1] > '4';
            line(kReportWriteVoltageWhole, {up ? whole + 1 : whole});
        } else {
            line(kReportWriteVoltage, {measuredVolts});
        }
        if (record.lockTypeSelectable) {
            // Lock types 8 and 9 read like 0 and 1; other values print an empty text.
            const char* lock = record.lockType == 0 || record.lockType == 8 ? "Lock bit effective"
                               : record.lockType == 1 || record.lockType == 9
                                   ? "Lock bit ineffective"
                                   : "";
            line(kReportLockType, {lock});
        }
        line(kReportRs232c, {});
        line(kReportCommPort, {env.commPort});
        line(kReportCommBaudrate, {env.baudRate});
    }
    // The unknown unit row has to show the unit number, whereas FailureText would put the code's
    // low byte in that place.
    Finish(KeyOf(code) == kTextMcuUnitUnknown
               ? FormatText(LookupResultText(kTextMcuUnitUnknown), {unitNo})
               : FailureText(code));
}

void CResultReporter::ReportBlockSet(std::uint32_t resultCode, ElapsedTime elapsed,
                                     std::uint32_t blockStart, std::uint32_t blockEnd) {
    Begin(resultCode, kCommandBlockSet, {elapsed.seconds, elapsed.tenths, blockStart, blockEnd});
    Finish();
}

void CResultReporter::ReportBlockRead(std::uint32_t resultCode, ElapsedTime elapsed,
                                      std::uint32_t blockStart, std::uint32_t blockEnd,
                                      std::uint32_t lockState) {
    Begin(resultCode, kReportBlockRead, {elapsed.seconds, elapsed.tenths, blockStart, blockEnd});
    // Stricter than Succeeded: a code from 1 to 0xFF finishes normally but shows no lock state, as
    // only a zero result is taken to carry one.
    if (code == 0)
        SetExtra(kReportBlockRead, {lockState == 0 ? "Unlock" : lockState == 1 ? "Lock" : ""});
    Finish();
}

void CResultReporter::ReportBootRead(std::uint32_t resultCode, ElapsedTime elapsed,
                                     std::uint32_t start, std::uint32_t end,
                                     std::uint32_t checksum) {
    Begin(resultCode, kCommandBootRead, {elapsed.seconds, elapsed.tenths, start, end});
    if (Succeeded())
        SetExtra(kCommandBootRead, {checksum});
    Finish();
}

void CResultReporter::ReportBootDownload(std::uint32_t resultCode, ElapsedTime elapsed) {
    Begin(resultCode, kCommandBootDownload, {elapsed.seconds, elapsed.tenths});
    Finish();
}

void CResultReporter::ReportSecretCode(std::uint32_t resultCode) {
    // No elapsed time is passed in, so the header's seconds are the constant 1.
    Begin(resultCode, kCommandSecretCode, {1});
    Finish();
}

void CResultReporter::ReportMcuStatus(std::uint32_t resultCode, std::uint32_t status) {
    Begin(resultCode, kCommandMcuStatus, {});
    if (Succeeded())
        SetExtra(kCommandMcuStatus, {status});
    Finish();
}

// The three numbers go through %c, so they must be character codes: '1', '2' and '3' print as
// Ver.1.23.
void CResultReporter::ReportBootVersion(std::uint32_t resultCode, int major, int minor,
                                        int revision) {
    Begin(resultCode, kCommandBootVersion, {});
    if (Succeeded())
        SetExtra(kCommandBootVersion, {major, minor, revision});
    Finish();
}

void CResultReporter::ReportChecksum(std::uint32_t resultCode, ElapsedTime elapsed,
                                     std::uint32_t start, std::uint32_t end,
                                     std::uint32_t checksum) {
    Begin(resultCode, kCommandChecksum, {elapsed.seconds, elapsed.tenths, start, end});
    if (Succeeded())
        SetExtra(kCommandChecksum, {checksum});
    Finish();
}

void CResultReporter::ReportFill(std::uint32_t resultCode, ElapsedTime elapsed, std::uint32_t start,
                                 std::uint32_t end, std::uint32_t data) {
    Begin(resultCode, kCommandFill, {elapsed.seconds, elapsed.tenths, start, end, data});
    Finish();
}

void CResultReporter::ReportMemorySet(std::uint32_t resultCode, ElapsedTime elapsed,
                                      std::uint32_t address, std::uint32_t data,
                                      std::uint32_t attribute) {
    Begin(resultCode, kCommandMemorySet,
          {elapsed.seconds, elapsed.tenths, address, data, attribute});
    Finish();
}

void CResultReporter::ReportMove(std::uint32_t resultCode, ElapsedTime elapsed, std::uint32_t start,
                                 std::uint32_t end, std::uint32_t destination) {
    Begin(resultCode, kCommandMove, {elapsed.seconds, elapsed.tenths, start, end, destination});
    Finish();
}

void CResultReporter::ReportDump(std::uint32_t resultCode, ElapsedTime elapsed, std::uint32_t start,
                                 std::uint32_t end) {
    Begin(resultCode, kCommandDump, {elapsed.seconds, elapsed.tenths, start, end});
    Finish();
}

void CResultReporter::ReportRamClear(std::uint32_t resultCode, ElapsedTime elapsed) {
    Begin(resultCode, kCommandRamClear, {elapsed.seconds, elapsed.tenths});
    Finish();
}

void CResultReporter::ReportExchange(std::uint32_t resultCode, ElapsedTime elapsed,
                                     std::uint32_t start, std::uint32_t end) {
    Begin(resultCode, kCommandExchange, {elapsed.seconds, elapsed.tenths, start, end});
    Finish();
}

void CResultReporter::ReportDownload(std::uint32_t resultCode, std::uint32_t offset) {
    Begin(resultCode, kCommandDownload, {offset});
    Finish();
}

void CResultReporter::ReportUpload(std::uint32_t resultCode, std::uint32_t start, std::uint32_t end,
                                   std::uint32_t offset) {
    Begin(resultCode, kCommandUpload, {start, end, offset});
    Finish();
}

void CResultReporter::ReportCounterStep(std::uint32_t resultCode, CounterStep step,
                                        std::uint32_t ramAddress, unsigned high, unsigned low,
                                        bool twoCells, bool decimal) {
    std::string data;
    // Tests the parameter and not Succeeded(), because Begin has not run yet and code still
    // belongs to the previous report. The data must be ready first, as it is one of the header
    // values.
    if (resultCode >= kSuccessLimit)
        data = "Not Data";
    else if (twoCells)
        data = FormatText(decimal ? "%02d%02dH" : "%02X%02XH", {high, low});
    else
        data = FormatText(decimal ? "%02dH" : "%02XH", {low});
    Begin(resultCode,
          step == CounterStep::Increment ? kReportCounterIncrement : kReportCounterDecrement,
          {ramAddress, data});
    Finish();
}

void CResultReporter::ReportCommunicationSet(std::uint32_t resultCode, ElapsedTime elapsed,
                                             int speedCode, int byteSizeCode, int parityCode,
                                             int stopBitsCode) {
    // A negative code is caught before the cast, which would turn it into a very large unsigned
    // code for BaudOfCode.
    const int speed =
        speedCode < 0 ? 0 : static_cast<int>(BaudOfCode(static_cast<std::uint32_t>(speedCode)));
    // Codes 1 and 2 mean 7 and 8 bits. Unknown codes print as 0 here and for the stop bits, and as
    // an empty text for parity.
    const int byteSize = byteSizeCode == 1 ? 7 : byteSizeCode == 2 ? 8 : 0;
    const char* parity = parityCode == 0   ? "None"
                         : parityCode == 1 ? "Odd"
                         : parityCode == 2 ? "Even"
                                           : "";
    const int stopBits = stopBitsCode == 1 || stopBitsCode == 2 ? stopBitsCode : 0;
    Begin(resultCode, kCommandCommunicationSet,
          {elapsed.seconds, elapsed.tenths, speed, byteSize, parity, stopBits});
    Finish();
}

void CResultReporter::ReportVersion(std::uint32_t resultCode, std::string monitorVersion,
                                    std::string qtxTableVersion, std::string vkdTableVersion) {
    Begin(resultCode, kCommandVersion, {});
    if (Succeeded()) {
        // These lines are assembled directly and not taken from the extra table. AppendLine leaves
        // no final newline, so Finish can add its own.
        extra = std::string("Monitor Version ").append(monitorVersion);
        AppendLine(extra, "WinQTX RE Version 1.30.17d");
        AppendLine(extra, std::string("QTXMCU32.TBL Version ").append(qtxTableVersion));
        AppendLine(extra, std::string("VKDMCU12.TBL Version ").append(vkdTableVersion));
    }
    Finish();
}

// Call this while the failing step's report is still in the reporter. stepText is a copy, so it
// survives the clearing of text in Begin.
void CResultReporter::ReportBatchedMacro(std::uint32_t resultCode, std::uint32_t deviceType,
                                         bool includeBlocks, std::optional<AddressRange> blockA,
                                         AddressRange boot, AddressRange normal,
                                         std::string stepText) {
    // Taken before Begin, which clears error and would lose the reason for the failure.
    std::string failingStep = std::move(error);
    const std::string_view deviceName = LookupOperationName(deviceType);
    const char* blocks = includeBlocks ? "ON" : "OFF";
    if (blockA)
        Begin(resultCode, kReportBatchedMacroBlockA,
              {blockA->start, blockA->end, boot.start, boot.end, normal.start, normal.end,
               deviceName, blocks});
    else
        Begin(resultCode, kReportBatchedMacro,
              {boot.start, boot.end, normal.start, normal.end, deviceName, blocks});
    // Restored only for a failing code; after a success the old text is dropped and error stays
    // empty.
    if (!Succeeded())
        error = std::move(failingStep);
    // Finish is not used: stepText already holds the steps' outcomes, so no finished line, error
    // or newline is added after it.
    text = header + "\n" + stepText;
}

void CResultReporter::ReportProtectionBitWrite(std::uint32_t resultCode) {
    Begin(resultCode, kCommandCustomProgram, {});
    if (Succeeded())
        SetExtra(kCommandCustomProgram, {});
    Finish();
}

void CResultReporter::ReportCustomRead(std::uint32_t resultCode, ElapsedTime elapsed,
                                       std::uint32_t address, std::string dataText) {
    Begin(resultCode, kReportCustomRead, {elapsed.seconds, elapsed.tenths, address});
    if (Succeeded())
        SetExtra(kReportCustomRead, {dataText});
    Finish();
}

void CResultReporter::ReportCustomProgram(std::uint32_t resultCode, ElapsedTime elapsed,
                                          std::uint32_t address, std::string_view dataText) {
    Begin(resultCode, kReportCustomProgram, {elapsed.seconds, elapsed.tenths, address, dataText});
    // A write defect gets the fixed text, since this report receives no Defect to fill the row
    // with address and data.
    Finish(KeyOf(code) == kWriteDefectKey ? kWriteDefectWithoutDetail : FailureText(code));
}

void CResultReporter::ReportChecksumRead(std::uint32_t resultCode, ElapsedTime elapsed,
                                         std::uint32_t checksum) {
    Begin(resultCode, kReportChecksumRead, {elapsed.seconds, elapsed.tenths});
    if (Succeeded())
        SetExtra(kReportChecksumRead, {checksum});
    Finish();
}

void CResultReporter::ReportChecksumProgram(std::uint32_t resultCode, ElapsedTime elapsed,
                                            std::uint32_t start, std::uint32_t end,
                                            std::uint32_t checksum) {
    Begin(resultCode, kReportChecksumProgram,
          {elapsed.seconds, elapsed.tenths, start, end, checksum});
    // The same replacement as in ReportCustomProgram, for the same lack of defect values.
    Finish(KeyOf(code) == kWriteDefectKey ? kWriteDefectWithoutDetail : FailureText(code));
}

// Handles operations whose cell data arrives as text. The defect values are inserted with %s, so
// they need to be formatted already.
void CResultReporter::ReportTextData(std::uint32_t resultCode, std::uint32_t key,
                                     ElapsedTime elapsed, std::uint32_t start, std::uint32_t end,
                                     int sumMode, std::uint32_t sum, const TextDefect& defect,
                                     std::string protectBlocks) {
    Begin(resultCode, key, {elapsed.seconds, elapsed.tenths, start, end});
    if (Succeeded()) {
        // Modes 0 and 1 label the sum as a data sum; other modes use the operation's own checksum
        // row. A blank check skips the data sum, and as the extra table has no row 0x10 it shows
        // no sum line.
        const bool dataSum = key != kCommandBlank && (sumMode == 0 || sumMode == 1);
        extra = FormatText(dataSum ? std::string_view(kDataSumFormat) : LookupExtra(key), {sum});
        Finish();
        return;
    }
    // This is only the shifted class. The address-only write defect is passed as a whole code
    // above 16 bits, so the branch below compares code itself; shifting would turn 0x100050 into
    // 0x1000, an unrelated text. Its detail byte is then the defect key.
    const std::uint32_t failKey = KeyOf(code);
    const std::uint32_t detail = DetailOf(code);
    if (failKey == kTextReadProtect)
        Finish(ReadProtectText(protectBlocks));
    else if (key == kCommandProgram && code == (kTextAddressOnlyVariant | kWriteDefectKey))
        Finish(FormatText(LookupResultText(code), {detail, defect.address}));
    else if (failKey == kWriteDefectKey || failKey == kVerifyDefectKey ||
             failKey == kBlankDefectKey)
        Finish(FormatText(LookupResultText(kTextDataTextVariant | failKey),
                          {detail, defect.address, defect.data, defect.readBack}));
    else
        Finish();
}

// For callers that choose the key themselves; the values must follow the order of that key's
// format.
void CResultReporter::ReportWithKey(std::uint32_t resultCode, std::uint32_t key,
                                    std::initializer_list<CFormatArg> values,
                                    std::string protectBlocks) {
    Begin(resultCode, key, values);
    Finish(KeyOf(code) == kTextReadProtect ? ReadProtectText(protectBlocks) : FailureText(code));
}

// Copies the format without filling it in or adding a newline, so it suits rows without
// conversions. Code is 0 and error empty afterwards.
void CResultReporter::ReportBare(std::uint32_t key) {
    Clear();
    text = LookupFormat(key);
}

// A report without a header: text holds just the result line. For a code below 0x100 that is the
// finished text, and error stays empty.
void CResultReporter::ReportError(std::uint32_t resultCode) {
    Clear();
    code = resultCode;
    const std::string failure = FailureText(code);
    if (!Succeeded())
        error = failure;
    text = failure + "\n";
}

// Does nothing after a success, which an empty error marks. Text ends in a newline after Finish
// and error does not, hence the different ways of adding; error remains a part of text for
// AppendFileReason.
void CResultReporter::AppendFailureDetail(std::string_view line) {
    if (error.empty())
        return;
    text += std::string(line) + "\n";
    AppendLine(error, line);
}

// Replaces the outcome of the report before it and keeps that report's header, so Begin must not
// be called here. It fills error without testing for success and is therefore meant for failing
// codes.
void CResultReporter::ReportTransferSum(std::uint32_t resultCode, std::uint32_t boxSum,
                                        std::uint32_t fileSum) {
    code = resultCode;
    extra.clear();
    error = FailureText(code);
    if (code == kResultTransferSumMismatch)
        error += FormatText(" (box:%04XH, file:%04XH)", {boxSum, fileSum});
    text = header + "\n" + error + "\n";
}

// The last occurrence is used, so equal words earlier in the text are not touched. The empty test
// is needed because rfind finds an empty string at the end. The parameter hides the member error,
// hence this->.
void CResultReporter::AppendFileReason(const std::filesystem::path& path, int error) {
    const std::size_t at = text.rfind(this->error);
    if (this->error.empty() || at == std::string::npos)
        return;
    const std::string reason = " (" + path.string() + ": " + SystemErrorText(error) + ")";
    // Inserted while the member still has its old length, which marks the end of the failure in
    // text. Adding the reason to the member afterwards keeps both equal for a further call.
    text.insert(at + this->error.size(), reason);
    this->error += reason;
}

} // namespace qtx
