// TrueType fonts made from picture outlines: FreeType (and fontconfig)
// read the file; each glyph, rasterised by FreeType, covers the pixels its
// outline fills (curves, holes, overlapping contours, outlines far larger
// or smaller than an em); outlines no TrueType glyph can draw as they are
// filled are refused; a font stops at its glyph limit.

#include "PictureFontBuilder.h"
#include "RenderCompare.h"
#include "TestSupport.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace orivant::test;

namespace {

struct FaceDeleter {
    void operator()(FT_Face f) const { FT_Done_Face(f); }
};
struct LibraryDeleter {
    void operator()(FT_Library l) const { FT_Done_FreeType(l); }
};

// FreeType over a font held in memory.
class FreeTypeFont {
public:
    explicit FreeTypeFont(const std::string& AData) : FData(AData) {
        FT_Library lib = nullptr;
        if (FT_Init_FreeType(&lib) != 0) return;
        FLib.reset(lib);
        FT_Face face = nullptr;
        if (FT_New_Memory_Face(lib, reinterpret_cast<const FT_Byte*>(FData.data()), static_cast<FT_Long>(FData.size()),
                               0, &face) == 0)
            FFace.reset(face);
    }
    FT_Face Face() const { return FFace.get(); }
    // Glyph AId rasterised at APixels per font em, on a white canvas of
    // ASize with the glyph's origin at AOrigin.
    QImage Raster(uint32_t AId, double APixels, QSize ASize, QPointF AOrigin) const {
        QImage canvas(ASize, QImage::Format_RGB32);
        canvas.fill(Qt::white);
        FT_Face f = FFace.get();
        if (!f || FT_Set_Char_Size(f, 0, static_cast<FT_F26Dot6>(std::lround(APixels * 64)), 72, 72) != 0 ||
            FT_Load_Glyph(f, AId, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0)
            return {};
        // The glyph keeps its place within the pixel: its origin need not
        // fall on a pixel corner.
        FT_Vector shift{static_cast<FT_Pos>(std::lround((AOrigin.x() - std::floor(AOrigin.x())) * 64)),
                        static_cast<FT_Pos>(-std::lround((AOrigin.y() - std::floor(AOrigin.y())) * 64))};
        FT_Outline_Translate(&f->glyph->outline, shift.x, shift.y);
        if (FT_Render_Glyph(f->glyph, FT_RENDER_MODE_NORMAL) != 0) return {};
        const FT_Bitmap& b = f->glyph->bitmap;
        const int left = static_cast<int>(std::floor(AOrigin.x())) + f->glyph->bitmap_left;
        const int top = static_cast<int>(std::floor(AOrigin.y())) - f->glyph->bitmap_top;
        for (unsigned r = 0; r < b.rows; ++r)
            for (unsigned c = 0; c < b.width; ++c) {
                const int x = left + static_cast<int>(c), y = top + static_cast<int>(r);
                if (x < 0 || y < 0 || x >= ASize.width() || y >= ASize.height()) continue;
                const int v = 255 - b.buffer[r * b.pitch + c];
                canvas.setPixel(x, y, qRgb(v, v, v));
            }
        return canvas;
    }

private:
    std::string FData;
    std::unique_ptr<FT_LibraryRec_, LibraryDeleter> FLib;
    std::unique_ptr<FT_FaceRec_, FaceDeleter> FFace;
};

// The outline (ems, y up) filled black at APixels per em with its origin at
// AOrigin: what the glyph should show.
QImage Filled(const QPainterPath& AOutline, double APixels, QSize ASize, QPointF AOrigin) {
    QImage canvas(ASize, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    QPainter p(&canvas);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setTransform(QTransform(APixels, 0, 0, -APixels, AOrigin.x(), AOrigin.y()));
    p.fillPath(AOutline, Qt::black);
    return canvas;
}

QPainterPath Winding(QPainterPath P) {
    P.setFillRule(Qt::WindingFill);
    return P;
}

// A closed polygon through the points, in order.
QPainterPath Polygon(std::initializer_list<QPointF> APoints, QPainterPath AInto = {}) {
    bool first = true;
    for (const QPointF& p : APoints) {
        if (first) AInto.moveTo(p);
        else AInto.lineTo(p);
        first = false;
    }
    AInto.closeSubpath();
    return AInto;
}

struct Shape {
    const char* name;
    QPainterPath outline;
};

std::vector<Shape> Shapes() {
    std::vector<Shape> shapes;
    QPainterPath ellipse;
    ellipse.addEllipse(QPointF(0.4, 0.35), 0.35, 0.4);
    shapes.push_back({"ellipse of cubic curves", Winding(ellipse)});
    // An 'o': the inner contour runs the other way round, a hole under
    // the nonzero rule.
    QPainterPath o;
    o.addEllipse(QPointF(0.4, 0.35), 0.35, 0.4);
    o = o.toReversed();
    o.addEllipse(QPointF(0.4, 0.35), 0.2, 0.25);
    shapes.push_back({"ring with a hole", Winding(o)});
    // Two contours the same way round that overlap: one filled area.
    QPainterPath overlap = Polygon({{0, 0}, {0.6, 0}, {0.6, 0.6}, {0, 0.6}});
    overlap = Polygon({{0.3, 0.3}, {0.9, 0.3}, {0.9, 0.9}, {0.3, 0.9}}, overlap);
    shapes.push_back({"overlapping squares", Winding(overlap)});
    // An S of wide cubic arcs that no single quadratic follows.
    QPainterPath s;
    s.moveTo(0.1, 0.05);
    s.cubicTo(0.9, -0.1, 0.9, 0.45, 0.45, 0.4);
    s.cubicTo(0.0, 0.35, 0.1, 0.8, 0.75, 0.7);
    s.lineTo(0.7, 0.6);
    s.cubicTo(0.25, 0.65, 0.2, 0.45, 0.5, 0.5);
    s.cubicTo(1.1, 0.55, 0.95, -0.2, 0.1, -0.05);
    s.closeSubpath();
    shapes.push_back({"S of cubic arcs", Winding(s)});
    // Far larger and far smaller than an em: the glyph is the outline
    // divided by its scale.
    QTransform big = QTransform::fromScale(40, 40), small = QTransform::fromScale(0.0005, 0.0005);
    shapes.push_back({"forty ems", Winding(big.map(o))});
    shapes.push_back({"a two-thousandth of an em", Winding(small.map(o))});
    return shapes;
}

TEST(PictureFontBuilder, FreeTypeFillsEachGlyphAsItsOutlineFills) {
    TqzPictureFontBuilder builder;
    const std::vector<Shape> shapes = Shapes();
    std::vector<TqzPictureFontBuilder::Glyph> glyphs;
    for (const Shape& s : shapes) {
        std::optional<TqzPictureFontBuilder::Glyph> g = TqzPictureFontBuilder::MakeGlyph(s.outline);
        ASSERT_TRUE(g) << s.name;
        glyphs.push_back(*g);
        EXPECT_EQ(builder.Add(*g), glyphs.size()) << "ids count from 1";
    }
    EXPECT_EQ(glyphs[0].Scale, 1) << "an outline of an em keeps its size";
    EXPECT_EQ(glyphs[4].Scale, 4) << "thirty ems from the origin are divided by a power of two to fit";
    EXPECT_LT(glyphs[5].Scale, 1);
    const FreeTypeFont font(builder.Build("BuilderTest"));
    ASSERT_NE(font.Face(), nullptr) << "FreeType reads the font";
    const QSize canvas(300, 300);
    for (size_t i = 0; i < shapes.size(); ++i) {
        SCOPED_TRACE(shapes[i].name);
        const QRectF box = shapes[i].outline.boundingRect();
        // About 220 pixels across, placed off the pixel grid.
        const double pixels = 220 / std::max(box.width(), box.height());
        const QPointF origin(40.3 - box.left() * pixels, 40.6 + box.bottom() * pixels);
        const QImage want = Filled(shapes[i].outline, pixels, canvas, origin);
        const QImage got = font.Raster(static_cast<uint32_t>(i + 1), pixels * glyphs[i].Scale, canvas, origin);
        ASSERT_FALSE(got.isNull());
        EXPECT_GE(Psnr(got, want), 35);
    }
    // The ring's hole stays empty, its band filled.
    const QRectF box = shapes[1].outline.boundingRect();
    const double pixels = 220 / std::max(box.width(), box.height());
    const QPointF origin(40 - box.left() * pixels, 40 + box.bottom() * pixels);
    const QImage ring = font.Raster(2, pixels, canvas, origin);
    const QPointF centre = QTransform(pixels, 0, 0, -pixels, origin.x(), origin.y()).map(QPointF(0.4, 0.35));
    EXPECT_EQ(qGray(ring.pixel(centre.toPoint())), 255);
    EXPECT_EQ(qGray(ring.pixel((centre + QPointF(0.27 * pixels, 0)).toPoint())), 0);
}

// The tables say what a font for embedding must: TrueType outlines, the
// glyph count, units per em, installable embedding (fsType 0), the family,
// and a file checksum that adds up.
TEST(PictureFontBuilder, TheFileIsAWellFormedEmbeddableTrueTypeFont) {
    TqzPictureFontBuilder builder;
    for (const Shape& s : Shapes()) builder.Add(*TqzPictureFontBuilder::MakeGlyph(s.outline));
    const std::string file = builder.Build("Builder Test(1)");
    const FreeTypeFont font(file);
    FT_Face face = font.Face();
    ASSERT_NE(face, nullptr);
    EXPECT_TRUE(FT_IS_SFNT(face));
    EXPECT_EQ(face->num_glyphs, 7);
    EXPECT_EQ(face->units_per_EM, TqzPictureFontBuilder::kUnitsPerEm);
    EXPECT_STREQ(face->family_name, "Builder_Test_1_") << "names keep to printable ASCII without delimiters";
    EXPECT_EQ(FT_Get_FSType_Flags(face), 0);
    EXPECT_NE(FT_Get_Sfnt_Table(face, FT_SFNT_MAXP), nullptr);
    EXPECT_NE(FT_Get_Sfnt_Table(face, FT_SFNT_POST), nullptr);
    EXPECT_EQ(FT_Get_Char_Index(face, 'A'), 0u) << "glyphs are drawn by index, no character maps to one";
    uint32_t sum = 0;
    for (size_t i = 0; i < file.size(); i += 4) {
        uint32_t word = 0;
        for (size_t k = 0; k < 4; ++k)
            word = (word << 8) | (i + k < file.size() ? static_cast<uint8_t>(file[i + k]) : 0u);
        sum += word;
    }
    EXPECT_EQ(sum, 0xB1B0AFBAu);

    if (haveTool("fc-scan")) {
        TempDir dir;
        writeFile(dir / "font.ttf", file);
        const CommandResult r = run({"fc-scan", "--format", "%{family}|%{outline}|%{fontformat}", (dir / "font.ttf").string()});
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.out, "Builder_Test_1_|True|TrueType");
    }
    if (haveTool("ttx")) {
        TempDir dir;
        writeFile(dir / "font.ttf", file);
        EXPECT_EQ(run({"ttx", "-q", "-o", (dir / "font.ttx").string(), (dir / "font.ttf").string()}).exitCode, 0);
    }
}

TEST(PictureFontBuilder, OutlinesNoGlyphFillsAlikeAreRefused) {
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    QPainterPath many;
    many.moveTo(0, 0);
    for (int i = 0; i < 70000; ++i) many.lineTo(std::cos(i * 0.001) * (1 + i % 2), std::sin(i * 0.001));
    QPainterPath contours;
    for (int i = 0; i < 33000; ++i) contours.addRect(i % 200 * 0.01, i / 200 * 0.01, 0.005, 0.005);
    const Shape refused[] = {
        {"empty", Winding(QPainterPath())},
        {"even-odd rule", Polygon({{0, 0}, {1, 0}, {1, 1}})},
        {"not a number", Winding(Polygon({{0, 0}, {nan, 0}, {1, 1}}))},
        {"infinite", Winding(Polygon({{0, 0}, {inf, 0}, {1, 1}}))},
        {"all at the origin", Winding(Polygon({{0, 0}, {0, 0}, {0, 0}}))},
        {"beyond any scale", Winding(Polygon({{0, 0}, {1e300, 0}, {1e300, 1e300}}))},
        {"more points than a glyph holds", Winding(many)},
        {"more contours than a glyph holds", Winding(contours)},
    };
    for (const Shape& s : refused) EXPECT_FALSE(TqzPictureFontBuilder::MakeGlyph(s.outline)) << s.name;
    // A contour of a line and back encloses nothing and is left out; the
    // rest of the outline stays.
    const QPainterPath thin = Winding(Polygon({{0, 0}, {1, 0}}, Polygon({{0, 0}, {1, 0}, {1, 1}})));
    const std::optional<TqzPictureFontBuilder::Glyph> g = TqzPictureFontBuilder::MakeGlyph(thin);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->Contours, 1);
    // Outlines of a million ems or of a millionth keep their coordinates
    // within what a glyph holds.
    for (double size : {1e6, 1e-6}) {
        const std::optional<TqzPictureFontBuilder::Glyph> s =
            TqzPictureFontBuilder::MakeGlyph(Winding(Polygon({{0, 0}, {size, 0}, {size, size}})));
        ASSERT_TRUE(s) << size;
        EXPECT_LE(s->XMax, TqzPictureFontBuilder::kMaxCoordinate);
        EXPECT_GE(s->XMax, TqzPictureFontBuilder::kMaxCoordinate / 2) << "scaled by a power of two";
        EXPECT_DOUBLE_EQ(std::exp2(std::round(std::log2(s->Scale))), s->Scale);
    }
}

TEST(PictureFontBuilder, AFontStopsAtItsGlyphLimit) {
    TqzPictureFontBuilder builder;
    const TqzPictureFontBuilder::Glyph g = *TqzPictureFontBuilder::MakeGlyph(Winding(Polygon({{0, 0}, {1, 0}, {0, 1}})));
    for (size_t i = 0; i < TqzPictureFontBuilder::kMaxGlyphs; ++i) ASSERT_EQ(builder.Add(g), i + 1);
    EXPECT_TRUE(builder.IsFull());
    EXPECT_EQ(builder.Add(g), 0);
    const FreeTypeFont font(builder.Build("Full"));
    ASSERT_NE(font.Face(), nullptr);
    EXPECT_EQ(font.Face()->num_glyphs, 65535);
    EXPECT_EQ(FT_Load_Glyph(font.Face(), 65534, FT_LOAD_NO_SCALE), 0) << "the last glyph loads";
    EXPECT_EQ(font.Face()->glyph->outline.n_points, 3);
}

}  // namespace
