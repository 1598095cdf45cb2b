// Throughput of the HEX download: 1 MiB of data as Intel HEX into the emulated box on a
// pseudo-terminal, against a plain copy of the same bytes, in the same writes, through a
// pseudo-terminal of the same kind (best of three rounds each); then 64 KiB with the box pacing its
// line at 115200 bit/s, against the time the bytes need on such a line.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "device/programmer.h"
#include "sim/hexcodec.h"
#include "sim/simserver.h"
#include "support/ptypair.h"

namespace {

using Steady = std::chrono::steady_clock;

double SecondsSince(Steady::time_point start) {
    return std::chrono::duration<double>(Steady::now() - start).count();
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

    // Seconds from the Download request to the final answer; negative on failure.
    double Download(const std::vector<std::string>& lines) {
        Steady::time_point start = Steady::now();
        if (!programmer.DownloadStart(0, qtx::CProgrammer::kHexKindIntel) ||
            !programmer.DownloadLines(LinesOf(lines))) {
            std::fprintf(stderr, "download failed: result %06X\n", programmer.result);
            return -1;
        }
        return SecondsSince(start);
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
    // the best of a few rounds, alternating, so that a busy moment of the machine hits
    // neither side alone
    constexpr int kRounds = 3;
    double downloadSeconds = 1e9, copySeconds = 1e9;
    for (int round = 0; round < kRounds; ++round) {
        CBench bench(false);
        double seconds = bench.Start() ? bench.Download(big) : -1;
        if (seconds < 0)
            return 1;
        downloadSeconds = std::min(downloadSeconds, seconds);
        copySeconds = std::min(copySeconds, CopySeconds(big, bigBytes));
    }
    std::printf("download_bytes: %zu\n", bigBytes);
    std::printf("download_seconds: %.3f\n", downloadSeconds);
    std::printf("copy_seconds: %.3f\n", copySeconds);
    std::printf("download_vs_copy_ratio: %.3f\n", copySeconds / downloadSeconds);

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
    const double bitsPerByte = 1 + 8 + 2; // start, data, two stop bits
    double wireSeconds = pacedBytes * bitsPerByte / 115200.0;
    std::printf("paced_bytes: %zu\n", pacedBytes);
    std::printf("paced_wall_seconds: %.3f\n", pacedSeconds);
    std::printf("paced_wire_seconds: %.3f\n", wireSeconds);
    std::printf("paced_download_wall_over_wire: %.4f\n", pacedSeconds / wireSeconds);
    return 0;
}
