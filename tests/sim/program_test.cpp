// Tests of qtxsim as a program, its options and its server.
#include "simclient.h"
#include "support/tempdir.h"

#include "sim/options.h"

#include <csignal>
#include <filesystem>
#include <set>
#include <spawn.h>
#include <sstream>
#include <sys/ioctl.h>
#include <sys/wait.h>

extern char** environ;

namespace qtx::test {
namespace {

// qtxsim as a child process with its stdout on a pipe.
class CSimProcess {
public:
    explicit CSimProcess(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), QTXSIM_PATH);
        // These pointers refer into `arguments`, so that vector must not change again before the
        // spawn.
        std::vector<char*> argv;
        for (std::string& a : arguments)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        int out[2];
        EXPECT_EQ(pipe(out), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        EXPECT_EQ(posix_spawn(&pid, QTXSIM_PATH, &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        // If the parent kept this write end, its reads would never see end of file and ReadAll
        // would run into its time-out after the child had ended.
        close(out[1]);
        stdoutFd = out[0];
    }
    ~CSimProcess() {
        // Wait sets pid to -1 once it has reaped the child, so a process number that may have been
        // reused is not killed here.
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        close(stdoutFd);
    }
    // Reads byte by byte, so output after the newline stays in the pipe. The time-out applies to
    // each byte; on time-out or end of file the part read so far is returned, possibly empty.
    std::string ReadLine(int ms = 2000) {
        std::string line;
        char c = 0;
        pollfd p{stdoutFd, POLLIN, 0};
        while (poll(&p, 1, ms) == 1 && read(stdoutFd, &c, 1) == 1 && c != '\n')
            line += c;
        return line;
    }
    std::string ReadAll(int ms = 2000) {
        std::string all;
        char buffer[512];
        pollfd p{stdoutFd, POLLIN, 0};
        // `got` starts at 1 just to enter the loop; end of file, a read error or `ms` without
        // output ends it.
        for (ssize_t got = 1; got > 0 && poll(&p, 1, ms) == 1;)
            if ((got = read(stdoutFd, buffer, sizeof buffer)) > 0)
                all.append(buffer, std::size_t(got));
        return all;
    }
    // Exit code, or -1 when the process is still running after `ms`.
    int Wait(int ms = 3000) {
        // Probes without blocking, the first time at once: Wait(30) probes at 0, 10, 20 and 30 ms.
        for (int waited = 0; waited <= ms; waited += 10) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                // Death by a signal gives 128, so it cannot pass for a normal exit with 0 or 2.
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
            }
            // A poll on no descriptors is a plain 10 ms sleep.
            pollfd none{-1, 0, 0};
            poll(&none, 0, 10);
        }
        return -1;
    }
    pid_t pid = -1;
    int stdoutFd = -1;
};

TEST(SimProgram, HelpAndBadOptions) {
    CSimProcess help({"--help"});
    std::string text = help.ReadAll();
    EXPECT_NE(text.find("--hang-up-after N"), std::string::npos) << text;
    EXPECT_NE(text.find("--device FILE"), std::string::npos);
    EXPECT_EQ(help.Wait(), 0);
    // Each list must end the program with 2 before it serves; one that was accepted would keep it
    // running, and Wait would return -1.
    for (std::vector<std::string> bad : {std::vector<std::string>{"--bogus"},
                                         {"--unit"},
                                         {"--status", "14"},
                                         {"--kind", "X"},
                                         {"--model", "QTX-1M", "--version", "4.28.10"},
                                         {"--device", "/nonexistent/file"},
                                         {"--record", "/nonexistent/folder/record.txt"}}) {
        CSimProcess p(bad);
        EXPECT_EQ(p.Wait(), 2) << bad[0];
    }
}

TEST(SimProgram, ServesOnTheLinkLoadsAndSavesImagesAndEndsWhenTheHostHangsUp) {
    CTempDir dir;
    dir.Write("unit24.sim", "unit=0x24\ndevice=1\nstart=0\nend=0x1FFF\n");
    // The explicit length keeps the zero bytes, where a plain literal would end. A cell is two
    // bytes, low byte first: 11 00 22 00 gives 0x11 and 0x22.
    dir.Write("flash.bin", std::string("\x11\x00\x22\x00", 4));
    dir.Write("ram.bin", std::string("\x0F\x00\xF0\x00", 4));
    std::string link = (dir / "com1").string();
    // ram.bin is both loaded and saved: it starts as two cells and is replaced at exit by the
    // whole RAM.
    CSimProcess p({"--device", (dir / "unit24.sim").string(), "--link", link, "--once",
                   "--load-flash", (dir / "flash.bin").string() + "@0x100", "--load-ram",
                   (dir / "ram.bin").string() + "@0x200", "--save-ram", (dir / "ram.bin").string(),
                   "--save-flash", (dir / "saved.bin").string()});
    std::string path = p.ReadLine();
    ASSERT_EQ(path.rfind("/dev/pts/", 0), 0u) << path;
    EXPECT_EQ(std::filesystem::read_symlink(link).string(), path);
    {
        CSimClient client(link);
        CAnswer status = client.Exchange(0x81);
        // An answer is "&", two digits of length, two of command and four of status, so its
        // payload starts at offset 9.
        EXPECT_EQ(status.Field(9, 2), 0x24u);
        // 0x33 is the sum of the flash cells 0x11 and 0x22; the command also leaves them in RAM,
        // as the saved ram.bin shows.
        EXPECT_EQ(client.Exchange(0x11, Join("000100", "000101", "00")).Field(9, 4), 0x33u);
        // Writes the RAM cells 0x0F and 0xF0 to flash at 0x200, where saved.bin must show them.
        EXPECT_EQ(client.Exchange(0x14, Join("000200", "000201", "00")).status, 0);
        // A result of -1 leaves pid set, so the same process can be waited for again after the
        // client has closed.
        EXPECT_EQ(p.Wait(30), -1) << "still serving while the host holds the line";
    }
    EXPECT_EQ(p.Wait(), 0);
    // symlink_status looks at the link itself; exists(link) would follow it and miss a leftover
    // link whose port is gone.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)));
    // the images saved at exit, with the cells at 0x100 and 0x200 that the session touched
    struct {
        const char* file;
        std::size_t cells;
        // The third value of each triple is a cell that nothing wrote: 0xFFFF in RAM, 0xFF in
        // flash.
        std::vector<std::uint16_t> at100, at200;
    } const saved[] = {{"ram.bin", 0x80000, {0x11, 0x22, 0xFFFF}, {0x0F, 0xF0, 0xFFFF}},
                       {"saved.bin", 0x2000, {0x11, 0x22, 0xFF}, {0x0F, 0xF0, 0xFF}}};
    for (const auto& image : saved) {
        SCOPED_TRACE(image.file);
        std::vector<std::uint16_t> cells;
        std::string error;
        ASSERT_TRUE(sim::ReadCellImage((dir / image.file).string(), cells, error)) << error;
        // The ranges below reach up to 0x103, so a short image has to stop the test here.
        ASSERT_EQ(cells.size(), image.cells);
        EXPECT_EQ(std::vector<std::uint16_t>(cells.begin() + 0x100, cells.begin() + 0x103),
                  image.at100);
        EXPECT_EQ(std::vector<std::uint16_t>(cells.begin() + 0x200, cells.begin() + 0x203),
                  image.at200);
    }
}

// Each run appends what went over its line; the file is complete when the host is done.
TEST(SimProgram, RecordAppendsTheLineOfEachRun) {
    CTempDir dir;
    std::string record = (dir / "box.txt").string();
    for (const char* request : {"$00837D\r", "$00817F\r"}) {
        CSimProcess p({"--record", record, "--once"});
        std::string path = p.ReadLine();
        ASSERT_FALSE(path.empty());
        {
            // Leaving the block closes the client and so ends the run; the Wait after it keeps the
            // next run, and the reading, from starting too early.
            CSimClient client(path);
            client.Send(request);
            EXPECT_TRUE(client.ReadAnswer().checksumOk);
        }
        EXPECT_EQ(p.Wait(), 0);
    }
    std::vector<std::string> lines;
    std::istringstream in(dir.Read("box.txt"));
    // Cuts the time stamp, which differs between runs, at the first space.
    for (std::string line; std::getline(in, line);)
        lines.push_back(line.substr(line.find(' ') + 1));
    EXPECT_EQ(lines,
              (std::vector<std::string>{"> $00837D<CR>", "< &058300000428103C<CR>", "> $00817F<CR>",
                                        "< &0E8100001200000000FFFF00000001025E<CR>"}));
}

TEST(SimProgram, FlashImageBeyondTheAddressSpaceIsRefused) {
    CTempDir dir;
    dir.Write("flash.bin", std::string(4, '\0'));
    // The image is two cells. From 0xFFFFFF the second would fall on 0x1000000, past the 24-bit
    // space; from 0xFFFFFFFF a 32-bit end address would wrap to a small number and look valid.
    for (const char* at : {"@0xFFFFFF", "@0x1000000", "@0xFFFFFFFF"}) {
        CSimProcess p({"--load-flash", (dir / "flash.bin").string() + at});
        EXPECT_EQ(p.Wait(), 2) << at;
    }
    sim::CSimBox box(sim::CBoxConfig{});
    EXPECT_FALSE(box.SetFlash(0xFFFFFF, {1, 2}));
    EXPECT_TRUE(box.SetFlash(0xFFFFFE, {1, 2}));
    EXPECT_EQ(box.Flash(0xFFFFFE, 2), (std::vector<std::uint16_t>{1, 2}));
}

TEST(SimProgram, TermEndsCleanlyAndRemovesTheLink) {
    CTempDir dir;
    std::string link = (dir / "com1").string();
    CSimProcess p({"--link", link});
    // The printed path shows that the program is up, so the signal does not hit it while it is
    // starting.
    EXPECT_FALSE(p.ReadLine().empty());
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    kill(p.pid, SIGTERM);
    // 0 instead of 128 shows that the program handled SIGTERM and was not killed by it.
    EXPECT_EQ(p.Wait(), 0);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)));
}

TEST(SimProgram, RefusesToReplaceAFileWithTheLink) {
    CTempDir dir;
    dir.Write("com1", "keep me");
    CSimProcess p({"--link", (dir / "com1").string()});
    EXPECT_EQ(p.Wait(), 2);
    EXPECT_EQ(dir.Read("com1"), "keep me");
}

// A second emulator on the same link path must neither take the first's line over nor
// leave the first removing a link that is not its own.
TEST(SimProgram, TheLinkIsOnlyEverTheEmulatorsOwn) {
    namespace fs = std::filesystem;
    CTempDir dir;
    const fs::path link = dir / "com1";
    CSimProcess first({"--link", link.string()});
    const std::string firstLine = first.ReadLine();
    ASSERT_EQ(fs::read_symlink(link), firstLine);

    CSimProcess second({"--link", link.string()});
    EXPECT_EQ(second.Wait(), 2);
    EXPECT_EQ(fs::read_symlink(link), firstLine) << "the live link was taken over";

    // Someone else's link at the path by the time the first ends stays where it is.
    fs::remove(link);
    fs::create_symlink(dir / "elsewhere", link);
    kill(first.pid, SIGTERM);
    EXPECT_EQ(first.Wait(), 0);
    EXPECT_EQ(fs::read_symlink(link), dir / "elsewhere");

    // The dangling link of an emulator that died without removing it is replaced.
    fs::remove(link);
    fs::create_symlink("/dev/pts/999999", link);
    CSimProcess third({"--link", link.string()});
    const std::string thirdLine = third.ReadLine();
    EXPECT_FALSE(thirdLine.empty());
    EXPECT_EQ(fs::read_symlink(link), thirdLine);
    kill(third.pid, SIGTERM);
    EXPECT_EQ(third.Wait(), 0);
    EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
}

TEST(SimProgram, ProgramVersionIsTheProgramsAndVersionStaysTheFirmwares) {
    for (const char* option : {"--program-version", "-V"}) {
        CSimProcess p({option});
        EXPECT_EQ(p.ReadAll(), std::string("qtxsim ") + QTX_VERSION + "\n") << option;
        EXPECT_EQ(p.Wait(), 0);
    }
    sim::CProgramOptions options;
    std::string error;
    ASSERT_TRUE(sim::ParseProgramOptions({"--version", "4.A8.10"}, options, error)) << error;
    EXPECT_EQ(options.box.version, "4.A8.10");
    EXPECT_FALSE(options.programVersion);
}

TEST(SimOptions, CellImagesThatCannotBeLoadedSayWhy) {
    CTempDir dir;
    dir.Write("odd.bin", "abc");
    std::vector<std::uint16_t> cells;
    std::string error;
    EXPECT_FALSE(sim::ReadCellImage((dir / "none.bin").string(), cells, error));
    EXPECT_NE(error.find(": cannot be opened"), std::string::npos) << error;
    EXPECT_FALSE(sim::ReadCellImage((dir / "odd.bin").string(), cells, error));
    EXPECT_NE(error.find(": odd number of bytes"), std::string::npos) << error;
}

// Every option the parser takes is explained by --help, and --help explains no other.
TEST(SimOptions, HelpNamesEveryOptionTheParserTakes) {
    // clang-format off
    const std::vector<std::vector<std::string>> accepted = {
        {"--model", "QTX-1M"}, {"--version", "4.A8.10"}, {"--kind", "S"}, {"--unit", "0x12"},
        {"--ram-size", "0x1000"}, {"--baud", "115200"}, {"--device", "kx.sim"}, {"--link", "com1"}, {"--once"},
        {"--pace"}, {"--reset-time", "5"}, {"--restart-delay", "5"},
        {"--load-flash", "f.bin@0x10"}, {"--load-ram", "r.bin"}, {"--save-flash", "f.bin"},
        {"--save-ram", "r.bin"}, {"--record", "line.txt"}, {"--drop-every", "7"}, {"--corrupt-checksum", "81"},
        {"--delay", "81:10"}, {"--mute", "81"}, {"--status", "81:0005"},
        {"--hang-up-after", "9"}, {"--program-version"}, {"--help"}};
    // clang-format on
    const std::string help = sim::UsageText();
    std::set<std::string> named;
    for (std::size_t at = help.find("--"); at != std::string::npos; at = help.find("--", at + 2))
        named.insert(help.substr(at, help.find_first_of(" \n,)", at) - at));
    std::set<std::string> parsed;
    for (const std::vector<std::string>& option : accepted) {
        SCOPED_TRACE(option[0]);
        sim::CProgramOptions options;
        std::string error;
        EXPECT_TRUE(sim::ParseProgramOptions(option, options, error)) << error;
        parsed.insert(option[0]);
    }
    EXPECT_EQ(named, parsed);
}

TEST(SimOptions, FaultOptionsReachTheConfiguration) {
    sim::CProgramOptions options;
    std::string error;
    ASSERT_TRUE(sim::ParseProgramOptions({"--drop-every",
                                          "5",
                                          "--corrupt-checksum",
                                          "0x81",
                                          "--delay",
                                          "14:250",
                                          "--mute",
                                          "20",
                                          "--status",
                                          "14:5003",
                                          "--hang-up-after",
                                          "0x100",
                                          "--pace",
                                          "--unit",
                                          "0x31",
                                          "--model",
                                          "QTX-1M",
                                          "--ram-size",
                                          "0x1000",
                                          "--reset-time",
                                          "7"},
                                         options, error))
        << error;
    const sim::CFaults& f = options.box.faults;
    EXPECT_EQ(f.dropEvery, 5u);
    EXPECT_EQ(f.corruptChecksum, (std::set<std::uint8_t>{0x81}));
    // Command codes and statuses are hexadecimal even without 0x, so "14" is 0x14, but the delay
    // "250" is decimal.
    EXPECT_EQ(f.delayMs.at(0x14), 250u);
    EXPECT_EQ(f.mute, (std::set<std::uint8_t>{0x20}));
    EXPECT_EQ(f.status.at(0x14), 0x5003);
    EXPECT_EQ(f.hangUpAfter, 0x100u);
    EXPECT_TRUE(options.server.pace);
    EXPECT_EQ(options.box.unit, 0x31);
    EXPECT_EQ(options.box.ramSize, 0x1000u);
    EXPECT_EQ(options.box.resetSilenceMs, 7u);
    // the model and the unit decide the default firmware
    ASSERT_TRUE(sim::CSimBox::Resolve(options.box, error)) << error;
    EXPECT_EQ(options.box.version, "4.A0.10");
    EXPECT_EQ(options.box.kind, 'P');
}

} // namespace
} // namespace qtx::test

namespace qtx::test {
namespace {

TEST(SimServer, PortCanBeReopenedAfterAnExclusiveOpen) {
    CSimFixture sim;
    sim.client->Close();
    const std::string& path = sim.server.SlavePath();
    int fd = open(path.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    // Exclusive mode belongs to the terminal, not to this descriptor, so it can outlast the close
    // and make later opens by an ordinary user fail.
    ASSERT_EQ(ioctl(fd, TIOCEXCL), 0);
    close(fd);
    // the server lifts the flag as soon as it has seen the close
    int exclusive = 1;
    // At most 100 tries 10 ms apart, about a second in all.
    for (int attempt = 0; attempt < 100 && exclusive; ++attempt) {
        pollfd none{-1, 0, 0};
        poll(&none, 0, 10);
        fd = open(path.c_str(), O_RDWR | O_NOCTTY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ioctl(fd, TIOCGEXCL, &exclusive), 0);
        close(fd);
    }
    EXPECT_EQ(exclusive, 0);
}

} // namespace
} // namespace qtx::test
