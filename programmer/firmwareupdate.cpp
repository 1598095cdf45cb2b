#include "programmer/programmer.h"

#include "platform/clock.h"
#include "platform/textfile.h"
#include "platform/userport.h"

#include <algorithm>

namespace qtx {
namespace {

constexpr std::uint32_t kFirmwareLastIndex = 0x7FFFF;
constexpr std::uint32_t kStartSpeed = 9600;
constexpr std::uint32_t kErasedCell = 0xFFFF; // the map's RAM range is filled with it first
// The update always runs with 8 data bits, no parity and two stop bits.
constexpr std::uint8_t kByteSize = 8, kParity = 0, kStopBits = 2;
constexpr std::uint8_t kByteSizeCode = 2, kParityCode = 0, kStopBitsCode = 2;

// A Windows text file read twice: once to count its lines for the progress, once to send
// them.
class CUpdateFile {
public:
    bool Open(const std::string& filePath) {
        path = filePath;
        return text.Open(path);
    }

    std::uint32_t CountLines() const {
        CTextLines counting(kHexLineLimit, CTextLines::LongLine::End);
        std::uint32_t lines = 0;
        if (counting.Open(path))
            for (std::string line; counting.Next(line);)
                ++lines;
        return lines;
    }

    bool Next(std::string& line) { return text.Next(line); }
    // A read error ended the lines before the end of the file.
    bool Failed() const { return text.Error() != 0; }

private:
    std::string path;
    CTextLines text{kHexLineLimit, CTextLines::LongLine::End};
};

// The update dialog: one bar 0..100 over the whole update; a step's own progress p
// (0..100) moves the bar within the current segment.
class CUpdateProgress {
public:
    explicit CUpdateProgress(const std::string& caption) {
        UserPort().BeginJob(caption, JobStyle::Update);
        UserPort().SetProgressRange(100);
    }
    ~CUpdateProgress() { UserPort().EndJob(); }
    CUpdateProgress(const CUpdateProgress&) = delete;
    CUpdateProgress& operator=(const CUpdateProgress&) = delete;

    void Text(const std::string& text) { UserPort().SetProgressText(text); }
    void Bar(int position) { UserPort().SetProgress(position); }
    void Segment(int segmentFrom, int segmentTo) {
        from = segmentFrom;
        to = segmentTo;
    }
    void Step(int percent) { Bar(from + (to - from) * percent / 100); }

private:
    int from = 0, to = 100;
};

} // namespace

bool CProgrammer::DownloadUpdateFile(const std::string& path, std::uint8_t hexKind,
                                     const std::function<void(int)>& stepProgress) {
    CUpdateFile file;
    if (!file.Open(path))
        return Fail(kResultFileOpenFailed);
    const std::uint32_t lines = file.CountLines();
    if (!DownloadRequest(0, hexKind))
        return false;
    // one step per hundredth of the file; a file under 100 lines steps every line
    const std::uint32_t linesPerStep = std::max<std::uint32_t>(1, lines / 100);
    std::uint32_t step = 0;
    auto advance = [&](std::uint32_t sent) {
        for (const auto reached = std::min<std::uint32_t>(100, sent / linesPerStep);
             step < reached;)
            stepProgress(static_cast<int>(++step));
        return true;
    };
    if (StreamLines([&](std::string& line) { return file.Next(line); }, advance) !=
        LinesEnd::AllSent)
        return false;
    if (file.Failed()) // a firmware cut short must not reach the rewrite
        return StopStream(kResultFileOpenFailed);
    return ReceiveFinal();
}

bool CProgrammer::UpdateFirmware(const std::string& path, std::uint32_t speed) {
    CUpdateProgress progress("Firmware update");
    UserPort().PumpMessages();
    progress.Text("Update of firmware is started.");

    std::string frame;
    BuildFrame(kRequestStart, frame, kCommandFirmReset, {});
    if (!SendFrame(frame))
        return Fail(kResultWriteFailed);
    // the reset has no answer; an earlier exchange's failure must not end the update
    result = kResultOk;
    Clock().Sleep(kResetPauseMs);
    progress.Bar(5);

    if (!SetState(kStartSpeed, kByteSize, kParity, kStopBits))
        return Fail(kResultLinkSettingsFailed);
    BuildFrame(
        kRequestStart, frame, kCommandCommunicationSet,
        HexFields(
            {{BaudCode(speed), 2}, {kByteSizeCode, 2}, {kParityCode, 2}, {kStopBitsCode, 2}}));
    if (!SendFrame(frame) || !Drain()) // all of it at the old speed, as in ChangeSpeed
        return Fail(kResultWriteFailed);
    Clock().Sleep(kSpeedSwitchPauseMs);
    if (!SetState(speed, kByteSize, kParity, kStopBits))
        return Fail(kResultLinkSettingsFailed);
    if (!Succeeded(ReceiveResponse(kResponseStart))) // under the read time-out in force
        return false;
    progress.Bar(10);

    if (!ExchangeCommand(kCommandRamClear, {}))
        return false;
    progress.Bar(20);

    progress.Segment(21, 75);
    progress.Text("Firmware file is downloading...");
    if (!DownloadUpdateFile(path, kHexKindIntel, [&](int percent) { progress.Step(percent); }))
        return false;
    progress.Bar(75);

    if (!ExchangeCommand(kCommandFirmRewrite, {}))
        return false;
    progress.Bar(85);

    if (!ExchangeCommand(kCommandChecksum, HexFields({{0, 6}, {kFirmwareLastIndex, 6}})))
        return false; // the sum itself is not compared with anything
    progress.Bar(95);

    // the box restarts at the start speed
    if (!SetState(kStartSpeed, kByteSize, kParity, kStopBits))
        return Fail(kResultLinkSettingsFailed);
    baudRate = kStartSpeed;
    Clock().Sleep(kRestartPauseMs);
    progress.Bar(100);
    Clock().Sleep(kFinalPauseMs);
    return Succeeded(result);
}

bool CProgrammer::UpdateMapFile(const std::string& path, std::uint32_t ramStart,
                                std::uint32_t ramEnd) {
    CUpdateProgress progress("Map file update");
    progress.Segment(0, 10);
    progress.Text("Map file is downloading...");
    if (!CUpdateFile().Open(path))
        return Fail(kResultFileOpenFailed);
    progress.Step(50);

    std::string frame;
    BuildFrame(kRequestStart, frame, kCommandFill,
               HexFields({{ramStart, 6}, {ramEnd, 6}, {kErasedCell, 4}}));
    if (!SendFrame(frame))
        return Fail(kResultWriteFailed);
    ReceiveResponse(kResponseStart); // a refused fill still leaves the map worth sending
    progress.Step(100);

    progress.Segment(10, 100);
    if (!DownloadUpdateFile(path, kHexKindMotorola, [&](int percent) { progress.Step(percent); }))
        return false;
    progress.Bar(100);
    return Succeeded(result);
}

} // namespace qtx
