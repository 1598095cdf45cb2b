// The area lists of a record by kind.
#include "document/parts.h"

#include <algorithm>

namespace qtx {

// Cuts an address range into the pieces that lie in a record's areas. The kind selects one of the
// record's lists, with the ROM areas as the fallback, and every split ends in SplitByAreas. The
// list is returned by reference, so it is valid only as long as the record.
const std::vector<RomArea>& AreaList(const CMcuInfo& record, AreaListKind kind) {
    switch (kind) {
    case AreaListKind::Blank:
        return record.blankAreas;
    case AreaListKind::Read:
        return record.readAreas;
    case AreaListKind::Verify:
        return record.verifyAreas;
    case AreaListKind::Program:
        return record.programAreas;
    case AreaListKind::Rom:
        break;
    }
    return record.romAreas;
}

std::vector<Part> SplitByAreas(const std::vector<RomArea>& areas, std::uint32_t start,
                               std::uint32_t end) {
    if (areas.empty())
        return {Part{start, end, 0, 0}};
    std::vector<Part> parts;
    for (const RomArea& area : areas)
        if (area.start <= end && start <= area.end)
            parts.push_back({std::max(start, area.start), std::min(end, area.end), area.romType,
                             area.powerFlag});
    return parts;
}

std::vector<Part> SplitByRomAreas(const CMcuInfo& record, std::uint32_t start, std::uint32_t end) {
    return SplitByAreas(record.romAreas, start, end);
}

std::vector<Part> SplitByAreaList(const CMcuInfo& record, AreaListKind kind, std::uint32_t start,
                                  std::uint32_t end) {
    return SplitByAreas(AreaList(record, kind), start, end);
}

} // namespace qtx
