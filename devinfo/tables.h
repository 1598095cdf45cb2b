#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace qtx {

class CMcuInfo;

// What the table readers need of the connected programmer; the link implements it.
class CProgrammerQuery {
public:
    struct Status {
        std::uint8_t unitNo = 0;
        std::uint32_t startAddress = 0;
        std::uint32_t endAddress = 0;
        std::uint8_t deviceNo = 0;
    };

    virtual ~CProgrammerQuery() = default;
    virtual bool Model1M() const = 0;
    // The Status exchange: which unit and device the box holds.
    virtual bool QueryStatus(Status& status) = 0;
};

struct DeviceListEntry {
    std::uint8_t deviceNo = 0;
    std::string name;

    bool operator==(const DeviceListEntry&) const = default;
};

// The unit table that describes a unit number; empty when no table covers it.
std::filesystem::path TablePath(std::uint8_t unitNo, bool model1M);

// Fills the record from the tables. Device number 0xFF looks up the unit only and still
// fails. On failure the record is reset (the unit may stay found); with showErrors the
// reason is shown to the user.
bool SelectDevice(CMcuInfo& record, bool model1M, std::uint8_t unitNo, std::uint8_t deviceNo,
                  bool showErrors);

// Resets the record and looks up the unit alone (unitFound, unitNo, unitName).
bool SelectUnit(CMcuInfo& record, bool model1M, std::uint8_t unitNo);

// Selects what the box reports it holds, keeping the box's own address range.
bool SelectFromProgrammer(CMcuInfo& record, CProgrammerQuery& programmer);

// Appends the per-address attributes and takes the address gap of the pair from the MCU
// attribute table; false when the table or the pair is missing.
bool LoadAttributes(CMcuInfo& record, bool model1M, std::uint8_t unitNo, std::uint8_t deviceNo);

// The devices of a unit in table order; false (list untouched when the table cannot be
// read) when the unit is not in its table or has no device.
bool DeviceList(bool model1M, std::uint8_t unitNo, std::vector<DeviceListEntry>& list);

// A unit table's version text: the last seven characters of its title line (the first).
enum class TableVersion { Found, Unreadable, Empty };
TableVersion ReadTableVersion(const std::filesystem::path& path, std::string& version);

// The box firmware files must all exist; missing names the first that does not.
bool FirmwareFilesPresent(std::filesystem::path& missing);

// The box firmware file for the model and kind (S or P), found whatever the case of its name.
std::filesystem::path FirmwarePath(bool model1M, bool kindS);

// Version carried by the firmware file for the model and kind; 0 when unreadable.
std::uint32_t RequiredVersion(bool model1M, bool kindS);

} // namespace qtx
