#pragma once
#include <QDialog>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "devinfo/mcuinfo.h"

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
// (offset, clock, lock type, line, ID code, ROM protection, sounds) on its own copy of the
// device record. Sounds and the files its Save buttons write persist whatever the dialog
// ends with; OK takes the rest into the environment and the profile. Controls carry their
// resource ids as object names.
class CEnvironmentDlg : public QDialog {
    Q_OBJECT
public:
    enum Page { UseDevice, HostComm, IdCollation, RomProtect, SoundSetting };
    static constexpr int kSoundEvents = 4;

    // record: the copy to edit; docDevice: the document's own record (read only).
    CEnvironmentDlg(const CMcuInfo& record, const CMcuInfo& docDevice, bool linkReady, bool model1M,
                    QWidget* parent = nullptr);

    void accept() override;

    CMcuInfo device;
    const CMcuInfo& docDevice;
    int port = 0;
    int baud = 0;
    bool firmRewriteChecked = false;
    bool dontShowChecked = false;
    bool idAreaCheckChecked = false;
    QString idCodeText;
    QString offsetText;
    QString efiPath;
    QString unitText;
    std::array<std::string, kSoundEvents> sounds;
    int soundEvent = 0;
    int protectType = 0;
    std::uint16_t protectStatus = 0;
    int protectBit = 0;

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
    void TakeControlValues();

    void RefreshPage(int page);
    void RefreshRomProtect();
    void RefreshProtectRow(int row);
    void ShowProtectState();
    void ProtectStateChosen();

    void ChooseIdFormat(int format);
    int IdCodeLimit() const;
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

    bool linkReady;
    bool model1M;
    std::uint8_t unitNo; // kept apart: a failed selection resets the record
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
