// Serial ports on a device server: rfc2217:// (Telnet with the Com Port option) and bare tcp://.
#include "platform/networkdevice.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <linux/sockios.h>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <set>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/system.h"
#include "platform/text.h"
#include "platform/userport.h"

namespace qtx {
namespace {

using SteadyClock = std::chrono::steady_clock;

// What a tcp:// port runs at: the start line of the box, which it cannot leave.
constexpr SerialLineSettings kRawTcpLine{9600, 8, 0, 2};

constexpr std::uint8_t kComPortDtrOn = 8;
constexpr std::uint8_t kComPortDtrOff = 9;
constexpr std::uint8_t kComPortPurgeReceived = 1; // the server's buffer of the line's bytes

// The line-state bits of NOTIFY-LINESTATE and the flags they raise.
struct LineStateBit {
    std::uint8_t bit;
    std::uint32_t flag;
};
constexpr LineStateBit kLineStateBits[] = {
    {0x02, kLineErrorOverrun},
    {0x04, kLineErrorParity},
    {0x08, kLineErrorFraming},
    {0x10, kLineErrorBreak},
};

class CDeadline {
public:
    explicit CDeadline(std::uint32_t ms)
        : end(SteadyClock::now() + std::chrono::milliseconds(ms)) {}
    std::uint32_t Left() const {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - SteadyClock::now()).count();
        return left > 0 ? static_cast<std::uint32_t>(left) : 0;
    }

private:
    SteadyClock::time_point end;
};

std::uint8_t ParityCode(std::uint8_t parity) {
    return static_cast<std::uint8_t>(parity + 1); // none, odd, even: 1, 2, 3 on the wire
}

std::uint8_t StopCode(std::uint8_t stopBits) {
    return stopBits == 0 ? 1 : 2;
}

std::string LineText(const SerialLineSettings& line) {
    const char parity = line.parity == 0   ? 'N'
                        : line.parity == 1 ? 'O'
                        : line.parity == 2 ? 'E'
                                           : '?';
    char text[48];
    std::snprintf(text, sizeof text, "%u bit/s %u%c%u", line.baud, line.byteSize, parity,
                  line.stopBits == 0 ? 1 : line.stopBits);
    return text;
}

std::string ComPortValue(std::uint32_t value, int bytes) {
    std::string out;
    for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8)
        out += static_cast<char>((value >> shift) & 0xFF);
    return out;
}

std::uint32_t ComPortNumber(const std::string& value) {
    std::uint32_t number = 0;
    for (char byte : value)
        number = number << 8 | static_cast<std::uint8_t>(byte);
    return number;
}

// The time a character takes on the server's line; none when the server did not tell its speed.
std::uint64_t LinePaceNs(const SerialLineSettings& line) {
    return line.baud ? CharacterNanoseconds(line) : 0;
}

// The words of a server that refuses a second client, as ser2net's "Port already in use".
bool SaysBusy(std::string_view words) {
    std::string lower(words);
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower.find("in use") != std::string::npos || lower.find("busy") != std::string::npos;
}

void WarnOnceOfRawTcp(const std::string& name) {
    static std::mutex guard;
    static std::set<std::string> warned;
    {
        std::lock_guard<std::mutex> lock(guard);
        if (!warned.insert(name).second)
            return;
    }
    UserPort().ShowMessage(name +
                               " is a bare TCP connection: it carries no line settings, so the "
                               "line stays at the server's speed and cannot follow a speed change.",
                           "Warning:", MessageIcon::Warning, MessageButtons::Ok);
}

} // namespace

CNetworkDevice::~CNetworkDevice() {
    if (fd >= 0)
        Close();
}

bool CNetworkDevice::Lost(int error, std::string why) {
    gone = true;
    return FailWith(error, std::move(why));
}

bool CNetworkDevice::Open(const std::string& name) {
    if (fd >= 0)
        return FailWith(EALREADY);
    path = name;
    PortName parsed;
    std::string malformed;
    if (!ParsePortName(name, parsed, malformed) || parsed.kind == PortKind::Device)
        return FailWith(EINVAL, malformed.empty() ? "not a network port name" : malformed);
    telnet = parsed.kind == PortKind::Rfc2217;
    if (!Connect(parsed))
        return false;
    if (telnet && !Negotiate()) {
        const int error = lastError;
        const std::string why = reason;
        Close();
        path = name;
        return FailWith(error, why);
    }
    if (!telnet) {
        lineSettings = kRawTcpLine;
        WarnOnceOfRawTcp(name);
    }
    pace.Start();
    FailWith(0);
    return true;
}

bool CNetworkDevice::Connect(const PortName& name) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const int lookup =
        getaddrinfo(name.host.c_str(), std::to_string(name.port).c_str(), &hints, &found);
    if (lookup != 0)
        return FailWith(lookup == EAI_SYSTEM ? errno : ENOENT,
                        "unknown host " + name.host + ": " + gai_strerror(lookup));
    const CDeadline deadline(writeStallLimit);
    int error = ECONNREFUSED;
    for (addrinfo* at = found; at && fd < 0; at = at->ai_next) {
        int candidate = socket(at->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (candidate < 0) {
            error = errno;
            continue;
        }
        error = connect(candidate, at->ai_addr, at->ai_addrlen) == 0 ? 0 : errno;
        if (error == EINPROGRESS) {
            pollfd entry{candidate, POLLOUT, 0};
            const int ready = PollFor(entry, deadline.Left());
            socklen_t size = sizeof error;
            if (ready < 0)
                error = errno;
            else if (ready == 0)
                error = ETIMEDOUT;
            else if (getsockopt(candidate, SOL_SOCKET, SO_ERROR, &error, &size) != 0)
                error = errno;
        }
        if (error == 0)
            fd = candidate;
        else
            close(candidate);
    }
    freeaddrinfo(found);
    if (fd < 0)
        return FailWith(error);
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one); // a frame must not wait
    return true;
}

bool CNetworkDevice::Negotiate() {
    if (!SendVerbs(options.Start()))
        return false;
    const CDeadline deadline(writeStallLimit);
    auto failed = [this] {
        // A server that has begun to speak Telnet and then hangs up on the open serves
        // another client: ser2net says so in words (which a reset may lose) and hangs up. It
        // does the same when it cannot open its device, and then its words say that instead.
        const bool hungUp = gone && (lastError == ECONNRESET || lastError == EPIPE);
        if (!hungUp || (!serverSpoke && Pending() == 0))
            return false;
        const std::string words(Trim(pending.substr(pendingStart), " \r\n"));
        const std::string ended = "the server ended the connection";
        if (words.empty() || SaysBusy(words))
            return FailWith(EBUSY, SystemErrorText(EBUSY) + "; " + ended +
                                       (words.empty() ? "" : ", saying \"" + words + "\""));
        return FailWith(ECONNRESET, ended + ", saying \"" + words + "\"");
    };
    while (!options.Agreed()) {
        if (!Pump())
            return failed();
        if (options.Refused())
            return FailWith(EPROTONOSUPPORT,
                            "the server refuses binary transmission or the Com Port option");
        if (options.Agreed())
            break;
        if (deadline.Left() == 0 || !WaitSocket(deadline.Left()))
            return FailWith(ETIMEDOUT, "the server did not agree to the Com Port option within " +
                                           std::to_string(writeStallLimit) + " ms");
    }
    // asking for the current settings (value 0) shows whether the server serves us at all
    SerialLineSettings current;
    if (!ExchangeLine({0, 0, 0, 0}, current))
        return failed();
    lineSettings = current;
    lineSent = false;
    return true;
}

bool CNetworkDevice::Close() {
    if (fd < 0)
        return FailWith(EBADF);
    const int result = close(fd);
    fd = -1;
    path.clear();
    gone = false;
    decoder = {};
    options = {};
    pending.clear();
    pendingStart = 0;
    serverSpoke = false;
    for (bool& flag : answered)
        flag = false;
    lineSent = false;
    lineErrors = 0;
    return result == 0 || FailWith(errno);
}

bool CNetworkDevice::SendRaw(const std::string& bytes) {
    if (gone)
        return FailWith(lastError, reason);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t sent = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (sent > 0) {
            done += static_cast<std::size_t>(sent);
            continue;
        }
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent < 0 && errno != EAGAIN)
            return Lost(errno);
        pollfd entry{fd, POLLOUT, 0};
        const int ready = PollFor(entry, writeStallLimit);
        if (ready < 0)
            return FailWith(errno);
        if (ready == 0)
            return FailWith(ETIMEDOUT);
        if ((entry.revents & (POLLHUP | POLLERR)) && !(entry.revents & POLLOUT))
            return Lost(ECONNRESET);
    }
    return true;
}

bool CNetworkDevice::SendVerbs(const std::string& verbs) {
    std::string meaning;
    for (std::size_t at = 0; at + 2 < verbs.size(); at += 3)
        meaning += (at ? ", " : "") + TelnetCommandText({static_cast<std::uint8_t>(verbs[at + 1]),
                                                         static_cast<std::uint8_t>(verbs[at + 2]),
                                                         {},
                                                         0});
    TraceControl(true, verbs, meaning);
    return SendRaw(verbs);
}

std::string CNetworkDevice::ComPortCommand(std::uint8_t command, const std::string& value) const {
    TelnetCommand sent{kTelnetSb, kTelnetComPort, static_cast<char>(command) + value, 0};
    std::string bytes = TelnetSubnegotiation(kTelnetComPort, sent.parameters);
    TraceControl(true, bytes, TelnetCommandText(sent));
    return bytes;
}

bool CNetworkDevice::SendComPort(std::uint8_t command, const std::string& value) {
    return SendRaw(ComPortCommand(command, value));
}

bool CNetworkDevice::ExchangeLine(const SerialLineSettings& asked, SerialLineSettings& answer) {
    const bool query = asked.baud == 0;
    const std::uint8_t codes[] = {kComPortSetBaudRate, kComPortSetDataSize, kComPortSetParity,
                                  kComPortSetStopSize};
    const std::string values[] = {
        ComPortValue(asked.baud, 4),
        ComPortValue(asked.byteSize, 1),
        ComPortValue(query ? 0 : ParityCode(asked.parity), 1),
        ComPortValue(query ? 0 : StopCode(asked.stopBits), 1),
    };
    std::string requests; // in one segment: the server takes them as one
    for (std::size_t i = 0; i < 4; ++i) {
        answered[codes[i]] = false;
        requests += ComPortCommand(codes[i], values[i]);
    }
    if (!SendRaw(requests))
        return false;
    const CDeadline deadline(writeStallLimit);
    auto all = [&] {
        for (std::uint8_t code : codes)
            if (!answered[code])
                return false;
        return true;
    };
    while (!all()) {
        if (!Pump())
            return false;
        if (all())
            break;
        if (deadline.Left() == 0 || !WaitSocket(deadline.Left()))
            return FailWith(ETIMEDOUT, "the server did not answer the line settings within " +
                                           std::to_string(writeStallLimit) + " ms");
    }
    const std::uint32_t parity = ComPortNumber(answers[kComPortSetParity]);
    const std::uint32_t stop = ComPortNumber(answers[kComPortSetStopSize]);
    answer.baud =
        answers[kComPortSetBaudRate].size() == 4 ? ComPortNumber(answers[kComPortSetBaudRate]) : 0;
    answer.byteSize = static_cast<std::uint8_t>(ComPortNumber(answers[kComPortSetDataSize]));
    answer.parity = static_cast<std::uint8_t>(parity >= 1 && parity <= 3 ? parity - 1 : 0xFF);
    answer.stopBits = static_cast<std::uint8_t>(stop == 1 ? 0 : stop == 2 ? 2 : 0xFF);
    return true;
}

bool CNetworkDevice::Pump() {
    if (fd < 0)
        return FailWith(EBADF);
    if (gone)
        return false;
    char buffer[4096];
    while (true) {
        const ssize_t got = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got == 0)
            return Lost(ECONNRESET, "the server closed the connection");
        if (got < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN)
                return true;
            return Lost(errno);
        }
        // acknowledged at once: a server that holds back small answers until our
        // acknowledgement (Nagle's rule) would otherwise wait for the delayed one
        int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_QUICKACK, &one, sizeof one);
        if (!telnet) {
            pending.append(buffer, static_cast<std::size_t>(got));
        } else {
            std::string data;
            std::vector<TelnetCommand> commands;
            const bool wellFormed =
                decoder.Feed(buffer, static_cast<std::size_t>(got), data, commands);
            pending += data;
            for (const TelnetCommand& command : commands) {
                Handle(command);
                if (gone)
                    return false;
            }
            if (!wellFormed)
                return Lost(EPROTO, "the server's Telnet stream is malformed");
        }
        if (static_cast<std::size_t>(got) < sizeof buffer)
            return true;
    }
}

void CNetworkDevice::Handle(const TelnetCommand& command) {
    serverSpoke = true;
    const bool subnegotiation = command.verb == kTelnetSb;
    TraceControl(false,
                 subnegotiation ? TelnetSubnegotiation(command.option, command.parameters)
                                : TelnetVerb(command.verb, command.option),
                 TelnetCommandText(command));
    if (!subnegotiation) {
        std::string reply;
        options.Answer(command, reply);
        if (!reply.empty())
            SendVerbs(reply);
        return;
    }
    if (command.option != kTelnetComPort || command.parameters.empty())
        return;
    const auto code = static_cast<std::uint8_t>(command.parameters[0]);
    if (code < kComPortServerOffset || code >= 2 * kComPortServerOffset)
        return;
    const std::uint8_t answer = code - kComPortServerOffset;
    answers[answer] = command.parameters.substr(1);
    answered[answer] = true;
    if (answer == kComPortNotifyLineState && command.parameters.size() > 1)
        for (const LineStateBit& bit : kLineStateBits)
            if (static_cast<std::uint8_t>(command.parameters[1]) & bit.bit)
                lineErrors |= bit.flag;
}

bool CNetworkDevice::WaitSocket(std::uint32_t ms) {
    pollfd entry{fd, POLLIN, 0};
    const int ready = PollFor(entry, ms);
    if (ready < 0)
        return FailWith(errno);
    return ready > 0;
}

bool CNetworkDevice::GetLine(SerialLineSettings& settings) {
    if (fd < 0)
        return FailWith(EBADF);
    settings = lineSettings;
    return true;
}

bool CNetworkDevice::SetLine(const SerialLineSettings& settings) {
    if (fd < 0)
        return FailWith(EBADF);
    if (settings.baud == 0 || !ValidLineCodes(settings))
        return FailWith(EINVAL);
    if (!telnet) {
        if (SameLineSettings(settings, lineSettings))
            return true;
        return FailWith(EOPNOTSUPP, "a tcp:// port carries no line settings: the line stays at " +
                                        LineText(lineSettings) + " and cannot take " +
                                        LineText(settings));
    }
    if (lineSent && SameLineSettings(settings, lineSettings))
        return true;
    SerialLineSettings got;
    if (!ExchangeLine(settings, got))
        return false;
    lineSent = true;
    if (SameLineSettings(got, settings)) {
        lineSettings = settings;
        return true;
    }
    SerialLineSettings restored;
    ExchangeLine(lineSettings, restored);
    return FailWith(EINVAL,
                    "the server set " + LineText(got) + " when asked for " + LineText(settings));
}

bool CNetworkDevice::SetDtr(bool on) {
    if (fd < 0)
        return FailWith(EBADF);
    // ser2net on a line without modem lines does not answer: nothing waits for it
    return !telnet ||
           SendComPort(kComPortSetControl, ComPortValue(on ? kComPortDtrOn : kComPortDtrOff, 1));
}

bool CNetworkDevice::Write(const void* data, std::size_t count) {
    if (fd < 0)
        return FailWith(EBADF);
    std::string wire;
    if (!telnet) {
        wire.assign(static_cast<const char*>(data), count);
    } else {
        wire.reserve(count + count / 64);
        AppendTelnetData(wire, data, count);
    }
    if (!SendRaw(wire))
        return false;
    pace.Wrote(count, LinePaceNs(lineSettings));
    return true;
}

bool CNetworkDevice::Drain() {
    if (fd < 0)
        return FailWith(EBADF);
    if (gone)
        return FailWith(lastError, reason);
    return WaitOutputQueued(0);
}

long CNetworkDevice::QueuedOutput() {
    if (fd < 0) {
        FailWith(EBADF);
        return -1;
    }
    // what the server has not taken yet, or what its line cannot have sent yet: the server
    // takes far more than the line carries in the time a caller waits for the line
    int count = 0;
    if (ioctl(fd, SIOCOUTQ, &count) != 0) {
        FailWith(errno);
        return -1;
    }
    return std::max<long>(count, pace.Queued(LinePaceNs(lineSettings)));
}

long CNetworkDevice::Read(void* data, std::size_t count) {
    if (fd < 0) {
        FailWith(EBADF);
        return -1;
    }
    if (Pending() == 0)
        Pump();
    const std::size_t taken = std::min(count, Pending());
    if (taken == 0)
        return gone ? -1 : 0;
    std::memcpy(data, pending.data() + pendingStart, taken);
    pendingStart += taken;
    if (pendingStart == pending.size()) {
        pending.clear();
        pendingStart = 0;
    }
    return static_cast<long>(taken);
}

long CNetworkDevice::QueuedBytes() {
    if (fd < 0) {
        FailWith(EBADF);
        return -1;
    }
    Pump();
    if (Pending() == 0 && gone)
        return -1;
    return static_cast<long>(Pending());
}

bool CNetworkDevice::PurgeInput() {
    if (fd < 0)
        return FailWith(EBADF);
    Pump();
    pending.clear();
    pendingStart = 0;
    if (gone)
        return FailWith(lastError, reason);
    // what the server still holds goes as well; what is on its way to us already stays, as
    // bytes on a local line do (the server may answer a purge after data it sent before)
    return !telnet || SendComPort(kComPortPurgeData, ComPortValue(kComPortPurgeReceived, 1));
}

std::uint32_t CNetworkDevice::TakeLineErrors() {
    if (fd < 0)
        return 0;
    Pump();
    std::uint32_t flags = lineErrors;
    lineErrors = 0;
    if (gone)
        flags |= kLineErrorDeviceGone;
    return flags;
}

bool CNetworkDevice::WaitReadable(std::uint32_t ms) {
    if (fd < 0)
        return FailWith(EBADF);
    const CDeadline deadline(ms);
    while (true) {
        if (Pending() > 0 || gone || !Pump() || Pending() > 0)
            return true;
        const std::uint32_t left = deadline.Left();
        if (left == 0 || !WaitSocket(left))
            return false;
    }
}

} // namespace qtx
