// The main of Qt test programs: offscreen by default, a runtime folder per process.
#include <gtest/gtest.h>

#include <QApplication>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "support/tempdir.h"

namespace {

// The application exists only while cases run, so listing the cases needs no platform.
class CQtEnvironment : public ::testing::Environment {
public:
    CQtEnvironment(int& argc, char** argv) : argc(argc), argv(argv) {}
    void SetUp() override { application = std::make_unique<QApplication>(argc, argv); }
    void TearDown() override { application.reset(); }

private:
    int& argc;
    char** argv;
    std::unique_ptr<QApplication> application;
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
