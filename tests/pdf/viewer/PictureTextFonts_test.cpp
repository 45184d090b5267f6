// Replaying glyphs as text: on a device that keeps text, filled glyphs with
// a font glyph go out as glyph runs (one per stretch of glyphs sharing a
// font and a matrix up to its translation), the rest as paths; devices of
// pixels (the screen, the page cache's images) get exactly what they got
// without fonts. (Among the viewer's tests: fonts need a GUI application.)

#include "PagePicture.h"
#include "PictureFontBuilder.h"
#include "PictureTextFonts.h"

#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QTextItem>
#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace {

// A device without pixels that counts what it is asked to draw.
class CountingEngine : public QPaintEngine {
public:
    CountingEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override {}
    void drawPath(const QPainterPath&) override { ++paths; }
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override { ++paths; }
    void drawTextItem(const QPointF&, const QTextItem&) override { ++runs; }
    Type type() const override { return QPaintEngine::User; }
    int paths = 0, runs = 0;
};

class CountingDevice : public QPaintDevice {
public:
    QPaintEngine* paintEngine() const override { return &engine; }
    int metric(PaintDeviceMetric m) const override {
        switch (m) {
        case PdmWidth: case PdmHeight: return 400;
        case PdmDpiX: case PdmDpiY: case PdmPhysicalDpiX: case PdmPhysicalDpiY: return 72;
        case PdmDepth: return 32;
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return static_cast<int>(devicePixelRatioFScale());
        default: return 0;
        }
    }
    mutable CountingEngine engine;
};

QPainterPath Winding(QPainterPath P) {
    P.setFillRule(Qt::WindingFill);
    return P;
}

// Font glyphs for the outlines a test names, from one font made of them.
class Fonts : public TqzPictureTextFonts {
public:
    explicit Fonts(const std::map<uint32_t, QPainterPath>& AOutlines) {
        TqzPictureFontBuilder builder;
        std::map<uint32_t, std::pair<uint32_t, double>> ids;
        for (const auto& [outline, path] : AOutlines) {
            const auto g = TqzPictureFontBuilder::MakeGlyph(path);
            if (g) ids[outline] = {builder.Add(*g), g->Scale};
        }
        const std::string data = builder.Build("ReplayTest");
        FFont = QRawFont(QByteArray(data.data(), static_cast<qsizetype>(data.size())), 256);
        for (const auto& [outline, id] : ids) FGlyphs[outline] = {&FFont, id.first, id.second};
    }
    const TqzTextGlyph* Find(uint32_t Outline) const override {
        auto it = FGlyphs.find(Outline);
        return it == FGlyphs.end() ? nullptr : &it->second;
    }
    bool Valid() const { return FFont.isValid(); }

private:
    QRawFont FFont;
    std::map<uint32_t, TqzTextGlyph> FGlyphs;
};

struct Page {
    TqzPagePicture picture{400, 400, 72, 72};
    std::map<uint32_t, QPainterPath> outlines;
};

Page MakePage() {
    Page p;
    QPainterPath triangle;
    triangle.moveTo(0, 0);
    triangle.lineTo(0.8, 0);
    triangle.cubicTo(0.8, 0.5, 0.5, 0.8, 0, 0.8);
    triangle.closeSubpath();
    QPainterPath square;
    square.addRect(0.1, 0, 0.6, 0.7);
    const uint32_t a = p.picture.AddOutline(1, 1, Winding(triangle));
    const uint32_t b = p.picture.AddOutline(1, 2, Winding(square));
    const uint32_t oddEven = p.picture.AddOutline(1, 3, square);  // even-odd: no font glyph
    p.outlines = {{a, Winding(triangle)}, {b, Winding(square)}, {oddEven, square}};
    const QTransform upright(30, 0, 0, -30, 0, 0);
    const QTransform turned = QTransform(30, 0, 0, -30, 0, 0) * QTransform().rotate(30);
    const auto at = [](QTransform m, double x, double y) { return m * QTransform::fromTranslate(x, y); };
    // One line of three upright glyphs (one run), a turned pair (another),
    // a glyph without a font glyph and one too small to write (paths).
    p.picture.DrawGlyphs({{a, at(upright, 20, 60)}, {b, at(upright, 60, 60)}, {a, at(upright, 100, 60)},
                          {a, at(turned, 40, 200)}, {b, at(turned, 80, 220)},
                          {oddEven, at(upright, 200, 60)},
                          {b, QTransform(1e-9, 0, 0, -1e-9, 250, 60)}},
                         TqzGlyphPaint::Fill, qRgb(0, 0, 0), {});
    // Stroked glyphs stay outlines: text cannot be stroked.
    TqzPicturePen pen;
    pen.Width = 1;
    p.picture.DrawGlyphs({{a, at(upright, 20, 300)}}, TqzGlyphPaint::Stroke, qRgb(0, 0, 0), pen);
    return p;
}

TEST(PictureTextFonts, FilledGlyphsGoAsRunsOfOneMatrixTheRestAsPaths) {
    Page page = MakePage();
    const Fonts fonts(page.outlines);
    ASSERT_TRUE(fonts.Valid());
    CountingDevice device;
    {
        QPainter painter(&device);
        page.picture.Replay(painter, QRectF(0, 0, 400, 400), 0, &fonts);
    }
    EXPECT_EQ(device.engine.runs, 2) << "three upright glyphs in one run, the turned pair in another";
    // The even-odd glyph, the tiny glyph and the stroke; no glyph both ways.
    EXPECT_EQ(device.engine.paths, 3);

    CountingDevice plain;
    {
        QPainter painter(&plain);
        page.picture.Replay(painter, QRectF(0, 0, 400, 400));
    }
    EXPECT_EQ(plain.engine.runs, 0) << "without fonts every glyph is a path";
    EXPECT_EQ(plain.engine.paths, 8);
}

TEST(PictureTextFonts, PixelDevicesGetWhatTheyGotWithoutFonts) {
    Page page = MakePage();
    const Fonts fonts(page.outlines);
    QImage with(400, 400, QImage::Format_RGB32), without(400, 400, QImage::Format_RGB32);
    with.fill(Qt::white);
    without.fill(Qt::white);
    {
        QPainter painter(&with);
        page.picture.Replay(painter, QRectF(0, 0, 400, 400), 0, &fonts);
    }
    {
        QPainter painter(&without);
        page.picture.Replay(painter, QRectF(0, 0, 400, 400));
    }
    EXPECT_TRUE(with == without);
}

}  // namespace
