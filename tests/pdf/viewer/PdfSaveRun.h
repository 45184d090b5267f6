#pragma once
// The save tool as the tests run it: where the build put it, and one call
// with the tool's arguments.

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace orivant::test {

#ifdef ORIVANT_PDFSAVE
inline const std::string kPdfSaveTool = ORIVANT_PDFSAVE;
#else
inline const std::string kPdfSaveTool;
#endif

// Fails the test when the tool was not built; its tests derive from this.
class PdfSaveRun : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(kPdfSaveTool.empty() || !std::filesystem::exists(kPdfSaveTool)) << "orivant-pdfsave not built";
        ORIVANT_REQUIRE_TOOL("qpdf");
    }
    CommandResult Save(std::vector<std::string> args) {
        args.insert(args.begin(), kPdfSaveTool);
        return run(args);
    }
};

}  // namespace orivant::test
