#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "devinfo/environment.h"
#include "devinfo/tables.h"
#include "document/document.h"
#include "support/documentfixture.h"

namespace qtx::test {

// A sample device: its emulator preset, its table entry and the ID code its preset holds.
struct Sample {
    const char* preset;
    std::uint8_t unit;
    std::uint8_t device;
    const char* idCode = ""; // as the user types it
    std::uint32_t idFormat = 0;
    bool model1M = false;
};
static constexpr Sample kKx100{"kx100.sim", 0x12, 0x01, "1234567", 0};
static constexpr Sample kKx180h{"kx180h.sim", 0x12, 0x03, "", 0, true};
static constexpr Sample kKv310{"kv310.sim", 0x03, 0x01};
static constexpr Sample kKv320{"kv320.sim", 0x03, 0x02, "ABC123", 1};
static constexpr Sample kKx400f{"kx400f.sim", 0x31, 0x01, "11223344556677", 1};
static constexpr Sample kKx500w{"kx500w.sim", 0x31, 0x02};
static constexpr Sample kKx510w{"kx510w.sim", 0x31, 0x03, "A1B2C3D4", 1};
static constexpr Sample kKx120b{"kx120b.sim", 0x12, 0x02};
static constexpr Sample kKx250a{"kx250a.sim", 0x24, 0x01, "12345678", 0};
static constexpr Sample kKx260{"kx260.sim", 0x24, 0x02};
static constexpr Sample kKx240m{"kx240m.sim", 0x24, 0x03};

// A document working on one sample device: the box holds the device's preset, the record
// comes from the sample tables, the environment carries the preset's ID code, the device
// setting is on the box and (where the device asks for it once) the ID code collated.
// Reports carry no times; the log starts empty.
class DocumentOperations : public DocumentOnEmulator {
protected:
    void Select(const Sample& sample,
                const std::function<void(sim::CDeviceDescription&)>& configure = {}) {
        StartBox({sample.preset}, [&](sim::CBoxConfig& config) {
            if (sample.model1M)
                config.model = sim::Model::qtx1M;
            if (configure)
                configure(config.devices.front());
        });
        ASSERT_TRUE(doc.OpenLine(1, 9600, 8, 0, 2, 7000));
        doc.model1M = sample.model1M;
        Environment().idCode = sample.idCode;
        Environment().idCodeFormat = sample.idFormat;
        ASSERT_TRUE(SelectDevice(doc.device, sample.model1M, sample.unit, sample.device, false));
        Environment().ApplyToRecord(doc.device);
        doc.device.showTime = 0;
        ASSERT_TRUE(doc.SendDeviceSetting(false)) << std::hex << doc.link.result;
        if (doc.device.idCommand && !doc.device.idRequired && !doc.device.fromInfoFile) {
            ASSERT_TRUE(doc.SendSecretCode(doc.device.idCodeAddress, doc.device.idCode,
                                           static_cast<std::uint32_t>(doc.device.idCodeFormat),
                                           {true, true}))
                << std::hex << doc.link.result;
            doc.device.idCleared = 1;
        }
        user.log.clear();
        clock.sleeps.clear();
        sent = Requests().size();
    }

    // KX-400F's readiness before a target command: the read-protect status, then the ID code
    // opening a sequence of steps or as the only step.
    const std::string kProtectStatus = Sent(0x8E, "00FFF8");
    const std::string kIdFirst = Sent(0x84, "00FFF0010711223344556677"
                                            "82");
    const std::string kIdOnly = Sent(0x84, "00FFF0010711223344556677"
                                           "C2");

    // The requests since the device was selected or since the last call.
    std::vector<std::string> Since() {
        std::vector<std::string> all = Requests();
        std::vector<std::string> later(all.begin() + static_cast<long>(sent), all.end());
        sent = all.size();
        return later;
    }
    std::vector<std::uint16_t> Flash(std::uint32_t address, std::uint32_t count) {
        return Box([&](sim::CSimBox& box) { return box.Flash(address, count); });
    }
    std::vector<std::uint16_t> Ram(std::uint32_t index, std::uint32_t count) {
        return Box([&](sim::CSimBox& box) { return box.Ram(index, count); });
    }
    void SetRam(std::uint32_t index, const std::vector<std::uint16_t>& cells) {
        Box([&](sim::CSimBox& box) { box.SetRam(index, cells); });
    }
    void SetFlash(std::uint32_t address, const std::vector<std::uint16_t>& cells) {
        Box([&](sim::CSimBox& box) { box.SetFlash(address, cells); });
    }
    CWinQTXDoc doc;
    std::size_t sent = 0;
};

} // namespace qtx::test
