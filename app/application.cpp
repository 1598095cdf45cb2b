// The application core without windows: start and initial-setting loop, end, remembered texts.
#include "app/application.h"

#include <cerrno>
#include <cstdio>

#include "devinfo/environment.h"
#include "devinfo/profilestore.h"
#include "devinfo/tables.h"
#include "platform/system.h"
#include "platform/text.h"
#include "platform/userport.h"
#include "report/resultreporter.h"
#include "report/results.h"

namespace qtx {

namespace {

std::string Address(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%06X", value);
    return text;
}

CRangeTexts Range(std::uint32_t start, std::uint32_t end) {
    return {Address(start), Address(end)};
}

void ShowError(const std::string& text) {
    UserPort().ShowMessage(text, "Error:", MessageIcon::Error, MessageButtons::Ok);
}

} // namespace

void PlayConfiguredSound(const std::string& file, bool waitUntilDone) {
    if (!file.empty() && !EqualNoCase(file, CEnvironment::noSound))
        UserPort().PlaySound(file, waitUntilDone);
}

void CDialogTexts::Reset(const CMcuInfo& record) {
    const CRangeTexts device = Range(record.startAddress, record.endAddress);
    for (CRangeTexts* texts :
         {&blank, &read, &program, &verify, &macro, &bootProgram, &checksumProgram, &exchange})
        *texts = device;
    bootRead = Range(record.bootStart, record.bootEnd);
    checksum = fill = move = Range(0, 0);
    dump = Range(0, 0x03FFFF);
    switch (record.dataType) {
    case 0:
        fillData = "1FF";
        break;
    case 1:
        fillData = "3FF";
        break;
    case 2:
    case 3:
        fillData = "FF";
        break;
    default:
        fillData = "0000";
        break;
    }
    moveDestination = Address(0);

    if (record.areaInfoLoaded) {
        batchBoot = Range(record.bootArea.indexStart, record.bootArea.indexEnd);
        batchNormal = Range(record.normalArea.indexStart, record.normalArea.indexEnd);
        batchBlockA = record.blockAAreaLoaded
                          ? Range(record.blockAArea.indexStart, record.blockAArea.indexEnd)
                          : Range(0, 0);
    } else {
        batchBoot = record.bootAreaMap ? Range(record.bootAreaMap->start, record.bootAreaMap->end)
                                       : bootRead;
        batchNormal = record.normalAreaMap
                          ? Range(record.normalAreaMap->start, record.normalAreaMap->end)
                          : CRangeTexts{};
        batchBlockA = Range(0, 0);
    }
}

CApplicationCore::CApplicationCore() = default;

CApplicationCore::~CApplicationCore() = default;

bool CApplicationCore::InitInstance(const std::vector<std::string>& arguments) {
    instanceLock = std::make_unique<CInstanceLock>(kInstanceLockName);
    if (!instanceLock->Held()) {
        if (instanceLock->LastError() == EWOULDBLOCK)
            UserPort().ShowMessage("Another instance of this program does exist. Only one is "
                                   "allowed to be run on the system.",
                                   "", MessageIcon::None, MessageButtons::Ok);
        else
            ShowError(FormatText(
                "The single-instance lock cannot be made in %s: %s",
                {instanceLock->Folder().string(), SystemErrorText(instanceLock->LastError())}));
        instanceLock.reset();
        return false;
    }
    if (!doc)
        doc = std::make_unique<CWinQTXDoc>();
    doc->resetDialogDefaults = [this](const CMcuInfo& record) { ResetDialogDefaults(record); };
    // "-..." is a switch and ignored; "/" starts a path here.
    scriptName.clear();
    for (const std::string& argument : arguments) {
        if (!argument.empty() && argument[0] != '-') {
            scriptName = argument;
            break;
        }
    }
    if (!StartUp(!scriptName.empty()))
        return false;
    PlayConfiguredSound(Environment().aplStartWav, false);
    ResetDialogDefaults(doc->device);
    return true;
}

bool CApplicationCore::StartUp(bool hasScript) {
    CWinQTXDoc& document = *doc;
    portFailure.clear();
    std::filesystem::path missing;
    if (!FirmwareFilesPresent(missing)) {
        ShowError(FormatText("%s was not found.", {missing.string()}) + "\n\n" +
                  MissingProgramFileAdvice(CurrentProgramFolderRoots()));
        return false;
    }
    CProfileStore& profile = CProfileStore::Instance();
    // a FIFO or a device in its place would never read as a profile and never be replaced
    if (const int error = profile.Profile().ReadError(); error != 0) {
        ShowError(FormatText("The profile %s cannot be read: %s",
                             {profile.ProfileFile().string(), SystemErrorText(error)}));
        return false;
    }
    profile.LoadEnvironment(Environment(), 0, 0);
    document.verifyTransfers = profile.Profile().ReadInt("Transfer", "VerifyChecksum", 0) == 1;
    profile.LoadSounds(Environment());
    if (portOverride != 0) {
        Environment().commPort = portOverride;
        profile.KeepStoredPort();
    }
    if (baudOverride != 0) {
        Environment().baudRate = baudOverride;
        profile.KeepStoredBaudRate();
    }

    if (!document.OpenLine(Environment().commPort, 9600, 8, 0, 2, 7000)) {
        // The dialog comes next, since the link is not ready; no message before it.
        portFailure = Environment().commPort == 0
                          ? std::string("the environment names no port (COM1 to COM6)")
                          : document.PortFailureText(Environment().commPort);
        Environment().commPort = 0;
        Environment().baudRate = 0;
    } else {
        std::string version;
        if (!document.ReachBox(version)) {
            ShowError(version.empty() ? std::string("Communication error occurred.")
                                      : FormatText("F/W Version Error.(Ver.%s)", {version}));
            return false;
        }
        SelectDevice(document.device, document.model1M, Environment().unitNo,
                     Environment().deviceNo, false);
    }

    bool show = !hasScript && profile.ReadShowDialogAtStart() != 0;
    // a port that did not open leads to the dialog, with a script too: a quiet round would
    // only report the cleared port's failure
    bool quiet = hasScript && portFailure.empty();
    while (true) {
        document.InitialSetting(show, quiet);
        const std::uint32_t key = document.link.result >> 8;
        if (document.firmwareRewriteFailed) {
            // Another round would reset the box and fail again.
            document.EndProcessing(false);
            return false;
        }
        switch (key) {
        case 0x00:
        case 0x41:
            document.UpdateAllViews(kHintDeviceChanged);
            ResetDialogDefaults(document.device);
            return true;
        case kResultLinkSettingsFailed >> 8:
        case kResultPasswordCancelled >> 8:
            show = true;
            quiet = false;
            break;
        case kResultNoDevice >> 8:
        case kResultIdNotInput >> 8:
        case 0x82:
        case 0x83:
            if (quiet)
                return true;
            show = true;
            break;
        default:
            document.EndProcessing(false);
            return false;
        }
    }
}

void CApplicationCore::OnEnvironmentSetting() {
    CWinQTXDoc& document = *doc;
    std::uint32_t key = 0;
    do {
        document.InitialSetting(true, false);
        key = document.link.result >> 8;
    } while (!document.firmwareRewriteFailed &&
             (key == kResultLinkSettingsFailed >> 8 || key == kResultNoDevice >> 8));
    if (key == kResultForcedEnd >> 8)
        return;
    document.UpdateAllViews(kHintDeviceChanged);
    ResetDialogDefaults(document.device);
}

int CApplicationCore::ExitInstance() {
    if (!instanceLock)
        return 0; // the start was refused: nothing was taken
    if (doc) {
        doc->EndProcessing(false);
        doc.reset();
    }
    CProfileStore::Release();
    instanceLock.reset();
    PlayConfiguredSound(Environment().aplEndWav, true);
    return 0;
}

} // namespace qtx
