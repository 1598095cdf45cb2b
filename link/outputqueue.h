#pragma once
#include <cstdint>
#include <deque>
#include <string_view>

#include "link/serialport.h"

namespace qtx {

// The lines of a stream, written ahead of the line by at most what it carries in about
// 100 ms (at least one line), so that what is sent after them, a Stop above all, leaves
// soon; and the count of those lines that have left the port, for the progress shown.
class COutputQueue {
public:
    explicit COutputQueue(CSerialPort& port);

    // Waits, without spinning, until the line fits, then writes it whole with one write.
    bool Write(std::string_view line);
    // Lines written whose every byte has left the port.
    std::uint32_t LinesSent();
    // Waits until every line written has left the port.
    bool Flush();

private:
    CSerialPort& port;
    std::uint32_t aheadBytes; // what the line carries in about 100 ms
    std::uint64_t written = 0;
    std::deque<std::uint64_t> lineEnds; // of the lines not known to have left yet
    std::uint32_t linesSent = 0;
};

} // namespace qtx
