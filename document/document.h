#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "devinfo/mcuinfo.h"
#include "programmer/programmer.h"

namespace qtx {

struct CBootFile;

// What the views are told when the document changed.
enum : int {
    kHintRamChanged = 10001,
    kHintDeviceChanged = 10002, // device or environment
    kHintLineChanged = 10003,
    kHintVoltageMeasured = 10005,
};

// A view of the document. Observers add and remove themselves; one may remove itself (or
// another) while it is being told.
class CDocumentObserver {
public:
    virtual ~CDocumentObserver() = default;
    virtual void OnUpdate(int hint) = 0;
};

// What the box's version text tells. Characters are read only where the text has them: a
// value is formed from the digits present, none giving 0.
struct CBoxVersion {
    bool model1M = false;
    std::int32_t versionFormat = 0;            // 1: first digit 4 or more
    std::optional<std::int32_t> firmwareKindS; // only the newer format names the kind
    std::uint32_t number = 0;                  // D.XX.YY as 0xDXXYY
};
// False when the text names no model the program knows.
bool DecodeVersion(std::string_view text, CBoxVersion& version);

// The one document: the current-device record, the link to the box that works on it, and
// the services every operation uses (log, view hints, readiness). Qt-free; the GUI shows it.
class CWinQTXDoc : public CReadinessCheck {
public:
    CWinQTXDoc();
    ~CWinQTXDoc() override; // closes the port
    CWinQTXDoc(const CWinQTXDoc&) = delete;
    CWinQTXDoc& operator=(const CWinQTXDoc&) = delete;

    CMcuInfo device; // declared before link, which works on it
    // Its result is also where the document's own outcomes go.
    CProgrammer link{device};
    bool linkReady = false;
    bool model1M = false;          // written by GetVersion
    std::string versionText;       // the box's last version text that named a model
    bool vccRoundUp = false;       // the environment report rounds the voltage up (scripts)
    bool mainWindowExists = false; // set by the shell once its frame is shown
    // The last initial setting ended in a failed firmware rewrite: retrying would reset the
    // box again and fail again, so the start-up and the dialog command stop.
    bool firmwareRewriteFailed = false;
    // Every download and upload of a HEX file ends with the box's Check Sum of what was
    // moved compared with the file's ([Transfer] VerifyChecksum=1 of the profile, qtxrun
    // --verify-transfers). Not for the pieces of a device with an address gap: where the
    // box puts a piece's records there is its own affair.
    bool verifyTransfers = false;
    // Resets the operation dialogs' remembered texts after an environment file was taken
    // (the application core installs it).
    std::function<void(const CMcuInfo&)> resetDialogDefaults;

    // --- line ---------------------------------------------------------------------------

    // Opens and sets the line; on any failure the port is closed again. linkReady tells.
    bool OpenLine(int port, std::uint32_t baud, std::uint8_t byteSize, std::uint8_t parity,
                  std::uint8_t stopBits, std::uint32_t readTimeout);
    // Why port `port` could not be opened or set, by the link's last failure: "the port
    // COM1 (/dev/ttyUSB0) cannot be opened: Permission denied; ...".
    std::string PortFailureText(int port) const;
    // RS Communication Set; its outcome is linkReady. Hint 10003.
    bool CommunicationSet(int port, std::uint32_t baud, std::uint8_t byteSize, std::uint8_t parity,
                          std::uint8_t stopBits, std::uint32_t readTimeout, bool writeLog);
    // The box's version text, model and firmware kind; false with an empty text when no
    // answer came, false with the text when it names no known model.
    bool GetVersion(std::string& text);
    // The first Version of a start, on a box a killed host or a late answer may have left
    // streaming or at the environment's speed: the line purged and quiet first; without an
    // answer, Stop, quiet and once more; then, when the environment's speed is another,
    // the Version there and the box set back to 9600 bit/s. Each step goes into the wire
    // trace. GetVersion's answer and text.
    bool ReachBox(std::string& text);
    bool ReadStatus(std::uint8_t& unit);
    // Leaves the box at the start speed.
    void EndProcessing(bool warn);

    // --- log and views ------------------------------------------------------------------

    // One call of the user port's log sink.
    void WriteLog(std::string_view text, bool newline);
    void FlushReport(bool newline); // the reporter's finished report
    void AddObserver(CDocumentObserver* observer);
    void RemoveObserver(CDocumentObserver* observer);
    void UpdateAllViews(int hint);

    // Message boxes are shown unless a quiet caller runs after the main window exists.
    bool ShowMessages(bool quiet) const { return !(quiet && mainWindowExists); }

    // --- readiness and the device steps -------------------------------------------------

    // Before each basic target command: boot program current, check code, write voltage.
    bool CheckReady(std::uint32_t start, bool& clearFirstStep) override;
    // Only for records with vddInput; hint 10005.
    bool ReadWriteVoltage();
    // MCU Set with the record, then its attribute-table entry; hint 10002.
    bool SendDeviceSetting(bool writeLog);
    // The ID code, basic or table-driven form by the record's fromInfoFile.
    bool SendSecretCode(std::uint32_t address, const std::string& idText, std::uint32_t idFormat,
                        StepFlags flags);

    // --- initial setting ----------------------------------------------------------------

    // From identified to ready; true when link.result is below 0x100 at the end.
    bool InitialSetting(bool showDialog, bool quiet);
    // The box's unit into unit; 0 when it is the one given, kResultUnitChanged when another.
    std::uint32_t CheckUnit(std::uint8_t& unit, bool ask);
    // The script's environment-file command; a relative path is taken from the program
    // folder.
    bool LoadEnvironmentFile(const std::filesystem::path& path);
    // The box's password check: true only for the installation's password.
    bool AcceptPassword(const std::string& text) const;

    // --- firmware and map file ----------------------------------------------------------

    bool FirmRewrite(bool model1M, int port, std::uint32_t baud, bool kindS);
    // name: relative to the program folder.
    bool MapFileUpdate(const std::string& name, std::uint32_t start, std::uint32_t end);

    // --- HEX files (dochex.cpp) ---------------------------------------------------------

    // Loads an Intel HEX or S-record file into the box's RAM at the user's offset; on a
    // device with an address gap an S-record file goes as two pieces around it. report:
    // each report goes to the log.
    bool DownloadHex(const std::filesystem::path& path, std::uint32_t offset, bool showProgress,
                     bool report);
    bool DownloadOneFile(const std::filesystem::path& path, std::uint32_t offset,
                         bool showProgress);
    // Saves start..end as a HEX file of type 0 (Intel HEX) or 1 (S-record); records carry
    // the device address plus offset. The box formats them itself below firmware 4.
    bool UploadHex(const std::filesystem::path& path, std::uint32_t start, std::uint32_t end,
                   std::uint32_t offset, std::uint8_t type, bool showProgress, bool report);

    // --- flash operations (flashops.cpp) --------------------------------------------------
    // Each returns its success, writes its report when writeLog is set and shows the wait
    // cursor while it runs.

    // Before a table-driven operation; first tells that it already sent the MCU a step.
    bool CheckReadyTable(bool& first, std::uint32_t start, std::uint32_t end);
    // MCU Set with the record's values for start..end.
    bool SwitchArea(std::uint32_t start, std::uint32_t end);
    bool EraseWhole(std::uint32_t eraseAddress, bool writeLog);
    bool EraseBlockRange(std::uint32_t start, std::uint32_t end, std::uint32_t eraseAddress,
                         bool writeLog);
    bool EraseBlocks(std::span<const EraseArea> areas, bool writeLog);      // basic devices
    bool EraseRange(std::uint32_t start, std::uint32_t end, bool writeLog); // table-driven
    bool EraseNamed(const std::string& addresses, bool writeLog);           // table-driven
    // The Erase dialog's OK for the entry at index of the list it shows (eraseInfo of a
    // table-driven device, eraseAreas of a basic one); the report is always written.
    bool EraseChoice(std::size_t index);
    bool BlankCheck(std::uint32_t start, std::uint32_t end, bool writeLog);
    bool ReadTarget(std::uint32_t start, std::uint32_t end, bool writeLog);
    bool VerifyTarget(std::uint32_t start, std::uint32_t end, bool writeLog);
    bool ProgramTarget(std::uint32_t start, std::uint32_t end, bool writeLog);

    // --- macros (macros.cpp) --------------------------------------------------------------

    bool MacroBPV(std::uint32_t start, std::uint32_t end, bool writeLog);
    bool MacroBP(std::uint32_t start, std::uint32_t end, bool writeLog);
    bool MacroPV(std::uint32_t start, std::uint32_t end, bool writeLog);
    bool MacroEBPV(std::uint32_t start, std::uint32_t end, bool writeLog);
    bool MacroEBP(std::uint32_t start, std::uint32_t end, bool writeLog);
    bool MacroEPV(std::uint32_t start, std::uint32_t end, bool writeLog);

    // --- lock bits, protection, custom cells, checksum word (protection.cpp) -------------

    // lockState: 0 unlocked, 1 locked; unchanged when the read fails. flags: where the
    // exchange stands in a sequence of a basic device (table-driven ones always send (1, 1)).
    bool BlockRead(std::uint32_t blockStart, std::uint32_t blockEnd, std::uint32_t address,
                   std::uint32_t& lockState, bool writeLog, StepFlags flags = {});
    // The write exchange carries no lock value: a release (0) sends it as a lock does, and
    // the box's answer is the outcome.
    bool BlockWrite(std::uint32_t blockStart, std::uint32_t blockEnd, std::uint32_t address,
                    std::uint32_t lockValue, bool writeLog, StepFlags flags = {});
    bool ProtectBitWrite(bool writeLog);
    bool CustomRead(std::uint32_t address, bool writeLog);
    bool CustomProgram(std::uint32_t address, std::uint32_t data, bool writeLog);
    bool ChecksumRead(bool writeLog);
    // Writes the sum of the part checksums of start..end into the device's checksum word.
    bool ChecksumProgram(std::uint32_t start, std::uint32_t end, bool writeLog);
    // After a successful Program (dialog 0), Verify (1) or macro (2): what the dialog's
    // "Writing of a CheckSum" (table-driven devices, withChecksum) and "Writing of a
    // protection bit" boxes ask for; a failure fails the operation.
    bool WriteFollowUps(std::size_t dialog, std::uint32_t start, std::uint32_t end,
                        bool withChecksum, bool writeLog);

    // --- boot area (bootops.cpp) -----------------------------------------------------------

    // The boot area into the box's RAM; hint 10001.
    bool BootRead(std::uint32_t start, std::uint32_t end, bool writeLog);
    // Programs start..end from RAM, erasing with the record's first erase choice.
    bool BootProgram(std::uint32_t start, std::uint32_t end, bool writeLog);
    // Sends a loaded boot program file into the MCU; hint 10001.
    bool BootDownloadFile(const CBootFile& file, StepFlags flags, bool writeLog);
    // The MCU's boot program version as a number; false when no answer came.
    bool BootVersion(std::uint32_t& version);
    // The Boot Download dialog's OK: name goes first in the dialog's history, a relative
    // name is taken from the program folder. A file refused for anything but its name's
    // length is shown in an error box and nothing is sent; the report is always written.
    bool BootDownloadNamed(const std::string& name);

    // --- device batch macro (batchmacro.cpp) -----------------------------------------------
    // type: a code of BatchDeviceTypes (batchform.h); include: the lock bits take part.

    // The area-map form (the record's areaInfoLoaded is not 1): BOOT, then NORMAL.
    bool BatchMacroMap(std::uint32_t type, bool include, std::uint32_t bootStart,
                       std::uint32_t bootEnd, std::uint32_t normalStart, std::uint32_t normalEnd,
                       bool writeLog);
    // The area-information form: BLOCK A when the record has it, BOOT, NORMAL; ranges in
    // index addresses. True unless the type is refused: the report shows how far it came.
    bool BatchMacroAreas(std::uint32_t type, bool include, std::uint32_t blockAStart,
                         std::uint32_t blockAEnd, std::uint32_t bootStart, std::uint32_t bootEnd,
                         std::uint32_t normalStart, std::uint32_t normalEnd, bool writeLog);

    // --- RAM buffer (ramops.cpp); addresses are device addresses --------------------------

    bool RamChecksum(std::uint32_t start, std::uint32_t end, bool writeLog);
    bool RamFill(std::uint32_t start, std::uint32_t end, std::uint32_t data, bool writeLog);
    bool RamMove(std::uint32_t start, std::uint32_t end, std::uint32_t destination, bool writeLog);
    bool RamExchange(std::uint32_t start, std::uint32_t end, bool writeLog);
    // One Memory Set per cell, from address on.
    bool RamMemorySet(std::uint32_t address, std::span<const std::uint16_t> cells, bool writeLog);
    // These two write their own log lines.
    bool RamSetCell(std::uint32_t address, std::uint32_t value);
    bool RamReadCell(std::uint32_t address);
    // Counters always write their report.
    bool RamDataInc(std::uint32_t address, bool twoCells, bool decimal);
    bool RamDataDec(std::uint32_t address, bool twoCells, bool decimal);
    bool RamClear(bool writeLog);
    // RAM indices, not addresses: the map half included.
    bool RamClearRange(std::uint32_t firstIndex, std::uint32_t lastIndex, bool writeLog);
    // The RAM Clear dialog's OK: the command, or the fill that spares no map.
    bool RamClearChoice();

private:
    std::vector<CDocumentObserver*> observers;
};

} // namespace qtx
