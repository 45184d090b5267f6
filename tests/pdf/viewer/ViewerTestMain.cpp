// Entry of the viewer's tests: a widget application on the offscreen
// platform, and a private cache home so no test touches the user's cache.
#include "TestSupport.h"
#include <QApplication>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    orivant::test::pinTestEnvironment();
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the tests at build time runs this program without the test
    // environment; it must not need a display either.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const char* tmp = std::getenv("ORIVANT_TEST_TMP");
    const fs::path home = fs::path(tmp ? tmp : "/tmp") / ("viewer-home-" + std::to_string(::getpid()));
    fs::create_directories(home / "cache");
    ::setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
    QApplication app(argc, argv);
    const int result = RUN_ALL_TESTS();
    std::error_code ec;
    fs::remove_all(home, ec);
    return result;
}
