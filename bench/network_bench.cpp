// A box on a serial device server: the 64 KiB download at 115200 bit/s to an emulator that
// paces its line, once through ser2net on the loopback (rfc2217://) and once to a twin on a
// local pseudo-terminal, alternating, against the time the bytes need on such a line.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "programmer/programmer.h"
#include "sim/hexcodec.h"
#include "sim/simserver.h"
#include "support/ser2net.h"

namespace {

using Steady = std::chrono::steady_clock;

constexpr double kBitsPerByte = 1 + 8 + 2; // start, eight data bits, two stop bits

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

std::vector<std::string> HexLines(std::uint32_t count) {
    return qtx::sim::FormatRecords(0, count - 1, true, [](std::uint32_t address) {
        return static_cast<std::uint8_t>(address * 13 + (address >> 12));
    });
}

// Seconds of the download on the port named name, from the Download request to the final
// answer, with the box at 115200 bit/s before and back at 9600 after; negative on failure.
double Download(const std::string& name, const std::vector<std::string>& lines) {
    setenv("QTX_COM1", name.c_str(), 1);
    qtx::CMcuInfo record;
    record.dataType = 2;
    qtx::CProgrammer programmer(record);
    if (!programmer.Connect(1, {}, 7000)) {
        std::fprintf(stderr, "cannot open %s: %s\n", name.c_str(),
                     programmer.FailureReason().c_str());
        return -1;
    }
    if (!programmer.ChangeSpeed(1, 115200, 8, 0, 2, 7000)) {
        std::fprintf(stderr, "speed change failed: result %06X\n", programmer.result);
        return -1;
    }
    std::size_t next = 0;
    const Steady::time_point start = Steady::now();
    const bool done = programmer.DownloadStart(0, qtx::CProgrammer::kHexKindIntel) &&
                      programmer.DownloadLines([&](std::string& line) {
                          if (next == lines.size())
                              return false;
                          line = lines[next++];
                          return true;
                      });
    const double seconds = std::chrono::duration<double>(Steady::now() - start).count();
    if (!done)
        std::fprintf(stderr, "download failed on %s: result %06X\n", name.c_str(),
                     programmer.result);
    programmer.ChangeSpeed(1, 9600, 8, 0, 2, 7000);
    programmer.Close();
    return done ? seconds : -1;
}

} // namespace

int main() {
    if (!qtx::test::Ser2NetInstalled()) {
        std::fprintf(stderr, "ser2net is not installed (tools/packages installs it)\n");
        return 1;
    }
    qtx::sim::CBoxConfig config;
    config.model = qtx::sim::Model::qtx1M;
    // one box each: a pty that ser2net has just let go of may still be read by it
    qtx::sim::CSimServer remoteBox(config, qtx::sim::CServerOptions{true, false, {}});
    qtx::sim::CSimServer box(config, qtx::sim::CServerOptions{true, false, {}});
    std::string error;
    for (qtx::sim::CSimServer* each : {&remoteBox, &box})
        if (!each->Open(error) || !each->Start()) {
            std::fprintf(stderr, "emulator: %s\n", error.c_str());
            return 1;
        }
    qtx::test::CSer2Net server(remoteBox.SlavePath());
    if (!server.Start(error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    const std::vector<std::string> lines = HexLines(1u << 16);
    std::string request;
    qtx::CProgrammerLink::BuildFrame(qtx::kRequestStart, request, qtx::kCommandDownload,
                                     "00000000");
    std::size_t bytes = request.size() + 2 * 12; // the request and the answers, "&" to CR
    for (const std::string& line : lines)
        bytes += line.size() + 2;
    const double wireSeconds = bytes * kBitsPerByte / 115200.0;

    constexpr int kRounds = 3;
    std::vector<double> network, local;
    for (int round = 0; round < kRounds; ++round) {
        const double overWire = Download(server.PortName(), lines);
        const double onPty = Download(box.SlavePath(), lines);
        if (overWire < 0 || onPty < 0)
            return 1;
        network.push_back(overWire);
        local.push_back(onPty);
    }
    const double networkSeconds = Median(network);
    const double localSeconds = Median(local);
    std::printf("network_download_bytes: %zu\n", bytes);
    std::printf("network_download_wire_seconds: %.3f\n", wireSeconds);
    std::printf("network_download_wall_seconds: %.3f\n", networkSeconds);
    std::printf("local_download_wall_seconds: %.3f\n", localSeconds);
    std::printf("network_download_wall_over_wire: %.4f (goal <= 1.05)\n",
                networkSeconds / wireSeconds);
    std::printf("network_over_local: %.4f (goal <= 1.03)\n", networkSeconds / localSeconds);
    server.Stop();
    for (qtx::sim::CSimServer* each : {&remoteBox, &box}) {
        each->Stop();
        each->Join();
    }
    return 0;
}
