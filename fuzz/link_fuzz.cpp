// The link's answer validation and the RAM streams, with the input as what the box sends.
// The first byte picks the exchange, the next ones its range; the rest is the line.
#include "support.h"

#include "devinfo/mcuinfo.h"
#include "hexfile/hexrecord.h"
#include "platform/clock.h"
#include "programmer/programmer.h"

#include <cctype>
#include <cstring>

namespace {

using namespace qtx;

// A programmer whose line is the input: reads take its bytes, an exhausted input times
// out, and writes go nowhere.
class CMemoryLine : public CProgrammer {
public:
    CMemoryLine(CMcuInfo& record, std::string_view line) : CProgrammer(record), line(line) {}

    bool Read(void* buffer, std::uint32_t count, std::uint32_t* got) override {
        std::uint32_t n = static_cast<std::uint32_t>(std::min<std::size_t>(count, line.size()));
        std::memcpy(buffer, line.data(), n);
        line.remove_prefix(n);
        if (got)
            *got = n;
        result = n == count ? kResultOk : kResultTimeout;
        return n == count;
    }
    bool Write(const void*, std::uint32_t count, std::uint32_t* written) override {
        if (written)
            *written = count;
        return true;
    }

private:
    std::string_view line;
};

// A frame that passed validation really is one: its length, echo and checksum agree.
void CheckFrame(const CMemoryLine& link) {
    const std::string& text = link.lastResponse;
    QTX_FUZZ_CHECK(text.size() >= 11 && text[0] == kResponseStart);
    for (char c : std::string_view(text).substr(1))
        QTX_FUZZ_CHECK(std::isxdigit(static_cast<unsigned char>(c)));
    QTX_FUZZ_CHECK(text.size() == 2 * CProgrammerLink::HexValue(text, 1, 2) + 7);
    QTX_FUZZ_CHECK(text.substr(3, 2) == link.lastRequest.substr(3, 2));
    QTX_FUZZ_CHECK(CProgrammerLink::Checksum(std::string_view(text).substr(1, text.size() - 3)) ==
                   CProgrammerLink::HexValue(text, text.size() - 2, 2));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static CTestClock clock;
    static CScopedClock installed{clock};
    clock.sleeps.clear(); // the record of pauses would grow with every input
    fuzz::InstallQuietPort();
    if (size < 4)
        return 0;
    CMcuInfo record;
    record.startAddress = 0;
    record.endAddress = 0xFFFF;
    record.dataType = data[1] & 3;
    const bool words = record.dataType < 2;
    const std::uint32_t start = data[2], count = 1u + data[3] % 48;
    CMemoryLine link(record, fuzz::Text(data + 4, size - 4));

    switch (data[0] % 5) {
    case 0: { // one framed exchange
        if (link.Exchange(kCommandStatus, "", 100))
            CheckFrame(link);
        break;
    }
    case 1: { // Dump of one block
        std::vector<std::uint16_t> cells;
        if (link.DumpRange(start, start + count - 1, cells)) {
            CheckFrame(link);
            QTX_FUZZ_CHECK(cells.size() == count);
            const std::uint32_t length = CProgrammerLink::HexValue(link.lastResponse, 1, 2);
            QTX_FUZZ_CHECK(length >= 5 + count * (words ? 2 : 1)); // every cell asked for came
        }
        break;
    }
    case 2: { // Memory Set read
        std::uint32_t value = 0;
        if (link.MemorySetRead(start, value)) {
            CheckFrame(link);
            QTX_FUZZ_CHECK(link.lastResponse.size() >= 15); // the value was in the answer
        }
        break;
    }
    case 3: { // binary upload
        std::uint32_t next = start, got = 0;
        bool upload = link.UploadBinary(
            start, count, [&](std::uint32_t index, std::span<const std::uint16_t> cells) {
                QTX_FUZZ_CHECK(index == next);
                for (std::uint16_t cell : cells)
                    QTX_FUZZ_CHECK(cell <= 0xFF);
                next += static_cast<std::uint32_t>(cells.size());
                got += static_cast<std::uint32_t>(cells.size());
                return true;
            });
        if (upload) {
            CheckFrame(link);
            QTX_FUZZ_CHECK(got == count);
        }
        break;
    }
    case 4: { // text upload: only records intact as sent reach the file
        bool upload =
            link.UploadText(start, start + count - 1, 0, data[1] >> 7, [](std::string_view line) {
                QTX_FUZZ_CHECK(UploadedLineIntact(line));
                return true;
            });
        if (upload)
            CheckFrame(link);
        break;
    }
    }
    return 0;
}
