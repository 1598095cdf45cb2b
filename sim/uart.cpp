// What a UART receiving at another speed than the sender's makes of the bytes on the line.
#include "sim/uart.h"

#include <vector>

namespace qtx::sim {

std::string ReceiveAt(const std::string& bytes, const CLineSettings& sender,
                      std::uint32_t receiverBaud) {
    if (receiverBaud == sender.baud || bytes.empty())
        return bytes;
    // the levels the sender puts on the line, one per sender bit; idle (1) before the first
    // start bit and after the end
    std::vector<bool> levels{true};
    const int parityBits = sender.parity != 0 ? 1 : 0;
    for (unsigned char byte : bytes) {
        levels.push_back(false); // start
        int ones = 0;
        for (int bit = 0; bit < sender.dataBits; ++bit) {
            const bool one = (byte >> bit) & 1;
            ones += one;
            levels.push_back(one);
        }
        if (parityBits != 0)
            levels.push_back(sender.parity == 1 ? ones % 2 == 0 : ones % 2 == 1);
        levels.insert(levels.end(), sender.stopBits, true);
    }
    // Time in units of 1 / (2 x sender baud x receiver baud) s keeps every instant whole:
    // a sender bit lasts 2 x receiver baud units, a receiver bit 2 x sender baud.
    const std::int64_t senderBit = 2 * std::int64_t{receiverBaud};
    const std::int64_t receiverBit = 2 * std::int64_t{sender.baud};
    const std::int64_t end = senderBit * std::int64_t(levels.size());
    auto level = [&](std::int64_t t) { return t >= end || levels[std::size_t(t / senderBit)]; };
    const int frameBits = 1 + sender.dataBits + parityBits; // sampled before the stop bit
    std::string received;
    std::int64_t hunt = 0;
    while (hunt < end) {
        // the next fall from 1 to 0 at or after the hunt starts
        std::size_t index = std::size_t(hunt / senderBit);
        if (!level(hunt))
            while (index < levels.size() && !levels[index])
                ++index; // still inside a low: wait for the line to rise first
        while (index < levels.size() && levels[index])
            ++index;
        if (index >= levels.size())
            break;
        const std::int64_t edge = std::max(hunt, std::int64_t(index) * senderBit);
        if (level(edge + receiverBit / 2)) { // a glitch, not a start bit
            hunt = edge + receiverBit / 2;
            continue;
        }
        unsigned value = 0;
        for (int bit = 0; bit < sender.dataBits; ++bit)
            if (level(edge + receiverBit * (2 * (bit + 1) + 1) / 2))
                value |= 1u << bit;
        received += char(value);
        hunt = edge + receiverBit * (2 * frameBits + 1) / 2; // the stop bit's middle
    }
    return received;
}

} // namespace qtx::sim
