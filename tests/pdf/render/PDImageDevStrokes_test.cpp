// Strokes through the image device under matrices that scale x and y
// differently, shear or turn: their pens, dashes and caps against the
// peers' pictures.

#include "MiniPdf.h"
#include "PeerLine.h"
#include "RenderCompare.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace orivant::test;

namespace {

std::string Circle(double Cx, double Cy, double R) {
    const double k = 0.5523 * R;
    auto n = [](double v) { return std::to_string(v); };
    return n(Cx + R) + " " + n(Cy) + " m " + n(Cx + R) + " " + n(Cy + k) + " " + n(Cx + k) + " " + n(Cy + R) + " " +
           n(Cx) + " " + n(Cy + R) + " c " + n(Cx - k) + " " + n(Cy + R) + " " + n(Cx - R) + " " + n(Cy + k) + " " +
           n(Cx - R) + " " + n(Cy) + " c " + n(Cx - R) + " " + n(Cy - k) + " " + n(Cx - k) + " " + n(Cy - R) + " " +
           n(Cx) + " " + n(Cy - R) + " c " + n(Cx + k) + " " + n(Cy - R) + " " + n(Cx + R) + " " + n(Cy - k) + " " +
           n(Cx + R) + " " + n(Cy) + " c h ";
}

}  // namespace

namespace {

// The ink of a row or a column of an image, in pixels (white 0, black 1).
double InkAlongRow(const QImage& I, int Y) {
    double ink = 0;
    for (int x = 0; x < I.width(); ++x) ink += (255 - qGray(I.pixel(x, Y))) / 255.0;
    return ink;
}

double InkAlongColumn(const QImage& I, int X) {
    double ink = 0;
    for (int y = 0; y < I.height(); ++y) ink += (255 - qGray(I.pixel(X, y))) / 255.0;
    return ink;
}

}  // namespace

// The pen is the circle of the line width in user space carried through
// the matrix: under x and y scaled differently a vertical line or curve is
// as wide as x is scaled, a horizontal one as y is, and dashes and caps
// follow the same space; sheared and turned matrices likewise. Each page
// is held to the peers' line, and at 72 dpi the width across is measured
// where pdftoppm and mutool both draw 4 pixels.
TEST(PDImageDevStrokes, StrokesUnderUnequalScalesAreTheirPenCarriedThroughTheMatrix) {
    ORIVANT_REQUIRE_TOOL("pdftoppm");
    ORIVANT_REQUIRE_TOOL("mutool");
    struct Case {
        const char* name;
        std::string content;
        double rowInk;  // at the middle row, in pixels (negative: not measured)
        double columnInk;  // at the middle column
    };
    const std::vector<Case> cases{
        {"vertical line, y scaled 1/100", "q 1 0 0 0.01 0 0 cm 4 w 50 1000 m 50 9000 l S Q", 4, -1},
        {"vertical curve, y scaled 1/100", "q 1 0 0 0.01 0 0 cm 4 w 100 1000 m 100 4000 100 6000 100 9000 c S Q", 4,
         -1},
        {"vertical line, y scaled 0.4", "q 1 0 0 0.4 0 0 cm 4 w 50 25 m 50 225 l S Q", 4, -1},
        {"vertical line, x scaled 5", "q 5 0 0 1 0 0 cm 0.8 w 10 10 m 10 90 l S Q", 4, -1},
        {"horizontal line, x scaled 1/100", "q 0.01 0 0 1 0 0 cm 4 w 1000 50 m 19000 50 l S Q", -1, 4},
        {"horizontal line, y scaled 1/100", "q 1 0 0 0.01 0 0 cm 400 w 20 5000 m 180 5000 l S Q", -1, 4},
        {"adjusted vertical line", "q /SA gs 1 0 0 0.01 0 0 cm 4 w 50.3 1000 m 50.3 9000 l S Q", 4, -1},
        {"dashed", "q 1 0 0 0.1 0 0 cm 4 w [100 100] 0 d 50 100 m 50 900 l S Q", -1, -1},
        {"square caps", "q 0.1 0 0 1 0 0 cm 4 w 2 J 100 50 m 1900 50 l S Q", -1, -1},
        {"round caps and joins", "q 1 0 0 0.2 0 0 cm 6 w 1 J 1 j 30 50 m 60 400 l 90 50 l 120 400 l S Q", -1, -1},
        {"sheared", "q 1 0 0.05 0.05 0 0 cm 4 w 50 200 m 50 1800 l S Q", -1, -1},
        {"turned", "q 0 0.02 -1 0 0 0 cm 4 w 1000 -100 m 4000 -100 l S Q", -1, -1},
        {"circle", "q 1 0 0 0.25 0 0 cm 3 w " + Circle(100, 200, 80) + "S Q", -1, -1},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = "s" + std::to_string(&c - cases.data());
        const std::filesystem::path file = dir / (name + ".pdf");
        writeFile(file, onePagePdf("[0 0 200 100]", "<< /ExtGState << /SA << /SA true >> >> >>", c.content));
        const QImage ours = RenderFile(file, 72).Image;
        ASSERT_FALSE(ours.isNull());
        if (c.rowInk >= 0) {
            EXPECT_NEAR(InkAlongRow(ours, 50), c.rowInk, 0.6);
        }
        if (c.columnInk >= 0) {
            EXPECT_NEAR(InkAlongColumn(ours, 100), c.columnInk, 0.6);
        }
        ExpectAtPeerLine(file, 1, 72, c.name);
    }
}
