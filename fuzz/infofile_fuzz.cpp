// The MCU information file reader on arbitrary file content.
#include "support.h"

#include "devinfo/mcuinfo.h"
#include "platform/text.h"

namespace {

// The name of the first section the file names, so that the reader gets past the search.
std::string FirstDeviceName(std::string_view text) {
    std::size_t key = text.find("MCU name");
    if (key == std::string_view::npos)
        return "KX-400F";
    std::size_t equals = text.find('=', key);
    std::size_t end = text.find_first_of("\r\n", key);
    if (equals == std::string_view::npos || equals > end)
        return "KX-400F";
    return std::string(qtx::Trim(text.substr(equals + 1, end - equals - 1)));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qtx;
    fuzz::InstallQuietPort();
    std::string_view text = fuzz::Text(data, size);
    fuzz::WriteInput("FUZZ.INF", text);
    const std::string name = FirstDeviceName(text);
    for (bool model1M : {false, true}) {
        CMcuInfo first, second;
        bool parsed = first.ParseInfoFile("FUZZ.INF", name, model1M);
        // The reader depends on nothing but the file: a second record reads the same.
        QTX_FUZZ_CHECK(second.ParseInfoFile("FUZZ.INF", name, model1M) == parsed);
        QTX_FUZZ_CHECK(first == second);
        if (parsed) {
            first.AttributeAt(first.startAddress);
            first.AttributeAt(first.endAddress);
            CMcuInfo copy;
            copy.Assign(first);
        }
    }
    return 0;
}
