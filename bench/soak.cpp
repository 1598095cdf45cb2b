// Soak run: exchanges of random kinds against the emulated box on a pseudo-terminal, with
// the box's faults switched on and off at random. Counts a success whose data is not what
// the box holds, an operation that waits longer than its time-outs allow, and one that
// fails again once its fault is lifted; the resident size after the run minus after the
// first 100 exchanges shows what the host keeps growing. Then the kill-and-restart cycle:
// qtxrun killed at a random point of a download or an upload at the environment's 115200
// bit/s (the box paced at its line rate), then a new qtxrun start, which must reach the box
// and end well. soak [EXCHANGES [SEED [CYCLES]]]
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "benchprocess.h"
#include "hexfile/hexrecord.h"
#include "platform/clock.h"
#include "programmer/programmer.h"
#include "sim/devicefile.h"
#include "sim/hexcodec.h"
#include "sim/simserver.h"

namespace {

using namespace qtx;

constexpr std::uint32_t kTimeoutMs = 100;
// Allowed on top of the time-out for each request, so that scheduling delays on a busy machine are
// not counted as hangs.
constexpr std::uint32_t kSlackMs = 200;
constexpr std::uint32_t kDelayWithinMs = 30;
// 180 ms against a ceiling of 100 ms: the answer comes too late on each try, which is why this
// fault's row is marked mustFail.
constexpr std::uint32_t kDelayBeyondMs = kTimeoutMs + 80;
constexpr std::uint32_t kRamCells = 0x1000; // the RAM indices and addresses the run works on

long ResidentKiB() {
    long pages = 0, resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        // The second number of statm is the resident size in pages. With 4096-byte pages, 500
        // pages give 500 * 4 = 2000 KiB. An unreadable file gives 0.
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// The faults a run switches on: N of a byte drop and a hang-up's byte count are drawn
// from base + a pick below spread (a hang-up counted from the bytes sent so far); mustFail:
// no exchange can pass it.
struct SoakFault {
    const char* name;
    sim::FaultKind kind;
    std::uint64_t base;
    std::uint32_t spread;
    // False for a fault that an exchange may survive, by a retry or because the fault never
    // strikes within it; such a success is accepted if its data is exact.
    bool mustFail;
};
// A spread of 0 makes the amount exactly base. DropEvery gets an N from 2 to 61, and HangUp
// strikes 1 to 200 bytes after those already sent. For the two Delay rows base is in milliseconds.
constexpr SoakFault kFaults[] = {
    {"DropEvery", sim::FaultKind::DropEvery, 2, 60, false},
    {"CorruptChecksum", sim::FaultKind::CorruptChecksum, 0, 0, false},
    {"DelayWithin", sim::FaultKind::Delay, kDelayWithinMs, 0, false},
    {"DelayBeyond", sim::FaultKind::Delay, kDelayBeyondMs, 0, true},
    {"Mute", sim::FaultKind::Mute, 0, 0, true},
    {"Status", sim::FaultKind::Status, 0x2000, 0, true},
    {"HangUp", sim::FaultKind::HangUp, 1, 200, false},
};

// Drives one programmer against one emulated box in the same process. Each exchange goes over the
// pseudo-terminal, and its result is then compared with the box's memory, read directly through
// Access and so past the protocol under test. Start must succeed before Run, since it creates the
// server and opens the port.
class CSoak {
public:
    // The kinds, ranges, data and faults all come from this one generator, and no draw depends on
    // how an exchange ended. A seed therefore repeats the same sequence, though the timing may
    // differ.
    explicit CSoak(std::uint32_t seed) : random(seed) {}

    bool Start() {
        sim::CBoxConfig config;
        config.resetSilenceMs = 0;
        config.restartDelayMs = 0;
        server = std::make_unique<sim::CSimServer>(config);
        std::string error;
        if (!server->Open(error) || !server->Start()) {
            std::fprintf(stderr, "soak: %s\n", error.c_str());
            return false;
        }
        record.startAddress = 0;
        record.endAddress = 0xFFFF;
        record.dataType = 2;
        record.showTime = false;
        return Connect();
    }

    // Each round may switch on a fault, runs one exchange, judges it and lifts the fault again.
    // The round after a fault runs without one, so its failure can be laid to poor recovery.
    void Run(int exchanges) {
        // This first value serves for runs of 100 exchanges or fewer, which never reach i == 100;
        // growth is then counted from the start of the run.
        long residentAfter100 = ResidentKiB();
        bool recovering = false;
        for (int i = 0; i < exchanges; ++i) {
            if (i == 100)
                residentAfter100 = ResidentKiB();
            const SoakFault* fault = nullptr;
            // The 15 percent chance is drawn only when the last round had no fault, so two faulty
            // rounds never follow each other.
            if (!recovering && Chance(15))
                fault = &kFaults[Pick(static_cast<std::uint32_t>(std::size(kFaults)))];
            const std::size_t kind = Pick(static_cast<std::uint32_t>(kinds.size()));
            if (fault)
                Inject(*fault, kind);
            // The difference of this count before and after the exchange is the number of requests
            // the box saw, repeats included; the time allowance below is built from it.
            const std::size_t before = Requests();
            const auto start = std::chrono::steady_clock::now();
            bool dataExact = true;
            const bool ok = (this->*kinds[kind])(dataExact);
            const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  std::chrono::steady_clock::now() - start)
                                  .count();
            const std::size_t requests = Requests() - before;
            // A reported failure is acceptable here. What counts is a success with wrong data, or
            // a success under a fault that no exchange can pass, even if the data happens to be
            // right.
            if (ok && (!dataExact || (fault && fault->mustFail))) {
                ++failuresAsSuccess;
                std::fprintf(stderr, "soak: exchange %d, %s under %s: success, data %s\n", i,
                             kindNames[kind], fault ? fault->name : "no fault",
                             dataExact ? "exact" : "wrong");
            }
            // Three requests may take (3 + 1) * 300 = 1200 ms. The extra one leaves 300 ms for an
            // exchange in which the box counted no request at all.
            if (took > static_cast<long>((requests + 1) * (kTimeoutMs + kSlackMs)))
                ++overTimeout;
            // Here recovering still describes the round before: its fault has been lifted, so this
            // exchange had a clean line and should have worked.
            if (recovering && !ok)
                ++noRecovery;
            recovering = false;
            if (fault) {
                // Putting a fresh CFaults in place clears whatever Inject switched on, so nothing
                // is carried into the next round.
                server->Access([](sim::CSimBox& box) { box.Faults() = sim::CFaults{}; });
                // A hang-up may lie beyond the bytes this exchange made the box send, so the port
                // is reopened only if it really happened. Without a port the remaining exchanges
                // would be pointless.
                if (server->HungUp() && !Replug())
                    return;
                recovering = true;
            }
            ++done;
        }
        std::printf("soak_exchanges: %d\n", done);
        std::printf("soak_failures_as_success: %d\n", failuresAsSuccess);
        std::printf("soak_over_timeout: %d\n", overTimeout);
        std::printf("soak_no_recovery: %d\n", noRecovery);
        std::printf("soak_rss_growth_kib: %ld\n", ResidentKiB() - residentAfter100);
    }

private:
    using Kind = bool (CSoak::*)(bool& dataExact);

    std::uint32_t Pick(std::uint32_t count) {
        // Both ends of the distribution are inclusive, so count 7 gives 0 to 6. The count must be
        // at least 1, as 0 - 1 would wrap to the largest 32-bit value.
        return std::uniform_int_distribution<std::uint32_t>(0, count - 1)(random);
    }
    // Pick(100) gives 0 to 99, so 15 is met by the 15 values 0 to 14.
    bool Chance(std::uint32_t percent) { return Pick(100) < percent; }
    // A range of 1..maxCells cells inside the part of RAM the run uses.
    std::pair<std::uint32_t, std::uint32_t> Range(std::uint32_t maxCells) {
        const std::uint32_t count = 1 + Pick(maxCells);
        // The start is drawn after the length so that the range ends inside the RAM used: with
        // 0x1000 cells only start 0 is left, with 1 cell any start up to 0xFFF. maxCells must not
        // exceed kRamCells.
        const std::uint32_t first = Pick(kRamCells - count + 1);
        return {first, first + count - 1};
    }
    std::vector<std::uint16_t> Ram(std::uint32_t first, std::uint32_t last) {
        // Callers pass inclusive ends while the box takes a count, hence the + 1.
        return server->Access([&](sim::CSimBox& box) { return box.Ram(first, last - first + 1); });
    }
    // What a byte device holds of the cells: their low bytes.
    std::vector<std::uint16_t> RamBytes(std::uint32_t first, std::uint32_t last) {
        std::vector<std::uint16_t> cells = Ram(first, last);
        for (std::uint16_t& cell : cells)
            cell &= 0xFF;
        return cells;
    }
    std::size_t Requests() {
        return server->Access([](sim::CSimBox& box) {
            std::size_t count = 0;
            // The counter is an int because an 8-bit one would wrap from 0xFF to 0 and never end
            // the loop.
            for (int code = 0; code < 0x100; ++code)
                count += std::size_t(box.RequestCount(std::uint8_t(code)));
            return count;
        });
    }

    bool Connect() {
        // Port 1 is found through this variable, so it has to be set before Connect, and set again
        // after a hang-up because the new pseudo-terminal may have another path.
        setenv("QTX_COM1", server->SlavePath().c_str(), 1);
        // Keeps each wait at 100 ms or less, the figure on which the allowance in Run rests.
        programmer.timeoutCeiling = kTimeoutMs;
        if (!programmer.Connect(1, SerialLineSettings{}, kTimeoutMs)) {
            std::fprintf(stderr, "soak: cannot open %s\n", server->SlavePath().c_str());
            return false;
        }
        return true;
    }
    // After a hang-up: the same box on a new pty, the port opened again.
    bool Replug() {
        // The server's ended run is waited for and the dead port closed before the server opens
        // again; Connect then uses the new path.
        server->Join();
        programmer.Close();
        std::string error;
        if (!server->Open(error) || !server->Start()) {
            std::fprintf(stderr, "soak: %s\n", error.c_str());
            return false;
        }
        return Connect();
    }

    void Inject(const SoakFault& fault, std::size_t kind) {
        std::uint64_t amount = fault.base + (fault.spread ? Pick(fault.spread) : 0);
        // The hang-up point is a total since the server began, not a distance. With 5000 bytes
        // already sent and a pick of 49 the amount is 1 + 49 + 5000 = 5050.
        if (fault.kind == sim::FaultKind::HangUp)
            amount += server->BytesSent();
        // The command code belongs to the kind about to run, so a fault tied to a command meets
        // this exchange and not some other one.
        server->Access(
            [&](sim::CSimBox& box) { box.Faults().SwitchOn(fault.kind, commands[kind], amount); });
    }

    bool Checksum(bool& dataExact) {
        auto [first, last] = Range(kRamCells);
        std::uint32_t sum = 0, expected = 0;
        const bool ok = programmer.Checksum(first, last, sum);
        // Whole 16-bit cells are added, not their low bytes, and only the low 16 bits of the sum
        // are compared: two cells of 0x8000 give 0x10000, which must be reported as 0.
        for (std::uint16_t cell : Ram(first, last))
            expected += cell;
        dataExact = sum == (expected & 0xFFFF);
        return ok;
    }
    bool Dump(bool& dataExact) {
        auto [first, last] = Range(200);
        std::vector<std::uint16_t> cells;
        const bool ok = programmer.DumpRange(first, last, cells);
        // Worked out even when the call failed; Run looks at dataExact only after a success.
        dataExact = cells == RamBytes(first, last);
        return ok;
    }
    bool MemorySet(bool& dataExact) {
        const std::uint32_t index = Pick(kRamCells);
        const std::uint32_t value = Pick(0x100);
        // Leaving early keeps dataExact at true, which does no harm because Run ignores it for a
        // failed exchange.
        if (!programmer.MemorySetWrite(index, value))
            return false;
        std::uint32_t read = 0;
        const bool ok = programmer.MemorySetRead(index, read);
        // The value read back and the cell in the box must both match, since a write and a read
        // that go wrong in the same way would otherwise agree with each other.
        dataExact = read == value && Ram(index, index).front() == value;
        return ok;
    }
    bool Download(bool& dataExact) {
        auto [first, last] = Range(300);
        std::vector<std::uint8_t> bytes(last - first + 1);
        for (std::uint8_t& byte : bytes)
            byte = static_cast<std::uint8_t>(Pick(0x100));
        // The capture names first anew because it is a structured binding, which not every
        // compiler lets a lambda capture directly. The callback gets absolute addresses, so first
        // is taken off to index bytes.
        const std::vector<std::string> lines =
            sim::FormatRecords(first, last, true, [&, first = first](std::uint32_t address) {
                return bytes[address - first];
            });
        std::size_t next = 0;
        const bool ok = programmer.DownloadStart(0, CProgrammer::kHexKindIntel) &&
                        programmer.DownloadLines([&](std::string& line) {
                            // Returning false tells the programmer that there are no more lines;
                            // next keeps the position between the calls.
                            if (next == lines.size())
                                return false;
                            line = lines[next++];
                            return true;
                        });
        // The bytes are widened to whole cells for the comparison, so a cell with anything in its
        // high byte counts as wrong.
        dataExact = Ram(first, last) == std::vector<std::uint16_t>(bytes.begin(), bytes.end());
        return ok;
    }
    bool TextUpload(bool& dataExact) {
        auto [first, last] = Range(300);
        // 0xFFFF marks a cell that no record has filled. RamBytes gives at most 0xFF, so a skipped
        // address can never pass as a match.
        std::vector<std::uint16_t> cells(last - first + 1, 0xFFFF);
        // Kept outside the callback because the decoder may need what an earlier record told it to
        // place a later one.
        CHexDecoder decoder(kHexIntel);
        bool sound = true, ended = false;
        const bool ok = programmer.UploadText(
            first, last, 0, CProgrammer::kHexKindIntel,
            [&, first = first, last = last](std::string_view line) {
                CHexRecord record;
                // Once one line is bad, sound stays false and the following lines are no longer
                // decoded; the upload is judged wrong whatever they hold.
                sound =
                    sound && RecordSound(line) && decoder.Decode(line, record) == RecordFault::None;
                // An upload without its end record counts as cut short, even if all the cells
                // arrived.
                ended = ended || record.kind == RecordKind::End;
                if (record.kind == RecordKind::Data)
                    for (std::size_t i = 0; i < record.bytes.size(); ++i)
                        if (record.address + i >= first && record.address + i <= last)
                            cells[record.address + i - first] = record.bytes[i];
                return true;
            });
        const std::vector<std::uint16_t> ram = RamBytes(first, last);
        dataExact = sound && ended && cells == ram;
        return ok;
    }
    bool BinaryUpload(bool& dataExact) {
        auto [first, last] = Range(300);
        std::vector<std::uint16_t> cells(last - first + 1, 0xFFFF);
        bool inside = true;
        const bool ok = programmer.UploadBinary(
            first, last - first + 1,
            [&, first = first, last = last](std::uint32_t index,
                                            std::span<const std::uint16_t> group) {
                // For cells 0x10 to 0x1F a group of 8 at 0x18 ends at 0x20 and is accepted, while
                // one at 0x19 is not. After the first group outside the range nothing more is
                // stored, so cells is never overrun.
                inside = inside && index >= first && index + group.size() <= last + 1;
                for (std::size_t i = 0; inside && i < group.size(); ++i)
                    cells[index - first + i] = group[i];
                return true;
            });
        const std::vector<std::uint16_t> ram = RamBytes(first, last);
        dataExact = inside && cells == ram;
        return ok;
    }
    bool Program(bool& dataExact) {
        auto [first, last] = Range(0x100);
        server->Access([&, first = first, last = last](sim::CSimBox& box) {
            // The range is filled with 0xFF first, so the comparison shows what this call
            // programmed and not what an earlier round left there.
            box.SetFlash(first, std::vector<std::uint16_t>(last - first + 1, 0xFF));
        });
        const bool ok = programmer.Program(first, last);
        // The programmer is given no data: the flash is expected to take the low bytes of the
        // box's RAM at the same addresses.
        const std::vector<std::uint16_t> ram = RamBytes(first, last);
        dataExact = server->Access([&, first = first, last = last](sim::CSimBox& box) {
            return box.Flash(first, last - first + 1);
        }) == ram;
        return ok;
    }

    std::mt19937 random;
    std::unique_ptr<sim::CSimServer> server;
    CTestClock clock;
    // The order of these members matters. They are built from top to bottom, so the test clock is
    // installed before the programmer is constructed, and they are destroyed in reverse, so it
    // outlives the programmer.
    CScopedClock installedClock{clock};
    CMcuInfo record;
    CProgrammer programmer{record};
    // the kinds and the command whose answers a command-keyed fault hits
    const std::vector<Kind> kinds{&CSoak::Checksum, &CSoak::Dump,       &CSoak::MemorySet,
                                  &CSoak::Download, &CSoak::TextUpload, &CSoak::BinaryUpload,
                                  &CSoak::Program};
    const std::vector<const char*> kindNames{"Checksum",   "Dump",         "MemorySet", "Download",
                                             "TextUpload", "BinaryUpload", "Program"};
    // kinds, kindNames and commands share one index: entry 3 is Download, whose faults are tied to
    // 0x90. A new kind needs an entry in all three, at the same place, or Inject and the messages
    // read the wrong one.
    const std::vector<std::uint8_t> commands{0x20, 0x24, 0x22, 0x90, 0x92, 0x93, 0x14};
    int done = 0, failuresAsSuccess = 0, overTimeout = 0, noRecovery = 0;
};

// --- kill and restart ---------------------------------------------------------------------

constexpr double kRestartGoalSeconds = 3.0;

// qtxrun on a script, its output into a file; the process id, or -1.
pid_t StartRun(const std::filesystem::path& script, const std::filesystem::path& output) {
    return bench::SpawnWithOutput({QTXRUN_PATH, script.string()}, output);
}

int WaitExit(pid_t pid) {
    const int status = qtx::bench::WaitChild(pid);
    // A process ended by a signal gives 128 plus its number, as in a shell: SIGKILL gives 137. No
    // signal can thus be mistaken for the exit code 0.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

void WriteFile(const std::filesystem::path& path, const std::string& text) {
    // Binary mode keeps the line ends as given, and the unnamed stream is closed at the end of the
    // statement, so the file is complete before a child process reads it.
    std::ofstream(path, std::ios::binary) << text;
}

// Cycles of a host killed mid-transfer and a new start against one paced box.
bool RunRestartCycles(int cycles, std::uint32_t seed) {
    std::mt19937 random(seed);
    // mkdtemp writes the final name over the six X, so this has to be an array that can be
    // changed.
    char folderTemplate[] = "/tmp/qtx-soak-XXXXXX";
    if (!mkdtemp(folderTemplate))
        return false;
    const std::filesystem::path folder = folderTemplate;
    sim::CBoxConfig config;
    sim::CDeviceDescription device;
    std::string error;
    if (!sim::LoadDeviceDescription(std::string(QTX_DATA_DIR) + "/sim/kv310.sim", device, error)) {
        std::fprintf(stderr, "soak: %s\n", error.c_str());
        return false;
    }
    config.devices.push_back(device);
    config.resetSilenceMs = 0;
    config.restartDelayMs = 0;
    sim::CServerOptions options;
    options.pace = true; // a transfer takes its line time, so a kill lands inside it
    sim::CSimServer server(config, options);
    if (!server.Open(error) || !server.Start()) {
        std::fprintf(stderr, "soak: %s\n", error.c_str());
        return false;
    }
    WriteFile(folder / "qtxstudio.ini", "[DEFAULT]\nUnitNo=3\nDeviceNo=1\n[CommInfo]\nCommPort=1\n"
                                        "BaudRate=115200\n[Resume]\nDispInitDlg=0\n");
    std::string hex;
    for (const std::string& record :
         // the device's 800h..FFFh of word cells: two bytes each, at twice the address
         sim::FormatRecords(0x1000, 0x1FFF, true, [](std::uint32_t a) { return a * 13 & 0xFF; }))
        hex += record + "\r\n";
    WriteFile(folder / "image.hex", hex);
    // Both lines move the same memory: word cells 800h to FFFh are the byte addresses 0x800 * 2 =
    // 0x1000 to 0xFFF * 2 + 1 = 0x1FFF of image.hex.
    WriteFile(folder / "transfer.pbt", "TIMEOFF\r\nL, " + (folder / "image.hex").string() +
                                           ", 0\r\nH, " + (folder / "out.hex").string() +
                                           ", 0, 800, FFF, 0\r\n");
    // No transfer here, so the time taken after a kill is that of starting and reaching the box.
    WriteFile(folder / "start.pbt", "TIMEOFF\r\n");
    // The children inherit these variables, so they must be set before the first StartRun.
    // Configuration and runtime files go to the scratch folder, away from those of the user
    // running the bench.
    setenv("QTX_COM1", server.SlavePath().c_str(), 1);
    setenv("QTX_PROGRAM_DIR", QTX_DATA_DIR, 1);
    setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);

    // a whole transfer run, to draw the kill points from
    auto began = std::chrono::steady_clock::now();
    const pid_t whole = StartRun(folder / "transfer.pbt", folder / "whole.out");
    if (whole < 0 || WaitExit(whole) != 0) {
        std::fprintf(stderr, "soak: the transfer run fails by itself, see %s\n",
                     (folder / "whole.out").c_str());
        return false;
    }
    const auto wholeMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now() - began)
                             .count();
    // The middle 80 percent of a whole run: 20 s gives kill points from 2 s to 18 s, clear of the
    // program's start and of its normal end.
    std::uniform_int_distribution<long> killAfter(wholeMs / 10, wholeMs * 9 / 10);

    int failures = 0;
    double slowest = 0;
    for (int cycle = 0; cycle < cycles; ++cycle) {
        const pid_t host = StartRun(folder / "transfer.pbt", folder / "killed.out");
        if (host < 0)
            return false;
        usleep(static_cast<useconds_t>(killAfter(random) * 1000));
        // SIGKILL cannot be caught, so the host gets no chance to end the transfer or release
        // anything itself.
        kill(host, SIGKILL);
        // Waiting makes sure that the killed process is gone and its hold on the port with it
        // before the next one starts. Its status is of no interest.
        WaitExit(host);
        began = std::chrono::steady_clock::now();
        const pid_t next = StartRun(folder / "start.pbt", folder / "start.out");
        // A start that could not even be spawned gets -1 and so counts as a failure.
        const int status = next < 0 ? -1 : WaitExit(next);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        slowest = std::max(slowest, seconds);
        if (status != 0) {
            ++failures;
            std::fprintf(stderr, "soak: cycle %d: the start after the kill ended with %d:\n", cycle,
                         status);
            // Printed at once, because the next cycle sends its output to the same file.
            std::ifstream in(folder / "start.out");
            for (std::string line; std::getline(in, line);)
                std::fprintf(stderr, "  %s\n", line.c_str());
        }
    }
    server.Stop();
    server.Join();
    std::printf("soak_restart_cycles: %d\n", cycles);
    std::printf("soak_restart_failures: %d (goal 0)\n", failures);
    std::printf("soak_restart_seconds_max: %.2f (goal <= %.0f)\n", slowest, kRestartGoalSeconds);
    std::filesystem::remove_all(folder);
    // One slow start is enough to fail the run, even if every start ended well.
    return failures == 0 && slowest <= kRestartGoalSeconds;
}

} // namespace

int main(int argc, char** argv) {
    const int exchanges = argc > 1 ? std::atoi(argv[1]) : 10000;
    const std::uint32_t seed = argc > 2 ? static_cast<std::uint32_t>(std::atol(argv[2])) : 17;
    const int cycles = argc > 3 ? std::atoi(argv[3]) : 100;
    {
        // The inner block ends the soak's box, port and test clock before the restart cycles set
        // up their own server and point QTX_COM1 at it.
        CSoak soak(seed);
        if (!soak.Start())
            return 1;
        soak.Run(exchanges);
    }
    // The exit code follows the restart cycles; the soak counters are only printed.
    return RunRestartCycles(cycles, seed) ? 0 : 1;
}
