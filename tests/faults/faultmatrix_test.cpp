// Every kind of host exchange against every fault the emulated box can inject. Each cell
// asserts that a success carries exactly what the box holds, that the host never waits
// much past its time-outs, that the exchange succeeds again once the fault is lifted (after
// a hang-up: on the reopened port), and that an upload's file holds only sound records.
#include "support/operationsfixture.h"

#include "document/bootfile.h"
#include "hexfile/hexrecord.h"
#include "platform/textfile.h"
#include "sim/hexcodec.h"

#include <chrono>
#include <fstream>
#include <map>
#include <set>
#include <tuple>

namespace qtx::test {
namespace {

// Every wait of the host is cut to this, so a never-answered Program costs a fraction of
// a second instead of its five minutes.
constexpr std::uint32_t kTimeoutMs = 250;
constexpr std::uint32_t kSlackMs = 200;
constexpr std::uint32_t kDelayWithinMs = 60;
constexpr std::uint32_t kDelayBeyondMs = kTimeoutMs + 150;
constexpr std::uint16_t kErrorStatus = 0x2000;
constexpr std::uint32_t kRange = 0xFF; // the target and RAM range the operations use

enum class Fault {
    DropEvery2,
    DropEvery7,
    DropEvery50,
    CorruptChecksum,
    DelayWithin,
    DelayBeyond,
    NeverAnswer,
    ErrorStatus,
    HangUp,    // in the first answer
    HangUpLate // some hundred bytes on: inside a stream
};

// How each fault is switched on: amount is the N of a byte drop, a delay's milliseconds,
// the status word, or the bytes a hang-up lets through from the moment it is switched on.
struct FaultCase {
    const char* name;
    sim::FaultKind kind;
    std::uint64_t amount;
};
const std::map<Fault, FaultCase> kFaults{
    {Fault::DropEvery2, {"DropEvery2", sim::FaultKind::DropEvery, 2}},
    {Fault::DropEvery7, {"DropEvery7", sim::FaultKind::DropEvery, 7}},
    {Fault::DropEvery50, {"DropEvery50", sim::FaultKind::DropEvery, 50}},
    {Fault::CorruptChecksum, {"CorruptChecksum", sim::FaultKind::CorruptChecksum, 0}},
    {Fault::DelayWithin, {"DelayWithin", sim::FaultKind::Delay, kDelayWithinMs}},
    {Fault::DelayBeyond, {"DelayBeyond", sim::FaultKind::Delay, kDelayBeyondMs}},
    {Fault::NeverAnswer, {"NeverAnswer", sim::FaultKind::Mute, 0}},
    {Fault::ErrorStatus, {"ErrorStatus", sim::FaultKind::Status, kErrorStatus}},
    {Fault::HangUp, {"HangUp", sim::FaultKind::HangUp, 6}},
    {Fault::HangUpLate, {"HangUpLate", sim::FaultKind::HangUp, 300}}};

std::vector<Fault> AllFaults() {
    std::vector<Fault> faults;
    for (const auto& [fault, how] : kFaults)
        faults.push_back(fault);
    return faults;
}

std::vector<std::uint16_t> Pattern(std::uint32_t count) {
    std::vector<std::uint16_t> cells(count);
    for (std::uint32_t i = 0; i < count; ++i)
        cells[i] = static_cast<std::uint16_t>((i * 7 + 3) & 0xFF);
    return cells;
}

// Intel HEX lines of the bytes from address 0, 16 a record, CR LF ends.
std::string IntelFile(const std::vector<std::uint8_t>& bytes) {
    std::string file;
    for (std::size_t at = 0; at < bytes.size(); at += 16) {
        std::vector<std::uint8_t> piece(bytes.begin() + static_cast<long>(at),
                                        bytes.begin() +
                                            static_cast<long>(std::min(at + 16, bytes.size())));
        file += sim::IntelRecord(0, static_cast<std::uint16_t>(at), piece) + "\r\n";
    }
    return file + ":00000001FF\r\n";
}

class FaultMatrix;

// One kind of exchange: the sample device it runs on, the commands whose answers the
// command-keyed faults hit, the state it starts from and the operation itself, which checks
// its data against the box when it reports success.
struct Operation {
    const char* name;
    const Sample* sample;
    std::set<std::uint8_t> commands;
    void (FaultMatrix::*prepare)();
    bool (FaultMatrix::*run)();
};

class FaultMatrix : public DocumentOperations,
                    public ::testing::WithParamInterface<std::tuple<std::size_t, Fault>> {
public:
    static const std::vector<Operation> kOperations;

    void PrepareNothing() {}
    void PrepareRam() { SetRam(0, Pattern(kRange + 1)); }
    void PrepareTarget() {
        SetRam(0, Pattern(kRange + 1));
        SetFlash(0, std::vector<std::uint16_t>(kRange + 1, 0xFF));
    }
    void PrepareBoot() {
        Box([](sim::CSimBox& box) { box.SetBootVersion("202"); });
    }

    bool RunChecksum() {
        std::uint32_t sum = 0;
        const bool ok = doc.link.Checksum(0, kRange, sum);
        if (ok) {
            std::uint32_t expected = 0;
            for (std::uint16_t cell : Ram(0, kRange + 1))
                expected += cell;
            EXPECT_EQ(sum, expected & 0xFFFF);
        }
        return ok;
    }
    bool RunDump() {
        std::vector<std::uint16_t> cells;
        const bool ok = doc.link.DumpRange(0, 0x7F, cells);
        if (ok) {
            EXPECT_EQ(cells, Ram(0, 0x80));
        }
        return ok;
    }
    bool RunMemorySetRead() {
        std::uint32_t value = 0;
        const bool ok = doc.link.MemorySetRead(0x42, value);
        if (ok) {
            EXPECT_EQ(value, Ram(0x42, 1).front());
        }
        return ok;
    }
    bool RunDownload() {
        // a pattern of its own, so a success cannot lean on what RAM held before
        std::vector<std::uint8_t> bytes(kRange + 1);
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<std::uint8_t>(0xA5 ^ (i * 3) ^ downloads);
        ++downloads;
        const bool ok =
            doc.DownloadHex(folder.Write("image.hex", IntelFile(bytes)), 0, false, false);
        if (ok) {
            EXPECT_EQ(Ram(0, kRange + 1), std::vector<std::uint16_t>(bytes.begin(), bytes.end()));
        }
        return ok;
    }
    bool RunTextUpload() { return Upload(0); }
    bool RunBinaryUpload() { return Upload(1); }
    bool RunBootDownload() {
        CBootFile file;
        EXPECT_EQ(LoadBootFile(std::string(QTX_DATA_DIR) + "/KX5BT203.UDP", file), 0u);
        const bool ok = doc.link.BootDownload(file.image, {});
        if (ok) {
            EXPECT_EQ(Box([](sim::CSimBox& box) { return box.BootVersion(); }), "203");
        }
        return ok;
    }
    bool RunFirmwareUpdate() {
        // a firmware file carries its version in the first data bytes of its second line
        std::string file = sim::IntelRecord(2, 0, {0, 0}) + "\r\n" +
                           sim::IntelRecord(0, 0, {0x04, 0x2A, 0x10, 0x55}) + "\r\n";
        for (std::uint16_t address = 0x10; address < 0x100; address += 0x10)
            file += sim::IntelRecord(0, address, std::vector<std::uint8_t>(16, 0x5A)) + "\r\n";
        file += ":00000001FF\r\n";
        const bool ok = doc.link.UpdateFirmware(folder.Write("QTX1_S.HEX", file).string(), 115200);
        if (ok) {
            EXPECT_EQ(Box([](sim::CSimBox& box) { return box.Version(); }), "4.2A.10");
            EXPECT_EQ(Ram(0x10, 0xF0), std::vector<std::uint16_t>(0xF0, 0x5A));
        }
        return ok;
    }
    bool RunSpeedChange() {
        // always to another speed than the host's, so a success must have moved the box
        const std::uint32_t baud = doc.link.baudRate == 115200 ? 19200 : 115200;
        const bool ok = doc.link.ChangeSpeed(1, baud, 8, 0, 2, kTimeoutMs);
        if (ok) {
            EXPECT_EQ(doc.link.baudRate, baud);
            EXPECT_EQ(Box([](sim::CSimBox& box) { return box.Line().baud; }), baud);
        }
        return ok;
    }
    bool RunIdCollation() {
        const bool ok =
            doc.SendSecretCode(doc.device.idCodeAddress, doc.device.idCode,
                               static_cast<std::uint32_t>(doc.device.idCodeFormat), {true, true});
        if (ok) {
            EXPECT_TRUE(Box([](sim::CSimBox& box) { return box.IdCollated(); }));
        }
        return ok;
    }
    bool RunProgram() { return TargetHoldsRam(doc.ProgramTarget(0, kRange, false)); }
    bool RunMacro() { return TargetHoldsRam(doc.MacroBPV(0, kRange, false)); }

protected:
    void SetUp() override {
        const Operation& operation = kOperations[std::get<0>(GetParam())];
        Select(*operation.sample);
        doc.link.timeoutCeiling = kTimeoutMs;
    }

    bool TargetHoldsRam(bool ok) {
        if (ok) {
            EXPECT_EQ(Flash(0, kRange + 1), Ram(0, kRange + 1));
        }
        return ok;
    }

    // type 0: the box formats the records (firmware before 4), 1: raw cells and the host's
    // writer. Whatever the outcome, the file holds only sound records.
    bool Upload(std::int32_t versionFormat) {
        doc.device.versionFormat = versionFormat;
        const std::filesystem::path path = folder / "upload.hex";
        std::filesystem::remove(path);
        const bool ok = doc.UploadHex(path, 0, kRange, 0, kHexIntel, false, false);
        std::map<std::uint32_t, std::uint16_t> cells;
        bool ended = false;
        std::ifstream in(path, std::ios::binary);
        CHexDecoder decoder(kHexIntel);
        for (std::string line; std::getline(in, line);) {
            EXPECT_TRUE(RecordSound(line)) << "unsound record in the file: " << line;
            CHexRecord record;
            if (decoder.Decode(line, record) != RecordFault::None)
                continue;
            ended = ended || record.kind == RecordKind::End;
            if (record.kind == RecordKind::Data)
                for (std::size_t i = 0; i < record.bytes.size(); ++i)
                    cells[record.address + static_cast<std::uint32_t>(i)] = record.bytes[i];
        }
        if (ok) {
            EXPECT_TRUE(ended);
            const std::vector<std::uint16_t> ram = Ram(0, kRange + 1);
            std::map<std::uint32_t, std::uint16_t> expected;
            for (std::uint32_t i = 0; i <= kRange; ++i)
                expected[i] = ram[i] & 0xFF;
            EXPECT_EQ(cells, expected);
        }
        return ok;
    }

    void Inject(const Operation& operation, Fault fault) {
        const FaultCase& how = kFaults.at(fault);
        const std::uint64_t amount =
            how.kind == sim::FaultKind::HangUp ? server->BytesSent() + how.amount : how.amount;
        Box([&](sim::CSimBox& box) {
            for (std::uint8_t command : operation.commands)
                box.Faults().SwitchOn(how.kind, command, amount);
        });
    }

    // The cable back in after a hang-up: the same box on a new pty, the port opened again.
    void Replug() {
        server->Join();
        ASSERT_TRUE(server->HungUp());
        std::string error;
        ASSERT_TRUE(server->Open(error)) << error;
        port1.emplace("QTX_COM1", server->SlavePath().c_str());
        ASSERT_TRUE(server->Start());
        doc.link.Close();
        ASSERT_TRUE(doc.OpenLine(1, 9600, 8, 0, 2, kTimeoutMs));
        doc.link.timeoutCeiling = kTimeoutMs;
    }

    // Runs the operation and checks its wall time: each exchange may take its time-out and
    // the slack, and one more exchange may have gone unanswered (a muted request).
    bool TimedRun(const Operation& operation, const char* phase) {
        const std::size_t before = Box([](sim::CSimBox& box) { return box.Requests().size(); });
        const auto start = std::chrono::steady_clock::now();
        const bool ok = (this->*operation.run)();
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::steady_clock::now() - start)
                              .count();
        const std::size_t requests =
            Box([](sim::CSimBox& box) { return box.Requests().size(); }) - before;
        EXPECT_LE(took, static_cast<long>((requests + 1) * (kTimeoutMs + kSlackMs)))
            << phase << ": " << requests << " requests";
        return ok;
    }

    CTempDir folder;
    int downloads = 0;
};

const std::vector<Operation> FaultMatrix::kOperations{
    {"PlainCommand", &kKx100, {0x20}, &FaultMatrix::PrepareRam, &FaultMatrix::RunChecksum},
    {"Dump", &kKx100, {0x24}, &FaultMatrix::PrepareRam, &FaultMatrix::RunDump},
    {"MemorySetRead", &kKx100, {0x22}, &FaultMatrix::PrepareRam, &FaultMatrix::RunMemorySetRead},
    {"Download", &kKx100, {0x90}, &FaultMatrix::PrepareNothing, &FaultMatrix::RunDownload},
    {"TextUpload", &kKx100, {0x92}, &FaultMatrix::PrepareRam, &FaultMatrix::RunTextUpload},
    {"BinaryUpload", &kKx100, {0x93}, &FaultMatrix::PrepareRam, &FaultMatrix::RunBinaryUpload},
    {"BootDownload", &kKx500w, {0x85}, &FaultMatrix::PrepareBoot, &FaultMatrix::RunBootDownload},
    {"FirmwareUpdate",
     &kKx100,
     {0x90, 0x53},
     &FaultMatrix::PrepareNothing,
     &FaultMatrix::RunFirmwareUpdate},
    {"SpeedChange", &kKx100, {0x31}, &FaultMatrix::PrepareNothing, &FaultMatrix::RunSpeedChange},
    {"IdCollation", &kKx400f, {0x84}, &FaultMatrix::PrepareNothing, &FaultMatrix::RunIdCollation},
    {"ProgramBasic", &kKx100, {0x14}, &FaultMatrix::PrepareTarget, &FaultMatrix::RunProgram},
    {"ProgramTable", &kKx400f, {0x14}, &FaultMatrix::PrepareTarget, &FaultMatrix::RunProgram},
    {"MacroBasic", &kKx100, {0x12}, &FaultMatrix::PrepareTarget, &FaultMatrix::RunMacro},
    {"MacroTable", &kKx400f, {0x12}, &FaultMatrix::PrepareTarget, &FaultMatrix::RunMacro},
};

TEST_P(FaultMatrix, Cell) {
    const Operation& operation = kOperations[std::get<0>(GetParam())];
    const Fault fault = std::get<1>(GetParam());
    SCOPED_TRACE(std::string(operation.name) + " x " + kFaults.at(fault).name);

    (this->*operation.prepare)();
    Inject(operation, fault);
    const bool ok = TimedRun(operation, "under the fault");
    if (fault == Fault::ErrorStatus || fault == Fault::NeverAnswer || fault == Fault::DelayBeyond) {
        EXPECT_FALSE(ok) << "a failure reported as success, result " << std::hex << doc.link.result;
    }
    if (fault == Fault::DelayWithin) {
        EXPECT_TRUE(ok) << "an answer within the time-out was not taken, result " << std::hex
                        << doc.link.result;
    }

    Box([](sim::CSimBox& box) { box.Faults() = sim::CFaults{}; });
    if (server->HungUp())
        Replug();
    (this->*operation.prepare)();
    EXPECT_TRUE(TimedRun(operation, "after the fault"))
        << "no recovery, result " << std::hex << doc.link.result;
}

std::string CellName(const ::testing::TestParamInfo<std::tuple<std::size_t, Fault>>& info) {
    return std::string(FaultMatrix::kOperations[std::get<0>(info.param)].name) + "_" +
           kFaults.at(std::get<1>(info.param)).name;
}

INSTANTIATE_TEST_SUITE_P(
    Cells, FaultMatrix,
    ::testing::Combine(::testing::Range<std::size_t>(0, FaultMatrix::kOperations.size()),
                       ::testing::ValuesIn(AllFaults())),
    CellName);

} // namespace
} // namespace qtx::test
