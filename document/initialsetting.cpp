// The document's initial setting: environment, setting file, device password, device setting.
#include <crypt.h>

#include <algorithm>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "devinfo/environment.h"
#include "devinfo/profilestore.h"
#include "devinfo/tables.h"
#include "document/dialogport.h"
#include "document/document.h"
#include "platform/inifile.h"
#include "platform/system.h"
#include "platform/userport.h"
#include "report/resultreporter.h"
#include "report/results.h"

namespace qtx {

namespace {

// Results the start-up loop and the dialog command deal with themselves, so no report.
constexpr std::uint32_t kSilentKeys[] = {kResultNoDevice >> 8, kResultPasswordCancelled >> 8,
                                         kResultLinkSettingsFailed >> 8, kResultForcedEnd >> 8};

constexpr const char* kErrorCaption = "Error:";
constexpr const char* kConfigurationFile = "qtxstudio.conf";
constexpr const char* kPasswordSection = "Device";
constexpr const char* kPasswordKey = "PasswordHash";

bool ValidUnit(std::uint8_t unit) {
    return (unit >= 0x01 && unit <= 0x09) || (unit >= 0x10 && unit <= 0xFE);
}

// Equal texts in a time that does not depend on where they differ.
bool SameInConstantTime(const std::string& a, const std::string& b) {
    if (a.size() != b.size())
        return false;
    unsigned char difference = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

} // namespace

std::uint32_t CWinQTXDoc::CheckUnit(std::uint8_t& unit, bool ask) {
    std::uint8_t boxUnit = 0;
    while (!ReadStatus(boxUnit)) {
        if (!ask)
            return link.result;
        if (UserPort().ShowMessage("Communication error occurred. Do you try it again?",
                                   kErrorCaption, MessageIcon::None,
                                   MessageButtons::YesNo) != MessageAnswer::Yes)
            return link.result = kResultForcedEnd;
    }
    if (boxUnit == unit)
        return link.result = kResultOk;
    unit = boxUnit;
    return link.result = kResultUnitChanged;
}

bool CWinQTXDoc::AcceptPassword(const std::string& text) const {
    const std::string hash =
        CIniFile(ProgramFile(kConfigurationFile)).ReadString(kPasswordSection, kPasswordKey, "");
    if (hash.empty())
        return false; // no setting: only Cancel leaves the dialog
    auto work = std::make_unique<crypt_data>();
    const char* hashed = crypt_r(text.c_str(), hash.c_str(), work.get());
    const bool same = hashed && hashed[0] != '*' && SameInConstantTime(hashed, hash);
    explicit_bzero(work.get(), sizeof(crypt_data));
    return same;
}

bool CWinQTXDoc::InitialSetting(bool showDialog, bool quiet) {
    const bool show = ShowMessages(quiet);
    auto error = [show](const std::string& text) {
        if (show)
            UserPort().ShowMessage(text, kErrorCaption, MessageIcon::Error, MessageButtons::Ok);
    };
    auto resultError = [&](bool allowed) {
        if (allowed)
            error(CResultReporter::FailureText(link.result));
    };

    firmwareRewriteFailed = false;
    CMcuInfo copy = device;
    // The firmware flags describe the box: what this run decodes or rewrites is what both
    // the copy and the document hold, whatever the dialog answers.
    const auto keepBoxFlags = [&] {
        copy.versionFormat = device.versionFormat;
        copy.firmwareKindS = device.firmwareKindS;
    };
    std::uint8_t unit = copy.unitNo;
    bool deviceSection = false;

    auto rewrite = [&](bool kindS) {
        if (!FirmRewrite(model1M, Environment().commPort,
                         static_cast<std::uint32_t>(Environment().baudRate), kindS)) {
            firmwareRewriteFailed = true;
            resultError(true);
            return false;
        }
        device.firmwareKindS = kindS;
        keepBoxFlags();
        return true;
    };

    auto steps = [&] {
        if (linkReady) {
            std::string version;
            if (!GetVersion(version)) {
                if (!version.empty()) {
                    link.result = kResultUnknownModel;
                    error(FormatText("F/W Version Error.(Ver.%s)", {version}));
                } else {
                    link.result = kResultNoVersionText;
                    error("Communication error occurred.");
                }
                return;
            }
            keepBoxFlags();
            std::uint8_t boxUnit = 0;
            if (!ReadStatus(boxUnit))
                return;

            CBoxVersion decoded;
            DecodeVersion(version, decoded);
            const bool kindS = boxUnit < 0x20;
            if (decoded.number < RequiredVersion(model1M, device.firmwareKindS) &&
                !rewrite(kindS))
                return;
            if (device.versionFormat == 1 && device.firmwareKindS != kindS &&
                !rewrite(kindS))
                return;

            unit = copy.unitNo;
            const std::uint32_t unitResult = CheckUnit(unit, show);
            if (unitResult != kResultOk && unitResult != kResultUnitChanged)
                return; // the unit was not read: nothing to judge
            if (!ValidUnit(unit)) {
                error(FormatText("MCU unit is not recognized.(UnitNo. 0x%02X)", {unit}));
                link.result = kResultUnitInvalid;
                return;
            }
            if (unitResult == kResultUnitChanged) {
                copy.unitNo = unit;
                copy.deviceNo = 0;
                Environment().deviceNo = 0;
                showDialog = true;
            }

            std::vector<DeviceListEntry> devices;
            if (!DeviceList(model1M, copy.unitNo, devices) || devices.empty()) {
                error("MCU is not found in a table or data is unjust.");
                link.result = kResultUnitNotInTables;
                return;
            }
            if (Environment().deviceNo == 0)
                Environment().deviceNo = devices.front().deviceNo;
            SelectDevice(copy, model1M, copy.unitNo, Environment().deviceNo, show);
            keepBoxFlags();
            // the ROM-protect choice is kept per device: a start without the dialog keeps it
            if (copy.protectBitWrite && copy.protectInfoValid)
                CProfileStore::Instance().LoadProtect(Environment(), copy.deviceName);
            Environment().ApplyToRecord(copy);
        }

        if (quiet || (!showDialog && device.idCommand == 0 && linkReady)) {
            device = copy;
        } else {
            CMcuInfo edited = copy;
            if (!DialogPort().EnvironmentSetting(edited, device, linkReady, model1M)) {
                CProfileStore::Instance().LoadEnvironment(Environment(), device.unitNo,
                                                          device.deviceNo);
                link.result = kResultForcedEnd;
                return;
            }
            copy = edited;
            keepBoxFlags();
            device = copy;
        }

        deviceSection = true;
        if (!CommunicationSet(Environment().commPort,
                              static_cast<std::uint32_t>(Environment().baudRate), 8, 0, 2, 7000,
                              false)) {
            // a port that failed keeps its own message; the device and the reason are its
            // details
            if (show && link.result == kResultLinkSettingsFailed && !link.DevicePath().empty())
                UserPort().ShowDetailedMessage(CResultReporter::FailureText(link.result),
                                               PortFailureText(Environment().commPort),
                                               kErrorCaption, MessageIcon::Error,
                                               MessageButtons::Ok);
            else
                resultError(true);
            std::uint32_t baud = 0;
            link.GetState(&baud, nullptr, nullptr, nullptr);
            Environment().commPort = link.PortNumber();
            Environment().baudRate = static_cast<int>(baud);
            return;
        }

        if (!device.deviceFound) {
            link.result = kResultNoDevice;
            return;
        }
        if (device.passwordAttr == 2 && !DialogPort().Password([this](const std::string& text) {
                return AcceptPassword(text);
            })) {
            link.result = kResultPasswordCancelled;
            return;
        }

        if (!SendDeviceSetting(false)) {
            resultError(true);
            const std::uint32_t kept = link.result;
            device.Clear();
            link.result = kept;
            return;
        }

        ReadWriteVoltage();
        if (device.idCommand) {
            if (!SendSecretCode(device.idCodeAddress, device.idCode,
                                static_cast<std::uint32_t>(device.idCodeFormat), {})) {
                resultError(!quiet);
                return;
            }
            device.idCleared = true;
        }
        if (device.mapKind != 0) {
            if (MapFileUpdate(device.mappingFile, device.mapStart, device.mapEnd)) {
                device.mapWritten = true;
            } else {
                device.mapWritten = false;
                if (!quiet) {
                    if ((link.result & 0xFFFFFF00) == kResultFileOpenFailed)
                        error(FormatText(" Opening of %s file is failed.",
                                         {ProgramFile(device.mappingFile).string()}));
                    else
                        resultError(true);
                }
            }
        }
        link.result = kResultOk;
    };
    steps();

    const std::uint32_t key = link.result >> 8;
    const bool silent = !quiet && std::find(std::begin(kSilentKeys), std::end(kSilentKeys), key) !=
                                      std::end(kSilentKeys);
    if (!silent) {
        theReporter.ReportEnvironment(link.result, deviceSection ? device : copy, Environment(),
                                      device.measuredVdd, deviceSection, vccRoundUp, unit);
        FlushReport(true);
    }
    return Succeeded(link.result);
}

bool CWinQTXDoc::LoadEnvironmentFile(const std::filesystem::path& path) {
    const std::filesystem::path file = path.is_relative() ? ProgramFolder() / path : path;
    std::string logText;
    if (!Environment().ReadEnvironmentFile(file, logText)) {
        WriteLog(logText, false);
        return false;
    }
    InitialSetting(false, true);
    UpdateAllViews(kHintDeviceChanged);
    if (resetDialogDefaults)
        resetDialogDefaults(device);
    CProfileStore::Instance().SaveEnvironment(Environment(), device.unitNo, device.deviceNo);
    return Succeeded(link.result);
}

} // namespace qtx
