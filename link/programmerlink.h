#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "link/resultcodes.h"
#include "link/serialport.h"

namespace qtx {

constexpr char kRequestStart = '$';
constexpr char kResponseStart = '&';
constexpr char kFrameTerminator = '\r';
constexpr std::size_t kMaxResponseLength = 300; // a longer line is cut here
constexpr std::size_t kMaxPayloadBytes = 255;   // LL has two hex digits
constexpr std::uint32_t kIdentifyTimeoutMs = 2000;

// A field of an answer "&LLCCSSSS...": its offset from the "&" and its hex digits.
struct AnswerField {
    std::size_t offset;
    std::size_t digits;
};

constexpr AnswerField kAnswerLength{1, 2};  // LL: data bytes plus the status word
constexpr AnswerField kAnswerCommand{3, 2}; // CC: the command answered
constexpr AnswerField kAnswerStatus{5, 4};  // the status word, error class first
constexpr AnswerField kAnswerValue{9, 4};   // checksum, cell value, status, voltage

constexpr std::uint8_t kCommandStatus = 0x81;
constexpr std::uint8_t kCommandVersion = 0x83;

// The six values of a Status answer.
struct UnitStatus {
    std::uint32_t unitNumber = 0;
    std::uint32_t deviceStart = 0;
    std::uint32_t deviceEnd = 0;
    std::uint32_t thirdAddress = 0;
    std::uint32_t deviceNumber = 0;
    std::uint32_t extraByte = 0;
};

// The programmer's request/response protocol on a serial port. Every exchange leaves its
// outcome in result; lastRequest and lastResponse describe the most recent one.
// Whatever the line holds is taken in with one read into the link's receive buffer, and every
// read of the protocol is served from there.
class CProgrammerLink : public CSerialPort {
public:
    // Timed read: waits up to readTimeout for the bytes, without burning CPU. Sets result
    // to 0, kResultReceptionError or kResultTimeout.
    bool Read(void* buffer, std::uint32_t count, std::uint32_t* got = nullptr) override;
    // Empties the receive buffer with the queue: what it holds came before the purge.
    bool Purge(std::uint32_t flags) override;
    // Keeps only the read total constant as readTimeout; the port itself is not touched.
    bool SetTimeouts(std::uint32_t readInterval, std::uint32_t readTotalMultiplier,
                     std::uint32_t readTotalConstant, std::uint32_t writeTotalMultiplier,
                     std::uint32_t writeTotalConstant) override;

    // Request frame: start, LL, CC, payload, checksum, CR, all hex digits uppercase. False
    // (and an empty frame) when the payload is longer than LL can count.
    static bool BuildFrame(char start, std::string& frame, std::uint8_t command,
                           std::string_view payload);
    // After a read that timed out, first waits for the line to fall quiet and drops what
    // came, so that a late answer cannot pass for this request's.
    bool SendFrame(std::string_view frame);
    // One line up to the terminator (not stored), at most kMaxResponseLength characters.
    // Every way out purges the receive queue, so nothing of this line starts the next one.
    bool ReadLine(std::string& line, char start, char terminator, bool anyStart);
    std::uint32_t ReceiveResponse(char start = kResponseStart);
    // Length, command code against lastRequest, checksum, then the status word.
    std::uint32_t ValidateResponse(std::string_view text);
    // Exactly count bytes, one cell each; on failure the cells are empty and the queue too.
    bool ReadRaw(std::vector<std::uint16_t>& cells, std::size_t count);

    // Sets the time-out, sends the request and validates the answer; true on success.
    bool Exchange(std::uint8_t command, std::string_view payload, std::uint32_t timeoutMs);
    bool QueryStatus(UnitStatus* status = nullptr);
    bool QueryVersion(std::string& version);

    // Reads and drops what comes until the line has been quiet for a while (bounded).
    void LetLineFallQuiet();

    static std::uint8_t Checksum(std::string_view hex);
    static std::uint8_t HexDigit(char c);
    // Digits past the end of the text count as 0.
    static std::uint32_t HexValue(std::string_view text, std::size_t position, std::size_t digits);

    std::string lastResponse;
    std::string lastRequest;
    std::uint32_t result = kResultOk;
    std::uint32_t baudRate = 9600;
    std::uint8_t byteSize = 8;
    std::uint8_t parity = 0;
    std::uint8_t stopBits = 2;
    std::uint32_t readTimeout = 7000;
    // No wait for the box lasts longer than this, whatever the command's own time-out: the
    // fault tests and the soak run bring the minutes of a Program down to a fraction of a
    // second with it.
    std::uint32_t timeoutCeiling = kTimeoutMax;

private:
    static constexpr std::size_t kReceiveBufferBytes = 4096;

    bool Fail(std::uint32_t word); // sets result, returns false
    // With the buffer empty: waits as the timed read started at start does until the line
    // holds bytes, then takes what is queued (as much as fits) with one read after the error
    // check. When fewer than wanted have come, it sleeps once for the line time of all but
    // the last of the rest and reads again. Sets result when it fails.
    bool Fill(std::uint32_t start, std::size_t wanted = 1);
    std::size_t Buffered() const { return receivedEnd - receivedBegin; }
    const char* BufferedBytes() const {
        return reinterpret_cast<const char*>(received.data() + receivedBegin);
    }
    // Hands on the first count buffered bytes: they go into the wire trace and leave the
    // buffer.
    void Take(std::size_t count);
    std::uint32_t CheckResponse(std::string_view text);
    bool lineUnsettled = false; // a read timed out: a late answer may still be on its way
    std::array<unsigned char, kReceiveBufferBytes> received{};
    std::size_t receivedBegin = 0, receivedEnd = 0;
};

} // namespace qtx
