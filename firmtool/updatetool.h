#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "firmtool/updaterun.h"
#include "link/serialport.h"

namespace qtx {

enum class ProgrammerModel { qtxI, qtx1M };

constexpr int kUpdatePortCount = 4; // COM1..COM4
constexpr std::array<std::uint32_t, 5> kUpdateSpeeds{9600, 19200, 38400, 57600, 115200};
constexpr const char* kQtxFirmwareFile = "QTX.HEX";
constexpr const char* kQtx1MFirmwareFile = "QTX1024.HEX";

// The message of a failure number (its string id, 109 "Error." for any other number).
int FailureMessageId(int failure);
std::string MessageText(int id);
std::string ChecksumText(std::uint16_t checksum);

// Opens port 1..4 at 9600 8N2, nothing else; any other number fails before a device is
// touched. A port that cannot be set is closed again.
bool OpenUpdatePort(CSerialPort& port, int number);

// What the update asks of the main dialog besides the progress dialog.
class CUpdateView : public CUpdateProgress {
public:
    virtual void SetDialogEnabled(bool enabled) = 0;
};

// What OK does: both firmware files checked, the port opened, the dialog disabled while
// the update runs, the port closed afterwards. The port object lives from the first
// update to the end of the program.
class CUpdateTool {
public:
    explicit CUpdateTool(std::vector<UpdateStep> steps = DefaultUpdateSteps());

    UpdateOutcome Update(int portNumber, std::uint32_t baud, ProgrammerModel chosen,
                         CUpdateView& view);

    ProgrammerModel model = ProgrammerModel::qtxI; // kept while the program runs
    const CSerialPort* Port() const { return port.get(); }

private:
    UpdateOutcome PortFailure() const; // with the device and the system's reason

    std::vector<UpdateStep> steps;
    std::unique_ptr<CSerialPort> port;
};

} // namespace qtx
