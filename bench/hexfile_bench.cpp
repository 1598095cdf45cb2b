// HEX file speed against srec_cat on 1 MiB of deterministic data, both on the same bytes and
// the same record length, each figure the best of three rounds: writing Intel HEX from a
// memory image, reading that file (every record checked) and writing it as S-records, and
// cutting the lower half out of the S-record file. Our side runs the product's writer,
// decoder and extraction.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "hexfile/hexformat.h"
#include "hexfile/hexrecord.h"
#include "hexfile/hexwriter.h"
#include "hexfile/srecsplit.h"
#include "platform/textfile.h"
#include "support/program.h"
#include "support/tempdir.h"

namespace {

using Steady = std::chrono::steady_clock;
constexpr std::uint32_t kImageBytes = 1 << 20;
constexpr int kRounds = 3;

// Runs every round even after one has failed, because run() stands on the left of &&; ok then
// stays false across rounds and across later calls. Taking the lowest time leaves out rounds
// slowed by other load on the machine.
double BestOf(const std::function<bool()>& run, bool& ok) {
    double best = 1e9;
    for (int round = 0; round < kRounds; ++round) {
        const Steady::time_point start = Steady::now();
        ok = run() && ok;
        best = std::min(best, std::chrono::duration<double>(Steady::now() - start).count());
    }
    return best;
}

bool WriteImage(const std::vector<std::uint8_t>& image, const std::filesystem::path& path,
                std::uint8_t format) {
    qtx::CTextWriter out;
    if (!out.Create(path))
        return false;
    qtx::CHexRecordWriter writer(out, format);
    // The image must hold at least one byte: last is the inclusive end address, 0xFFFFF for 1 MiB,
    // and an empty image would wrap it to 0xFFFFFFFF.
    const std::uint32_t last = static_cast<std::uint32_t>(image.size()) - 1;
    for (std::uint32_t address = 0; address <= last;) {
        const std::uint32_t length = qtx::CHexRecordWriter::RecordLength(address, last);
        if (!writer.Record(address, std::span(image).subspan(address, length)))
            return false;
        // Moving on by exactly the length just written keeps the records adjacent, with no gap or
        // overlap.
        address += length;
    }
    // A file that cannot be finished or closed makes the round a failure instead of a fast time.
    return writer.Finish() && out.Close();
}

// Reads a HEX file record by record, every one checked, and writes its data as S-records.
bool Convert(const std::filesystem::path& from, const std::filesystem::path& to) {
    qtx::CTextLines lines(qtx::kHexLineLimit, qtx::CTextLines::LongLine::End);
    qtx::CTextWriter out;
    if (!lines.Open(from) || !out.Create(to))
        return false;
    // One decoder serves the whole file. An Intel HEX data record carries only 16 address bits, so
    // the upper bits of an address above 0xFFFF come from an earlier record.
    qtx::CHexDecoder decoder(qtx::kHexIntel);
    qtx::CHexRecordWriter writer(out, qtx::kHexMotorola);
    qtx::CHexRecord record;
    for (std::string line; lines.Next(line);) {
        if (decoder.Decode(line, record) != qtx::RecordFault::None)
            return false;
        // Records of other kinds are decoded and checked too, but only data reaches the S-record
        // writer, which is ended by its own Finish.
        if (record.kind == qtx::RecordKind::Data && !writer.Record(record.address, record.bytes))
            return false;
    }
    return writer.Finish() && out.Close();
}

} // namespace

int main() {
    qtx::test::CTempDir dir;
    std::vector<std::uint8_t> image(kImageBytes);
    // The pattern differs from one 4 KiB page to the next: byte 0 is 0x00, byte 0x1000 is 0x01.
    // The 256 pages of 1 MiB get 256 different offsets, so exchanged pages would show in the
    // comparison at the end.
    for (std::uint32_t i = 0; i < kImageBytes; ++i)
        image[i] = static_cast<std::uint8_t>(i * 13 + (i >> 12));
    std::string binary(image.begin(), image.end());
    const std::string bin = dir.Write("image.bin", binary).string();
    const std::string ourHex = (dir / "ours.hex").string(), ourS = (dir / "ours.s").string();

    bool ok = true;
    const double writeOurs = BestOf([&] { return WriteImage(image, ourHex, qtx::kHexIntel); }, ok);
    // The order is fixed: this step reads the HEX file written just above, and the extraction
    // below reads the S-record file made here.
    const double convertOurs = BestOf([&] { return Convert(ourHex, ourS); }, ok);
    int part = 0;
    const double splitOurs = BestOf(
        [&] {
            // the extraction makes a new file each time, as the download does
            const auto piece = dir / ("half" + std::to_string(part++) + ".s1");
            // Both ends are inclusive, so 0 to 0x7FFFF is 512 KiB; srec_cat's -crop below names
            // the first address left out, 0x80000, for the same half.
            return qtx::ExtractSRecords(ourS, piece, 0, 0x7FFFF).result == 0;
        },
        ok);
    if (!ok) {
        std::printf("hexfile_bench: our side failed\n");
        return 1;
    }

    if (!qtx::test::ProgramInstalled("srec_cat")) {
        std::printf("srec_cat: absent\n");
        return 0;
    }
    const std::string theirHex = (dir / "theirs.hex").string();
    const std::string theirS = (dir / "theirs.s").string();
    const std::string cropped = (dir / "cropped.s").string();
    auto srecCat = [&](std::vector<std::string> args) {
        args.insert(args.begin(), "srec_cat");
        args.push_back("-output-block-size=16");
        return qtx::test::RunProgram(args) == 0;
    };
    bool theirsOk = true;
    const double writeTheirs = BestOf(
        [&] {
            // The time measured for srec_cat includes starting its process, while our side runs
            // inside this one.
            return srecCat({bin, "-binary", "-o", theirHex, "-intel"});
        },
        theirsOk);
    const double convertTheirs = BestOf(
        [&] {
            // The input is our HEX file, not theirs, so that both converters read the same bytes.
            return srecCat({ourHex, "-intel", "-o", theirS, "-motorola"});
        },
        theirsOk);
    const double splitTheirs = BestOf(
        [&] {
            return srecCat(
                {ourS, "-motorola", "-crop", "0", "0x80000", "-o", cropped, "-motorola"});
        },
        theirsOk);
    if (!theirsOk) {
        std::printf("hexfile_bench: srec_cat failed\n");
        return 1;
    }
    // Their time over ours: 0.50 s against 0.10 s prints 5.00, and a figure below 1 means srec_cat
    // was faster.
    std::printf("intel_write_speedup: %.2f\n", writeTheirs / writeOurs);
    std::printf("intel_to_srec_speedup: %.2f\n", convertTheirs / convertOurs);
    std::printf("srec_split_speedup: %.2f\n", splitTheirs / splitOurs);
    // Both of our files are compared with the raw image by a separate reader. The result is only
    // printed and leaves the exit code at 0.
    const bool reads = qtx::test::RunProgram({"srec_cmp", ourHex, "-intel", bin, "-binary"}) == 0 &&
                       qtx::test::RunProgram({"srec_cmp", ourS, "-motorola", bin, "-binary"}) == 0;
    std::printf("srec_cat_reads_ours: %s\n", reads ? "yes" : "no");
    return 0;
}
