#pragma once
#include <cstdint>

#include "hexfile/hexformat.h"
#include "link/resultcodes.h"

namespace qtx {

// Result words the host sets itself above the link's own frame and line words. Checks
// made before a request is sent reuse the box's error classes with a detail of our own
// (kResultParameterError of the link: alignment broken, address not mappable).
constexpr std::uint32_t kResultStartOutOfRange = 0x2001; // start outside the device, area, RAM
constexpr std::uint32_t kResultEndOutOfRange = 0x2002;   // end (or destination) outside them
constexpr std::uint32_t kResultEndBelowStart = 0x2003;   // table-driven range check
constexpr std::uint32_t kResultStartAboveEnd = 0x2004;   // basic range check; value too wide

constexpr std::uint32_t kResultEraseImpossible = 0x5400;       // no erase blocks or addresses
constexpr std::uint32_t kResultReadProtected = 0x9700;         // a protect block covers the range
constexpr std::uint32_t kResultProtectBitWriteDefect = 0x9800; // protection bit write refused

constexpr std::uint32_t kResultWriteDefectNoData = 0x100050; // page write defect without data
constexpr std::uint32_t kResultBootFileInvalid = 0x400200;   // boot file unusable or exhausted
constexpr std::uint32_t kResultBootFileName = 0x400400;      // boot file name gives no version
constexpr std::uint32_t kResultIdNotInput = 0x600000;
constexpr std::uint32_t kResultForcedEnd = 0xFFFF00; // the user cancelled

// Outcomes of the initial setting (the link's own words pass through).
constexpr std::uint32_t kResultNoVersionText = 0x100400;
constexpr std::uint32_t kResultUnknownModel = 0x700000;
constexpr std::uint32_t kResultUnitChanged = 0x500000; // the box holds another unit
constexpr std::uint32_t kResultUnitInvalid = 0x500100;
constexpr std::uint32_t kResultUnitNotInTables = 0x400300;
constexpr std::uint32_t kResultNoDevice = 0xF00300;
constexpr std::uint32_t kResultPasswordCancelled = 0xF00400;

// Error classes of the box's status words (the high byte of 0x100..0xFFFF), a type of their
// own so that a class is never compared with a whole result word.
enum class StatusClass : std::uint8_t {
    WriteDefect = 0x50,
    VerifyDefect = 0x51,
    BlankDefect = 0x52,
    EraseError = 0x53,
    IdCollation = 0x82,
    IdUncollation = 0x83,
};

// True for a status word of the box in that class; host-side words have no class.
constexpr bool HasStatusClass(std::uint32_t result, StatusClass statusClass) {
    return result >= 0x100 && result <= 0xFFFF &&
           result >> 8 == static_cast<std::uint32_t>(statusClass);
}

} // namespace qtx
