// The box's line streams: download and boot download (HEX lines in), text upload and RAM
// read (records or raw groups out, one piece per ACK). A request inside a stream is taken
// as outside it.
#include "sim/boxwords.h"

namespace qtx::sim {

namespace {

// Moves RAM contents between host and box, with the member stream telling which transfer is open.
// Download, BootDownload, Upload and RamRead check their fields and open a stream; StreamLineByte
// then gathers input lines for DownloadLine or BootLine, while NextUploadPiece sends output.
// EndStream closes any of them but leaves the error, counts and version candidate in place,
// because the final answer is built after it. A word cell takes two file addresses, high byte
// first, in both directions.
constexpr std::size_t kMaxStreamLine = 600; // longer HEX lines are cut and then refused

std::uint16_t RecordStatus(RecordFault fault) {
    // Format leaves the switch for the shared return, so a value outside the enum gets the format
    // error too.
    switch (fault) {
    case RecordFault::None:
        return kOk;
    case RecordFault::Character:
        return kRecordCharacterError;
    case RecordFault::Checksum:
        return kRecordChecksumError;
    case RecordFault::WrongKind:
        return kWrongRecordKind;
    case RecordFault::Format:
        break;
    }
    return kRecordFormatError;
}

} // namespace

// A "$" never occurs in a HEX record: it starts a request even in the middle of a line the
// host gave up on, and the request is collected as outside a stream, its length limit
// included; the rest of one too long to be a request is dropped up to its CR.
void CSimBox::StreamLineByte(std::uint8_t byte) {
    if (byte == '$' || inFrame) {
        FrameByte(byte);
    } else if (overlongFrame) {
        overlongFrame = byte != '\r';
    } else if (byte == '\r') {
        std::string line;
        // The swap empties text before the line is handled, so EndStream can clear text while the
        // handler still holds a reference to its line.
        line.swap(text);
        if (line.empty())
            return;
        if (stream == Stream::Download)
            DownloadLine(line);
        else
            BootLine(line);
    } else if (byte != '\n' && text.size() < kMaxStreamLine) {
        // LF is dropped, so CR LF and a lone CR both end a line once; bytes past the limit are
        // dropped until that CR.
        text += char(byte);
    }
}

void CSimBox::EndStream() {
    stream = Stream::None;
    upload = {};
    readLeft = 0;
    text.clear();
}

void CSimBox::Download(CFields& f) {
    downloadOffset = f.Take(6);
    std::uint32_t fileKind = f.Take(2);
    if (fileKind > 1) {
        Reply(kBadParameter);
        return;
    }
    intel = fileKind == 0;
    intelBase = 0;
    // Lines get no answer of their own: the first error is kept here and goes out with the end
    // record.
    downloadError = kOk;
    downloadLines = 0;
    versionCandidate.clear();
    stream = Stream::Download;
    text.clear();
    Reply(kOk);
}

void CSimBox::StoreDownloadByte(std::uint32_t fileAddress, std::uint8_t value) {
    bool words = WordCells(setting.dataType);
    std::uint32_t cellAddress = words ? fileAddress / 2 : fileAddress;
    std::uint32_t index = cellAddress - downloadOffset;
    // The first test catches an index that wrapped below zero. With word cells and offset 0x100,
    // file address 0x203 is cell 0x101, index 1, low byte. A byte outside RAM is skipped and later
    // ones are still stored.
    if (cellAddress < downloadOffset || index >= ram.size()) {
        if (downloadError == kOk)
            downloadError = kRecordOutsideRam;
        return;
    }
    if (!words)
        ram[index] = value;
    else if (fileAddress % 2 == 0)
        ram[index] = std::uint16_t((ram[index] & 0x00FF) | value << 8);
    else
        ram[index] = std::uint16_t((ram[index] & 0xFF00) | value);
}

void CSimBox::DownloadLine(const std::string& line) {
    // Counted before decoding, so a faulty line still keeps its place in the count; blank lines do
    // not get here.
    ++downloadLines;
    CRecord record;
    RecordFault fault = DecodeRecord(line, intel, intelBase, record);
    if (fault != RecordFault::None) {
        if (downloadError == kOk)
            downloadError = RecordStatus(fault);
        return;
    }
    if (record.kind == RecordKind::Data) {
        for (std::size_t i = 0; i < record.bytes.size(); ++i)
            StoreDownloadByte(record.address + std::uint32_t(i), record.bytes[i]);
        // a firmware file carries its version in the first data bytes of its second line
        if (downloadLines == 2 && intel && record.bytes.size() >= 3)
            versionCandidate.assign(record.bytes.begin(), record.bytes.begin() + 3);
        return;
    }
    if (record.kind == RecordKind::End) {
        EndStream();
        // The candidate takes effect only after a whole file without error; a broken-off download
        // leaves the old version.
        if (downloadError == kOk && intel)
            firmwareVersion = versionCandidate;
        Answer(0x90, downloadError, {});
    }
}

void CSimBox::BootDownload(CFields& f) {
    bootExpectedCount = f.Take(4);
    bootExpectedSum = f.Take(2);
    std::uint32_t fileKind = f.Take(2);
    // An empty boot version marks a target without boot download.
    if (target().bootVersion.empty()) {
        Reply(kNotSupported);
        return;
    }
    if (fileKind > 1) {
        Reply(kBadParameter);
        return;
    }
    intel = fileKind == 0;
    intelBase = 0;
    bootCount = bootSum = 0;
    // Zero-filled, so a version byte the file does not supply fails the printable test in
    // BootLine.
    bootDescription.assign(16, '\0');
    stream = Stream::BootDownload;
    text.clear();
    Queue(std::string(1, char(kAck)));
}

void CSimBox::BootLine(const std::string& line) {
    CRecord record;
    RecordFault fault = DecodeRecord(line, intel, intelBase, record);
    if (fault != RecordFault::None) {
        EndStream();
        Answer(0x85, RecordStatus(fault), {});
        return;
    }
    if (record.kind == RecordKind::End) {
        EndStream();
        // Only the low 8 bits of the sum count: data bytes 0x80 and 0x90 add up to 0x110 and match
        // an expected count of 2 and sum of 0x10.
        bool match = bootCount == bootExpectedCount && (bootSum & 0xFF) == bootExpectedSum;
        // the boot program names its version in description bytes 0x805-0x807
        std::string named = bootDescription.substr(5, 3);
        if (match &&
            std::all_of(named.begin(), named.end(), [](char c) { return c > ' ' && c < 0x7F; }))
            target().bootVersion = named;
        // An unprintable name merely keeps the old version; the status depends on count and sum
        // alone.
        Answer(0x85, match ? kOk : kBootSumMismatch, {});
        return;
    }
    for (std::size_t i = 0; i < record.bytes.size(); ++i) {
        ++bootCount;
        bootSum += record.bytes[i];
        std::uint32_t address = record.address + std::uint32_t(i);
        if (address >= 0x800 && address < 0x810)
            bootDescription[address - 0x800] = char(record.bytes[i]);
    }
    Queue(std::string(1, char(kAck)));
}

void CSimBox::Upload(CFields& f) {
    std::uint32_t start = f.Take(6), end = f.Take(6), offset = f.Take(6), textKind = f.Take(2);
    if (std::uint16_t bad = CheckRange(start, end, 0, RamSize() - 1, false)) {
        Reply(bad);
        return;
    }
    bool words = WordCells(setting.dataType);
    // Inclusive byte addresses, computed in 64 bits so that doubling cannot wrap before the limit
    // check. Word cells 0x10 to 0x1F with offset 0x100 give 0x220 to 0x23F.
    std::uint64_t first =
        words ? 2 * (std::uint64_t(start) + offset) : std::uint64_t(start) + offset;
    std::uint64_t last =
        words ? 2 * (std::uint64_t(end) + offset) + 1 : std::uint64_t(end) + offset;
    if (textKind > 1 || last > (textKind == 0 ? 0xFFFFFu : 0xFFFFFFFFu)) {
        Reply(textKind > 1 ? kBadParameter : kEndOutOfRange);
        return;
    }
    // Reverses the mapping of StoreDownloadByte. It captures locals by reference, so it must not
    // be called after Upload returns.
    auto byteAt = [&](std::uint32_t fileAddress) {
        if (!words)
            return std::uint8_t(ram[fileAddress - offset]);
        std::uint16_t cell = ram[fileAddress / 2 - offset];
        return std::uint8_t(fileAddress % 2 == 0 ? cell >> 8 : cell);
    };
    upload = CRecordCursor(std::uint32_t(first), std::uint32_t(last), textKind == 0, byteAt);
    stream = Stream::TextUpload;
    Reply(kOk);
}

void CSimBox::RamRead(CFields& f) {
    std::uint32_t start = f.Take(6), count = f.Take(6);
    // The start is tested before the subtraction, which therefore cannot wrap, and start + count
    // is not formed at all.
    if (count == 0 || start >= RamSize() || RamSize() - start < count) {
        Reply(count == 0 ? kBadParameter : start >= RamSize() ? kStartOutOfRange : kEndOutOfRange);
        return;
    }
    readIndex = start;
    readLeft = count;
    stream = Stream::RamRead;
    Reply(kOk);
}

// Sends one piece per call. A text upload needs one more call after its last line for the closing
// byte and answer, whereas a RAM read answers along with its last group: 40 cells go out as 16, 16
// and 8. Any stream but TextUpload is taken as a RAM read, so call it only in one of these two.
void CSimBox::NextUploadPiece() {
    if (stream == Stream::TextUpload) {
        if (std::string line; upload.Next(line)) {
            Queue(line + "\r\n");
            return;
        }
        EndStream();
        Queue(std::string(1, char(kSub)));
        Answer(0x92, kOk, {});
        return;
    }
    std::uint32_t group = std::min<std::uint32_t>(readLeft, 16);
    std::string bytes;
    for (std::uint32_t i = 0; i < group; ++i)
        bytes += char(ram[readIndex + i] & 0xFF);
    readIndex += group;
    readLeft -= group;
    Queue(bytes);
    if (readLeft == 0) {
        EndStream();
        Answer(0x93, kOk, {});
    }
}

} // namespace qtx::sim
