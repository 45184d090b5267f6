// The base output device: default matrices and conversions, the answers of
// a device that overrides nothing, and the recording device's log.

#include "PDExportDevice.h"
#include "RecordingDevice.h"

#include <gtest/gtest.h>

// Pins how a bare output device maps points and what it answers when nothing is overridden, then
// checks that the recorder keeps the order, names and arguments of its calls. Every conversion
// follows a SetDefaultCTM, which stores the matrix together with its inverse; before that both
// getters give null. User to device adds half a pixel after the matrix, while device to user takes
// nothing off, so a round trip has to subtract 0.5 itself.
TEST(PDExportDevice, ConversionsThroughTheDefaultMatrix) {
    struct Case {
        TqzPDMatrix ctm;
        double ux, uy;    // user point
        double dx, dy;    // ConvertUserToDev of it (with the half-pixel)
    };
    // In the last row x is 1.5 * 4 + 10 = 16 and y is -1.5 * 8 + 1000 = 988, each plus 0.5.
    const Case cases[] = {
        {TqzPDMatrix(), 0, 0, 0.5, 0.5},
        {TqzPDMatrix(2, 0, 0, 2, 0, 0), 10, 20, 20.5, 40.5},
        // A quarter turn at 72 dpi over a 612 x 792 page.
        {TqzPDMatrix(0, -1, 1, 0, 0, 612), 100, 50, 50.5, 512.5},
        {TqzPDMatrix(1.5, 0, 0, -1.5, 10, 1000), 4, 8, 16.5, 988.5},
    };
    for (const auto& c : cases) {
        TqzPDExportDevice dev;
        dev.SetDefaultCTM(c.ctm);
        double dx, dy, ux, uy;
        dev.ConvertUserToDev(c.ux, c.uy, dx, dy);
        EXPECT_DOUBLE_EQ(dx, c.dx);
        EXPECT_DOUBLE_EQ(dy, c.dy);
        // Back again, without the half pixel.
        dev.ConvertDevToUser(dx - 0.5, dy - 0.5, ux, uy);
        // An inverse such as 1 / 1.5 has no exact double, hence the tolerance on the way back.
        EXPECT_NEAR(ux, c.ux, 1e-9);
        EXPECT_NEAR(uy, c.uy, 1e-9);
    }
    TqzPDExportDevice dev;
    dev.SetDefaultCTM(TqzPDMatrix());
    // Starting at -1 shows that both outputs are written even when the answer is zero.
    double ux = -1, uy = -1;
    dev.ConvertDevToUser(0, 0, ux, uy);
    EXPECT_EQ(ux, 0);
    EXPECT_EQ(uy, 0);
}

TEST(PDExportDevice, DefaultMatrixIsRewrittenAndSingularInverseIsIdentity) {
    TqzPDExportDevice dev;
    EXPECT_EQ(dev.GetDefaultCTM(), nullptr);
    EXPECT_EQ(dev.GetDefaultInverseCTM(), nullptr);
    dev.SetDefaultCTM(TqzPDMatrix(2, 0, 0, 4, 6, 8));
    // The scales become 1/2 and 1/4, and the offsets -6/2 = -3 and -8/4 = -2.
    EXPECT_EQ(*dev.GetDefaultInverseCTM(), TqzPDMatrix(0.5, 0, 0, 0.25, -3, -2));
    // The next content stream brings a matrix that cannot be inverted.
    dev.SetDefaultCTM(TqzPDMatrix(1, 2, 2, 4, 5, 5));
    // The determinant is 1 * 4 - 2 * 2 = 0: the matrix is kept as given, and the inverse of the
    // earlier one must not linger.
    EXPECT_EQ(*dev.GetDefaultCTM(), TqzPDMatrix(1, 2, 2, 4, 5, 5));
    EXPECT_EQ(*dev.GetDefaultInverseCTM(), TqzPDMatrix());
    double ux, uy;
    dev.ConvertDevToUser(3, 7, ux, uy);
    EXPECT_EQ(ux, 3);
    EXPECT_EQ(uy, 7);
}

TEST(PDExportDevice, DeviceThatOverridesNothing) {
    TqzPDExportDevice dev;
    EXPECT_TRUE(dev.CheckPageSlice(nullptr, 96, 96, 90, true, false, 0, 0, 100, 100));
    EXPECT_FALSE(dev.GetUseDrawChar());
    EXPECT_FALSE(dev.GetCIDToGIDNeeded());
    EXPECT_FALSE(dev.GetInterpretType3Chars());
    EXPECT_FALSE(dev.GetUpsideDown());
    EXPECT_FALSE(dev.GetUseShadedFill() || dev.GetNeedNonText() || dev.GetUseDrawForm() ||
                 dev.GetUseTillingPatternFill());
    dev.EndPage();
    dev.Dump();
    dev.WriteFromStoredMetafile(1, 2);
}

TEST(RecordingDevice, LogsCallsWithArgumentsAndGivesTheSetAnswers) {
    TqzRecordingDevice dev;
    EXPECT_TRUE(dev.CheckPageSlice(nullptr, 72, 96, 180, false, true, 1, 2, 3, 4));
    dev.SetPageSliceAnswer(false);
    EXPECT_FALSE(dev.CheckPageSlice(nullptr, 72, 72, 0, false, false, 0, 0, 0, 0));
    dev.SetDefaultCTM(TqzPDMatrix(2, 0, 0, 2, 1, 1));
    double dx, dy;
    dev.ConvertUserToDev(1, 1, dx, dy);
    EXPECT_EQ(dx, 3.5);  // the recorder still converts like the base device
    dev.EndPage();

    const std::vector<std::string> names = {"CheckPageSlice", "CheckPageSlice", "SetDefaultCTM",
                                            "ConvertUserToDev", "EndPage"};
    EXPECT_EQ(dev.GetNames(), names);
    const auto& calls = dev.GetCalls();
    // Flags are logged as 0 or 1, and the null page argument leaves no number.
    EXPECT_EQ(calls[0].Numbers, (std::vector<double>{72, 96, 180, 0, 1, 1, 2, 3, 4}));
    EXPECT_EQ(calls[2].Numbers, (std::vector<double>{2, 0, 0, 2, 1, 1}));
    EXPECT_EQ(dev.Count("CheckPageSlice"), 2);
    EXPECT_EQ(dev.Count("Fill"), 0);
    dev.Clear();
    EXPECT_TRUE(dev.GetCalls().empty());
}
