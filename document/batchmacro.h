#pragma once
// What the document's batch macro offers a record: the device types it runs.
#include <cstdint>
#include <string_view>
#include <vector>

namespace qtx {

class CMcuInfo;

struct BatchDeviceType {
    std::uint32_t code; // operation code, also the report's device type
    std::string_view name;
};

// The Device Type list for the record, in the order the dialog shows it.
std::vector<BatchDeviceType> BatchDeviceTypes(const CMcuInfo& record);

} // namespace qtx
