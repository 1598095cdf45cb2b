// Throughput of the HEX download: 1 MiB of data as Intel HEX into the emulated box on a
// pseudo-terminal, against a plain copy of the same bytes, in the same writes, through a
// pseudo-terminal of the same kind (the median of seven alternating rounds, since the pty's
// own throughput varies from run to run), with the CPU time the host's thread spends on it
// against the time the bytes need on a 115200 bit/s line; then 64 KiB with the box pacing
// its line at 115200 bit/s, against the time the bytes need on such a line.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "programmer/programmer.h"
#include "sim/hexcodec.h"
#include "sim/simserver.h"
#include "support/ptypair.h"

namespace {

using Steady = std::chrono::steady_clock;

double SecondsSince(Steady::time_point start) {
    return std::chrono::duration<double>(Steady::now() - start).count();
}

// CPU seconds, user and system, that the calling thread has used so far.
double ThreadCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// start, eight data bits, two stop bits
constexpr double kBitsPerByte = 1 + 8 + 2;

double WireSecondsAt115200(std::size_t bytes) {
    return bytes * kBitsPerByte / 115200.0;
}

// The lines of an Intel HEX file holding count bytes from address 0.
std::vector<std::string> HexLines(std::uint32_t count) {
    return qtx::sim::FormatRecords(0, count - 1, true, [](std::uint32_t address) {
        return static_cast<std::uint8_t>(address * 13 + (address >> 12));
    });
}

std::size_t WireBytes(const std::vector<std::string>& lines) {
    std::size_t bytes = 0;
    for (const std::string& line : lines)
        bytes += line.size() + 2; // CR CR
    return bytes;
}

qtx::CProgrammer::CLineSource LinesOf(const std::vector<std::string>& lines) {
    return [&lines, next = std::size_t{0}](std::string& line) mutable {
        if (next == lines.size())
            return false;
        line = lines[next++];
        return true;
    };
}

// A box on its own pty thread and a host programmer connected to it at 9600 bit/s.
struct CBench {
    explicit CBench(bool pace)
        : server(Config(), qtx::sim::CServerOptions{pace, false, {}}), programmer(record) {}

    static qtx::sim::CBoxConfig Config() {
        qtx::sim::CBoxConfig config;
        config.model = qtx::sim::Model::qtx1M; // RAM for 1 MiB of bytes
        return config;
    }

    bool Start() {
        std::string error;
        if (!server.Open(error) || !server.Start()) {
            std::fprintf(stderr, "emulator: %s\n", error.c_str());
            return false;
        }
        setenv("QTX_COM1", server.SlavePath().c_str(), 1);
        record.dataType = 2;
        if (!programmer.Connect(1, {}, 7000)) {
            std::fprintf(stderr, "cannot open %s\n", server.SlavePath().c_str());
            return false;
        }
        return true;
    }

    // Seconds from the Download request to the final answer; negative on failure. The
    // host runs on the calling thread, the box on its own: cpuSeconds is the host's alone.
    double Download(const std::vector<std::string>& lines, double* cpuSeconds = nullptr) {
        const double cpuStart = ThreadCpuSeconds();
        Steady::time_point start = Steady::now();
        if (!programmer.DownloadStart(0, qtx::CProgrammer::kHexKindIntel) ||
            !programmer.DownloadLines(LinesOf(lines))) {
            std::fprintf(stderr, "download failed: result %06X\n", programmer.result);
            return -1;
        }
        const double seconds = SecondsSince(start);
        if (cpuSeconds)
            *cpuSeconds = ThreadCpuSeconds() - cpuStart;
        return seconds;
    }

    ~CBench() {
        programmer.Close();
        server.Stop();
        server.Join();
    }

    qtx::sim::CSimServer server;
    qtx::CMcuInfo record;
    qtx::CProgrammer programmer;
};

// The same writes as the download makes, one per line with its two CRs, drained on the
// far side by a plain reader.
double CopySeconds(const std::vector<std::string>& lines, std::size_t total) {
    qtx::test::CPtyPair pty;
    std::thread reader([&] {
        std::vector<char> buffer(1 << 16);
        for (std::size_t got = 0; got < total;) {
            ssize_t n = read(pty.masterFd, buffer.data(), buffer.size());
            if (n <= 0)
                return;
            got += static_cast<std::size_t>(n);
        }
    });
    Steady::time_point start = Steady::now();
    std::string wire;
    for (const std::string& line : lines) {
        wire.assign(line);
        wire += "\r\r";
        for (std::size_t done = 0; done < wire.size();) {
            ssize_t n = write(pty.slaveFd, wire.data() + done, wire.size() - done);
            if (n <= 0) {
                std::fprintf(stderr, "copy write failed\n");
                std::exit(1);
            }
            done += static_cast<std::size_t>(n);
        }
    }
    reader.join();
    return SecondsSince(start);
}

} // namespace

int main() {
    const std::vector<std::string> big = HexLines(1u << 20);
    const std::size_t bigBytes = WireBytes(big);
    // alternating, so that a busy moment of the machine hits neither side alone
    constexpr int kRounds = 7;
    std::vector<double> downloadSeconds, copySeconds, ratios, cpuSeconds;
    for (int round = 0; round < kRounds; ++round) {
        CBench bench(false);
        double cpu = 0;
        double seconds = bench.Start() ? bench.Download(big, &cpu) : -1;
        if (seconds < 0)
            return 1;
        double copy = CopySeconds(big, bigBytes);
        downloadSeconds.push_back(seconds);
        copySeconds.push_back(copy);
        ratios.push_back(copy / seconds);
        cpuSeconds.push_back(cpu);
    }
    const double hostCpu = Median(cpuSeconds);
    std::printf("download_bytes: %zu\n", bigBytes);
    std::printf("download_rounds: %d\n", kRounds);
    std::printf("download_seconds: %.3f\n", Median(downloadSeconds));
    std::printf("copy_seconds: %.3f\n", Median(copySeconds));
    std::printf("download_vs_copy_ratio: %.3f\n", Median(ratios));
    std::printf("download_vs_copy_ratio_min: %.3f\n",
                *std::min_element(ratios.begin(), ratios.end()));
    std::printf("download_vs_copy_ratio_max: %.3f\n",
                *std::max_element(ratios.begin(), ratios.end()));
    std::printf("download_host_cpu_seconds: %.4f\n", hostCpu);
    std::printf("download_host_cpu_per_wire_second: %.5f\n",
                hostCpu / WireSecondsAt115200(bigBytes));

    const std::vector<std::string> paced = HexLines(1u << 16);
    CBench bench(true);
    if (!bench.Start())
        return 1;
    if (!bench.programmer.ChangeSpeed(1, 115200, 8, 0, 2, 7000)) {
        std::fprintf(stderr, "speed change failed: result %06X\n", bench.programmer.result);
        return 1;
    }
    std::string request;
    qtx::CProgrammerLink::BuildFrame(qtx::kRequestStart, request, qtx::kCommandDownload,
                                     "00000000");
    const std::size_t answerBytes = 12; // "&" LL CC SSSS KK CR, twice
    const std::size_t pacedBytes = request.size() + WireBytes(paced) + 2 * answerBytes;
    double pacedSeconds = bench.Download(paced);
    if (pacedSeconds < 0)
        return 1;
    double wireSeconds = WireSecondsAt115200(pacedBytes);
    std::printf("paced_bytes: %zu\n", pacedBytes);
    std::printf("paced_wall_seconds: %.3f\n", pacedSeconds);
    std::printf("paced_wire_seconds: %.3f\n", wireSeconds);
    std::printf("paced_download_wall_over_wire: %.4f\n", pacedSeconds / wireSeconds);
    return 0;
}
