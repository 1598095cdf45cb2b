#pragma once
#include <QDialog>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "app/environmentform.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTreeWidget;

namespace qtx {

class CFilterEdit;
class CHexEdit;

// The Environment Setting dialog: the device of the plugged-in unit and its environment
// (offset, clock, lock type, line, ID code, ROM protection, sounds) on the form's copy of the
// device record, whose rules decide what each control offers. Sounds and the files its Save
// buttons write persist whatever the dialog ends with; OK has the form save the rest into
// the environment and the profile. Controls carry their resource ids as object names.
class CEnvironmentDlg : public QDialog {
    Q_OBJECT
public:
    enum Page { UseDevice, HostComm, IdCollation, RomProtect, SoundSetting };
    static constexpr int kSoundEvents = 4;

    // record: the copy to edit; docDevice: the document's own record (read only).
    CEnvironmentDlg(const CMcuInfo& record, const CMcuInfo& docDevice, bool linkReady, bool model1M,
                    QWidget* parent = nullptr);

    void accept() override;

    CEnvironmentForm form;

private:
    QWidget* BuildUseDevicePage();
    QWidget* BuildHostCommPage();
    QWidget* BuildIdPage();
    QWidget* BuildRomProtectPage();
    QWidget* BuildSoundPage();

    void Open();
    void FocusFirstControl();
    void DeviceTypeChanged();
    void FillLockTypes();
    void FillClockTimings();
    void SetupIdPage();
    void SetupRomProtect();

    void RefreshPage(int page);
    void RefreshRomProtect();
    void RefreshProtectRow(int row);
    void ShowProtectState();
    void ProtectStateChosen();

    void ChooseIdFormat(int format);
    void IdCodeEdited();
    void SetIdCodeAsTyped(const QString& text);
    void SaveIdFile();
    void ReadIdFileChosen();
    void SaveEnvironmentFile();

    void RefreshSounds();
    void SoundEventChosen(int event);
    void SoundFileChosen(int index);
    void BrowseSound();
    void PlaySound();
    void SetEventSound(const std::string& file);

    QString efiPath;
    std::array<std::string, kSoundEvents> sounds;
    int soundEvent = 0;
    bool filling = false;
    std::vector<std::string> soundList;

    QTabWidget* tabs;
    std::array<QWidget*, 5> pages{};
    QLabel* unitName;
    QComboBox* deviceList;
    CHexEdit* offsetEdit;
    QComboBox* clockList;
    QComboBox* lockList;
    QCheckBox* firmRewrite;
    QComboBox* portList;
    QComboBox* baudList;
    QRadioButton* asciiRadio;
    QRadioButton* hexRadio;
    QButtonGroup* formatGroup;
    QLabel* idAddress;
    CFilterEdit* idEdit;
    QPushButton* idSave;
    QPushButton* idBrowse;
    QCheckBox* idAreaCheck;
    QRadioButton* allRadio;
    QRadioButton* blockRadio;
    QTreeWidget* protectList;
    QComboBox* protectState;
    QTreeWidget* soundEvents;
    QComboBox* soundFiles;
    QPushButton* playButton;
    QPushButton* soundBrowse;
    QCheckBox* dontShow;
    QLabel* efiLabel;
    QLineEdit* efiEdit;
    QPushButton* efiSave;
};

} // namespace qtx
