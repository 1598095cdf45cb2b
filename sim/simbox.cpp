// The box: configuration, state hooks, frame reception and output, and the command table
// that dispatches requests to the handlers of each command group (targetcommands.cpp,
// ramcommands.cpp, settingcommands.cpp, bootcommands.cpp). The line streams are in
// streams.cpp, the target's memory in flashstore.cpp.
#include "sim/boxwords.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>

namespace qtx::sim {

namespace {

// 517 characters, the "$" included; FrameByte drops a frame that grows beyond this.
constexpr std::size_t kMaxFrame = 7 + 2 * 255;
// HandleFrame drops the oldest logged request beyond this many.
constexpr std::size_t kRequestLogSize = 4096;

// The line settings that Restart goes back to.
const CLineSettings kStartLine{};

} // namespace

// Time of one byte on the line: a start bit, the data bits, a parity bit if there is parity, and
// the stop bits. With 8 data bits, no parity and 2 stop bits that is 11 bits, or 1145833 ns at
// 9600 baud, rounded down. A baud rate of 0 counts as 1 to avoid dividing by zero.
std::int64_t CLineSettings::ByteNanoseconds() const {
    int bits = 1 + dataBits + (parity != 0 ? 1 : 0) + stopBits;
    return std::int64_t(bits) * 1000000000LL / std::max<std::uint32_t>(baud, 1);
}

// The meaning of `amount` depends on the kind: a count, milliseconds or a status word, cut to the
// width of its field. DropEvery and HangUp ignore `command`, and CorruptChecksum and Mute ignore
// `amount`. Switching on a fault twice for a command overwrites its delay or status.
void CFaults::SwitchOn(FaultKind kind, std::uint8_t command, std::uint64_t amount) {
    switch (kind) {
    case FaultKind::DropEvery:
        dropEvery = static_cast<std::uint32_t>(amount);
        break;
    case FaultKind::CorruptChecksum:
        corruptChecksum.insert(command);
        break;
    case FaultKind::Delay:
        delayMs[command] = static_cast<std::uint32_t>(amount);
        break;
    case FaultKind::Mute:
        mute.insert(command);
        break;
    case FaultKind::Status:
        status[command] = static_cast<std::uint16_t>(amount);
        break;
    case FaultKind::HangUp:
        hangUpAfter = amount;
        break;
    }
}

// Accepts exactly two shapes: "4.2" packs both digits into one byte, 0x42, and "4.28.10" gives the
// three bytes 04 28 10. The length is tested first so that the indexing stays inside the text. On
// failure `bytes` is left alone.
bool VersionBytes(const std::string& text, std::vector<std::uint8_t>& bytes) {
    auto digits = [&](std::size_t pos, std::size_t count, std::uint32_t& value) {
        return ReadHex(text, pos, count, value);
    };
    std::uint32_t a = 0, b = 0, c = 0;
    if (text.size() == 3 && text[1] == '.' && digits(0, 1, a) && digits(2, 1, b)) {
        bytes = {std::uint8_t(a << 4 | b)};
        return true;
    }
    if (text.size() == 7 && text[1] == '.' && text[4] == '.' && digits(0, 1, a) &&
        digits(2, 2, b) && digits(5, 2, c)) {
        bytes = {std::uint8_t(a), std::uint8_t(b), std::uint8_t(c)};
        return true;
    }
    return false;
}

// Reverse of VersionBytes. Any size other than one is read as three bytes, so the caller must
// supply them. A first byte above 0xF would print as two digits, which VersionBytes could not read
// back.
std::string VersionText(const std::vector<std::uint8_t>& bytes) {
    char text[16];
    if (bytes.size() == 1)
        std::snprintf(text, sizeof text, "%01X.%01X", bytes[0] >> 4, bytes[0] & 0xF);
    else
        std::snprintf(text, sizeof text, "%01X.%02X.%02X", bytes[0], bytes[1], bytes[2]);
    return text;
}

// Tells the model from the version digits; nullopt means that the version does not say, not that
// it is wrong.
std::optional<Model> VersionModel(const std::string& text) {
    if (text.size() < 3)
        return std::nullopt;
    // From 4 on, the digit after the first dot decides: "4.28.10" is a QTX-I, "4.A8.10" a QTX-1M.
    if (HexDigitValue(text[0]) >= 4)
        return HexDigitValue(text[2]) < 0xA ? Model::qtxI : Model::qtx1M;
    // Below 4 the two digits after the dot must match a known value, so "3.0A.00" is a QTX-1M,
    // while "3.5" has too few digits to tell.
    std::uint32_t value = 0;
    if (!ReadHex(text, 2, 2, value))
        return std::nullopt;
    if (value == 0x00 || value == 0xF8)
        return Model::qtxI;
    if (value == 0x0A)
        return Model::qtx1M;
    return std::nullopt;
}

// The second digit after the dot tells the kind, for versions from 4 on: the 8 in "4.28.10" gives
// S, the 0 in "4.20.10" gives P. The short form "4.2" has no such digit.
std::optional<char> VersionKind(const std::string& text) {
    if (text.size() < 4 || HexDigitValue(text[0]) < 4)
        return std::nullopt;
    return HexDigitValue(text[3]) < 8 ? 'P' : 'S';
}

// Fills in what the configuration leaves open and refuses contradictions. The order matters: the
// unit comes before the kind that may follow from it, and a given version is read before the
// defaults of model and kind. On failure the fields settled so far stay filled in.
bool CSimBox::Resolve(CBoxConfig& config, std::string& error) {
    if (config.devices.empty())
        config.devices.push_back(CDeviceDescription{});
    if (!config.unit)
        config.unit = config.devices.front().unit.value_or(0x12);
    if (config.kind && *config.kind != 'S' && *config.kind != 'P') {
        error = "the firmware kind is S or P";
        return false;
    }
    if (!config.version.empty()) {
        std::vector<std::uint8_t> bytes;
        if (!VersionBytes(config.version, bytes)) {
            error = "version " + config.version + " is neither D.D nor D.XX.YY";
            return false;
        }
        std::optional<Model> model = VersionModel(config.version);
        // Only an explicit model can contradict the version, and only when the version names a
        // model at all.
        if (config.model && model && *model != *config.model) {
            error = "version " + config.version + " belongs to the other model";
            return false;
        }
        if (!config.model)
            config.model = model.value_or(Model::qtxI);
        std::optional<char> kind = VersionKind(config.version);
        if (config.kind && kind && *kind != *config.kind) {
            error = "version " + config.version + " names the other firmware kind";
            return false;
        }
        if (kind)
            config.kind = kind;
    }
    if (!config.model)
        config.model = Model::qtxI;
    // Reached when neither the caller nor the version named a kind; the unit number then decides,
    // 0x12 giving S and 0x20 giving P.
    if (!config.kind)
        config.kind = *config.unit < 0x20 ? 'S' : 'P';
    // Comes after model and kind are settled because it picks by both. Each choice reads back as
    // the same pair through VersionModel and VersionKind, for example "4.A0.10" as QTX-1M and P.
    if (config.version.empty()) {
        // the versions of the firmware files shipped with the host
        bool big = *config.model == Model::qtx1M, s = *config.kind == 'S';
        config.version = big ? (s ? "4.A8.10" : "4.A0.10") : (s ? "4.28.10" : "4.20.10");
    }
    if (config.ramSize == 0)
        config.ramSize = *config.model == Model::qtx1M ? 0x100000 : 0x80000;
    // 0x1000000 cells are as many as the six-digit addresses of the commands can reach.
    if (config.ramSize > 0x1000000) {
        error = "the RAM holds at most 0x1000000 cells";
        return false;
    }
    return true;
}

namespace {

// What a box is built from: the configuration with its defaults filled in (a contradictory
// one keeps what it says; Resolve is where the contradiction is reported).
CBoxConfig Resolved(CBoxConfig config) {
    std::string error;
    CSimBox::Resolve(config, error);
    return config;
}

} // namespace

CSimBox::CSimBox(const CBoxConfig& given) {
    CBoxConfig config = Resolved(given);
    model = config.model.value_or(Model::qtxI);
    version = config.version;
    kind = config.kind.value_or('S');
    unit = config.unit.value_or(0x12);
    resetSilence = config.resetSilenceMs;
    restartDelay = config.restartDelayMs;
    faults = config.faults;
    line.baud = config.baud;
    ram.assign(config.ramSize ? config.ramSize : 0x80000, 0xFFFF);
    for (const CDeviceDescription& description : config.devices)
        AddTarget(description);
    describedTargets = targets.size();
    const CDeviceDescription& first = targets.front().description;
    setting.start = first.start;
    setting.end = first.end;
    setting.ramBase = first.ramBase;
    setting.device = first.device;
    setting.dataType = first.dataType;
}

void CSimBox::AddTarget(const CDeviceDescription& description) {
    targets.push_back({description, CFlashStore(description), description.bootVersion, false});
}

// ---------------------------------------------------------------- target memory

std::uint16_t CSimBox::CellMask() const {
    return WidthMask(setting.dataType);
}

bool CSimBox::Locked(std::uint32_t address) const {
    // Bit 0 of options2 switches the block locks off. An address for which the store has no lock
    // state counts as unlocked.
    bool effective = (setting.options2 & 1) == 0;
    return effective && store().Lock(address).value_or(false);
}

// Maps a target address to a RAM cell: with a ramBase of 0x1000, the closed address 0x1010 is cell
// 0x10. The base is compared before the subtraction, which would wrap otherwise. `index` means
// something only when the result is true.
bool CSimBox::RamIndex(std::uint32_t address, std::uint32_t& index) const {
    address = store().Closed(address);
    if (address < setting.ramBase)
        return false;
    index = address - setting.ramBase;
    return index < ram.size();
}

// Judges the start completely, then the end, then their order, so the status names the first thing
// wrong. In a window of 0x100 to 0x1FF, 0x150..0x200 gives kEndOutOfRange and 0x150..0x120 gives
// kEndBelowStart. With `mapToRam` both ends must also have a RAM cell; the cells between them are
// not looked at.
std::uint16_t CSimBox::CheckRange(std::uint32_t start, std::uint32_t end, std::uint32_t low,
                                  std::uint32_t high, bool mapToRam) const {
    std::uint32_t index = 0;
    if (start < low || start > high || (mapToRam && !RamIndex(start, index)))
        return kStartOutOfRange;
    if (end < low || end > high || (mapToRam && !RamIndex(end, index)))
        return kEndOutOfRange;
    if (start > end)
        return kEndBelowStart;
    return kOk;
}

// ---------------------------------------------------------------- hooks

std::vector<std::uint16_t> CSimBox::Ram(std::uint32_t index, std::uint32_t count) const {
    std::vector<std::uint16_t> cells;
    // The sum is made in 64 bits so that a large index and count cannot wrap. A range past the end
    // of the RAM gives fewer cells than asked for, or none.
    for (std::uint64_t i = index; i < std::uint64_t(index) + count && i < ram.size(); ++i)
        cells.push_back(ram[i]);
    return cells;
}

bool CSimBox::SetRam(std::uint32_t index, const std::vector<std::uint16_t>& cells) {
    // The index is tested first so that the subtraction cannot wrap. Either all cells fit or none
    // is written.
    if (index > ram.size() || ram.size() - index < cells.size())
        return false;
    std::copy(cells.begin(), cells.end(), ram.begin() + index);
    return true;
}

std::optional<std::uint16_t> CSimBox::Cell(std::uint32_t address) const {
    const std::uint16_t* cell = store().Cell(address);
    return cell ? std::optional<std::uint16_t>(*cell) : std::nullopt;
}

// The kind follows the new version when the version names one; the model stays as it is.
bool CSimBox::SetVersion(const std::string& text) {
    std::vector<std::uint8_t> bytes;
    if (!VersionBytes(text, bytes))
        return false;
    version = text;
    if (std::optional<char> newKind = VersionKind(text))
        kind = *newKind;
    return true;
}

// Counts what Dispatch was given, muted and unknown commands included; frames that ParseRequest
// refused are not in it.
int CSimBox::RequestCount(std::uint8_t code) const {
    auto found = requestCounts.find(code);
    return found == requestCounts.end() ? 0 : found->second;
}

// ---------------------------------------------------------------- input

void CSimBox::Receive(const std::uint8_t* data, std::size_t count, std::int64_t at) {
    now = at;
    // A restart that is due takes place before the new bytes are looked at. Deaf is then asked
    // again for each byte, since one of them may complete a Firm Reset and leave the rest of the
    // piece unheard.
    Tick(at);
    for (std::size_t i = 0; i < count; ++i)
        if (!Deaf(at))
            OnByte(data[i]);
}

void CSimBox::Tick(std::int64_t at) {
    // The clock does not go back when Tick is given an earlier time. A restartAt of 0 means that
    // no restart is pending.
    now = std::max(now, at);
    if (restartAt != 0 && at >= restartAt)
        Restart();
}

std::int64_t CSimBox::NextTimer() const {
    return restartAt != 0 ? restartAt : INT64_MAX;
}

// Drops a half-received frame, the running stream, a pending restart and the ID collation of every
// target, then goes deaf for the reset time. RAM contents and the MCU setting are not reset here.
void CSimBox::Restart() {
    restartAt = 0;
    restartOnChecksum = false;
    EndStream();
    inFrame = overlongFrame = false;
    text.clear();
    deafUntil = now + std::int64_t(resetSilence) * kMs;
    for (Target& t : targets)
        t.collated = false;
    // An entry without bytes carries only the line settings. It queues behind answers that are
    // still waiting, such as the one to the Checksum that caused the restart.
    Queue({}, kStartLine);
}

void CSimBox::OnByte(std::uint8_t byte) {
    switch (stream) {
    case Stream::Download:
    case Stream::BootDownload:
        StreamLineByte(byte);
        return;
    case Stream::TextUpload:
    case Stream::RamRead:
        // During an upload an ACK asks for the next piece, but only between frames; everything
        // else goes to frame reception, so the host can still send Stop.
        if (!inFrame && byte == kAck)
            NextUploadPiece();
        else
            FrameByte(byte);
        return;
    case Stream::None:
        FrameByte(byte);
        return;
    }
}

// Bytes outside a frame are line noise: a box waits for the next "$".
void CSimBox::FrameByte(std::uint8_t byte) {
    // A "$" starts afresh even inside a frame: after "$12$83" only "$83" is kept.
    if (byte == '$') {
        inFrame = true;
        overlongFrame = false;
        text = "$";
    } else if (!inFrame) {
        return;
    } else if (byte == '\r') {
        inFrame = false;
        std::string line;
        // Empties `text` before the request is carried out, ready for the next frame.
        line.swap(text);
        HandleFrame(line);
    } else if (text.size() < kMaxFrame) {
        text += char(byte);
    } else {
        // A frame that is too long gets no answer: the rest of it, its CR included, is ignored as
        // noise until the next "$".
        inFrame = false;
        overlongFrame = true;
        text.clear();
    }
}

void CSimBox::HandleFrame(const std::string& line) {
    // Logged before parsing, so the log also holds faulty lines.
    requests.push_back(line);
    if (requests.size() > kRequestLogSize)
        requests.pop_front();
    CRequest request;
    FrameFault fault = ParseRequest(line, request);
    if (fault != FrameFault::None) {
        // No table entry belongs to a faulty frame, so the answer goes through Answer; Reply would
        // need `command`. The code in the answer is 0 when the digits of the command could not be
        // read.
        command = nullptr;
        std::uint16_t status = fault == FrameFault::Character  ? kCharacterError
                               : fault == FrameFault::Checksum ? kFrameChecksumError
                                                               : kFrameLengthError;
        Answer(request.command, status, {});
        return;
    }
    Dispatch(request);
}

// ---------------------------------------------------------------- output

void CSimBox::Queue(std::string bytes, std::optional<CLineSettings> newLine, std::int64_t delay) {
    // Nothing overtakes what is already queued: if one answer is due in 500 ms, an undelayed one
    // queued right after it is due at that time too.
    std::int64_t due = now + delay;
    if (!output.empty())
        due = std::max(due, output.back().due);
    // `line` changes at once, although the entry that carries the settings may still wait behind
    // earlier output.
    if (newLine)
        line = *newLine;
    output.push_back({due, std::move(bytes), newLine});
}

void CSimBox::Answer(std::uint8_t code, std::uint16_t status, std::vector<std::uint8_t> data) {
    // A forced status below 0x100 replaces only another status below 0x100, so real errors still
    // show. Forced ones from 0x100 up are dealt with in Dispatch, before the handler runs.
    auto forced = faults.status.find(code);
    if (forced != faults.status.end() && forced->second < 0x100 && status < 0x100)
        status = forced->second;
    auto delay = faults.delayMs.find(code);
    Queue(ResponseFrame(code, status, data, faults.corruptChecksum.count(code) != 0), std::nullopt,
          delay == faults.delayMs.end() ? 0 : std::int64_t(delay->second) * kMs);
}

// ---------------------------------------------------------------- commands

struct CSimBox::Command {
    std::uint8_t code;
    int payloadDigits; // -1: the handler checks
    int answerBytes;   // data bytes of the answer layout; -1: varies
    bool needsId;      // refused until the ID code was collated
    void (CSimBox::*handler)(CFields&);
};

const CSimBox::Command CSimBox::kCommands[] = {
    {0x10, 14, 5, true, &CSimBox::Blank},
    {0x11, 14, 2, true, &CSimBox::Read},
    {0x12, 14, 9, true, &CSimBox::Verify},
    {0x13, 10, 0, true, &CSimBox::Erase},
    {0x14, 14, 9, true, &CSimBox::Program},
    {0x15, 10, 1, false, &CSimBox::BlockSet},
    {0x20, 12, 2, false, &CSimBox::Checksum},
    {0x21, 16, 0, false, &CSimBox::Fill},
    {0x22, 12, 2, false, &CSimBox::MemorySet},
    {0x23, 18, 0, false, &CSimBox::Move},
    {0x24, 12, 3, false, &CSimBox::Dump},
    {0x25, 12, 0, false, &CSimBox::Exchange},
    {0x27, 0, 0, false, &CSimBox::RamClear},
    {0x30, 28, 0, false, &CSimBox::McuSet},
    {0x31, 8, 0, false, &CSimBox::CommunicationSet},
    {0x53, 0, 0, false, &CSimBox::FirmRewrite},
    {0x55, 0, 0, false, &CSimBox::FirmReset},
    {0x81, 0, 12, false, &CSimBox::Status},
    {0x82, 0, 0, false, &CSimBox::Stop},
    {0x83, 0, -1, false, &CSimBox::VersionQuery},
    {0x84, -1, 0, false, &CSimBox::SecretCode},
    {0x85, 10, 0, false, &CSimBox::BootDownload},
    {0x86, 2, 3, false, &CSimBox::BootVersionQuery},
    {0x87, 14, 2, false, &CSimBox::BootRead},
    {0x88, 0, 2, false, &CSimBox::WriteVoltage},
    {0x89, 0, 2, false, &CSimBox::McuStatus},
    {0x8A, 20, 9, false, &CSimBox::BootProgram},
    {0x8B, 14, 0, true, &CSimBox::ErasePreparation},
    {0x8C, 10, 2, false, &CSimBox::CheckCode},
    {0x8D, 10, 7, false, &CSimBox::CustomProgram},
    {0x8E, 6, 2, false, &CSimBox::CustomRead},
    {0x90, 8, 0, false, &CSimBox::Download},
    {0x92, 20, 0, false, &CSimBox::Upload},
    {0x93, 12, 0, false, &CSimBox::RamRead},
};

// Takes a request through its checks in a fixed order: mute, table lookup, payload length, forced
// status, ID code, handler. The first that fails settles the answer, so a handler can rely on the
// payload length given in its table row.
void CSimBox::Dispatch(const CRequest& request) {
    ++requestCounts[request.command];
    // Comes before the stream is ended, so a muted request does not disturb a running stream.
    if (faults.mute.count(request.command))
        return;
    // a request in the middle of a stream ends the stream; Stop is answered as such
    if (stream != Stream::None)
        EndStream();
    command = nullptr;
    for (const Command& c : kCommands)
        if (c.code == request.command)
            command = &c;
    if (!command) {
        Answer(request.command, kTypeError, {});
        return;
    }
    // A refused command still answers in its usual layout, filled with zeros. The maximum keeps
    // the -1 of a varying layout from becoming a huge size.
    std::vector<std::uint8_t> empty(std::size_t(std::max(command->answerBytes, 0)), 0);
    if (command->payloadDigits >= 0 &&
        request.payload.size() != std::size_t(command->payloadDigits)) {
        Reply(kPayloadLengthError, empty);
        return;
    }
    // From 0x100 up the command is refused without being carried out, so RAM and flash stay as
    // they are.
    auto forced = faults.status.find(request.command);
    if (forced != faults.status.end() && forced->second >= 0x100) {
        Reply(forced->second, empty);
        return;
    }
    // A target without an ID code needs no collation.
    if (command->needsId && !target().description.idCode.empty() && !target().collated) {
        Reply(kIdUncollated, empty);
        return;
    }
    CFields fields{request.payload};
    (this->*command->handler)(fields);
}

// Answers under the code of the current table entry, so `command` must be set. Data shorter than
// the layout is filled up with zeros; longer data goes out whole, as the cells of a Dump do.
void CSimBox::Reply(std::uint16_t status, std::vector<std::uint8_t> data) {
    if (command->answerBytes >= 0 && data.size() < std::size_t(command->answerBytes))
        data.resize(std::size_t(command->answerBytes), 0);
    Answer(command->code, status, std::move(data));
}

} // namespace qtx::sim
