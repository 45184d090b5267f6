#pragma once
// What the page drawing API draws with: points in top-down page
// coordinates, pens and brushes as a screen canvas describes them, and the
// items of the poly-shape operations. Colours are 0x00BBGGRR; clNone means
// no colour where an operation says so.

#include "PDWriteTypes.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

constexpr uint32_t clNone = 0x1FFFFFFF;

struct TPDPoint {
    double X = 0;
    double Y = 0;
};

struct TqzPen {
    int32_t Width = 1;
    uint32_t Color = 0;
    TqzPenStyle Style = TqzPenStyle::psSolid;
};

struct TqzBrush {
    uint32_t Color = 0xFFFFFF;
    TqzBrushStyle Style = TqzBrushStyle::bsSolid;
};

// A pen or brush that is given and not clear.
inline bool PenVisible(const TqzPen* APen) { return APen && APen->Style != TqzPenStyle::psClear; }
inline bool BrushVisible(const TqzBrush* ABrush) { return ABrush && ABrush->Style != TqzBrushStyle::bsClear; }

// Shapes drawn one after another, each with its own pen and brush.
struct TqzPolyShape {
    std::unique_ptr<TqzBrush> Brush;
    std::unique_ptr<TqzPen> Pen;
    std::vector<TPDPoint> Points;
};
struct TqzPolyShapeItem {
    std::vector<TqzPolyShape> Shapes;
    bool FillAlternate = false;
};

// A figure by operation codes, one per point: 2 or 3 a line, 4 a Bézier
// (with the next two points), 6 a move; other codes are passed over.
struct TqzPolyDrawItem {
    TqzBrush Brush;
    TqzPen Pen;
    std::vector<uint8_t> FOperations;
    std::vector<TPDPoint> FPoints;
    void SetPoints(size_t ANoPoints) {
        FOperations.resize(ANoPoints);
        FPoints.resize(ANoPoints);
    }
};

// Several closed polygons painted as one path.
struct TqzPolyPolygonItem {
    TqzBrush Brush;
    TqzPen Pen;
    int32_t NoPoly = 0;  // number of polygons
    bool FillAlternate = false;
    std::vector<int32_t> FNoPoints;  // points of each polygon
    std::vector<TPDPoint> FPoints;   // all points, polygon after polygon
    // FNoPoints sized to NoPoly (none for a negative NoPoly).
    void SetNoPoints() { FNoPoints.resize(static_cast<size_t>(std::max(NoPoly, 0))); }
    // FPoints sized to the points of all polygons (a negative count adds none).
    void SetPoints() {
        size_t total = 0;
        for (int32_t n : FNoPoints) total += static_cast<size_t>(std::max(n, 0));
        FPoints.resize(total);
    }
    // Point number APosition (from 0); the origin outside the points.
    TPDPoint GetPoints(int32_t APosition) const {
        return APosition >= 0 && static_cast<size_t>(APosition) < FPoints.size() ? FPoints[static_cast<size_t>(APosition)]
                                                                                  : TPDPoint{};
    }
};

// Where text laid into a box stands across and down it.
enum class TqzHAlignment : uint8_t { haLeft, haCenter, haRight };
enum class TqzVAlignment : uint8_t { vaTop, vaCenter, vaBottom };
