#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace qtx {

class CMcuInfo;

// The user's choices for working with a device. The profile keeps them per unit/device pair
// (CProfileStore), an environment setting file (".efi") carries them to another PC.
struct CEnvironment {
    static constexpr std::string_view noSound = "NONE";

    std::uint8_t unitNo = 0;
    std::uint8_t deviceNo = 0;
    std::uint32_t offsetAddress = 0; // becomes the record's userOffset
    std::uint8_t lockType = 0;
    std::uint32_t clockTiming = 0;   // 0 High, 1 Low
    std::uint32_t idCodeFormat = 0;  // 1 HEX, otherwise ASCII
    std::uint32_t idCodeAddress = 0; // 0: none
    std::string idCode;
    int firmRewrite = 0;
    int idAreaCheck = 0;
    int commPort = 0;
    int baudRate = 0;
    std::string scriptName; // kept for the profile, used by nothing
    int protectType = 0;    // 0 "All", 1 "Block"
    std::uint16_t protectStatus = 0;
    std::string aplStartWav{noSound};
    std::string aplEndWav{noSound};
    std::string programEndWav{noSound};
    std::string verifyEndWav{noSound};

    // Every value but the sounds and the ROM-protect choice back to 0 or empty.
    void ClearSettings();

    // Copies the environment into a freshly selected device record: the offset, the ID code
    // and its format always, the lock type and clock timing only where the device lets the
    // user choose them, the ROM-protect choice where the device writes protection bits.
    void ApplyToRecord(CMcuInfo& record) const;

    // The record's device settings and this environment's two options as one line without a
    // line end. An empty path does nothing; a file error is shown to the user.
    bool WriteEnvironmentFile(const std::filesystem::path& path, const CMcuInfo& record) const;

    // Takes the settings of an environment setting file: every value but the line settings,
    // the sounds and the ROM-protect choice is reset, the unit number becomes 0 (the unit is
    // the one in the programmer). On failure nothing changes and logText holds the line for
    // the log ("It is unjust environment setting file" or the system's file-error text).
    bool ReadEnvironmentFile(const std::filesystem::path& path, std::string& logText);

    bool operator==(const CEnvironment&) const = default;
};

// The program-wide environment.
CEnvironment& Environment();

// The protect type a device writes its protection bits with (0 all, 1 block): the mode the
// device fixes (ALL_MODE, BLOCK_MODE), else the user's choice.
std::uint32_t ProtectTypeFor(const CMcuInfo& record, int chosen);

// "%x,%x" of the pair, or "DEFAULT" for unit 0 and device 0.
std::string EnvironmentSection(std::uint8_t unitNo, std::uint8_t deviceNo);

// ID-code files (".id"): "%x,%s" of the format and the text, without a line end. File
// errors are shown to the user. Reading gives 1 (HEX) or 0 (ASCII) and the text up to the
// next ",".
bool WriteIdFile(const std::filesystem::path& path, std::uint32_t idCodeFormat,
                 const std::string& idCode);
bool ReadIdFile(const std::filesystem::path& path, std::uint32_t& idCodeFormat,
                std::string& idCode);

} // namespace qtx
