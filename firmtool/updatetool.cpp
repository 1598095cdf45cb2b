// The firmware-update tool without widgets: the port, the run and the outcome's messages.
#include "firmtool/updatetool.h"

#include "platform/system.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace qtx {
namespace {

// String ids by failure number.
constexpr std::array<int, 8> kFailureMessages{102, 103, 104, 105, 106, 107, 108, 110};
constexpr int kOtherFailureMessage = 109;

// With the error_code overload, a lookup that fails counts as a missing file instead of throwing.
bool ProgramFileExists(const char* name) {
    std::error_code error;
    return std::filesystem::exists(ProgramFile(name), error);
}

} // namespace

int FailureMessageId(int failure) {
    // The range is checked before the cast, so a negative number cannot turn into a huge index.
    // Failure 7 gives 110, while 8 and -1 both give 109.
    if (failure < 0 || failure >= static_cast<int>(kFailureMessages.size()))
        return kOtherFailureMessage;
    return kFailureMessages[static_cast<std::size_t>(failure)];
}

std::string MessageText(int id) {
    switch (id) {
    case 102:
        return "RS-232C setting is failed.";
    case 103:
        return "RAM clear command is failed.";
    case 104:
        return "Download command is failed.";
    case 105:
        return "F/W program command is failed.";
    case 106:
        return "Check sum command is failed.";
    case 107:
        return "\"QTX.HEX\" not found.";
    case 108:
        return "Opening of a port or setting is failed.";
    case 110:
        return "\"QTX1024.HEX\" not found.";
    default:
        return "Error.";
    }
}

std::string ChecksumText(std::uint16_t checksum) {
    char text[32];
    // Four digits hold any 16-bit sum, padded with zeros: 0x1A3 reads "Check sum : 01A3H", 17
    // characters, well inside the buffer.
    std::snprintf(text, sizeof text, "Check sum : %04XH", checksum);
    return text;
}

bool OpenUpdatePort(CSerialPort& port, int number) {
    if (number < 1 || number > kUpdatePortCount)
        return false;
    if (!port.Open(number))
        return false;
    if (port.SetState(9600, 8, 0, 2))
        return true;
    port.Close(); // keeps the reason of the refused setting
    return false;
}

CUpdateTool::CUpdateTool(std::vector<UpdateStep> steps) : steps(std::move(steps)) {}

// Dereferences port, so it may be called only once Update has created the object.
UpdateOutcome CUpdateTool::PortFailure() const {
    return UpdateOutcome::Failed(kFailedPort, port->DevicePath() + ": " + port->FailureReason());
}

UpdateOutcome CUpdateTool::Update(int portNumber, std::uint32_t baud, ProgrammerModel chosen,
                                  CUpdateView& view) {
    // Stored before the checks, so the choice is kept even when the update fails.
    model = chosen;
    if (!ProgramFileExists(kQtxFirmwareFile))
        return UpdateOutcome::Failed(kFailedQtxHexMissing,
                                     MissingProgramFileAdvice(CurrentProgramFolderRoots()));
    // Both files are required whichever model was chosen: without QTX1024.HEX a qtxI update stops
    // here too, before the port is touched.
    if (!ProgramFileExists(kQtx1MFirmwareFile))
        return UpdateOutcome::Failed(kFailedQtx1024HexMissing,
                                     MissingProgramFileAdvice(CurrentProgramFolderRoots()));
    if (!port)
        port = std::make_unique<CSerialPort>();
    // The object is reused between updates, so a port still open is closed before it is opened
    // again.
    if (port->IsOpen() && !port->Close())
        return PortFailure();
    // OpenUpdatePort refuses these numbers too, but its plain false would lead to PortFailure and
    // a device text for a port that was never tried.
    if (portNumber < 1 || portNumber > kUpdatePortCount)
        return UpdateOutcome::Failed(kFailedPort); // no device to name
    if (!OpenUpdatePort(*port, portNumber))
        return PortFailure();
    // Disabled only after the last early return. A return added between here and the end must
    // enable the dialog and close the port itself.
    view.SetDialogEnabled(false);
    const char* file = model == ProgrammerModel::qtx1M ? kQtx1MFirmwareFile : kQtxFirmwareFile;
    // The port stands at 9600 at this point whatever the user chose; baud is only handed on to the
    // run.
    UpdateOutcome outcome = RunUpdate(*port, baud, ProgramFile(file), view, steps);
    view.SetDialogEnabled(true);
    port->Close();
    return outcome;
}

} // namespace qtx
