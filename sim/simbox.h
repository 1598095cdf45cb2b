#pragma once
#include "sim/devicefile.h"
#include "sim/flashstore.h"
#include "sim/hexcodec.h"

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace qtx::sim {

// The speeds the box runs at, in the order of their codes 1 to 6.
inline constexpr std::uint32_t kBoxBauds[] = {9600, 19200, 38400, 57600, 115200, 230400};

// Line settings as the box keeps them: baud, data bits 7/8, parity 0 none / 1 odd / 2 even,
// stop bits 1/2.
struct CLineSettings {
    std::uint32_t baud = 9600;
    std::uint8_t dataBits = 8;
    std::uint8_t parity = 0;
    std::uint8_t stopBits = 2;
    bool operator==(const CLineSettings&) const = default;
    // Time one character occupies on the line (start bit, data, parity, stop bits).
    std::int64_t ByteNanoseconds() const;
};

enum class Model { qtxI, qtx1M };

enum class FaultKind { DropEvery, CorruptChecksum, Delay, Mute, Status, HangUp };

// Fault injection; command-keyed faults apply to every answer frame with that command code.
struct CFaults {
    std::uint32_t dropEvery = 0;   // every Nth byte the box sends is lost; 0 = off
    std::uint64_t hangUpAfter = 0; // the box hangs up after sending this many bytes; 0 = off
    std::set<std::uint8_t> corruptChecksum;
    std::map<std::uint8_t, std::uint32_t> delayMs;
    std::set<std::uint8_t> mute;                  // requests ignored as if never received
    std::map<std::uint8_t, std::uint16_t> status; // status word the command is answered with

    // Switches one fault on for the answers to `command`. `amount` is the N of DropEvery,
    // the milliseconds of Delay, the status word of Status and the byte count of HangUp (as
    // hangUpAfter); DropEvery and HangUp hit every answer, whatever its command.
    void SwitchOn(FaultKind kind, std::uint8_t command, std::uint64_t amount);
};

struct CBoxConfig {
    std::optional<Model> model;
    std::string version;      // "D.D" or "D.XX.YY"; empty: the shipped firmware of model and kind
    std::optional<char> kind; // 'S' or 'P'; empty: what the unit needs
    std::optional<std::uint8_t> unit;
    std::uint32_t ramSize = 0; // cells; 0: 0x80000 on a QTX-I, 0x100000 on a QTX-1M
    // The speed the box runs at when served (8N2): one an earlier host left it at.
    std::uint32_t baud = 9600;
    std::vector<CDeviceDescription> devices;
    std::uint32_t resetSilenceMs = 3000; // deaf after Firm Reset and after the restart
    std::uint32_t restartDelayMs = 2000; // from the Checksum after Firm Rewrite to the restart
    CFaults faults;                      // in force from the start
};

// Bytes the box sends, not before `due` (monotonic nanoseconds); `line` switches the box's
// line settings before the bytes go out.
struct COutput {
    std::int64_t due = 0;
    std::string bytes;
    std::optional<CLineSettings> line;
};

// The MCU Set values the box works with.
struct CMcuSetting {
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    std::uint32_t ramBase = 0;
    std::uint8_t device = 0;
    std::uint8_t algorithm = 0;
    std::uint8_t dataType = 2;
    std::uint8_t vdd = 0;
    std::uint8_t options1 = 0;
    std::uint8_t options2 = 0;
    bool received = false;
};

// The programmer box: protocol, RAM buffer and target, without any I/O. The server feeds
// it received bytes with the time and sends what it queues. Not thread-safe by itself.
class CSimBox {
public:
    // Fills in the defaults and checks that model, kind and version agree; false with a
    // reason when they contradict each other. The constructor fills in the same defaults.
    static bool Resolve(CBoxConfig& config, std::string& error);
    explicit CSimBox(const CBoxConfig& config);

    void Receive(const std::uint8_t* data, std::size_t count, std::int64_t now);
    void Tick(std::int64_t now);    // fires the restart after a firmware rewrite
    std::int64_t NextTimer() const; // INT64_MAX when none is pending
    std::deque<COutput>& Output() { return output; }

    // Test hooks and state.
    CFaults& Faults() { return faults; }
    const CLineSettings& Line() const { return line; }
    void SetLine(const CLineSettings& settings) { line = settings; }
    const std::string& Version() const { return version; }
    bool SetVersion(const std::string& text); // false for a text of neither format
    char Kind() const { return kind; }
    Model BoxModel() const { return model; }
    std::uint8_t Unit() const { return unit; }
    void SetUnit(std::uint8_t value) { unit = value; }
    const CMcuSetting& Setting() const { return setting; }
    std::uint32_t RamSize() const { return std::uint32_t(ram.size()); }
    std::vector<std::uint16_t> Ram(std::uint32_t index, std::uint32_t count) const;
    bool SetRam(std::uint32_t index, const std::vector<std::uint16_t>& cells);
    // Flash of the current target, in device addresses; cells outside the store read as
    // erased. SetFlash widens the store as needed; false (nothing set) for cells beyond
    // the 24-bit address space.
    std::vector<std::uint16_t> Flash(std::uint32_t address, std::uint32_t count) const {
        return store().Read(address, count);
    }
    bool SetFlash(std::uint32_t address, const std::vector<std::uint16_t>& cells) {
        return store().Write(address, cells);
    }
    std::uint32_t FlashStart() const { return store().Base(); }
    std::uint32_t FlashCount() const { return store().Count(); }
    std::optional<std::uint16_t> Cell(std::uint32_t address) const; // Custom Read's view
    // false: no block holds the address
    bool SetLock(std::uint32_t address, bool locked) { return store().SetLock(address, locked); }
    std::optional<bool> Lock(std::uint32_t address) const { return store().Lock(address); }
    bool IdCollated() const { return target().collated; }
    std::string BootVersion() const { return target().bootVersion; }
    void SetBootVersion(const std::string& text) { target().bootVersion = text; }
    void SetVoltage(double volts) { target().description.voltage = volts; }
    void SetMcuStatus(std::uint16_t word) { target().description.mcuStatus = word; }
    // Requests received (text from "$" to before the CR), oldest first, at most 4096.
    const std::deque<std::string>& Requests() const { return requests; }
    int RequestCount(std::uint8_t command) const;
    bool Deaf(std::int64_t now) const { return now < deafUntil; }

private:
    enum class Stream { None, Download, TextUpload, RamRead, BootDownload };
    struct Target {
        CDeviceDescription description;
        CFlashStore store;
        std::string bootVersion;
        bool collated = false;
    };
    struct Command;
    struct CFields;

    Target& target() { return targets[current]; }
    const Target& target() const { return targets[current]; }
    CFlashStore& store() { return target().store; }
    const CFlashStore& store() const { return target().store; }
    void AddTarget(const CDeviceDescription& description);
    std::uint16_t CellMask() const;           // of the MCU Set data type
    bool Locked(std::uint32_t address) const; // lock bit set and effective
    bool RamIndex(std::uint32_t address, std::uint32_t& index) const;
    std::uint16_t CheckRange(std::uint32_t start, std::uint32_t end, std::uint32_t low,
                             std::uint32_t high, bool mapToRam) const;

    bool TargetRange(CFields& f, std::uint32_t& start, std::uint32_t& end);
    bool BootRange(CFields& f, std::uint32_t& start, std::uint32_t& end);
    static std::vector<std::uint8_t> CellData(std::uint32_t address, std::uint16_t first,
                                              std::optional<std::uint16_t> second);
    bool BlankCheck(std::uint32_t start, std::uint32_t end);
    void ReadToRam(std::uint32_t start, std::uint32_t end);
    void WriteOrCompare(std::uint32_t start, std::uint32_t end, bool write, std::uint16_t defect);

    void OnByte(std::uint8_t byte);
    void FrameByte(std::uint8_t byte);
    void StreamLineByte(std::uint8_t byte);
    void HandleFrame(const std::string& line);
    void Dispatch(const CRequest& request);
    void Queue(std::string bytes, std::optional<CLineSettings> newLine = std::nullopt,
               std::int64_t delay = 0);
    void Answer(std::uint8_t command, std::uint16_t status, std::vector<std::uint8_t> data);
    void Reply(std::uint16_t status, std::vector<std::uint8_t> data = {});
    void EndStream();
    void Restart();

    void DownloadLine(const std::string& line);
    void BootLine(const std::string& line);
    void StoreDownloadByte(std::uint32_t fileAddress, std::uint8_t value);
    void NextUploadPiece();

    // Command handlers (the dispatch table in the implementation lists them by code).
    void Blank(CFields& f);
    void Read(CFields& f);
    void Verify(CFields& f);
    void Erase(CFields& f);
    void Program(CFields& f);
    void BlockSet(CFields& f);
    void Checksum(CFields& f);
    void Fill(CFields& f);
    void MemorySet(CFields& f);
    void Move(CFields& f);
    void Dump(CFields& f);
    void Exchange(CFields& f);
    void RamClear(CFields& f);
    void McuSet(CFields& f);
    void CommunicationSet(CFields& f);
    void FirmRewrite(CFields& f);
    void FirmReset(CFields& f);
    void Status(CFields& f);
    void Stop(CFields& f);
    void VersionQuery(CFields& f);
    void SecretCode(CFields& f);
    void BootDownload(CFields& f);
    void BootVersionQuery(CFields& f);
    void BootRead(CFields& f);
    void WriteVoltage(CFields& f);
    void McuStatus(CFields& f);
    void BootProgram(CFields& f);
    void ErasePreparation(CFields& f);
    void CheckCode(CFields& f);
    void CustomProgram(CFields& f);
    void CustomRead(CFields& f);
    void Download(CFields& f);
    void Upload(CFields& f);
    void RamRead(CFields& f);

    static const Command kCommands[];

    Model model = Model::qtxI;
    std::string version;
    char kind = 'S';
    std::uint8_t unit = 0x12;
    std::uint32_t resetSilence = 0, restartDelay = 0; // milliseconds
    CLineSettings line;
    CFaults faults;
    std::vector<std::uint16_t> ram;
    std::vector<Target> targets;
    std::size_t current = 0;
    std::size_t describedTargets = 0; // the configured devices; one more place after them
    CMcuSetting setting;

    std::int64_t now = 0;
    std::int64_t deafUntil = 0;
    std::int64_t restartAt = 0;     // 0: none
    bool restartOnChecksum = false; // a Firm Rewrite waits for its Checksum to restart
    std::deque<COutput> output;
    std::deque<std::string> requests;
    std::map<std::uint8_t, int> requestCounts;
    const Command* command = nullptr; // the command being answered

    bool inFrame = false;
    bool overlongFrame = false; // the rest of a line too long for a request is dropped
    std::string text;           // frame or stream line being collected
    Stream stream = Stream::None;
    // download and boot download
    bool intel = true;
    std::uint32_t intelBase = 0;
    std::uint32_t downloadOffset = 0;
    std::uint16_t downloadError = 0;
    int downloadLines = 0;
    std::vector<std::uint8_t> versionCandidate; // of the download in progress
    std::vector<std::uint8_t> firmwareVersion;  // of the last complete firmware download
    std::uint32_t bootCount = 0, bootSum = 0, bootExpectedCount = 0, bootExpectedSum = 0;
    std::string bootDescription;
    // uploads
    CRecordCursor upload;
    std::uint32_t readIndex = 0, readLeft = 0;
};

// Version text helpers: the answer bytes of a "D.D" or "D.XX.YY" text, and what the host
// reads from the text (model, and firmware kind for the newer format).
bool VersionBytes(const std::string& text, std::vector<std::uint8_t>& bytes);
std::string VersionText(const std::vector<std::uint8_t>& bytes);
std::optional<Model> VersionModel(const std::string& text);
std::optional<char> VersionKind(const std::string& text);

} // namespace qtx::sim
