#pragma once
#include <QWidget>
#include <map>

#include "ui/childframe.h"
#include "ui/view.h"

class QLabel;
class QGridLayout;

namespace qtx {

// The write-voltage text of the device status view.
std::string WriteVoltageText(const CMcuInfo& device, bool vccRoundUp);

// A read-only form of labelled value fields in a group box; fields carry their control ids.
class CStatusForm : public QWidget, public CQtxView {
    Q_OBJECT
public:
    CStatusForm(CWinQTXDoc& doc, const QString& group);
    QLabel* Field(int id) const;
    QLabel* Caption(int id) const;

protected:
    void AddRow(const QString& caption, int captionId, int fieldId);
    void SetField(int id, const QString& text) const;
    void ShowRow(int id, bool shown) const;

private:
    QGridLayout* grid;
    std::map<int, std::pair<QLabel*, QLabel*>> rows; // field id -> caption, field
};

class CMCUView : public CStatusForm {
    Q_OBJECT
public:
    explicit CMCUView(CWinQTXDoc& doc);
    void OnInitialUpdate() override { Refresh(); }
    void OnUpdate(int hint) override;
    void Refresh();
    void RefreshVoltage();
};

class CSerialView : public CStatusForm {
    Q_OBJECT
public:
    explicit CSerialView(CWinQTXDoc& doc);
    void OnInitialUpdate() override { Refresh(); }
    void OnUpdate(int hint) override;
    void Refresh();
};

class CMCUFrame : public CChildFrame {
    Q_OBJECT
public:
    CMCUFrame(CMainFrame& main, CWinQTXDoc& doc);
};

class CSerialFrame : public CChildFrame {
    Q_OBJECT
public:
    CSerialFrame(CMainFrame& main, CWinQTXDoc& doc);
};

} // namespace qtx
