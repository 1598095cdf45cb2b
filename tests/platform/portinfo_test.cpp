// Tests of the reasons a port cannot be opened.
#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/portinfo.h"
#include "support/ptypair.h"
#include "support/tempdir.h"

namespace qtx {
namespace {

namespace fs = std::filesystem;
using test::CPtyPair;
using test::CTempDir;

// Missing parent folders are made first, so SetUp can name files in any order. A failed ASSERT
// leaves this helper only: the test is marked as failed, but SetUp runs on.
void WriteFile(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::FILE* out = std::fopen(file.c_str(), "w");
    ASSERT_NE(out, nullptr);
    std::fputs(text.c_str(), out);
    std::fclose(out);
}

// The target is stored as given and need not exist. A relative one is resolved from the folder the
// link is in, not from the working folder.
void Link(const fs::path& target, const fs::path& link) {
    fs::create_directories(link.parent_path());
    fs::create_symlink(target, link);
}

// A machine as sysfs and /dev show it: a real UART, a ttyS without one, an FTDI adapter
// with stable names, a CDC-ACM board closed to this user, and ttys that are no ports.
class FakeMachine : public ::testing::Test {
protected:
    void SetUp() override {
        const fs::path root = dir.Path();
        // The type file tells the two ttyS ports apart: with 4 the port is listed, with 0 it
        // counts as having no UART.
        WriteFile(root / "sys/class/tty/ttyS0/type", "4\n");
        WriteFile(root / "sys/class/tty/ttyS1/type", "0\n");
        WriteFile(root / "sys/class/tty/tty0/dev", "4:0\n");
        WriteFile(root / "sys/class/tty/console/dev", "5:1\n");
        const fs::path ftdi = root / "sys/devices/pci0000:00/usb1/1-1";
        WriteFile(ftdi / "idVendor", "0403\n");
        WriteFile(ftdi / "idProduct", "6001\n");
        WriteFile(ftdi / "manufacturer", "FTDI\n");
        WriteFile(ftdi / "product", "FT232R USB UART\n");
        WriteFile(ftdi / "serial", "A10K3Q7X\n");
        fs::create_directories(ftdi / "1-1:1.0/ttyUSB0");
        fs::create_directories(root / "sys/class/tty/ttyUSB0");
        // The USB facts sit two folders above this link's target but one above that of ttyACM0, so
        // finding idVendor cannot rely on a fixed depth.
        Link(ftdi / "1-1:1.0/ttyUSB0", root / "sys/class/tty/ttyUSB0/device");
        const fs::path acm = root / "sys/devices/pci0000:00/usb1/1-2";
        WriteFile(acm / "idVendor", "2e8a\n");
        WriteFile(acm / "idProduct", "000a\n");
        fs::create_directories(acm / "1-2:1.0");
        fs::create_directories(root / "sys/class/tty/ttyACM0");
        Link(acm / "1-2:1.0", root / "sys/class/tty/ttyACM0/device");
        for (const char* node : {"ttyS0", "ttyS1", "ttyUSB0", "ttyACM0"})
            WriteFile(root / "dev" / node, "");
        // Mode 0 shuts out the owner too, but not root, which is why the test checks openable on
        // this port only when it does not run as root.
        chmod((root / "dev/ttyACM0").c_str(), 0);
        // Climbs from dev/serial/by-id to dev, so the link stays within the fake root.
        Link("../../ttyUSB0",
             root / "dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10K3Q7X-if00-port0");
        Link("../../ttyUSB0", root / "dev/serial/by-path/pci-0000:00:14.0-usb-0:1:1.0-port0");
        Link("../../ttyACM0", root / "dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0");
        fs::create_directories(root / "proc");
    }

    CTempDir dir;
};

TEST_F(FakeMachine, ListsTheSerialPortsWithTheirStableNamesAndUsbFacts) {
    const std::vector<SerialPortEntry> ports = ListSerialPorts(dir.Path());
    // Fatal, because the indices below need three entries. They are expected in the order of their
    // device names, not in that of creation.
    ASSERT_EQ(ports.size(), 3u) << "ttyS1 has no UART; tty0 and console are no ports";
    EXPECT_EQ(ports[0].device, "/dev/ttyACM0");
    EXPECT_EQ(ports[1].device, "/dev/ttyS0");
    EXPECT_EQ(ports[2].device, "/dev/ttyUSB0");

    const SerialPortEntry& ftdi = ports[2];
    EXPECT_EQ(ftdi.byId, (std::vector<std::string>{
                             "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10K3Q7X-if00-port0"}));
    EXPECT_EQ(ftdi.byPath,
              (std::vector<std::string>{"/dev/serial/by-path/pci-0000:00:14.0-usb-0:1:1.0-port0"}));
    EXPECT_EQ(ftdi.vendorId, "0403");
    EXPECT_EQ(ftdi.productId, "6001");
    EXPECT_EQ(ftdi.manufacturer, "FTDI");
    EXPECT_EQ(ftdi.product, "FT232R USB UART");
    EXPECT_EQ(ftdi.serial, "A10K3Q7X");
    EXPECT_TRUE(ftdi.openable);
    EXPECT_EQ(ftdi.holder, "");

    // This board got no serial file and no by-id link: facts that are missing must read as empty.
    const SerialPortEntry& acm = ports[0];
    EXPECT_EQ(acm.vendorId, "2e8a");
    EXPECT_EQ(acm.serial, "") << "a device without a serial number";
    EXPECT_TRUE(acm.byId.empty());
    if (geteuid() != 0) {
        EXPECT_FALSE(acm.openable);
    }

    EXPECT_EQ(ports[1].vendorId, "") << "a UART on the board has no USB facts";
    EXPECT_TRUE(ports[1].byId.empty());
}

TEST(PortHints, TheHolderOfABusyPortIsNamed) {
    CPtyPair pty;
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t holder = fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        // A flock belongs to the open file description, so the child opens the port anew instead
        // of using a descriptor inherited from the parent.
        const int fd = open(pty.slavePath.c_str(), O_RDWR | O_NOCTTY);
        if (fd < 0 || flock(fd, LOCK_EX | LOCK_NB) != 0)
            _exit(1);
        [[maybe_unused]] ssize_t written = write(ready[1], "x", 1);
        pause();
        _exit(0);
    }
    // With the parent's write end closed, a child that exits without writing makes the read return
    // 0, and the test fails instead of hanging. A byte read means the lock is held.
    close(ready[1]);
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    close(ready[0]);
    // Asked while the child still holds the port, but compared after it is killed and reaped, so a
    // failed check leaves no stray process.
    const std::string reason = OpenFailureReason(pty.slavePath, EBUSY);
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    // The child runs on without exec, so it goes by the name of the test program.
    EXPECT_EQ(reason, "Device or resource busy; held by process " + std::to_string(holder) +
                          " (platform_tests)");
    EXPECT_EQ(DeviceHolder(pty.slavePath), "") << "the holder is gone, and we do not count";
}

TEST(PortHints, ADeniedPortNamesItsGroupAndTheCommandThatAddsTheUser) {
    CPtyPair pty;
    struct stat info {};
    ASSERT_EQ(stat(pty.slavePath.c_str(), &info), 0);
    const group* owner = getgrgid(info.st_gid);
    ASSERT_NE(owner, nullptr);
    // getgrgid returns static storage that a later lookup may overwrite, hence the copy.
    const std::string name = owner->gr_name;
    const passwd* user = getpwuid(getuid());
    ASSERT_NE(user, nullptr);
    // The error number is an argument, so the port need not really be closed to this user.
    EXPECT_EQ(OpenFailureReason(pty.slavePath, EACCES),
              "Permission denied; the user must be in the group \"" + name +
                  "\" that owns the device: sudo usermod -aG " + name + " " + user->pw_name +
                  ", then log in again");
    EXPECT_EQ(OpenFailureReason(pty.slavePath, ENOENT), "") << "the errno's text says it all";
}

} // namespace
} // namespace qtx
