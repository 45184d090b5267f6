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

namespace {

// The dark shapes of a picture (pixels darker than mid grey, four-connected)
// and its ink in pixels (white 0, black 1).
struct Marks {
    int Shapes = 0;
    double Ink = 0;
};

Marks MarksOf(const QImage& Image) {
    const QImage I = Image.convertToFormat(QImage::Format_Grayscale8);
    Marks m;
    std::vector<char> seen(static_cast<size_t>(I.width()) * I.height(), 0);
    const auto dark = [&](int X, int Y) { return qGray(I.pixel(X, Y)) < 128; };
    for (int y = 0; y < I.height(); ++y)
        for (int x = 0; x < I.width(); ++x) {
            m.Ink += (255 - qGray(I.pixel(x, y))) / 255.0;
            if (!dark(x, y) || seen[static_cast<size_t>(y) * I.width() + x]) continue;
            ++m.Shapes;
            std::vector<QPoint> stack{QPoint(x, y)};
            seen[static_cast<size_t>(y) * I.width() + x] = 1;
            while (!stack.empty()) {
                const QPoint p = stack.back();
                stack.pop_back();
                for (const QPoint d : {QPoint(1, 0), QPoint(-1, 0), QPoint(0, 1), QPoint(0, -1)}) {
                    const QPoint q = p + d;
                    if (q.x() < 0 || q.y() < 0 || q.x() >= I.width() || q.y() >= I.height() || !dark(q.x(), q.y()))
                        continue;
                    char& s = seen[static_cast<size_t>(q.y()) * I.width() + q.x()];
                    if (!s) {
                        s = 1;
                        stack.push_back(q);
                    }
                }
            }
        }
    return m;
}

}  // namespace

// A round cap on a subpath or dash of length zero paints the circle of the
// line width (an ellipse under x and y scaled differently); square and butt
// caps there, and a lone moveto, paint nothing, as both peers draw them.
// Zero-length dashes fall where the pattern puts them, the last one too.
// Each page's dots are counted against both peers' and its ink held near
// pdftoppm's.
TEST(PDImageDevStrokes, RoundCapsOnZeroLengthSubpathsAndDashesAreDots) {
    ORIVANT_REQUIRE_TOOL("pdftoppm");
    ORIVANT_REQUIRE_TOOL("mutool");
    struct Case {
        const char* name;
        std::string content;
        int shapes;
    };
    const std::vector<Case> cases{
        {"round dot", "20 w 1 J 100 50 m 100 50 l S", 1},
        {"round dot, closed", "20 w 1 J 100 50 m 100 50 l h S", 1},
        {"round dot of a curve", "20 w 1 J 100 50 m 100 50 100 50 100 50 c S", 1},
        {"round dot, x and y scaled differently", "q 2 0 0 0.5 0 0 cm 20 w 1 J 50 100 m 50 100 l S Q", 1},
        {"dots and a line in one path", "6 w 1 J 20 20 m 20 20 l 40 40 m 80 40 l 120 70 m 120 70 l S", 3},
        {"adjusted round dot", "/SA gs 8 w 1 J 100.3 50.2 m 100.3 50.2 l S", 1},
        {"round dot painted with a pattern", "/Pattern CS /P SCN 20 w 1 J 100 50 m 100 50 l S", 1},
        {"square cap on nothing", "20 w 2 J 100 50 m 100 50 l S", 0},
        {"square cap on nothing, turned", "q 0.7071 0.7071 -0.7071 0.7071 100 50 cm 20 w 2 J 0 0 m 0 0 l S Q", 0},
        {"butt cap on nothing", "20 w 0 J 100 50 m 100 50 l S", 0},
        {"lone moveto", "20 w 1 J 100 50 m S", 0},
        {"dotted line", "4 w 1 J [0 12] 0 d 15 50 m 185 50 l S", 15},
        {"dotted line ending on a dot", "4 w 1 J [0 10] 0 d 20 50 m 180 50 l S", 16},
        {"dots between dashes", "4 w 1 J [6 6 0 6] 0 d 10 50 m 190 50 l S", 20},
        {"dotted rectangle", "4 w 1 J [0 10] 0 d 20 20 m 180 20 l 180 80 l 20 80 l h S", 44},
    };
    const std::string resources =
        "<< /ExtGState << /SA << /SA true >> >> /Pattern << /P << /PatternType 2 /Shading << /ShadingType 2 "
        "/ColorSpace /DeviceGray /Coords [0 0 200 0] /Function << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [0.2] "
        "/N 1 >> >> >> >> >>";
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path file = dir / ("z" + std::to_string(&c - cases.data()) + ".pdf");
        writeFile(file, onePagePdf("[0 0 200 100]", resources, c.content));
        const Marks ours = MarksOf(RenderFile(file, 72).Image);
        const Marks poppler = MarksOf(RenderPeerPage(file, 1, 72, false));
        const Marks mutool = MarksOf(RenderPeerPage(file, 1, 72, true));
        ASSERT_EQ(poppler.Shapes, c.shapes);
        ASSERT_EQ(mutool.Shapes, c.shapes);
        EXPECT_EQ(ours.Shapes, c.shapes);
        EXPECT_NEAR(ours.Ink, poppler.Ink, 1 + 0.15 * poppler.Ink);
        ExpectAtPeerLine(file, 1, 72, c.name);
    }
}
