// The device record's own operations: reset, the erase choices, the mode ranges kept per area.
#include "devinfo/mcuinfo.h"

#include "platform/text.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string_view>
#include <utility>

namespace qtx {

void CMcuInfo::Assign(const CMcuInfo& other) {
    // Copy assignment empties savedRange even when source and target are the same object, so
    // without this test a self-assignment would lose the saved range.
    if (this == &other)
        return;
    const std::uint32_t keptRamSize = ramSize;
    *this = other; // leaves the saved range empty
    ramSize = keptRamSize;
}

void CMcuInfo::ClearUnit() {
    unitNo = 0;
    unitName = noneName;
    unitFound = false;
}

// Moves a fresh record over this one after carrying the kept members across, so a newly added
// member is reset unless it is listed here. A saved own range goes too.
void CMcuInfo::Clear() {
    CMcuInfo fresh;
    fresh.unitNo = unitNo;
    fresh.unitName = std::move(unitName);
    fresh.unitFound = unitFound;
    fresh.idCleared = idCleared;
    fresh.ramSize = ramSize;
    fresh.versionFormat = versionFormat;
    fresh.firmwareKindS = firmwareKindS;
    *this = std::move(fresh);
}

void CMcuInfo::Reset() {
    ClearUnit();
    Clear();
}

std::uint8_t CMcuInfo::BitsPerCell() const {
    static constexpr std::uint8_t widths[] = {9, 10, 8, 16};
    return dataType < std::size(widths) ? widths[dataType] : 0xFF;
}

std::uint8_t CMcuInfo::AttributeAt(std::uint32_t address) const {
    // Where ranges overlap, the earlier entry wins.
    for (const BlockAttribute& range : blockAttributes)
        if (range.first <= address && address <= range.last)
            return static_cast<std::uint8_t>(range.attribute);
    return 0;
}

namespace {

// The eight values that make up an address range and its device setting.
void CopyRange(const CMcuInfo& from, AreaMap& to) {
    to.start = from.startAddress;
    to.end = from.endAddress;
    to.offset = from.offsetAddress;
    to.extraOffset = from.userOffset;
    to.vdd = from.vddOutput;
    to.commAlgorithm = from.commAlgorithm;
    to.dataType = from.dataType;
    to.clockTiming = from.clockTiming;
}

bool CopyRange(const std::optional<AreaMap>& from, CMcuInfo& to) {
    if (!from)
        return false;
    to.startAddress = from->start;
    to.endAddress = from->end;
    to.offsetAddress = from->offset;
    to.userOffset = from->extraOffset;
    to.vddOutput = from->vdd;
    to.commAlgorithm = from->commAlgorithm;
    to.dataType = from->dataType;
    to.clockTiming = from->clockTiming;
    return true;
}

} // namespace

bool CMcuInfo::SaveOwnRange() {
    // A second save replaces the first. Saving while a map is applied would keep the map's values,
    // not the device's own.
    savedRange.emplace();
    CopyRange(*this, *savedRange);
    return true;
}

bool CMcuInfo::ApplyBootMap() {
    return CopyRange(bootAreaMap, *this);
}
bool CMcuInfo::ApplyNormalMap() {
    return CopyRange(normalAreaMap, *this);
}
bool CMcuInfo::RestoreOwnRange() {
    return CopyRange(savedRange, *this);
}

void CMcuInfo::ApplyRange(const AreaInfo& area) {
    startAddress = area.start;
    endAddress = area.end;
    offsetAddress = area.offset;
    userOffset = 0;
    vddOutput = area.flashInfo[0];
    commAlgorithm = area.flashInfo[1];
    dataType = area.flashInfo[2];
}

bool CMcuInfo::EraseChoices(std::vector<EraseArea>& choices) const {
    choices.clear();
    if (eraseAreas.empty())
        return false;
    constexpr std::string_view wholeDevice = "All Erase";
    const bool startsWithWhole = eraseAreas.front().rangeText == wholeDevice;
    for (const EraseArea& area : eraseAreas)
        if (!startsWithWhole || area.rangeText != wholeDevice)
            choices.push_back(area);
    // True even when the list holds nothing but "All Erase" entries and choices stays empty.
    return true;
}

bool CMcuInfo::SplitList(const std::string& text, std::vector<ListItem>& items) {
    // Counts kept pieces: in "A>>B" the B gets index 1, not 2.
    std::uint32_t index = 0;
    for (std::string_view piece : Split(text, '>')) {
        // Empty pieces ("A>>B", a trailing ">") name no value; reading them as 0 would
        // add an address nobody wrote.
        if (Trim(piece).empty())
            continue;
        std::uint32_t value = 0;
        ReadHexNumber(piece, value);
        items.push_back({value, index++});
    }
    return !items.empty();
}

void CMcuInfo::WriteModeRanges(std::uint32_t start, std::uint32_t end, std::uint32_t unitSize,
                               std::vector<WriteModeRange>& pieces) const {
    if (end < start)
        return;
    std::uint64_t first = start;
    // In 32 bits the count of the range 0 to 0xFFFFFFFF would wrap to 0.
    std::uint64_t count = std::uint64_t{end} - start + 1;
    auto add = [&](std::uint8_t algorithm, std::uint64_t length) {
        pieces.push_back({algorithm, static_cast<std::uint32_t>(first),
                          static_cast<std::uint32_t>(first + length - 1)});
        first += length;
        count -= length;
    };
    if ((unitSize != 4 && unitSize != 8) || count < unitSize) {
        add(algorithm1Byte, count);
        return;
    }
    // Single cells up to the next address whose low nibble is 8 or 0, counted from the
    // nibble after the start's: a start on nibble 8 runs to the next 0, as one on 9 does.
    const std::uint64_t nibble = first & 0xF;
    // With start 0x1003, end 0x1015 and unitSize 4, nibble 3 gives a lead of 5 (0x1003 to 0x1007),
    // three units cover 0x1008 to 0x1013, and two single cells remain. Limiting by count keeps the
    // lead inside a range that ends before the boundary.
    const std::uint64_t lead =
        nibble == 0 ? 0 : std::min<std::uint64_t>((nibble < 8 ? 8 : 16) - nibble, count);
    if (lead != 0)
        add(algorithm1Byte, lead);
    const std::uint64_t units = count / unitSize;
    if (units != 0)
        add(unitSize == 4 ? algorithm4Byte : algorithm8Byte, units * unitSize);
    if (count != 0)
        add(algorithm1Byte, count);
}

} // namespace qtx
