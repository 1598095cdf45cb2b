// The link's serial port: timed reads and writes, line settings and purges.
#include "link/serialport.h"

#include "link/wiretrace.h"
#include "platform/clock.h"
#include "platform/system.h"

#include <algorithm>
#include <cerrno>

namespace qtx {
namespace {

// A wait without a limit still wakes now and then; the loop simply waits again.
constexpr std::uint32_t kLongestSingleWait = 3600 * 1000;

} // namespace

CSerialPort::~CSerialPort() {
    Close();
}

bool CSerialPort::FailedFrom(const CSerialDevice& failing) {
    lastError = failing.LastError();
    failureReason = failing.FailureReason();
    return false;
}

bool CSerialPort::FailedWith(int error) {
    lastError = error;
    failureReason = SystemErrorText(error);
    return false;
}

bool CSerialPort::NotOpen() {
    return FailedWith(EBADF);
}

bool CSerialPort::Open(int number) {
    // unsigned test: negative numbers fall out of the range as well
    if (static_cast<unsigned>(number) - 1u >= static_cast<unsigned>(kHighestPortNumber)) {
        if (!IsOpen())
            devicePath.clear();
        return FailedWith(EINVAL);
    }
    return OpenDevice(number, SerialPortPath(number));
}

bool CSerialPort::OpenNamed(const std::string& name) {
    return OpenDevice(0, name);
}

bool CSerialPort::OpenDevice(int number, const std::string& name) {
    if (IsOpen())
        return FailedWith(EALREADY);
    portNumber = 0;
    devicePath = name;
    std::string malformed;
    std::unique_ptr<CSerialDevice> opened = MakeSerialDevice(devicePath, malformed);
    if (!opened) {
        lastError = EINVAL;
        failureReason = malformed;
        return false;
    }
    if (WireTrace().ControlOn())
        opened->SetControlTrace(
            [](bool sent, const std::string& bytes, const std::string& meaning) {
                WireTrace().Control(sent ? WireDirection::Sent : WireDirection::Received, bytes,
                                    meaning);
            });
    if (!opened->Open(devicePath))
        return FailedFrom(*opened);
    device = std::move(opened);
    portNumber = number;
    timeouts = {};
    return true;
}

bool CSerialPort::Close() {
    if (!IsOpen())
        return false;
    portNumber = 0;
    std::unique_ptr<CSerialDevice> closing = std::move(device);
    return closing->Close() || FailedFrom(*closing);
}

bool CSerialPort::Connect(int number, const SerialLineSettings& settings,
                          std::uint32_t readTimeoutMs) {
    if (!Open(number))
        return false;
    // The chain stops at the first step that fails, so DTR is raised only once line settings and
    // time-outs are in place.
    if (SetState(settings.baud, settings.byteSize, settings.parity, settings.stopBits) &&
        SetTimeouts(0, 0, readTimeoutMs, 0, 0) && EscapeFunction(kEscapeSetDtr))
        return true;
    Close(); // keeps lastError of the step that failed
    return false;
}

bool CSerialPort::Write(const void* buffer, std::uint32_t count, std::uint32_t* written) {
    WireTrace().Sent(buffer, count);
    bool ok = IsOpen() ? device->Write(buffer, count) || Failed() : NotOpen();
    if (written)
        *written = ok ? count : 0;
    return ok;
}

std::uint32_t CSerialPort::ReadWaitLeft(std::uint32_t start, std::uint32_t lastByte,
                                        std::uint32_t got, std::uint32_t count) const {
    const SerialReadTimeouts& t = timeouts;
    auto left = [](std::uint32_t since, std::uint64_t limit) -> std::uint64_t {
        // The unsigned 32-bit difference stays right when the tick count wraps between the two
        // readings.
        std::uint64_t passed = static_cast<std::uint32_t>(Clock().TickCount() - since);
        return passed >= limit ? 0 : limit - passed;
    };
    // This combination means no waiting at all: Read returns with what is already there.
    if (t.interval == kTimeoutMax && t.totalMultiplier == 0 && t.totalConstant == 0)
        return 0;
    // Here Read returns as soon as it has something, and waits up to the total constant only for
    // the first bytes.
    if (t.interval == kTimeoutMax && t.totalMultiplier == kTimeoutMax)
        return got > 0 ? 0 : static_cast<std::uint32_t>(left(start, t.totalConstant));
    std::uint64_t wait = kLongestSingleWait;
    if (t.totalMultiplier != 0 || t.totalConstant != 0) {
        // With multiplier 10, count 20 and constant 500 the total is 700 ms; after 600 ms, 100 are
        // left. The 64-bit product cannot overflow for large counts.
        std::uint64_t total = std::uint64_t{t.totalMultiplier} * count + t.totalConstant;
        wait = std::min(wait, left(start, total));
    }
    // The gap between bytes counts only after the first one. With an interval of 50 ms and the
    // last byte 20 ms ago, 30 are left, and the shorter of the limits wins.
    if (t.interval != 0 && got > 0)
        wait = std::min(wait, left(lastByte, t.interval));
    return static_cast<std::uint32_t>(wait);
}

bool CSerialPort::Read(void* buffer, std::uint32_t count, std::uint32_t* got) {
    std::uint32_t local = 0;
    std::uint32_t& done = got ? *got : local;
    done = 0;
    auto* bytes = static_cast<unsigned char*>(buffer);
    if (count > 0)
        bytes[0] = 0;
    if (!IsOpen())
        return NotOpen();
    const std::uint32_t start = Clock().TickCount();
    std::uint32_t lastByte = start;
    while (true) {
        long chunk = device->Read(bytes + done, count - done);
        if (chunk < 0)
            return Failed();
        if (chunk > 0) {
            WireTrace().Received(bytes + done, static_cast<std::size_t>(chunk));
            done += static_cast<std::uint32_t>(chunk);
            lastByte = Clock().TickCount();
        }
        if (done == count)
            return true;
        std::uint32_t wait = ReadWaitLeft(start, lastByte, done, count);
        if (wait == 0)
            return true;
        device->WaitReadable(wait);
    }
}

bool CSerialPort::Drain() {
    if (!IsOpen())
        return NotOpen();
    return device->Drain() || Failed();
}

bool CSerialPort::QueuedOutput(std::uint32_t& bytes) {
    bytes = 0;
    if (!IsOpen())
        return NotOpen();
    const long queued = device->QueuedOutput();
    if (queued < 0)
        return Failed();
    bytes = static_cast<std::uint32_t>(queued);
    return true;
}

bool CSerialPort::WaitOutputQueued(std::uint32_t atMost) {
    if (!IsOpen())
        return NotOpen();
    return device->WaitOutputQueued(atMost) || Failed();
}

bool CSerialPort::GetState(std::uint32_t* baud, std::uint8_t* byteSize, std::uint8_t* parity,
                           std::uint8_t* stopBits) {
    SerialLineSettings settings;
    bool ok = IsOpen() ? device->GetLine(settings) || Failed() : NotOpen();
    if (!ok)
        settings = {0, 0, 0, 0};
    if (baud)
        *baud = settings.baud;
    if (byteSize)
        *byteSize = settings.byteSize;
    if (parity)
        *parity = settings.parity;
    if (stopBits)
        *stopBits = settings.stopBits;
    return ok;
}

bool CSerialPort::SetState(std::uint32_t baud, std::uint8_t byteSize, std::uint8_t parity,
                           std::uint8_t stopBits) {
    if (!IsOpen())
        return NotOpen();
    return device->SetLine({baud, byteSize, parity, stopBits}) || Failed();
}

bool CSerialPort::SetTimeouts(std::uint32_t readInterval, std::uint32_t readTotalMultiplier,
                              std::uint32_t readTotalConstant, std::uint32_t, std::uint32_t) {
    if (!IsOpen())
        return NotOpen();
    timeouts = {readInterval, readTotalMultiplier, readTotalConstant};
    return true;
}

bool CSerialPort::EscapeFunction(std::uint32_t code) {
    if (code != kEscapeSetDtr && code != kEscapeClearDtr)
        return FailedWith(EINVAL);
    if (!IsOpen())
        return NotOpen();
    return device->SetDtr(code == kEscapeSetDtr) || Failed();
}

bool CSerialPort::Purge(std::uint32_t flags) {
    if (flags != kPurgeRxClear)
        return FailedWith(EINVAL);
    if (!IsOpen())
        return NotOpen();
    return device->PurgeInput() || Failed();
}

bool CSerialPort::ClearError(std::uint32_t* errors, SerialPortStatus* status) {
    if (errors)
        *errors = 0;
    if (status)
        *status = {};
    if (!IsOpen())
        return NotOpen();
    std::uint32_t flags = device->TakeLineErrors();
    if (errors)
        *errors = flags;
    if (!status)
        return true; // the count is not asked for: no need to ask the device
    long queued = device->QueuedBytes();
    if (queued < 0)
        return Failed();
    status->inQueue = static_cast<std::uint32_t>(queued);
    return true;
}

bool CSerialPort::ReadQueued(void* buffer, std::uint32_t count, std::uint32_t& got) {
    got = 0;
    if (!IsOpen())
        return NotOpen();
    const long chunk = device->Read(buffer, count);
    if (chunk < 0)
        return Failed();
    got = static_cast<std::uint32_t>(chunk);
    return true;
}

bool CSerialPort::WaitReadable(std::uint32_t ms) {
    return IsOpen() && device->WaitReadable(ms);
}

void CSerialPort::AwaitCharacters(std::uint32_t count, std::uint32_t ms) {
    if (IsOpen())
        device->AwaitCharacters(count, ms);
}

} // namespace qtx
