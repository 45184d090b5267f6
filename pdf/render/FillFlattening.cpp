/*
 * Replaces the curves of a painter path by line segments and hands out one polygon per subpath.
 * The tolerance comes from the device transform's scale, while the points stay in the path's own
 * coordinates. Each curve is halved repeatedly on a small fixed stack until its pieces are flat
 * enough.
 */
#include "FillFlattening.h"

#include <QPolygonF>

#include <algorithm>
#include <cmath>

namespace {

struct Cubic {
    double x[4], y[4];  // start, two control points, end
};

// Halves one coordinate at t = 1/2, in the engine's order so that the
// points come out bit for bit the same.
void SplitAxis(const double (&b)[4], double (&first)[4], double (&second)[4]) {
    // With b = 0, 8, 8, 0 the first half becomes 0, 4, 6, 6 and the second 6, 6, 4, 0; both share
    // the midpoint 6.
    const double c = (b[1] + b[2]) * .5;
    first[1] = (b[0] + b[1]) * .5;
    second[2] = (b[2] + b[3]) * .5;
    first[0] = b[0];
    second[3] = b[3];
    first[2] = (first[1] + c) * .5;
    second[1] = (second[2] + c) * .5;
    first[3] = second[0] = (first[2] + second[1]) * .5;
}

// Halves until a piece is flat to within Threshold (or nine halvings deep),
// appending the end of each piece.
void AddLines(const Cubic& Start, double Threshold, QPolygonF& Out) {
    constexpr int kDepth = 9;
    // A split lowers the level by one and raises the stack by one, so the index never passes 9 and
    // ten entries are enough.
    Cubic pieces[kDepth + 1];
    int levels[kDepth + 1];
    pieces[0] = Start;
    levels[0] = kDepth;
    int top = 0;
    while (top >= 0) {
        const Cubic& b = pieces[top];
        const double y4y1 = b.y[3] - b.y[0];
        const double x4x1 = b.x[3] - b.x[0];
        double l = std::abs(x4x1) + std::abs(y4y1);
        double d;
        if (l > 1.) {
            // This adds up the distances of both control points from the chord, times the chord's
            // length. For a chord from (0, 0) to (10, 0) with control points (3, 1) and (7, 1), d
            // is 20 and l is 10; at a threshold of 0.25 the piece is split.
            d = std::abs((x4x1) * (b.y[0] - b.y[1]) - (y4y1) * (b.x[0] - b.x[1])) +
                std::abs((x4x1) * (b.y[0] - b.y[2]) - (y4y1) * (b.x[0] - b.x[2]));
        } else {
            // A very short chord gives no usable direction, so the control points are measured
            // from the start instead. A loop that ends where it began is thus still split.
            d = std::abs(b.x[0] - b.x[1]) + std::abs(b.y[0] - b.y[1]) + std::abs(b.x[0] - b.x[2]) +
                std::abs(b.y[0] - b.y[2]);
            l = 1.;
        }
        if (d < Threshold * l || levels[top] == 0) {
            Out.append(QPointF(b.x[3], b.y[3]));
            --top;
        } else {
            // A copy is needed because the second half overwrites the slot b refers to. The first
            // half goes on top and is handled first, which keeps the points in path order.
            const Cubic whole = b;
            SplitAxis(whole.x, pieces[top + 1].x, pieces[top].x);
            SplitAxis(whole.y, pieces[top + 1].y, pieces[top].y);
            levels[top + 1] = --levels[top];
            ++top;
        }
    }
}

// The scale the engine measures a transform by.
double EngineScale(const QTransform& T) {
    if (T.type() <= QTransform::TxTranslate) return 1;
    if (T.type() == QTransform::TxScale) return std::max(std::abs(T.m11()), std::abs(T.m22()));
    const double xScale1 = T.m11() * T.m11() + T.m21() * T.m21();
    const double yScale1 = T.m12() * T.m12() + T.m22() * T.m22();
    const double xScale2 = T.m11() * T.m11() + T.m12() * T.m12();
    const double yScale2 = T.m21() * T.m21() + T.m22() * T.m22();
    // Column and row lengths are compared, and the pair that differs more supplies the scale.
    if (std::abs(xScale1 - yScale1) > std::abs(xScale2 - yScale2)) return std::sqrt(std::max(xScale1, yScale1));
    return std::sqrt(std::max(xScale2, yScale2));
}

}  // namespace

void ForEachFlattenedSubpath(const QPainterPath& Path, const QTransform& Device,
                             const std::function<void(const QPolygonF&)>& Subpath) {
    const double scale = EngineScale(Device);
    // A scale of 4 gives 0.0625 path units; the zero test avoids a division by zero.
    const double threshold = scale == 0 ? 0.25 : 0.25 / scale;
    QPolygonF part;
    const auto flush = [&] {
        if (!part.isEmpty()) Subpath(part);
        part.clear();
    };
    const int n = Path.elementCount();
    for (int i = 0; i < n; ++i) {
        const QPainterPath::Element e = Path.elementAt(i);
        if (e.isMoveTo()) {
            flush();
            part.append(QPointF(e.x, e.y));
        } else if (e.isLineTo()) {
            part.append(QPointF(e.x, e.y));
        } else if (e.isCurveTo() && i > 0 && i + 2 < n) {
            // A curve takes three elements: this one is the first control point, followed by the
            // second and the end. Its start is the previous element's point, already in part, as
            // AddLines appends only end points.
            const QPainterPath::Element from = Path.elementAt(i - 1), c2 = Path.elementAt(i + 1),
                                        to = Path.elementAt(i + 2);
            AddLines({{from.x, e.x, c2.x, to.x}, {from.y, e.y, c2.y, to.y}}, threshold, part);
            i += 2;
        }
    }
    flush();
}
