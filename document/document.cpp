// The document: log and report sinks, view hints and observers, readiness, device setting.
#include "document/document.h"

#include <algorithm>
#include <string>

#include "devinfo/environment.h"
#include "devinfo/tables.h"
#include "document/bootfile.h"
#include "link/wiretrace.h"
#include "platform/system.h"
#include "platform/userport.h"
#include "report/formattext.h"
#include "report/resultreporter.h"
#include "report/results.h"

namespace qtx {

namespace {

// Hexadecimal value of text[position, position + digits) as far as the text reaches; no
// zero digits are made up for missing characters.
std::uint32_t PresentHex(std::string_view text, std::size_t position, std::size_t digits) {
    std::uint32_t value = 0;
    // Stops at the end of the text: two digits asked at position 2 of "4.1" give 0x1, not 0x10,
    // and a position past the end gives 0.
    for (std::size_t i = position; i < position + digits && i < text.size(); ++i)
        value = value << 4 | CProgrammerLink::HexDigit(text[i]);
    return value;
}

// The line values that ReachBox and EndProcessing bring the box back to, so that the next start
// finds it at a known speed.
constexpr std::uint32_t kStartBaud = 9600;
constexpr std::uint8_t kStartByteSize = 8;
constexpr std::uint8_t kStartParity = 0;
constexpr std::uint8_t kStartStopBits = 2;
constexpr std::uint32_t kStartReadTimeoutMs = 7000;

} // namespace

bool DecodeVersion(std::string_view text, CBoxVersion& version) {
    // Old contents must not survive: firmwareKindS has to stay empty for the older format, which
    // GetVersion takes as "leave the record's kind alone".
    version = {};
    // Character 1, characters 3-4 and 6-7: D.XX.YY gives DXXYY.
    std::string digits;
    // "4.A8.12" gives the digits 4A812 and so the number 0x4A812. Below, its first digit selects
    // the newer format, the A means model1M and the 8 gives firmwareKindS 1.
    for (std::size_t i : {0u, 2u, 3u, 5u, 6u})
        if (i < text.size())
            digits += text[i];
    version.number = PresentHex(digits, 0, digits.size());
    // Below 4 the whole two-digit group must match a known model, otherwise the text is refused.
    // From 4 on, two single digits are compared with thresholds and no text is refused.
    if (PresentHex(text, 0, 1) < 4) {
        version.versionFormat = 0;
        switch (PresentHex(text, 2, 2)) {
        case 0x00:
        case 0xF8:
            version.model1M = false;
            return true;
        case 0x0A:
            version.model1M = true;
            return true;
        default:
            return false;
        }
    }
    version.versionFormat = 1;
    version.model1M = PresentHex(text, 2, 1) >= 0xA;
    version.firmwareKindS = PresentHex(text, 3, 1) >= 8 ? 1 : 0;
    return true;
}

CWinQTXDoc::CWinQTXDoc() {
    // The link keeps a pointer to this document, and the callback below captures it as well, so
    // the document must stay at one address; its copy operations are deleted.
    link.SetReadinessCheck(this);
    link.ramChanged = [this] { UpdateAllViews(kHintRamChanged); };
}

CWinQTXDoc::~CWinQTXDoc() {
    // Detached before the port is closed, so the link no longer refers to a document that is being
    // destroyed.
    link.SetReadinessCheck(nullptr);
    if (link.IsOpen())
        link.Close();
}

bool CWinQTXDoc::OpenLine(int port, std::uint32_t baud, std::uint8_t byteSize, std::uint8_t parity,
                          std::uint8_t stopBits, std::uint32_t readTimeout) {
    // Cleared first, so every failure path leaves the document not ready, even if a line was open
    // before.
    linkReady = false;
    if (link.IsOpen())
        link.Close();
    if (!link.Connect(port, SerialLineSettings{baud, byteSize, parity, stopBits}, readTimeout)) {
        link.result = kResultLinkSettingsFailed;
        return false;
    }
    // Noted only after a successful Connect, so these fields describe the line as it was really
    // opened.
    link.baudRate = baud;
    link.byteSize = byteSize;
    link.parity = parity;
    link.stopBits = stopBits;
    link.readTimeout = readTimeout;
    linkReady = true;
    return true;
}

bool CWinQTXDoc::CommunicationSet(int port, std::uint32_t baud, std::uint8_t byteSize,
                                  std::uint8_t parity, std::uint8_t stopBits,
                                  std::uint32_t readTimeout, bool writeLog) {
    {
        CWaitCursor wait;
        // A failed change also clears linkReady: after it, the box and the port can no longer be
        // assumed to share a speed.
        linkReady = link.ChangeSpeed(port, baud, byteSize, parity, stopBits, readTimeout);
    }
    if (writeLog)
        FlushReport(true);
    UpdateAllViews(kHintLineChanged);
    return linkReady;
}

std::string CWinQTXDoc::PortFailureText(int port) const {
    return FormatText("the port COM%d (%s) cannot be opened: %s",
                      {port, link.DevicePath(), link.FailureReason()});
}

// Text is filled before it is decoded, so a caller can tell silence (empty) from an unknown model
// (text, but false). The document's model, version text and record change only once decoding has
// succeeded.
bool CWinQTXDoc::GetVersion(std::string& text) {
    CWaitCursor wait;
    if (!link.QueryVersion(text))
        return false;
    CBoxVersion decoded;
    if (!DecodeVersion(text, decoded))
        return false;
    model1M = decoded.model1M;
    versionText = text;
    device.versionFormat = decoded.versionFormat;
    if (decoded.firmwareKindS)
        device.firmwareKindS = *decoded.firmwareKindS;
    return true;
}

namespace {

// How long a probe of the start waits for the box, which answers a Version within a few
// tens of milliseconds: a box that hears nothing must not hold the start for long.
constexpr std::uint32_t kProbeTimeoutMs = 500;

// The link's waits bounded by the probe time-out while it lives.
class CProbeTimeouts {
public:
    explicit CProbeTimeouts(CProgrammer& link) : link(link), saved(link.timeoutCeiling) {
        // Only ever lowers the ceiling: 7000 becomes 500, while 200 stays 200.
        link.timeoutCeiling = std::min(saved, kProbeTimeoutMs);
    }
    // Restores the ceiling on every way out of the scope, including ReachBox's early returns.
    ~CProbeTimeouts() { link.timeoutCeiling = saved; }
    // A copy would write the saved ceiling back a second time, possibly after someone else had
    // changed it.
    CProbeTimeouts(const CProbeTimeouts&) = delete;
    CProbeTimeouts& operator=(const CProbeTimeouts&) = delete;

private:
    CProgrammer& link;
    std::uint32_t saved;
};

} // namespace

bool CWinQTXDoc::ReachBox(std::string& text) {
    CWireTrace& trace = WireTrace();
    // a known version, or one of an unknown model: either way the box has answered
    bool known = false;
    auto answered = [&] {
        known = GetVersion(text);
        return known || !text.empty();
    };
    {
        // Lives only in this block, so the speed change after it runs with the link's normal waits
        // again.
        CProbeTimeouts probe(link);
        trace.Note("start: purge, quiet line, Version");
        link.Purge(kPurgeRxClear);
        // Bytes still arriving from an earlier transfer could otherwise be taken for the Version
        // answer.
        link.LetLineFallQuiet();
        if (answered())
            return known;
        trace.Note("start: no answer: Stop, quiet line, Version once more");
        link.StopTransfer();
        link.LetLineFallQuiet();
        if (answered())
            return known;
        const std::uint32_t speed = Environment().baudRate;
        // Without a configured speed, or with 9600 configured, there is no other speed left to
        // try.
        if (speed == 0 || speed == kStartBaud)
            return false;
        trace.Note("start: no answer: Version at " + std::to_string(speed) + " bit/s");
        if (!link.SetState(speed, kStartByteSize, kStartParity, kStartStopBits))
            return false;
        // Drops whatever was received while the port was still at the former speed.
        link.Purge(kPurgeRxClear);
        if (!answered()) {
            // Nobody answered there, so the port goes back to the start speed instead of staying
            // at the probed one.
            link.SetState(kStartBaud, kStartByteSize, kStartParity, kStartStopBits);
            return false;
        }
        link.baudRate = speed; // where the change back starts from
    }
    trace.Note("start: the box answers at " + std::to_string(link.baudRate) +
               " bit/s: RS Communication Set to 9600 bit/s");
    const std::string version = text;
    if (!CommunicationSet(link.PortNumber(), kStartBaud, kStartByteSize, kStartParity,
                          kStartStopBits, kStartReadTimeoutMs, false)) {
        text.clear(); // lost again: no version to show
        return false;
    }
    text = version;
    return known;
}

bool CWinQTXDoc::ReadStatus(std::uint8_t& unit) {
    CWaitCursor wait;
    UnitStatus status;
    if (!link.QueryStatus(&status))
        return false;
    unit = static_cast<std::uint8_t>(status.unitNumber);
    return true;
}

void CWinQTXDoc::EndProcessing(bool warn) {
    if (!link.IsOpen())
        return;
    // The change stands before warn in the condition, so it is attempted in either case; warn
    // decides only whether a failure is shown.
    if (!CommunicationSet(link.PortNumber(), kStartBaud, kStartByteSize, kStartParity,
                          kStartStopBits, kStartReadTimeoutMs, false) &&
        warn)
        UserPort().ShowMessage(CResultReporter::FailureText(link.result),
                               "Error:", MessageIcon::Error, MessageButtons::Ok);
}

void CWinQTXDoc::WriteLog(std::string_view text, bool newline) {
    // The newline is joined to a copy of the text so that the log sink gets both in one call.
    std::string line(text);
    if (newline)
        line += '\n';
    UserPort().AppendLog(line);
}

void CWinQTXDoc::FlushReport(bool newline) {
    WriteLog(theReporter.text, newline);
}

void CWinQTXDoc::AddObserver(CDocumentObserver* observer) {
    // Null is ignored, and so is a second registration, which would have the view told twice per
    // hint.
    if (observer && std::find(observers.begin(), observers.end(), observer) == observers.end())
        observers.push_back(observer);
}

void CWinQTXDoc::RemoveObserver(CDocumentObserver* observer) {
    observers.erase(std::remove(observers.begin(), observers.end(), observer), observers.end());
}

void CWinQTXDoc::UpdateAllViews(int hint) {
    // A view may remove itself or another while being told: tell only those still listed.
    const std::vector<CDocumentObserver*> snapshot = observers;
    // The pointer is looked up before it is used, so an observer that was removed and destroyed
    // meanwhile is never dereferenced. One added during the round hears only later hints.
    for (CDocumentObserver* observer : snapshot)
        if (std::find(observers.begin(), observers.end(), observer) != observers.end())
            observer->OnUpdate(hint);
}

bool CWinQTXDoc::CheckReady(std::uint32_t, bool& clearFirstStep) {
    clearFirstStep = false;
    if (Environment().firmRewrite && device.bootFileInlineValid) {
        CBootFile boot;
        // Any failure stops here, even a name without a version, which BootDownloadNamed lets
        // pass: the comparison below needs the version.
        link.result = LoadBootFile(ProgramFile(device.bootFileInline), boot);
        if (!Succeeded(link.result))
            return false;
        std::string mcuVersion;
        if (!link.BootVersion(link.BasicModeByte({true, true}), mcuVersion))
            return false;
        // An MCU answering "104" against a file version of 0x105 gets the download; an equal or
        // newer one is left alone.
        if (BootVersionValue(mcuVersion) < boot.version) {
            // The download opens the sequence with {true, false}, so the caller's command must no
            // longer claim to be the first step. It is set before sending and so holds even if the
            // download fails.
            clearFirstStep = true;
            if (!link.BootDownload(boot.image, {true, false}))
                return false;
        }
    }
    if (device.readProtect4bit) {
        std::uint32_t answer = 0;
        if (!link.CheckCode(device.readProtectAddress, device.readProtectBit, answer))
            return false;
    }
    // The outcome is ignored on purpose of the flow: a failed voltage measurement does not make
    // the device unready.
    ReadWriteVoltage();
    return true;
}

bool CWinQTXDoc::ReadWriteVoltage() {
    if (!device.vddInput)
        return true;
    bool ok = false;
    {
        CWaitCursor wait;
        double volts = 0.0;
        ok = link.MeasureWriteVoltage(volts);
        // A failed measurement keeps the previous value, though the views are told either way.
        if (ok)
            device.measuredVdd = volts;
    }
    UpdateAllViews(kHintVoltageMeasured);
    return ok;
}

bool CWinQTXDoc::SendDeviceSetting(bool writeLog) {
    bool ok = false;
    {
        CWaitCursor wait;
        ok = link.SetDevice(link.OwnSetting());
    }
    // Written before the outcome is looked at, so a refused setting is logged too.
    if (writeLog)
        FlushReport(true);
    if (!ok)
        return false;
    // Reached only after the box took the setting; on failure the old attributes and views stay as
    // they were.
    device.blockAttributes.clear(); // taken afresh for the pair just set
    LoadAttributes(device, model1M, device.unitNo, device.deviceNo);
    UpdateAllViews(kHintDeviceChanged);
    return true;
}

bool CWinQTXDoc::SendSecretCode(std::uint32_t address, const std::string& idText,
                                std::uint32_t idFormat, StepFlags flags) {
    CWaitCursor wait;
    return link.SendIdCode(address, idFormat, idText, flags);
}

} // namespace qtx
