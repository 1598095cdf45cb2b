// Tests of the emulated UART at a speed other than the sender's.
#include <gtest/gtest.h>

#include <string>

#include "sim/uart.h"

namespace qtx::sim {
namespace {

// Expected bytes worked out bit by bit: start bit 0, data LSB first, stop bits 1; the
// receiver samples the middle of each of its own bit times after a fall.
TEST(Uart, AReceiverAtAnotherSpeedSamplesTheSendersLevels) {
    const CLineSettings box{9600, 8, 0, 2};
    const CLineSettings fast{19200, 8, 0, 2};
    std::string all;
    for (int byte = 0; byte < 256; ++byte)
        all += char(byte);
    const struct Case {
        const char* name;
        std::string sent;
        CLineSettings sender;
        std::uint32_t receiver;
        std::string received;
    } cases[] = {
        {"the same speed", all, box, 9600, all},
        // 9600 at 115200: each low run of two bits (24 receiver bits) reads as one 00h
        {"slower sender", "&", box, 115200, std::string(3, '\0')},
        // 19200 at 9600: the start bit is gone before the middle of a receiver bit
        {"faster sender, all ones", "\xFF", fast, 9600, ""},
        // start and data 0..7 low for 4.5 receiver bits, then the stop bits and idle
        {"faster sender, all zeros", std::string(1, '\0'), fast, 9600, "\xF8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ReceiveAt(c.sent, c.sender, c.receiver), c.received);
    }
}

} // namespace
} // namespace qtx::sim
