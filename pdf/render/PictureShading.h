#pragma once
// A smooth shading as a page picture keeps it: its geometry in shading
// space and its colours already turned into RGB, so that replay can paint it
// at whatever resolution the target has. Colours along a parameter (axial
// and radial shadings, meshes driven by a function) are a lookup table
// sampled finely over the parameter's range; a function-based shading is a
// grid of colours over its domain, interpolated at replay; meshes keep their
// triangles and patches, which replay cuts as finely as the target needs.

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QTransform>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct TqzPictureShading {
    // Bounds on what a shading may hold, in the picture and in its file.
    static constexpr uint32_t kMaxLut = 4096;
    static constexpr uint32_t kMaxGridSide = 1024;
    static constexpr uint32_t kMaxVertices = 1u << 21;
    static constexpr uint32_t kMaxPatches = 1u << 18;

    // A mesh vertex: its place and its colour, either RGB (0 ... 1) or, for
    // a mesh with a function, the parameter in C[0].
    struct Vertex {
        float X = 0, Y = 0;
        std::array<float, 3> C{};
    };
    // A tensor-product patch: P[i][j] is the control point at u = i/3,
    // v = j/3; corner colours at (u, v) = (0,0), (0,1), (1,1), (1,0).
    struct Patch {
        std::array<std::array<QPointF, 4>, 4> P;
        std::array<std::array<float, 3>, 4> C{};
    };

    uint8_t Type = 0;  // 1 to 7 as in the PDF shading dictionary
    // Colours along the parameter: Lut[0] at T0, Lut.back() at T1.
    std::vector<QRgb> Lut;
    double T0 = 0, T1 = 1;
    bool UsesLut = false;  // meshes: vertex colours are parameters
    // Axial: x0 y0 x1 y1; radial: x0 y0 r0 x1 y1 r1.
    std::array<double, 6> Coords{};
    bool ExtendStart = false, ExtendEnd = false;
    // Function-based: the domain x0 x1 y0 y1, the matrix from the domain to
    // shading space, and colours on a GridW x GridH grid over the domain
    // (first row at y0).
    std::array<double, 4> Domain{0, 1, 0, 1};
    QTransform Matrix;
    uint32_t GridW = 0, GridH = 0;
    std::vector<QRgb> Grid;
    // Meshes: triangles by vertex index, and patches.
    std::vector<Vertex> Vertices;
    std::vector<uint32_t> Triangles;
    std::vector<Patch> Patches;
    std::optional<QRectF> BBox;  // shading space
    std::optional<QRgb> Background;

    // The area the shading paints in shading space, when it is bounded
    // (meshes, function-based, no extend); none when it reaches everywhere.
    std::optional<QRectF> Extent() const;
    // True when the shading holds what its type needs.
    bool IsValid() const;

    // The shading's own compact form for the picture file, and back; none
    // for bytes that do not make a valid shading within the bounds above.
    std::string Save() const;
    static std::optional<TqzPictureShading> Load(std::string_view Bytes);
};

// Paints the shading into an image of Size pixels whose pixel (0, 0) has its
// top-left corner at the origin of the space ToImage maps shading space to.
// Pixels the shading does not reach stay transparent. Patches are cut into
// triangles at most a few pixels across, within a budget per call.
QImage RasteriseShading(const TqzPictureShading& Shading, const QTransform& ToImage, QSize Size);
