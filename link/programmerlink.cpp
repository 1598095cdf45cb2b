// The framed request and response: build, send, read, validate; status and version.
#include "link/programmerlink.h"

#include "link/wiretrace.h"
#include "platform/clock.h"
#include "platform/text.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace qtx {
namespace {

// After a time-out the box may still be answering: the next request waits until nothing has
// come for kQuietMs, but never longer than kQuietLimitMs in all.
constexpr std::uint32_t kQuietMs = 200;
constexpr std::uint32_t kQuietLimitMs = 2000;

void AppendHexByte(std::string& text, std::uint32_t value) {
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02X", value & 0xFF);
    text += digits;
}

} // namespace

bool CProgrammerLink::Fail(std::uint32_t word) {
    result = word;
    return false;
}

bool CProgrammerLink::Fill(std::uint32_t start, std::size_t wanted) {
    const std::uint32_t timeout = std::min(readTimeout, timeoutCeiling);
    // modulo 2^32, so a tick count that wraps during the wait changes nothing
    const auto timeLeft = [&] {
        const std::uint32_t elapsed = Clock().TickCount() - start;
        return elapsed < timeout ? timeout - elapsed : 0;
    };
    bool gathered = false;
    while (true) {
        if (!gathered) {
            const std::uint32_t left = timeLeft();
            // at once while the line holds bytes, has hung up or has an error
            WaitReadable(left < kTimeoutMax ? left + 1 : left); // +1: wake just past the limit
        }
        std::uint32_t errors = 0, got = 0;
        // the error check before each read; the read takes what is queued, as much as fits
        if (!ClearError(&errors, nullptr) || errors != 0 ||
            !ReadQueued(received.data() + receivedEnd,
                        static_cast<std::uint32_t>(received.size() - receivedEnd), got)) {
            receivedBegin = receivedEnd = 0;
            WireTrace().EndPiece();
            return Fail(kResultReceptionError);
        }
        receivedEnd += got;
        // all but the last of the bytes still on the line, whose arrival a wait then catches
        if (receivedEnd > 0 && receivedEnd + 1 < wanted && !gathered) {
            AwaitCharacters(static_cast<std::uint32_t>(wanted - receivedEnd - 1), timeLeft());
            gathered = true;
            continue;
        }
        if (receivedEnd > 0)
            return true;
        gathered = false;
        if (Clock().TickCount() - start > timeout) {
            WireTrace().EndPiece();
            lineUnsettled = true;
            return Fail(kResultTimeout);
        }
    }
}

void CProgrammerLink::Take(std::size_t count) {
    WireTrace().Received(received.data() + receivedBegin, count);
    receivedBegin += count;
    if (receivedBegin == receivedEnd)
        receivedBegin = receivedEnd = 0;
}

bool CProgrammerLink::Read(void* buffer, std::uint32_t count, std::uint32_t* got) {
    std::uint32_t local = 0;
    std::uint32_t& done = got ? *got : local;
    done = 0;
    auto* bytes = static_cast<char*>(buffer);
    // the clock is asked only when the buffer cannot serve the read at once
    const std::uint32_t start = Buffered() >= count ? 0 : Clock().TickCount();
    while (done < count) {
        if (Buffered() == 0 && !Fill(start, count - done))
            return false;
        const std::size_t n = std::min<std::size_t>(Buffered(), count - done);
        std::copy_n(BufferedBytes(), n, bytes + done);
        Take(n);
        done += static_cast<std::uint32_t>(n);
    }
    result = kResultOk;
    return true;
}

bool CProgrammerLink::Purge(std::uint32_t flags) {
    if (flags == kPurgeRxClear)
        receivedBegin = receivedEnd = 0;
    return CSerialPort::Purge(flags);
}

// The base class's Connect calls this override, so its read time-out ends up in readTimeout too.
bool CProgrammerLink::SetTimeouts(std::uint32_t, std::uint32_t, std::uint32_t readTotalConstant,
                                  std::uint32_t, std::uint32_t) {
    readTimeout = readTotalConstant;
    return true;
}

// A character that is no digit gives 0 here, so text from the line needs its own digit check, as
// CheckResponse does.
std::uint8_t CProgrammerLink::HexDigit(char c) {
    return static_cast<std::uint8_t>(std::max(HexDigitValue(c), 0));
}

std::uint32_t CProgrammerLink::HexValue(std::string_view text, std::size_t position,
                                        std::size_t digits) {
    std::uint32_t value = 0;
    for (std::size_t i = position; i < position + digits; ++i)
        value = value << 4 | (i < text.size() ? HexDigit(text[i]) : 0u);
    return value;
}

// Two's complement of the byte sum: "0081" sums to 0x81 and gives 0x7F, so a Status request goes
// out as "$00817F" and CR. A last odd digit is not counted.
std::uint8_t CProgrammerLink::Checksum(std::string_view hex) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        sum += HexValue(hex, i, 2);
    return static_cast<std::uint8_t>(0u - sum);
}

bool CProgrammerLink::BuildFrame(char start, std::string& frame, std::uint8_t command,
                                 std::string_view payload) {
    frame.clear();
    // The payload is hex text, two characters per byte, so the limit is 510 characters and the
    // length field is half the size. Callers must pass whole pairs.
    if (payload.size() > 2 * kMaxPayloadBytes)
        return false;
    frame += start;
    AppendHexByte(frame, static_cast<std::uint32_t>(payload.size() / 2));
    AppendHexByte(frame, command);
    frame += payload;
    std::transform(frame.begin(), frame.end(), frame.begin(), [](char c) {
        return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    });
    // The start character is not part of the sum, and the CR is added only afterwards.
    AppendHexByte(frame, Checksum(std::string_view(frame).substr(1)));
    frame += kFrameTerminator;
    return true;
}

void CProgrammerLink::LetLineFallQuiet() {
    Take(Buffered()); // already in, so it came before the quiet
    const std::uint32_t start = Clock().TickCount();
    std::uint32_t lastByte = start;
    char scrap[256];
    while (true) {
        const std::uint32_t now = Clock().TickCount();
        const std::uint32_t quiet = now - lastByte, waited = now - start;
        if (quiet >= kQuietMs || waited >= kQuietLimitMs)
            break;
        if (!WaitReadable(std::min(kQuietMs - quiet, kQuietLimitMs - waited)))
            continue;
        SerialPortStatus status;
        std::uint32_t got = 0;
        // nothing queued although poll woke: a hang-up or an error, which no wait mends
        if (!ClearError(nullptr, &status) || status.inQueue == 0 ||
            !CSerialPort::Read(scrap, std::min<std::uint32_t>(status.inQueue, sizeof scrap), &got))
            break;
        lastByte = Clock().TickCount();
    }
    WireTrace().EndPiece();
    lineUnsettled = false;
}

bool CProgrammerLink::SendFrame(std::string_view frame) {
    if (lineUnsettled)
        LetLineFallQuiet();
    // Whatever an earlier exchange left unread must not pass for this one's answer.
    Purge(kPurgeRxClear);
    if (!Write(frame.data(), static_cast<std::uint32_t>(frame.size()))) {
        // With no request on record, CheckResponse finds no command code to match and refuses
        // whatever answer is validated.
        lastRequest.clear();
        return false;
    }
    lastRequest = frame;
    return true;
}

bool CProgrammerLink::ReadLine(std::string& line, char start, char terminator, bool anyStart) {
    line.clear();
    while (true) {
        if (Buffered() == 0 && !Fill(Clock().TickCount())) {
            Purge(kPurgeRxClear); // whatever follows a broken line is stale
            return false;
        }
        if (line.empty() && !anyStart && BufferedBytes()[0] != start) {
            Take(1);
            WireTrace().EndPiece();
            Purge(kPurgeRxClear);
            return Fail(kResultBadStart);
        }
        const std::size_t room = kMaxResponseLength - line.size();
        const std::size_t look = std::min(Buffered(), room);
        const char* bytes = BufferedBytes();
        const auto* end = static_cast<const char*>(std::memchr(bytes, terminator, look));
        if (end) {
            line.append(bytes, end);
            Take(static_cast<std::size_t>(end - bytes) + 1);
            break;
        }
        line.append(bytes, look);
        Take(look);
        if (line.size() == kMaxResponseLength) {
            WireTrace().EndPiece();
            break; // the rest of an overlong line must not start the next answer
        }
    }
    Purge(kPurgeRxClear);
    result = kResultOk;
    return true;
}

std::uint32_t CProgrammerLink::ValidateResponse(std::string_view text) {
    CheckResponse(text);
    WireTrace().Result(result);
    return result;
}

std::uint32_t CProgrammerLink::CheckResponse(std::string_view text) {
    std::uint32_t length = HexValue(text, kAnswerLength.offset, kAnswerLength.digits);
    // under two bytes the frame has no room for its status word
    if (text.size() != 2 * length + 7 || length < 2)
        return result = kResultBadLength;
    const std::size_t command = kAnswerCommand.offset;
    // The min keeps substr from throwing when lastRequest is empty or shorter than the offset.
    if (std::string_view(lastRequest)
            .substr(std::min(command, lastRequest.size()), kAnswerCommand.digits) !=
        text.substr(command, kAnswerCommand.digits))
        return result = kResultBadCommand;
    // a character that is no digit was garbled on the line: it must not count as a 0
    const bool allDigits = std::all_of(text.begin() + 1, text.end(), [](char c) {
        return std::isxdigit(static_cast<unsigned char>(c)) != 0;
    });
    if (!allDigits ||
        Checksum(text.substr(1, text.size() - 3)) != HexValue(text, text.size() - 2, 2))
        return result = kResultBadChecksum;
    // The box's own status word becomes the result, so an intact frame can still report a failure;
    // Succeeded draws the line at 0x100.
    return result = HexValue(text, kAnswerStatus.offset, kAnswerStatus.digits);
}

std::uint32_t CProgrammerLink::ReceiveResponse(char start) {
    std::string line;
    if (!ReadLine(line, start, kFrameTerminator, false)) {
        lastResponse.clear();
        return result;
    }
    lastResponse = line;
    return ValidateResponse(lastResponse);
}

bool CProgrammerLink::ReadRaw(std::vector<std::uint16_t>& cells, std::size_t count) {
    result = kResultBadStart;
    cells.clear();
    cells.reserve(count);
    while (cells.size() < count) {
        if (Buffered() == 0 && !Fill(Clock().TickCount(), count - cells.size())) {
            Purge(kPurgeRxClear);
            cells.clear();
            return false;
        }
        const std::size_t n = std::min(Buffered(), count - cells.size());
        const auto* bytes = reinterpret_cast<const unsigned char*>(BufferedBytes());
        cells.insert(cells.end(), bytes, bytes + n);
        Take(n);
    }
    WireTrace().EndPiece();
    result = kResultOk;
    return true;
}

bool CProgrammerLink::Exchange(std::uint8_t command, std::string_view payload,
                               std::uint32_t timeoutMs) {
    SetTimeouts(0, 0, timeoutMs, 0, 0);
    std::string frame;
    if (!BuildFrame(kRequestStart, frame, command, payload))
        return Fail(kResultParameterError);
    if (!SendFrame(frame))
        return Fail(kResultWriteFailed);
    return Succeeded(ReceiveResponse(kResponseStart));
}

bool CProgrammerLink::QueryStatus(UnitStatus* status) {
    bool ok = Exchange(kCommandStatus, {}, kIdentifyTimeoutMs);
    if (status) {
        // Data starts at offset 9, behind start, LL, CC and the status word. The fields take 2, 6,
        // 6, 6, 2 and 2 digits and end before offset 33.
        const std::string& r = lastResponse;
        *status = ok ? UnitStatus{HexValue(r, 9, 2),  HexValue(r, 11, 6), HexValue(r, 17, 6),
                                  HexValue(r, 23, 6), HexValue(r, 29, 2), HexValue(r, 31, 2)}
                     : UnitStatus{};
    }
    return ok;
}

bool CProgrammerLink::QueryVersion(std::string& version) {
    version.clear();
    if (!Exchange(kCommandVersion, {}, kIdentifyTimeoutMs))
        return false;
    char text[16];
    // LL includes the two status bytes, so 3 means one data byte and 5 means three: 0x21 reads
    // "2.1", 0x010203 reads "1.02.03".
    switch (HexValue(lastResponse, kAnswerLength.offset, kAnswerLength.digits)) {
    case 3: {
        std::uint32_t value = HexValue(lastResponse, 9, 2);
        std::snprintf(text, sizeof text, "%01X.%01X", value >> 4, value & 0xF);
        break;
    }
    case 5: {
        std::uint32_t value = HexValue(lastResponse, 9, 6);
        std::snprintf(text, sizeof text, "%01X.%02X.%02X", value >> 16, (value >> 8) & 0xFF,
                      value & 0xFF);
        break;
    }
    default:
        return false; // a length no firmware answers with
    }
    version = text;
    return true;
}

} // namespace qtx
