// The fixture of the operation dialogs' tests: the box with one sample device, the dialogs of
// its commands run through the desktop program's command table.
#pragma once

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "app/application.h"
#include "devinfo/environment.h"
#include "ui/operationdialogs.h"
#include "uifixture.h"

namespace qtx::test {

class OperationDialogs : public UiOnEmulator {
protected:
    // The box with one sample device whose ID code the environment carries (as the user
    // types it), collated where the device asks for it once.
    void Open(const char* preset, const char* idCode = "", std::uint32_t idFormat = 0,
              std::uint8_t deviceNo = 0) {
        StartBox({preset});
        Environment().idCode = idCode;
        Environment().idCodeFormat = idFormat;
        Connect(deviceNo);
        Environment().ApplyToRecord(doc->device);
        ASSERT_TRUE(doc->SendDeviceSetting(false)) << std::hex << doc->link.result;
        if (doc->device.idCommand && !doc->device.idRequired && !doc->device.fromInfoFile) {
            ASSERT_TRUE(doc->SendSecretCode(doc->device.idCodeAddress, doc->device.idCode,
                                            static_cast<std::uint32_t>(doc->device.idCodeFormat),
                                            {true, true}))
                << std::hex << doc->link.result;
        }
        CreateMainFrame();
        texts.Reset(doc->device);
        main->applicationCommand = [this](int command) {
            RunOperationDialog(command, *doc, texts, main.get());
        };
    }

    // Runs the command; act gets its dialog while it is up. Whatever act leaves open is
    // cancelled.
    void Run(int command, const std::function<void(COperationDialog&)>& act) {
        bool seen = false;
        AnswerNextModal([&](QWidget* modal) {
            seen = true;
            auto* dialog = qobject_cast<COperationDialog*>(modal);
            ASSERT_NE(dialog, nullptr) << modal->metaObject()->className();
            EXPECT_TRUE(MakeActive(dialog));
            act(*dialog);
            if (dialog->isVisible())
                dialog->reject();
        });
        main->SendCommand(command);
        EXPECT_TRUE(seen) << command;
    }

    // Clicks OK; an "Error:" box that comes up is closed and its text returned.
    static QString PressOk(COperationDialog& dialog) {
        QString error;
        auto* watch = new CModalWatch([&](QWidget* modal) {
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                EXPECT_EQ(box->windowTitle(), "Error:");
                error = box->text();
                box->accept();
            }
        });
        QTest::mouseClick(dialog.findChild<QPushButton*>("1"), Qt::LeftButton);
        QApplication::processEvents();
        delete watch;
        return error;
    }

    static void Type(COperationDialog& dialog, int id, const QString& text) {
        QLineEdit* edit = dialog.Edit(id);
        ASSERT_NE(edit, nullptr) << id;
        edit->clear();
        QTest::keyClicks(edit, text);
    }

    std::size_t RequestCount() { return Requests().size(); }
    std::vector<std::string> RequestsSince(std::size_t first) {
        auto all = Requests();
        return {all.begin() + static_cast<std::ptrdiff_t>(std::min(first, all.size())), all.end()};
    }

    CDialogTexts texts;
};

} // namespace qtx::test
