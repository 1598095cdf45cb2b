// The dump window's model: the RAM row cache, the cell formats, the row and column arithmetic.
#include "app/dumpmodel.h"

#include <algorithm>
#include <cstdio>

#include "devinfo/addressmap.h"
#include "devinfo/mcuinfo.h"
#include "platform/text.h"

namespace qtx {

namespace {

// The format tables; a width not in a table uses its first row.
constexpr CDumpFormat littleEndian[] = {
    {8, 1, 3, true, "  0  1  2  3  4  5  6  7  8  9  A  B  C  D  E  F  ASCII           "},
    {9, 1, 4, false, "   0   1   2   3   4   5   6   7   8   9   A   B   C   D   E   F  "},
    {10, 1, 4, false, "   0   1   2   3   4   5   6   7   8   9   A   B   C   D   E   F  "},
    {16, 2, 5, true, "    0    2    4    6    8    A    C    E  ASCII           "},
    {32, 4, 9, true, "        0        4        8        C  ASCII           "},
};
constexpr CDumpFormat bigEndian[] = {
    {8, 1, 3, true, "  0  1  2  3  4  5  6  7  8  9  A  B  C  D  E  F  ASCII           "},
    {9, 1, 4, false, "   0   1   2   3   4   5   6   7   8   9   A   B   C   D   E   F  "},
    {10, 1, 4, false, "   0   1   2   3   4   5   6   7   8   9   A   B   C   D   E   F  "},
    {16, 2, 5, true, " 0    2    4    6    8    A    C    E     ASCII           "},
    {32, 4, 9, true, " 0        4        8        C         ASCII           "},
};

const CDumpFormat* FormatFor(int bits, bool big) {
    const CDumpFormat* table = big ? bigEndian : littleEndian;
    for (int i = 0; i < 5; ++i)
        if (table[i].bits == bits)
            return &table[i];
    return &table[0];
}

std::string Hex(std::uint32_t value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

} // namespace

// --- cache ------------------------------------------------------------------------------

bool CRamCache::Lookup(std::uint32_t first, std::uint32_t last,
                       std::array<std::uint16_t, 16>& cells, const Reader& read) {
    Entry* hit = nullptr;
    for (Entry& e : entries)
        if (!e.free && e.first <= first && e.last >= last)
            hit = &e; // the last such entry wins
    if (hit) {
        ++hit->useCount;
        cells = hit->cells;
        return true;
    }
    Entry* slot = nullptr;
    for (Entry& e : entries)
        if (e.free) {
            slot = &e;
            break;
        }
    if (!slot) {
        slot = &entries.front();
        for (Entry& e : entries)
            if (e.useCount < slot->useCount)
                slot = &e;
    }
    if (!read(first, last, buffer)) {
        cells.fill(0);
        return false;
    }
    slot->free = false;
    slot->useCount = 1;
    slot->first = first;
    slot->last = last;
    slot->cells.fill(0);
    std::copy_n(buffer.begin(), std::min<std::size_t>(buffer.size(), 16), slot->cells.begin());
    cells = slot->cells;
    return true;
}

bool CRamCache::Holds(std::uint32_t first, std::uint32_t last) const {
    for (const Entry& e : entries)
        if (!e.free && e.first <= first && e.last >= last)
            return true;
    return false;
}

void CRamCache::Clear() {
    for (Entry& e : entries) {
        e.free = true;
        e.useCount = 0;
    }
}

// --- model ------------------------------------------------------------------------------

void CDumpModel::Reset() {
    const CAddressMap map(record);
    low = map.FirstCellAddress();
    high = map.LastCellAddress();
    rows = ((high - low) >> 4) + 2;
    topAddress = low;
    firstRow = firstColumn = 0;
    const std::uint8_t bits = record.BitsPerCell();
    SetCellWidth(bits == 0xFF ? 8 : bits);
}

void CDumpModel::SetCellWidth(int bits) {
    cellWidth = bits;
    format = FormatFor(bits, record.bigEndian);
}

bool CDumpModel::WidthSelectable(const CMcuInfo& record) {
    const std::uint8_t bits = record.BitsPerCell();
    return bits != 9 && bits != 10;
}

int CDumpModel::DataDigits() const {
    return cellWidth == 8 ? 2 : cellWidth == 16 ? 4 : cellWidth == 32 ? 8 : 3;
}

bool CDumpModel::ScrollTo(int row, int column) {
    column = std::min(kMaxColumn, column);
    if (row == firstRow && column == firstColumn)
        return false;
    firstRow = row;
    firstColumn = column;
    topAddress = low + 16u * static_cast<std::uint32_t>(firstRow);
    return true;
}

void CDumpModel::ScrollToAddress(std::uint32_t address) {
    firstRow = static_cast<int>((address - low) / 16);
    topAddress = low + 16u * static_cast<std::uint32_t>(firstRow);
}

std::uint32_t CDumpModel::DisplayAddress(std::uint32_t address) const {
    return CAddressMap(record).DisplayOf(address);
}

std::optional<std::uint32_t> CDumpModel::RamAddressOf(const std::string& text) const {
    if (text.empty())
        return std::nullopt;
    const CAddressMap map(record);
    const std::uint32_t a = HexOrZero(text);
    if (!map.InRam(a))
        return std::nullopt;
    return map.RamAddressOf(a);
}

std::uint32_t CDumpModel::RamAddressOfDisplay(std::uint32_t displayAddress) const {
    return CAddressMap(record).RamAddressOf(displayAddress);
}

std::vector<std::uint16_t> CDumpModel::PackCells(std::uint32_t data) const {
    const bool big = record.bigEndian;
    std::vector<std::uint16_t> cells;
    switch (cellWidth) {
    case 16:
        data &= 0xFFFF;
        cells =
            big ? std::vector<std::uint16_t>{std::uint16_t(data >> 8), std::uint16_t(data & 0xFF)}
                : std::vector<std::uint16_t>{std::uint16_t(data & 0xFF), std::uint16_t(data >> 8)};
        break;
    case 32:
        for (int b = 0; b < 4; ++b)
            cells.push_back(std::uint16_t((data >> (8 * (big ? 3 - b : b))) & 0xFF));
        break;
    default:
        cells = {std::uint16_t(data & (cellWidth == 9 ? 0x1FF : cellWidth == 10 ? 0x3FF : 0xFF))};
        break;
    }
    return cells;
}

std::vector<std::string> CDumpModel::CellTexts(const Cells& cells) const {
    std::vector<std::string> texts;
    const bool big = record.bigEndian;
    const auto cut = [this](std::string cell) {
        // A cell longer than its width keeps its last characters after one blank.
        const auto width = static_cast<std::size_t>(format->cellChars);
        if (cell.size() > width)
            cell = ' ' + cell.substr(cell.size() - (width - 1));
        return cell;
    };
    switch (cellWidth) {
    case 9:
    case 10: {
        const unsigned mask = cellWidth == 9 ? 0x1FF : 0x3FF;
        for (std::uint16_t c : cells)
            texts.push_back(cut(' ' + Hex(c & mask, 3)));
        break;
    }
    case 16:
        for (std::size_t i = 0; i < 16; i += 2)
            texts.push_back(cut(big ? ' ' + Hex(cells[i], 2) + Hex(cells[i + 1], 2)
                                    : ' ' + Hex(cells[i + 1], 2) + Hex(cells[i], 2)));
        break;
    case 32:
        for (std::size_t i = 0; i < 16; i += 4) {
            std::string cell = " ";
            for (std::size_t b = 0; b < 4; ++b)
                cell += Hex(cells[i + (big ? b : 3 - b)], 2);
            texts.push_back(cut(cell));
        }
        break;
    default:
        for (std::uint16_t c : cells)
            texts.push_back(cut(' ' + Hex(c & 0xFF, 2)));
        break;
    }
    return texts;
}

std::string CDumpModel::AsciiText(const Cells& cells) {
    std::string ascii;
    for (std::uint16_t c : cells) {
        const int byte = c & 0xFF;
        ascii += byte >= 0x20 && byte <= 0x7E ? static_cast<char>(byte) : '.';
    }
    return ascii;
}

std::string CDumpModel::AddressText(std::uint32_t address) const {
    return Hex(DisplayAddress(address), 6) + "  ";
}

std::string CDumpModel::RowText(std::uint32_t address, const Cells& cells) const {
    std::string row = AddressText(address);
    for (const std::string& text : CellTexts(cells))
        row += text;
    if (format->ascii)
        row += "  " + AsciiText(cells);
    return row;
}

int CDumpModel::RowChars() const {
    return kAddressChars + 16 / format->bytesPerCell * format->cellChars +
           (format->ascii ? 2 + 16 : 0) + 1;
}

std::optional<std::uint32_t> CDumpModel::CellAt(int textRow, int charColumn) const {
    if (textRow < 1 || charColumn < kAddressChars || !format)
        return std::nullopt;
    const int column =
        ((charColumn + firstColumn - kAddressChars) / format->cellChars) * format->bytesPerCell;
    if (column >= 16)
        return std::nullopt;
    const std::uint64_t a = std::uint64_t{topAddress} + 16u * (textRow - 1) + column;
    return DisplayAddress(static_cast<std::uint32_t>(std::min<std::uint64_t>(a, high)));
}

std::uint32_t CDumpModel::CellAddress(std::uint32_t rowAddress, int cell) const {
    return DisplayAddress(rowAddress + static_cast<std::uint32_t>(cell * format->bytesPerCell));
}

} // namespace qtx
