#pragma once
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "report/formattext.h"
#include "report/reporttables.h"

namespace qtx {

class CMcuInfo;
struct CEnvironment;

// Values the box sends with a defect status: the failing address, then the data found
// (blank), written (write) or RAM (verify) value, then the read-back (write) or ROM
// (verify) value.
struct Defect {
    std::uint32_t address = 0;
    std::uint32_t data = 0;
    std::uint32_t readBack = 0;
};

// The same values for devices whose cells are shown as hexadecimal texts.
struct TextDefect {
    std::uint32_t address = 0;
    std::string data;
    std::string readBack;
};

// One executed step of a macro. Block Set steps carry their block range, Program and
// Verify steps their checksum.
struct MacroStep {
    std::uint32_t code = 0; // Blank, Program, Verify, Block Set command; kReportEraseAll
    ElapsedTime elapsed{};
    std::uint32_t blockStart = 0;
    std::uint32_t blockEnd = 0;
    std::uint32_t checksum = 0;
};

struct AddressRange {
    std::uint32_t start = 0;
    std::uint32_t end = 0;
};

enum class CounterStep { Increment, Decrement };

// Builds the log report of the last operation. Every Report operation replaces all five
// members; a text handed in may be one of them (a step text collected from earlier reports).
// Elapsed times are measured on the monotonic clock and printed "%d.%d" (seconds, tenths).
class CResultReporter {
public:
    std::string text;   // the finished report, for FlushReport
    std::string header; // the operation part, first line starting with ">"
    std::string extra;  // lines shown only on success
    std::string error;  // the result text of a failed report, empty otherwise
    std::uint32_t code = 0;

    // Empty format, extra and text views when the key has no row; a result key without a
    // row gives the text of 0x99.
    static std::string_view LookupFormat(std::uint32_t key);
    static std::string_view LookupExtra(std::uint32_t key);
    static std::string_view LookupResultText(std::uint32_t key);
    static std::string_view LookupOperationName(std::uint32_t key);
    // The result text of code >> 8 formatted with the detail byte, as message boxes show it.
    static std::string FailureText(std::uint32_t code);

    // A failed time-out setting of the link leaves nothing to report.
    void Clear();

    void ReportEraseAll(std::uint32_t code, ElapsedTime elapsed);
    void ReportEraseBlock(std::uint32_t code, ElapsedTime elapsed, std::uint32_t blockStart,
                          std::uint32_t blockEnd);
    void ReportEraseList(std::uint32_t code, ElapsedTime elapsed, std::string_view blocks);
    void ReportBlank(std::uint32_t code, ElapsedTime elapsed, std::uint32_t start,
                     std::uint32_t end, const CMcuInfo& record, const Defect& defect);
    void ReportRead(std::uint32_t code, ElapsedTime elapsed, std::uint32_t start, std::uint32_t end,
                    std::uint32_t checksum);
    void ReportProgram(std::uint32_t code, ElapsedTime elapsed, std::uint32_t start,
                       std::uint32_t end, std::uint32_t checksum, const CMcuInfo& record,
                       const Defect& defect);
    void ReportVerify(std::uint32_t code, ElapsedTime elapsed, std::uint32_t start,
                      std::uint32_t end, std::uint32_t checksum, const CMcuInfo& record,
                      const Defect& defect);
    void ReportBlockSet(std::uint32_t code, ElapsedTime elapsed, std::uint32_t blockStart,
                        std::uint32_t blockEnd);
    // lockState: 0 unlocked, 1 locked; shown only when the code is exactly 0.
    void ReportBlockRead(std::uint32_t code, ElapsedTime elapsed, std::uint32_t blockStart,
                         std::uint32_t blockEnd, std::uint32_t lockState);
    void ReportBootRead(std::uint32_t code, ElapsedTime elapsed, std::uint32_t start,
                        std::uint32_t end, std::uint32_t checksum);
    void ReportBootProgram(std::uint32_t code, ElapsedTime elapsed, std::uint32_t start,
                           std::uint32_t end, std::uint32_t checksum, const CMcuInfo& record,
                           const Defect& defect);
    void ReportBootDownload(std::uint32_t code, ElapsedTime elapsed);
    void ReportSecretCode(std::uint32_t code);
    void ReportMcuStatus(std::uint32_t code, std::uint32_t status);
    // The three character codes the box answers (major, minor, revision).
    void ReportBootVersion(std::uint32_t code, int major, int minor, int revision);
    void ReportChecksum(std::uint32_t code, ElapsedTime elapsed, std::uint32_t start,
                        std::uint32_t end, std::uint32_t checksum);
    void ReportFill(std::uint32_t code, ElapsedTime elapsed, std::uint32_t start, std::uint32_t end,
                    std::uint32_t data);
    void ReportMemorySet(std::uint32_t code, ElapsedTime elapsed, std::uint32_t address,
                         std::uint32_t data, std::uint32_t attribute);
    void ReportMove(std::uint32_t code, ElapsedTime elapsed, std::uint32_t start, std::uint32_t end,
                    std::uint32_t destination);
    void ReportDump(std::uint32_t code, ElapsedTime elapsed, std::uint32_t start,
                    std::uint32_t end);
    void ReportRamClear(std::uint32_t code, ElapsedTime elapsed);
    void ReportExchange(std::uint32_t code, ElapsedTime elapsed, std::uint32_t start,
                        std::uint32_t end);
    void ReportDownload(std::uint32_t code, std::uint32_t offset);
    void ReportUpload(std::uint32_t code, std::uint32_t start, std::uint32_t end,
                      std::uint32_t offset);
    // high and low are the counter's cells (decimal parts 0..99 when decimal is set); a
    // one-cell counter shows only low.
    void ReportCounterStep(std::uint32_t code, CounterStep step, std::uint32_t ramAddress,
                           unsigned high, unsigned low, bool twoCells, bool decimal);
    // The line-setting codes sent with the command: speed 1..6, byte size 1..2, parity
    // 0..2, stop bits 1..2.
    void ReportCommunicationSet(std::uint32_t code, ElapsedTime elapsed, int speedCode,
                                int byteSizeCode, int parityCode, int stopBitsCode);
    void ReportVersion(std::uint32_t code, std::string monitorVersion, std::string qtxTableVersion,
                       std::string vkdTableVersion);
    // key 0x100..0x105 shows start and end, 0x110..0x115 does not; steps in the order run.
    void ReportMacro(std::uint32_t code, std::uint32_t key, std::uint32_t start, std::uint32_t end,
                     std::span<const MacroStep> steps, const CMcuInfo& record,
                     const Defect& defect);
    // Port and speed come from the environment; unitNo is shown for a unit not recognised.
    void ReportEnvironment(std::uint32_t code, const CMcuInfo& record, const CEnvironment& env,
                           double measuredVolts, bool deviceSection, bool vccRoundUp,
                           std::uint32_t unitNo);
    // The step text is the macro's own report; a failing batch keeps the failing step's
    // error so the dialog can show it.
    void ReportBatchedMacro(std::uint32_t code, std::uint32_t deviceType, bool includeBlocks,
                            std::optional<AddressRange> blockA, AddressRange boot,
                            AddressRange normal, std::string stepText);
    void ReportProtectionBitWrite(std::uint32_t code);
    void ReportCustomRead(std::uint32_t code, ElapsedTime elapsed, std::uint32_t address,
                          std::string dataText);
    void ReportCustomProgram(std::uint32_t code, ElapsedTime elapsed, std::uint32_t address,
                             std::string_view dataText);
    void ReportChecksumRead(std::uint32_t code, ElapsedTime elapsed, std::uint32_t checksum);
    void ReportChecksumProgram(std::uint32_t code, ElapsedTime elapsed, std::uint32_t start,
                               std::uint32_t end, std::uint32_t checksum);
    // Blank, Read, Verify or Program (key 0x10, 0x11, 0x12, 0x14) of a device whose cells are
    // shown as texts. sumMode 0 or 1 labels the sum as data sum, any other as checksum.
    // protectBlocks: the " %06XH-%06XH\n" lines of the read-protect check.
    void ReportTextData(std::uint32_t code, std::uint32_t key, ElapsedTime elapsed,
                        std::uint32_t start, std::uint32_t end, int sumMode, std::uint32_t sum,
                        const TextDefect& defect, std::string protectBlocks);
    // The header of any key filled with that key's values; no success lines.
    void ReportWithKey(std::uint32_t code, std::uint32_t key,
                       std::initializer_list<CFormatArg> values, std::string protectBlocks = {});
    // The whole report is the key's format itself, without a line break.
    void ReportBare(std::uint32_t key);
    // The whole report is the result text of the code and a line break.
    void ReportError(std::uint32_t code);
    // Replaces the success of the transfer report just made: the verification's Check Sum
    // failed (its result) or its sum differs from the file's (kResultTransferSumMismatch,
    // both sums shown).
    void ReportTransferSum(std::uint32_t code, std::uint32_t boxSum, std::uint32_t fileSum);
    // Adds the file and the system's reason to the failure text of the report just made:
    // " (PATH: REASON)".
    void AppendFileReason(const std::filesystem::path& path, int error);
    // One more line under a failure, in the report and in the failure text.
    void AppendFailureDetail(std::string_view line);

private:
    // Empties everything, stores the code and builds the header from the key's format.
    void Begin(std::uint32_t code, std::uint32_t key, std::initializer_list<CFormatArg> values);
    bool Succeeded() const;
    void SetExtra(std::uint32_t key, std::initializer_list<CFormatArg> values);
    // Composes the text: success lines on success, otherwise the failure text as error.
    void Finish();
    void Finish(std::string failureText);
    // The defect classes whose detail rules apply to a report.
    enum DefectRule : unsigned { BlankRule = 1, WriteRule = 2, VerifyRule = 4 };
    std::string DefectText(unsigned rules, const CMcuInfo& record, const Defect& defect) const;
    static void AppendLine(std::string& to, std::string_view line);
    static std::string ReadProtectText(std::string_view protectBlocks);
};

extern CResultReporter theReporter;

} // namespace qtx
