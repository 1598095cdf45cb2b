// The S-record split by address: the input is the source file, its first four bytes the
// window. What it copies must be sound records of the source, inside the window.
#include "support.h"

#include "hexfile/hexformat.h"
#include "hexfile/hexrecord.h"
#include "hexfile/srecsplit.h"

#include <filesystem>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qtx;
    if (size < 4)
        return 0;
    const std::uint32_t low = std::uint32_t(data[0]) << 8 | data[1];
    const std::uint32_t high = (std::uint32_t(data[2]) << 16 | std::uint32_t(data[3]) << 8) | 0xFF;
    const std::string_view source = fuzz::Text(data + 4, size - 4);
    const std::filesystem::path input = fuzz::WriteInput("source.mot", source);
    const std::filesystem::path output = fuzz::Folder() / "part.mot";
    std::filesystem::remove(output);

    CExtraction extraction = ExtractSRecords(input, output, low, high);
    if (extraction.result != 0)
        return 0;
    QTX_FUZZ_CHECK(extraction.copied <= extraction.dataRecords);
    const std::string part = fuzz::ReadWhole(output);
    std::string_view rest = part;
    std::uint32_t dataLines = 0;
    while (!rest.empty()) {
        std::size_t end = rest.find('\n');
        QTX_FUZZ_CHECK(end != std::string_view::npos); // every line ended
        std::string_view line = rest.substr(0, end + 1);
        rest.remove_prefix(end + 1);
        CHexDecoder decoder(kHexMotorola);
        CHexRecord record;
        if (line.size() >= 2 && line[0] == 'S' && (line[1] == '8' || line[1] == '9'))
            continue; // the end records the split writes itself
        // a copied line is passed on as it stood in the source
        QTX_FUZZ_CHECK(source.find(line.substr(0, line.find_first_of("\r\n"))) !=
                       std::string_view::npos);
        if (decoder.Decode(line, record) == RecordFault::None && record.kind == RecordKind::Data)
            QTX_FUZZ_CHECK(record.address >= low && record.address <= high);
        ++dataLines;
    }
    QTX_FUZZ_CHECK(dataLines == extraction.copied);
    return 0;
}
