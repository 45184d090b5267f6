// Test entry point: a QCoreApplication exists for the whole run, so code that
// hands work to the main thread, or depends on Qt's locale set-up, is tested
// in the same conditions as in the program.
#include "TestSupport.h"
#include <QCoreApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    orivant::test::pinTestEnvironment();
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
