// qtxsim: the emulated programmer box on a pseudo-terminal.
#include "sim/options.h"

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <unistd.h>

using namespace qtx::sim;

namespace {

// Set in main before the handlers are installed, since OnSignal writes to it without a check.
int stopFd = -1;

// A signal handler may call only async-signal-safe functions. write is one, so the handler just
// sends a byte to the server's stop descriptor and the saving stays in main.
void OnSignal(int) {
    char byte = 's';
    [[maybe_unused]] ssize_t written = write(stopFd, &byte, 1);
}

// Hands the code back so that main can report and return in one statement: 2 for failures before
// the run, 1 for output that failed after it.
int Fail(const std::string& message, int code) {
    std::cerr << "qtxsim: " << message << "\n";
    return code;
}

// Makes link lead to the slave device. A path that exists belongs to someone else (another
// emulator's live link, a file) and is refused; only the dangling link of an emulator that
// died without removing it (its pseudo-terminal is gone) is replaced.
bool MakeLink(const std::filesystem::path& link, const std::string& target, std::string& error) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // The first attempt may find a stale link and remove it; the second then creates the new one.
    for (int attempt = 0; attempt < 2; ++attempt) {
        fs::create_symlink(target, link, ec);
        if (!ec)
            return true;
        if (ec != std::errc::file_exists)
            break;
        std::error_code ignored;
        // On anything but a symbolic link this fails and returns an empty path, which selects the
        // wording of the message below.
        const fs::path leadsTo = fs::read_symlink(link, ignored);
        // status follows the link, so a dangling /dev/pts/7 counts as stale, while one whose
        // number a new terminal has taken exists and is refused. The test of ignored must come
        // first, because status overwrites it.
        const bool staleEmulatorLink = !ignored && leadsTo.parent_path() == "/dev/pts" &&
                                       !fs::exists(fs::status(link, ignored));
        if (!staleEmulatorLink) {
            error = link.string() + " exists" +
                    (leadsTo.empty()
                         ? std::string(" and is not a symbolic link")
                         : " and leads to " + leadsTo.string() + " (another emulator's line?)") +
                    ": remove it or choose another path";
            return false;
        }
        fs::remove(link, ignored);
    }
    error = link.string() + ": " + ec.message();
    return false;
}

// Removes the link at exit only while it still leads to this emulator's line.
void RemoveOwnLink(const std::filesystem::path& link, const std::string& target) {
    // A failed read sets ec and leaves the path alone, as does a link that by now leads elsewhere.
    std::error_code ec;
    if (std::filesystem::read_symlink(link, ec) == target && !ec)
        std::filesystem::remove(link, ec);
}

} // namespace

int main(int argc, char** argv) {
    CProgramOptions options;
    std::string error;
    if (!ParseProgramOptions(std::vector<std::string>(argv + 1, argv + argc), options, error))
        return Fail(error + " (see --help)", 2);
    if (options.help) {
        std::cout << UsageText();
        return 0;
    }
    if (options.programVersion) {
        std::cout << "qtxsim " << QTX_VERSION << "\n";
        return 0;
    }
    // The descriptions must be in options.box before the server is built from it.
    for (const std::string& file : options.deviceFiles) {
        CDeviceDescription description;
        if (!LoadDeviceDescription(file, description, error))
            return Fail(error, 2);
        options.box.devices.push_back(description);
    }
    CSimServer server(options.box, options.server);
    if (!server.Open(error))
        return Fail(error, 2);

    std::vector<std::uint16_t> cells;
    if (options.loadFlash) {
        if (!ReadCellImage(options.loadFlash->path, cells, error))
            return Fail(error, 2);
        if (!server.Access([&](CSimBox& box) {
                return box.SetFlash(options.loadFlash->address.value_or(box.FlashStart()), cells);
            }))
            return Fail(options.loadFlash->path + ": does not fit below address 0x1000000", 2);
    }
    if (options.loadRam) {
        if (!ReadCellImage(options.loadRam->path, cells, error))
            return Fail(error, 2);
        if (!server.Access([&](CSimBox& box) {
                return box.SetRam(options.loadRam->address.value_or(0), cells);
            }))
            return Fail(options.loadRam->path + ": does not fit into the RAM", 2);
    }
    // The last start-up step that returns on failure, so the early returns above have no link to
    // remove.
    if (!options.link.empty() && !MakeLink(options.link, server.SlavePath(), error))
        return Fail(error, 2);

    stopFd = server.StopFd();
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    // A write to a closed pipe then returns an error instead of ending the process, which would
    // skip the saving and the link removal below.
    signal(SIGPIPE, SIG_IGN);

    std::printf("%s\n", server.SlavePath().c_str());
    // On a pipe stdout is block-buffered, so without the flush a program waiting for the path
    // would not see it.
    std::fflush(stdout);
    server.Access([&](CSimBox& box) {
        std::fprintf(stderr, "qtxsim: %s %s (%c firmware), unit %02X, device %02X\n",
                     box.BoxModel() == Model::qtx1M ? "QTX-1M" : "QTX-I", box.Version().c_str(),
                     box.Kind(), box.Unit(), box.Setting().device);
    });

    server.Run();

    // A failed save sets the exit code but stops nothing: the other image is still written and the
    // link still removed.
    int code = 0;
    server.Access([&](CSimBox& box) {
        if (!options.saveFlash.empty() &&
            !WriteCellImage(options.saveFlash, box.Flash(box.FlashStart(), box.FlashCount()),
                            error))
            code = Fail(error, 1);
        if (!options.saveRam.empty() &&
            !WriteCellImage(options.saveRam, box.Ram(0, box.RamSize()), error))
            code = Fail(error, 1);
    });
    if (!server.RecordError().empty())
        code =
            Fail(options.server.record + ": the record is incomplete: " + server.RecordError(), 1);
    if (!options.link.empty())
        RemoveOwnLink(options.link, server.SlavePath());
    return code;
}
