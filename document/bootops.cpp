// The document's boot-area operations: boot version, boot read, boot program and boot download.
#include "devinfo/profilestore.h"
#include "document/bootfile.h"
#include "document/operationsupport.h"
#include "platform/system.h"
#include "platform/userport.h"
#include "report/results.h"

namespace qtx {

// A record not taken from an information file goes straight to the link's plain read. A
// table-driven one must pass the range check, then the readiness check, and only then is read. The
// views are told whether or not the read succeeded.
bool CWinQTXDoc::BootRead(std::uint32_t start, std::uint32_t end, bool writeLog) {
    bool ok = false;
    {
        CWaitCursor wait;
        if (!device.fromInfoFile) {
            ok = link.BootRead(start, end, {true, true});
        } else if (link.CheckRangeTable(kCommandBootRead, start, end)) {
            // Emptied first, so the refusal report below cannot list blocks left from an earlier
            // operation.
            link.readProtectBlocks.clear();
            bool first = false;
            // first comes back true when the check has already sent the MCU a step; the read then
            // goes out with {false, true}, no longer opening the sequence but still ending it.
            if (CheckReadyTable(first, start, end))
                ok = link.BootReadTable(start, end, {!first, true}, link.RomTypeAt(start));
            else
                theReporter.ReportWithKey(link.result, kCommandBootRead, {0, 0, start, end},
                                          link.readProtectBlocks);
        }
    }
    Flushed(*this, ok, writeLog);
    UpdateAllViews(kHintRamChanged);
    return ok;
}

bool CWinQTXDoc::BootProgram(std::uint32_t start, std::uint32_t end, bool writeLog) {
    CWaitCursor wait;
    // the boot erase needs an erase address: without one the box would erase at 0
    if (device.eraseAreas.empty()) {
        // Set before the report, which takes the outcome from link.result; nothing has been sent
        // yet.
        link.result = kResultParameterError;
        theReporter.ReportWithKey(link.result, kCommandBootProgram, {0, 0, start, end});
        return Flushed(*this, false, writeLog);
    }
    return Flushed(*this,
                   link.BootProgram(start, end, device.eraseAreas.front().extra, {true, true}),
                   writeLog);
}

bool CWinQTXDoc::BootDownloadFile(const CBootFile& file, StepFlags flags, bool writeLog) {
    bool ok = false;
    {
        CWaitCursor wait;
        ok = link.BootDownload(file.image, flags);
    }
    Flushed(*this, ok, writeLog);
    UpdateAllViews(kHintRamChanged);
    return ok;
}

bool CWinQTXDoc::BootVersion(std::uint32_t& version) {
    CWaitCursor wait;
    std::string characters;
    if (!link.BootVersion(0, characters))
        return false;
    // An answer of "105" becomes 0x105, comparable with CBootFile::version. When no answer came,
    // the caller's value stays untouched.
    version = BootVersionValue(characters);
    return true;
}

bool CWinQTXDoc::BootDownloadNamed(const std::string& name) {
    CProfileStore& profile = CProfileStore::Instance();
    std::vector<std::string> history = profile.ReadHistoryList(HistoryKind::BootDownload);
    // Done before the file is loaded, so a name that is then refused enters the history too.
    profile.AddToHistory(HistoryKind::BootDownload, history, name);
    const std::filesystem::path path(name);
    CBootFile file;
    // An empty name must not be joined to the program folder: passed on as it is, LoadBootFile
    // refuses it with kResultFileOpenFailed.
    const std::uint32_t loaded =
        LoadBootFile(name.empty() || path.is_absolute() ? path : ProgramFile(path), file);
    // a name without a version still names the file the user chose
    if (!Succeeded(loaded) && loaded != kResultBootFileName) {
        link.result = loaded;
        theReporter.Clear(); // shown here: the dialog has no error left to show
        UserPort().ShowMessage(CResultReporter::FailureText(loaded), "Error:", MessageIcon::Error,
                               MessageButtons::Ok);
        return false;
    }
    return BootDownloadFile(file, {true, true}, true);
}

} // namespace qtx
