#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "device/programmer.h"
#include "devinfo/mcuinfo.h"

namespace qtx {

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
    bool vccRoundUp = false;       // the environment report rounds the voltage up (scripts)
    bool mainWindowExists = false; // set by the shell once its frame is shown
    // Resets the operation dialogs' remembered texts after an environment file was taken
    // (the application core installs it).
    std::function<void(const CMcuInfo&)> resetDialogDefaults;

    // --- line ---------------------------------------------------------------------------

    // Opens and sets the line; on any failure the port is closed again. linkReady tells.
    bool OpenLine(int port, std::uint32_t baud, std::uint8_t byteSize, std::uint8_t parity,
                  std::uint8_t stopBits, std::uint32_t readTimeout);
    // RS Communication Set; its outcome is linkReady. Hint 10003.
    bool CommunicationSet(int port, std::uint32_t baud, std::uint8_t byteSize, std::uint8_t parity,
                          std::uint8_t stopBits, std::uint32_t readTimeout, bool writeLog);
    // The box's version text, model and firmware kind; false with an empty text when no
    // answer came, false with the text when it names no known model.
    bool GetVersion(std::string& text);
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
    // The box's unit into unit; 0 when it is the one given, 0x500000 when another.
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

private:
    std::vector<CDocumentObserver*> observers;
};

} // namespace qtx
