#pragma once
#include <cstdio>
#include <filesystem>

namespace qtx {

// qtxrun --list-ports: every serial device of the machine under root with its stable
// names, USB facts, whether this user can open it and who holds it, then the COM1..COM6
// mapping; with probe each port that opens is asked for the box's version at 9600 bit/s
// (the Version exchange alone). Written to out; the exit status of the listing.
int ListPorts(bool probe, std::FILE* out, const std::filesystem::path& root = "/");

} // namespace qtx
