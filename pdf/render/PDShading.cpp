/*
 * Reads a PDF shading into a TqzPictureShading whose colours are worked out as far as possible.
 * The constructor settles the type and Build branches on it: a sampled grid for type 1, a colour
 * table for 2 and 3, triangles or patches read bit by bit for 4 to 7. Colorizer must be
 * initialised before the branches, which take their colours from it, while MeshReader holds the
 * bit position and decoding ranges. Meshes in spaces that do not convert linearly keep their own
 * components and are cut finer before the final conversion. Unusable input gives nullopt, but a
 * mesh that breaks off keeps its complete pieces.
 */
#include "PDShading.h"

#include "PDArray.h"
#include "PDBoolean.h"
#include "PDColorSpace.h"
#include "PDDictionary.h"
#include "PDFunction.h"
#include "PDMatrix.h"
#include "PDNumber.h"
#include "PDStitchingFunction.h"
#include "PDStream.h"
#include "PDValues.h"

#include <QLineF>

#include <algorithm>
#include <cmath>
#include <exception>
#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace {

using Vertex = TqzPictureShading::Vertex;
using Patch = TqzPictureShading::Patch;
using Native = std::array<float, 4>;
using PatchNative = std::array<Native, 4>;

// Numbers of an array; none when the object is not an array of numbers.
std::optional<std::vector<double>> Numbers(TqzPDBaseObject* AObject) {
    // One bad or non-finite entry rejects the whole array, so callers never get a partly filled
    // list. An empty array gives an empty vector and not nullopt, which is why callers still test
    // the size.
    auto* a = PDAs<TqzPDArray>(AObject);
    if (!a) return std::nullopt;
    std::vector<double> out(static_cast<size_t>(std::max(a->GetLength(), 0)));
    for (int32_t i = 0; i < a->GetLength(); ++i)
        if (!PDNumberValue(a->Get(i), out[static_cast<size_t>(i)]) || !std::isfinite(out[static_cast<size_t>(i)]))
            return std::nullopt;
    return out;
}

// The outputs a function gives: its range's, or for a stitching function
// without a range its first piece's.
int32_t OutputsOf(const TqzPDFunction* F, int ADepth = 0) {
    // A result of 0 means the count could not be found, and Colorizer::Init then refuses the
    // function. The depth limit ends the descent when stitching functions are nested too deeply.
    if (!F || ADepth > TqzPDFunction::kMaxNesting) return 0;
    if (F->GetOutputSize() > 0) return F->GetOutputSize();
    if (const auto* s = dynamic_cast<const TqzPDStitchingFunction*>(F); s && s->GetNoOfFunctions() > 0)
        return OutputsOf(s->GetFunc(0), ADepth + 1);
    return 0;
}

QRgb RgbOf(const TqzPDColorSpace& ASpace, std::span<const double> AComps) {
    TqzColor color;
    for (size_t i = 0; i < AComps.size() && i < color.Comps.size(); ++i) color.Comps[i] = FixedFromDouble(AComps[i]);
    TqzRGB rgb;
    ASpace.GetRGB(color, rgb);
    return qRgb(FixedToByte(rgb.R), FixedToByte(rgb.G), FixedToByte(rgb.B));
}

std::array<float, 3> FloatsOf(QRgb C) { return {qRed(C) / 255.0f, qGreen(C) / 255.0f, qBlue(C) / 255.0f}; }

// The colour space with its function(s): parameters in, RGB out.
class Colorizer {
public:
    // Has to return true before Space() or Eval() is used, as both dereference FSpace without a
    // test.
    bool Init(TqzPDDictionary* ADict, int32_t AInputs, bool AFunctionRequired) {
        FSpace = TqzPDColorSpace::MakeColorSpace(ADict->LookUp("ColorSpace"), "");
        if (!FSpace || FSpace->GetMode() == csPattern) return false;
        FComps = FSpace->GetNoOfComps();
        // Eval and MeshReader::Color hold components in arrays of kMaxFunctionArgs entries and
        // index them by this count, so a larger space would run past their end.
        if (FComps < 1 || FComps > kMaxFunctionArgs) return false;
        TqzPDBaseObject* fn = ADict->LookUp("Function");
        // Mesh vertices can carry colour components directly, so Build lets types 4 to 7 go
        // without a function and demands one for types 1 to 3.
        if (!fn) return !AFunctionRequired;
        if (auto* list = PDAs<TqzPDArray>(fn)) {
            // One function per component, each of one output.
            if (list->GetLength() != FComps) return false;
            for (int32_t i = 0; i < list->GetLength(); ++i) {
                std::shared_ptr<TqzPDFunction> f = TqzPDFunction::UseFunction(list->Get(i));
                if (!f || f->GetInputSize() != AInputs || OutputsOf(f.get()) < 1) return false;
                FFunctions.push_back(std::move(f));
            }
        } else {
            std::shared_ptr<TqzPDFunction> f = TqzPDFunction::UseFunction(fn);
            // Eval takes the first FComps outputs of a lone function: a CMYK space needs at least
            // four, and further ones are ignored.
            if (!f || f->GetInputSize() != AInputs || OutputsOf(f.get()) < FComps) return false;
            FFunctions.push_back(std::move(f));
        }
        FInputs = AInputs;
        return true;
    }
    bool HasFunction() const { return !FFunctions.empty(); }
    int32_t Comps() const { return FComps; }
    const TqzPDColorSpace& Space() const { return *FSpace; }

    // Meant for use once HasFunction() is true; without functions the components would simply stay
    // 0. B matters to type 1 shadings, whose functions take two inputs.
    QRgb Eval(double A, double B = 0) {
        TqzDoubleArray in{}, out{};
        in[0] = A;
        in[1] = B;
        std::array<double, kMaxFunctionArgs> comps{};
        if (FFunctions.size() == 1) {
            FFunctions[0]->Transform(in, out);
            for (int32_t i = 0; i < FComps; ++i) comps[static_cast<size_t>(i)] = out[static_cast<size_t>(i)];
        } else {
            for (size_t i = 0; i < FFunctions.size(); ++i) {
                // Cleared for each function, so that one which writes nothing gives 0 and not the
                // value of the component before it.
                out = {};
                FFunctions[i]->Transform(in, out);
                comps[i] = out[0];
            }
        }
        // Infinity and NaN have no fixed-point form, so they become 0 before RgbOf converts the
        // components.
        for (double& c : comps)
            if (!std::isfinite(c)) c = 0;
        return RgbOf(*FSpace, std::span<const double>(comps.data(), static_cast<size_t>(FComps)));
    }

    std::vector<QRgb> Lut(double T0, double T1) {
        std::vector<QRgb> lut(TqzPDShading::kLutSize);
        // Dividing by size - 1 puts the first entry exactly at T0 and the last at T1. T0 may be
        // the larger of the two, in which case the table simply runs downwards.
        for (size_t i = 0; i < lut.size(); ++i) lut[i] = Eval(T0 + (T1 - T0) * double(i) / double(lut.size() - 1));
        return lut;
    }

private:
    std::unique_ptr<TqzPDColorSpace> FSpace;
    std::vector<std::shared_ptr<TqzPDFunction>> FFunctions;  // shared with other uses of the page build
    int32_t FComps = 0;
    int32_t FInputs = 1;
};

// Reads values of up to 32 bits, most significant bit first.
class BitReader {
public:
    BitReader() = default;
    explicit BitReader(std::string_view AData) : FData(AData) {}
    // Leftover bits count as data, so the mesh readers call Align after each record. Otherwise 4
    // padding bits after the last record would look like the start of another one.
    bool AtEnd() const { return FPos >= FData.size() && FBits == 0; }
    bool Get(int ABits, uint64_t& AValue) {
        // Whole bytes are appended until enough bits are held. At most 31 bits are waiting when a
        // byte is added for a 32-bit value, so the 64-bit buffer cannot overflow. Reading 12 bits
        // from the bytes AB CD (hex) returns ABC and keeps the 4 bits of D for the next call.
        while (FBits < ABits) {
            if (FPos >= FData.size()) return false;
            FBuf = (FBuf << 8) | static_cast<uint8_t>(FData[FPos++]);
            FBits += 8;
        }
        FBits -= ABits;
        AValue = (FBuf >> FBits) & ((uint64_t(1) << ABits) - 1);
        // Bits already handed out are cleared, leaving just the unread low ones.
        FBuf &= (uint64_t(1) << FBits) - 1;
        return true;
    }
    void Align() {
        FBits = 0;
        FBuf = 0;
    }

private:
    std::string_view FData;
    size_t FPos = 0;
    uint64_t FBuf = 0;
    int FBits = 0;
};

bool AllowedBits(int32_t B, std::initializer_list<int32_t> AAllowed) {
    return std::find(AAllowed.begin(), AAllowed.end(), B) != AAllowed.end();
}

// The parameters and data of a mesh shading.
struct MeshReader {
    BitReader Bits;
    int32_t CoordBits = 0, CompBits = 0, FlagBits = 0;
    std::vector<double> Decode;  // xmin xmax ymin ymax, then a pair per value
    int32_t Values = 0;          // colour values per vertex: 1 with a function, else the components
    Colorizer* Colors = nullptr;
    // Colours are also kept as read (at most four components), for spaces
    // whose conversion to RGB is not linear: the mesh is then cut finer
    // with colours interpolated in the space itself.
    bool KeepNative = false;
    Native LastNative{};

    // The largest raw value lands on Hi and 0 on Lo. With 8 bits and a range of -100 to 100, raw
    // 255 gives 100 and raw 51 gives -100 + 51 * 200 / 255 = -60.
    double Scaled(uint64_t Raw, int Bits, double Lo, double Hi) const {
        const double max = std::ldexp(1.0, Bits) - 1;
        return Lo + static_cast<double>(Raw) * (Hi - Lo) / max;
    }
    bool Flag(uint32_t& F) {
        uint64_t v = 0;
        if (!Bits.Get(FlagBits, v)) return false;
        F = static_cast<uint32_t>(v);
        return true;
    }
    bool Point(QPointF& P) {
        uint64_t x = 0, y = 0;
        if (!Bits.Get(CoordBits, x) || !Bits.Get(CoordBits, y)) return false;
        P = QPointF(Scaled(x, CoordBits, Decode[0], Decode[1]), Scaled(y, CoordBits, Decode[2], Decode[3]));
        // Finite limits are not enough: the difference of two huge Decode values can overflow to
        // infinity, and such a point ends the reading.
        return std::isfinite(P.x()) && std::isfinite(P.y());
    }
    // A vertex colour: the parameter with a function, else RGB.
    bool Color(std::array<float, 3>& C) {
        std::array<double, kMaxFunctionArgs> v{};
        for (int32_t i = 0; i < Values; ++i) {
            uint64_t raw = 0;
            if (!Bits.Get(CompBits, raw)) return false;
            v[static_cast<size_t>(i)] = Scaled(raw, CompBits, Decode[4 + 2 * i], Decode[5 + 2 * i]);
        }
        // Overwritten by the next colour, so a reader must store LastNative before it calls Color
        // again. Components the space does not have are kept as 0.
        if (KeepNative)
            for (size_t i = 0; i < LastNative.size(); ++i) LastNative[i] = static_cast<float>(v[i]);
        if (Colors->HasFunction()) {
            // The parameter travels in the first channel and is not turned into a colour here,
            // because Build supplies a table for it. Interpolating the parameter and looking it up
            // afterwards keeps the function's colour changes inside a triangle or patch, which
            // mixing corner colours would lose.
            C = {static_cast<float>(v[0]), 0, 0};
        } else {
            C = FloatsOf(RgbOf(Colors->Space(), std::span<const double>(v.data(), static_cast<size_t>(Values))));
        }
        return true;
    }
};

QPointF Combine(std::initializer_list<std::pair<double, QPointF>> Terms) {
    QPointF r;
    for (const auto& [w, p] : Terms) r += w * p;
    return r;
}

// The four inner control points of a Coons patch from its boundary.
void FillCoonsInterior(Patch& P) {
    // The weights of each point add up to 9 (-4 + 6 + 6 - 2 - 2 + 3 + 3 - 1), so after the
    // division, moving the whole boundary moves the inner points by the same amount. All twelve
    // boundary points must be in place first, including those taken from a previous patch.
    auto& p = P.P;
    p[1][1] = Combine({{-4, p[0][0]}, {6, p[0][1]}, {6, p[1][0]}, {-2, p[0][3]}, {-2, p[3][0]}, {3, p[3][1]},
                       {3, p[1][3]}, {-1, p[3][3]}}) / 9;
    p[1][2] = Combine({{-4, p[0][3]}, {6, p[0][2]}, {6, p[1][3]}, {-2, p[0][0]}, {-2, p[3][3]}, {3, p[3][2]},
                       {3, p[1][0]}, {-1, p[3][0]}}) / 9;
    p[2][1] = Combine({{-4, p[3][0]}, {6, p[3][1]}, {6, p[2][0]}, {-2, p[3][3]}, {-2, p[0][0]}, {3, p[0][1]},
                       {3, p[2][3]}, {-1, p[0][3]}}) / 9;
    p[2][2] = Combine({{-4, p[3][3]}, {6, p[3][2]}, {6, p[2][3]}, {-2, p[3][0]}, {-2, p[0][3]}, {3, p[0][2]},
                       {3, p[2][0]}, {-1, p[0][0]}}) / 9;
}

bool ReadPatches(MeshReader& R, bool Tensor, TqzPictureShading& Out, std::vector<PatchNative>& Natives) {
    // Boundary points in the order the data give them, as (i, j) of P.
    static constexpr int kOrder[12][2] = {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 3}, {2, 3},
                                          {3, 3}, {3, 2}, {3, 1}, {3, 0}, {2, 0}, {1, 0}};
    static constexpr int kInner[4][2] = {{1, 1}, {1, 2}, {2, 2}, {2, 1}};
    bool havePrev = false;
    while (!R.Bits.AtEnd() && Out.Patches.size() < TqzPictureShading::kMaxPatches) {
        uint32_t flag = 0;
        if (!R.Flag(flag)) break;
        Patch patch;
        PatchNative native{};
        int firstPoint = 0, firstColor = 0;
        if (flag != 0) {
            // The first patch has no neighbour to share an edge with, and a flag of 4 or 8 bits
            // can exceed the three edges that may be named. Reading stops there and the patches so
            // far are kept.
            if (!havePrev || flag > 3) break;
            const Patch& prev = Out.Patches.back();
            // The shared edge of the previous patch, and its colours.
            const int start = 3 * static_cast<int>(flag);  // points 3, 6 or 9 in data order
            for (int k = 0; k < 4; ++k) {
                // Flag 1 copies points 3, 4, 5 and 6 of the previous patch to points 0 to 3 of
                // this one. Flag 3 copies 9, 10, 11 and then 0, which is what the modulo is for.
                const int* from = kOrder[(start + k) % 12];
                patch.P[static_cast<size_t>(kOrder[k][0])][static_cast<size_t>(kOrder[k][1])] =
                    prev.P[static_cast<size_t>(from[0])][static_cast<size_t>(from[1])];
            }
            // Corner colours in data order are c00, c03, c33, c30.
            patch.C[0] = prev.C[flag % 4];
            // The colours follow the same edge: flag 3 takes corners 3 and 0 of the previous
            // patch.
            patch.C[1] = prev.C[(flag + 1) % 4];
            if (R.KeepNative) {
                const PatchNative& before = Natives.back();
                native[0] = before[flag % 4];
                native[1] = before[(flag + 1) % 4];
            }
            // The record then holds just the other eight boundary points and two colours. A tensor
            // patch still reads all four of its inner points, as these are not shared.
            firstPoint = 4;
            firstColor = 2;
        }
        bool ok = true;
        for (int k = firstPoint; k < 12 && ok; ++k)
            ok = R.Point(patch.P[static_cast<size_t>(kOrder[k][0])][static_cast<size_t>(kOrder[k][1])]);
        for (int k = 0; k < 4 && ok && Tensor; ++k)
            ok = R.Point(patch.P[static_cast<size_t>(kInner[k][0])][static_cast<size_t>(kInner[k][1])]);
        for (int k = firstColor; k < 4 && ok; ++k) {
            ok = R.Color(patch.C[static_cast<size_t>(k)]);
            native[static_cast<size_t>(k)] = R.LastNative;
        }
        // A record that ends too early is dropped as a whole, so half-read points never reach the
        // output.
        if (!ok) break;
        if (!Tensor) FillCoonsInterior(patch);
        // The next record starts on a byte boundary, so the padding bits are skipped here.
        R.Bits.Align();
        Out.Patches.push_back(patch);
        // Pushed together with the patch, since SplitPatches and the shared-edge code above find
        // the components by the patch's position.
        if (R.KeepNative) Natives.push_back(native);
        havePrev = true;
    }
    return !Out.Patches.empty();
}

bool ReadFreeTriangles(MeshReader& R, TqzPictureShading& Out, std::vector<Native>& Natives) {
    auto& v = Out.Vertices;
    auto& t = Out.Triangles;
    // Indices of the last triangle's vertices a, b, c.
    uint32_t a = 0, b = 0, c = 0;
    int pending = 0;  // vertices still needed for a new triangle
    bool havePrev = false;
    while (!R.Bits.AtEnd() && v.size() < TqzPictureShading::kMaxVertices) {
        uint32_t flag = 0;
        Vertex vx;
        QPointF p;
        // Flag, point and colour have to be read in this order, and a vertex missing one of them
        // is not stored.
        if (!R.Flag(flag) || !R.Point(p) || !R.Color(vx.C)) break;
        R.Bits.Align();
        vx.X = static_cast<float>(p.x());
        vx.Y = static_cast<float>(p.y());
        const auto index = static_cast<uint32_t>(v.size());
        v.push_back(vx);
        if (R.KeepNative) Natives.push_back(R.LastNative);
        // The second and third vertices of a new triangle have flags too; these are read to keep
        // the bit position right but have no effect.
        if (pending > 0) {
            (pending == 2 ? b : c) = index;
            if (--pending == 0) {
                t.insert(t.end(), {a, b, c});
                havePrev = true;
            }
            continue;
        }
        // An edge flag with no finished triangle before it has nothing to extend, so it starts a
        // new triangle as 0 would.
        if (flag == 0 || !havePrev) {
            a = index;
            pending = 2;
            continue;
        }
        // After triangle (0, 1, 2), vertex 3 with flag 1 gives (1, 2, 3), built on the edge b-c.
        // With flag 2 it gives (0, 2, 3), built on a-c; larger flags are handled like 2.
        if (flag == 1) {
            a = b;
            b = c;
        } else {
            b = c;
        }
        c = index;
        t.insert(t.end(), {a, b, c});
    }
    return !t.empty();
}

bool ReadLattice(MeshReader& R, int32_t PerRow, TqzPictureShading& Out, std::vector<Native>& Natives) {
    auto& v = Out.Vertices;
    while (!R.Bits.AtEnd() && v.size() < TqzPictureShading::kMaxVertices) {
        Vertex vx;
        QPointF p;
        if (!R.Point(p) || !R.Color(vx.C)) break;
        R.Bits.Align();
        vx.X = static_cast<float>(p.x());
        vx.Y = static_cast<float>(p.y());
        v.push_back(vx);
        if (R.KeepNative) Natives.push_back(R.LastNative);
    }
    // An incomplete last row is cut off: 7 vertices at 3 per row leave 2 rows and 6 vertices.
    // PerRow must not be 0, and Build has already refused values below 2. Natives may stay longer,
    // which does no harm because the indices of the kept vertices do not change.
    const size_t rows = v.size() / static_cast<size_t>(PerRow);
    v.resize(rows * static_cast<size_t>(PerRow));
    for (size_t r = 0; r + 1 < rows; ++r)
        for (size_t k = 0; k + 1 < static_cast<size_t>(PerRow); ++k) {
            // Each cell becomes two triangles that share a diagonal. With 3 per row, the first
            // cell has i = 0 and j = 3 and gives (0, 1, 3) and (1, 4, 3). A single row has no
            // cells, so the reader then returns false.
            const auto i = static_cast<uint32_t>(r * static_cast<size_t>(PerRow) + k);
            const auto j = i + static_cast<uint32_t>(PerRow);
            Out.Triangles.insert(Out.Triangles.end(), {i, i + 1, j, i + 1, j + 1, j});
        }
    return !Out.Triangles.empty();
}

std::array<float, 3> RgbOfNative(const MeshReader& R, const Native& N) {
    // Values may be at most 4 here, the size of Native; Build sets KeepNative only under that
    // condition.
    const double v[4] = {N[0], N[1], N[2], N[3]};
    return FloatsOf(RgbOf(R.Colors->Space(), std::span<const double>(v, static_cast<size_t>(R.Values))));
}

Native Mix(const Native& A, const Native& B, float T) {
    Native r;
    for (size_t i = 0; i < r.size(); ++i) r[i] = A[i] + (B[i] - A[i]) * T;
    return r;
}

// How many times a mesh of Count pieces may be cut in four, within Max.
int SplitDepth(size_t Count, size_t Each, size_t Max) {
    // Each step tests the piece count the next depth would give, and stops at two cuts, or 16
    // pieces. With Count 100, Each 1 and Max 1000, 400 fits but 1600 does not, so the depth is 1.
    int depth = 0;
    while (depth < 2 && Count * Each * (size_t(4) << (2 * depth)) <= Max) ++depth;
    return depth;
}

// Triangles cut in four Depth times, each piece with its own vertices and
// colours interpolated in the colour space.
void SplitTriangles(const MeshReader& R, TqzPictureShading& Out, const std::vector<Native>& Natives) {
    const int depth = SplitDepth(Out.Triangles.size(), 1, TqzPictureShading::kMaxVertices);
    struct Corner {
        QPointF P;
        Native N;
    };
    std::vector<Vertex> vertices;
    std::vector<uint32_t> triangles;
    // Held in a std::function because the lambda calls itself, which a plain auto variable would
    // not allow.
    const std::function<void(const Corner&, const Corner&, const Corner&, int)> cut =
        [&](const Corner& A, const Corner& B, const Corner& C, int Level) {
            if (Level > 0) {
                // The midpoints of the three sides give three corner triangles and a middle one.
                // Positions and components are halved alike, so colours stay linear in the space
                // itself.
                const Corner ab{(A.P + B.P) / 2, Mix(A.N, B.N, 0.5f)}, bc{(B.P + C.P) / 2, Mix(B.N, C.N, 0.5f)},
                    ca{(C.P + A.P) / 2, Mix(C.N, A.N, 0.5f)};
                cut(A, ab, ca, Level - 1);
                cut(ab, B, bc, Level - 1);
                cut(ca, bc, C, Level - 1);
                cut(ab, bc, ca, Level - 1);
                return;
            }
            // Conversion to RGB waits until the last level, and happens at depth 0 as well.
            // Converting earlier would mix RGB values and lose what the native components were
            // kept for.
            for (const Corner* c : {&A, &B, &C}) {
                triangles.push_back(static_cast<uint32_t>(vertices.size()));
                vertices.push_back({static_cast<float>(c->P.x()), static_cast<float>(c->P.y()), RgbOfNative(R, c->N)});
            }
        };
    for (size_t i = 0; i + 2 < Out.Triangles.size(); i += 3) {
        Corner c[3];
        for (int k = 0; k < 3; ++k) {
            // The same index serves both lists, because the readers append to Natives whenever
            // they append a vertex.
            const uint32_t at = Out.Triangles[i + static_cast<size_t>(k)];
            c[k] = {QPointF(Out.Vertices[at].X, Out.Vertices[at].Y), Natives[at]};
        }
        cut(c[0], c[1], c[2], depth);
    }
    Out.Vertices = std::move(vertices);
    Out.Triangles = std::move(triangles);
}

// A cubic cut at its middle.
void HalveCubic(const std::array<QPointF, 4>& P, std::array<QPointF, 4>& Low, std::array<QPointF, 4>& High) {
    // Repeated midpoints give two cubics that trace the same curve. On one axis, 0, 3, 6, 9
    // becomes 0, 1.5, 3, 4.5 and 4.5, 6, 7.5, 9. Both halves hold the same middle point, so no gap
    // opens between them.
    const QPointF a = (P[0] + P[1]) / 2, b = (P[1] + P[2]) / 2, c = (P[2] + P[3]) / 2;
    const QPointF ab = (a + b) / 2, bc = (b + c) / 2, mid = (ab + bc) / 2;
    Low = {P[0], a, ab, mid};
    High = {mid, bc, c, P[3]};
}

// Patches cut in four Depth times (halves along u, then along v), corner
// colours interpolated in the colour space.
void SplitPatches(const MeshReader& R, TqzPictureShading& Out, const std::vector<PatchNative>& Natives) {
    const int depth = SplitDepth(Out.Patches.size(), 1, TqzPictureShading::kMaxPatches);
    struct Piece {
        Patch G;
        PatchNative N;
    };
    std::vector<Piece> pieces;
    for (size_t i = 0; i < Out.Patches.size(); ++i) pieces.push_back({Out.Patches[i], Natives[i]});
    // Corner colours are at (u, v) = (0,0), (0,1), (1,1), (1,0).
    for (int level = 0; level < depth; ++level) {
        std::vector<Piece> next;
        next.reserve(pieces.size() * 4);
        for (const Piece& p : pieces) {
            Piece half[2];  // along u
            for (size_t j = 0; j < 4; ++j) {
                // The first index of P runs along u, so the four points with a fixed j form one
                // cubic in that direction. Halving all four columns cuts the patch without
                // changing its surface.
                std::array<QPointF, 4> col{p.G.P[0][j], p.G.P[1][j], p.G.P[2][j], p.G.P[3][j]}, lo, hi;
                HalveCubic(col, lo, hi);
                for (size_t i = 0; i < 4; ++i) {
                    half[0].G.P[i][j] = lo[i];
                    half[1].G.P[i][j] = hi[i];
                }
            }
            const Native u0v0 = p.N[0], u0v1 = p.N[1], u1v1 = p.N[2], u1v0 = p.N[3];
            const Native mv0 = Mix(u0v0, u1v0, 0.5f), mv1 = Mix(u0v1, u1v1, 0.5f);
            // The corner order must survive the cut: the lower half keeps its u = 0 corners in
            // places 0 and 1 and gets the midpoints in 2 and 3, while the upper half has them the
            // other way round.
            half[0].N = {u0v0, u0v1, mv1, mv0};
            half[1].N = {mv0, mv1, u1v1, u1v0};
            for (const Piece& h : half) {
                Piece quarter[2];  // along v
                for (size_t i = 0; i < 4; ++i) {
                    std::array<QPointF, 4> row{h.G.P[i][0], h.G.P[i][1], h.G.P[i][2], h.G.P[i][3]}, lo, hi;
                    HalveCubic(row, lo, hi);
                    for (size_t j = 0; j < 4; ++j) {
                        quarter[0].G.P[i][j] = lo[j];
                        quarter[1].G.P[i][j] = hi[j];
                    }
                }
                // Along v the pairs are corners 0 with 1 and 3 with 2, the two edges of constant
                // u. The new values take places 1 and 2 in the lower quarter, 0 and 3 in the
                // upper.
                const Native m0 = Mix(h.N[0], h.N[1], 0.5f), m1 = Mix(h.N[3], h.N[2], 0.5f);
                quarter[0].N = {h.N[0], m0, m1, h.N[3]};
                quarter[1].N = {m0, h.N[1], h.N[2], m1};
                next.push_back(quarter[0]);
                next.push_back(quarter[1]);
            }
        }
        pieces = std::move(next);
    }
    Out.Patches.clear();
    for (const Piece& p : pieces) {
        Patch g = p.G;
        // The cuts carried just points and native components, so the RGB corners of each piece are
        // filled in here, replacing those stored by the reader.
        for (size_t k = 0; k < 4; ++k) g.C[k] = RgbOfNative(R, p.N[k]);
        Out.Patches.push_back(g);
    }
}

}  // namespace

// Finds the dictionary in either form of shading, a plain dictionary or the one attached to a
// stream. Build does nothing when FType is 0.
TqzPDShading::TqzPDShading(TqzPDBaseObject* AObject) : FObject(AObject) {
    if (auto* stream = PDAs<TqzPDStream>(AObject))
        FDict = stream->GetDict();
    else
        FDict = PDAs<TqzPDDictionary>(AObject);
    int32_t type = 0;
    if (FDict && PDIntegerValue(FDict->LookUp("ShadingType"), type) && type >= 1 && type <= 7) FType = type;
    // Meshes carry their data in a stream.
    if (FType >= 4 && !PDAs<TqzPDStream>(AObject)) FType = 0;
}

// AToPixels affects type 1 alone, where it sets how dense the grid is; the other types come out
// the same at every scale.
std::optional<TqzPictureShading> TqzPDShading::Build(const QTransform& AToPixels) const {
    if (FType == 0) return std::nullopt;
    TqzPictureShading s;
    s.Type = static_cast<uint8_t>(FType);
    Colorizer colors;
    // Type 1 colours depend on a position, hence two function inputs; the others use one
    // parameter.
    if (!colors.Init(FDict, FType == 1 ? 2 : 1, FType <= 3)) return std::nullopt;
    if (auto box = Numbers(FDict->LookUp("BBox")); box && box->size() >= 4) {
        const auto& b = *box;
        // The box may be given by any two opposite corners, so the coordinates are sorted first.
        s.BBox = QRectF(QPointF(std::min(b[0], b[2]), std::min(b[1], b[3])),
                        QPointF(std::max(b[0], b[2]), std::max(b[1], b[3])));
    }
    // A background whose length does not match the colour space is left out, and the shading is
    // still built.
    if (auto bg = Numbers(FDict->LookUp("Background")); bg && static_cast<int32_t>(bg->size()) == colors.Comps())
        s.Background = RgbOf(colors.Space(), *bg);
    if (auto extend = FDict->ArrayEntry("Extend"); extend && extend->GetLength() >= 2) {
        const auto flag = [&](int32_t i) {
            auto* b = PDAs<TqzPDBoolean>(extend->Get(i));
            return b && b->GetValue();
        };
        s.ExtendStart = flag(0);
        s.ExtendEnd = flag(1);
    }
    const std::vector<double> domain = Numbers(FDict->LookUp("Domain")).value_or(std::vector<double>{});
    // A standard exception, such as a failed allocation for the grid or the mesh data, makes this
    // shading unavailable but does not reach the caller.
    try {
        switch (FType) {
        case 1: {
            if (domain.size() >= 4) std::copy_n(domain.begin(), 4, s.Domain.begin());
            const TqzPDMatrix m(FDict->LookUp("Matrix"));
            s.Matrix = QTransform(m.GetM11(), m.GetM12(), m.GetM21(), m.GetM22(), m.GetDx(), m.GetDy());
            const auto& d = s.Domain;
            // An empty or reversed domain leaves nothing to sample, and a matrix without an
            // inverse would flatten the area to a line or a point.
            if (!(d[1] > d[0]) || !(d[3] > d[2]) || !s.Matrix.isInvertible()) return std::nullopt;
            // One sample per recorded pixel along each side of the domain.
            const QTransform toPixels = s.Matrix * AToPixels;
            // Qt applies the left matrix first, so a domain point goes through the shading's
            // matrix and then to pixels. The mapped lengths of two sides from one corner give the
            // grid size, even under rotation or skew.
            const QPointF o = toPixels.map(QPointF(d[0], d[2]));
            const double w = QLineF(o, toPixels.map(QPointF(d[1], d[2]))).length();
            const double h = QLineF(o, toPixels.map(QPointF(d[0], d[3]))).length();
            const auto side = [](double v) {
                // A side of 99.2 pixels gets ceil(99.2) + 1 = 101 samples, which makes 100 steps.
                // The minimum of 2 also keeps the divisions by GridW - 1 and GridH - 1 below from
                // dividing by zero.
                return std::isfinite(v) ? static_cast<uint32_t>(std::clamp(std::ceil(v) + 1, 2.0,
                                                                            double(TqzPictureShading::kMaxGridSide)))
                                        : 2u;
            };
            s.GridW = side(w);
            s.GridH = side(h);
            // Stored row by row, with the first row at d[2] and the first sample of each row at
            // d[0]. The last ones fall exactly on the upper limits.
            s.Grid.resize(size_t(s.GridW) * s.GridH);
            for (uint32_t y = 0; y < s.GridH; ++y)
                for (uint32_t x = 0; x < s.GridW; ++x)
                    s.Grid[size_t(y) * s.GridW + x] = colors.Eval(d[0] + (d[1] - d[0]) * x / (s.GridW - 1),
                                                                  d[2] + (d[3] - d[2]) * y / (s.GridH - 1));
            break;
        }
        case 2:
        case 3: {
            const auto coords = Numbers(FDict->LookUp("Coords"));
            // An axial shading has two points, a radial one two circles of x, y and radius, which
            // puts the radii at 2 and 5.
            const size_t need = FType == 2 ? 4 : 6;
            if (!coords || coords->size() < need) return std::nullopt;
            std::copy_n(coords->begin(), need, s.Coords.begin());
            if (FType == 3 && (s.Coords[2] < 0 || s.Coords[5] < 0)) return std::nullopt;
            if (domain.size() >= 2) {
                s.T0 = domain[0];
                s.T1 = domain[1];
            }
            s.Lut = colors.Lut(s.T0, s.T1);
            break;
        }
        default: {
            MeshReader r;
            int32_t perRow = 0;
            if (!PDIntegerValue(FDict->LookUp("BitsPerCoordinate"), r.CoordBits) ||
                !AllowedBits(r.CoordBits, {1, 2, 4, 8, 12, 16, 24, 32}) ||
                !PDIntegerValue(FDict->LookUp("BitsPerComponent"), r.CompBits) ||
                !AllowedBits(r.CompBits, {1, 2, 4, 8, 12, 16}))
                return std::nullopt;
            if (FType == 5) {
                if (!PDIntegerValue(FDict->LookUp("VerticesPerRow"), perRow) || perRow < 2) return std::nullopt;
            } else if (!PDIntegerValue(FDict->LookUp("BitsPerFlag"), r.FlagBits) ||
                       !AllowedBits(r.FlagBits, {2, 4, 8})) {
                return std::nullopt;
            }
            // Sets how many values follow each point in the data, so a wrong count would shift all
            // later reads.
            r.Values = colors.HasFunction() ? 1 : colors.Comps();
            const auto decode = Numbers(FDict->LookUp("Decode"));
            // Two pairs for x and y plus one per value: CMYK without a function needs 12 numbers,
            // a mesh with a function 6. Point and Color index Decode without further checks.
            if (!decode || decode->size() < static_cast<size_t>(4 + 2 * r.Values)) return std::nullopt;
            r.Decode = *decode;
            r.Colors = &colors;
            if (colors.HasFunction()) {
                s.UsesLut = true;
                // The table spans the Decode range of the parameter, because that is where the
                // values read from the mesh lie.
                s.T0 = r.Decode[4];
                s.T1 = r.Decode[5];
                s.Lut = colors.Lut(s.T0, s.T1);
            }
            // The cast holds because the constructor resets FType to 0 for a mesh that is not a
            // stream.
            auto* stream = static_cast<TqzPDStream*>(FObject);
            std::string data;
            stream->Reset();
            std::vector<uint8_t> chunk(1 << 16);
            // Stops at kMaxData bytes, shortening the last chunk to fit; a mesh cut off this way
            // ends like any other incomplete data.
            while (data.size() < kMaxData) {
                const uint32_t n = stream->Read(std::span<uint8_t>(chunk));
                if (n == 0) break;
                data.append(reinterpret_cast<const char*>(chunk.data()), std::min<size_t>(n, kMaxData - data.size()));
            }
            // BitReader keeps just a view, so data must not change or go away while the mesh is
            // being read.
            r.Bits = BitReader(data);
            // RGB and gray mix the same before and after conversion.
            const TqzColorSpaceMode mode = colors.Space().GetMode();
            // With a function the vertices hold a parameter, so there are no components to keep.
            // Spaces of more than four components do not fit in Native and use the RGB of their
            // vertices directly.
            r.KeepNative = !colors.HasFunction() && r.Values <= 4 && mode != csDeviceRGB && mode != csDeviceGray;
            std::vector<Native> vertexNatives;
            std::vector<PatchNative> patchNatives;
            const bool ok = FType == 4   ? ReadFreeTriangles(r, s, vertexNatives)
                            : FType == 5 ? ReadLattice(r, perRow, s, vertexNatives)
                                         : ReadPatches(r, FType == 7, s, patchNatives);
            if (!ok) return std::nullopt;
            // Splitting replaces the pieces in s, so it has to follow the reading, and it needs
            // the components gathered there.
            if (r.KeepNative && FType <= 5) SplitTriangles(r, s, vertexNatives);
            if (r.KeepNative && FType >= 6) SplitPatches(r, s, patchNatives);
            break;
        }
        }
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (!s.IsValid()) return std::nullopt;
    return s;
}
