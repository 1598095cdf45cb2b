// Tests of the document's HEX download and upload against the emulator.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <sstream>
#include <string>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "sim/hexcodec.h"
#include "support/badinput.h"
#include "support/documentfixture.h"
#include "support/ptypair.h"
#include "support/scopedenv.h"

namespace qtx::test {
namespace {

// Runs the test body in another current folder.
class CScopedCurrentFolder {
public:
    explicit CScopedCurrentFolder(const std::filesystem::path& folder)
        : saved(std::filesystem::current_path()) {
        std::filesystem::current_path(folder);
    }
    ~CScopedCurrentFolder() { std::filesystem::current_path(saved); }

private:
    std::filesystem::path saved;
};

struct CDeviceShape {
    const char* preset;
    std::uint32_t end;
    std::uint8_t dataType;
    std::uint32_t gapStart = 0, gapLength = 0;
};
const CDeviceShape kKx100{"kx100.sim", 0xFFFF, 2};
const CDeviceShape kKx120b{"kx120b.sim", 0x1FFFF, 3, 0x10000, 0x8000};
const CDeviceShape kKv320{"kv320.sim", 0x1FFF, 1};

// The document on an emulated box with one sample device; the record is set as the device
// tables give it and sent to the box, the temporary folder is one the test watches.
class HexFilesOnEmulator : public DocumentOnEmulator {
protected:
    void Connect(const CDeviceShape& shape) {
        StartBox({shape.preset});
        OpenDevice(shape);
    }
    // On a box that runs already, reached through port 1.
    void OpenDevice(const CDeviceShape& shape) {
        ASSERT_TRUE(doc.OpenLine(1, 9600, 8, 0, 2, 7000));
        CMcuInfo& d = doc.device;
        d.startAddress = 0;
        d.endAddress = shape.end;
        d.dataType = shape.dataType;
        d.showTime = 0;
        if (shape.gapLength != 0) {
            d.gapStart = shape.gapStart;
            d.gapLength = shape.gapLength;
            d.gapEnd = shape.gapStart + shape.gapLength;
            d.blockAttributes = {{0, shape.gapStart - 1, 0, 0}, {d.gapEnd, shape.end, 0, 0}};
        }
        ASSERT_TRUE(doc.link.SetDevice(doc.link.OwnSetting())) << std::hex << doc.link.result;
    }

    // The firmware decides who formats an upload: below 4 the box itself.
    void UseFirmware(const char* version) {
        ASSERT_TRUE(Box([&](sim::CSimBox& box) { return box.SetVersion(version); }));
        std::string text;
        ASSERT_TRUE(doc.GetVersion(text)) << text;
    }

    std::vector<std::uint16_t> Ram(std::uint32_t index, std::uint32_t count) {
        return Box([&](sim::CSimBox& box) { return box.Ram(index, count); });
    }
    void SetRam(std::uint32_t index, const std::vector<std::uint16_t>& cells) {
        ASSERT_TRUE(Box([&](sim::CSimBox& box) { return box.SetRam(index, cells); }));
    }
    void ClearRam() { SetRam(0, std::vector<std::uint16_t>(0x20000, 0xFFFF)); }
    static std::vector<std::uint16_t> Pattern(std::uint32_t count, std::uint16_t mask) {
        std::vector<std::uint16_t> cells(count);
        for (std::uint32_t i = 0; i < count; ++i)
            cells[i] = static_cast<std::uint16_t>((i * 37 + (i >> 7) + 5) & mask);
        return cells;
    }
    // The S-record line of bytes at an address, with the type its address needs.
    static std::string SRecord(std::uint32_t address, const std::vector<std::uint8_t>& bytes) {
        return sim::MotorolaRecord(address <= 0xFFFF ? '1' : '2', address, bytes);
    }

    std::size_t RequestsOf(std::uint8_t command) {
        return static_cast<std::size_t>(
            Box([&](sim::CSimBox& box) { return box.RequestCount(command); }));
    }
    bool TemporaryFolderEmpty() { return std::filesystem::is_empty(tmp.Path()); }

    CTempDir files;
    CTempDir current;
    CTempDir tmp; // the operations' temporary folders go here
    CScopedEnv tmpdir{"TMPDIR", tmp.Path().c_str()};
    CWinQTXDoc doc;
};

TEST_F(HexFilesOnEmulator, LfAndCrLfFilesLoadTheSameCells) {
    Connect(kKx100);
    const std::vector<std::string> records =
        sim::FormatRecords(0xFFF8, 0x10017, true, [](std::uint32_t a) { return a * 3 & 0xFF; });
    for (const char* end : {"\n", "\r\n"}) {
        ClearRam();
        std::string file;
        for (const std::string& record : records)
            file += record + end;
        ASSERT_TRUE(doc.DownloadHex(files.Write("in.hex", file), 0, true, true));
        const std::vector<std::uint16_t> ram = Ram(0xFFF8, 0x20);
        for (std::uint32_t i = 0; i < 0x20; ++i)
            EXPECT_EQ(ram[i], (0xFFF8 + i) * 3 & 0xFF) << i;
    }
    EXPECT_EQ(user.log, ">Download\n Offset address  000000H\n *** finished ***\n\n"
                        ">Download\n Offset address  000000H\n *** finished ***\n\n");
}

TEST_F(HexFilesOnEmulator, AnSRecordFileIsSplitAroundTheGapAndRecordsLeftOutAreNamed) {
    Connect(kKx120b);
    // what the user keeps in the current folder is not ours to touch
    CScopedCurrentFolder inCurrent(current.Path());
    current.Write("tmphex.s1", "the user's own\n");
    std::filesystem::create_symlink(files / "elsewhere", current / "tmphex.s2");

    const std::vector<std::uint8_t> low = {1, 2, 3, 4}, inside = {5, 6}, high = {7, 8, 9};
    const std::string file = SRecord(0x0100, low) + "\n" + SRecord(0x10100, inside) + "\n" +
                             SRecord(0x18010, high) + "\nS9030000FC\n\n";
    ClearRam();
    EXPECT_FALSE(doc.DownloadHex(files.Write("in.s", file), 0, true, true));
    EXPECT_EQ(doc.link.result, 0x2003u);
    const std::vector<std::string> requests = Requests();
    EXPECT_EQ(std::count(requests.begin(), requests.end(), Sent(0x90, "00000001")), 1);
    EXPECT_EQ(std::count(requests.begin(), requests.end(), Sent(0x90, "00800001")), 1);
    EXPECT_EQ(Ram(0x0100, 4), (std::vector<std::uint16_t>{1, 2, 3, 4}));
    EXPECT_EQ(Ram(0x10010, 3), (std::vector<std::uint16_t>{7, 8, 9})); // gapLength lower
    EXPECT_EQ(Ram(0x10100 - 0x8000, 2), (std::vector<std::uint16_t>{0xFFFF, 0xFFFF}));
    // one report for the failure: the last piece's ends with it and names what stayed out
    EXPECT_EQ(user.log, ">Download\n Offset address  000000H\n *** finished ***\n\n"
                        ">Download\n Offset address  008000H\n Parameter error (03)\n"
                        " 1 record left out, the first at 010100H\n\n");
    EXPECT_EQ(theReporter.error, " Parameter error (03)\n 1 record left out, the first at 010100H");

    EXPECT_EQ(current.Read("tmphex.s1"), "the user's own\n");
    EXPECT_TRUE(std::filesystem::is_symlink(current / "tmphex.s2"));
    EXPECT_FALSE(std::filesystem::exists(files / "elsewhere"));
    EXPECT_TRUE(TemporaryFolderEmpty());
}

TEST_F(HexFilesOnEmulator, SplitFailuresAreLoggedAndSendNothing) {
    Connect(kKx120b);
    const struct Case {
        const char* name;
        std::string file;
        const char* log;
    } cases[] = {
        {"no S-record inside", SRecord(0x0100, {1}) + "\n;note\n", " Format error (00)\n\n"},
        {"an S1 line cut short", SRecord(0x0100, {1}) + "\nS1050\n", " Format error (00)\n\n"},
        {"nothing to download", "S30901000010737A8188EF\nS70500000000FA\n",
         " Parameter error (04)\n\n"},
        {"a line longer than any record", SRecord(0x0100, {1}) + "\nS1" + std::string(600, '0'),
         " Format error (00)\n\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        user.log.clear();
        EXPECT_FALSE(doc.DownloadHex(files.Write("in.s", c.file), 0, true, true));
        EXPECT_EQ(user.log, c.log);
        EXPECT_TRUE(TemporaryFolderEmpty());
    }
    // a file that is no HEX file at all goes unsplit to the job, which refuses it
    user.log.clear();
    EXPECT_FALSE(doc.DownloadHex(files.Write("in.hex", ";x\n"), 0, true, true));
    EXPECT_EQ(user.log, " Type of HEX file is not recognized.\n\n");
    EXPECT_EQ(RequestsOf(0x90), 0u);
}

TEST_F(HexFilesOnEmulator, AnEndlessLineOrWhatIsNoFileIsRefusedBeforeAnythingIsSent) {
    Connect(kKx100);
    const std::string record = sim::FormatRecords(0, 0xF, true, [](std::uint32_t) { return 1; })[0];
    const struct Case {
        const char* name;
        std::filesystem::path path;
        const char* log;
    } cases[] = {
        // one byte more than the longest record: 255 data bytes, the CR counted
        {"first line", files.Write("long.hex", ":FF" + std::string(518, '0') + "\r\r\n"),
         " Format error (00)\n\n"},
        {"a later line", files.Write("later.hex", record + "\n:" + std::string(600, '0') + "\n"),
         " Format error (00)\n\n"},
        {"a gigabyte", WriteEndlessLine(files, "endless.hex", ":10", 1L << 30),
         " Format error (00)\n\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        user.log.clear();
        const long grown =
            PeakMemoryGrowthMiB([&] { EXPECT_FALSE(doc.DownloadHex(c.path, 0, true, true)); });
        EXPECT_LT(grown, 64);
        EXPECT_EQ(user.log, c.log);
    }
    for (const NonRegularFile& bad : NonRegularFiles(files)) {
        SCOPED_TRACE(bad.path);
        user.log.clear();
        EXPECT_FALSE(doc.DownloadHex(bad.path, 0, true, true));
        EXPECT_EQ(user.log, " Opening of file is failed.\n\n");
    }
    EXPECT_EQ(RequestsOf(0x90), 0u);
    // the longest record there is still goes
    const std::string longest = ":FF000000" + std::string(510, '0') + "01";
    EXPECT_TRUE(
        doc.DownloadHex(files.Write("edge.hex", longest + "\r\n:00000001FF\r\n"), 0, true, true));
}

TEST_F(HexFilesOnEmulator, CancelInTheFirstPieceEndsTheWholeDownload) {
    Connect(kKx120b);
    std::string file;
    for (std::uint32_t a = 0; a < 0x800; a += 16)
        file += SRecord(a, std::vector<std::uint8_t>(16, 0x5A)) + "\n";
    file += SRecord(0x18000, {1, 2}) + "\n";
    user.cancelAfterPumps = 5;
    EXPECT_TRUE(doc.DownloadHex(files.Write("in.s", file), 0, true, true)); // a cancel is done
    EXPECT_EQ(doc.link.result, 0xFFFF00u);
    EXPECT_EQ(RequestsOf(0x90), 1u);
    EXPECT_EQ(RequestsOf(0x82), 1u);
    EXPECT_EQ(user.jobs.size(), 1u);
    EXPECT_EQ(user.log, ">Download\n Offset address  000000H\n Forced end\n\n");
    EXPECT_TRUE(TemporaryFolderEmpty());
}

// Against a box that takes its line at 9600 bit/s as a real one does, in real time: what the
// host writes ahead of the line is what these tests watch.
class PacedDownload : public HexFilesOnEmulator {
public:
    static constexpr int kRecords = 8;

    // The records the box has taken into its RAM, counted from the first.
    int RecordsLanded() {
        const std::vector<std::uint16_t> ram = Ram(0, 16 * kRecords);
        int landed = 0;
        while (landed < kRecords && ram[16 * landed] == landed + 1)
            ++landed;
        return landed;
    }

protected:
    void SetUp() override {
        serverOptions.pace = true;
        serverOptions.record = (files / "box.rec").string();
        Connect(kKx100);
        ClearRam();
        for (int record = 0; record < kRecords; ++record)
            lines.push_back(sim::IntelRecord(0, static_cast<std::uint16_t>(16 * record),
                                             std::vector<std::uint8_t>(16, record + 1)));
        lines.push_back(":00000001FF");
        std::string text;
        for (const std::string& line : lines)
            text += line + "\r\n";
        file = files.Write("paced.hex", text);
    }

    // Every byte the box received after the Download request, as its record shows them.
    std::string ReceivedAfterTheStart() {
        std::string received;
        std::istringstream record(files.Read("box.rec"));
        for (std::string piece; std::getline(record, piece);)
            if (const std::size_t at = piece.find(" > "); at != std::string::npos)
                received += piece.substr(at + 3);
        const std::size_t start = received.find("$0490");
        const std::size_t end = received.find("<CR>", start);
        return end == std::string::npos ? std::string() : received.substr(end + 4);
    }

    CSystemClock systemClock;
    CScopedClock realTime{systemClock};
    std::vector<std::string> lines;
    std::filesystem::path file;
};

// The count shown is what has gone over the line: at every report it is within a line of
// the records the box has taken.
TEST_F(PacedDownload, ProgressShowsWhatTheBoxHasReceived) {
    struct CWatchingUser : CScriptedUserPort {
        explicit CWatchingUser(PacedDownload& test) : test(test) {}
        void SetProgress(int position) override {
            CScriptedUserPort::SetProgress(position);
            landed.push_back(test.RecordsLanded());
        }
        PacedDownload& test;
        std::vector<int> landed;
    } watching(*this);
    ASSERT_TRUE(doc.DownloadHex(file, 0, true, true)) << std::hex << doc.link.result;
    EXPECT_EQ(RecordsLanded(), kRecords);
    ASSERT_EQ(watching.progress.size(), watching.landed.size());
    ASSERT_FALSE(watching.progress.empty());
    for (std::size_t i = 0; i < watching.progress.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_LE(std::abs(watching.progress[i] - watching.landed[i]), 1)
            << watching.progress[i] << " shown, " << watching.landed[i] << " taken";
    }
    EXPECT_EQ(watching.progress.back(), static_cast<int>(lines.size()));
}

// A cancel's Stop goes out behind what the line carries in about 100 ms, never inside a
// line; the download ends as forced and the box takes the next one.
TEST_F(PacedDownload, ACancelSendsStopSoonAfterWholeLinesAndTheBoxGoesOn) {
    constexpr int kCancelAt = 2; // lines that have left the port
    struct CCancellingUser : CScriptedUserPort {
        bool CancelRequested() override {
            return !progress.empty() && progress.back() >= kCancelAt;
        }
    } cancelling;
    EXPECT_TRUE(doc.DownloadHex(file, 0, true, true)); // a cancel is done
    EXPECT_EQ(doc.link.result, 0xFFFF00u);
    EXPECT_EQ(cancelling.log, ">Download\n Offset address  000000H\n Forced end\n\n");

    // whole lines, each with its two CRs, then Stop; at 9600 bit/s 100 ms is less than two
    // lines, so at most the line in progress and one more went after the cancel
    const std::string received = ReceivedAfterTheStart();
    const std::size_t stop = received.find("$0082");
    ASSERT_NE(stop, std::string::npos) << received;
    std::string whole;
    int sent = 0;
    while (whole.size() < stop && sent < static_cast<int>(lines.size()))
        whole += lines[sent++] + "<CR><CR>";
    EXPECT_EQ(received.substr(0, stop), whole) << "a line cut short or changed";
    EXPECT_GE(sent, kCancelAt);
    EXPECT_LE(sent, kCancelAt + 2);
    EXPECT_EQ(RecordsLanded(), sent);

    ClearRam();
    ASSERT_TRUE(doc.DownloadHex(file, 0, false, true)) << std::hex << doc.link.result;
    EXPECT_EQ(RecordsLanded(), kRecords);
}

struct UploadCase {
    const char* name;
    std::uint32_t start, end, offset;
    std::uint8_t type;
    bool downloadsBack = true;
};

// For each range the box below firmware 4 and the host at 4.x write the same file, and the
// file loads back to the same cells.
class HexRoundTrip : public HexFilesOnEmulator {
protected:
    void Run(const CDeviceShape& shape, std::initializer_list<UploadCase> cases) {
        Connect(shape);
        const std::vector<std::uint16_t> cells =
            Pattern(0x20000, shape.dataType == 1 ? 0x3FF : 0xFF);
        for (const UploadCase& c : cases) {
            SCOPED_TRACE(c.name);
            SetRam(0, cells);
            std::string written[2];
            for (int host = 0; host < 2; ++host) {
                UseFirmware(host ? "4.28.10" : "1.F8.00");
                ASSERT_EQ(doc.device.versionFormat, host);
                const std::string name = host ? "host.hex" : "box.hex";
                ASSERT_TRUE(
                    doc.UploadHex(files / name, c.start, c.end, c.offset, c.type, true, true))
                    << std::hex << doc.link.result;
                written[host] = files.Read(name);
                EXPECT_TRUE(TemporaryFolderEmpty());
            }
            EXPECT_EQ(written[0], written[1]);
            EXPECT_NE(written[1].find("\r\n"), std::string::npos);
            if (!c.downloadsBack)
                continue;
            ClearRam();
            ASSERT_TRUE(doc.DownloadHex(files / "host.hex", c.offset, true, true))
                << std::hex << doc.link.result;
            // cells map to RAM indices with the gap left out
            auto index = [&](std::uint32_t a) {
                return shape.gapLength != 0 && a >= shape.gapStart + shape.gapLength
                           ? a - shape.gapLength
                           : a;
            };
            const std::uint32_t first = index(c.start), last = index(c.end);
            const std::vector<std::uint16_t> ram = Ram(first, last - first + 1);
            EXPECT_TRUE(std::equal(ram.begin(), ram.end(), cells.begin() + first));
        }
    }
};

TEST_F(HexRoundTrip, ByteCells) {
    Run(kKx100, {
                    {"Intel across 64 KiB", 0xFFE8, 0xFFFF, 0x10, 0},
                    {"S1 into S2", 0xFF03, 0xFFFF, 0x100, 1},
                    {"Intel, no offset", 0x0003, 0x0120, 0, 0},
                });
}

TEST_F(HexRoundTrip, GapDevice) {
    Run(kKx120b, {
                     {"split and merged", 0xFF05, 0x18023, 0, 1},
                     // the upper piece of a split download takes the gap length as offset
                     {"split with an offset", 0xFF05, 0x18023, 0x100, 1, false},
                     {"below the gap", 0x0100, 0x0210, 0x100, 0},
                 });
}

TEST_F(HexRoundTrip, WordCells) {
    Run(kKv320, {
                    {"Intel", 0x0FF3, 0x1017, 0, 0},
                    {"S-record with offset", 0x07F9, 0x0830, 0x100, 1},
                });
}

TEST_F(HexFilesOnEmulator, RangeErrorsSendNothingAndLeaveTheTargetAlone) {
    Connect(kKx120b);
    const struct Case {
        std::uint32_t start, end, offset;
        std::uint8_t type;
        std::uint32_t result;
    } cases[] = {
        {0x10000, 0x18010, 0, 1, 0x2001},     // start inside the gap
        {0x0100, 0x17FFF, 0, 1, 0x2002},      // end inside the gap
        {0x0100, 0x90000, 0, 1, 0x2002},      // end above the RAM
        {0x0200, 0x0100, 0, 1, 0x2004},       // end below start
        {0x0100, 0x0200, 0xFFF00, 0, 0x2002}, // the last Intel record beyond 1 MiB
        {0x0100, 0x0200, 0, 2, 0x400100},     // no such HEX type
    };
    files.Write("out.hex", "kept\n");
    const std::size_t before = Requests().size();
    for (const Case& c : cases) {
        user.log.clear();
        EXPECT_FALSE(
            doc.UploadHex(files / "out.hex", c.start, c.end, c.offset, c.type, true, true));
        EXPECT_EQ(doc.link.result, c.result) << std::hex << c.start << " " << c.end;
        EXPECT_EQ(user.log.rfind(">Upload\n", 0), 0u) << user.log;
    }
    EXPECT_EQ(Requests().size(), before);
    EXPECT_EQ(files.Read("out.hex"), "kept\n");
}

TEST_F(HexFilesOnEmulator, ARefusedOrCancelledUploadSaysSo) {
    Connect(kKx100);
    UseFirmware("1.F8.00");
    Box([](sim::CSimBox& box) { box.Faults().status[0x92] = 0x4102; });
    EXPECT_FALSE(doc.UploadHex(files / "out.hex", 0, 0xFF, 0, 0, true, true));
    EXPECT_EQ(doc.link.result, 0x4102u);
    Box([](sim::CSimBox& box) { box.Faults().status.clear(); });

    for (const char* firmware : {"1.F8.00", "4.28.10"}) {
        SCOPED_TRACE(firmware);
        UseFirmware(firmware);
        user.log.clear();
        user.pumps = 0;
        user.cancelAfterPumps = 3;
        EXPECT_TRUE(doc.UploadHex(files / "out.hex", 0, 0xFFF, 0, 0, true, true));
        EXPECT_EQ(doc.link.result, 0xFFFF00u);
        EXPECT_EQ(user.log, ">Upload\n Start address       000000H\n End address         "
                            "000FFFH\n Offset address      000000H\n Forced end\n\n");
        user.cancelAfterPumps = -1;
    }
}

// An upload that does not complete never touches the file it was to replace: what came is
// beside it as NAME.partial, and nothing else is left in the folder.
class FailedUploadOverAGoodFile : public HexFilesOnEmulator {
protected:
    void ExpectOldFileAndPartial(const char* why) {
        SCOPED_TRACE(why);
        EXPECT_EQ(files.Read("good.hex"), "good\r\n");
        EXPECT_TRUE(std::filesystem::exists(files / "good.hex.partial"));
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(files.Path()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"good.hex", "good.hex.partial"}));
        std::filesystem::remove(files / "good.hex.partial");
    }
    void SetUp() override {
        HexFilesOnEmulator::SetUp();
        files.Write("good.hex", "good\r\n");
    }
};

TEST_F(FailedUploadOverAGoodFile, MutedDumpGivesATimeOut) {
    Connect(kKv320); // word cells: the host reads them with Dump
    UseFirmware("4.28.10");
    Box([](sim::CSimBox& box) { box.Faults().mute.insert(0x24); });
    EXPECT_FALSE(doc.UploadHex(files / "good.hex", 0, 0xFFF, 0, 0, true, true));
    EXPECT_EQ(doc.link.result, 0x100300u);
    ExpectOldFileAndPartial("muted");
}

TEST_F(FailedUploadOverAGoodFile, ABoxGoneMidwayOrACancelKeepsWhatCame) {
    Connect(kKx100);
    for (const char* firmware : {"1.F8.00", "4.28.10"}) {
        SCOPED_TRACE(firmware);
        UseFirmware(firmware);
        user.cancelAfterPumps = 3;
        EXPECT_TRUE(doc.UploadHex(files / "good.hex", 0, 0xFFF, 0, 0, true, true));
        EXPECT_EQ(doc.link.result, 0xFFFF00u);
        user.cancelAfterPumps = -1;
        ExpectOldFileAndPartial("cancelled");
    }
    const std::uint64_t sent = server->BytesSent();
    Box([&](sim::CSimBox& box) { box.Faults().hangUpAfter = sent + 300; });
    EXPECT_FALSE(doc.UploadHex(files / "good.hex", 0, 0xFFF, 0, 0, true, true));
    EXPECT_EQ(doc.link.result, 0x100200u);
    ExpectOldFileAndPartial("hung up");
    EXPECT_GT(std::filesystem::file_size(files / "good.hex"), 0u);
}

// --- verified transfers -----------------------------------------------------------------

TEST_F(HexFilesOnEmulator, AVerifiedTransferEndsWithOneCheckSumOfWhatItMoved) {
    Connect(kKx100);
    UseFirmware("4.28.10");
    const std::vector<std::string> records =
        sim::FormatRecords(0x100, 0x17F, true, [](std::uint32_t a) { return a * 7 & 0xFF; });
    std::string file;
    for (const std::string& record : records)
        file += record + "\n";
    const auto path = files.Write("in.hex", file);
    // off unless asked for: the frames of every operation stay as they are
    ASSERT_TRUE(doc.DownloadHex(path, 0, true, true));
    EXPECT_EQ(RequestsOf(0x20), 0u);

    doc.verifyTransfers = true;
    user.log.clear();
    ASSERT_TRUE(doc.DownloadHex(path, 0, true, true)) << std::hex << doc.link.result;
    ASSERT_TRUE(doc.UploadHex(files / "out.hex", 0x100, 0x17F, 0, 0, true, true))
        << std::hex << doc.link.result;
    const std::vector<std::string> requests = Requests();
    EXPECT_EQ(std::count(requests.begin(), requests.end(),
                         Sent(0x20, "000100"
                                    "00017F")),
              2);
    EXPECT_EQ(user.log, ">Download\n Offset address  000000H\n *** finished ***\n\n"
                        ">Upload\n Start address       000100H\n End address         00017FH\n"
                        " Offset address      000000H\n *** finished ***\n\n");
}

// Two bit errors of one Dump answer that leave the frame's sum as it was: the frame passes,
// and only the box's own Check Sum of the range tells the file from the RAM.
class CCompensatingRelay {
public:
    explicit CCompensatingRelay(const std::string& boxPath) {
        box = ::open(boxPath.c_str(), O_RDWR | O_NOCTTY);
        termios raw{};
        ::tcgetattr(box, &raw);
        ::cfmakeraw(&raw);
        ::tcsetattr(box, TCSANOW, &raw);
        thread = std::thread([this] { Run(); });
    }
    ~CCompensatingRelay() {
        stop = true;
        thread.join();
        ::close(box);
    }
    const std::string& HostPath() const { return host.slavePath; }
    bool Corrupted() const { return corrupted; }

private:
    void Run() {
        std::string answer; // the box's bytes of the frame in passage
        while (!stop) {
            pollfd fds[2] = {{host.masterFd, POLLIN, 0}, {box, POLLIN, 0}};
            if (::poll(fds, 2, 20) <= 0)
                continue;
            char buffer[4096];
            if (fds[0].revents & POLLIN) {
                const ssize_t got = ::read(host.masterFd, buffer, sizeof buffer);
                if (got > 0 && ::write(box, buffer, std::size_t(got)) != got)
                    return;
            }
            if (fds[1].revents & POLLIN) {
                const ssize_t got = ::read(box, buffer, sizeof buffer);
                for (ssize_t i = 0; i < got; ++i) {
                    answer += buffer[i];
                    if (buffer[i] != '\r')
                        continue;
                    if (!corrupted && answer.size() > 20 && answer.compare(0, 1, "&") == 0 &&
                        answer.compare(3, 2, "24") == 0)
                        corrupted = Compensate(answer);
                    if (::write(host.masterFd, answer.data(), answer.size()) !=
                        ssize_t(answer.size()))
                        return;
                    answer.clear();
                }
            }
        }
    }
    // One low digit of a data byte up by one bit, another down by one: the bytes' sum stays.
    static bool Compensate(std::string& frame) {
        std::size_t up = std::string::npos, down = std::string::npos;
        for (std::size_t at = 10; at + 3 < frame.size(); at += 2) {
            const char c = frame[at];
            if (up == std::string::npos && c >= '0' && c <= '8' && (c & 1) == 0)
                up = at;
            else if (down == std::string::npos && c >= '1' && c <= '9' && (c & 1) == 1)
                down = at;
        }
        if (up == std::string::npos || down == std::string::npos)
            return false;
        ++frame[up];
        --frame[down];
        return true;
    }

    CPtyPair host;
    int box = -1;
    std::atomic<bool> stop{false};
    std::atomic<bool> corrupted{false};
    std::thread thread;
};

TEST_F(HexFilesOnEmulator, TwoCompensatingBitErrorsOfADumpAnswerFailAVerifiedUpload) {
    StartBox({kKv320.preset}); // word cells: the host reads them with Dump
    CCompensatingRelay relay(server->SlavePath());
    CScopedEnv throughRelay{"QTX_COM1", relay.HostPath().c_str()};
    OpenDevice(kKv320);
    UseFirmware("4.28.10");
    SetRam(0, Pattern(0x100, 0x3FF));
    files.Write("out.hex", "good\r\n");

    doc.verifyTransfers = true;
    EXPECT_FALSE(doc.UploadHex(files / "out.hex", 0, 0xFF, 0, 0, true, true));
    EXPECT_TRUE(relay.Corrupted());
    EXPECT_EQ(doc.link.result, 0x400600u);
    EXPECT_NE(user.log.find(" Check sum of the transferred data is unjust. (box:"),
              std::string::npos)
        << user.log;
    EXPECT_EQ(files.Read("out.hex"), "good\r\n") << "the wrong file never takes its place";
    EXPECT_TRUE(std::filesystem::exists(files / "out.hex.partial"));
}

TEST_F(FailedUploadOverAGoodFile, AFullDiskNamesTheReason) {
    Connect(kKx100);
    UseFirmware("4.28.10");
    {
        CFileSizeLimit full(1000);
        EXPECT_FALSE(doc.UploadHex(files / "good.hex", 0, 0xFFF, 0, 0, true, true));
    }
    EXPECT_EQ(doc.link.result, 0x400500u);
    EXPECT_EQ(user.log, ">Upload\n Start address       000000H\n End address         000FFFH\n"
                        " Offset address      000000H\n Writing of file is failed. (" +
                            (files / "good.hex").string() + ": File too large)\n\n");
    ExpectOldFileAndPartial("full");
    // and a complete one then replaces the file
    EXPECT_TRUE(doc.UploadHex(files / "good.hex", 0, 0xFF, 0, 0, true, true));
    EXPECT_EQ(files.Read("good.hex").substr(0, 15), ":020000020000FC");
}

TEST_F(HexFilesOnEmulator, CancelInTheLowerPartSkipsTheUpperPartAndTheMerge) {
    Connect(kKx120b);
    UseFirmware("4.28.10");
    files.Write("out.s", "kept\n");
    user.cancelAfterPumps = 2;
    EXPECT_TRUE(doc.UploadHex(files / "out.s", 0x0000, 0x18FFF, 0, 1, true, true));
    EXPECT_EQ(doc.link.result, 0xFFFF00u);
    EXPECT_EQ(user.jobs.size(), 1u);
    EXPECT_EQ(files.Read("out.s"), "kept\n");
    EXPECT_TRUE(TemporaryFolderEmpty());
}

TEST_F(HexFilesOnEmulator, TheUpperPartStartsAtTheSecondBlockOrElseAtTheGapEnd) {
    Connect(kKx120b);
    UseFirmware("4.28.10");
    SetRam(0, Pattern(0x20000, 0xFF));
    const auto upper = [&] {
        EXPECT_TRUE(doc.UploadHex(files / "out.s", 0xFFF0, 0x1900F, 0, 1, true, true))
            << std::hex << doc.link.result;
        const std::string text = files.Read("out.s");
        const std::size_t s2 = text.find("\r\nS2");
        return s2 == std::string::npos ? std::string() : text.substr(s2 + 2, 10);
    };
    doc.device.blockAttributes = {{0x0000, 0xFFFF, 0, 0}, {0x19000, 0x1FFFF, 0, 0}};
    EXPECT_EQ(upper(), "S214019000");
    doc.device.blockAttributes = {{0x0000, 0x1FFFF, 0, 0}}; // no second entry to read
    EXPECT_EQ(upper(), "S214018000");
}

} // namespace
} // namespace qtx::test
