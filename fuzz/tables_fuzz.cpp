// The unit and device table readers: a program folder holds the sample tables, and the
// input replaces one of them. The first byte picks the table, the next two the pair.
#include "support.h"

#include "devinfo/mcuinfo.h"
#include "devinfo/tables.h"

#include <array>
#include <filesystem>

namespace {

struct TableChoice {
    const char* name;
    bool model1M;
};
constexpr std::array<TableChoice, 6> kTables{{{"QtxMcu32.tbl", false},
                                              {"QTXMCU1M.TBL", true},
                                              {"VkdMcu12.tbl", false},
                                              {"VKDMCU1M.TBL", true},
                                              {"McuInf.tbl", false},
                                              {"MCUINF1M.TBL", true}}};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qtx;
    static bool ready = (fuzz::InstallQuietPort(), fuzz::CopySampleTables(), true);
    (void)ready;
    if (size < 3)
        return 0;
    const TableChoice& table = kTables[data[0] % kTables.size()];
    const std::uint8_t unitNo = data[1], deviceNo = data[2];
    const std::filesystem::path path = fuzz::WriteInput(table.name, fuzz::Text(data + 3, size - 3));

    CMcuInfo record;
    if (SelectDevice(record, table.model1M, unitNo, deviceNo, true)) {
        QTX_FUZZ_CHECK(record.unitNo == unitNo && record.deviceNo == deviceNo);
        QTX_FUZZ_CHECK(record.unitFound && record.deviceFound);
        LoadAttributes(record, table.model1M, unitNo, deviceNo);
    }
    std::vector<DeviceListEntry> list;
    if (DeviceList(table.model1M, unitNo, list))
        QTX_FUZZ_CHECK(!list.empty());
    SelectUnit(record, table.model1M, unitNo);
    std::string version;
    if (ReadTableVersion(path, version) == TableVersion::Found)
        QTX_FUZZ_CHECK(version.size() <= 7);

    fuzz::CopySample(table.name); // the next input starts from the shipped tables again
    return 0;
}
