// The emulator's request parser and its streams, with the input as what a host sends. A
// 0xFF byte splits the input into pieces that arrive a second apart.
#include "support.h"

#include "sim/devicefile.h"
#include "sim/simbox.h"

#include <limits>

namespace {

using namespace qtx;

int Digit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::uint32_t Field(std::string_view text, std::size_t at, std::size_t digits) {
    std::uint32_t value = 0;
    for (std::size_t i = at; i < at + digits; ++i) {
        QTX_FUZZ_CHECK(Digit(text[i]) >= 0); // the box sends upper-case hex only
        value = value << 4 | static_cast<std::uint32_t>(Digit(text[i]));
    }
    return value;
}

// An answer frame the box sends is one: "&", LL, CC, status, data, checksum, CR.
void CheckAnswer(std::string_view frame) {
    QTX_FUZZ_CHECK(frame.size() >= 12 && frame.back() == '\r');
    std::string_view body = frame.substr(1, frame.size() - 2);
    QTX_FUZZ_CHECK(body.size() == 2 * Field(body, 0, 2) + 6);
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < body.size(); i += 2)
        sum += Field(body, i, 2);
    QTX_FUZZ_CHECK((sum & 0xFF) == 0);
}

sim::CBoxConfig Config() {
    sim::CBoxConfig config;
    sim::CDeviceDescription device;
    std::string error;
    if (!sim::LoadDeviceDescription(QTX_SAMPLE_DATA "/sim/kx100.sim", device, error))
        fuzz::Fail(__FILE__, __LINE__, error.c_str());
    config.devices.push_back(device);
    // RAM for the device's range only (the emulator's --ram-size): each input starts from a
    // copy of it, and requests beyond it still meet the range checks.
    config.ramSize = device.end + 1;
    std::string reason;
    if (!sim::CSimBox::Resolve(config, reason))
        fuzz::Fail(__FILE__, __LINE__, reason.c_str());
    return config;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // One emulator for the whole run, brought back to its start before each input, so that
    // an input stands alone; building one costs far more than its RAM's copy.
    static const sim::CSimBox pristine(Config());
    static sim::CSimBox box(pristine);
    box = pristine;
    const std::uint32_t ramSize = box.RamSize();
    std::int64_t now = 0;
    auto drain = [&] {
        for (sim::COutput& output : box.Output())
            if (!output.bytes.empty() && output.bytes[0] == '&')
                CheckAnswer(output.bytes);
        box.Output().clear();
    };
    for (std::size_t begin = 0; begin < size;) {
        std::size_t end = begin;
        while (end < size && data[end] != 0xFF)
            ++end;
        box.Receive(data + begin, end - begin, now);
        drain();
        now += 1'000'000'000;
        if (box.NextTimer() <= now)
            box.Tick(now);
        drain();
        begin = end + 1;
    }
    box.Tick(std::numeric_limits<std::int64_t>::max() / 2);
    drain();
    QTX_FUZZ_CHECK(box.RamSize() == ramSize);
    QTX_FUZZ_CHECK(box.Requests().size() <= 4096);
    return 0;
}
