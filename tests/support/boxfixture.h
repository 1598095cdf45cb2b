#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "devinfo/profilestore.h"
#include "platform/clock.h"
#include "sim/devicefile.h"
#include "sim/simserver.h"
#include "support/scopedenv.h"
#include "support/tempdir.h"

namespace qtx::test {

// The world of a test against the emulated box: the sample program folder, a fresh profile
// in a temporary XDG_CONFIG_HOME, the test clock, and the box on port 1.
class BoxOnEmulator : public ::testing::Test {
protected:
    ~BoxOnEmulator() override {
        if (server) {
            server->Stop();
            server->Join();
        }
        CProfileStore::Release();
    }

    // A box holding the sample presets (file names of data/sim); its reset and restart
    // pauses are 0 because the test clock skips the host's.
    void StartBox(std::initializer_list<const char*> presets,
                  const std::function<void(sim::CBoxConfig&)>& configure = {}) {
        sim::CBoxConfig config;
        config.resetSilenceMs = 0;
        config.restartDelayMs = 0;
        for (const char* preset : presets) {
            sim::CDeviceDescription description;
            std::string error;
            const std::filesystem::path file = std::filesystem::path(QTX_DATA_DIR) / "sim" / preset;
            ASSERT_TRUE(sim::LoadDeviceDescription(file.string(), description, error)) << error;
            config.devices.push_back(description);
        }
        if (configure)
            configure(config);
        server = std::make_unique<sim::CSimServer>(config, serverOptions);
        std::string error;
        ASSERT_TRUE(server->Open(error)) << error;
        port1.emplace("QTX_COM1", server->SlavePath().c_str());
        ASSERT_TRUE(server->Start());
    }

    template <class F> auto Box(F f) { return server->Access(f); }

    // A copy of the sample program folder that a test may change; it becomes the program
    // folder.
    std::filesystem::path CopyProgramFolder() {
        std::filesystem::copy(QTX_DATA_DIR, programCopy.Path(),
                              std::filesystem::copy_options::recursive);
        programFolder.emplace("QTX_PROGRAM_DIR", programCopy.Path().c_str());
        return programCopy.Path();
    }

    // The requests the box received, "$" to the checksum, oldest first.
    std::vector<std::string> Requests() {
        return Box([](sim::CSimBox& box) {
            return std::vector<std::string>(box.Requests().begin(), box.Requests().end());
        });
    }
    // Their command codes, as two hexadecimal digits each.
    std::vector<std::string> Commands() {
        std::vector<std::string> codes;
        for (const std::string& request : Requests())
            codes.push_back(request.substr(3, 2));
        return codes;
    }
    // How many requests of one command code the box received.
    int CountRequests(const char* code) {
        int n = 0;
        for (const std::string& c : Commands())
            n += c == code;
        return n;
    }

    CTempDir configHome;
    CScopedEnv xdg{"XDG_CONFIG_HOME", configHome.Path().c_str()};
    CTempDir programCopy;
    std::optional<CScopedEnv> programFolder{std::in_place, "QTX_PROGRAM_DIR", QTX_DATA_DIR};
    CTestClock clock;
    CScopedClock installedClock{clock};
    sim::CServerOptions serverOptions; // for the next StartBox
    std::unique_ptr<sim::CSimServer> server;
    std::optional<CScopedEnv> port1;
};

} // namespace qtx::test
