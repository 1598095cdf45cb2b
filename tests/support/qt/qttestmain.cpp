// The main of Qt test programs: offscreen by default, a runtime folder per process.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "support/tempdir.h"

namespace {

// A modal widget that nobody answers would hold its event loop until CTest kills the case
// with nothing said; after this long the case fails, naming the widget, and it is closed so
// that the case runs on to its end. Answers come in milliseconds, so the bound is generous.
constexpr int kUnansweredModalMs = 15000;

class CUnansweredModalGuard {
public:
    CUnansweredModalGuard() {
        QObject::connect(&timer, &QTimer::timeout, [this] { Check(); });
        timer.start(100);
    }

private:
    void Check() {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal != shown) {
            shown = modal;
            since.start();
            return;
        }
        if (!modal || since.elapsed() < kUnansweredModalMs)
            return;
        QString what = QString(modal->metaObject()->className()) + " \"" + modal->windowTitle() +
                       "\" (" + modal->objectName() + ")";
        if (auto* box = qobject_cast<QMessageBox*>(modal))
            what += ": " + box->text();
        ADD_FAILURE() << what.toStdString() << " stayed up for " << kUnansweredModalMs
                      << " ms: its answer never came, or did not close it";
        since.start();
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
    }

    QTimer timer;
    QPointer<QWidget> shown;
    QElapsedTimer since;
};

// The application exists only while cases run, so listing the cases needs no platform.
class CQtEnvironment : public ::testing::Environment {
public:
    CQtEnvironment(int& argc, char** argv) : argc(argc), argv(argv) {}
    void SetUp() override {
        application = std::make_unique<QApplication>(argc, argv);
        guard = std::make_unique<CUnansweredModalGuard>();
    }
    void TearDown() override {
        guard.reset();
        application.reset();
    }

private:
    int& argc;
    char** argv;
    std::unique_ptr<QApplication> application;
    std::unique_ptr<CUnansweredModalGuard> guard;
};

} // namespace

// CTest runs every case as its own process; each gets its own private runtime folder, so
// the single-instance locks of parallel cases never meet.
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qtx::test::CTempDir runtime;
    std::filesystem::permissions(runtime.Path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);
    setenv("XDG_RUNTIME_DIR", runtime.Path().c_str(), 1);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new CQtEnvironment(argc, argv));
    return RUN_ALL_TESTS();
}
