#pragma once
// What every fuzz target sets up once: the headless environment the tests
// pin (offscreen Qt, the test font configuration) and a QCoreApplication.

#include <QCoreApplication>

#include <cstdlib>
#include <memory>
#include <string>

namespace orivant::fuzz {

inline void SetUpProcess(int* argc, char*** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("QT_FONT_DPI", "96", 0);
    const char* source = std::getenv("ORIVANT_SOURCE_DIR");
    const std::string root = source ? source : ORIVANT_DEFAULT_SOURCE_DIR;
    setenv("FONTCONFIG_FILE", (root + "/tests/fonts.conf").c_str(), 0);
    static std::unique_ptr<QCoreApplication> app;
    if (!app) app = std::make_unique<QCoreApplication>(*argc, *argv);
}

}  // namespace orivant::fuzz
