// The HEX format of a file, told by its first byte.
#include "hexfile/hexformat.h"

namespace qtx {

std::uint8_t HexFormatOf(std::string_view firstLine) {
    if (firstLine.empty())
        return kHexUnknown;
    switch (firstLine.front()) {
    case ':':
        return kHexIntel;
    case 'S':
        return kHexMotorola;
    default:
        return kHexUnknown;
    }
}

} // namespace qtx
