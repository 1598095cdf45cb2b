#pragma once
#include <QAbstractScrollArea>
#include <array>
#include <vector>

#include "ui/childframe.h"
#include "ui/dialoghelpers.h"
#include "ui/view.h"

namespace qtx {

class CQtUserPort;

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

// The dump window's view: the box's RAM as rows of 16 cells drawn by the view itself, read
// on demand and cached.
class CMemoryView : public QAbstractScrollArea, public CQtxView {
    Q_OBJECT
public:
    CMemoryView(CWinQTXDoc& doc, CQtUserPort& port);

    void OnInitialUpdate() override;
    void OnUpdate(int hint) override;
    bool HandlesCommand(int command) const override;
    bool CommandEnabled(int command) const override;
    bool CommandChecked(int command) const override;
    void OnCommand(int command) override;
    int ContentWidth() const override;

    // The row texts as drawn: display address, cells and the ASCII column.
    QString RowText(std::uint32_t address);
    std::uint32_t Low() const { return low; }
    std::uint32_t High() const { return high; }
    std::uint32_t TopAddress() const { return topAddress; }
    int CellWidth() const { return cellWidth; }
    bool Finished() const { return finished; }
    const QString& HeaderText() const;
    std::uint32_t DisplayAddress(std::uint32_t address) const;
    // The RAM-image address of a typed display address; false when it lies inside the
    // attribute range or beyond the RAM.
    bool RamAddressOf(const QString& text, std::uint32_t& address) const;
    // The address cell of a point in the view, if it hits a cell.
    bool HitTest(QPoint point, std::uint32_t& address) const;
    int RowHeight() const { return lineHeight + 1; }
    int CharWidth() const { return charWidth; }
    void ScrollToAddress(std::uint32_t address);
    // Set RAM Data on a display address.
    bool WriteCells(std::uint32_t displayAddress, std::uint32_t data);

    // The texts the two dialogs remember for the program run.
    static QString& RememberedAddress();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void SetCellWidth(int bits);
    void UpdateScrollBars();
    void FormatRow(const std::array<std::uint16_t, 16>& cells, QStringList& texts,
                   QString& ascii) const;
    void DrawPanel(QPainter& painter, const QRect& rect, const QString& text, bool centred) const;
    void DumpAddressSetting();
    void SetRamData(bool fromDoubleClick);
    bool ReadAllowed() const;
    void Fail();

    CQtUserPort& port;
    int cellWidth = 8;
    const CDumpFormat* format = nullptr;
    std::uint32_t low = 0, high = 0;
    std::uint32_t rows = 0;
    std::uint32_t topAddress = 0;
    int firstRow = 0, firstColumn = 0;
    int rowsPerPage = 1;
    int charWidth = 8, lineHeight = 14;
    std::uint32_t selectedAddress = 0;
    bool highlight = false;
    bool tracking = false;
    bool finished = false;
    bool rowsSkipped = false; // rows left unread while an operation ran
    CRamCache cache;
};

// Dump Address Setting (1002).
class CDumpAddressDlg : public COperationDialog {
    Q_OBJECT
public:
    explicit CDumpAddressDlg(CMemoryView& view);
    std::uint32_t Answer() const { return answer; }

protected:
    void accept() override;

private:
    CMemoryView& view;
    std::uint32_t answer = 0;
};

// Set RAM Data (1003).
class CSetRamDataDlg : public COperationDialog {
    Q_OBJECT
public:
    CSetRamDataDlg(CMemoryView& view, std::uint32_t address, bool focusData);

protected:
    void accept() override;

private:
    CMemoryView& view;
};

class CMemoryFrame : public CChildFrame {
    Q_OBJECT
public:
    CMemoryFrame(CMainFrame& main, CWinQTXDoc& doc, CQtUserPort& port);
    CMemoryView* MemoryView() const { return view; }

private:
    CMemoryView* view;
};

} // namespace qtx
