// The image device: small pages rendered through the interpreter into a page
// picture and replayed, compared with pdftoppm; the picture's frame for
// rotated pages; strokes, dashes, miters and clips; glyph outlines stored once.

#include "GlyphOutliner.h"
#include "MiniPdf.h"
#include "OpenDocument.h"
#include "PagePictureFile.h"
#include "PDImageDev.h"
#include "PDState.h"
#include "TestSupport.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <cmath>

using namespace orivant::test;

namespace {

const QRgb kWhite = qRgb(255, 255, 255);

// The page rendered at dpi through the image device, the picture file read
// back and replayed over white.
QImage RenderOurs(const TempDir& dir, const std::string& name, const std::string& pdf, int dpi = 96,
                  std::unique_ptr<TqzPagePicture>* keep = nullptr) {
    writeFile(dir / (name + ".pdf"), pdf);
    auto doc = OpenDocument(dir / (name + ".pdf"));
    std::string bytes;
    TqzPDImageDevice device(&bytes);
    RenderPage(*doc, 1, device, dpi);
    std::optional<TqzPagePicture> picture = TqzPagePictureFile::Read(bytes);
    if (!picture) return {};
    QImage image(picture->GetWidth(), picture->GetHeight(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    picture->Replay(painter, QRectF(0, 0, image.width(), image.height()));
    if (keep) *keep = device.TakePicture();
    return image;
}

QImage RenderPeer(const TempDir& dir, const std::string& name, int dpi = 96) {
    auto r = run({"pdftoppm", "-r", std::to_string(dpi), "-cropbox", "-singlefile", (dir / (name + ".pdf")).string(),
                  (dir / (name + "-peer")).string()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return QImage(QString::fromStdString((dir / (name + "-peer.ppm")).string()));
}

// Luma PSNR of two images of the same size.
double Psnr(const QImage& A, const QImage& B) {
    if (A.size() != B.size()) return 0;
    double se = 0;
    for (int y = 0; y < A.height(); ++y)
        for (int x = 0; x < A.width(); ++x) {
            const double d = qGray(A.pixel(x, y)) - qGray(B.pixel(x, y));
            se += d * d;
        }
    const double mse = se / (double(A.width()) * A.height());
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

std::string Circle(double Cx, double Cy, double R) {
    const double k = 0.5523 * R;
    auto n = [](double v) { return std::to_string(v); };
    return n(Cx + R) + " " + n(Cy) + " m " + n(Cx + R) + " " + n(Cy + k) + " " + n(Cx + k) + " " + n(Cy + R) + " " +
           n(Cx) + " " + n(Cy + R) + " c " + n(Cx - k) + " " + n(Cy + R) + " " + n(Cx - R) + " " + n(Cy + k) + " " +
           n(Cx - R) + " " + n(Cy) + " c " + n(Cx - R) + " " + n(Cy - k) + " " + n(Cx - k) + " " + n(Cy - R) + " " +
           n(Cx) + " " + n(Cy - R) + " c " + n(Cx + k) + " " + n(Cy - R) + " " + n(Cx + R) + " " + n(Cy - k) + " " +
           n(Cx + R) + " " + n(Cy) + " c h ";
}

TEST(PDImageDevice, VectorPagesMatchPdftoppm) {
    ORIVANT_REQUIRE_TOOL("pdftoppm");
    TempDir dir;
    struct Case {
        const char* name;
        std::string content;
    } cases[] = {
        {"circles", "1 0 0 RG 6 w " + Circle(60, 60, 40) + Circle(140, 140, 30) + "S"},
        {"dash", "0 0 1 RG 4 w [12 6] 3 d 10 100 m 190 100 l S 1 w [4] 0 d 10 50 m 190 50 l S"},
        {"miter", "0 g 0 0 0 RG 12 w 0 j 10 M 20 20 m 60 180 l 100 20 l S 4 M 110 20 m 150 180 l 190 20 l S"},
        {"joins", "0 0 0 RG 14 w 1 j 1 J 20 150 m 100 190 l 180 150 l S 2 j 2 J 20 60 m 100 100 l 180 60 l S"},
        {"clip", "20 20 120 120 re W n 60 60 120 120 re W n 0 0 1 rg 0 0 200 200 re f"},
        {"evenodd", "0 0.5 0 rg 20 20 160 160 re 60 60 80 80 re f* 1 0 0 rg 90 90 m 110 90 l 110 110 l 90 110 l h "
                    "80 80 m 120 80 l 120 120 l 80 120 l h f"},
        {"state", "q 0.5 0 0 0.5 100 100 cm 1 0 0 rg 0 0 100 100 re f Q 0 0 1 rg 0 0 50 50 re f "
                  "q 10 10 50 50 re W n Q 0 1 0 rg 150 0 50 50 re f"},
        {"thin", "0 0 0 RG 0 w 10 10 m 190 30 l S 0.1 w 10 40 m 190 60 l S"},
    };
    for (const Case& c : cases) {
        const QImage ours = RenderOurs(dir, c.name, onePagePdf("[0 0 200 200]", "<< >>", c.content));
        const QImage peer = RenderPeer(dir, c.name);
        ASSERT_EQ(ours.size(), peer.size()) << c.name;
        EXPECT_GE(Psnr(ours, peer), 25) << c.name;
    }
}

TEST(PDImageDevice, DashesMiterAndClipLandWhereThePeerPutsThem) {
    ORIVANT_REQUIRE_TOOL("pdftoppm");
    TempDir dir;
    // At 72 dpi one unit is one pixel. Dash [12 6] on a 4-wide line: the
    // pattern is in user units, not in pen widths.
    const QImage dash = RenderOurs(dir, "d", onePagePdf("[0 0 200 40]", "<< >>", "4 w [12 6] 0 d 0 20 m 200 20 l S"), 72);
    for (int x : {3, 9, 21, 27, 39}) EXPECT_NE(dash.pixel(x, 20), kWhite) << x;
    for (int x : {14, 15, 32, 33}) EXPECT_EQ(dash.pixel(x, 20), kWhite) << x;
    // A sharp corner: mitered under limit 10, cut off under limit 1.
    for (double limit : {10.0, 1.0}) {
        const std::string content = "10 w 0 j " + std::to_string(limit) + " M 50 10 m 100 190 l 150 10 l S";
        const QImage miter = RenderOurs(dir, "m", onePagePdf("[0 0 200 200]", "<< >>", content), 72);
        const QImage peer = RenderPeer(dir, "m", 72);
        // Just above the apex (y up 190 is row 10): only the miter reaches it.
        EXPECT_EQ(miter.pixel(100, 3) != kWhite, limit == 10.0) << limit;
        EXPECT_EQ(peer.pixel(100, 3) != kWhite, limit == 10.0) << limit;
    }
    // Two clips intersect.
    const QImage clip = RenderOurs(
        dir, "c", onePagePdf("[0 0 200 200]", "<< >>", "0 0 100 200 re W n 0 0 200 100 re W n 0 g 0 0 200 200 re f"), 72);
    EXPECT_NE(clip.pixel(50, 150), kWhite);
    EXPECT_EQ(clip.pixel(150, 150), kWhite);
    EXPECT_EQ(clip.pixel(50, 50), kWhite);
}

// A JBIG2 stencil mask whose one generic region is coded by 200 bytes, far
// fewer than its 2048 x 2048 pixels need: past its data the decoder runs on
// made-up bits, and pdftoppm draws the whole region so, a noise of about
// half black. Drawn at 100 x 100 pixels, every band of rows has the grey
// pdftoppm gives it (the page was white below the first rows).
TEST(PDImageDevice, AJbig2MaskShortOfDataIsDrawnWhole) {
    ORIVANT_REQUIRE_TOOL("pdftoppm");
    TempDir dir;
    constexpr uint32_t side = 2048;
    auto be32 = [](std::string& s, uint32_t v) {
        for (int i = 3; i >= 0; --i) s.push_back(char((v >> (8 * i)) & 0xFF));
    };
    auto segment = [&](uint32_t number, int type, const std::string& body) {
        std::string s;
        be32(s, number);
        s += char(type);
        s += '\0';  // no referred-to segments
        s += '\1';  // page 1
        be32(s, uint32_t(body.size()));
        return s + body;
    };
    std::string page, region;
    for (uint32_t v : {side, side, 0u, 0u}) be32(page, v);
    page += std::string(3, '\0');  // flags, no striping
    for (uint32_t v : {side, side, 0u, 0u}) be32(region, v);
    region += std::string("\0\0\x03\xFF\xFD\xFF\x02\xFE\xFE\xFE", 10);  // operator, template 0, nominal AT
    uint32_t state = 11;
    for (int i = 0; i < 200; ++i) {
        state = (state * 1103515245u + 12345u) & 0x7FFFFFFFu;
        region += char(state >> 16 & 0xFF);
    }
    const std::string data = segment(0, 48, page) + segment(1, 38, region);
    const std::string image = "<< /Type /XObject /Subtype /Image /Width 2048 /Height 2048 /BitsPerComponent 1 "
                              "/ImageMask true /Filter /JBIG2Decode /Length " +
                              std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
    const QImage ours = RenderOurs(
        dir, "jbig2", onePagePdf("[0 0 100 100]", "<< /XObject << /I 5 0 R >> >>", "q 100 0 0 100 0 0 cm /I Do Q", "", {image}),
        72);
    const QImage peer = RenderPeer(dir, "jbig2", 72);
    ASSERT_EQ(ours.size(), QSize(100, 100));
    ASSERT_EQ(peer.size(), ours.size());
    auto bandMean = [](const QImage& AImage, int ATop) {
        double sum = 0;
        for (int y = ATop; y < ATop + 10; ++y)
            for (int x = 0; x < AImage.width(); ++x) sum += qGray(AImage.pixel(x, y));
        return sum / (10.0 * AImage.width());
    };
    for (int top = 0; top < 100; top += 10) {
        EXPECT_LT(bandMean(peer, top), 192) << "pdftoppm draws the noise in rows " << top << " on";
        EXPECT_NEAR(bandMean(ours, top), bandMean(peer, top), 12) << "rows " << top << " on";
    }
}

TEST(PDImageDevice, ClosedShapesHaveNoCapStub) {
    // A closed shape is joined all round: its caps never show, so square
    // and butt caps draw the same pixels.
    TempDir dir;
    const std::string shapes = "20 w " + Circle(100, 100, 50) + "20 20 m 60 20 l 40 40 l h ";
    const QImage butt = RenderOurs(dir, "b", onePagePdf("[0 0 200 200]", "<< >>", "0 J " + shapes + "S"), 72);
    const QImage square = RenderOurs(dir, "s", onePagePdf("[0 0 200 200]", "<< >>", "2 J " + shapes + "S"), 72);
    ASSERT_FALSE(butt.isNull());
    EXPECT_EQ(butt, square);
}

TEST(PDImageDevice, PictureFrameFollowsPageSizeAndRotation) {
    TempDir dir;
    std::unique_ptr<TqzPagePicture> picture;
    // A page that draws nothing but is there: only the white background.
    RenderOurs(dir, "e", onePagePdf("[0 0 144 72]", "<< >>", " "), 96, &picture);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->GetWidth(), 192);
    EXPECT_EQ(picture->GetHeight(), 96);
    int fills = 0;
    for (const TqzPictureItem& item : picture->GetItems()) fills += item.Op == TqzPictureOp::FillPath;
    EXPECT_EQ(fills, 1);
    const QImage rotated = RenderOurs(dir, "r", onePagePdf("[0 0 144 72]", "<< >>", "0 g 0 0 72 72 re f", "/Rotate 90"),
                                      96, &picture);
    EXPECT_EQ(picture->GetWidth(), 96);
    EXPECT_EQ(picture->GetHeight(), 192);
    ORIVANT_REQUIRE_TOOL("pdftoppm");
    EXPECT_GE(Psnr(rotated, RenderPeer(dir, "r")), 30);
}

// Outlines of a triangle per code, counting how often it is asked for one.
class TriangleOutliner : public TqzGlyphOutliner {
public:
    bool Identify(TqzPDState&, uint32_t Code, std::string_view, uint64_t& FontKey, uint32_t& Glyph) override {
        FontKey = 99;
        Glyph = Code;
        return Code != 0;
    }
    QPainterPath Outline(uint64_t, uint32_t) override {
        ++asked;
        QPainterPath p;
        p.moveTo(0, 0);
        p.lineTo(1, 0);
        p.lineTo(0.5, 1);
        p.closeSubpath();
        return p;
    }
    int asked = 0;
};

TEST(PDImageDevice, GlyphOutlinesAreStoredOnceAndPaintByRenderMode) {
    const double box[] = {0, 0, 100, 100};
    TriangleOutliner outliner;
    TqzPDImageDevice device(nullptr);
    device.SetGlyphOutliner(&outliner);
    TqzPDState state(72, 72, 0, box);
    state.SetFontSize(20);
    device.StartPage(1, state);
    device.DrawChar(state, 10, 10, 20, 0, 65, "A");
    device.DrawChar(state, 40, 10, 20, 0, 65, "A");
    device.DrawChar(state, 70, 10, 20, 0, 0, "");  // nothing to draw
    for (double mode : {3.0, 7.0}) {
        state.SetRender(mode);
        device.DrawChar(state, 10, 60, 20, 0, 65, "A");
    }
    state.SetRender(5);  // strokes like 1
    state.SetFontSize(0);  // drawn at 8
    device.DrawChar(state, 10, 60, 20, 0, 66, "B");
    device.EndPage();
    std::unique_ptr<TqzPagePicture> picture = device.TakePicture();
    ASSERT_TRUE(picture);
    EXPECT_EQ(outliner.asked, 2);
    EXPECT_EQ(picture->GetOutlines().size(), 2u);
    int runs = 0;
    size_t glyphs = 0;
    for (const TqzPictureItem& item : picture->GetItems())
        if (item.Op == TqzPictureOp::GlyphRun) {
            ++runs;
            glyphs += item.Glyphs.size();
            if (item.Glyphs[0].Outline == 1) {
                EXPECT_EQ(item.Paint, TqzGlyphPaint::Stroke);
                EXPECT_DOUBLE_EQ(item.Glyphs[0].Matrix.m11(), 8);
            }
        }
    EXPECT_EQ(glyphs, 3u);
    EXPECT_EQ(runs, 2) << "the two filled glyphs in a row share one run";
    QImage image(100, 100, QImage::Format_RGB32);
    QPainter painter(&image);
    picture->Replay(painter, QRectF(0, 0, 100, 100));
    painter.end();
    EXPECT_EQ(image.pixel(20, 85), qRgb(0, 0, 0)) << "inside the first glyph (y up)";
    EXPECT_EQ(image.pixel(20, 35), kWhite) << "modes 3 and 7 draw nothing";
}

TEST(PDImageDevice, UnbalancedStatesAndPatternColoursAreHarmless) {
    TempDir dir;
    std::unique_ptr<TqzPagePicture> picture;
    const QImage image = RenderOurs(
        dir, "u",
        onePagePdf("[0 0 100 100]", "<< >>", "Q Q q q 10 10 50 50 re W n /Pattern cs /P0 scn 0 0 100 100 re f 0 g 20 20 10 10 re f"),
        72, &picture);
    ASSERT_TRUE(picture);
    int depth = 0;
    for (const TqzPictureItem& item : picture->GetItems()) {
        if (item.Op == TqzPictureOp::Save) ++depth;
        if (item.Op == TqzPictureOp::Restore) --depth;
        EXPECT_GE(depth, 0);
    }
    EXPECT_EQ(depth, 0) << "saves left open are closed at the end of the page";
    EXPECT_NE(image.pixel(25, 75), kWhite);
    EXPECT_EQ(image.pixel(55, 45), kWhite) << "an unknown pattern paints nothing";
}

}  // namespace
