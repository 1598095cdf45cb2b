#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "link/serialport.h"

namespace qtx {

// Failure numbers of an update; the message table maps each to its text.
enum UpdateFailure : int {
    kUpdateSucceeded = -1,
    kFailedSpeed = 0,
    kFailedRamClear = 1,
    kFailedDownload = 2,
    kFailedFirmProgram = 3,
    kFailedChecksum = 4,
    kFailedQtxHexMissing = 5,
    kFailedPort = 6,
    kFailedQtx1024HexMissing = 7,
};

// One step of the update: a fixed request, a pause, an answer of a fixed size. Every
// request goes out as a frame of the link's frame format.
struct UpdateStep {
    std::uint8_t command = 0;
    const char* payload = "";      // hex digits; the speed step's follow the speed code
    std::uint32_t timeoutMs = 0;   // read time-out set before sending; 0 leaves it
    std::uint32_t pauseMs = 0;     // after sending
    bool switchesSpeed = false;    // the port goes to the transfer speed after the pause
    bool transfersFile = false;    // a first answer of answerBytes, then the file's lines
    std::uint32_t answerBytes = 0; // the answer read; 0 reads nothing and always passes
    bool answersChecksum = false;  // the answer carries the box's RAM checksum
    int barFrom = 0, barTo = 0;    // the step's segment of the progress bar
    UpdateFailure failure = kUpdateSucceeded; // reported when the step fails; none: not looked at
};

// Firm Reset, Speed, RAM Clear, Download, F/W program, Checksum, as the box needs them.
std::vector<UpdateStep> DefaultUpdateSteps();

// The speed code of RS Communication Set: 19200 2, 38400 3, 57600 4, 115200 5, else 1.
std::uint8_t SpeedCode(std::uint32_t baud);

// The request of a step at a transfer speed, CR included.
std::string StepFrame(const UpdateStep& step, std::uint32_t baud);

// The progress dialog of an update as the run drives it.
class CUpdateProgress {
public:
    virtual ~CUpdateProgress() = default;
    virtual void Begin() = 0;               // shows the dialog; pending window events run here too
    virtual void MoveBar(int position) = 0; // 0..100; pending window events run here
    virtual void End() = 0;
};

struct UpdateOutcome {
    UpdateFailure failure = kUpdateSucceeded;
    std::uint16_t checksum = 0; // the box's RAM checksum on success
    // why the port could not be used, where the missing firmware file belongs, or why the
    // firmware file was refused
    std::string detail;

    static UpdateOutcome Failed(UpdateFailure failure, std::string detail = {}) {
        UpdateOutcome outcome;
        outcome.failure = failure;
        outcome.detail = std::move(detail);
        return outcome;
    }
};

// Reads and checks the firmware file, then runs the steps in order on an open port until
// the first that fails; a file that is unreadable or no sound Intel HEX file ends it as a
// failed download before anything is sent. The progress dialog is closed on every way out.
UpdateOutcome RunUpdate(CSerialPort& port, std::uint32_t baud, const std::filesystem::path& file,
                        CUpdateProgress& progress,
                        const std::vector<UpdateStep>& steps = DefaultUpdateSteps());

} // namespace qtx
