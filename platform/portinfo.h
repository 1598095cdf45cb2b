#pragma once
#include <filesystem>
#include <string>
#include <vector>

namespace qtx {

// The system's reason why a device could not be opened, with what helps for the two
// reasons a user meets in the first hour: for EACCES the group that owns the device and the
// command that adds the user to it, for EBUSY the process that holds it where it can be
// found. Empty for every other error (the errno's text says it all).
std::string OpenFailureReason(const std::string& devicePath, int error);

// A process that has the device open: "process 1234 (minicom)"; empty when none is found.
// procRoot is /proc on a running system.
std::string DeviceHolder(const std::string& devicePath,
                         const std::filesystem::path& procRoot = "/proc");

// One serial device of the machine as a port listing shows it.
struct SerialPortEntry {
    std::string device;              // /dev/ttyUSB0
    std::vector<std::string> byId;   // /dev/serial/by-id/... naming it
    std::vector<std::string> byPath; // /dev/serial/by-path/...
    std::string vendorId, productId; // USB, four hex digits; empty for others
    std::string manufacturer, product, serial;
    bool openable = false; // this user may open it for reading and writing
    std::string holder;    // DeviceHolder, empty when free or not found
};

// The serial devices under root (/ on a running system): every ttyS that has a UART, every
// ttyUSB and ttyACM, with the stable names of /dev/serial, the USB facts of sysfs, whether
// this user can open it and who holds it. Sorted by device.
std::vector<SerialPortEntry> ListSerialPorts(const std::filesystem::path& root = "/");

} // namespace qtx
