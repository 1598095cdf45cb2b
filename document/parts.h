#pragma once
#include <cstdint>
#include <vector>

#include "devinfo/mcuinfo.h"

namespace qtx {

// One sub-range of an operation with the ROM area it lies in. powerFlag is the area's
// "Power On/Off" choice: a table-driven part is switched to when it is set, a basic part
// when its area is not NORMAL.
struct Part {
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    std::uint32_t romType = 0; // 0 NORMAL, 4 OSD1, 8 OSD2
    std::uint32_t powerFlag = 0;

    bool operator==(const Part&) const = default;
};

enum class AreaListKind { Blank, Read, Verify, Program, Rom };

const std::vector<RomArea>& AreaList(const CMcuInfo& record, AreaListKind kind);

// The parts of start..end: its overlaps with the areas of the list, in list order; the whole
// range as one NORMAL part when the record lists no such areas. Empty when start..end
// touches none of the areas (the caller refuses such a range before sending anything).
std::vector<Part> SplitByAreas(const std::vector<RomArea>& areas, std::uint32_t start,
                               std::uint32_t end);
std::vector<Part> SplitByRomAreas(const CMcuInfo& record, std::uint32_t start, std::uint32_t end);
std::vector<Part> SplitByAreaList(const CMcuInfo& record, AreaListKind kind, std::uint32_t start,
                                  std::uint32_t end);

} // namespace qtx
