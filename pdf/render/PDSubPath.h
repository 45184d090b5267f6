#pragma once
// One subpath of the current path: a start point followed by straight and
// cubic Bézier segments, and a closed flag. Coordinates are user-space
// numbers as the path operators gave them.
//
// Points are stored in order, each with a curve flag: true for the two
// control points of a Bézier segment, false for the start point and for
// segment end points. A reader walks a subpath this way: k = 0; repeat
// GetNumPoints() times: when Curve(k + 1), a Bézier from point k through
// k + 1 and k + 2 to k + 3, k += 3; otherwise a line from k to k + 1, k += 1.
// Because X and Y clamp the index, a bare start point walks as one line of
// length zero.

#include <cstdint>
#include <memory>
#include <vector>

#include "qzObject.h"

class TqzPDSubPath : public TqzObject {
public:
    TqzPDSubPath(double X1, double Y1);

    std::unique_ptr<TqzPDSubPath> Copy() const;
    void LineTo(double X1, double Y1);
    void CurveTo(double X1, double Y1, double X2, double Y2, double X3, double Y3);
    // Marks the subpath closed, adding a line back to the start point only
    // when the last point is somewhere else: a shape that already ends where
    // it began gets no zero-length closing segment (it would stroke as a stub).
    void ClosePath();

    // Coordinates of point Index; an index past the last point gives the
    // last point (and a negative one the first).
    double X(int32_t Index) const;
    double Y(int32_t Index) const;
    // The curve flag of point Index; false outside the points.
    bool Curve(int32_t Index) const;
    // The last point: the current point of the path after this subpath.
    double LastX() const;
    double LastY() const;
    // The number of segments (1 for a bare start point).
    int32_t GetNumPoints() const { return FCount; }
    // The number of stored points.
    int32_t GetPointCount() const { return static_cast<int32_t>(FPoints.size()); }
    bool IsClosed() const { return FClosed; }
    void AddOffset(double Dx, double Dy);

private:
    struct Point {
        double X;
        double Y;
        bool Curve;
    };
    void CountSegment();
    const Point& At(int32_t Index) const;

    std::vector<Point> FPoints;
    bool FClosed = false;
    int32_t FCount = 1;
    bool FIsIncreased = false;  // a first segment has been added
};
