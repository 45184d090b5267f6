// Glyph masks: a mask covers the pixels the raster paint engine's own fill
// of the outline covers; blended straight into an image it gives what the
// painter gives drawing the coloured mask, under clips, at the image's
// edges and at any opacity; and a replay that blends masks straight paints
// what one through the painter paints.

#include "GlyphMasks.h"
#include "PagePicture.h"
#include "TextTransforms.h"

#include <QPainter>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

// A glyph-like outline in a unit square, with curves, and a random one.
QPainterPath GlyphOutline(std::mt19937& Random, bool Winding) {
    std::uniform_real_distribution<double> unit(0, 1);
    QPainterPath o;
    o.moveTo(0, 0);
    o.cubicTo(0.2, 0.9, 0.8, 0.9, 1, 0);
    o.lineTo(0.6, 0.2);
    o.closeSubpath();
    o.moveTo(unit(Random), unit(Random));
    for (int j = 0; j < 3; ++j)
        o.cubicTo(unit(Random), unit(Random), unit(Random), unit(Random), unit(Random), unit(Random));
    o.closeSubpath();
    o.setFillRule(Winding ? Qt::WindingFill : Qt::OddEvenFill);
    return o;
}

// The largest difference of any channel between two images of one size,
// both taken as ARGB32 premultiplied; -1 when their sizes differ.
int LargestDifference(const QImage& A, const QImage& B, QPoint* Where = nullptr) {
    if (A.size() != B.size()) return -1;
    const QImage a = A.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage b = B.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    int largest = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            const int d = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                    std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
            if (d > largest) {
                largest = d;
                if (Where) *Where = QPoint(x, y);
            }
        }
    return largest;
}

// The mask placed back into Area's frame, as one byte per pixel of Area.
QImage InArea(const TqzGlyphMask& Mask, const QRect& Area) {
    QImage out(Area.size(), QImage::Format_Alpha8);
    out.fill(0);
    QPainter p(&out);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(Mask.Offset - Area.topLeft(), Mask.Coverage);
    return out;
}

// The outline filled by the painter, anti-aliased, as coverage of Area.
QImage PainterCoverage(const QPainterPath& Outline, const QTransform& Shape, const QRect& Area) {
    QImage out(Area.size(), QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    p.setWorldTransform(Shape * QTransform::fromTranslate(-Area.left(), -Area.top()));
    p.fillPath(Outline, Qt::white);
    p.end();
    return out.convertToFormat(QImage::Format_Alpha8);
}

}  // namespace

// Sizes, slants and turns of text, each with outlines of both fill rules at
// positions within the pixel: the mask is the painter's fill to a level.
TEST(GlyphMasks, MasksCoverWhatThePainterFills) {
    std::mt19937 random(11);
    std::uniform_real_distribution<double> unit(0, 1);
    for (const TextTransformCase& c : TextTransformCases()) {
        SCOPED_TRACE(c.name);
        for (int k = 0; k < 24; ++k) {
            const QPainterPath o = GlyphOutline(random, k % 2 == 1);
            const QTransform shape = c.linear(c.size) * QTransform::fromTranslate(unit(random), unit(random));
            const QRect area = shape.mapRect(o.controlPointRect()).toAlignedRect().adjusted(-1, -1, 1, 1);
            const TqzGlyphMask mask = TqzGlyphMasks::Render(o, shape, area);
            ASSERT_FALSE(mask.Coverage.isNull()) << "outline " << k;
            ASSERT_EQ(mask.Coverage.format(), QImage::Format_Alpha8);
            EXPECT_TRUE(area.contains(QRect(mask.Offset, mask.Coverage.size()))) << "outline " << k;
            // FreeType's rasteriser and the engine's round the coverage of
            // sloped edges apart by a level or two, no more, and lean to
            // neither side by more than that on average.
            const QImage ours = InArea(mask, area), engine = PainterCoverage(o, shape, area);
            QPoint at;
            EXPECT_LE(LargestDifference(ours, engine, &at), 3)
                << "outline " << k << " at " << at.x() << "," << at.y();
            double lean = 0;
            int edge = 0;
            for (int y = 0; y < area.height(); ++y)
                for (int x = 0; x < area.width(); ++x)
                    if (const int e = engine.constScanLine(y)[x]; e > 0 && e < 255) {
                        lean += ours.constScanLine(y)[x] - e;
                        ++edge;
                    }
            EXPECT_LE(std::abs(lean / std::max(edge, 1)), 1.5) << "outline " << k;
        }
    }
    // An outline that covers nothing is a mask of one empty pixel; one
    // whose points reach beyond what the rasteriser counts in is none.
    const TqzGlyphMask empty = TqzGlyphMasks::Render(QPainterPath(), QTransform(), QRect(0, 0, 4, 4));
    ASSERT_EQ(empty.Coverage.size(), QSize(1, 1));
    EXPECT_EQ(empty.Coverage.pixelIndex(0, 0), 0);
    QPainterPath far;
    far.addRect(0, 0, 1e12, 1);
    EXPECT_TRUE(TqzGlyphMasks::Render(far, QTransform(), QRect(0, 0, 8, 8)).Coverage.isNull());
}

// A mask blended straight into an image and the painter drawing the
// coloured mask agree to a level: colours opaque and translucent, at
// opacities, over opaque and translucent pixels, cut by clips, partly
// off the image and wholly off it.
TEST(GlyphMasks, StraightBlendsDrawWhatThePainterDraws) {
    std::mt19937 random(5);
    std::vector<TqzGlyphMask> masks;
    for (const QTransform& linear : {QTransform(15, 0, 0, -15, 0, 0), QTransform(0, 21, 21, 0, 0, 0),
                                     QTransform(9.1, 5.3, 5.3, -9.1, 0, 0)}) {
        const QPainterPath o = GlyphOutline(random, true);
        const QTransform shape = linear * QTransform::fromTranslate(0.37, 0.61);
        const QRect area = shape.mapRect(o.controlPointRect()).toAlignedRect().adjusted(-1, -1, 1, 1);
        masks.push_back(TqzGlyphMasks::Render(o, shape, area));
        ASSERT_FALSE(masks.back().Coverage.isNull());
    }
    QImage opaque(40, 30, QImage::Format_RGB32);
    QImage translucent(40, 30, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            opaque.setPixel(x, y, qRgb(x * 6, y * 8, 255 - x * 3));
            translucent.setPixel(x, y, qPremultiply(qRgba(x * 6, 200, y * 8, 40 + x * 5)));
        }
    const QRgb colours[] = {qRgb(0, 0, 0), qRgb(20, 60, 230), qRgba(200, 10, 10, 128), qRgba(0, 0, 0, 0)};
    const double opacities[] = {1, 0.5, 0.13};
    const QPoint places[] = {{12, 8}, {-6, 3}, {30, -9}, {25, 20}, {100, 100}};
    const QRect clips[] = {QRect(0, 0, 40, 30), QRect(14, 10, 9, 7), QRect(-50, -50, 20, 20)};
    for (const QImage& below : {opaque, translucent})
        for (size_t m = 0; m < masks.size(); ++m)
            for (QRgb colour : colours)
                for (double opacity : opacities)
                    for (QPoint at : places)
                        for (const QRect& clip : clips) {
                            SCOPED_TRACE("mask " + std::to_string(m) + " colour " + std::to_string(colour) +
                                         " opacity " + std::to_string(opacity) + " at " + std::to_string(at.x()) +
                                         "," + std::to_string(at.y()) + " clip " + std::to_string(clip.x()));
                            QImage straight = below.copy();
                            ASSERT_TRUE(
                                BlendGlyphMask(straight, masks[m].Coverage, at, TqzGlyphInk(colour, opacity), clip));
                            QImage painted = below.copy();
                            {
                                QPainter p(&painted);
                                p.setClipRect(clip);
                                p.setOpacity(opacity);
                                p.drawImage(at, ColouredGlyph(masks[m].Coverage, colour));
                            }
                            QPoint where;
                            ASSERT_LE(LargestDifference(straight, painted, &where), 1)
                                << "at pixel " << where.x() << "," << where.y();
                        }
    // Images of other layouts are left to the painter.
    QImage other(10, 10, QImage::Format_RGB888);
    EXPECT_FALSE(BlendGlyphMask(other, masks[0].Coverage, {0, 0}, TqzGlyphInk(0xff000000, 1), other.rect()));
}

// Clips as far as straight blends need them: a rectangle on whole pixels
// under a scale or a quarter turn is exact, one on fractions is the pixels
// wholly inside it, one turned by another angle is not known, and a clip
// far past any device ends where the device does.
TEST(GlyphMasks, ClipRectanglesInDevicePixels) {
    const int device = 0;
    struct Case {
        const char* name;
        QRectF rect;
        QTransform transform;
        bool known, exact;
        QRect clip;
    } cases[] = {
        {"whole pixels", QRectF(2, 3, 10, 5), QTransform(), true, true, QRect(2, 3, 10, 5)},
        {"scaled onto whole pixels", QRectF(1, 1, 5, 2.5), QTransform(2, 0, 0, 2, 0, 0), true, true, QRect(2, 2, 10, 5)},
        {"fractions", QRectF(2.5, 3.2, 10, 5), QTransform(), true, false, QRect(3, 4, 9, 4)},
        {"quarter turn", QRectF(0, 0, 10, 4), QTransform(0, 1, -1, 0, 20, 0), true, true, QRect(16, 0, 4, 10)},
        {"turned 30 degrees", QRectF(0, 0, 10, 4), QTransform().rotate(30), false, false, QRect()},
        {"thinner than a pixel", QRectF(2.2, 2.2, 0.5, 5), QTransform(), true, false, QRect()},
        {"far past any device", QRectF(-1e30, -1e30, 2e30, 2e30), QTransform(), true, true,
         QRect(QPoint(-100000000, -100000000), QPoint(99999999, 99999999))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TqzGlyphBlit blit = TqzGlyphBlit::FromRect(c.rect, c.transform, &device);
        EXPECT_EQ(blit.Known, c.known);
        if (!c.known) continue;
        EXPECT_EQ(blit.Exact, c.exact);
        EXPECT_EQ(blit.Clip, c.clip);
    }
    const TqzGlyphBlit a = TqzGlyphBlit::FromRect(QRectF(0, 0, 10, 10), QTransform(), &device);
    const TqzGlyphBlit b = TqzGlyphBlit::FromRect(QRectF(5.5, 5, 10, 10), QTransform(), &device);
    const TqzGlyphBlit both = a.Intersected(b);
    EXPECT_TRUE(both.Known);
    EXPECT_FALSE(both.Exact);
    EXPECT_EQ(both.Clip, QRect(6, 5, 4, 5));
    EXPECT_FALSE(a.Intersected(TqzGlyphBlit{}).Known) << "a clip not known stays not known";
}

// A page of glyph runs replayed into an image whose pixels take masks
// straight and into one whose layout sends every mask through the painter
// (the same arithmetic on bytes in another order): the two agree to a
// level, with the picture's own clips (rectangles on fractions, a shape),
// glyphs upright and turned, at the frame's edges and partly off the
// target, at an opacity, and with clips and turns of the target.
TEST(GlyphMasks, ReplayBlendingStraightPaintsWhatThePainterPaints) {
    std::mt19937 random(21);
    std::uniform_real_distribution<double> unit(0, 1);
    TqzPagePicture p(200, 120, 96, 96);
    QPainterPath page;
    page.addRect(0, 0, 200, 120);
    p.FillPath(page, qRgb(250, 248, 240));
    std::vector<uint32_t> outlines;
    for (int i = 0; i < 6; ++i) outlines.push_back(p.AddOutline(1, i, GlyphOutline(random, i % 2 == 0)));
    const auto run = [&](int Count, double Size, QTransform Turn, QRgb Colour, QRectF Spread) {
        std::vector<TqzPictureGlyph> glyphs;
        for (int i = 0; i < Count; ++i) {
            const QTransform place = QTransform::fromTranslate(Spread.left() + unit(random) * Spread.width(),
                                                               Spread.top() + unit(random) * Spread.height());
            glyphs.push_back({outlines[static_cast<size_t>(i) % outlines.size()],
                              QTransform(Size, 0, 0, -Size, 0, 0) * Turn * place});
        }
        p.DrawGlyphs(glyphs, TqzGlyphPaint::Fill, Colour, {});
    };
    // Across the whole frame and past its edges.
    run(120, 11.3, QTransform(), qRgb(0, 0, 0), QRectF(-8, -4, 216, 130));
    p.Save();
    QPainterPath box;
    box.addRect(20.3, 10.5, 130.4, 79.7);
    p.ClipPath(box, true);
    run(60, 17, QTransform(), qRgb(30, 60, 200), QRectF(10, 5, 150, 95));
    p.Save();
    QPainterPath triangle;
    triangle.moveTo(40, 20);
    triangle.lineTo(140, 30);
    triangle.lineTo(70, 90);
    triangle.closeSubpath();
    p.ClipPath(triangle, true);
    run(30, 14, QTransform(), qRgb(0, 120, 0), QRectF(30, 15, 120, 80));
    p.Restore();
    p.Restore();
    p.Save();
    p.SetOpacity(0.45f);
    run(40, 13, QTransform(), qRgba(160, 0, 40, 200), QRectF(0, 0, 200, 120));
    p.Restore();
    run(30, 12, QTransform().rotate(90), qRgb(0, 0, 0), QRectF(0, 0, 200, 120));
    run(30, 12, QTransform().rotate(30), qRgb(90, 90, 0), QRectF(0, 0, 200, 120));
    struct Case {
        const char* name;
        QSize size;
        QRectF target;
        int rotation;
        QRegion clip;  // empty: none
    } cases[] = {
        {"as recorded", {200, 120}, QRectF(0, 0, 200, 120), 0, {}},
        {"partly off the target", {150, 100}, QRectF(-31, -17, 200, 120), 0, {}},
        {"stretched", {280, 170}, QRectF(3.5, 2.25, 274, 164.4), 0, {}},
        {"turned", {120, 200}, QRectF(0, 0, 120, 200), 90, {}},
        {"turned back", {200, 120}, QRectF(0, 0, 200, 120), 180, {}},
        {"clipped to a rectangle", {200, 120}, QRectF(0, 0, 200, 120), 0, QRegion(23, 17, 131, 61)},
        {"clipped to two rectangles", {200, 120}, QRectF(0, 0, 200, 120), 0,
         QRegion(10, 10, 60, 40).united(QRegion(90, 50, 80, 50))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto replayed = [&](QImage::Format Format) {
            QImage image(c.size, Format);
            image.fill(Qt::white);
            QPainter painter(&image);
            if (!c.clip.isEmpty()) painter.setClipRegion(c.clip);
            p.Replay(painter, c.target, c.rotation);
            painter.end();
            return image;
        };
        const QImage straight = replayed(QImage::Format_ARGB32_Premultiplied);
        const QImage painted = replayed(QImage::Format_RGBA8888_Premultiplied);
        QPoint where;
        EXPECT_LE(LargestDifference(straight, painted, &where), 1) << "at pixel " << where.x() << "," << where.y();
        EXPECT_EQ(LargestDifference(straight, replayed(QImage::Format_RGB32)), 0) << "opaque pixels take masks alike";
    }
}

// Masks of large glyphs reach the byte limit long before the count limit:
// the cache starts over there, and what it holds stays within the limit
// (with one mask over at most).
TEST(GlyphMasks, KeptMasksStayWithinTheirBytes) {
    QPainterPath square;
    square.addRect(0, 0, 1, 1);
    TqzGlyphMasks::Memo memo;
    memo.Key.Outline = TqzGlyphMasks::OutlineHash(square);
    size_t made = 0, most = 0;
    // Every size another shape, some 30 KiB of coverage each: 90 MiB made.
    for (int i = 0; i < 3000; ++i) {
        const double side = 150 + (i % 40) + (i / 40) * 0.01;
        const QTransform device(side, 0, 0, side, 10, 10);
        const std::optional<TqzGlyphPlace> place = TqzGlyphMasks::Place(device);
        ASSERT_TRUE(place);
        TqzGlyphMask mask;
        {
            TqzGlyphMasks::Session session;
            mask = session.Find(memo, square, device, *place);
        }
        ASSERT_FALSE(mask.Coverage.isNull());
        made += static_cast<size_t>(mask.Coverage.sizeInBytes());
        most = std::max(most, TqzGlyphMasks::KeptBytes());
    }
    EXPECT_GT(made, TqzGlyphMasks::kMaxMaskBytes + (TqzGlyphMasks::kMaxMaskBytes >> 2));
    EXPECT_LE(most, TqzGlyphMasks::kMaxMaskBytes + (size_t{64} << 10));
}
