#pragma once
#include <cstdint>
#include <vector>

#include "hexfile/hexrecord.h"

// The RAM cells that HEX records stand for, as the host counts them both ways (the upload
// writes them so): a byte a cell, or for word cells two bytes, high first, at twice the
// cell's record address. What a verified transfer compares with the box's Check Sum.
namespace qtx {

class CRecordCells {
public:
    // Cells of record addresses in a row, with the 16-bit sum of their values.
    struct Run {
        std::uint32_t first = 0, last = 0; // record addresses of cells
        std::uint32_t sum = 0;
    };

    explicit CRecordCells(bool words) : words(words) {}

    // The data bytes of a data record; other records add nothing.
    void Add(const CHexRecord& record);
    // Every cell written whole (a word cell with one byte of it left out is no cell the
    // file decides), a later write of a cell winning, in runs of consecutive addresses.
    std::vector<Run> Runs() const;
    // The sum of every such cell, 16 bits.
    std::uint32_t Sum() const;

private:
    struct Byte {
        std::uint32_t address; // of the byte (words) or the cell (bytes)
        std::uint32_t order;   // of the write
        std::uint8_t value;
    };
    // (cell address, value), sorted, each cell once
    std::vector<std::pair<std::uint32_t, std::uint16_t>> Cells() const;

    bool words;
    std::vector<Byte> bytes;
};

} // namespace qtx
