#pragma once
#include <QAbstractScrollArea>

#include "app/dumpmodel.h"
#include "ui/childframe.h"
#include "ui/dialoghelpers.h"
#include "ui/view.h"

namespace qtx {

class CQtUserPort;

// The dump window's view: draws the model's rows of the box's RAM, read on demand through its
// cache, and forwards scrolling, keys and clicks to it.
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
    std::uint32_t Low() const { return model.Low(); }
    std::uint32_t High() const { return model.High(); }
    std::uint32_t TopAddress() const { return model.TopAddress(); }
    int CellWidth() const { return model.CellWidth(); }
    int DataDigits() const { return model.DataDigits(); } // of a value typed for one cell
    bool Finished() const { return finished; }
    QString HeaderText() const;
    std::uint32_t DisplayAddress(std::uint32_t address) const {
        return model.DisplayAddress(address);
    }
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
    bool ReadRow(std::uint32_t address, CDumpModel::Cells& cells);
    void DrawPanel(QPainter& painter, const QRect& rect, const QString& text, bool centred) const;
    void DumpAddressSetting();
    void SetRamData(bool fromDoubleClick);
    bool ReadAllowed() const;
    void Fail();

    CQtUserPort& port;
    CDumpModel model;
    int rowsPerPage = 1;
    int charWidth = 8, lineHeight = 14;
    std::uint32_t selectedAddress = 0;
    bool highlight = false;
    bool tracking = false;
    bool finished = false;
    bool rowsSkipped = false; // rows left unread while an operation ran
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
