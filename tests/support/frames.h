#pragma once
// Request and answer frames composed by hand for the tests, independently of the link's
// builder and of the emulator's, so a framing fault on either side shows on the wire.
#include <cstdint>
#include <cstdio>
#include <string>

namespace qtx::test {

// Upper-case hexadecimal, at least `digits` digits.
inline std::string Hex(std::uint32_t value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

inline std::string HexByte(unsigned value) {
    return Hex(value & 0xFF, 2);
}

// The frame checksum of hex digit pairs: the two's complement of their byte sum.
inline std::uint8_t FrameChecksum(const std::string& pairs) {
    unsigned sum = 0;
    for (std::size_t i = 0; i + 1 < pairs.size(); i += 2)
        sum += static_cast<unsigned>(std::stoul(pairs.substr(i, 2), nullptr, 16));
    return static_cast<std::uint8_t>(0u - sum);
}

inline std::string WithChecksum(const std::string& body) {
    return body + HexByte(FrameChecksum(body));
}

// "$" LL CC payload KK CR
inline std::string Request(std::uint8_t command, const std::string& payload = {}) {
    return "$" +
           WithChecksum(HexByte(static_cast<unsigned>(payload.size() / 2)) + HexByte(command) +
                        payload) +
           "\r";
}

// "&" LL CC SSSS data KK CR
inline std::string Answer(std::uint8_t command, std::uint16_t status,
                          const std::string& data = {}) {
    return "&" +
           WithChecksum(HexByte(static_cast<unsigned>(2 + data.size() / 2)) + HexByte(command) +
                        Hex(status, 4) + data) +
           "\r";
}

} // namespace qtx::test
