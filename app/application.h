#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "document/document.h"

namespace qtx {

class CInstanceLock;

struct CRangeTexts {
    std::string start;
    std::string end;
    bool operator==(const CRangeTexts&) const = default;
};

// The texts the operation dialogs remember between openings, for the whole run; every
// initial setting resets the address texts from the device record.
struct CDialogTexts {
    CRangeTexts blank, read, program, verify, macro, bootProgram, checksumProgram, exchange;
    CRangeTexts bootRead;
    CRangeTexts checksum, fill, move, dump;
    std::string fillData;
    std::string moveDestination;
    // Device batch macro: the area texts; the type and the check box are kept across resets.
    CRangeTexts batchBlockA, batchBoot, batchNormal;
    std::uint32_t batchDeviceType = 0; // matches no list entry until chosen
    int batchInclude = 1;
    // Download and Upload keep theirs for the whole run, through every reset.
    std::string downloadOffset = "000000";
    CRangeTexts upload{"000000", "000000"};
    std::string uploadOffset = "000000";
    int uploadType = 0; // 0 Intel HEX, 1 S-record

    void Reset(const CMcuInfo& record);
    bool operator==(const CDialogTexts&) const = default;
};

// The window-free half of the application: one copy per user, the document, the command
// line, the start against the box and the exit. The Qt shell owns one and does the
// framework's parts around it; qtxrun and the tests use it alone.
class CApplicationCore {
public:
    static constexpr const char* kInstanceLockName = "WinQTXMutex";

    CApplicationCore();
    ~CApplicationCore();
    CApplicationCore(const CApplicationCore&) = delete;
    CApplicationCore& operator=(const CApplicationCore&) = delete;

    // arguments: the command line without the program name. False: the program ends (the
    // reason was shown).
    bool InitInstance(const std::vector<std::string>& arguments);
    // Leaves the box at the start speed and lets go of everything the start took.
    int ExitInstance();
    // The first contact with the box and the initial-setting loop.
    bool StartUp(bool hasScript);
    void ResetDialogDefaults(const CMcuInfo& record) { dialogTexts.Reset(record); }
    // The "Environment setting(&I)..." command.
    void OnEnvironmentSetting();

    std::unique_ptr<CWinQTXDoc> doc; // none before the start and after a refused one
    std::string scriptName;
    // A port named for this run only (qtxrun's --port): used instead of the environment's,
    // never saved. 0 for none.
    int portOverride = 0;
    // A speed named for this run only (qtxrun's --baud), never saved; 0 for none.
    int baudOverride = 0;
    // Why the port of the last start did not open; empty when it opened.
    std::string portFailure;
    CDialogTexts dialogTexts;

private:
    std::unique_ptr<CInstanceLock> instanceLock;
};

// Plays a configured sound; "NONE" (in any case) or no name plays nothing.
void PlayConfiguredSound(const std::string& file, bool waitUntilDone);

} // namespace qtx
