#pragma once
#include <cstdint>

namespace qtx {

// Result words of the link. Below 0x100 is success, 0x100..0xFFFF a status word of the
// programmer (error class in the high byte, detail in the low byte), from 0x100000 on a
// host-side error. Other layers add their own words in their own headers.
constexpr std::uint32_t kResultOk = 0x000000;
constexpr std::uint32_t kResultParameterError = 0x002000; // host-side check, nothing sent
constexpr std::uint32_t kResultBadStart = 0x100000;       // unexpected first character
constexpr std::uint32_t kResultWriteFailed = 0x100100;
constexpr std::uint32_t kResultReceptionError = 0x100200; // line error or failed read
constexpr std::uint32_t kResultTimeout = 0x100300;
constexpr std::uint32_t kResultBadLength = 0x200000;
constexpr std::uint32_t kResultBadCommand = 0x200100;
constexpr std::uint32_t kResultBadChecksum = 0x200200;
constexpr std::uint32_t kResultLinkSettingsFailed = 0x300000; // open or line settings

inline bool Succeeded(std::uint32_t result) {
    return result < 0x100;
}

} // namespace qtx
