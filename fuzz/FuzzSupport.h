#pragma once
// What every fuzz target sets up once: the headless environment the tests
// pin (offscreen Qt, the test font configuration) and a QCoreApplication.

#include <QCoreApplication>

#include <cstdlib>
#include <string>

namespace orivant::fuzz {

inline void SetUpProcess(int* argc, char*** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("QT_FONT_DPI", "96", 0);
    const char* source = std::getenv("ORIVANT_SOURCE_DIR");
    const std::string root = source ? source : ORIVANT_DEFAULT_SOURCE_DIR;
    setenv("FONTCONFIG_FILE", (root + "/tests/fonts.conf").c_str(), 0);
    // Lives until the process ends: destroying it from an exit handler, after
    // Qt's own globals are gone, would crash.
    static QCoreApplication* const app = new QCoreApplication(*argc, *argv);
    (void)app;
}

}  // namespace orivant::fuzz
