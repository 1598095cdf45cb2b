// The Download step of the firmware-update tool: a firmware file of 64 KiB of data, one
// write per line, into the emulated box pacing its line at 115200 bit/s, against the time
// the bytes sent and received need on such a line.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "firmtool/updatetool.h"
#include "sim/hexcodec.h"
#include "sim/simserver.h"
#include "support/tempdir.h"

namespace {

using Steady = std::chrono::steady_clock;

class CNoProgress : public qtx::CUpdateProgress {
public:
    void Begin() override {}
    void MoveBar(int) override {}
    void End() override {}
};

} // namespace

int main() {
    const std::vector<std::string> lines =
        qtx::sim::FormatRecords(0, 0xFFFF, true, [](std::uint32_t address) {
            return static_cast<std::uint8_t>(address * 7 + (address >> 8));
        });
    qtx::test::CTempDir folder;
    std::string file;
    std::size_t lineBytes = 0;
    for (const std::string& line : lines) {
        file += line + "\r\n";
        lineBytes += line.size() + 1; // one CR each on the wire
    }
    const std::filesystem::path path = folder.Write("QTX.HEX", file);

    qtx::sim::CBoxConfig config;
    config.model = qtx::sim::Model::qtxI;
    qtx::sim::CServerOptions options;
    options.pace = true;
    qtx::sim::CSimServer server(config, options);
    std::string error;
    if (!server.Open(error) || !server.Start()) {
        std::fprintf(stderr, "emulator: %s\n", error.c_str());
        return 1;
    }
    setenv("QTX_COM1", server.SlavePath().c_str(), 1);
    qtx::CSerialPort port;
    if (!qtx::OpenUpdatePort(port, 1)) {
        std::fprintf(stderr, "cannot open %s\n", server.SlavePath().c_str());
        return 1;
    }
    const std::vector<qtx::UpdateStep> steps = qtx::DefaultUpdateSteps();
    CNoProgress progress;
    if (qtx::RunUpdate(port, 115200, path, progress, {steps[1]}).failure != qtx::kUpdateSucceeded) {
        std::fprintf(stderr, "speed switch failed\n");
        return 1;
    }
    const qtx::UpdateStep& download = steps[3];
    const Steady::time_point start = Steady::now();
    if (qtx::RunUpdate(port, 115200, path, progress, {download}).failure != qtx::kUpdateSucceeded) {
        std::fprintf(stderr, "download failed\n");
        return 1;
    }
    const double wall = std::chrono::duration<double>(Steady::now() - start).count();
    const std::size_t bytes = qtx::StepFrame(download, 115200).size() + lineBytes +
                              2 * download.answerBytes; // the first and the final answer
    const double wire = bytes * (1 + 8 + 2) / 115200.0; // start, data, two stop bits
    std::printf("update_download_bytes: %zu\n", bytes);
    std::printf("update_download_wall_seconds: %.3f\n", wall);
    std::printf("update_download_wire_seconds: %.3f\n", wire);
    std::printf("update_download_wall_over_wire: %.4f\n", wall / wire);
    port.Close();
    server.Stop();
    server.Join();
    return 0;
}
