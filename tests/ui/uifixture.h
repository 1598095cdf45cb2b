#pragma once
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <functional>
#include <memory>

#include "devinfo/tables.h"
#include "document/document.h"
#include "support/boxfixture.h"
#include "ui/childframe.h"
#include "ui/mainframe.h"
#include "ui/qtuserport.h"
#include "ui/windowkinds.h"

// Readable failure messages for Qt texts.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace qtx::test {

// Makes the window the active one, for what only an active window gets (focus events, and
// the text an edit selects when Tab moves into it). The offscreen platform activates each
// window it shows and the parent of each window it hides through the event queue; once
// those have arrived the activation asked here comes last.
inline bool MakeActive(QWidget* window) {
    QApplication::processEvents();
    window->activateWindow();
    QApplication::processEvents();
    return QApplication::activeWindow() == window;
}

// Answers the next modal widget (message box, dialog, file dialog) once it is up: the
// handler gets the real widget and acts on it as a user would. With a filter, modal widgets
// that it refuses are left to others (a file dialog that another answer closes).
inline void AnswerNextModal(std::function<void(QWidget*)> answer,
                            std::function<bool(QWidget*)> filter = {}) {
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, answer, filter] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && (!filter || filter(modal))) {
            timer->stop();
            timer->deleteLater();
            answer(modal);
        }
    });
    timer->start();
}

// Types a path into a file dialog's name field, as a user would. selectFile() on a dialog
// that is up writes the field only while the field lacks the focus, and the focus comes
// with the window's activation through the event queue: an answer after it left the field
// empty and the dialog open.
inline void TypeFileName(QFileDialog* dialog, const QString& path) {
    auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(name, nullptr) << "the file dialog has no name field";
    name->setText(path);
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

// The action of a button on a child frame's own tool bar.
inline QAction* ToolButton(CChildFrame* frame, int command) {
    if (frame && frame->ToolBar())
        for (QAction* action : frame->ToolBar()->actions())
            if (action->data().toInt() == command)
                return action;
    return nullptr;
}

// The GUI's world: the box's world with the Qt user port, the document and the main frame.
class UiOnEmulator : public BoxOnEmulator {
protected:
    ~UiOnEmulator() override {
        main.reset();
        doc.reset();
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

    CQtUserPort port;
    std::unique_ptr<CWinQTXDoc> doc;
    std::unique_ptr<CMainFrame> main;
};

} // namespace qtx::test
