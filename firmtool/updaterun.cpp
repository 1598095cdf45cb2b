// The steps of a firmware update on the wire, each frame sent and its answer checked.
#include "firmtool/updaterun.h"

#include "hexfile/hexformat.h"
#include "hexfile/updatefile.h"
#include "link/outputqueue.h"
#include "link/programmerlink.h"
#include "platform/clock.h"

#include <cstdio>
#include <utility>

namespace qtx {
namespace {

constexpr std::uint32_t kFileProgressLines = 20;

// RS Communication Set's speed codes as the tool sends them; any other speed, 9600
// included, goes out as 1.
constexpr std::pair<std::uint32_t, std::uint8_t> kSpeedCodes[] = {
    {19200, 2}, {38400, 3}, {57600, 4}, {115200, 5}};
constexpr std::uint8_t kOtherSpeedCode = 1;

// Moves the bar only when its position changes, so window events run only then.
class CBar {
public:
    explicit CBar(CUpdateProgress& progress) : progress(progress) { progress.Begin(); }
    ~CBar() { progress.End(); }
    CBar(const CBar&) = delete;
    CBar& operator=(const CBar&) = delete;

    void MoveTo(int next) {
        if (next == position)
            return;
        position = next;
        progress.MoveBar(position);
    }

private:
    CUpdateProgress& progress;
    int position = 0;
};

// Send, receive and check of one step; the run stops at the first that fails.
class CStepRun {
public:
    CStepRun(CSerialPort& port, std::uint32_t baud, const std::vector<std::string>& lines,
             const UpdateStep& step, CBar& bar)
        : port(port), baud(baud), lines(lines), step(step), bar(bar) {}

    bool Run() { return Send() && Receive() && Check(); }
    std::uint16_t Checksum() const {
        return static_cast<std::uint16_t>(
            CProgrammerLink::HexValue(answer, kAnswerValue.offset, kAnswerValue.digits));
    }

private:
    bool Send() {
        if (step.timeoutMs != 0 && !port.SetTimeouts(0, 0, step.timeoutMs, 0, 0))
            return false;
        const std::string frame = StepFrame(step, baud);
        if (!port.Write(frame.data(), static_cast<std::uint32_t>(frame.size())))
            return false;
        if (step.switchesSpeed && !port.Drain()) // all of the request at the old speed
            return false;
        if (step.pauseMs != 0)
            Clock().Sleep(step.pauseMs);
        if (step.switchesSpeed && !port.SetState(baud, 8, 0, 2))
            return false;
        return !step.transfersFile || (ReadAnswer() && TransferFile());
    }

    bool Receive() { return step.answerBytes == 0 || ReadAnswer(); }

    // Judged on the bytes of this answer only: a short one cannot pass on what an
    // earlier answer left in the buffer, nor show digits that never came as the checksum.
    bool Check() const {
        if (step.answerBytes == 0)
            return true;
        const std::size_t errorClass = kAnswerStatus.offset; // its two digits, then the detail
        const std::size_t needed =
            step.answersChecksum ? kAnswerValue.offset + kAnswerValue.digits : errorClass + 2;
        return answer.size() >= needed && answer[errorClass] == '0' &&
               answer[errorClass + 1] == '0';
    }

    // Received when the read worked and at least one byte came.
    bool ReadAnswer() {
        answer.assign(step.answerBytes, '\0');
        std::uint32_t got = 0;
        const bool ok = port.Read(answer.data(), step.answerBytes, &got);
        answer.resize(ok ? got : 0);
        return !answer.empty();
    }

    // The file's non-empty lines, each with its CR in one write, nothing read in between,
    // written ahead of the line by about 100 ms; the bar shows the lines that have left.
    bool TransferFile() {
        COutputQueue queue(port);
        for (std::size_t written = 1; written <= lines.size(); ++written) {
            if (!queue.Write(lines[written - 1]))
                return false;
            if (written % kFileProgressLines == 0)
                bar.MoveTo(step.barFrom +
                           (step.barTo - step.barFrom) *
                               static_cast<int>(queue.LinesSent() * 100 / lines.size()) / 100);
        }
        return true;
    }

    CSerialPort& port;
    const std::uint32_t baud;
    const std::vector<std::string>& lines;
    const UpdateStep& step;
    CBar& bar;
    std::string answer;
};

// Why the firmware file was refused, for the message's details.
std::string FileFault(const std::filesystem::path& file, const CUpdateFile& firmware,
                      std::uint32_t fault) {
    std::string why = file.string() + ": ";
    if (fault == kResultFileOpenFailed)
        why += "cannot be read";
    else if (firmware.FaultLine() == 0)
        why += "does not end with the end record";
    else
        why += "line " + std::to_string(firmware.FaultLine()) + " is not a sound Intel HEX record";
    return why + "; nothing was sent to the programmer.";
}

} // namespace

std::vector<UpdateStep> DefaultUpdateSteps() {
    return {
        {.command = 0x55, .pauseMs = 5000, .barTo = 10},
        {.command = 0x31,
         .payload = "020002",
         .timeoutMs = 10000,
         .pauseMs = 30,
         .switchesSpeed = true,
         .answerBytes = 12,
         .barFrom = 11,
         .barTo = 20,
         .failure = kFailedSpeed},
        {.command = 0x27,
         .timeoutMs = 10000,
         .answerBytes = 12,
         .barFrom = 21,
         .barTo = 30,
         .failure = kFailedRamClear},
        {.command = 0x90,
         .payload = "00000000",
         .timeoutMs = 10000,
         .transfersFile = true,
         .answerBytes = 12,
         .barFrom = 31,
         .barTo = 95,
         .failure = kFailedDownload},
        {.command = 0x53,
         .timeoutMs = 15000,
         .answerBytes = 30,
         .barFrom = 96,
         .barTo = 100,
         .failure = kFailedFirmProgram},
        {.command = 0x20,
         .payload = "00000001FFFF",
         .timeoutMs = 10000,
         .answerBytes = 16,
         .answersChecksum = true,
         .barFrom = 100,
         .barTo = 100,
         .failure = kFailedChecksum},
    };
}

std::uint8_t SpeedCode(std::uint32_t baud) {
    for (auto [speed, code] : kSpeedCodes)
        if (speed == baud)
            return code;
    return kOtherSpeedCode;
}

std::string StepFrame(const UpdateStep& step, std::uint32_t baud) {
    std::string payload;
    if (step.switchesSpeed) {
        char code[3];
        std::snprintf(code, sizeof code, "%02X", SpeedCode(baud));
        payload = code;
    }
    payload += step.payload;
    std::string frame;
    CProgrammerLink::BuildFrame(kRequestStart, frame, step.command, payload);
    return frame;
}

UpdateOutcome RunUpdate(CSerialPort& port, std::uint32_t baud, const std::filesystem::path& file,
                        CUpdateProgress& progress, const std::vector<UpdateStep>& steps) {
    CBar bar{progress};
    // Read and checked before the reset, so that a file the box could not take never
    // leaves it reset and cleared for nothing.
    CUpdateFile firmware;
    if (const std::uint32_t fault = firmware.Load(file, kHexIntel); fault != 0)
        return UpdateOutcome::Failed(kFailedDownload, FileFault(file, firmware, fault));
    std::vector<std::string> lines;
    for (const std::string& line : firmware.Lines())
        if (!line.empty())
            lines.push_back(line + '\r');
    UpdateOutcome outcome;
    for (const UpdateStep& step : steps) {
        CStepRun run{port, baud, lines, step, bar};
        if (!run.Run() && step.failure != kUpdateSucceeded)
            return UpdateOutcome::Failed(step.failure);
        bar.MoveTo(step.barTo);
        if (step.answersChecksum)
            outcome.checksum = run.Checksum();
    }
    return outcome;
}

} // namespace qtx
