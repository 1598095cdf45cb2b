#pragma once
#include "sim/simserver.h"

#include <optional>
#include <string>
#include <vector>

namespace qtx::sim {

// A cell image file: raw 16-bit little-endian cells, loaded at or saved from an address.
struct CImageOption {
    std::string path;
    std::optional<std::uint32_t> address; // flash: the store's start; RAM: index 0
};

struct CProgramOptions {
    CBoxConfig box;
    CServerOptions server;
    std::vector<std::string> deviceFiles;
    std::string link;
    std::optional<CImageOption> loadFlash, loadRam;
    std::string saveFlash, saveRam;
    bool help = false;
    bool programVersion = false; // --version is the emulated firmware's
};

// false with a message for the first bad argument; device files are only named here.
bool ParseProgramOptions(const std::vector<std::string>& arguments, CProgramOptions& options,
                         std::string& error);
std::string UsageText();

bool ReadCellImage(const std::string& path, std::vector<std::uint16_t>& cells, std::string& error);
bool WriteCellImage(const std::string& path, const std::vector<std::uint16_t>& cells,
                    std::string& error);

} // namespace qtx::sim
