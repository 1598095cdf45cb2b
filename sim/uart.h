#pragma once
#include <cstdint>
#include <string>

#include "sim/simbox.h"

namespace qtx::sim {

// What a UART receiving at receiverBaud makes of bytes sent back to back with the sender's
// settings: it waits for the falling edge of a start bit, samples each bit in the middle of
// its own bit time and takes the byte whatever its stop bit read (a raw port delivers a
// framing error's byte as it is). At equal speeds the bytes come through unchanged; at
// others they come garbled, more or fewer of them, as on a real line.
std::string ReceiveAt(const std::string& bytes, const CLineSettings& sender,
                      std::uint32_t receiverBaud);

} // namespace qtx::sim
