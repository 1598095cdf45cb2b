// The RAM cells that HEX records stand for, counted as the host counts them, and their sum.
#include "hexfile/recordcells.h"

#include <algorithm>

namespace qtx {

void CRecordCells::Add(const CHexRecord& record) {
    if (record.kind != RecordKind::Data)
        return;
    // order is the number of bytes stored so far, so it rises with each write across all records
    // added.
    for (std::size_t i = 0; i < record.bytes.size(); ++i)
        bytes.push_back({record.address + static_cast<std::uint32_t>(i),
                         static_cast<std::uint32_t>(bytes.size()), record.bytes[i]});
}

std::vector<std::pair<std::uint32_t, std::uint16_t>> CRecordCells::Cells() const {
    std::vector<Byte> sorted = bytes;
    // std::sort does not keep equal elements in place, so order breaks the tie and puts the latest
    // write of an address last in its group.
    std::sort(sorted.begin(), sorted.end(), [](const Byte& a, const Byte& b) {
        return a.address != b.address ? a.address < b.address : a.order < b.order;
    });
    std::vector<Byte> last; // the last write of each address
    for (std::size_t i = 0; i < sorted.size(); ++i)
        if (i + 1 == sorted.size() || sorted[i + 1].address != sorted[i].address)
            last.push_back(sorted[i]);
    std::vector<std::pair<std::uint32_t, std::uint16_t>> cells;
    for (std::size_t i = 0; i < last.size(); ++i) {
        const Byte& byte = last[i];
        if (!words) {
            // A high byte needs an even address and its direct neighbour: 0x12 at 0x100 and 0x34
            // at 0x101 become cell 0x80 with 0x1234. A byte without its partner is dropped.
            cells.emplace_back(byte.address, byte.value);
        } else if (byte.address % 2 == 0 && i + 1 < last.size() &&
                   last[i + 1].address == byte.address + 1) {
            cells.emplace_back(byte.address / 2,
                               static_cast<std::uint16_t>(byte.value << 8 | last[i + 1].value));
            // The low byte is used up with its cell.
            ++i;
        }
    }
    return cells;
}

std::vector<CRecordCells::Run> CRecordCells::Runs() const {
    std::vector<Run> runs;
    for (const auto& [address, value] : Cells()) {
        // Cells come in rising order, so any gap starts a new run.
        if (runs.empty() || address != runs.back().last + 1)
            runs.push_back({address, address, 0});
        runs.back().last = address;
        runs.back().sum = (runs.back().sum + value) & 0xFFFF;
    }
    return runs;
}

// Since both levels add modulo 0x10000, the result does not depend on how the cells fall into
// runs.
std::uint32_t CRecordCells::Sum() const {
    std::uint32_t sum = 0;
    for (const Run& run : Runs())
        sum = (sum + run.sum) & 0xFFFF;
    return sum;
}

} // namespace qtx
