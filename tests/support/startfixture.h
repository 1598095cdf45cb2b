#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/application.h"
#include "devinfo/environment.h"
#include "devinfo/profilestore.h"
#include "support/documentfixture.h"

namespace qtx::test {

// The application core started against the emulator. The single-instance lock lives in a
// private runtime folder of the test.
class StartOnEmulator : public DocumentOnEmulator {
protected:
    ~StartOnEmulator() override {
        if (core.doc)
            core.doc->RemoveObserver(&views);
    }

    // The profile of an earlier run: the "DEFAULT" environment and the start dialog choice.
    void WriteProfile(std::uint8_t unit, std::uint8_t device, int port, int baud,
                      int showDialog = 1) {
        CEnvironment saved;
        saved.unitNo = unit;
        saved.deviceNo = device;
        saved.commPort = port;
        saved.baudRate = baud;
        CProfileStore& profile = CProfileStore::Instance();
        ASSERT_TRUE(profile.SaveEnvironment(saved, 0, 0));
        ASSERT_TRUE(profile.WriteShowDialogAtStart(showDialog));
        CProfileStore::Release();
    }

    // Creates the document first so the test's view sees every hint of the start.
    bool Start(const std::vector<std::string>& arguments = {}) {
        core.doc = std::make_unique<CWinQTXDoc>();
        core.doc->AddObserver(&views);
        return core.InitInstance(arguments);
    }

    CWinQTXDoc& Doc() { return *core.doc; }
    std::uint32_t BoxBaud() {
        return Box([](sim::CSimBox& box) { return box.Line().baud; });
    }
    int Resets() {
        return Box([](sim::CSimBox& box) { return box.RequestCount(0x55); });
    }
    std::vector<std::string> ErrorTexts() {
        std::vector<std::string> texts;
        for (const auto& message : user.messages)
            texts.push_back(message.text);
        return texts;
    }

    CTempDir runtime;
    CScopedEnv runtimeFolder{"XDG_RUNTIME_DIR", runtime.Path().c_str()};
    CHintLog views;
    CApplicationCore core;
};

} // namespace qtx::test
