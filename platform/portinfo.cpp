// Why a port did not open: the device a name leads to, its holder, its USB facts.
#include "platform/portinfo.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <grp.h>
#include <pwd.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "platform/system.h"
#include "platform/text.h"

namespace qtx {
namespace fs = std::filesystem;
namespace {

constexpr const char* kSerialPrefixes[] = {"ttyS", "ttyUSB", "ttyACM"};

std::string UserName() {
    if (const passwd* user = getpwuid(getuid()))
        return user->pw_name;
    const char* name = std::getenv("USER");
    return name && name[0] ? name : "$USER";
}

// The first line of a small sysfs attribute file; empty when there is none.
std::string Attribute(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return std::string(Trim(line, " \t\r\n"));
}

bool SameDevice(const fs::path& a, const struct stat& target) {
    struct stat info {};
    return stat(a.c_str(), &info) == 0 && info.st_dev == target.st_dev &&
           info.st_ino == target.st_ino;
}

// The links of a /dev/serial folder that name the device (by the link target's last part,
// so that a tree copied elsewhere reads as the real one).
std::vector<std::string> LinksTo(const fs::path& folder, const std::string& name) {
    std::vector<std::string> links;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
        std::error_code linkError;
        const fs::path target = fs::read_symlink(entry.path(), linkError);
        if (!linkError && target.filename() == name)
            links.push_back(
                (fs::path("/dev/serial") / folder.filename() / entry.path().filename()).string());
    }
    std::sort(links.begin(), links.end());
    return links;
}

// The USB device above a tty's sysfs device: the first folder upwards with idVendor.
void ReadUsbFacts(const fs::path& ttyClassEntry, SerialPortEntry& entry) {
    std::error_code error;
    fs::path at = fs::canonical(ttyClassEntry / "device", error);
    for (int depth = 0; !error && depth < 8 && at.has_relative_path();
         ++depth, at = at.parent_path()) {
        if (!fs::exists(at / "idVendor"))
            continue;
        entry.vendorId = Attribute(at / "idVendor");
        entry.productId = Attribute(at / "idProduct");
        entry.manufacturer = Attribute(at / "manufacturer");
        entry.product = Attribute(at / "product");
        entry.serial = Attribute(at / "serial");
        return;
    }
}

bool IsSerialName(const std::string& name) {
    for (const char* prefix : kSerialPrefixes) {
        const std::string_view p(prefix);
        if (name.size() > p.size() && name.compare(0, p.size(), p) == 0 &&
            std::all_of(name.begin() + static_cast<long>(p.size()), name.end(),
                        [](char c) { return c >= '0' && c <= '9'; }))
            return true;
    }
    return false;
}

// The process whose flock holds the device node, from procRoot/locks ("1: FLOCK ADVISORY
// WRITE 4574 00:19:3 0 EOF": the pid, then major:minor in hex and the inode).
std::string LockHolder(const struct stat& target, const fs::path& procRoot) {
    std::ifstream locks(procRoot / "locks");
    for (std::string line; std::getline(locks, line);) {
        std::istringstream fields(line);
        std::string id, kind, advisory, mode, pid, node;
        fields >> id >> kind >> advisory >> mode >> pid >> node;
        unsigned deviceMajor = 0, deviceMinor = 0;
        unsigned long inode = 0;
        if (kind != "FLOCK" ||
            std::sscanf(node.c_str(), "%x:%x:%lu", &deviceMajor, &deviceMinor, &inode) != 3)
            continue;
        if (deviceMajor == major(target.st_dev) && deviceMinor == minor(target.st_dev) &&
            inode == target.st_ino)
            return "process " + pid + " (" + Attribute(procRoot / pid / "comm") + ")";
    }
    return {};
}

} // namespace

std::string DeviceHolder(const std::string& devicePath, const fs::path& procRoot) {
    struct stat target {};
    if (stat(devicePath.c_str(), &target) != 0)
        return {};
    // our own ports hold a flock: its holder is the one that keeps others out
    if (std::string holder = LockHolder(target, procRoot); !holder.empty())
        return holder;
    std::error_code error;
    const std::string self = std::to_string(getpid());
    for (const fs::directory_entry& process : fs::directory_iterator(procRoot, error)) {
        const std::string pid = process.path().filename().string();
        if (pid.empty() ||
            !std::all_of(pid.begin(), pid.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
            pid == self)
            continue;
        std::error_code fdError; // other users' processes are closed to us
        for (const fs::directory_entry& fd : fs::directory_iterator(process.path() / "fd", fdError))
            if (SameDevice(fd.path(), target))
                return "process " + pid + " (" + Attribute(process.path() / "comm") + ")";
    }
    return {};
}

std::string OpenFailureReason(const std::string& devicePath, int error) {
    if (error == EACCES) {
        struct stat info {};
        if (stat(devicePath.c_str(), &info) != 0)
            return {};
        const group* owner = getgrgid(info.st_gid);
        if (!owner)
            return {};
        return SystemErrorText(error) + "; the user must be in the group \"" + owner->gr_name +
               "\" that owns the device: sudo usermod -aG " + owner->gr_name + " " + UserName() +
               ", then log in again";
    }
    if (error == EBUSY) {
        const std::string holder = DeviceHolder(devicePath);
        if (!holder.empty())
            return SystemErrorText(error) + "; held by " + holder;
    }
    return {};
}

std::vector<SerialPortEntry> ListSerialPorts(const fs::path& root) {
    std::vector<SerialPortEntry> ports;
    std::error_code error;
    for (const fs::directory_entry& tty : fs::directory_iterator(root / "sys/class/tty", error)) {
        const std::string name = tty.path().filename().string();
        if (!IsSerialName(name))
            continue;
        // the 8250 driver makes ttyS nodes for UARTs that are not there: type 0
        if (name.compare(0, 4, "ttyS") == 0 && DecimalOrZero(Attribute(tty.path() / "type")) == 0)
            continue;
        SerialPortEntry entry;
        entry.device = "/dev/" + name;
        const fs::path node = root / "dev" / name;
        entry.byId = LinksTo(root / "dev/serial/by-id", name);
        entry.byPath = LinksTo(root / "dev/serial/by-path", name);
        ReadUsbFacts(tty.path(), entry);
        entry.openable = faccessat(AT_FDCWD, node.c_str(), R_OK | W_OK, AT_EACCESS) == 0;
        entry.holder = DeviceHolder(node.string(), root / "proc");
        ports.push_back(std::move(entry));
    }
    std::sort(ports.begin(), ports.end(), [](const SerialPortEntry& a, const SerialPortEntry& b) {
        return a.device < b.device;
    });
    return ports;
}

} // namespace qtx
