// The record's addressing: RAM indices of device addresses and the RAM commands' range checks.
#include "devinfo/addressmap.h"

#include "devinfo/mcuinfo.h"

namespace qtx {

CAddressMap::CAddressMap(const CMcuInfo& record)
    : offsetAddress(record.offsetAddress), userOffset(record.userOffset),
      ramBase(record.offsetAddress + record.userOffset), ramSize(record.ramSize),
      gapStart(record.gapStart), gapEnd(record.gapEnd), gapLength(record.gapLength),
      mapKind(record.mapKind), dataType(record.dataType) {}

bool CAddressMap::RamIndexOf(std::uint32_t address, std::uint32_t& index) const {
    if (address < ramBase || address - GapBelow(address) < ramBase)
        return false;
    index = RamAddressOf(address) - ramBase;
    return true;
}

CAddressMap::RamRangeFault CAddressMap::CheckRamRange(std::uint32_t first,
                                                      std::uint32_t last) const {
    return CheckRange(first, last, nullptr);
}

CAddressMap::RamRangeFault CAddressMap::CheckMoveRange(std::uint32_t first, std::uint32_t last,
                                                       std::uint32_t destination) const {
    return CheckRange(first, last, &destination);
}

CAddressMap::RamRangeFault CAddressMap::CheckRange(std::uint32_t first, std::uint32_t last,
                                                   const std::uint32_t* destination) const {
    if (InGap(first))
        return RamRangeFault::Start;
    if (InGap(last) || (destination && InGap(*destination)))
        return RamRangeFault::End;
    if (first < ramBase)
        return RamRangeFault::Start;
    if (last > LastRamAddress())
        return RamRangeFault::End;
    if (last < first)
        return RamRangeFault::Order;
    if (destination && *destination > LastRamAddress())
        return RamRangeFault::Destination;
    return RamRangeFault::None;
}

} // namespace qtx
