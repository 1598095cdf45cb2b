#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace qtx {

// A firmware or map file read whole and checked before anything reaches the box, so that a
// file that is damaged or cut short never makes it reset, clear or fill its RAM for nothing.
// Empty lines pass (they are sent as they are); every other line must be a sound record
// of the format, and the last record must end the file.
class CUpdateFile {
public:
    // 0, kResultFileOpenFailed or kResultHexFormatError; format kHexIntel or kHexMotorola.
    std::uint32_t Load(const std::filesystem::path& path, std::uint8_t format);

    // Every line of the file, empty ones included, without line ends.
    const std::vector<std::string>& Lines() const { return lines; }
    // After a refusal for the format: the line that broke the file, counting from 1; 0 when
    // every record was sound but the last was no end record.
    std::size_t FaultLine() const { return faultLine; }

    std::uint32_t Count() const { return static_cast<std::uint32_t>(lines.size()); }
    bool Next(std::string& line);

private:
    std::vector<std::string> lines;
    std::size_t next = 0;
    std::size_t faultLine = 0;
};

} // namespace qtx
