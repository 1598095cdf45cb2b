#pragma once
#include <cstdint>
#include <filesystem>
#include <istream>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qtx::sim {

struct CEraseBlock {
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    bool locked = false;
};

// What the box knows about a target beyond what MCU Set carries (the key=value device
// description file of sim/README.md).
struct CDeviceDescription {
    std::string name = "generic";
    std::optional<std::uint8_t> unit;
    std::uint8_t device = 1;
    std::uint32_t start = 0;
    std::uint32_t end = 0xFFFF;
    std::uint32_t ramBase = 0;
    std::uint8_t dataType = 2;
    std::optional<std::uint16_t> erased;
    std::vector<CEraseBlock> blocks;
    std::uint32_t gapStart = 0;
    std::uint32_t gapLength = 0;
    bool hasBoot = false;
    std::uint32_t bootStart = 0;
    std::uint32_t bootEnd = 0;
    std::string bootVersion; // three characters; empty: no boot program support
    std::uint32_t idAddress = 0;
    std::string idCode; // upper-case hex digits; empty: no ID code
    std::map<std::uint32_t, std::uint16_t> cells;
    double voltage = 5.0;
    std::uint16_t mcuStatus = 0;
};

// Reads a description; on failure `error` names the line and what is wrong with it.
bool ParseDeviceDescription(std::istream& in, CDeviceDescription& description, std::string& error);
bool LoadDeviceDescription(const std::filesystem::path& path, CDeviceDescription& description,
                           std::string& error);

// Number as the description and the command line write it: "0x" hexadecimal, else decimal.
bool ParseNumber(const std::string& text, std::uint32_t& value);

} // namespace qtx::sim
