// CPU cost of waiting for an answer that does not come: the timed read on a silent
// pseudo-terminal, 2000 ms time-out. Waiting should cost next to nothing.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>

#include "benchprocess.h"
#include "link/programmerlink.h"
#include "support/ptypair.h"

namespace {

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return qtx::bench::CpuSeconds(usage);
}

} // namespace

int main() {
    qtx::test::CPtyPair pty;
    setenv("QTX_COM1", pty.slavePath.c_str(), 1);
    qtx::CProgrammerLink link;
    if (!link.Connect(1, {}, 2000)) {
        std::fprintf(stderr, "cannot open %s: error %d\n", link.DevicePath().c_str(),
                     link.LastError());
        return 1;
    }
    double cpuBefore = CpuSeconds();
    auto wallBefore = std::chrono::steady_clock::now();
    char byte = 0;
    bool got = link.Read(&byte, 1);
    double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
    double cpu = CpuSeconds() - cpuBefore;
    if (got || link.result != qtx::kResultTimeout) {
        std::fprintf(stderr, "expected a time-out, got result %06X\n", link.result);
        return 1;
    }
    std::printf("timed_read_wall_seconds: %.3f\n", wall);
    std::printf("timed_read_cpu_fraction: %.6f\n", cpu / wall);
    return 0;
}
