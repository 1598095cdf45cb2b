// Transfers against the emulated box pacing its line as a real one does (the emulator's
// --pace), every figure beside its goal: the upload's wall time over its wire time and the
// host's CPU per wire second, the download's host CPU per wire second through the
// document's own file path (DownloadHex with a HEX file), the time from a cancel to the
// first byte of Stop in the box's record at 9600 bit/s, and the CPU per box and wire second
// of a station: 32 qtxrun processes uploading from 32 paced qtxsim processes at once.
// Run it on the machine the figures are for, e.g. taskset -c 0,1 for two cores; arguments
// (upload, download, cancel, station) pick parts, all of them without.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <optional>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "benchprocess.h"
#include "devinfo/environment.h"
#include "devinfo/profilestore.h"
#include "document/document.h"
#include "sim/devicefile.h"
#include "sim/hexcodec.h"
#include "sim/simserver.h"
#include "support/scopedenv.h"
#include "support/scripteduserport.h"
#include "support/tempdir.h"

namespace {

using Steady = std::chrono::steady_clock;
using qtx::test::CScopedEnv;
using qtx::test::CTempDir;

constexpr double kBitsPerByte = 11; // start, eight data bits, two stop bits
constexpr std::uint32_t kFastBaud = 115200;
constexpr std::uint32_t kStartBaud = 9600;
constexpr std::size_t kFrameBytes = 8;   // "$" LL CC KK CR around a request's payload
constexpr std::size_t kAnswerBytes = 12; // "&" LL CC SSSS KK CR
constexpr std::uint32_t kUploadBytes = 32 * 1024;
constexpr std::uint32_t kDownloadBytes = 16 * 1024;
constexpr std::uint32_t kStationBoxes = 32;
constexpr std::uint32_t kStationUploadBytes = 16 * 1024;
constexpr int kCancelRounds = 5;

const std::string kDataDir = QTX_DATA_DIR;

double WireSeconds(std::size_t bytes, std::uint32_t baud) {
    return static_cast<double>(bytes) * kBitsPerByte / baud;
}

// CPU seconds, user and system, of the calling thread so far.
double ThreadCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return qtx::bench::CpuSeconds(usage);
}

double SecondsSince(Steady::time_point start) {
    return std::chrono::duration<double>(Steady::now() - start).count();
}

void Figure(const char* name, double value, double goal) {
    std::printf("%s: %.4f (goal <= %g)\n", name, value, goal);
}

// The wire bytes of an upload of count byte cells from index 0 in one RAM read: the
// request and its answer, an ACK and the bytes of each group, the final answer.
std::size_t UploadWireBytes(std::uint32_t count) {
    return kFrameBytes + 12 + kAnswerBytes + (count + 15) / 16 + count + kAnswerBytes;
}

// The wire bytes of a text upload that wrote this file: the request and its answer, an ACK
// before each line and before the SUB that ends them, the lines as the file keeps them, the
// final answer.
std::size_t TextUploadWireBytes(const std::string& file) {
    const auto lines = static_cast<std::size_t>(std::count(file.begin(), file.end(), '\n'));
    return kFrameBytes + 20 + kAnswerBytes + lines + 1 + file.size() + 1 + kAnswerBytes;
}

std::uint8_t Pattern(std::uint32_t address) {
    return static_cast<std::uint8_t>(address * 13 + (address >> 12));
}

// A HEX file of count bytes from address 0, CR LF line ends; lines receives its lines.
std::string HexFile(std::uint32_t count, std::vector<std::string>& lines) {
    lines = qtx::sim::FormatRecords(0, count - 1, true, Pattern);
    std::string text;
    for (const std::string& line : lines)
        text += line + "\r\n";
    return text;
}

// The wire bytes of a download of these lines: the request and its answer, each line with
// its two CRs, the final answer.
std::size_t DownloadWireBytes(const std::vector<std::string>& lines) {
    std::size_t bytes = kFrameBytes + 8 + kAnswerBytes + kAnswerBytes;
    for (const std::string& line : lines)
        bytes += line.size() + 2;
    return bytes;
}

qtx::sim::CBoxConfig KxBoxConfig() {
    qtx::sim::CBoxConfig config;
    config.resetSilenceMs = 0;
    config.restartDelayMs = 0;
    qtx::sim::CDeviceDescription description;
    std::string error;
    if (!qtx::sim::LoadDeviceDescription(kDataDir + "/sim/kx100.sim", description, error)) {
        std::fprintf(stderr, "device description: %s\n", error.c_str());
        std::exit(1);
    }
    config.devices.push_back(description);
    return config;
}

struct Measured {
    double wall = 0, cpu = 0;
};

// The median wall and CPU time of a few runs, since a busy moment of a shared machine can
// add to either.
template <class F> Measured Measure(F&& run) {
    constexpr int kRounds = 3;
    std::vector<double> walls, cpus;
    for (int round = 0; round < kRounds; ++round) {
        const double cpuStart = ThreadCpuSeconds();
        const Steady::time_point start = Steady::now();
        if (!run())
            std::exit(1);
        walls.push_back(SecondsSince(start));
        cpus.push_back(ThreadCpuSeconds() - cpuStart);
    }
    std::sort(walls.begin(), walls.end());
    std::sort(cpus.begin(), cpus.end());
    return {walls[kRounds / 2], cpus[kRounds / 2]};
}

// The user at the screen: a cancel at a given moment, nothing else.
class CBenchUser : public qtx::test::CScriptedUserPort {
public:
    bool CancelRequested() override { return cancelAt && Steady::now() >= *cancelAt; }
    std::optional<Steady::time_point> cancelAt;
};

// The document on a paced box of its own thread, the host on the calling thread.
class CPacedDocument {
public:
    explicit CPacedDocument(const CTempDir& dir)
        : dir(dir), server(KxBoxConfig(), {true, false, (dir / "box.rec").string()}) {}

    ~CPacedDocument() {
        doc.link.Close();
        server.Stop();
        server.Join();
    }

    bool Start() {
        std::string error;
        recordZero = Steady::now(); // the record's stamps count from its opening
        if (!server.Open(error) || !server.Start()) {
            std::fprintf(stderr, "emulator: %s\n", error.c_str());
            return false;
        }
        port1.emplace("QTX_COM1", server.SlavePath().c_str());
        if (!doc.OpenLine(1, kStartBaud, 8, 0, 2, 7000))
            return Failed("open");
        qtx::CMcuInfo& d = doc.device;
        d.startAddress = 0;
        d.endAddress = 0xFFFF;
        d.dataType = 2;
        d.showTime = 0;
        std::string version;
        if (!doc.link.SetDevice(doc.link.OwnSetting()) || !doc.GetVersion(version))
            return Failed("device");
        shipped = server.Access([](qtx::sim::CSimBox& box) { return box.Version(); });
        server.Access([](qtx::sim::CSimBox& box) {
            std::vector<std::uint16_t> cells(kUploadBytes);
            for (std::uint32_t i = 0; i < kUploadBytes; ++i)
                cells[i] = Pattern(i);
            return box.SetRam(0, cells);
        });
        return true;
    }

    // The box's firmware version, and the document's view of it; empty: as shipped.
    bool Firmware(const std::string& version) {
        server.Access([&](qtx::sim::CSimBox& box) {
            return box.SetVersion(version.empty() ? shipped : version);
        });
        std::string text;
        return doc.GetVersion(text) || Failed("version");
    }

    bool Speed(std::uint32_t baud) {
        return doc.CommunicationSet(1, baud, 8, 0, 2, 7000, false) || Failed("speed");
    }

    // The upload's RAM read by a host that does nothing but ask and read, on the line
    // directly: the wall time and CPU the emulator's turnaround and the pseudo-terminal
    // leave for any host, which is each group's wake, read and ACK write alone.
    std::optional<Measured> BareUpload(std::uint32_t count) {
        doc.link.Close();
        const int fd = open(server.SlavePath().c_str(), O_RDWR | O_NOCTTY);
        termios tio{};
        tcgetattr(fd, &tio);
        cfmakeraw(&tio);
        cfsetspeed(&tio, B115200);
        tcsetattr(fd, TCSANOW, &tio);
        auto readUntil = [fd](std::size_t bytes, char end) {
            char buffer[64];
            for (std::size_t got = 0; got < bytes;) {
                pollfd entry{fd, POLLIN, 0};
                poll(&entry, 1, 5000);
                const ssize_t n = read(fd, buffer, end ? 1 : std::min(sizeof buffer, bytes - got));
                if (n <= 0)
                    return false;
                got += static_cast<std::size_t>(n);
                if (end && buffer[0] == end)
                    return true;
            }
            return true;
        };
        char payload[16];
        std::snprintf(payload, sizeof payload, "%06X%06X", 0u, count);
        std::string request;
        qtx::CProgrammerLink::BuildFrame(qtx::kRequestStart, request, 0x93, payload);
        bool ok = true;
        const Measured measured = Measure([&] {
            ok = ok && write(fd, request.data(), request.size()) == ssize_t(request.size()) &&
                 readUntil(kAnswerBytes, '\r');
            for (std::uint32_t done = 0; ok && done < count; done += 16)
                ok = write(fd, "\x06", 1) == 1 && readUntil(std::min(16u, count - done), 0);
            ok = ok && readUntil(kAnswerBytes, '\r');
            return true;
        });
        close(fd);
        if (!ok || !doc.OpenLine(1, kFastBaud, 8, 0, 2, 7000))
            return std::nullopt;
        return measured;
    }

    bool Failed(const char* what) {
        std::fprintf(stderr, "%s failed: result %06X\n", what, doc.link.result);
        return false;
    }

    // When the box's record shows each Stop request, in order.
    std::vector<Steady::time_point> StopsReceived() const {
        std::vector<Steady::time_point> stops;
        std::ifstream record(dir / "box.rec");
        for (std::string piece; std::getline(record, piece);) {
            const std::size_t arrow = piece.find(" > ");
            if (arrow == std::string::npos || piece.find("$00827E", arrow) == std::string::npos)
                continue;
            const double ms = std::strtod(piece.c_str(), nullptr);
            stops.push_back(recordZero + std::chrono::microseconds(static_cast<long>(ms * 1000)));
        }
        return stops;
    }

    const CTempDir& dir;
    qtx::sim::CSimServer server;
    std::optional<CScopedEnv> port1;
    Steady::time_point recordZero;
    std::string shipped; // the box's own firmware version
    qtx::CWinQTXDoc doc;
};

// A transfer's figures: its wall time over its wire time, its host CPU per wire second.
void Report(const std::string& name, const Measured& measured, double wireSeconds, double cpuGoal) {
    std::printf("%s_wire_seconds: %.3f\n", name.c_str(), wireSeconds);
    std::printf("%s_wall_seconds: %.3f\n", name.c_str(), measured.wall);
    Figure((name + "_wall_over_wire").c_str(), measured.wall / wireSeconds, 1.05);
    Figure((name + "_host_cpu_per_wire_second").c_str(), measured.cpu / wireSeconds, cpuGoal);
}

// --- the station ------------------------------------------------------------------------

pid_t Spawn(const std::vector<std::string>& arguments,
            const std::vector<std::string>& variables = {}) {
    return qtx::bench::SpawnWithOutput(arguments, "/dev/null", variables);
}

// CPU seconds of each child, once it has ended with status 0; negative otherwise.
double WaitCpu(pid_t pid) {
    rusage usage{};
    const int status = pid < 0 ? -1 : qtx::bench::WaitChild(pid, &usage);
    if (status < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return qtx::bench::CpuSeconds(usage);
}

// The runners' CPU seconds, all boxes together, for one script run on every box at once.
double Station(const CTempDir& dir, const std::string& name, const std::string& scriptBody) {
    std::vector<pid_t> boxes, runs;
    for (std::uint32_t i = 0; i < kStationBoxes; ++i) {
        const std::string link = (dir / (name + std::to_string(i))).string();
        boxes.push_back(Spawn({QTXSIM_PATH, "--device", kDataDir + "/sim/kx100.sim", "--link", link,
                               "--pace", "--once", "--reset-time", "0", "--restart-delay", "0"}));
    }
    for (std::uint32_t i = 0; i < kStationBoxes; ++i) {
        const std::string link = (dir / (name + std::to_string(i))).string();
        for (int tries = 0; tries < 500 && access(link.c_str(), F_OK) != 0; ++tries)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::string body = scriptBody;
        for (std::size_t at; (at = body.find("%N")) != std::string::npos;)
            body.replace(at, 2, std::to_string(i));
        const std::string script = dir.Write(name + std::to_string(i) + ".pbt", body).string();
        runs.push_back(Spawn({QTXRUN_PATH, script}, {"QTX_COM1=" + link}));
    }
    double cpu = 0;
    for (pid_t run : runs) {
        const double seconds = WaitCpu(run);
        if (seconds < 0) {
            std::fprintf(stderr, "a station run failed (%s)\n", name.c_str());
            std::exit(1);
        }
        cpu += seconds;
    }
    for (pid_t box : boxes)
        waitpid(box, nullptr, 0);
    return cpu;
}

// A profile as qtxstudio leaves it: the KX-100 on COM1 at 115200 bit/s, no start dialog.
bool WriteStationProfile() {
    qtx::CEnvironment saved;
    saved.unitNo = 0x12;
    saved.deviceNo = 1;
    saved.commPort = 1;
    saved.baudRate = static_cast<int>(kFastBaud);
    qtx::CProfileStore& profile = qtx::CProfileStore::Instance();
    const bool written = profile.SaveEnvironment(saved, 0, 0) && profile.WriteShowDialogAtStart(0);
    qtx::CProfileStore::Release();
    return written;
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> parts(argv + 1, argv + argc);
    auto run = [&](const char* part) {
        return parts.empty() || std::find(parts.begin(), parts.end(), part) != parts.end();
    };
    CTempDir dir;
    std::filesystem::create_directory(dir / "config");
    CScopedEnv config("XDG_CONFIG_HOME", (dir / "config").c_str());
    CScopedEnv tmp("TMPDIR", dir.Path().c_str());
    CScopedEnv programs("QTX_PROGRAM_DIR", kDataDir.c_str());
    CBenchUser user;

    {
        CPacedDocument box(dir);
        if (!box.Start() || !box.Speed(kFastBaud))
            return 1;

        if (run("upload")) {
            const Measured upload = Measure([&] {
                return box.doc.UploadHex(dir / "up.hex", 0, kUploadBytes - 1, 0, 0, true, false) ||
                       box.Failed("upload");
            });
            std::printf("upload_bytes: %u\n", kUploadBytes);
            const double uploadWire = WireSeconds(UploadWireBytes(kUploadBytes), kFastBaud);
            Report("upload", upload, uploadWire, 0.01);
            const std::optional<Measured> bare = box.BareUpload(kUploadBytes);
            if (!bare)
                return 1;
            std::printf("upload_bare_host_wall_over_wire: %.4f (the line's floor: the emulator's "
                        "turnaround and the pseudo-terminal)\n",
                        bare->wall / uploadWire);
            std::printf("upload_bare_host_cpu_per_wire_second: %.4f (the line's floor: a wake, a "
                        "read and an ACK write per group)\n",
                        bare->cpu / uploadWire);
            std::printf("upload_wall_over_bare_host: %.4f (the host's own turnaround)\n",
                        upload.wall / bare->wall);

            // firmware below 4: the box formats the records and the host keeps its lines
            if (!box.Firmware("1.F8.00"))
                return 1;
            const Measured text = Measure([&] {
                return box.doc.UploadHex(dir / "text.hex", 0, kUploadBytes - 1, 0, 0, true,
                                         false) ||
                       box.Failed("text upload");
            });
            Report("text_upload", text,
                   WireSeconds(TextUploadWireBytes(dir.Read("text.hex")), kFastBaud), 0.01);
            if (!box.Firmware(""))
                return 1;
        }

        std::vector<std::string> lines;
        if (run("download")) {
            const std::filesystem::path hex = dir.Write("down.hex", HexFile(kDownloadBytes, lines));
            const Measured download = Measure(
                [&] { return box.doc.DownloadHex(hex, 0, true, false) || box.Failed("download"); });
            std::printf("download_bytes: %u\n", kDownloadBytes);
            Report("download", download, WireSeconds(DownloadWireBytes(lines), kFastBaud), 0.005);
        }
        if (run("cancel")) {

            // cancels at several points of a line, each a download of its own
            if (!box.Speed(kStartBaud))
                return 1;
            const std::filesystem::path cancelled =
                dir.Write("cancelled.hex", HexFile(200 * 16, lines));
            std::vector<Steady::time_point> cancels;
            for (int round = 0; round < kCancelRounds; ++round) {
                const Steady::time_point start = Steady::now();
                user.cancelAt = start + std::chrono::milliseconds(300 + 37 * round);
                if (!box.doc.DownloadHex(cancelled, 0, true, false) ||
                    box.doc.link.result != 0xFFFF00) {
                    std::fprintf(stderr, "the cancel did not end the download: result %06X\n",
                                 box.doc.link.result);
                    return 1;
                }
                cancels.push_back(*user.cancelAt);
                user.cancelAt.reset();
            }
            box.server.Stop();
            box.server.Join(); // the record is complete
            const std::vector<Steady::time_point> stops = box.StopsReceived();
            if (stops.size() != cancels.size()) {
                std::fprintf(stderr, "%zu Stops for %zu cancels\n", stops.size(), cancels.size());
                return 1;
            }
            double worst = 0;
            for (std::size_t i = 0; i < stops.size(); ++i)
                worst = std::max(
                    worst,
                    std::chrono::duration<double, std::milli>(stops[i] - cancels[i]).count());
            std::printf("cancel_rounds: %d\n", kCancelRounds);
            Figure("cancel_to_stop_ms_at_9600", worst, 250);
        }
    }
    if (!run("station"))
        return 0;

    if (!WriteStationProfile())
        return 1;
    const Steady::time_point stationStart = Steady::now();
    const std::string upload = "TIMEOFF\nH, " + (dir / "station%N.hex").string() + ", 0, 0, " + [] {
        char end[8];
        std::snprintf(end, sizeof end, "%X", kStationUploadBytes - 1);
        return std::string(end);
    }() + ", 0\n";
    const double uploading = Station(dir, "up", upload);
    const double stationWall = SecondsSince(stationStart);
    const double idle = Station(dir, "idle", "TIMEOFF\n"); // the start and the end alone
    const double perBox =
        (uploading - idle) /
        (kStationBoxes * WireSeconds(UploadWireBytes(kStationUploadBytes), kFastBaud));
    std::printf("station_boxes: %u\n", kStationBoxes);
    std::printf("station_upload_bytes: %u\n", kStationUploadBytes);
    std::printf("station_wall_seconds: %.3f\n", stationWall);
    std::printf("station_runner_cpu_seconds: %.3f (start and end alone: %.3f)\n", uploading, idle);
    Figure("station_host_cpu_per_box_wire_second", perBox, 0.01);
    return 0;
}
