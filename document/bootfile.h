#pragma once
#include <array>
#include <cstdint>
#include <filesystem>

#include "programmer/programmer.h"

namespace qtx {

// A boot program file (".udp") as Boot Download sends it.
struct CBootFile {
    BootImage image;                       // description values and the lines in sending order
    std::uint32_t version = 0;             // from the name: "KX2BT105.UDP" gives 0x105
    std::array<std::uint8_t, 16> banner{}; // the data bytes at 0x800..0x80F
};

// Reads the whole file before anything is sent, so a file the box would get only half of
// is refused here. 0 on success, else the result word: 0x400000 (no name, cannot be
// opened), 0x400100 (not Intel HEX or S-record, a malformed or short record, a line the
// sending order would drop), 0x400400 (a name of other than 12 characters gives no
// version; the file is read all the same, with version 0).
std::uint32_t LoadBootFile(const std::filesystem::path& path, CBootFile& file);

// Three version characters, each worth its code minus "0", as three hexadecimal digits:
// the rule of the file names, used for the MCU's answer too so both compare alike.
std::uint32_t BootVersionValue(std::string_view characters);

} // namespace qtx
