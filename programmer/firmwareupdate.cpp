// The programmer's firmware rewrite and map-file update on the wire.
#include "programmer/programmer.h"

#include "hexfile/hexformat.h"
#include "hexfile/updatefile.h"
#include "platform/clock.h"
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

bool CProgrammer::DownloadUpdateFile(CUpdateFile& file, std::uint8_t hexKind,
                                     const std::function<void(int)>& stepProgress) {
    const std::uint32_t lines = file.Count();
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
    return ReceiveFinal();
}

bool CProgrammer::UpdateFirmware(const std::string& path, std::uint32_t speed) {
    CUpdateProgress progress("Firmware update");
    UserPort().PumpMessages();
    progress.Text("Update of firmware is started.");
    CUpdateFile file;
    if (const std::uint32_t failure = file.Load(path, kHexIntel); failure != 0)
        return Fail(failure); // before the reset: the box keeps its firmware and RAM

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
    if (!DownloadUpdateFile(file, kHexKindIntel, [&](int percent) { progress.Step(percent); }))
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
    CUpdateFile file;
    if (const std::uint32_t failure = file.Load(path, kHexMotorola); failure != 0)
        return Fail(failure); // before the fill
    progress.Step(50);

    std::string frame;
    BuildFrame(kRequestStart, frame, kCommandFill,
               HexFields({{ramStart, 6}, {ramEnd, 6}, {kErasedCell, 4}}));
    if (!SendFrame(frame))
        return Fail(kResultWriteFailed);
    ReceiveResponse(kResponseStart); // a refused fill still leaves the map worth sending
    progress.Step(100);

    progress.Segment(10, 100);
    if (!DownloadUpdateFile(file, kHexKindMotorola, [&](int percent) { progress.Step(percent); }))
        return false;
    progress.Bar(100);
    return Succeeded(result);
}

} // namespace qtx
