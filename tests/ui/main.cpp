#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

#include "support/tempdir.h"

// Every case runs as its own process (CTest), with its own runtime folder: the
// single-instance lock of parallel cases must not meet.
int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    qtx::test::CTempDir runtime;
    std::filesystem::permissions(runtime.Path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);
    setenv("XDG_RUNTIME_DIR", runtime.Path().c_str(), 1);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
