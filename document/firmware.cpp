// The document's firmware rewrite and map-file update.
#include "devinfo/tables.h"
#include "document/document.h"
#include "platform/system.h"
#include "platform/userport.h"

namespace qtx {

// The line is the one already open at that port; the rewrite switches it to baud for the
// transfer and leaves it at the start speed.
bool CWinQTXDoc::FirmRewrite(bool model1MBox, int, std::uint32_t baud, bool kindS) {
    return link.UpdateFirmware(FirmwarePath(model1MBox, kindS).string(), baud);
}

bool CWinQTXDoc::MapFileUpdate(const std::string& name, std::uint32_t start, std::uint32_t end) {
    CWaitCursor wait;
    return link.UpdateMapFile(ProgramFile(name).string(), start, end);
}

} // namespace qtx
