#pragma once
// The dump window without its widget: the rows of the box's RAM it shows, the host-side
// cache they are read through, how cells of each width are formatted and packed, and the
// row and column arithmetic of scrolling and hitting a cell.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qtx {

class CMcuInfo;

// A row of the format table: how cells of one width are shown.
struct CDumpFormat {
    int bits;
    int bytesPerCell;
    int cellChars;
    bool ascii;
    const char* header;
};

// The host-side copy of RAM rows: 6000 rows of 16 cells, replaced by lowest use count.
class CRamCache {
public:
    static constexpr int kEntries = 6000;
    struct Entry {
        bool free = true;
        int useCount = 0;
        std::uint32_t first = 0, last = 0;
        std::array<std::uint16_t, 16> cells{};
    };
    using Reader = std::function<bool(std::uint32_t first, std::uint32_t last,
                                      std::vector<std::uint16_t>& cells)>;

    CRamCache() : entries(kEntries) {}
    // The cells of first..last (one row); false (cells zeroed) when the read fails.
    bool Lookup(std::uint32_t first, std::uint32_t last, std::array<std::uint16_t, 16>& cells,
                const Reader& read);
    // Whether the row is cached, without counting a use.
    bool Holds(std::uint32_t first, std::uint32_t last) const;
    void Clear();

private:
    std::vector<Entry> entries;
    std::vector<std::uint16_t> buffer;
};

class CDumpModel {
public:
    using Cells = std::array<std::uint16_t, 16>;
    static constexpr int kAddressChars = 10; // the address column
    static constexpr int kMaxColumn = 80;    // the farthest the rows scroll to the left

    explicit CDumpModel(const CMcuInfo& record) : record(record) {}

    // The RAM range of the device and the width it shows first; back at the top.
    void Reset();
    bool Ready() const { return format != nullptr; } // Reset has run
    void SetCellWidth(int bits);
    int CellWidth() const { return cellWidth; }
    const CDumpFormat& Format() const { return *format; }
    // Whether the user may pick 8, 16 or 32 bits: not on 9- and 10-bit devices.
    static bool WidthSelectable(const CMcuInfo& record);
    // The digits a value typed for one cell of the width may have.
    int DataDigits() const;

    std::uint32_t Low() const { return low; }
    std::uint32_t High() const { return high; }
    std::uint32_t Rows() const { return rows; }
    std::uint32_t TopAddress() const { return topAddress; }
    int FirstRow() const { return firstRow; }
    int FirstColumn() const { return firstColumn; }
    // Scrolls to a row and a character column (cut to kMaxColumn); false when neither moved.
    bool ScrollTo(int row, int column);
    void ScrollToAddress(std::uint32_t address);

    // The address the user sees for a RAM-image address: past the gap the device's address.
    std::uint32_t DisplayAddress(std::uint32_t address) const;
    // The RAM-image address of a typed display address; empty when it lies inside the gap
    // or beyond the RAM.
    std::optional<std::uint32_t> RamAddressOf(const std::string& text) const;
    // Set RAM Data: the RAM-image address of a display address and the cells a value of the
    // width packs into, in the device's byte order.
    std::uint32_t RamAddressOfDisplay(std::uint32_t displayAddress) const;
    std::vector<std::uint16_t> PackCells(std::uint32_t data) const;

    // The texts of a row: each cell of the width, and the ASCII column.
    std::vector<std::string> CellTexts(const Cells& cells) const;
    static std::string AsciiText(const Cells& cells);
    // The address column of a row ("XXXXXX  ").
    std::string AddressText(std::uint32_t address) const;
    // A whole row as drawn: display address, cells and, in the widths that have one, ASCII.
    std::string RowText(std::uint32_t address, const Cells& cells) const;
    const char* HeaderText() const { return format->header; }
    // The characters a whole row takes: the address, the 16 cells and the ASCII column, with
    // one character to spare.
    int RowChars() const;
    // The display address of the cell in a text row (1 the first under the header) at a
    // character column of the view; empty when the column is no cell's.
    std::optional<std::uint32_t> CellAt(int textRow, int charColumn) const;
    // The display address of a row's c-th cell text.
    std::uint32_t CellAddress(std::uint32_t rowAddress, int cell) const;

    // Reads the row at address through the cache; false (cells zeroed) when the read failed.
    bool Read(std::uint32_t address, Cells& cells, const CRamCache::Reader& read) {
        return cache.Lookup(address, address + 15, cells, read);
    }
    bool Cached(std::uint32_t address) const { return cache.Holds(address, address + 15); }
    void Forget() { cache.Clear(); }

private:
    const CMcuInfo& record;
    int cellWidth = 8;
    const CDumpFormat* format = nullptr;
    std::uint32_t low = 0, high = 0;
    std::uint32_t rows = 0;
    std::uint32_t topAddress = 0;
    int firstRow = 0, firstColumn = 0;
    CRamCache cache;
};

} // namespace qtx
