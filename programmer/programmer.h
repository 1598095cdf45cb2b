#pragma once
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "devinfo/addressmap.h"
#include "devinfo/mcuinfo.h"
#include "link/programmerlink.h"
#include "link/protocol.h"
#include "report/resultreporter.h"
#include "report/results.h"

namespace qtx {

// The range text of an erase choice that erases the whole device, not a block.
constexpr const char* kWholeEraseText = "All Erase";

// Marks the first and the last exchange of a sequence; a single operation is both.
struct StepFlags {
    bool first = true;
    bool last = true;
};

// The document's question before a basic target command: may the box take it? The check
// may itself send commands to the MCU (boot program, check code); it then sets
// clearFirstStep so the command does not claim to open the sequence. Not ready leaves the
// reason in the link's result.
class CReadinessCheck {
public:
    virtual ~CReadinessCheck() = default;
    virtual bool CheckReady(std::uint32_t start, bool& clearFirstStep) = 0;
};

// The nine values of an MCU Set request. The option nibbles are derived from clockTiming,
// lockType and the record's options when the request is built.
struct DeviceSetting {
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    std::uint32_t ramBase = 0;
    std::uint8_t deviceNo = 0;
    std::uint8_t commAlgorithm = 0;
    std::uint8_t dataType = 0;
    std::uint8_t vddOutput = 0;
    std::uint8_t clockTiming = 0;
    std::uint8_t lockType = 0;
};

// What the Boot Download conversation sends: the description values of the boot program
// file and its records in sending order, without line ends.
struct BootImage {
    std::uint16_t count = 0; // data bytes in the file
    std::uint8_t sum = 0;    // low byte of their sum
    std::uint8_t kind = 0;   // 0 Intel HEX, 1 Motorola S-record
    std::vector<std::string> lines;
};

class CUpdateFile; // hexfile/updatefile.h

// The programmer's command set on top of the frame transaction. Every operation returns
// true exactly when `result` is below 0x100 afterwards and leaves its report in
// theReporter. Basic operations serve devices known from the unit tables alone; the
// "Table" operations serve devices described by an MCU information file (the document
// has made their readiness and range checks).
class CProgrammer : public CProgrammerLink {
public:
    explicit CProgrammer(CMcuInfo& record);

    CMcuInfo& record;

    // None installed: the box is always ready.
    void SetReadinessCheck(CReadinessCheck* check) { readiness = check; }

    // Outcome of the last target exchange for macro sequences: step code, elapsed time and
    // checksum; the defect fields when the box reported one.
    MacroStep lastStep;
    Defect lastDefect;

    // How long the box may take to answer a command. The check code 0x8C keeps the time-out
    // in force, the firmware commands have their own.
    static std::uint32_t CommandTimeout(std::uint8_t command);
    // Time-outs outside the command table: each step of a split command, the read-protect
    // check's Custom Read, and the normal time-out a text upload leaves in force.
    static constexpr std::uint32_t kSplitStepTimeoutMs = 300000;
    static constexpr std::uint32_t kReadProtectTimeoutMs = 90000;
    static constexpr std::uint32_t kNormalTimeoutMs = 7000;
    // Fixed-width upper-case hexadecimal request fields (value, digits); a wider value keeps
    // its low digits, so a field never shifts the ones after it.
    static std::string HexFields(std::initializer_list<std::pair<std::uint32_t, int>> fields);

    // The common frame of an operation: measures the exchange (when the record shows
    // times), hands the outcome with the elapsed time to report, and returns success.
    bool TimedExchange(const std::function<void()>& exchange,
                       const std::function<void(ElapsedTime)>& report);
    // A field of the last answer.
    std::uint32_t AnswerValue(AnswerField field) const;

    // --- mode bytes, address mapping, host-side checks (addressing.cpp) --------------

    // Stores the attribute of the first attribute range holding the address in the
    // record's currentAttribute.
    void SelectBlockAttribute(std::uint32_t address);
    std::uint8_t BasicModeByte(StepFlags flags) const;
    std::uint8_t ExtendedModeByte(std::uint32_t romType, StepFlags flags, bool bit4 = false) const;
    // ROM type of the area holding the address; 0 when the record lists none.
    std::uint32_t RomTypeAt(std::uint32_t address) const;

    // The record's addressing as it stands now.
    CAddressMap Map() const { return CAddressMap(record); }

    // Alignment rule of Blank, Read, Verify, Program, Boot Read and Boot Program by the
    // record's writeUnit and dataType.
    bool AlignmentOk(std::uint8_t command, std::uint32_t start, std::uint32_t end) const;
    // The range checks made before a command; a failure sets result and reports it through
    // the command's report form.
    bool CheckRange(std::uint8_t command, std::uint32_t start, std::uint32_t end);
    bool CheckMacroRange(std::uint32_t key, std::uint32_t start, std::uint32_t end);
    bool CheckRangeTable(std::uint8_t command, std::uint32_t start, std::uint32_t end);
    // Checksum, Fill, Move and Upload. third: Move's destination (checked), Fill's data or
    // Upload's offset (for the report).
    bool CheckRamRange(std::uint8_t command, std::uint32_t start, std::uint32_t end,
                       std::uint32_t third = 0);
    // Address and value of a table-driven Memory Set or Custom Program; sets result only.
    bool CheckValueTable(std::uint32_t address, std::uint32_t value);

    // --- target memory, basic family -------------------------------------------------
    // (ReadDevice is the Read command; Read itself stays the link's timed read.)

    bool Blank(std::uint32_t start, std::uint32_t end, StepFlags flags = {});
    bool ReadDevice(std::uint32_t start, std::uint32_t end, StepFlags flags = {});
    bool Verify(std::uint32_t start, std::uint32_t end, StepFlags flags = {});
    bool Program(std::uint32_t start, std::uint32_t end, StepFlags flags = {});
    bool BootRead(std::uint32_t start, std::uint32_t end, StepFlags flags = {});
    bool BootProgram(std::uint32_t start, std::uint32_t end, std::uint32_t eraseAddress,
                     StepFlags flags = {});
    // Writes the lock bit of the block at address.
    bool BlockSet(std::uint32_t blockStart, std::uint32_t blockEnd, std::uint32_t address,
                  StepFlags flags = {});
    // lockByte is the box's answer, 255 when the exchange failed.
    bool BlockRead(std::uint32_t blockStart, std::uint32_t blockEnd, std::uint32_t address,
                   std::uint8_t& lockByte, StepFlags flags = {});

    // Asks before a Program when the range writes into the ID-code area; false only when
    // the user cancelled (result 0xFFFF00, reported).
    bool CheckIdArea(std::uint32_t start, std::uint32_t end);

    // --- target memory, table-driven family -------------------------------------------

    bool BlankTable(std::uint32_t start, std::uint32_t end, StepFlags flags, std::uint32_t romType);
    bool ReadDeviceTable(std::uint32_t start, std::uint32_t end, StepFlags flags,
                         std::uint32_t romType);
    bool VerifyTable(std::uint32_t start, std::uint32_t end, StepFlags flags,
                     std::uint32_t romType);
    bool ProgramTable(std::uint32_t start, std::uint32_t end, StepFlags flags,
                      std::uint32_t romType);
    bool BootReadTable(std::uint32_t start, std::uint32_t end, StepFlags flags,
                       std::uint32_t romType);
    bool BlockSetTable(std::uint32_t blockStart, std::uint32_t blockEnd, std::uint32_t address,
                       StepFlags flags, std::uint32_t romType);
    bool BlockReadTable(std::uint32_t blockStart, std::uint32_t blockEnd, std::uint32_t address,
                        std::uint8_t& lockByte, StepFlags flags, std::uint32_t romType);

    // --- RAM buffer, device addresses (rambuffer.cpp) ----------------------------------

    bool Checksum(std::uint32_t start, std::uint32_t end, std::uint32_t& checksum);
    // The Check Sum exchange alone, without a report: the box's sum of a device range.
    bool RamSum(std::uint32_t start, std::uint32_t end, std::uint32_t& sum);
    bool Fill(std::uint32_t start, std::uint32_t end, std::uint32_t value);
    bool MemorySetWrite(std::uint32_t address, std::uint32_t value);
    bool MemorySetRead(std::uint32_t address, std::uint32_t& value);
    // One write per cell in address order, each reported; stops at the first failure.
    bool MemorySetRange(std::uint32_t start, std::span<const std::uint16_t> cells);
    // The script's INC and DEC: a one- or two-cell counter, binary or decimal (BCD).
    bool StepCounter(CounterStep step, std::uint32_t address, bool twoCells, bool decimal);
    bool Move(std::uint32_t start, std::uint32_t end, std::uint32_t destination);
    bool ExchangeRam(std::uint32_t start, std::uint32_t end);
    bool RamClear();

    // --- identification, voltage, protection ------------------------------------------

    // The box's firmware version; withTables also reads both unit tables' versions and
    // writes the Version report; tableVersions (optional) receives the QTX and VKD tables'.
    bool Version(bool withTables, bool model1M, std::string& monitorVersion,
                 std::string (*tableVersions)[2] = nullptr);
    bool MeasureWriteVoltage(double& volts);
    bool McuStatus(std::uint32_t& status);
    // modeField: 0 for the user's command, otherwise a mode byte. version: the three
    // characters the MCU answers.
    bool BootVersion(std::uint8_t modeField, std::string& version);
    // Check code 0x8C with the time-out in force; answer is 0 when the box sends none.
    bool CheckCode(std::uint32_t address, std::uint32_t value, std::uint32_t& answer);
    bool CustomRead(std::uint32_t address, std::uint32_t& value);
    bool CustomProgram(std::uint32_t address, std::uint32_t value);
    bool ProtectionBitWrite(std::uint32_t address, std::uint32_t value);
    bool ChecksumRead(std::uint32_t address, std::uint32_t& checksum);
    bool ChecksumProgram(std::uint32_t address, std::uint32_t start, std::uint32_t end,
                         std::uint32_t checksum);
    // Custom Read of the record's read-protect address; a protect block of the record that
    // is enabled and holds start or end gives 0x9700 and lists the blocks in the report.
    bool CheckReadProtect(std::uint32_t start, std::uint32_t end);
    // The data text of the Custom Read and Custom Program reports.
    std::string CustomDataText(std::uint32_t value) const;

    // --- composite exchanges ----------------------------------------------------------

    bool EraseAll(std::uint32_t eraseAddress, StepFlags flags = {});
    bool EraseBlock(std::uint32_t blockStart, std::uint32_t blockEnd, std::uint32_t eraseAddress,
                    StepFlags flags = {});
    // Every entry but the whole-device entries, once each.
    bool EraseBlockList(std::span<const EraseArea> areas, StepFlags flags = {});
    bool EraseAllTable(std::uint32_t eraseAddress, StepFlags flags, std::uint32_t romType);
    bool EraseBlockTable(std::uint32_t start, std::uint32_t end, std::uint32_t eraseAddress,
                         std::uint32_t romType, StepFlags flags);
    bool EraseRangeTable(std::uint32_t start, std::uint32_t end, StepFlags flags);
    // addresses: hexadecimal erase addresses separated by ">".
    bool EraseNamedTable(std::string_view addresses, StepFlags flags);
    bool PrepareErase(std::uint32_t start, std::uint32_t end, StepFlags flags);
    bool PrepareEraseAll(StepFlags flags);

    DeviceSetting OwnSetting() const;
    bool SetDevice(const DeviceSetting& setting);
    bool RestoreDevice();

    // Read, Blank, Verify or Program per sub-range of the optimization mode.
    bool SplitCommand(std::uint8_t command, std::uint32_t start, std::uint32_t end, StepFlags flags,
                      std::uint32_t romType);
    // Basic or table-driven form by the record's fromInfoFile. idFormat 0: the text is
    // characters, 1: hexadecimal digits.
    bool SendIdCode(std::uint32_t idAddress, std::uint32_t idFormat, std::string_view idText,
                    StepFlags flags);
    bool BootDownload(const BootImage& image, StepFlags flags);
    // byteSize 7 or 8, parity 0/1/2, stopBits 0 (one) or 2 (two).
    bool ChangeSpeed(int port, std::uint32_t baud, std::uint8_t byteSize, std::uint8_t parity,
                     std::uint8_t stopBits, std::uint32_t normalReadTimeout);

    // --- macro step sequences (macrosteps.cpp) -----------------------------------------
    // Blank, Program and Verify of start..end as one sequence, each step timed, with the
    // macro report (key 0x100, 0x101, 0x102) at the end; a refused ID code leaves the
    // Secret Code report instead. blocks: lock choices whose Block Set runs after Program.

    bool RunBPV(std::uint32_t start, std::uint32_t end, std::span<const EraseArea> blocks = {},
                StepFlags flags = {});
    bool RunBP(std::uint32_t start, std::uint32_t end, std::span<const EraseArea> blocks = {},
               StepFlags flags = {});
    bool RunPV(std::uint32_t start, std::uint32_t end, std::span<const EraseArea> blocks = {},
               StepFlags flags = {});
    // Block Set of each chosen block overlapping start..end, appended to steps; last: the
    // final block closes the sequence.
    bool BlockSetSteps(std::uint32_t start, std::uint32_t end, std::span<const EraseArea> blocks,
                       bool last, std::vector<MacroStep>& steps);
    // The same sequences after the macro erase of start..end: the blocks of the list that
    // overlap it when the record has blockSetCmd, else the erase choices one by one
    // (eraseOption2), else the whole device at its start address.
    bool RunEBPV(std::uint32_t start, std::uint32_t end, std::span<const EraseArea> blocks = {},
                 StepFlags flags = {});
    bool RunEBP(std::uint32_t start, std::uint32_t end, std::span<const EraseArea> blocks = {},
                StepFlags flags = {});
    bool RunEPV(std::uint32_t start, std::uint32_t end, std::span<const EraseArea> blocks = {},
                StepFlags flags = {});

    // --- device batch macro (batchsteps.cpp) -------------------------------------------
    // Each leaves the report text in theReporter's text. Lists are those of the area maps
    // or the area information; a block read stores its lock state as the entry's selected.

    // Told when a step filled the box's RAM, so the views can show it.
    std::function<void()> ramChanged;

    bool RunBatchMap(std::uint32_t type, bool include, std::uint32_t bootStart,
                     std::uint32_t bootEnd, std::uint32_t normalStart, std::uint32_t normalEnd);
    bool RunBatchAreas(std::uint32_t type, bool include, std::uint32_t blockAStart,
                       std::uint32_t blockAEnd, std::uint32_t bootStart, std::uint32_t bootEnd,
                       std::uint32_t normalStart, std::uint32_t normalEnd);
    // One step of one area; list may be null (no block information).
    bool BatchStep(std::uint32_t type, std::uint32_t start, std::uint32_t end,
                   std::vector<EraseArea>* list, StepFlags flags);
    bool BatchStepArea(std::uint32_t type, std::uint32_t start, std::uint32_t end,
                       std::vector<EraseArea>& list, StepFlags flags, bool include);
    // Block routines over the list's entries overlapping start..end, 500 ms apart; with no
    // such entry they fail with 0x2000. text: the joined reports of their steps.
    bool EraseOverlapping(std::uint32_t start, std::uint32_t end, std::span<const EraseArea> list,
                          std::string& text, StepFlags flags);
    // all: every overlapping entry, else those whose selected is set; none chosen writes
    // nothing and reports the release form.
    bool WriteBlockLocks(std::uint32_t start, std::uint32_t end, std::span<const EraseArea> list,
                         std::string& text, bool all, StepFlags flags);
    bool ReadBlockStates(std::uint32_t start, std::uint32_t end, std::vector<EraseArea>& list,
                         std::string& text, StepFlags flags);
    // Lock bits ineffective (include) or effective for the macro: bit 0 of lockType.
    void SetLockTypeForBlocks(bool include);

    // --- RAM streams (ramtransfer.cpp) and firmware rewrite (firmwareupdate.cpp) ------
    // Streams report nothing themselves (their callers do), except DumpRange. Between
    // pieces they set the user port's progress to the pieces done, let window messages
    // run and end by Stop with 0xFFFF00 when the user cancelled.

    static constexpr std::uint8_t kHexKindIntel = kHexIntel;
    static constexpr std::uint8_t kHexKindMotorola = kHexMotorola;

    // The lines of a download in file order, each without its line end; false when none
    // is left.
    using CLineSource = std::function<bool(std::string& line)>;
    // One uploaded text line with its LF, exactly as received; false when it could not be
    // kept (the upload then ends by Stop with 0x400000).
    using CLineSink = std::function<bool(std::string_view line)>;
    // One group of raw cells and the RAM index of its first cell; false as above.
    using CCellSink =
        std::function<bool(std::uint32_t ramIndex, std::span<const std::uint16_t> cells)>;

    // The box's code of a line speed for RS Communication Set; 0xFF for one it lacks.
    static std::uint8_t BaudCode(std::uint32_t baud);

    bool DumpRange(std::uint32_t start, std::uint32_t end, std::vector<std::uint16_t>& cells);
    // address: a device address; the RAM base is added. A kind other than Intel HEX or
    // S-record sends nothing and gives 0x400100.
    bool DownloadStart(std::uint32_t address, std::uint8_t hexKind);
    bool SendLine(std::string_view line);
    bool ReceiveFinal();
    // After DownloadStart: every line with CR CR in one write each, written ahead of the line
    // by about 100 ms of its time, no answer awaited per line, then the final answer.
    bool DownloadLines(const CLineSource& source);
    // start and end are device addresses; offset is the caller's record offset, to which
    // the gap length (start at or above the gap) and the RAM base are added here.
    bool UploadStart(std::uint32_t start, std::uint32_t end, std::uint32_t offset,
                     std::uint8_t textKind);
    bool BinaryUploadStart(std::uint32_t ramIndex, std::uint32_t count);
    bool StopTransfer();
    // The programmer formats the HEX text; the lines go to the sink as received.
    bool UploadText(std::uint32_t start, std::uint32_t end, std::uint32_t offset,
                    std::uint8_t textKind, const CLineSink& sink);
    // Raw cells of RAM indices ramIndex .. ramIndex + count - 1, in groups of at most 16
    // that start on 16-cell boundaries after a ragged first piece. The boundaries are those
    // of firstAddress (the file address of the first cell, when the records are numbered
    // otherwise than the RAM), else of ramIndex.
    bool UploadBinary(std::uint32_t ramIndex, std::uint32_t count, const CCellSink& sink,
                      std::optional<std::uint32_t> firstAddress = std::nullopt);
    bool UpdateFirmware(const std::string& path, std::uint32_t speed);
    bool UpdateMapFile(const std::string& path, std::uint32_t ramStart, std::uint32_t ramEnd);

    // The protect blocks found by the last read-protect check, " %06XH-%06XH\n" each.
    std::string readProtectBlocks;

private:
    struct TargetRequest {
        std::uint8_t command = 0;
        std::uint32_t start = 0; // range; block range for Block Set and Erase
        std::uint32_t end = 0;
        std::uint32_t address = 0; // erase, block or boot erase address
        std::uint8_t field = 0;    // Erase: 0 whole device, 1 block; Block Set: 1 write, 0 read
    };

    // Readiness and pending ID collation (or the boot alignment rule); may clear the
    // first-step flag. Reports a failure through the command's form.
    bool PrepareTarget(const TargetRequest& request, StepFlags& flags);
    bool RunBasic(const TargetRequest& request, StepFlags flags);
    bool RunTable(const TargetRequest& request, StepFlags flags, std::uint32_t romType);
    // Sends one target request, decodes its answer into lastStep, lastDefect and
    // lastLockByte; no report.
    bool SendTarget(const TargetRequest& request, std::uint8_t mode, std::uint32_t timeoutMs);
    void ReportTarget(const TargetRequest& request);
    bool FailTarget(const TargetRequest& request, std::uint32_t word);
    // Exchange with the command's own time-out.
    bool ExchangeCommand(std::uint8_t command, std::string_view payload);
    std::uint32_t BasicRangeResult(std::uint8_t command, std::uint32_t start,
                                   std::uint32_t end) const;
    bool MapRange(std::uint32_t start, std::uint32_t end, std::uint32_t& first,
                  std::uint32_t& last);
    bool Fail(std::uint32_t word);
    // Erase-list report: the erased and failed block texts when a block failed.
    void ReportEraseBlocks(const std::string& erased, const std::string& failed, bool anyErased,
                           bool anyFailed, ElapsedTime elapsed);
    bool SendIdBasic(std::uint32_t idAddress, std::uint32_t idFormat, std::string_view idText,
                     StepFlags flags);
    bool SendIdTable(std::uint32_t idAddress, std::uint32_t idFormat, std::string_view idText,
                     StepFlags flags);
    // Boot Download's request and the line-by-line conversation that follows it.
    void BootConversation(const BootImage& image, StepFlags flags);
    bool SendSecretCode(std::uint32_t idAddress, std::uint32_t idFormat, std::uint32_t byteCount,
                        const std::string& idPart, std::uint8_t mode);

    enum class MacroKind { BPV, BP, PV, EBPV, EBP, EPV };
    bool RunMacro(MacroKind kind, std::uint32_t start, std::uint32_t end,
                  std::span<const EraseArea> blocks, StepFlags flags);
    bool MacroErase(std::uint32_t start, std::uint32_t end, std::span<const EraseArea> blocks,
                    StepFlags flags);

    // RAM streams and firmware rewrite.
    enum class LinesEnd { AllSent, WriteFailed, Stopped };
    bool DownloadRequest(std::uint32_t ramOffset, std::uint8_t hexKind);
    // goOn(lines that have left the port) after each line is written and once more when all
    // have left; false stops the loop.
    LinesEnd StreamLines(const CLineSource& source,
                         const std::function<bool(std::uint32_t sent)>& goOn);
    bool UploadTextLines(const CLineSink& sink);
    // Progress, pending window messages, then the cancel test.
    bool Cancelled(std::uint32_t piecesDone);
    bool StopStream(std::uint32_t word); // Stop, then result = word; false
    // Downloads a file read and checked before to RAM offset 0; stepProgress(0..100).
    bool DownloadUpdateFile(CUpdateFile& file, std::uint8_t hexKind,
                            const std::function<void(int)>& stepProgress);

    CReadinessCheck* readiness = nullptr;
    std::uint8_t lastLockByte = 0xFF;
};

} // namespace qtx
