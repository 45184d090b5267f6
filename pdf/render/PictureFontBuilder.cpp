/*
 * Turns filled outlines into TrueType glyph entries and packs them into one font file held in
 * memory. MakeGlyph picks a scale, feeds the path's elements to TContours, which gives back closed
 * contours of rounded points, and encodes these through WriteGlyphPoints. Add stores the glyphs in
 * order, so that a glyph's id is its position plus one. Build first gathers the extremes of the
 * whole font, then writes the tables, the directory in front of them and, last, the checksum over
 * the finished file.
 */
#include "PictureFontBuilder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <utility>

namespace {

// Big-endian values appended to a byte string, as sfnt tables hold them.
struct TBytes {
    std::string S;
    void U8(uint32_t V) { S.push_back(static_cast<char>(V & 0xff)); }
    void U16(uint32_t V) {
        U8(V >> 8);
        U8(V);
    }
    // Narrowed to 16 bits before it is made unsigned, so a negative value keeps its two's
    // complement bytes: -2 becomes FF FE.
    void I16(int32_t V) { U16(static_cast<uint32_t>(static_cast<uint16_t>(static_cast<int16_t>(V)))); }
    void U32(uint32_t V) {
        U16(V >> 16);
        U16(V);
    }
    void Zeros(size_t N) { S.append(N, '\0'); }
    // The outer remainder turns a padding of four into none: 5 bytes get 3 zeros, 8 bytes get 0.
    void Pad4() { S.append((4 - S.size() % 4) % 4, '\0'); }
};

// A point in whole font units. On is false for the control point of a quadratic.
struct TPoint {
    int32_t X = 0, Y = 0;
    bool On = true;
};

// A position in font units before rounding. Curves are worked out on these, so rounding does not
// build up from one piece to the next.
struct TSpot {
    double X = 0, Y = 0;
};

TSpot Lerp(TSpot A, TSpot B, double T) { return {A.X + (B.X - A.X) * T, A.Y + (B.Y - A.Y) * T}; }

// The point and the derivative of a cubic at T.
std::pair<TSpot, TSpot> CubicAt(const std::array<TSpot, 4>& C, double T) {
    // De Casteljau's steps: d and e are the last two points before the result, and three times
    // their difference is the derivative there.
    const TSpot a = Lerp(C[0], C[1], T), b = Lerp(C[1], C[2], T), c = Lerp(C[2], C[3], T);
    const TSpot d = Lerp(a, b, T), e = Lerp(b, c, T);
    return {Lerp(d, e, T), {3 * (e.X - d.X), 3 * (e.Y - d.Y)}};
}

// Collects a path's segments as contours of TrueType points. FOpen is the contour being built,
// FDone the ones kept, and FCurrent the unrounded end of the last segment, from which the next
// curve starts.
class TContours {
public:
    explicit TContours(double AFactor) : FFactor(AFactor) {}

    void Move(double X, double Y) {
        Close();
        FCurrent = Scaled(X, Y);
        FOpen.push_back(Rounded(FCurrent, true));
    }
    void Line(double X, double Y) {
        // With no contour open, one starts at the line's own end, and AddOn then drops the second
        // copy of that point.
        if (FOpen.empty()) Move(X, Y);
        FCurrent = Scaled(X, Y);
        AddOn(Rounded(FCurrent, true));
    }
    // A cubic from the current point: one quadratic where it is one (a
    // quadratic raised to a cubic), else equal pieces of the curve, each
    // close enough to one quadratic. The distance of a cubic from its
    // best single quadratic is at most sqrt(3)/36 of its third
    // difference, which shrinks with the cube of the piece's length.
    void Cubic(double X1, double Y1, double X2, double Y2, double X3, double Y3) {
        // Move scales what it is given, so the current point is divided back first.
        if (FOpen.empty()) Move(FCurrentUnscaled().X, FCurrentUnscaled().Y);
        const std::array<TSpot, 4> c{FCurrent, Scaled(X1, Y1), Scaled(X2, Y2), Scaled(X3, Y3)};
        // The third difference is zero for a quadratic raised to a cubic: the values 0, 2, 2, 0
        // give 0 - 6 + 6 - 0 = 0, so one piece is enough.
        const double dx = c[3].X - 3 * c[2].X + 3 * c[1].X - c[0].X;
        const double dy = c[3].Y - 3 * c[2].Y + 3 * c[1].Y - c[0].Y;
        const double error = std::hypot(dx, dy) * std::sqrt(3.0) / 36;
        constexpr double kTolerance = TqzPictureFontBuilder::kTolerance;
        // Cutting into n pieces divides the error by n cubed, hence the cube root. An error of 1.5
        // units gives 1.5 / 0.25 = 6, whose root 1.82 rounds up to 2 pieces with an error of about
        // 0.19 each.
        const int pieces =
            error <= kTolerance ? 1 : static_cast<int>(std::clamp(std::ceil(std::cbrt(error / kTolerance)), 1.0, 64.0));
        for (int i = 0; i < pieces; ++i) {
            // A third of the piece's length in t, times the derivative at an end, is the distance
            // from that end to the piece's own cubic control point.
            const double t0 = double(i) / pieces, t1 = double(i + 1) / pieces, third = (t1 - t0) / 3;
            const auto [p0, d0] = CubicAt(c, t0);
            const auto [p3, d3] = CubicAt(c, t1);
            const TSpot c1{p0.X + d0.X * third, p0.Y + d0.Y * third};
            const TSpot c2{p3.X - d3.X * third, p3.Y - d3.Y * third};
            // The mean of the two quadratic control points that the ends suggest, (3 * c1 - p0) /
            // 2 and (3 * c2 - p3) / 2. For the values 0, 2, 2, 0 it is (3 * 4 - 0) / 4 = 3, the
            // control point of the original quadratic.
            const TSpot q{(3 * (c1.X + c2.X) - (p0.X + p3.X)) / 4, (3 * (c1.Y + c2.Y) - (p0.Y + p3.Y)) / 4};
            FOpen.push_back(Rounded(q, false));
            // The last piece ends on the given end point, not on the computed one, so that Close
            // can match it exactly with the contour's start.
            FOpen.push_back(Rounded(i + 1 == pieces ? c[3] : p3, true));
        }
        FCurrent = c[3];
    }
    // Closes the last contour and hands all of them over. The list is moved out, so this is called
    // once, after the last segment.
    std::vector<std::vector<TPoint>> Finish() {
        Close();
        return std::move(FDone);
    }

private:
    TSpot Scaled(double X, double Y) const { return {X * FFactor, Y * FFactor}; }
    TSpot FCurrentUnscaled() const { return {FCurrent.X / FFactor, FCurrent.Y / FFactor}; }
    static TPoint Rounded(TSpot P, bool On) {
        return {static_cast<int32_t>(std::lround(P.X)), static_cast<int32_t>(std::lround(P.Y)), On};
    }
    void AddOn(TPoint P) {
        // A line of no length adds nothing.
        if (!FOpen.empty() && FOpen.back().On && FOpen.back().X == P.X && FOpen.back().Y == P.Y) return;
        FOpen.push_back(P);
    }
    void Close() {
        // Contours close by themselves: a last point on the first is left
        // out, and what encloses nothing (fewer than three points) is
        // dropped.
        if (FOpen.size() > 1 && FOpen.back().On && FOpen.back().X == FOpen.front().X &&
            FOpen.back().Y == FOpen.front().Y)
            FOpen.pop_back();
        // A contour that is kept is moved out, which leaves FOpen in an unspecified state until
        // the clear.
        if (FOpen.size() >= 3) FDone.push_back(std::move(FOpen));
        FOpen.clear();
    }
    double FFactor;
    TSpot FCurrent;
    std::vector<TPoint> FOpen;
    std::vector<std::vector<TPoint>> FDone;
};

// The glyph's flags and coordinates: each coordinate as a difference from
// the one before, in one byte where it fits.
void WriteGlyphPoints(TBytes& B, const std::vector<std::vector<TPoint>>& AContours) {
    // Flag bits of the 'glyf' format. The two "same" bits have two meanings: with a short
    // coordinate they say it is positive, without one that it equals the one before and has no
    // bytes.
    constexpr uint8_t kOn = 1, kXShort = 2, kYShort = 4, kXSame = 16, kYSame = 32;
    std::string flags;
    // The format wants all flags, then all x, then all y, so the three are gathered apart and
    // joined at the end.
    TBytes xb, yb;
    // One coordinate's difference into its bytes; the flag bits it sets.
    const auto delta = [](TBytes& AInto, int32_t D, uint8_t AShort, uint8_t ASame) -> uint8_t {
        // For example, a difference of 0 writes nothing and sets the "same" bit, -5 writes the
        // byte 5 with the short bit alone, and 300 writes two bytes and sets no bit.
        if (D == 0) return ASame;
        if (std::abs(D) > 255) {
            AInto.I16(D);
            return 0;
        }
        AInto.U8(static_cast<uint32_t>(std::abs(D)));
        return AShort | (D > 0 ? ASame : 0);
    };
    // These run on across contours: the first point of a contour is stored relative to the last
    // point of the one before.
    int32_t lastX = 0, lastY = 0;
    for (const auto& contour : AContours)
        for (const TPoint& p : contour) {
            const uint8_t f = (p.On ? kOn : 0) | delta(xb, p.X - lastX, kXShort, kXSame) |
                              delta(yb, p.Y - lastY, kYShort, kYSame);
            flags.push_back(static_cast<char>(f));
            lastX = p.X;
            lastY = p.Y;
        }
    B.S += flags;
    B.S += xb.S;
    B.S += yb.S;
}

// The sfnt checksum: the sum of big-endian 32-bit words, wrapping on overflow. Missing bytes at
// the end count as zeros, so a table has the same sum before and after padding.
uint32_t Checksum(std::string_view AData) {
    uint32_t sum = 0;
    for (size_t i = 0; i < AData.size(); i += 4) {
        uint32_t word = 0;
        for (size_t k = 0; k < 4; ++k)
            word = (word << 8) | (i + k < AData.size() ? static_cast<uint8_t>(AData[i + k]) : 0u);
        sum += word;
    }
    return sum;
}

int16_t Clamp16(int32_t V) { return static_cast<int16_t>(std::clamp<int32_t>(V, -32768, 32767)); }

}  // namespace

// Makes one glyph in three passes: the elements are checked and measured, converted to contours,
// then encoded. A QPainterPath fills by the odd-even rule unless told otherwise, so a caller has
// to set the winding fill to get a glyph.
std::optional<TqzPictureFontBuilder::Glyph> TqzPictureFontBuilder::MakeGlyph(const QPainterPath& Outline) {
    const int n = Outline.elementCount();
    if (n == 0 || Outline.fillRule() != Qt::WindingFill) return std::nullopt;
    double reach = 0;
    for (int i = 0; i < n; ++i) {
        const QPainterPath::Element e = Outline.elementAt(i);
        if (!std::isfinite(e.x) || !std::isfinite(e.y)) return std::nullopt;
        // Control points count too, so the reach can be larger than that of the curve itself.
        reach = std::max({reach, std::abs(e.x), std::abs(e.y)});
    }
    // Nothing to fill, or so far out that no scale keeps it one shape.
    if (!(reach > 0) || reach > 1e30) return std::nullopt;
    // Outlines far larger than an em are divided down by powers of two,
    // outlines far smaller multiplied up, so that every glyph keeps the
    // same number of significant units.
    double scale = 1;
    while (reach * kUnitsPerEm / scale > kMaxCoordinate) scale *= 2;
    // A reach of 10 ems is 20480 units and ends at scale 2. One of 0.01 em is 20.48 units and ends
    // at 1/512, where it spans 10485.76, since one more halving would pass the limit. Reaches from
    // about 0.12 to 7.8 ems keep scale 1. The floor on the scale ends the loop for outlines next
    // to nothing.
    if (reach * kUnitsPerEm < kMaxCoordinate / 64.0)
        while (reach * kUnitsPerEm / (scale / 2) <= kMaxCoordinate && scale > 0x1p-60) scale /= 2;
    TContours contours(kUnitsPerEm / scale);
    for (int i = 0; i < n; ++i) {
        const QPainterPath::Element e = Outline.elementAt(i);
        if (e.isMoveTo()) {
            contours.Move(e.x, e.y);
        } else if (e.isLineTo()) {
            contours.Line(e.x, e.y);
        } else if (e.isCurveTo() && i + 2 < n) {
            const QPainterPath::Element c2 = Outline.elementAt(i + 1), end = Outline.elementAt(i + 2);
            // Qt stores a cubic as three elements, the first of them carrying the first control
            // point; the other two are skipped after use.
            contours.Cubic(e.x, e.y, c2.x, c2.y, end.x, end.y);
            i += 2;
        }
    }
    const std::vector<std::vector<TPoint>> found = contours.Finish();
    size_t points = 0;
    for (const auto& c : found) points += c.size();
    // The limits apply to the result, since splitting curves adds points and closing can drop
    // contours. A path of bare two-point lines ends here with no contour.
    if (found.empty() || found.size() > kMaxContours || points > kMaxPoints) return std::nullopt;

    Glyph g;
    g.Scale = scale;
    g.Points = static_cast<uint16_t>(points);
    g.Contours = static_cast<uint16_t>(found.size());
    // Starting from the opposite extremes works because at least one contour, and so one point,
    // exists here. Off-curve points are included, so the box can be larger than the filled shape.
    int32_t x0 = std::numeric_limits<int32_t>::max(), y0 = x0, x1 = std::numeric_limits<int32_t>::min(), y1 = x1;
    for (const auto& c : found)
        for (const TPoint& p : c) {
            x0 = std::min(x0, p.X), x1 = std::max(x1, p.X);
            y0 = std::min(y0, p.Y), y1 = std::max(y1, p.Y);
        }
    g.XMin = Clamp16(x0), g.YMin = Clamp16(y0), g.XMax = Clamp16(x1), g.YMax = Clamp16(y1);
    TBytes b;
    // A negative contour count would mark a composite glyph; kMaxContours keeps this one positive.
    b.I16(static_cast<int32_t>(found.size()));
    b.I16(g.XMin), b.I16(g.YMin), b.I16(g.XMax), b.I16(g.YMax);
    size_t end = 0;
    for (const auto& c : found) {
        end += c.size();
        // The format stores the index of each contour's last point: contours of 4 and 3 points
        // give 3 and 6.
        b.U16(static_cast<uint32_t>(end - 1));
    }
    b.U16(0);  // no instructions
    WriteGlyphPoints(b, found);
    g.Data = std::move(b.S);
    return g;
}

uint16_t TqzPictureFontBuilder::Add(Glyph G) {
    if (IsFull()) return 0;
    FGlyphs.push_back(std::move(G));
    // The size after the append is the id, because .notdef takes 0 without being in FGlyphs.
    return static_cast<uint16_t>(FGlyphs.size());
}

std::string TqzPictureFontBuilder::Build(std::string_view AFamily) const {
    std::string family;
    // Spaces, parentheses and slashes are replaced as well, as the name also serves as the
    // PostScript name: "My Font (1)" becomes "My_Font__1_".
    for (char c : AFamily) family.push_back(c > ' ' && c < 127 && c != '(' && c != ')' && c != '/' ? c : '_');
    if (family.empty()) family = "Glyphs";

    const uint32_t glyphs = static_cast<uint32_t>(FGlyphs.size()) + 1;  // with .notdef
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0, maxAdvance = 0, minLsb = 0, minRsb = 0, maxExtent = 0;
    uint32_t maxPoints = 0, maxContours = 0;
    bool any = false;
    for (const Glyph& g : FGlyphs) {
        // The first glyph replaces the starting zeros; otherwise glyphs lying wholly to the right
        // of the origin would still report a left edge of 0.
        x0 = any ? std::min<int32_t>(x0, g.XMin) : g.XMin;
        y0 = any ? std::min<int32_t>(y0, g.YMin) : g.YMin;
        x1 = any ? std::max<int32_t>(x1, g.XMax) : g.XMax;
        y1 = any ? std::max<int32_t>(y1, g.YMax) : g.YMax;
        // A glyph carries no advance of its own, so its right edge serves, held at zero or above.
        // An XMax of -30 gives advance 0 and a right bearing of 30. The 'hmtx' entries below have
        // to use the same rule.
        const int32_t advance = std::max<int32_t>(0, g.XMax);
        maxAdvance = std::max(maxAdvance, advance);
        minLsb = any ? std::min<int32_t>(minLsb, g.XMin) : g.XMin;
        minRsb = any ? std::min<int32_t>(minRsb, advance - g.XMax) : advance - g.XMax;
        maxExtent = std::max<int32_t>(maxExtent, g.XMax);
        maxPoints = std::max<uint32_t>(maxPoints, g.Points);
        maxContours = std::max<uint32_t>(maxContours, g.Contours);
        any = true;
    }

    TBytes glyf, loca, hmtx;
    // 'loca' holds one offset more than there are glyphs, each glyph ending where the next begins.
    // The two zeros make .notdef empty; data of 30 and 41 bytes then add 32 and 76 after padding.
    loca.U32(0), loca.U32(0);  // .notdef: no outline, no advance
    hmtx.U16(0), hmtx.I16(0);
    for (const Glyph& g : FGlyphs) {
        glyf.S += g.Data;
        glyf.Pad4();
        loca.U32(static_cast<uint32_t>(glyf.S.size()));
        hmtx.U16(static_cast<uint32_t>(std::max<int32_t>(0, g.XMax)));
        hmtx.I16(g.XMin);
    }

    TBytes head;
    head.U32(0x00010000), head.U32(0x00010000);
    head.U32(0);  // checkSumAdjustment, set once the file is whole
    head.U32(0x5F0F3CF5);
    head.U16(0x0003);  // baseline at y 0, left side bearing at x 0
    head.U16(kUnitsPerEm);
    head.Zeros(16);  // created, modified
    head.I16(x0), head.I16(y0), head.I16(x1), head.I16(y1);
    head.U16(0), head.U16(8), head.I16(2);
    head.I16(1);  // long 'loca' offsets
    head.I16(0);

    // Held to at least 1 and at most 0, so the line height stays positive in a font without glyphs
    // or with all of them below the baseline.
    const int32_t ascent = std::max(y1, 1), descent = std::min(y0, 0);
    TBytes hhea;
    hhea.U32(0x00010000);
    hhea.I16(ascent), hhea.I16(descent), hhea.I16(0);
    hhea.U16(static_cast<uint32_t>(maxAdvance)), hhea.I16(minLsb), hhea.I16(minRsb), hhea.I16(maxExtent);
    hhea.I16(1), hhea.I16(0), hhea.I16(0);
    hhea.Zeros(8);
    hhea.I16(0);
    // As many metrics as glyphs, so 'hmtx' holds an advance and a bearing for every one.
    hhea.U16(glyphs);

    TBytes maxp;
    maxp.U32(0x00010000);
    maxp.U16(glyphs), maxp.U16(maxPoints), maxp.U16(maxContours);
    maxp.U16(0), maxp.U16(0), maxp.U16(2);
    maxp.Zeros(18);

    TBytes os2;
    os2.U16(3);
    os2.I16(maxAdvance / 2);
    os2.U16(400), os2.U16(5);
    os2.U16(0);  // fsType 0: the font may be embedded and installed
    const int32_t em = kUnitsPerEm;
    // Subscript, superscript and strikeout sizes and offsets as fractions of the em. Multiplying
    // before dividing keeps the integer precision: 2048 * 13 / 20 is 1331.
    for (int32_t v : {em * 13 / 20, em * 7 / 10, 0, em * 14 / 100, em * 13 / 20, em * 7 / 10, 0, em * 48 / 100,
                      em / 20, em * 26 / 100})
        os2.I16(v);
    os2.I16(0);
    os2.Zeros(10);  // panose
    os2.Zeros(16);  // no Unicode ranges
    os2.S += "ORVT";
    os2.U16(0x0040);  // regular
    os2.U16(0xFFFF), os2.U16(0xFFFF);  // maps no character
    os2.I16(ascent), os2.I16(descent), os2.I16(0);
    os2.U16(static_cast<uint32_t>(std::clamp(ascent, 0, 0xFFFF)));
    os2.U16(static_cast<uint32_t>(std::clamp(-descent, 0, 0xFFFF)));
    os2.U32(0), os2.U32(0);
    os2.I16(em / 2), os2.I16(em * 7 / 10);
    os2.U16(0), os2.U16(0), os2.U16(0);

    // One Windows Unicode subtable whose single segment is the closing
    // one: glyphs are drawn by index, no character leads to one.
    TBytes cmap;
    cmap.U16(0), cmap.U16(1);
    cmap.U16(3), cmap.U16(1), cmap.U32(12);
    cmap.U16(4), cmap.U16(24), cmap.U16(0);
    cmap.U16(2), cmap.U16(2), cmap.U16(0), cmap.U16(0);
    // The delta of 1 added to 0xFFFF wraps to 0, so even the closing segment leads to .notdef.
    cmap.U16(0xFFFF), cmap.U16(0), cmap.U16(0xFFFF), cmap.U16(1), cmap.U16(0);

    TBytes name;
    // Records go in rising order of name id, as the format asks; the PostScript name, id 6, is cut
    // to 63 characters.
    const std::pair<uint16_t, std::string> names[] = {
        {1, family}, {2, "Regular"}, {3, family}, {4, family}, {6, family.substr(0, 63)}};
    const uint32_t count = std::size(names);
    name.U16(0), name.U16(count), name.U16(6 + 12 * count);
    TBytes strings;
    for (const auto& [id, text] : names) {
        name.U16(3), name.U16(1), name.U16(0x409), name.U16(id);
        // Text is stored as UTF-16, hence twice the length. The offset is read before the text is
        // appended.
        name.U16(static_cast<uint32_t>(text.size() * 2)), name.U16(static_cast<uint32_t>(strings.S.size()));
        for (char c : text) strings.U16(static_cast<uint8_t>(c));
    }
    name.S += strings.S;

    TBytes post;
    post.U32(0x00030000), post.U32(0);
    post.I16(-em / 10), post.I16(em / 20);
    post.U32(0);
    post.Zeros(16);

    // Tables in the order of their tags.
    const std::pair<const char*, const std::string*> tables[] = {
        {"OS/2", &os2.S}, {"cmap", &cmap.S}, {"glyf", &glyf.S}, {"head", &head.S}, {"hhea", &hhea.S},
        {"hmtx", &hmtx.S}, {"loca", &loca.S}, {"maxp", &maxp.S}, {"name", &name.S}, {"post", &post.S}};
    const uint32_t numTables = std::size(tables);
    // The directory's binary search fields: for 10 tables power is 8 and log2 is 3, which gives
    // 128, 3 and 160 - 128 = 32.
    uint32_t power = 1, log2 = 0;
    while (power * 2 <= numTables) power *= 2, ++log2;
    TBytes file;
    file.U32(0x00010000);
    file.U16(numTables), file.U16(power * 16), file.U16(log2), file.U16(numTables * 16 - power * 16);
    // Tables start after the 12-byte header and 16 bytes per directory entry, at 172 for ten
    // tables, already a multiple of four.
    size_t offset = 12 + 16 * numTables, headAt = 0;
    for (const auto& [tag, data] : tables) {
        file.S.append(tag, 4);
        file.U32(Checksum(*data));
        file.U32(static_cast<uint32_t>(offset));
        file.U32(static_cast<uint32_t>(data->size()));
        if (std::string_view(tag, 4) == "head") headAt = offset;
        // Has to round up just as Pad4 does when the data is appended, or the later offsets would
        // point to the wrong place.
        offset += (data->size() + 3) / 4 * 4;
    }
    for (const auto& [tag, data] : tables) {
        file.S += *data;
        file.Pad4();
    }
    // Taken while the adjustment field is still zero; adding the result makes the whole file sum
    // to the format's constant. The field lies 8 bytes into 'head' and is big-endian.
    const uint32_t adjust = 0xB1B0AFBAu - Checksum(file.S);
    for (int k = 0; k < 4; ++k) file.S[headAt + 8 + k] = static_cast<char>((adjust >> (24 - 8 * k)) & 0xff);
    // A member of a local is not moved on return by itself; without the move the whole file would
    // be copied.
    return std::move(file.S);
}
