#pragma once
// The host side of the scenario tests: raw frames written by hand, so that the emulator is
// checked against the protocol and not against the host's own framing code.
#include "sim/simserver.h"
#include "support/frames.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace qtx::test {

// Payload fields written one by one: Join("000100", "01", "00").
template <class... Parts> std::string Join(const Parts&... parts) {
    return (std::string{} + ... + std::string(parts));
}

struct CAnswer {
    std::string raw; // from "&" up to the CR, excluded
    bool complete = false;
    std::uint8_t command = 0xFF; // 0xFF and 0xFFFF until a frame came
    std::uint16_t status = 0xFFFF;
    bool checksumOk = false;
    std::uint32_t Field(std::size_t offset, std::size_t digits) const {
        if (raw.size() < offset + digits)
            return 0xFFFFFFFF;
        return std::uint32_t(std::stoul(raw.substr(offset, digits), nullptr, 16));
    }
};

class CSimClient {
public:
    explicit CSimClient(const std::string& path) {
        fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        EXPECT_GE(fd, 0) << path;
        termios t{};
        tcgetattr(fd, &t);
        cfmakeraw(&t);
        tcsetattr(fd, TCSANOW, &t);
    }
    ~CSimClient() { Close(); }
    void Close() {
        if (fd >= 0)
            close(fd);
        fd = -1;
    }

    void Send(const std::string& bytes) {
        ASSERT_EQ(write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    }
    // The host's end of the line at another speed (B9600, B115200, ...).
    void SetSpeed(speed_t speed) {
        termios t{};
        tcgetattr(fd, &t);
        cfsetspeed(&t, speed);
        tcsetattr(fd, TCSANOW, &t);
    }
    // Up to `count` bytes, waiting at most `ms` for each.
    std::string ReadBytes(std::size_t count, int ms = 1000) {
        std::string bytes;
        while (bytes.size() < count) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, ms) <= 0)
                break;
            char c;
            if (read(fd, &c, 1) != 1)
                break;
            bytes += c;
        }
        return bytes;
    }
    // Bytes up to and including `terminator`, or what came before the time-out.
    std::string ReadUntil(char terminator, int ms = 1000) {
        std::string bytes;
        for (;;) {
            std::string c = ReadBytes(1, ms);
            if (c.empty())
                return bytes;
            bytes += c;
            if (c[0] == terminator)
                return bytes;
        }
    }
    bool Silent(int ms) { return ReadBytes(1, ms).empty(); }

    CAnswer ReadAnswer(int ms = 1000) {
        CAnswer a;
        std::string line = ReadUntil('\r', ms);
        a.complete = !line.empty() && line.back() == '\r';
        if (a.complete)
            line.pop_back();
        a.raw = line;
        if (line.size() >= 11 && line[0] == '&') {
            a.command = std::uint8_t(a.Field(3, 2));
            a.status = std::uint16_t(a.Field(5, 4));
            std::string body = line.substr(1, line.size() - 3);
            a.checksumOk = FrameChecksum(body) == a.Field(line.size() - 2, 2) &&
                           line.size() == 7 + 2 * a.Field(1, 2);
        }
        return a;
    }
    CAnswer Exchange(std::uint8_t command, const std::string& payload = {}, int ms = 1000) {
        Send(Request(command, payload));
        return ReadAnswer(ms);
    }

    int fd = -1;
};

inline sim::CBoxConfig WithDevice(const sim::CDeviceDescription& device) {
    sim::CBoxConfig config;
    config.devices = {device};
    return config;
}

// A running emulator with a client on its line; short delays so that nothing waits long.
struct CSimFixture {
    explicit CSimFixture(sim::CBoxConfig config = {}, sim::CServerOptions options = {})
        : server((Shorten(config), config), options) {
        std::string error;
        EXPECT_TRUE(server.Open(error)) << error;
        EXPECT_TRUE(server.Start());
        client = std::make_unique<CSimClient>(server.SlavePath());
    }
    ~CSimFixture() {
        client.reset();
        server.Stop();
        server.Join();
    }
    static void Shorten(sim::CBoxConfig& config) {
        config.resetSilenceMs = 30;
        config.restartDelayMs = 30;
    }
    template <class F> auto Box(F f) { return server.Access(f); }

    sim::CSimServer server;
    std::unique_ptr<CSimClient> client;
};

} // namespace qtx::test
