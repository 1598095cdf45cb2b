#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "app/application.h"
#include "app/batchform.h"
#include "app/operationcatalogue.h"
#include "devinfo/profilestore.h"
#include "ui/dialoghelpers.h"

class QCheckBox;
class QComboBox;

namespace qtx {

// One dialog of the range family, by the command that opens it; its number and the
// operation OK runs are the command's row of the operation catalogue. A dialog without
// remembered range has no fields: OK runs the operation at once.
struct RangeDialogSpec {
    int command = 0;
    const char* caption = nullptr;
    CRangeTexts CDialogTexts::*range = nullptr; // nullptr: no fields
    int thirdId = 0;                            // 0: no third field
    const char* thirdLabel = nullptr;
    std::string CDialogTexts::*third = nullptr;
    // The check boxes' remembered pair in the record (0 Program, 1 Verify, 2 macro); -1: none.
    int checkBoxes = -1;
    // Blank's own ways: an empty field only beeps, and the end field selects its text
    // whenever it gets the focus.
    bool blankRule = false;
    bool sixDigits = true;
    int (*thirdLength)(const CMcuInfo& device) = nullptr; // nullptr: six digits
};

std::span<const RangeDialogSpec> RangeDialogs();
const RangeDialogSpec* FindRangeDialog(int command);

// Opens the dialog of a device or RAM command and runs its operation on OK; false for a
// command that has no dialog here.
bool RunOperationDialog(int command, CWinQTXDoc& doc, CDialogTexts& texts, QWidget* parent);

// Address fields, data fields and the check boxes of the table's dialogs.
class CRangeDlg : public COperationDialog {
    Q_OBJECT
public:
    CRangeDlg(const RangeDialogSpec& spec, CWinQTXDoc& doc, CDialogTexts& texts, QWidget* parent);

protected:
    void accept() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void AddCheckBoxes(QLayout* layout);
    std::vector<int> FieldIds() const;

    const RangeDialogSpec& spec;
    CWinQTXDoc& doc;
    CDialogTexts& texts;
};

// Erase (141): the device's erase choices in list 1024.
class CEraseDlg : public COperationDialog {
    Q_OBJECT
public:
    CEraseDlg(CWinQTXDoc& doc, QWidget* parent);

protected:
    void accept() override;
    void showEvent(QShowEvent* event) override;

private:
    CWinQTXDoc& doc;
    QComboBox* list;
};

// The file name combo box 1017 of a dialog with a file history and "&Browse..." (1066).
class CHistoryFileDlg : public COperationDialog {
    Q_OBJECT
protected:
    CHistoryFileDlg(HistoryKind kind, QWidget* parent);
    void showEvent(QShowEvent* event) override;
    QComboBox* FileCombo() const { return combo; }
    QString FileName() const;
    // Puts the name to the front of the history and saves it.
    void RememberFile(const QString& name);
    // The history again from the profile, after an operation kept it there.
    void ReloadHistory();

private:
    void FillCombo(const QString& text);

    HistoryKind kind;
    std::vector<std::string> history;
    QComboBox* combo;
};

// Download (135).
class CDownloadDlg : public CHistoryFileDlg {
    Q_OBJECT
public:
    CDownloadDlg(CWinQTXDoc& doc, CDialogTexts& texts, QWidget* parent);

protected:
    void accept() override;

private:
    CWinQTXDoc& doc;
    CDialogTexts& texts;
};

// Upload (168).
class CUploadDlg : public CHistoryFileDlg {
    Q_OBJECT
public:
    CUploadDlg(CWinQTXDoc& doc, CDialogTexts& texts, QWidget* parent);

protected:
    void accept() override;

private:
    CWinQTXDoc& doc;
    CDialogTexts& texts;
    QComboBox* type;
};

// Boot Download (1007): a boot program file from the history or the file system.
class CBootDownloadDlg : public CHistoryFileDlg {
    Q_OBJECT
public:
    CBootDownloadDlg(CWinQTXDoc& doc, QWidget* parent);

protected:
    void accept() override;

private:
    CWinQTXDoc& doc;
};

// Device batch macroinstruction (1008): the three areas, the device type and the block
// information check box.
class CBatchMacroDlg : public COperationDialog {
    Q_OBJECT
public:
    CBatchMacroDlg(CWinQTXDoc& doc, CDialogTexts& texts, QWidget* parent);

protected:
    void accept() override;

private:
    CWinQTXDoc& doc;
    CDialogTexts& texts;
    CBatchMacroForm form;
    QComboBox* types;
    QCheckBox* include;
};

} // namespace qtx
