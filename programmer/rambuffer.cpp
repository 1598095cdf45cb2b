// The RAM buffer commands: checksum, fill, memory set and counters, move, exchange, clear.
#include "programmer/programmer.h"

namespace qtx {
namespace {

// Reads a byte of BCD digits as the decimal number it shows (0x42 is 42).
unsigned FromBcd(std::uint32_t cell) {
    return ((cell >> 4) & 0xF) * 10 + (cell & 0xF);
}
std::uint32_t ToBcd(unsigned value) {
    return (value / 10) << 4 | value % 10;
}

} // namespace

bool CProgrammer::Checksum(std::uint32_t start, std::uint32_t end, std::uint32_t& checksum) {
    checksum = 0;
    return TimedExchange(
        [&] { RamSum(start, end, checksum); },
        [&](ElapsedTime e) { theReporter.ReportChecksum(result, e, start, end, checksum); });
}

bool CProgrammer::RamSum(std::uint32_t start, std::uint32_t end, std::uint32_t& sum) {
    sum = 0;
    std::uint32_t first = 0, last = 0;
    if (!MapRange(start, end, first, last) ||
        !ExchangeCommand(kCommandChecksum, HexFields({{first, 6}, {last, 6}})))
        return false;
    sum = AnswerValue(kAnswerValue);
    return true;
}

bool CProgrammer::Fill(std::uint32_t start, std::uint32_t end, std::uint32_t value) {
    return TimedExchange(
        [&] {
            std::uint32_t first = 0, last = 0;
            if (MapRange(start, end, first, last))
                ExchangeCommand(kCommandFill, HexFields({{first, 6}, {last, 6}, {value, 4}}));
        },
        [&](ElapsedTime e) { theReporter.ReportFill(result, e, start, end, value); });
}

bool CProgrammer::MemorySetWrite(std::uint32_t address, std::uint32_t value) {
    return TimedExchange(
        [&] {
            std::uint32_t index = 0;
            if (MapRange(address, address, index, index))
                ExchangeCommand(kCommandMemorySet, HexFields({{index, 6}, {value, 4}, {1, 2}}));
        },
        [&](ElapsedTime e) { theReporter.ReportMemorySet(result, e, address, value, 1); });
}

bool CProgrammer::MemorySetRead(std::uint32_t address, std::uint32_t& value) {
    value = 0;
    return TimedExchange(
        [&] {
            std::uint32_t index = 0;
            if (MapRange(address, address, index, index) &&
                ExchangeCommand(kCommandMemorySet, HexFields({{index, 6}, {0, 4}, {0, 2}})))
                value = AnswerValue(kAnswerValue);
        },
        [&](ElapsedTime e) { theReporter.ReportMemorySet(result, e, address, value, 0); });
}

bool CProgrammer::MemorySetRange(std::uint32_t start, std::span<const std::uint16_t> cells) {
    for (std::size_t i = 0; i < cells.size(); ++i)
        if (!MemorySetWrite(start + static_cast<std::uint32_t>(i), cells[i]))
            return false;
    return true;
}

bool CProgrammer::StepCounter(CounterStep step, std::uint32_t address, bool twoCells,
                              bool decimal) {
    unsigned low = 0;
    unsigned high = 0;
    auto report = [&] {
        theReporter.ReportCounterStep(result, step, address, high, low, twoCells, decimal);
        return Succeeded(result);
    };
    std::uint32_t index = 0;
    if (twoCells && Map().RamIndexOf(address, index) && (index & 1)) {
        result = kResultStartOutOfRange;
        return report();
    }
    std::uint32_t lowCell = 0;
    std::uint32_t highCell = 0;
    if (!MemorySetRead(address, lowCell) || !MemorySetRead(address + 1, highCell))
        return report();
    const unsigned top = decimal ? 99 : 0xFF;
    low = decimal ? FromBcd(lowCell) : lowCell & 0xFF;
    high = decimal ? FromBcd(highCell) : highCell & 0xFF;
    // one step with wrap-around; true when it carried out of (or borrowed from) the part
    auto stepPart = [&](unsigned& part) {
        if (step == CounterStep::Increment) {
            part = part >= top ? 0 : part + 1;
            return part == 0;
        }
        part = part == 0 ? top : part - 1;
        return part == top;
    };
    if (stepPart(low) && twoCells)
        stepPart(high);
    auto cell = [&](unsigned part) { return decimal ? ToBcd(part) : part; };
    if (MemorySetWrite(address, cell(low)) && twoCells)
        MemorySetWrite(address + 1, cell(high));
    return report();
}

bool CProgrammer::Move(std::uint32_t start, std::uint32_t end, std::uint32_t destination) {
    return TimedExchange(
        [&] {
            std::uint32_t first = 0, last = 0, target = 0;
            if (MapRange(start, end, first, last) &&
                MapRange(destination, destination, target, target))
                ExchangeCommand(kCommandMove, HexFields({{first, 6}, {last, 6}, {target, 6}}));
        },
        [&](ElapsedTime e) { theReporter.ReportMove(result, e, start, end, destination); });
}

bool CProgrammer::ExchangeRam(std::uint32_t start, std::uint32_t end) {
    return TimedExchange(
        [&] {
            std::uint32_t first = 0, last = 0;
            if ((start & 1) != 0 || (end & 1) == 0)
                result = kResultParameterError;
            else if (MapRange(start, end, first, last))
                ExchangeCommand(kCommandExchange, HexFields({{first, 6}, {last, 6}}));
        },
        [&](ElapsedTime e) { theReporter.ReportExchange(result, e, start, end); });
}

bool CProgrammer::RamClear() {
    return TimedExchange([&] { ExchangeCommand(kCommandRamClear, {}); },
                         [&](ElapsedTime e) { theReporter.ReportRamClear(result, e); });
}

} // namespace qtx
