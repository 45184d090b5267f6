/*
 * Checks a shading's data, finds the bounds of what it paints, and turns it into a packed byte
 * string and back. Save writes the fields in a fixed order and compresses them behind an 8-byte
 * size. Load unpacks them, reads them in the same order through a reader that remembers failure,
 * and gives back a shading only if IsValid accepts it. The two have to change together, and a new
 * layout needs a new kFormat.
 */
#include "PictureShading.h"

#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace {

constexpr uint8_t kFormat = 1;
// An unpacked shading larger than this is refused by Load.
constexpr uint64_t kMaxUnpacked = uint64_t(1) << 28;

// Appends values as their raw bytes. Save names the type at each call because it decides how many
// bytes are stored.
class Out {
public:
    std::string Data;
    template <typename T> void Put(T V) {
        // The bytes are copied as they lie in memory, so the stored form is little-endian only
        // where the machine is.
        static_assert(std::endian::native == std::endian::little);
        char b[sizeof(T)];
        std::memcpy(b, &V, sizeof(T));
        Data.append(b, sizeof(T));
    }
};

// Reads what Out wrote. Once a read fails, FOk stays false, so Load can read on and test it once
// at the end. It holds a view, so the bytes have to outlive it.
class In {
public:
    explicit In(std::string_view D) : FD(D) {}
    bool Ok() const { return FOk; }
    size_t Left() const { return FD.size() - FPos; }
    template <typename T> T Get() {
        T v{};
        // A read past the end gives zero and leaves the position alone, which keeps FPos within
        // the data and Left from wrapping.
        if (Left() < sizeof(T)) {
            FOk = false;
            return v;
        }
        std::memcpy(&v, FD.data() + FPos, sizeof(T));
        FPos += sizeof(T);
        return v;
    }
    double Num() {
        const double v = Get<double>();
        if (!std::isfinite(v)) FOk = false;
        return v;
    }
    float Flt() {
        const float v = Get<float>();
        if (!std::isfinite(v)) FOk = false;
        return v;
    }
    // Reads an element count and checks it against a limit and the bytes left, so that a damaged
    // count cannot cause a huge allocation. The product is taken in 64 bits: 0x40000000 elements
    // of 4 bytes would come to 0 in 32. On failure the count is 0 and the caller's loop does not
    // run.
    uint32_t Count(size_t Each, uint32_t Max) {
        const uint32_t n = Get<uint32_t>();
        if (!FOk || n > Max || uint64_t(n) * Each > Left()) {
            FOk = false;
            return 0;
        }
        return n;
    }

private:
    std::string_view FD;
    size_t FPos = 0;
    bool FOk = true;
};

}  // namespace

// Tests what each type needs to be painted. Fields that the type does not use are not looked at.
bool TqzPictureShading::IsValid() const {
    switch (Type) {
    // The comparisons are written so that a domain of NaN fails them, as does one that is empty or
    // reversed.
    case 1: return GridW >= 2 && GridH >= 2 && Grid.size() == size_t(GridW) * GridH && Domain[1] > Domain[0] &&
                   Domain[3] > Domain[2] && Matrix.isInvertible();
    case 2:
    case 3: return !Lut.empty();
    case 4:
    case 5:
        if (UsesLut && Lut.empty()) return false;
        // Whole triangles whose indices all name existing vertices; an empty list passes.
        return Triangles.size() % 3 == 0 &&
               std::all_of(Triangles.begin(), Triangles.end(), [&](uint32_t i) { return i < Vertices.size(); });
    case 6:
    case 7: return !UsesLut || !Lut.empty();
    default: return false;
    }
}

// The box, in the shading's own space, that holds all it paints, or nothing where it has no bound
// or no points. ReplayShading uses it to narrow the image it paints.
std::optional<QRectF> TqzPictureShading::Extent() const {
    // Bounds kept by hand: a rectangle of no size is null to QRectF::united.
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool any = false;
    const auto add = [&](const QPointF& p) {
        x0 = any ? std::min(x0, p.x()) : p.x();
        x1 = any ? std::max(x1, p.x()) : p.x();
        y0 = any ? std::min(y0, p.y()) : p.y();
        y1 = any ? std::max(y1, p.y()) : p.y();
        any = true;
    };
    const auto bounds = [&]() { return std::optional<QRectF>(QRectF(QPointF(x0, y0), QPointF(x1, y1))); };
    switch (Type) {
    case 1:
        // Domain is ordered x from, x to, y from, y to, so the width is [1] - [0] and the height
        // [3] - [2].
        return Matrix.mapRect(QRectF(Domain[0], Domain[2], Domain[1] - Domain[0], Domain[3] - Domain[2]));
    case 2: return std::nullopt;  // even unextended, the band is unbounded across its axis
    case 3:
        if (ExtendStart || ExtendEnd) return std::nullopt;
        // Centre and radius both change linearly from one circle to the other, so the box around
        // the two end circles holds those between. Circles at (0, 0) with radius 10 and (30, 0)
        // with radius 5 give x from -10 to 35 and y from -10 to 10.
        for (double s : {0.0, 1.0}) {
            const double x = Coords[0] + s * (Coords[3] - Coords[0]), y = Coords[1] + s * (Coords[4] - Coords[1]);
            const double rad = std::abs(Coords[2] + s * (Coords[5] - Coords[2]));
            add({x - rad, y - rad});
            add({x + rad, y + rad});
        }
        return bounds();
    case 4:
    case 5:
        // Vertices that no triangle uses count too, so the box can be larger than the mesh.
        for (const Vertex& v : Vertices) add({v.X, v.Y});
        return any ? bounds() : std::nullopt;
    case 6:
    case 7:
        // A Bézier patch stays within the hull of its control points, so bounding these bounds the
        // surface.
        for (const Patch& p : Patches)
            for (const auto& row : p.P)
                for (const QPointF& q : row) add(q);
        return any ? bounds() : std::nullopt;
    default: return std::nullopt;
    }
}

std::string TqzPictureShading::Save() const {
    Out o;
    o.Put<uint8_t>(kFormat);
    o.Put<uint8_t>(Type);
    // The last two bits say whether the box and the background follow at the end; Load tests the
    // same values.
    o.Put<uint8_t>(static_cast<uint8_t>((UsesLut ? 1 : 0) | (ExtendStart ? 2 : 0) | (ExtendEnd ? 4 : 0) |
                                        (BBox ? 8 : 0) | (Background ? 16 : 0)));
    o.Put<double>(T0);
    o.Put<double>(T1);
    o.Put<uint32_t>(static_cast<uint32_t>(Lut.size()));
    for (QRgb c : Lut) o.Put<uint32_t>(c);
    for (double c : Coords) o.Put<double>(c);
    for (double d : Domain) o.Put<double>(d);
    for (double m : {Matrix.m11(), Matrix.m12(), Matrix.m21(), Matrix.m22(), Matrix.dx(), Matrix.dy()}) o.Put<double>(m);
    // The number of samples is not stored: Load works it out as GridW * GridH, so Grid has to hold
    // exactly that many.
    o.Put<uint32_t>(GridW);
    o.Put<uint32_t>(GridH);
    for (QRgb c : Grid) o.Put<uint32_t>(c);
    o.Put<uint32_t>(static_cast<uint32_t>(Vertices.size()));
    for (const Vertex& v : Vertices)
        for (float f : {v.X, v.Y, v.C[0], v.C[1], v.C[2]}) o.Put<float>(f);
    o.Put<uint32_t>(static_cast<uint32_t>(Triangles.size()));
    for (uint32_t i : Triangles) o.Put<uint32_t>(i);
    o.Put<uint32_t>(static_cast<uint32_t>(Patches.size()));
    for (const Patch& p : Patches) {
        for (const auto& row : p.P)
            for (const QPointF& q : row) {
                // Patch points are doubles in memory but floats when stored, so a shading read
                // back can differ slightly from the one saved.
                o.Put<float>(static_cast<float>(q.x()));
                o.Put<float>(static_cast<float>(q.y()));
            }
        for (const auto& c : p.C)
            for (float f : c) o.Put<float>(f);
    }
    if (BBox)
        for (double v : {BBox->x(), BBox->y(), BBox->width(), BBox->height()}) o.Put<double>(v);
    if (Background) o.Put<uint32_t>(*Background);
    // Packed: the unpacked size, then the zlib data.
    uLongf len = compressBound(static_cast<uLong>(o.Data.size()));
    std::string packed(len, '\0');
    compress2(reinterpret_cast<Bytef*>(packed.data()), &len, reinterpret_cast<const Bytef*>(o.Data.data()),
              static_cast<uLong>(o.Data.size()), 1);
    packed.resize(len);
    Out head;
    head.Put<uint64_t>(o.Data.size());
    return head.Data + packed;
}

// Gives nothing for data that is cut short, damaged, of another format or not valid as a shading.
// Sizes and counts are checked before memory is taken for them.
std::optional<TqzPictureShading> TqzPictureShading::Load(std::string_view Bytes) {
    if (Bytes.size() < 8) return std::nullopt;
    uint64_t size = 0;
    std::memcpy(&size, Bytes.data(), 8);
    const std::string_view packed = Bytes.substr(8);
    // zlib expands by at most about 1032 to 1.
    if (size > kMaxUnpacked || size > uint64_t(packed.size()) * 1032 + 64) return std::nullopt;
    std::string raw(size, '\0');
    uLongf len = static_cast<uLongf>(size);
    // A stream that unpacks without error but to fewer bytes than announced is refused too.
    if (uncompress(reinterpret_cast<Bytef*>(raw.data()), &len, reinterpret_cast<const Bytef*>(packed.data()),
                   static_cast<uLong>(packed.size())) != Z_OK ||
        len != size)
        return std::nullopt;
    In r(raw);
    TqzPictureShading s;
    if (r.Get<uint8_t>() != kFormat) return std::nullopt;
    s.Type = r.Get<uint8_t>();
    const uint8_t flags = r.Get<uint8_t>();
    s.UsesLut = flags & 1;
    s.ExtendStart = flags & 2;
    s.ExtendEnd = flags & 4;
    s.T0 = r.Num();
    s.T1 = r.Num();
    const uint32_t lut = r.Count(4, kMaxLut);
    for (uint32_t i = 0; i < lut; ++i) s.Lut.push_back(r.Get<uint32_t>());
    for (double& c : s.Coords) c = r.Num();
    for (double& d : s.Domain) d = r.Num();
    double m[6];
    for (double& v : m) v = r.Num();
    s.Matrix = QTransform(m[0], m[1], m[2], m[3], m[4], m[5]);
    s.GridW = r.Get<uint32_t>();
    s.GridH = r.Get<uint32_t>();
    // Both sides are checked before the resize, and the product is taken in 64 bits so that it
    // cannot wrap.
    if (s.GridW > kMaxGridSide || s.GridH > kMaxGridSide || uint64_t(s.GridW) * s.GridH * 4 > r.Left())
        return std::nullopt;
    s.Grid.resize(size_t(s.GridW) * s.GridH);
    for (QRgb& c : s.Grid) c = r.Get<uint32_t>();
    // 20 bytes a vertex: two coordinates and three colour values, all floats.
    const uint32_t vertices = r.Count(20, kMaxVertices);
    s.Vertices.resize(vertices);
    for (Vertex& v : s.Vertices) {
        v.X = r.Flt();
        v.Y = r.Flt();
        for (float& c : v.C) c = r.Flt();
    }
    const uint32_t triangles = r.Count(4, kMaxVertices * 3);
    s.Triangles.resize(triangles);
    for (uint32_t& i : s.Triangles) i = r.Get<uint32_t>();
    // 176 bytes a patch: 16 points of two floats make 128, and four corners of three floats make
    // 48.
    const uint32_t patches = r.Count(176, kMaxPatches);
    s.Patches.resize(patches);
    for (Patch& p : s.Patches) {
        for (auto& row : p.P)
            for (QPointF& q : row) {
                const float x = r.Flt(), y = r.Flt();
                q = QPointF(x, y);
            }
        for (auto& c : p.C)
            for (float& f : c) f = r.Flt();
    }
    if (flags & 8) {
        double b[4];
        for (double& v : b) v = r.Num();
        s.BBox = QRectF(b[0], b[1], b[2], b[3]);
    }
    if (flags & 16) s.Background = r.Get<uint32_t>();
    // Failures remembered by the reader come out here. Bytes left over also refuse the data, as
    // they mean that the layout was not the one read.
    if (!r.Ok() || r.Left() != 0 || !s.IsValid()) return std::nullopt;
    return s;
}
