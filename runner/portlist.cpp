// qtxrun --list-ports and --probe: the machine's serial devices, the COM mapping, the box on each.
#include "runner/portlist.h"

#include <cerrno>
#include <string>
#include <vector>

#include "document/document.h"
#include "link/programmerlink.h"
#include "platform/portinfo.h"
#include "platform/portname.h"

namespace qtx {
namespace {

// The box on the port: "QTX-1M, firmware 1.0A.23", or why there is none.
std::string ProbeText(const std::string& name) {
    // Every way out after a successful open closes the link first, so ListPorts can go on to the
    // next port with this one free again.
    CProgrammerLink link;
    if (!link.OpenNamed(name))
        return "cannot be opened: " + link.FailureReason();
    if (!link.SetState(9600, 8, 0, 2) || !link.EscapeFunction(kEscapeSetDtr)) {
        // The reason is read before Close, so that the text belongs to the call that failed,
        // whatever Close does to it.
        const std::string why = link.FailureReason();
        link.Close();
        return "cannot be set to 9600 bit/s 8N2: " + why;
    }
    std::string version;
    const bool answered = link.QueryVersion(version);
    link.Close();
    // QueryVersion can fail and still have filled version: then something did answer, and its text
    // is shown as it came.
    if (!answered)
        return version.empty() ? "no box answers" : "a box answers with version " + version;
    CBoxVersion decoded;
    if (!DecodeVersion(version, decoded))
        return "a box of an unknown model answers, version " + version;
    return std::string(decoded.model1M ? "QTX-1M" : "QTX-I") + ", firmware " + version;
}

void Line(std::FILE* out, const std::string& text) {
    std::fprintf(out, "%s\n", text.c_str());
}

} // namespace

// Works in two passes: first the devices found under root, then the COM numbers from 1 to
// kHighestPortNumber. A device that appears in both passes can be probed twice.
int ListPorts(bool probe, std::FILE* out, const std::filesystem::path& root) {
    const std::vector<SerialPortEntry> ports = ListSerialPorts(root);
    if (ports.empty())
        Line(out, "No serial device found.");
    for (const SerialPortEntry& port : ports) {
        std::string head = port.device;
        if (!port.vendorId.empty()) {
            head += "  USB " + port.vendorId + ":" + port.productId;
            for (const std::string* fact : {&port.manufacturer, &port.product})
                if (!fact->empty())
                    head += " " + *fact;
            if (!port.serial.empty())
                head += ", serial " + port.serial;
        }
        Line(out, head);
        for (const std::string& name : port.byId)
            Line(out, "  by-id    " + name);
        for (const std::string& name : port.byPath)
            Line(out, "  by-path  " + name);
        // Asked for with EACCES whether or not the port opens; the text is used just for a port
        // this user can't open, with "Permission denied" when it is empty.
        std::string denied = OpenFailureReason(port.device, EACCES);
        std::string access = "  access   " + (port.openable ? std::string("this user can open it")
                                              : denied.empty() ? std::string("Permission denied")
                                                               : denied);
        if (!port.holder.empty())
            access += "; held by " + port.holder;
        Line(out, access);
        // A port with a known holder is left alone, since the probe would change its speed and
        // send to it in the middle of the holder's work.
        if (probe && port.openable && port.holder.empty())
            Line(out, "  box      " + ProbeText(port.device));
    }
    Line(out, "");
    for (int number = 1; number <= kHighestPortNumber; ++number) {
        const PortMapping mapping = SerialPortMapping(number);
        Line(out,
             "COM" + std::to_string(number) + "  " + mapping.name + "  (" + mapping.source + ")");
        // A number whose mapping is merely the default is listed but not probed.
        if (probe && mapping.source != "default")
            Line(out, "      box  " + ProbeText(mapping.name));
    }
    // The status is 0 even when no device is found or no box answers: those are results of the
    // listing, not failures.
    return 0;
}

} // namespace qtx
