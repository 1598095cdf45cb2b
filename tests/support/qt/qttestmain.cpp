#include <gtest/gtest.h>

#include <QApplication>

#include <memory>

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

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new CQtEnvironment(argc, argv));
    return RUN_ALL_TESTS();
}
