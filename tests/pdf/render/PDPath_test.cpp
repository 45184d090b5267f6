// Path building as the path operators drive it, and the way devices walk a
// subpath into lines and curves.

#include "PDPath.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Fixed six-decimal text with its tail trimmed, so expected strings stay short: 10 becomes
// "10.000000", then "10.", then "10", and 5.5228 keeps its four decimals.
std::string num(double v) {
    std::string s = std::to_string(v);
    s.erase(s.find_last_not_of('0') + 1);
    if (s.back() == '.') s.pop_back();
    return s;
}

// What a device draws for a subpath, walked the documented way.
std::vector<std::string> walk(const TqzPDSubPath& sp) {
    std::vector<std::string> out;
    // k is the index of the current segment's start point, while i counts segments: GetNumPoints
    // gives segments, GetPointCount gives stored points.
    int k = 0;
    for (int i = 0; i < sp.GetNumPoints(); ++i) {
        auto pt = [&](int j) { return num(sp.X(j)) + "," + num(sp.Y(j)); };
        // The flag of the point after the start picks the segment kind. In a one-point closed
        // subpath k + 1 is past the end, and the clamped index gives the same point again, hence
        // "L 5,5 5,5".
        if (sp.Curve(k + 1)) {
            out.push_back("C " + pt(k) + " " + pt(k + 1) + " " + pt(k + 2) + " " + pt(k + 3));
            // Two control points and the end point are used up; k lands on the end point, which
            // starts the next segment.
            k += 3;
        } else {
            out.push_back("L " + pt(k) + " " + pt(k + 1));
            k += 1;
        }
    }
    return out;
}

// One letter per stored point: T for a Bézier control point, F for a point on the path, so a lone
// curve reads "FTTF".
std::string flags(const TqzPDSubPath& sp) {
    std::string s;
    for (int i = 0; i < sp.GetPointCount(); ++i) s += sp.Curve(i) ? 'T' : 'F';
    return s;
}

// A circle of radius 10 around (0, 0) in four Bézier quarters, ending where it began.
void circle(TqzPDPath& p) {
    // Control point distance for a quarter circle, about 0.55228 times the radius of 10.
    const double k = 5.5228;
    p.MoveTo(10, 0);
    p.CurveTo(10, k, k, 10, 0, 10);
    p.CurveTo(-k, 10, -10, k, -10, 0);
    p.CurveTo(-10, -k, -k, -10, 0, -10);
    p.CurveTo(k, -10, 10, -k, 10, 0);
}

}  // namespace

TEST(PDPath, SubPathShapes) {
    struct Case {
        const char* what;
        std::function<void(TqzPDPath&)> build;
        // points counts control points and any closing point that was added; segments counts what
        // a device draws. The circle has 1 + 4 * 3 = 13 points but 4 segments.
        int points, segments;
        std::string flags;
        bool closed;
        std::vector<std::string> walk;
        // The current point after building; where Close adds a line, this is the subpath's start.
        double lastX, lastY;
    };
    // Close adds a line only when the last point differs from the start: the triangle grows from 3
    // points to 4, while the path that already returned to 0,0 stays at 3. A pending move that is
    // closed becomes a one-point subpath with one segment.
    const Case cases[] = {
        {"two lines", [](TqzPDPath& p) { p.MoveTo(0, 0); p.LineTo(10, 0); p.LineTo(10, 10); },
         3, 2, "FFF", false, {"L 0,0 10,0", "L 10,0 10,10"}, 10, 10},
        {"one curve", [](TqzPDPath& p) { p.MoveTo(0, 0); p.CurveTo(1, 1, 2, 2, 3, 3); },
         4, 1, "FTTF", false, {"C 0,0 1,1 2,2 3,3"}, 3, 3},
        {"a move and a close", [](TqzPDPath& p) { p.MoveTo(5, 5); p.Close(); },
         1, 1, "F", true, {"L 5,5 5,5"}, 5, 5},
        {"two moves: the second wins", [](TqzPDPath& p) { p.MoveTo(1, 1); p.MoveTo(2, 2); p.LineTo(3, 3); },
         2, 1, "FF", false, {"L 2,2 3,3"}, 3, 3},
        {"triangle closed by h", [](TqzPDPath& p) { p.MoveTo(0, 0); p.LineTo(10, 0); p.LineTo(10, 10); p.Close(); },
         4, 3, "FFFF", true, {"L 0,0 10,0", "L 10,0 10,10", "L 10,10 0,0"}, 0, 0},
        {"explicit return then h: no zero-length closing line",
         [](TqzPDPath& p) { p.MoveTo(0, 0); p.LineTo(10, 0); p.LineTo(0, 0); p.Close(); },
         3, 2, "FFF", true, {"L 0,0 10,0", "L 10,0 0,0"}, 0, 0},
        {"closed circle has no stub", [](TqzPDPath& p) { circle(p); p.Close(); },
         13, 4, "FTTFTTFTTFTTF", true, {}, 10, 0},
        {"curve then h closes with a line", [](TqzPDPath& p) { p.MoveTo(0, 0); p.CurveTo(1, 1, 2, 2, 3, 0); p.Close(); },
         5, 2, "FTTFF", true, {"C 0,0 1,1 2,2 3,0", "L 3,0 0,0"}, 0, 0},
        {"line after h continues the closed subpath",
         [](TqzPDPath& p) { p.MoveTo(0, 0); p.LineTo(4, 0); p.Close(); p.LineTo(0, 4); },
         4, 3, "FFFF", true, {"L 0,0 4,0", "L 4,0 0,0", "L 0,0 0,4"}, 0, 4},
        {"line without any move starts at the origin", [](TqzPDPath& p) { p.LineTo(7, 8); },
         2, 1, "FF", false, {"L 0,0 7,8"}, 7, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TqzPDPath p;
        c.build(p);
        // Stops the test before the dereference below, since GetSubPath returns null for an index
        // out of range.
        ASSERT_EQ(p.GetSubPathCount(), 1);
        const TqzPDSubPath& sp = *p.GetSubPath(0);
        EXPECT_EQ(sp.GetPointCount(), c.points);
        EXPECT_EQ(sp.GetNumPoints(), c.segments);
        EXPECT_EQ(flags(sp), c.flags);
        EXPECT_EQ(sp.IsClosed(), c.closed);
        // An empty list means the walk is not compared; the circle's walk is covered by the next
        // test.
        if (!c.walk.empty()) {
            EXPECT_EQ(walk(sp), c.walk);
        }
        EXPECT_EQ(p.LastX(), c.lastX);
        EXPECT_EQ(p.LastY(), c.lastY);
    }
}

TEST(PDPath, StrokedCircleWalksAsFourCurvesOnly) {
    TqzPDPath p;
    circle(p);
    p.Close();
    const auto segments = walk(*p.GetSubPath(0));
    // A closing stub would show up as a fifth entry, a line from 10,0 to 10,0.
    ASSERT_EQ(segments.size(), 4u);
    for (const auto& s : segments) EXPECT_EQ(s[0], 'C') << s;
}

TEST(PDPath, PendingMoveAndCurrentPoint) {
    TqzPDPath p;
    EXPECT_FALSE(p.IsCurrentPoint());
    EXPECT_FALSE(p.IsPath());
    p.Close();  // nothing to close
    EXPECT_EQ(p.GetSubPathCount(), 0);

    // A move sets the current point but creates no subpath until something is drawn or closed.
    p.MoveTo(5, 5);
    EXPECT_TRUE(p.IsCurrentPoint());
    EXPECT_FALSE(p.IsPath());
    EXPECT_EQ(p.GetSubPathCount(), 0);
    EXPECT_EQ(p.LastX(), 5);

    p.LineTo(6, 6);
    p.MoveTo(20, 30);  // a new start point, pending
    EXPECT_EQ(p.GetSubPathCount(), 1);
    EXPECT_EQ(p.LastX(), 20);
    EXPECT_EQ(p.LastY(), 30);
    // Drawing turns the pending move into the second subpath, so 0 and 1 are now the valid
    // indexes.
    p.LineTo(21, 31);
    EXPECT_EQ(p.GetSubPathCount(), 2);
    EXPECT_EQ(p.GetSubPath(2), nullptr);
    EXPECT_EQ(p.GetSubPath(-1), nullptr);
}

TEST(PDPath, IndexClamping) {
    TqzPDSubPath sp(1, 2);
    sp.LineTo(3, 4);
    sp.LineTo(5, 6);
    // Points 0 to 2 exist; larger indexes read the last point and negative ones the first. The
    // walk of a one-point subpath relies on this.
    const struct { int index; double x, y; bool curve; } cases[] = {
        {0, 1, 2, false}, {2, 5, 6, false}, {3, 5, 6, false}, {100, 5, 6, false}, {-1, 1, 2, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sp.X(c.index), c.x) << c.index;
        EXPECT_EQ(sp.Y(c.index), c.y) << c.index;
        EXPECT_EQ(sp.Curve(c.index), c.curve) << c.index;
    }
}

TEST(PDPath, CopiesAreIndependent) {
    TqzPDPath p;
    p.MoveTo(0, 0);
    p.LineTo(1, 0);
    p.MoveTo(9, 9);  // pending in the copy too
    auto c = p.Copy();
    p.GetSubPath(0)->AddOffset(100, 100);
    // Uses up the pending move in the original only; the copy must still have one subpath and its
    // own move at 9,9.
    p.LineTo(2, 2);
    EXPECT_EQ(c->GetSubPathCount(), 1);
    EXPECT_EQ(c->GetSubPath(0)->X(1), 1);
    EXPECT_TRUE(c->IsCurrentPoint());
    EXPECT_EQ(c->LastX(), 9);
    // The copy's second subpath starts at its own pending point.
    c->LineTo(10, 10);
    EXPECT_EQ(c->GetSubPath(1)->X(0), 9);
}

TEST(PDPath, AppendMovesSubpathsAndOffsetShiftsAll) {
    TqzPDPath a, b;
    a.MoveTo(0, 0);
    a.LineTo(1, 1);
    b.MoveTo(5, 5);
    b.CurveTo(6, 6, 7, 7, 8, 8);
    a.MoveTo(3, 3);
    a.Append(b);
    EXPECT_EQ(a.GetSubPathCount(), 2);
    EXPECT_EQ(b.GetSubPathCount(), 0);
    EXPECT_EQ(a.LastX(), 8);  // the pending move is dropped
    a.AddOffset(10, -10);
    EXPECT_EQ(a.GetSubPath(0)->X(1), 11);
    // Point 3 is the end of the appended curve: 8 - 10 = -2.
    EXPECT_EQ(a.GetSubPath(1)->Y(3), -2);
}
