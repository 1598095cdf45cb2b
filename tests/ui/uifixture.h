#pragma once
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>

#include "device/document.h"
#include "devinfo/profilestore.h"
#include "devinfo/tables.h"
#include "platform/clock.h"
#include "sim/devicefile.h"
#include "sim/simserver.h"
#include "support/scopedenv.h"
#include "support/tempdir.h"
#include "ui/childframe.h"
#include "ui/mainframe.h"
#include "ui/qtuserport.h"
#include "ui/windowkinds.h"

// Readable failure messages for Qt texts.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace qtx::test {

// Answers the next modal widget (message box, dialog, file dialog) once it is up: the
// handler gets the real widget and acts on it as a user would.
inline void AnswerNextModal(std::function<void(QWidget*)> answer) {
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, answer] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            timer->stop();
            timer->deleteLater();
            answer(modal);
        }
    });
    timer->start();
}

// Answers every modal widget that comes up while it lives.
class CModalWatch {
public:
    explicit CModalWatch(std::function<void(QWidget*)> answer) {
        QObject::connect(&timer, &QTimer::timeout, [this, answer] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                ++count;
                answer(modal);
            }
        });
        timer.start(5);
    }
    int count = 0;

private:
    QTimer timer;
};

// The GUI's world: the sample program folder, a fresh profile, the test clock, the Qt user
// port and the emulated box on port 1.
class UiOnEmulator : public ::testing::Test {
protected:
    ~UiOnEmulator() override {
        main.reset();
        doc.reset();
        if (server) {
            server->Stop();
            server->Join();
        }
        CProfileStore::Release();
    }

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
        server = std::make_unique<sim::CSimServer>(config);
        std::string error;
        ASSERT_TRUE(server->Open(error)) << error;
        port1.emplace("QTX_COM1", server->SlavePath().c_str());
        ASSERT_TRUE(server->Start());
    }

    // The document on the box: line, version, the box's unit and a device of it (the
    // first one for 0) selected and set, so the record holds what the box holds.
    void Connect(std::uint8_t deviceNo = 0) {
        doc = std::make_unique<CWinQTXDoc>();
        ASSERT_TRUE(doc->OpenLine(1, 9600, 8, 0, 2, 7000));
        std::string version;
        ASSERT_TRUE(doc->GetVersion(version)) << version;
        std::uint8_t unit = 0;
        ASSERT_TRUE(doc->ReadStatus(unit));
        if (deviceNo == 0) {
            std::vector<DeviceListEntry> list;
            ASSERT_TRUE(DeviceList(doc->model1M, unit, list));
            deviceNo = list.front().deviceNo;
        }
        ASSERT_TRUE(SelectDevice(doc->device, doc->model1M, unit, deviceNo, false));
        ASSERT_TRUE(doc->SendDeviceSetting(false)) << std::hex << doc->link.result;
        doc->device.idCleared = 1;
    }

    // The main frame with the five window kinds, shown on a 1280x800 screen.
    void CreateMainFrame() {
        if (!doc)
            doc = std::make_unique<CWinQTXDoc>();
        main = std::make_unique<CMainFrame>(*doc, port);
        RegisterWindowKinds(*main, port);
        main->resize(1280, 800);
        main->show();
        main->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(main.get()));
        doc->mainWindowExists = true;
    }

    template <class F> auto Box(F f) { return server->Access(f); }
    std::vector<std::string> Requests() {
        return Box([](sim::CSimBox& box) {
            return std::vector<std::string>(box.Requests().begin(), box.Requests().end());
        });
    }
    // How many requests of one command code the box received.
    int CountRequests(const char* code) {
        int n = 0;
        for (const std::string& r : Requests())
            n += r.substr(3, 2) == code;
        return n;
    }

    CTempDir configHome;
    CScopedEnv xdg{"XDG_CONFIG_HOME", configHome.Path().c_str()};
    CScopedEnv programFolder{"QTX_PROGRAM_DIR", QTX_DATA_DIR};
    CTestClock clock;
    CScopedClock installedClock{clock};
    CQtUserPort port;
    std::unique_ptr<sim::CSimServer> server;
    std::optional<CScopedEnv> port1;
    std::unique_ptr<CWinQTXDoc> doc;
    std::unique_ptr<CMainFrame> main;
};

} // namespace qtx::test
