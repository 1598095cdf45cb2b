// The bounded write-ahead of streamed lines: about 100 ms of the line rate queued, never more.
#include "link/outputqueue.h"

#include <algorithm>

namespace qtx {
namespace {

constexpr std::uint32_t kAheadMs = 100;

} // namespace

COutputQueue::COutputQueue(CSerialPort& port) : port(port) {
    std::uint32_t baud = 0;
    port.GetState(&baud, nullptr, nullptr, nullptr);
    aheadBytes = baud / kMostBitsPerCharacter * kAheadMs / 1000;
}

bool COutputQueue::Write(std::string_view line) {
    const auto size = static_cast<std::uint32_t>(line.size());
    const std::uint32_t limit = std::max(aheadBytes, size);
    std::uint32_t queued = 0;
    if (!port.QueuedOutput(queued))
        return false;
    // once full, the queue is let run down to half, so that a wait is not taken per line
    if (queued + size > limit && !port.WaitOutputQueued(std::min(limit - size, limit / 2)))
        return false;
    if (!port.Write(line.data(), size))
        return false;
    written += size;
    lineEnds.push_back(written);
    return true;
}

std::uint32_t COutputQueue::LinesSent() {
    std::uint32_t queued = 0;
    if (port.QueuedOutput(queued)) {
        const std::uint64_t left = written - std::min<std::uint64_t>(queued, written);
        for (; !lineEnds.empty() && lineEnds.front() <= left; lineEnds.pop_front())
            ++linesSent;
    }
    return linesSent;
}

bool COutputQueue::Flush() {
    if (!port.WaitOutputQueued(0))
        return false;
    linesSent += static_cast<std::uint32_t>(lineEnds.size());
    lineEnds.clear();
    return true;
}

} // namespace qtx
