// The script file reader, line parser and interpreter, without a box: the input is a script
// file run line by line on one of the sample devices. The first byte picks the device (low
// bits) and how a PAUSE ends (top bit). A line must be classified as Check says, refused
// only by an availability rule, and nothing that needs the box may succeed.
#include "support.h"

#include "devinfo/environment.h"
#include "devinfo/mcuinfo.h"
#include "devinfo/profilestore.h"
#include "devinfo/tables.h"
#include "document/document.h"
#include "platform/clock.h"
#include "platform/text.h"
#include "report/resultreporter.h"
#include "script/interpreter.h"
#include "script/runner.h"
#include "script/scriptfile.h"

#include <algorithm>
#include <cstdlib>

namespace {

using namespace qtx;

constexpr std::string_view whiteSpace = " \t\n\v\f\r";

struct Sample {
    CMcuInfo record;
    bool model1M = false;
};

// Every device of the sample tables, as selecting it fills the record.
std::vector<Sample> Samples() {
    std::vector<Sample> samples;
    for (bool model1M : {false, true})
        for (int unit = 0; unit <= 0xFF; ++unit) {
            std::vector<DeviceListEntry> devices;
            if (!DeviceList(model1M, static_cast<std::uint8_t>(unit), devices))
                continue;
            for (const DeviceListEntry& entry : devices) {
                Sample sample;
                sample.model1M = model1M;
                const auto unitNo = static_cast<std::uint8_t>(unit);
                if (!SelectDevice(sample.record, model1M, unitNo, entry.deviceNo, false))
                    continue;
                LoadAttributes(sample.record, model1M, unitNo, entry.deviceNo);
                samples.push_back(std::move(sample));
            }
        }
    if (samples.empty())
        fuzz::Fail(__FILE__, __LINE__, "no sample device");
    return samples;
}

// The program around the script: PAUSE ends as the input says, a log file is only noted.
class CFuzzHost : public CScriptHost {
public:
    PauseKey Pause() override { return escape ? PauseKey::Escape : PauseKey::Enter; }
    void CloseMainWindow() override { closed = true; }
    bool QuitRequested() override { return closed; }
    bool LogOn(const std::string& path, std::string& error) override {
        if (path.empty()) {
            error = "No such file or directory";
            return false;
        }
        logOpen = true;
        return true;
    }
    bool LogOff() override { return std::exchange(logOpen, false); }

    bool escape = false;
    bool closed = false;
    bool logOpen = false;
};

// Commands that do their work in the program alone; every other one needs the box.
bool HostOnly(std::uint32_t code) {
    static constexpr std::uint32_t codes[] = {kOpQuit,      kOpPause,   kOpLogOn,       kOpLogOff,
                                              kOpTimeOn,    kOpTimeOff, kOpVccRoundUp,  kOpGoto,
                                              kOpDisregard, kOpDetect,  kOpErrorRestart};
    return std::find(std::begin(codes), std::end(codes), code) != std::end(codes);
}

// Commands that a device may lack.
bool HasAvailabilityRule(std::uint32_t code) {
    static constexpr std::uint32_t codes[] = {
        kOpErase,      kOpProgram,       kOpBlockSet,    kOpMacroEBPV,    kOpMacroEBP,
        kOpMacroEPV,   kOpExchange,      kOpBootRead,    kOpBootDownload, kOpEnvironmentFile,
        kOpCustomRead, kOpCustomProgram, kOpProtectWrite};
    return std::find(std::begin(codes), std::end(codes), code) != std::end(codes);
}

// Commands that open a file by the name the line gives.
bool NamesFile(std::uint32_t code) {
    return code == kOpDownload || code == kOpUpload || code == kOpBootDownload ||
           code == kOpEnvironmentFile || code == kOpLogOn;
}

const std::vector<Sample>& TheSamples() {
    static const std::vector<Sample> samples = [] {
        fuzz::InstallQuietPort();
        fuzz::CopySampleTables();
        if (setenv("XDG_CONFIG_HOME", fuzz::Folder().c_str(), 1) != 0)
            fuzz::Fail(__FILE__, __LINE__, "no profile folder");
        std::filesystem::create_directory(fuzz::Folder() / "work");
        return Samples();
    }();
    return samples;
}

void RunScript(const std::uint8_t* data, std::size_t size) {
    // Each input starts from the shipped state: default environment (no port: nothing the
    // script does may open a real line), no profile, fresh remembered arguments.
    Environment() = CEnvironment{};
    Environment().commPort = 0;
    CProfileStore::Release();
    std::filesystem::remove(fuzz::Folder() / "qtxstudio.ini");

    const std::vector<Sample>& samples = TheSamples();
    const Sample& sample = samples[(data[0] & 0x7F) % samples.size()];
    CWinQTXDoc doc;
    doc.device = sample.record;
    doc.model1M = sample.model1M;
    CFuzzHost host;
    host.escape = data[0] & 0x80;
    CScriptMemory memory;
    CScriptInterpreter interpreter(doc, memory, host);
    CScriptBuffer text;
    std::string error;
    const std::filesystem::path path = fuzz::WriteInput("fuzz.pbt", fuzz::Text(data + 1, size - 1));
    QTX_FUZZ_CHECK(LoadScriptFile(path, text.lines, error));
    QTX_FUZZ_CHECK(!text.lines.empty() && text.lines.back().empty());
    CScriptRunner runner(doc, text, interpreter, host);

    for (std::size_t n = 0; n < text.LineCount(); ++n) {
        std::string_view line = text.lines[n];
        line =
            line.substr(0, line.find_first_of("\r\n")).substr(0, kScriptLineLength); // as it runs
        const std::size_t first = line.find_first_not_of(whiteSpace);
        const std::string_view stripped =
            first == std::string_view::npos ? std::string_view() : line.substr(first);
        const Operation* command =
            FindScriptOperation(Trim(stripped.substr(0, stripped.find(',')), whiteSpace));
        const int expected = stripped.empty() ? 0 : CScriptInterpreter::Check(stripped);
        if (command && NamesFile(command->code) && stripped.find('/') != std::string_view::npos)
            continue; // a path outside the folder is only classified, never opened

        const bool logWasOpen = host.logOpen;
        const bool ok = runner.ExecuteLine(n);
        QTX_FUZZ_CHECK(!doc.link.IsOpen());
        if (stripped.empty()) {
            QTX_FUZZ_CHECK(ok);
            continue;
        }
        if (expected != 0) {
            QTX_FUZZ_CHECK(!ok && interpreter.ErrorCode() == expected);
        } else if (ok) {
            // no success without the box, a lock release included
            QTX_FUZZ_CHECK(!command || HostOnly(command->code));
            if (command && command->code == kOpLogOff)
                QTX_FUZZ_CHECK(logWasOpen);
        } else {
            QTX_FUZZ_CHECK(command); // comments and labels always run
            const int code = interpreter.ErrorCode();
            QTX_FUZZ_CHECK(code == kScriptNotExecuted || code == kScriptRefused);
            if (code == kScriptRefused)
                QTX_FUZZ_CHECK(HasAvailabilityRule(command->code));
        }
        if (!ok) {
            std::string errorText;
            interpreter.ErrorText(errorText);
            QTX_FUZZ_CHECK(!errorText.empty());
        }
        QTX_FUZZ_CHECK(!interpreter.StopRequested() ||
                       (ok && command->code == kOpPause && host.escape));
        const std::string& label = interpreter.PendingLabel();
        if (label != CScriptInterpreter::noLabel) {
            QTX_FUZZ_CHECK(ok && command->code == kOpGoto && !label.empty());
            const std::size_t target = runner.FindLabel(label, n);
            std::string_view found = text.lines[target];
            found = found.substr(0, found.find_first_of("\r\n"));
            QTX_FUZZ_CHECK(target == n || found == ":" + label);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static CTestClock clock;
    static CScopedClock installed{clock};
    clock.sleeps.clear();
    if (size < 1)
        return 0;
    // Relative names in the script (an upload writes its file) stay inside a folder emptied
    // after each input; the fuzzer's own relative paths are back in place by then.
    TheSamples(); // the folder set up before the first input
    const std::filesystem::path work = fuzz::Folder() / "work";
    {
        const fuzz::CWorkingFolder inside(work);
        RunScript(data, size);
    }
    for (const auto& entry : std::filesystem::directory_iterator(work))
        std::filesystem::remove_all(entry.path());
    return 0;
}
