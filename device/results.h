#pragma once
#include <cstdint>

#include "hexfile/hexformat.h"
#include "link/resultcodes.h"

namespace qtx {

// Result words the host sets itself above the link's own frame and line words. Checks
// made before a request is sent reuse the box's error classes with a detail of our own
// (kResultParameterError of the link: alignment broken, address not mappable).
enum : std::uint32_t {
    kResultStartOutOfRange = 0x2001, // start outside the device, area or RAM
    kResultEndOutOfRange = 0x2002,   // end (or destination) outside the device, area or RAM
    kResultEndBelowStart = 0x2003,   // table-driven range check
    kResultStartAboveEnd = 0x2004,   // basic range check; value too wide for the cell

    kResultWriteDefectClass = 0x50, // status classes (result >> 8) the exchanges decode
    kResultVerifyDefectClass = 0x51,
    kResultBlankDefectClass = 0x52,
    kResultEraseErrorClass = 0x53,
    kResultIdCollationClass = 0x82,
    kResultIdUncollationClass = 0x83,

    kResultEraseImpossible = 0x5400,       // no erase blocks or addresses to erase
    kResultReadProtected = 0x9700,         // a protect block covers the range
    kResultProtectBitWriteDefect = 0x9800, // protection bit write refused by the target

    kResultWriteDefectNoData = 0x100050, // page write defect without data fields
    kResultBootFileInvalid = 0x400200, // boot program file unusable or exhausted
    kResultBootFileName = 0x400400,    // boot file name gives no version
    kResultIdNotInput = 0x600000,
    kResultForcedEnd = 0xFFFF00, // the user cancelled
};

} // namespace qtx
