// The Environment Setting form: the rules of the dialog's choices and what its OK saves.
#include "app/environmentform.h"

#include "devinfo/environment.h"
#include "devinfo/profilestore.h"
#include "platform/text.h"

namespace qtx {

namespace {

// Searches kClocks by stored value, not by position, and gives the list index: 1 gives index 1
// ("Low"), while a value outside the list, such as 5, gives -1.
int ClockIndexOf(int value) {
    for (std::size_t i = 0; i < CEnvironmentForm::kClocks.size(); ++i)
        if (CEnvironmentForm::kClocks[i].value == value)
            return static_cast<int>(i);
    return -1;
}

} // namespace

// Edits its own copy of record but keeps docRecord by reference, so the document's record must
// outlive the form. unitNo is read from record, so clearing the copy without a link does not lose
// it.
CEnvironmentForm::CEnvironmentForm(const CMcuInfo& record, const CMcuInfo& docRecord, bool link,
                                   bool model1MBox)
    : device(record), docDevice(docRecord), linkReady(link), model1M(model1MBox),
      unitNo(record.unitNo) {
    if (!linkReady)
        device.Clear();
}

std::vector<DeviceListEntry> CEnvironmentForm::Devices() const {
    std::vector<DeviceListEntry> entries;
    DeviceList(model1M, unitNo, entries);
    return entries;
}

// -1 without a unit or with an empty list. A remembered device that is not listed falls back to
// the first entry: with devices 3, 5 and 9, a stored 5 gives 1 and a stored 7 gives 0.
int CEnvironmentForm::StartDevice(const std::vector<DeviceListEntry>& devices) const {
    if (!device.unitFound || devices.empty())
        return -1;
    for (std::size_t i = 0; i < devices.size(); ++i)
        if (devices[i].deviceNo == Environment().deviceNo)
            return static_cast<int>(i);
    return 0;
}

// The order matters: the selection sets the unit and device numbers the stored environment is
// loaded by, and the three setups then read that environment and the selected record.
void CEnvironmentForm::ChooseDevice(std::uint8_t deviceNo) {
    SelectDevice(device, model1M, unitNo, deviceNo, true);
    CProfileStore::Instance().LoadEnvironment(Environment(), device.unitNo, device.deviceNo);
    SetupLockType();
    SetupClock();
    SetupProtect();
}

void CEnvironmentForm::SetOffsetText(const std::string& text) {
    device.userOffset = HexOrZero(text);
}

// The pair of lock codes the device uses: 8 and 9 when lockTypeHigh is 1, otherwise 0 and 1.
CEnvironmentForm::LockTypes CEnvironmentForm::LockChoices() const {
    const bool high = device.lockTypeHigh == 1;
    return {high ? 8 : 0, high ? 9 : 1};
}

// A device without a choice gets 8 or its defaultUnlock. Otherwise the stored value stays only if
// it belongs to the device's pair: a stored 1 on an 8/9 device becomes 8, the effective code.
void CEnvironmentForm::SetupLockType() {
    const LockTypes choices = LockChoices();
    int value = Environment().lockType;
    if (!device.lockTypeSelectable)
        value = device.lockTypeHigh == 1 ? 8 : device.defaultUnlock;
    else if (value != choices.effective && value != choices.ineffective)
        value = choices.effective;
    device.lockType = static_cast<std::uint8_t>(value);
}

int CEnvironmentForm::ClockIndex() const {
    if (device.clockSelectable)
        return ClockIndexOf(static_cast<int>(Environment().clockTiming));
    if (device.clockFixed)
        return ClockIndexOf(device.clockTiming);
    return -1;
}

void CEnvironmentForm::SetupClock() {
    ChooseClock(ClockIndex());
}

// A fixed clock is left alone because it comes from the record, and a device with neither kind of
// clock gets 0. A negative index also stores 0; other indexes must lie within kClocks.
void CEnvironmentForm::ChooseClock(int index) {
    if (device.clockSelectable)
        device.clockTiming = static_cast<std::uint8_t>(index < 0 ? 0 : kClocks[index].value);
    else if (!device.clockFixed)
        device.clockTiming = 0;
}

bool CEnvironmentForm::FirmRewriteAvailable() const {
    return device.fromInfoFile ? device.bootFileFound : device.bootFileInlineValid;
}

bool CEnvironmentForm::FirmRewriteStart() const {
    return FirmRewriteAvailable() && Environment().firmRewrite;
}

bool CEnvironmentForm::IdAreaCheckStart() const {
    return IdAreaCheckAvailable() && Environment().idAreaCheck;
}

int CEnvironmentForm::StartIdFormat() const {
    return IdFormatFixed() || Environment().idCodeFormat == 1 ? kHexFormat : kAsciiFormat;
}

// Gives the code back only while the same unit and device are chosen, so one device's code is not
// shown for another.
std::optional<std::string> CEnvironmentForm::RememberedIdCode() const {
    if (docDevice.idCleared && docDevice.unitNo == device.unitNo &&
        docDevice.deviceNo == device.deviceNo)
        return docDevice.idCode;
    return std::nullopt;
}

int CEnvironmentForm::FileIdFormat(std::uint32_t fileFormat) const {
    return fileFormat == 1 || IdFormatFixed() ? kHexFormat : kAsciiFormat;
}

bool CEnvironmentForm::DontShowStart() const {
    return CProfileStore::Instance().ReadShowDialogAtStart() == 0;
}

bool CEnvironmentForm::IdCharAllowed(int format, char32_t c) {
    if (format == kHexFormat)
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    return c >= 32 && c <= 127 && c != ',';
}

// With an idCodeSize of 7 the limit is 7 characters in ASCII, 14 in HEX, and 21 in HEX when
// idWidthClass is not 0.
int CEnvironmentForm::IdCodeLimit() const {
    if (device.idCodeFormat != kHexFormat)
        return device.idCodeSize;
    return device.idCodeSize * (device.idWidthClass != 0 ? 3 : 2);
}

// Both formats stop at code 127, so the narrowing cast loses nothing and each kept character is
// one byte; that makes the two sizes comparable.
std::string CEnvironmentForm::KeepIdChars(const std::u32string& text, bool& dropped) const {
    std::string kept;
    for (char32_t c : text)
        if (IdCharAllowed(device.idCodeFormat, c))
            kept += static_cast<char>(c);
    dropped = kept.size() != text.size();
    return kept;
}

// Zeroed first, so a device without a usable protect page does not inherit the previous device's
// rule. The profile is read into a local object, which leaves Environment() unchanged until Save.
void CEnvironmentForm::SetupProtect() {
    protectBit = 0;
    protectType = 0;
    protectStatus = 0;
    if (ProtectUsable()) {
        CEnvironment stored;
        CProfileStore::Instance().LoadProtect(stored, device.deviceName);
        // A device that fixes the mode saves its own rule, whether the page was seen or not.
        protectType = static_cast<int>(ProtectTypeFor(device, stored.protectType));
        protectStatus = stored.protectStatus;
    }
}

bool CEnvironmentForm::ProtectBitOn(int bit) const {
    return bit >= 0 && bit < kProtectStatusBits && (protectStatus >> bit & 1);
}

bool CEnvironmentForm::ProtectStateEditable() const {
    return protectType == 1 && protectBit < kProtectStatusBits;
}

void CEnvironmentForm::SetProtectState(bool on) {
    if (protectBit >= kProtectStatusBits)
        return;
    // Bit 3 gives the mask 0x0008: a status of 0x0001 becomes 0x0009 when switched on, and returns
    // to 0x0001 when switched off.
    const auto bit = static_cast<std::uint16_t>(1u << protectBit);
    protectStatus = on ? protectStatus | bit : protectStatus & ~bit;
}

bool CEnvironmentForm::Save(const Choices& choices) {
    port = choices.port;
    baud = choices.baud;
    CEnvironment& environment = Environment();
    environment.commPort = port;
    environment.baudRate = baud;
    // The constructor cleared the record in this case, so copying it would overwrite the
    // remembered device settings with blanks.
    if (!linkReady)
        return true;
    environment.unitNo = device.unitNo;
    environment.deviceNo = device.deviceNo;
    environment.offsetAddress = device.userOffset;
    environment.lockType = device.lockType;
    environment.idCodeFormat = static_cast<std::uint32_t>(device.idCodeFormat);
    environment.idCodeAddress = device.idCodeAddress;
    environment.clockTiming = device.clockTiming;
    environment.firmRewrite = choices.firmRewrite;
    environment.idAreaCheck = choices.idAreaCheck;
    CProfileStore& store = CProfileStore::Instance();
    // Stored under 0, 0 and under the device's own numbers; ChooseDevice loads the second entry
    // when the device is picked again.
    store.SaveEnvironment(environment, 0, 0);
    store.SaveEnvironment(environment, device.unitNo, device.deviceNo);
    store.WriteShowDialogAtStart(choices.dontShow ? 0 : 1);
    if (ProtectUsable()) {
        environment.protectType = protectType;
        environment.protectStatus = protectStatus;
        store.SaveProtect(environment, device.deviceName);
        device.protectTypeSetting = static_cast<std::uint32_t>(protectType);
        device.protectStatusSetting = protectStatus;
    }
    // The profile is already saved here, so a failed file write does not undo it.
    return choices.environmentFile.empty() ||
           environment.WriteEnvironmentFile(choices.environmentFile, device);
}

} // namespace qtx
