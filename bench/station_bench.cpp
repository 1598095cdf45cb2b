// A production station of 8 and then 32 paced emulators at 115200 bit/s under one qtxrun:
// wall time over wire time, host CPU and memory per box, the emulators' own CPU.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "benchprocess.h"

namespace {

namespace fs = std::filesystem;

// usage and status mean nothing until Wait has collected the process.
struct Process {
    pid_t pid = -1;
    rusage usage{};
    int status = 0;
};

Process Spawn(const std::vector<std::string>& arguments, const fs::path& out) {
    Process process;
    process.pid = qtx::bench::SpawnWithOutput(arguments, out);
    if (process.pid < 0) {
        std::perror(arguments[0].c_str());
        std::exit(1);
    }
    return process;
}

void Wait(Process& process) {
    // The usage is that of this one child, so the CPU time of each emulator and of the host can be
    // told apart.
    process.status = qtx::bench::WaitChild(process.pid, &process.usage);
}

// The bytes of one piece of a wire record: names in <> count one byte each.
std::size_t PieceBytes(const std::string& text) {
    std::size_t bytes = 0;
    // "$04<CR>" counts 4: three characters and one name. The index jumps to the closing bracket
    // and the loop steps past it; a "<" with no ">" after it counts as an ordinary byte.
    for (std::size_t i = 0; i < text.size(); ++i, ++bytes)
        if (text[i] == '<' && text.find('>', i) != std::string::npos)
            i = text.find('>', i);
    return bytes;
}

// The wire time of every byte in a box's record (both directions, 11 bits a character at
// 8N2), following the Communication Set requests: answered at the old rate, then the new.
double WireSeconds(const fs::path& record) {
    static const std::map<char, double> kRates{{'1', 9600},  {'2', 19200},  {'3', 38400},
                                               {'4', 57600}, {'5', 115200}, {'6', 230400}};
    // A pending rate of 0 means that no speed change is waiting for its answer.
    double rate = 9600, pending = 0, seconds = 0;
    std::ifstream in(record);
    for (std::string line; std::getline(in, line);) {
        const std::size_t host = line.find(" > "), box = line.find(" < ");
        const bool fromHost = host != std::string::npos;
        if (!fromHost && box == std::string::npos)
            continue;
        // Lines with neither arrow were skipped above as they carry no bytes; the 3 passes over
        // the arrow and its two spaces.
        const std::string bytes = line.substr((fromHost ? host : box) + 3);
        // Charged before the rate can change below, so a request and its answer both count at the
        // old speed. Four bytes at 9600 take 44 / 9600 s, about 4.6 ms.
        seconds += double(PieceBytes(bytes)) * 11 / rate;
        // The speed code is the character at index 6, two places after "$0431": a '5' there means
        // 115200. A code not in the table falls back to 9600.
        if (fromHost && bytes.rfind("$0431", 0) == 0 && bytes.size() > 6)
            pending = kRates.count(bytes[6]) ? kRates.at(bytes[6]) : 9600;
        else if (!fromHost && pending != 0 && bytes.find("<CR>") != std::string::npos) {
            // The new rate holds only from the line after the one with the answer's <CR>; an
            // answer recorded in several pieces stays at the old rate up to its end.
            rate = pending;
            pending = 0;
        }
    }
    return seconds;
}

std::string HexFile() {
    // The fixed seed gives the same 4096 records of 16 bytes, 64 KiB in all, on every run, so the
    // figures of two runs can be compared.
    std::mt19937 random(7);
    std::string text;
    char line[64];
    for (unsigned record = 0; record < 4096; ++record) {
        // The checksum covers the length, both address bytes, the type (0 here) and the data.
        // Record 0x123 lies at 0x1230, so its sum starts at 0x10 + 0x12 + 0x30 = 0x52.
        unsigned sum = 16 + (record * 16 >> 8) + (record * 16 & 0xFF);
        int at = std::snprintf(line, sizeof line, ":10%04X00", record * 16);
        for (int i = 0; i < 16; ++i) {
            const unsigned byte = random() & 0xFF;
            sum += byte;
            at += std::snprintf(line + at, sizeof line - at, "%02X", byte);
        }
        // The checksum brings the record's bytes to 0 modulo 256. The outer mask is for a sum
        // whose low byte is already 0, where 0x100 would print as three digits.
        std::snprintf(line + at, sizeof line - at, "%02X\r\n", (0x100 - (sum & 0xFF)) & 0xFF);
        text += line;
    }
    return text + ":00000001FF\r\n";
}

struct Figures {
    double worst = 0;   // the slowest box's wall time over its wire time
    double hostCpu = 0; // per box wire second
    long peakRss = 0;   // KiB, the largest process of the station
    double simCpu = 0;  // per second of pacing
};

Figures Station(const fs::path& folder, std::size_t boxes) {
    const fs::path run = folder / ("station" + std::to_string(boxes));
    fs::create_directories(run);
    std::vector<Process> sims;
    std::string stationFile;
    for (std::size_t i = 0; i < boxes; ++i) {
        const std::string name = "box" + std::to_string(i + 1);
        sims.push_back(
            Spawn({QTXSIM_PATH, "--device", std::string(QTX_DATA_DIR) + "/sim/kx240m.sim", "--pace",
                   "--link", (run / name).string(), "--record", (run / (name + ".rec")).string(),
                   "--reset-time", "0", "--restart-delay", "0"},
                  run / (name + ".out")));
        // The name given here comes back in the events and in the log file's name, and it also
        // names the box's wire record, which is how the figures are matched below.
        stationFile += (run / name).string() + " " + name + "\n";
    }
    // The emulators run on their own, so each link is waited for, up to 500 * 10 ms = 5 s, before
    // the host is told to open it.
    for (std::size_t i = 0; i < boxes; ++i)
        for (int tries = 0; tries < 500 && !fs::exists(run / ("box" + std::to_string(i + 1)));
             ++tries)
            usleep(10000);
    std::ofstream(run / "station.txt") << stationFile;
    const fs::path events = run / "events.jsonl";
    const auto started = std::chrono::steady_clock::now();
    Process station =
        Spawn({QTXRUN_PATH, "--station", (run / "station.txt").string(), "--baud", "115200",
               "--log", (run / "{box}.log").string(), "--json", events.string(), "--record",
               (run / "records.jsonl").string(), "-q", (folder / "station.pbt").string()},
              run / "qtxrun.out");
    Wait(station);
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    double simCpu = 0;
    for (Process& sim : sims) {
        // The emulators run until they are told to stop. Waiting for each gives its CPU time and
        // means that its wire record is no longer being written when it is read below.
        kill(sim.pid, SIGTERM);
        Wait(sim);
        simCpu += qtx::bench::CpuSeconds(sim.usage);
    }
    // Checked only after the emulators have been stopped, so that a failed station leaves none of
    // them running.
    if (!WIFEXITED(station.status) || WEXITSTATUS(station.status) != 0) {
        std::ifstream out(run / "qtxrun.out");
        std::fprintf(stderr, "the station failed (%d):\n%s\n", station.status,
                     std::string(std::istreambuf_iterator<char>(out), {}).c_str());
        std::exit(1);
    }

    // every line that succeeds ends with the interpreter's fixed 250 ms pause
    std::map<std::string, double> boxWall, boxPauses;
    std::ifstream in(events);
    for (std::string line; std::getline(in, line);) {
        const nlohmann::json event = nlohmann::json::parse(line);
        if (event["event"] == "end")
            boxWall[event["box"]] = event["seconds"];
        if (event["event"] == "line" && event["ok"] == true &&
            event["text"].get<std::string>().find_first_not_of(" \t") != std::string::npos)
            boxPauses[event["box"]] += 0.25;
    }
    double worst = 0, worstWithoutPauses = 0, wire = 0;
    for (std::size_t i = 0; i < boxes; ++i) {
        const std::string name = "box" + std::to_string(i + 1);
        const double own = WireSeconds(run / (name + ".rec"));
        wire += own;
        // Each box is measured against its own wire time: 63 s for 60 s of bytes is 1.05. A box
        // without an end event makes at() throw, while one without pauses simply adds 0.
        worst = std::max(worst, boxWall.at(name) / own);
        worstWithoutPauses =
            std::max(worstWithoutPauses, (boxWall.at(name) - boxPauses[name]) / own);
    }
    // Dividing by the wire seconds of all boxes together makes stations of different size
    // comparable: 9.6 s of CPU for 32 boxes of 60 s each is 9.6 / 1920 = 0.005.
    const Figures figures{worst, qtx::bench::CpuSeconds(station.usage) / wire,
                          station.usage.ru_maxrss, simCpu / wire};
    std::printf("station_wall_seconds_%zu: %.2f (wire seconds of the slowest box %.2f)\n", boxes,
                wall, wall / worst);
    std::printf("station_worst_wall_over_wire_%zu: %.4f (goal <= 1.05)\n", boxes, worst);
    std::printf("  without the script's 250 ms pause after each line: %.4f\n", worstWithoutPauses);
    std::printf("  at %zu boxes: host_cpu_per_box_wire_second %.5f, peak_rss_kib %ld, "
                "sim_cpu_per_paced_box %.5f\n",
                boxes, figures.hostCpu, figures.peakRss, figures.simCpu);
    // Shows this station's figures before the next one starts, even when the output goes to a pipe
    // and is buffered.
    std::fflush(stdout);
    return figures;
}

} // namespace

int main() {
    char pattern[] = "/tmp/station_bench.XXXXXX";
    const fs::path folder = mkdtemp(pattern);
    fs::create_directories(folder / "config");
    std::ofstream(folder / "config" / "qtxstudio.ini")
        << "[DEFAULT]\nUnitNo=36\nDeviceNo=3\n[CommInfo]\nCommPort=1\nBaudRate=115200\n"
           "[Resume]\nDispInitDlg=0\n";
    std::ofstream(folder / "part.hex") << HexFile();
    // Four lines, so about 4 * 0.25 = 1 s of each box's wall time is the fixed pause. The range 0
    // to FFFF matches the 64 KiB of part.hex.
    std::ofstream(folder / "station.pbt")
        << "L, " << (folder / "part.hex").string() << ", 0\nB, 0, FFFF\nP, 0, FFFF\nV, 0, FFFF\n";
    // Set before the first station, since qtxrun and the emulators inherit the environment as it
    // is when they are spawned.
    setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
    setenv("QTX_PROGRAM_DIR", QTX_DATA_DIR, 1);
    Figures most;
    for (std::size_t boxes : {8u, 32u}) {
        const Figures figures = Station(folder, boxes);
        most.hostCpu = std::max(most.hostCpu, figures.hostCpu);
        most.peakRss = std::max(most.peakRss, figures.peakRss);
        most.simCpu = std::max(most.simCpu, figures.simCpu);
    }
    // the larger figure of the two stations
    std::printf("station_host_cpu_per_box_wire_second: %.5f (goal <= 0.005)\n", most.hostCpu);
    std::printf("station_peak_rss_kib_per_box: %ld (goal <= 20000)\n", most.peakRss);
    std::printf("sim_cpu_per_paced_box: %.5f (goal <= 0.02)\n", most.simCpu);
    // Reached only when both stations succeed; after a failed one the folder stays, with its logs
    // and records.
    fs::remove_all(folder);
    return 0;
}
