// Paints a picture's shading into an image at the target's resolution:
// axial, radial and function-based shadings pixel by pixel, meshes as
// triangles whose colours are interpolated across them (patches cut into
// small triangles first).

#include "PictureShading.h"

#include <algorithm>
#include <cmath>

namespace {

// Triangles cut from patches per call, at most.
constexpr int64_t kMaxPatchTriangles = int64_t(1) << 22;
// A patch is cut into pieces at most this many pixels across.
constexpr double kPatchPiecePixels = 3;
// At the cap a patch is cut into 64 × 64 cells of two triangles, 8192 in all, so up to 512 patches
// can reach it within kMaxPatchTriangles.
constexpr int kMaxPatchSteps = 64;

QRgb ToRgb(const std::array<float, 3>& C) {
    const auto b = [](float v) { return std::clamp(static_cast<int>(std::lround(v * 255.0f)), 0, 255); };
    return qRgb(b(C[0]), b(C[1]), b(C[2]));
}

// Holds one shading and the image it is painted into. The pixelwise painters take the inverse
// transform and ask for each pixel centre where it lies in the shading; the mesh painters take the
// forward transform and fill triangles. Pixels a painter skips keep what the image held before.
class Painter {
public:
    Painter(const TqzPictureShading& S, QImage& Image) : FS(S), FImage(Image) {}

    // Picks the nearest table entry, without blending. With T0 = 0, T1 = 2 and 1024 entries, T =
    // 0.5 gives s = 0.25, position 255.75 and entry 256. A reversed range works too, since the
    // negative span cancels out; an empty range gives the first entry.
    QRgb LutAt(double T) const {
        const std::vector<QRgb>& lut = FS.Lut;
        if (lut.empty()) return qRgb(0, 0, 0);
        const double span = FS.T1 - FS.T0;
        double s = span != 0 ? (T - FS.T0) / span : 0;
        // std::clamp would let a NaN through, and it would then become a table index.
        if (!std::isfinite(s)) s = 0;
        s = std::clamp(s, 0.0, 1.0);
        return lut[static_cast<size_t>(std::lround(s * double(lut.size() - 1)))];
    }

    QRgb* Row(int Y) { return reinterpret_cast<QRgb*>(FImage.scanLine(Y)); }

    // A triangle in image pixels with a colour (or parameter) at each
    // corner, filled at the pixel centres it covers.
    void Triangle(const QPointF (&P)[3], const std::array<float, 3> (&C)[3]) {
        // Coordinates are taken relative to corner 0. det is twice the signed area, and since its
        // sign cancels in the divisions below, either winding fills the same pixels.
        const double x0 = P[0].x(), y0 = P[0].y();
        const double x1 = P[1].x() - x0, y1 = P[1].y() - y0;
        const double x2 = P[2].x() - x0, y2 = P[2].y() - y0;
        const double det = x1 * y2 - x2 * y1;
        // A triangle without area has no colour plane, and the divisions by det would blow up.
        if (!std::isfinite(det) || std::abs(det) < 1e-12) return;
        // Each channel as a plane: value = c0 + a * (x - x0) + b * (y - y0).
        double a[3], b[3];
        // Solves for the slopes that give the differences at corners 1 and 2. With corners (0,0),
        // (10,0), (0,10) and values 0, 1, 0, det is 100, a = 1 * 10 / 100 = 0.1 and b = 0: the
        // value grows by 0.1 per pixel to the right.
        for (int k = 0; k < 3; ++k) {
            const double d1 = C[1][k] - C[0][k], d2 = C[2][k] - C[0][k];
            a[k] = (d1 * y2 - d2 * y1) / det;
            b[k] = (x1 * d2 - x2 * d1) / det;
        }
        const double top = std::min({P[0].y(), P[1].y(), P[2].y()});
        const double bottom = std::max({P[0].y(), P[1].y(), P[2].y()});
        // Takes the rows whose centre lies in [top, bottom). From 0.5 to 2.5 these are rows 0 and
        // 1; the centre of row 2 falls on the bottom edge and belongs to the triangle below.
        const int ya = std::max(0, static_cast<int>(std::ceil(top - 0.5)));
        const int yb = std::min(FImage.height() - 1, static_cast<int>(std::ceil(bottom - 0.5)) - 1);
        for (int y = ya; y <= yb; ++y) {
            const double yc = y + 0.5;
            double xl = 1e300, xr = -1e300;
            for (int e = 0; e < 3; ++e) {
                const QPointF& p = P[e];
                const QPointF& q = P[(e + 1) % 3];
                // An edge counts when one end is at or above the centre line and the other
                // strictly below it. A horizontal edge never passes, so the division by the height
                // difference cannot be by zero.
                if ((p.y() <= yc && q.y() > yc) || (q.y() <= yc && p.y() > yc)) {
                    const double x = p.x() + (yc - p.y()) * (q.x() - p.x()) / (q.y() - p.y());
                    xl = std::min(xl, x);
                    xr = std::max(xr, x);
                }
            }
            // No edge was crossed, so xl and xr still hold their starting values.
            if (!(xl <= xr)) continue;
            // The same half-open rule as for rows: a pixel centre exactly on an edge shared by two
            // triangles is filled by the one to its right, so neighbours leave no seam.
            const int xa = std::max(0, static_cast<int>(std::ceil(xl - 0.5)));
            const int xb = std::min(FImage.width() - 1, static_cast<int>(std::ceil(xr - 0.5)) - 1);
            QRgb* row = Row(y);
            for (int x = xa; x <= xb; ++x) {
                const double dx = x + 0.5 - x0, dy = yc - y0;
                // With a table, the first channel carries the parameter. It is interpolated first
                // and looked up per pixel, so the colours follow the function between the corners
                // rather than a straight blend of the corner colours.
                if (FS.UsesLut) {
                    row[x] = LutAt(C[0][0] + a[0] * dx + b[0] * dy);
                } else {
                    std::array<float, 3> c;
                    for (int k = 0; k < 3; ++k) c[k] = static_cast<float>(C[0][k] + a[k] * dx + b[k] * dy);
                    row[x] = ToRgb(c);
                }
            }
        }
    }

    // Projects each pixel centre onto the axis from (c[0], c[1]) to (c[2], c[3]). For an axis from
    // (0,0) to (100,0), the point (25,40) gives s = 2500 / 10000 = 0.25; the distance from the
    // axis plays no part.
    void Axial(const QTransform& Inverse) {
        const auto& c = FS.Coords;
        const double dx = c[2] - c[0], dy = c[3] - c[1];
        const double len2 = dx * dx + dy * dy;
        for (int y = 0; y < FImage.height(); ++y) {
            QRgb* row = Row(y);
            for (int x = 0; x < FImage.width(); ++x) {
                const QPointF p = Inverse.map(QPointF(x + 0.5, y + 0.5));
                // An axis of no length gives s = 0 everywhere, so the whole image takes the colour
                // at T0, whatever the extend flags say.
                double s = len2 > 0 ? ((p.x() - c[0]) * dx + (p.y() - c[1]) * dy) / len2 : 0;
                if (s < 0) {
                    // Without extension the pixel stays transparent; with it, the end colour goes
                    // on.
                    if (!FS.ExtendStart) continue;
                    s = 0;
                } else if (s > 1) {
                    if (!FS.ExtendEnd) continue;
                    s = 1;
                }
                row[x] = LutAt(FS.T0 + s * (FS.T1 - FS.T0));
            }
        }
    }

    // The largest s whose circle passes through the point, among the
    // circles that exist (radius not negative) and lie in the extended
    // parameter range.
    bool RadialParameter(double Px, double Py, double& S) const {
        // Coords holds x0 y0 r0 x1 y1 r1. The circle at s has its centre at c0 + s * cd and radius
        // r0 + s * dr; setting the point's distance from that centre equal to the radius gives a *
        // s² - 2 * b * s + cc = 0.
        const auto& c = FS.Coords;
        const double cdx = c[3] - c[0], cdy = c[4] - c[1], dr = c[5] - c[2];
        const double pdx = Px - c[0], pdy = Py - c[1];
        const double a = cdx * cdx + cdy * cdy - dr * dr;
        const double b = pdx * cdx + pdy * cdy + c[2] * dr;
        const double cc = pdx * pdx + pdy * pdy - c[2] * c[2];
        // Squaring the distance also lets in circles of negative radius, which are dropped here.
        // For concentric circles of radius 0 and 10 and a point 5 away, the roots are 0.5 and
        // -0.5; the second would have radius -5.
        const auto usable = [&](double s) {
            if (!std::isfinite(s) || c[2] + s * dr < 0) return false;
            if (s < 0 && !FS.ExtendStart) return false;
            if (s > 1 && !FS.ExtendEnd) return false;
            return true;
        };
        // When the centres are as far apart as the radii differ, the square term vanishes and one
        // linear solution remains. The tolerance grows with the coordinates, so large shadings are
        // judged like small ones.
        if (std::abs(a) < 1e-12 * std::max(1.0, cdx * cdx + cdy * cdy + dr * dr)) {
            if (b == 0) return false;
            const double s = cc / (2 * b);
            if (!usable(s)) return false;
            S = s;
            return true;
        }
        const double disc = b * b - a * cc;
        if (disc < 0) return false;
        const double root = std::sqrt(disc);
        // A negative a swaps the order of the two roots, hence the sorting below.
        const double s1 = (b + root) / a, s2 = (b - root) / a;
        const double hi = std::max(s1, s2), lo = std::min(s1, s2);
        if (usable(hi)) {
            S = hi;
            return true;
        }
        // Reached, for instance, when the larger root lies past 1 and the end is not extended: the
        // smaller circle then shows.
        if (usable(lo)) {
            S = lo;
            return true;
        }
        return false;
    }

    void Radial(const QTransform& Inverse) {
        for (int y = 0; y < FImage.height(); ++y) {
            QRgb* row = Row(y);
            for (int x = 0; x < FImage.width(); ++x) {
                const QPointF p = Inverse.map(QPointF(x + 0.5, y + 0.5));
                double s = 0;
                if (!RadialParameter(p.x(), p.y(), s)) continue;
                // In an extended part s can lie outside 0..1; the clamp holds the colour of the
                // nearer end there.
                row[x] = LutAt(FS.T0 + std::clamp(s, 0.0, 1.0) * (FS.T1 - FS.T0));
            }
        }
    }

    // Grid holds GridW * GridH samples, row after row, spread evenly over the domain with the
    // outermost ones on its borders. Each pixel is blended from the four samples around it.
    void FunctionBased(const QTransform& Inverse) {
        // Blending needs two samples each way; with fewer, the unsigned GridW - 2 below would wrap
        // round.
        if (!FS.Matrix.isInvertible() || FS.GridW < 2 || FS.GridH < 2) return;
        // Qt applies the left factor first: image to shading space, then shading space to the
        // domain.
        const QTransform toDomain = Inverse * FS.Matrix.inverted();
        const auto& d = FS.Domain;
        const double xw = d[1] - d[0], yh = d[3] - d[2];
        if (!(xw > 0) || !(yh > 0)) return;
        const double lo[2] = {d[0], d[2]}, hi[2] = {d[1], d[3]};
        for (int y = 0; y < FImage.height(); ++y) {
            QRgb* row = Row(y);
            for (int x = 0; x < FImage.width(); ++x) {
                const QPointF p = toDomain.map(QPointF(x + 0.5, y + 0.5));
                if (p.x() < lo[0] || p.x() > hi[0] || p.y() < lo[1] || p.y() > hi[1]) continue;
                const double gx = (p.x() - d[0]) / xw * (FS.GridW - 1);
                const double gy = (p.y() - d[2]) / yh * (FS.GridH - 1);
                // Holds the cell one short of the last sample so that its right neighbour exists.
                // With GridW = 5, the right border gives gx = 4, ix = 3 and fx = 1, which is all
                // of sample 4.
                const uint32_t ix = std::min<uint32_t>(static_cast<uint32_t>(gx), FS.GridW - 2);
                const uint32_t iy = std::min<uint32_t>(static_cast<uint32_t>(gy), FS.GridH - 2);
                const double fx = gx - ix, fy = gy - iy;
                const QRgb* g = FS.Grid.data() + static_cast<size_t>(iy) * FS.GridW + ix;
                const QRgb q[4] = {g[0], g[1], g[FS.GridW], g[FS.GridW + 1]};
                // Blends one channel along x in both rows, then between the rows. The weights are
                // never negative and add up to 1, so the result needs no clamping.
                const auto mix = [&](int (*ch)(QRgb)) {
                    const double top = ch(q[0]) * (1 - fx) + ch(q[1]) * fx;
                    const double bottom = ch(q[2]) * (1 - fx) + ch(q[3]) * fx;
                    return static_cast<int>(std::lround(top * (1 - fy) + bottom * fy));
                };
                row[x] = qRgb(mix(qRed), mix(qGreen), mix(qBlue));
            }
        }
    }

    // Each three entries of Triangles index one triangle's corners in Vertices, and an incomplete
    // last group is left out. Triangles are painted in order, later ones over earlier ones.
    void Mesh(const QTransform& ToImage) {
        const auto& v = FS.Vertices;
        for (size_t i = 0; i + 2 < FS.Triangles.size(); i += 3) {
            QPointF p[3];
            std::array<float, 3> c[3];
            for (int k = 0; k < 3; ++k) {
                const TqzPictureShading::Vertex& vx = v[FS.Triangles[i + k]];
                p[k] = ToImage.map(QPointF(vx.X, vx.Y));
                c[k] = vx.C;
            }
            Triangle(p, c);
        }
    }

    void Patches(const QTransform& ToImage) {
        if (FS.Patches.empty()) return;
        // Pieces per side of each patch from its size in pixels, within the
        // budget for the whole call.
        const double budgetSide =
            std::sqrt(double(kMaxPatchTriangles) / (2.0 * static_cast<double>(FS.Patches.size())));
        // A patch of n steps costs 2 * n * n triangles. With 2048 patches the share is
        // sqrt(4194304 / 4096) = 32 steps each.
        const int maxSteps = std::clamp(static_cast<int>(budgetSide), 1, kMaxPatchSteps);
        std::vector<QPointF> pts;
        std::vector<std::array<float, 3>> cols;
        for (const TqzPictureShading::Patch& patch : FS.Patches) {
            QPointF m[4][4];
            double x0 = 1e300, x1 = -1e300, y0 = 1e300, y1 = -1e300;
            for (int i = 0; i < 4; ++i)
                for (int j = 0; j < 4; ++j) {
                    // Control points are mapped before measuring, so the step count follows the
                    // size in the image rather than in shading space.
                    m[i][j] = ToImage.map(patch.P[i][j]);
                    x0 = std::min(x0, m[i][j].x()), x1 = std::max(x1, m[i][j].x());
                    y0 = std::min(y0, m[i][j].y()), y1 = std::max(y1, m[i][j].y());
                }
            if (!std::isfinite(x0) || !std::isfinite(x1) || !std::isfinite(y0) || !std::isfinite(y1)) continue;
            // A Bézier patch stays inside the box of its control points, so a box off the image
            // means nothing to paint.
            if (x1 < 0 || y1 < 0 || x0 > FImage.width() || y0 > FImage.height()) continue;
            const double size = std::max(x1 - x0, y1 - y0);
            // A patch 100 pixels across gets ceil(33.3) = 34 steps, unless maxSteps is lower.
            const int n = std::clamp(static_cast<int>(std::ceil(size / kPatchPiecePixels)), 1, maxSteps);
            pts.resize(static_cast<size_t>((n + 1) * (n + 1)));
            cols.resize(pts.size());
            for (int a = 0; a <= n; ++a) {
                const double u = double(a) / n;
                // Cubic Bernstein weights for the four rows of control points. They add up to 1,
                // and at u = 0 or 1 only the outer row counts.
                const double bu[4] = {(1 - u) * (1 - u) * (1 - u), 3 * u * (1 - u) * (1 - u), 3 * u * u * (1 - u),
                                      u * u * u};
                for (int b = 0; b <= n; ++b) {
                    const double w = double(b) / n;
                    const double bv[4] = {(1 - w) * (1 - w) * (1 - w), 3 * w * (1 - w) * (1 - w),
                                          3 * w * w * (1 - w), w * w * w};
                    double px = 0, py = 0;
                    for (int i = 0; i < 4; ++i)
                        for (int j = 0; j < 4; ++j) {
                            px += bu[i] * bv[j] * m[i][j].x();
                            py += bu[i] * bv[j] * m[i][j].y();
                        }
                    // Points lie in rows of n + 1: with n = 4, a = 1 and b = 2 is entry 7.
                    const size_t at = static_cast<size_t>(a * (n + 1) + b);
                    pts[at] = QPointF(px, py);
                    // The corner colours go round the patch: C[0] belongs to P[0][0], C[1] to
                    // P[0][3], C[2] to P[3][3] and C[3] to P[3][0].
                    for (int k = 0; k < 3; ++k)
                        cols[at][k] = static_cast<float>((1 - u) * (1 - w) * patch.C[0][k] + (1 - u) * w * patch.C[1][k] +
                                                         u * w * patch.C[2][k] + u * (1 - w) * patch.C[3][k]);
                }
            }
            // Cells are painted with u rising, then w, so where a patch folds over itself the
            // larger u ends up on top.
            for (int a = 0; a < n; ++a)
                for (int b = 0; b < n; ++b) {
                    const size_t i00 = static_cast<size_t>(a * (n + 1) + b), i01 = i00 + 1;
                    const size_t i10 = i00 + static_cast<size_t>(n + 1), i11 = i10 + 1;
                    const QPointF t1[3] = {pts[i00], pts[i01], pts[i11]};
                    const std::array<float, 3> c1[3] = {cols[i00], cols[i01], cols[i11]};
                    Triangle(t1, c1);
                    const QPointF t2[3] = {pts[i00], pts[i11], pts[i10]};
                    const std::array<float, 3> c2[3] = {cols[i00], cols[i11], cols[i10]};
                    Triangle(t2, c2);
                }
        }
    }

private:
    // Both are borrowed and must outlive the painter.
    const TqzPictureShading& FS;
    QImage& FImage;
};

}  // namespace

// ToImage maps shading space to image pixels. An empty size or a failed allocation gives a null
// image; a shading that cannot be painted gives a transparent one.
QImage RasteriseShading(const TqzPictureShading& Shading, const QTransform& ToImage, QSize Size) {
    if (Size.isEmpty()) return {};
    QImage image(Size, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) return {};
    // A new QImage has undefined contents, and the painters skip the pixels they do not cover.
    image.fill(Qt::transparent);
    if (!ToImage.isInvertible() || !Shading.IsValid()) return image;
    const QTransform inverse = ToImage.inverted();
    Painter p(Shading, image);
    switch (Shading.Type) {
    case 1: p.FunctionBased(inverse); break;
    case 2: p.Axial(inverse); break;
    case 3: p.Radial(inverse); break;
    case 4:
    case 5: p.Mesh(ToImage); break;
    case 6:
    case 7: p.Patches(ToImage); break;
    default: break;
    }
    return image;
}
