// The page drawing API: every shape drawn on a page and rendered by
// pdftoppm matches the same shape painted by QPainter with the same pen and
// brush; what it writes passes the grammar check and the peers; points land
// where the caller means on turned and cropped pages; and the operations'
// corner cases (unpainted shapes, numbers out of range, operation codes,
// arc pieces) write what they should.

#include "../render/MiniPdf.h"
#include "../render/RenderCompare.h"
#include "ContentGrammar.h"
#include "PageDrawFixtures.h"
#include "qzFont.h"

#include <QBuffer>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <functional>
#include <limits>
#include <numbers>

using namespace orivant::test;

namespace {

QColor Q(uint32_t c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

// A pen as the page draws it: butt caps and miter joins are PDF's defaults.
QPen QtPen(const TqzPen& APen) {
    QPen p(Q(APen.Color), APen.Width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    p.setMiterLimit(5);  // Qt counts half widths from the join: PDF's default limit of 10
    return p;
}

constexpr uint32_t kRed = 0x0000FF, kBlue = 0xFF0000, kYellow = 0x00FFFF, kGreen = 0x00A000, kNavy = 0x800000;

struct ShapeCase {
    const char* Name;
    std::function<void(TqzPDPage&)> Draw;
    std::function<void(QPainter&)> Paint;
};

std::vector<TPDPoint> Star() {
    std::vector<TPDPoint> pts;
    for (int i = 0; i < 5; ++i) {
        const double a = std::numbers::pi / 2 + i * 4 * std::numbers::pi / 5;
        pts.push_back({100 + 80 * std::cos(a), 100 - 80 * std::sin(a)});
    }
    return pts;
}

QPolygonF QtPoly(const std::vector<TPDPoint>& APoints) {
    QPolygonF poly;
    for (const TPDPoint& p : APoints) poly << QPointF(p.X, p.Y);
    return poly;
}

std::vector<ShapeCase> ShapeCases() {
    static const TqzPen pen{4, kRed, TqzPenStyle::psSolid};
    static const TqzPen thin{2, kNavy, TqzPenStyle::psSolid};
    static const TqzBrush brush{kYellow, TqzBrushStyle::bsSolid};
    const QRectF box(30, 30, 140, 140);
    return {
        {"line", [](TqzPDPage& p) { p.DrawLine(20, 30, 180, 150, &pen); },
         [](QPainter& q) { q.setPen(QtPen(pen)); q.drawLine(QPointF(20, 30), QPointF(180, 150)); }},
        {"line by colour", [](TqzPDPage& p) { p.DrawLine(20, 170, 180, 40, 3, kBlue); },
         [](QPainter& q) { q.setPen(QPen(Q(kBlue), 3, Qt::SolidLine, Qt::FlatCap)); q.drawLine(QPointF(20, 170), QPointF(180, 40)); }},
        {"rectangle", [](TqzPDPage& p) { p.DrawRectangle(30, 40, 170, 120, &pen, &brush); },
         [](QPainter& q) { q.setPen(QtPen(pen)); q.setBrush(Q(kYellow)); q.drawRect(QRectF(30, 40, 140, 80)); }},
        {"rectangle by colour", [](TqzPDPage& p) { p.DrawRectangle(40, 50, 160, 180, 2, kNavy, kGreen); },
         [](QPainter& q) { q.setPen(QPen(Q(kNavy), 2, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin)); q.setBrush(Q(kGreen)); q.drawRect(QRectF(40, 50, 120, 130)); }},
        {"rounded rectangle", [](TqzPDPage& p) { p.DrawRoundRect(30, 40, 170, 160, 60, 40, &pen, &brush); },
         [](QPainter& q) { q.setPen(QtPen(pen)); q.setBrush(Q(kYellow)); q.drawRoundedRect(QRectF(30, 40, 140, 120), 30, 20); }},
        {"ellipse by colour", [](TqzPDPage& p) { p.DrawEllipse(100, 100, 70, 40, 3, kBlue, kYellow); },
         [](QPainter& q) { q.setPen(QPen(Q(kBlue), 3)); q.setBrush(Q(kYellow)); q.drawEllipse(QPointF(100, 100), 70, 40); }},
        {"ellipse fill only", [](TqzPDPage& p) { p.DrawEllipse(100, 100, 50, 80, 3, clNone, kRed); },
         [](QPainter& q) { q.setPen(Qt::NoPen); q.setBrush(Q(kRed)); q.drawEllipse(QPointF(100, 100), 50, 80); }},
        {"ellipse with pen and brush", [](TqzPDPage& p) { p.DrawEllipse(90, 110, 60, 60, &thin, &brush); },
         [](QPainter& q) { q.setPen(QtPen(thin)); q.setBrush(Q(kYellow)); q.drawEllipse(QPointF(90, 110), 60, 60); }},
        {"arc", [](TqzPDPage& p) { p.DrawArc(30, 30, 170, 170, 170, 100, 100, 30, &pen); },
         [box](QPainter& q) { q.setPen(QtPen(pen)); q.drawArc(box, 0, 90 * 16); }},
        {"arc across zero degrees", [](TqzPDPage& p) { p.DrawArc(30, 30, 170, 170, 100, 170, 170, 100, &pen); },
         [box](QPainter& q) { q.setPen(QtPen(pen)); q.drawArc(box, 270 * 16, 90 * 16); }},
        {"chord", [](TqzPDPage& p) { p.DrawChord(30, 30, 170, 170, 170, 100, 50, 50, &thin, &brush); },
         [box](QPainter& q) { q.setPen(QtPen(thin)); q.setBrush(Q(kYellow)); q.drawChord(box, 0, 135 * 16); }},
        {"pie", [](TqzPDPage& p) { p.DrawPie(30, 30, 170, 170, 170, 100, 100, 170, &thin, &brush); },
         [box](QPainter& q) { q.setPen(QtPen(thin)); q.setBrush(Q(kYellow)); q.drawPie(box, 0, 270 * 16); }},
        {"regular polygon", [](TqzPDPage& p) { p.DrawPolygon(100, 100, 90, 5, 3, kBlue, kGreen); },
         [](QPainter& q) {
             std::vector<TPDPoint> pts;
             const double r = 45 / std::sin(std::numbers::pi / 5);
             for (int i = 0; i < 5; ++i) {
                 const double a = 2 * std::numbers::pi * i / 5 + std::numbers::pi / 2;
                 pts.push_back({100 + r * std::cos(a), 100 - r * std::sin(a)});
             }
             q.setPen(QPen(Q(kBlue), 3, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
             q.setBrush(Q(kGreen));
             q.drawPolygon(QtPoly(pts));
         }},
        {"star polygon even-odd", [](TqzPDPage& p) { const auto s = Star(); p.DrawPolygon(s, 5, &thin, &brush); },
         [](QPainter& q) { q.setPen(QtPen(thin)); q.setBrush(Q(kYellow)); q.drawPolygon(QtPoly(Star()), Qt::OddEvenFill); }},
        {"polyline", [](TqzPDPage& p) {
             const std::vector<TPDPoint> pts{{20, 180}, {60, 20}, {100, 180}, {140, 20}, {180, 180}};
             p.DrawPolyline(&pen, nullptr, pts);
         },
         [](QPainter& q) {
             q.setPen(QtPen(pen));
             q.drawPolyline(QPolygonF({QPointF(20, 180), QPointF(60, 20), QPointF(100, 180), QPointF(140, 20), QPointF(180, 180)}));
         }},
        {"Bezier chain", [](TqzPDPage& p) {
             const std::vector<TPDPoint> pts{{20, 100}, {40, 10}, {80, 10}, {100, 100}, {120, 190}, {160, 190}, {180, 100}};
             p.DrawPolyBezier(pts, &pen);
         },
         [](QPainter& q) {
             QPainterPath path(QPointF(20, 100));
             path.cubicTo(40, 10, 80, 10, 100, 100);
             path.cubicTo(120, 190, 160, 190, 180, 100);
             q.setPen(QtPen(pen));
             q.drawPath(path);
         }},
        {"poly-polygon with a hole", [](TqzPDPage& p) {
             TqzPolyPolygonItem item;
             item.Pen = thin;
             item.Brush = brush;
             item.FillAlternate = true;
             item.FNoPoints = {4, 4};
             item.FPoints = {{20, 20}, {180, 20}, {180, 180}, {20, 180}, {60, 60}, {140, 60}, {140, 140}, {60, 140}};
             p.DrawPolyPolygon(item);
         },
         [](QPainter& q) {
             QPainterPath path;
             path.setFillRule(Qt::OddEvenFill);
             path.addPolygon(QPolygonF({QPointF(20, 20), QPointF(180, 20), QPointF(180, 180), QPointF(20, 180), QPointF(20, 20)}));
             path.addPolygon(QPolygonF({QPointF(60, 60), QPointF(140, 60), QPointF(140, 140), QPointF(60, 140), QPointF(60, 60)}));
             q.setPen(QtPen(thin));
             q.setBrush(Q(kYellow));
             q.drawPath(path);
         }},
        {"poly-polyline closed", [](TqzPDPage& p) {
             TqzPolyShapeItem item;
             TqzPolyShape a;
             a.Pen = std::make_unique<TqzPen>(thin);
             a.Points = {{20, 20}, {90, 20}, {55, 90}};
             TqzPolyShape b;
             b.Pen = std::make_unique<TqzPen>(pen);
             b.Brush = std::make_unique<TqzBrush>(brush);
             b.Points = {{110, 110}, {180, 110}, {145, 180}};
             item.Shapes.push_back(std::move(a));
             item.Shapes.push_back(std::move(b));
             p.DrawPolyPolyline(item, true);
         },
         [](QPainter& q) {
             q.setPen(QtPen(thin));
             q.drawPolygon(QPolygonF({QPointF(20, 20), QPointF(90, 20), QPointF(55, 90)}));
             q.setPen(QtPen(pen));
             q.setBrush(Q(kYellow));
             q.drawPolygon(QPolygonF({QPointF(110, 110), QPointF(180, 110), QPointF(145, 180)}));
         }},
        {"PolyDraw", [](TqzPDPage& p) {
             TqzPolyDrawItem item;
             item.SetPoints(5);
             item.FOperations = {6, 2, 4, 4, 4};
             item.FPoints = {{20, 20}, {180, 20}, {180, 120}, {20, 120}, {20, 180}};
             p.PolyDraw(item);
         },
         [](QPainter& q) {
             QPainterPath path(QPointF(20, 20));
             path.lineTo(180, 20);
             path.cubicTo(180, 120, 20, 120, 20, 180);
             // Drawn with the page's defaults: a black line one point wide.
             q.setPen(QPen(Qt::black, 1, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
             q.drawPath(path);
         }},
    };
}

}  // namespace

// One page per shape, rendered at one pixel per point, against QPainter.
TEST(PDPageDraw, ShapesMatchQPainter) {
    ORIVANT_REQUIRE_TOOL("pdftoppm");
    ORIVANT_REQUIRE_TOOL("qpdf");
    TempDir dir;
    auto doc = BlankDoc(200, 200);
    const auto cases = ShapeCases();
    for (size_t i = 0; i < cases.size(); ++i) {
        if (i > 0) doc->CreatePage(static_cast<int32_t>(i + 1), TqzPDRect(0, 0, 200, 200));  // appended
        TqzPDPage* page = doc->GetPage(static_cast<int32_t>(i + 1));
        ASSERT_NE(page, nullptr);
        cases[i].Draw(*page);
        const std::string layer = LayerBytes(*page);
        const auto faults = CheckContentGrammar(layer);
        EXPECT_TRUE(faults.empty()) << cases[i].Name << ": " << faults.front() << "\n" << layer;
    }
    const auto file = dir / "shapes.pdf";
    SaveFull(*doc, file);
    ExpectPeersAccept(file);
    for (size_t i = 0; i < cases.size(); ++i) {
        const QImage ours = Render72(file, static_cast<int>(i + 1));
        QImage expected(200, 200, QImage::Format_RGB32);
        expected.fill(Qt::white);
        {
            QPainter q(&expected);
            q.setRenderHint(QPainter::Antialiasing);
            cases[i].Paint(q);
        }
        const double psnr = Psnr(ours, expected);
        EXPECT_GE(psnr, 30) << cases[i].Name;
        if (psnr < 30) {
            ours.save(QString::fromStdString("/tmp/x/" + std::to_string(i) + "-ours.png"));
            expected.save(QString::fromStdString("/tmp/x/" + std::to_string(i) + "-exp.png"));
        }
    }
}

// A rectangle drawn at the top-left of the page as shown lands there on
// every rotation, also when the crop box does not start at the origin.
TEST(PDPageDraw, TurnedAndCroppedPagesDrawWhereShown) {
    ORIVANT_REQUIRE_TOOL("pdftoppm");
    TempDir dir;
    for (int rot : {0, 90, 180, 270}) {
        auto doc = BlankDoc(300, 220);
        TqzPDPage* page = doc->GetPage(1);
        page->SetCropBox(20, 30, 220, 180);  // 200 x 150
        page->SetRotate(rot);
        const TqzBrush black{0, TqzBrushStyle::bsSolid};
        page->DrawRectangle(10, 20, 60, 40, nullptr, &black);
        const auto file = dir / ("rot" + std::to_string(rot) + ".pdf");
        SaveFull(*doc, file);
        const QImage img = Render72(file);
        const bool turned = rot == 90 || rot == 270;
        ASSERT_EQ(img.width(), turned ? 150 : 200) << rot;
        ASSERT_EQ(img.height(), turned ? 200 : 150) << rot;
        QImage expected(img.size(), QImage::Format_RGB32);
        expected.fill(Qt::white);
        QPainter(&expected).fillRect(QRectF(10, 20, 50, 20), Qt::black);
        EXPECT_GE(Psnr(img, expected), 30) << rot;
        EXPECT_EQ(qGray(img.pixel(35, 30)), 0) << rot;
    }
}

// The layer's q/Q wrapping keeps the page's own unbalanced state (a matrix
// left in force) away from what is drawn over it, and an underlay goes
// under the page's content.
TEST(PDPageDraw, LayersOverAndUnderTheContent) {
    ORIVANT_REQUIRE_TOOL("pdftoppm");
    TempDir dir;
    writeFile(dir / "in.pdf", onePagePdf("[0 0 200 200]", "<< >>", "2 0 0 2 0 0 cm 0 0 1 rg 0 0 50 50 re f"));
    TqzPDDocument doc;
    doc.LoadDocument(dir / "in.pdf");
    TqzPDPage* page = doc.GetPage(1);
    page->SetRenderMode(TRenderMode::rmOverLay);
    const TqzBrush red{kRed, TqzBrushStyle::bsSolid}, green{kGreen, TqzBrushStyle::bsSolid};
    page->DrawRectangle(150, 0, 200, 50, nullptr, &red);  // top-right corner of the page
    auto streams = page->GetContents();
    ASSERT_EQ(streams.size(), 6u);
    std::vector<std::string> texts;
    for (auto* s : streams) texts.push_back(StreamBytes(s));
    EXPECT_EQ(texts[0], "q\r\n");
    EXPECT_NE(texts[1].find("cm"), std::string::npos);
    EXPECT_EQ(texts[2], "Q\r\n");
    EXPECT_EQ(texts[3], "q\r\n");
    EXPECT_EQ(texts[4], LayerBytes(*page));
    EXPECT_EQ(texts[5], "Q\r\n");
    // A second layer, under everything: only it is current now.
    page->SetRenderMode(TRenderMode::rmUnderLay);
    page->DrawRectangle(0, 0, 200, 200, nullptr, &green);
    streams = page->GetContents();
    ASSERT_EQ(streams.size(), 11u);  // q N2 Q q, the six before, Q
    EXPECT_EQ(StreamBytes(streams[1]), LayerBytes(*page));
    EXPECT_TRUE(CheckContentGrammar(LayerBytes(*page)).empty());
    SaveFull(doc, dir / "out.pdf");
    ExpectPeersAccept(dir / "out.pdf");
    const QImage img = Render72(dir / "out.pdf");
    ASSERT_EQ(img.size(), QSize(200, 200));
    EXPECT_EQ(img.pixel(175, 25), QColor(255, 0, 0).rgb());   // overlay, not scaled by the page's matrix
    EXPECT_EQ(img.pixel(50, 150), QColor(0, 0, 255).rgb());   // the page's own square, over the underlay
    EXPECT_EQ(img.pixel(150, 150), QColor(0, 160, 0).rgb());  // underlay where the page draws nothing
}

// Drawing reaches the file by a full save, by an incremental save, and
// again by a second save after more drawing.
TEST(PDPageDraw, FullAndIncrementalSavesShowTheDrawing) {
    ORIVANT_REQUIRE_TOOL("pdftoppm");
    TempDir dir;
    writeFile(dir / "in.pdf", onePagePdf("[0 0 100 100]", "<< >>", ""));
    for (bool incremental : {false, true}) {
        const auto file = dir / (incremental ? "inc.pdf" : "full.pdf");
        std::filesystem::copy_file(dir / "in.pdf", file);
        TqzPDDocument doc;
        doc.LoadDocument(file);
        const TqzBrush black{0, TqzBrushStyle::bsSolid};
        doc.GetPage(1)->DrawRectangle(0, 0, 50, 50, nullptr, &black);
        TqzPDSaveFlags flags;
        flags.Incremental = incremental;
        flags.Full = !incremental;
        doc.SaveDocument(file, flags);
        doc.GetPage(1)->DrawRectangle(50, 50, 100, 100, nullptr, &black);
        doc.SaveDocument(file, flags);
        ExpectPeersAccept(file);
        const QImage img = Render72(file);
        EXPECT_EQ(qGray(img.pixel(25, 25)), 0) << incremental;
        EXPECT_EQ(qGray(img.pixel(75, 75)), 0) << incremental;
        EXPECT_EQ(qGray(img.pixel(75, 25)), 255) << incremental;
        if (incremental) {
            EXPECT_EQ(readFile(file).rfind(readFile(dir / "in.pdf"), 0), 0u);  // appended to
        }
    }
}

// y below the page stays below it: a shape there is off the page, not
// mirrored into it.
TEST(PDPageDraw, PointsBelowThePageStayOffIt) {
    ORIVANT_REQUIRE_TOOL("pdftoppm");
    TempDir dir;
    auto doc = BlankDoc(100, 100);
    TqzPDPage* page = doc->GetPage(1);
    EXPECT_EQ(page->ConvertYToPDF(130), -30);
    const TqzBrush black{0, TqzBrushStyle::bsSolid};
    page->DrawRectangle(10, 120, 90, 180, nullptr, &black);
    SaveFull(*doc, dir / "o.pdf");
    const QImage img = Render72(dir / "o.pdf");
    for (int y = 0; y < img.height(); y += 5)
        for (int x = 0; x < img.width(); x += 5) ASSERT_EQ(qGray(img.pixel(x, y)), 255) << x << "," << y;
}

TEST(PDPageDraw, ConversionFollowsTheShownHeight) {
    auto doc = BlankDoc(595, 842);
    TqzPDPage* page = doc->GetPage(1);
    page->SetRenderMode(TRenderMode::rmOverLay);
    page->MoveTo(10, 20);
    page->EndPath();
    EXPECT_EQ(LayerBytes(*page), "\r\n10 822 m\r\nn\r\n");
    // A clip rectangle converts as a whole, into a new value.
    const TqzPDRect clip(10, 100, 200, 150);
    const TqzPDRect pdf = page->ConvertRectToPDF(clip);
    EXPECT_EQ(std::vector<double>({pdf.GetLeft(), pdf.GetTop(), pdf.GetRight(), pdf.GetBottom()}),
              std::vector<double>({10, 692, 200, 742}));
    EXPECT_EQ(clip.GetTop(), 100);
    EXPECT_EQ(clip.GetBottom(), 150);
    // Turned a quarter, the page shows 842 wide and 595 high.
    page->SetRotate(90);
    EXPECT_EQ(page->ConvertYToPDF(20), 575);
}

// What the shape operations write when nothing is to be painted, or when a
// number cannot be written: never a path left open or a half operator.
TEST(PDPageDraw, UnpaintedAndFailedShapesLeaveWellFormedContent) {
    auto doc = BlankDoc(200, 200);
    TqzPDPage* page = doc->GetPage(1);
    const TqzPen clear{1, 0, TqzPenStyle::psClear};
    const TqzBrush none{0, TqzBrushStyle::bsClear};
    page->DrawLine(0, 0, 10, 10, &clear);
    page->DrawRectangle(0, 0, 10, 10, nullptr, &none);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_THROW(page->DrawLine(0, nan, 10, 10, 1, 0), EPDContentValue);
    EXPECT_THROW(page->DrawRectangle(0, 0, 1e300, 10, 1, 0, 0), EPDContentValue);
    // Valid arguments whose curve points run past the writable range fail
    // half way; the path is still ended.
    EXPECT_THROW(page->DrawEllipse(9e8, 100, 5e8, 50, 1, 0, clNone), EPDContentValue);
    const std::vector<TPDPoint> pts{{0, 0}, {10, 10}};
    EXPECT_THROW(page->DrawPolygon(100, 100, 10, 2, 1, 0, clNone), EPDContentValue);
    // More sides than points: the points there are.
    page->DrawPolygon(pts, 40, 1.0, 0, clNone);
    const std::string layer = LayerBytes(*page);
    const auto faults = CheckContentGrammar(layer);
    EXPECT_TRUE(faults.empty()) << faults.front() << "\n" << layer;
    EXPECT_EQ(layer.find("nan"), std::string::npos);
    const auto ops = ContentOperators(layer);
    EXPECT_EQ(std::count(ops.begin(), ops.end(), "n"), 3);  // the clear line, the clear rectangle, the failed ellipse
    EXPECT_FALSE(page->GetCurrentCS()->InPath());
}

TEST(PDPageDraw, OperationsWriteTheirPieces) {
    auto count = [](const std::string& layer, const char* op) {
        const auto ops = ContentOperators(layer);
        return std::count(ops.begin(), ops.end(), op);
    };
    const TqzPen pen{1, 0, TqzPenStyle::psSolid};
    {
        // Start and end in one direction: the whole ellipse in four quarters.
        auto doc = BlankDoc(200, 200);
        doc->GetPage(1)->DrawArc(0, 0, 100, 100, 100, 50, 90, 50, &pen);
        EXPECT_EQ(count(LayerBytes(*doc->GetPage(1)), "c"), 4);
    }
    {
        // 0 to 135 degrees: a quarter and an eighth.
        auto doc = BlankDoc(200, 200);
        doc->GetPage(1)->DrawArc(0, 0, 100, 100, 100, 50, 0, 0, &pen);
        EXPECT_EQ(count(LayerBytes(*doc->GetPage(1)), "c"), 2);
    }
    {
        // Five points: one curve, the fifth point unused.
        auto doc = BlankDoc(200, 200);
        const std::vector<TPDPoint> pts{{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}};
        doc->GetPage(1)->DrawPolyBezier(pts, &pen);
        EXPECT_EQ(ContentOperators(LayerBytes(*doc->GetPage(1))),
                  (std::vector<std::string>{"w", "RG", "d", "m", "c", "S"}));
    }
    {
        // Codes 6 2 4 4 4: move, line, one curve, stroke; a Bézier short
        // of points and a line before any move are still well formed.
        auto doc = BlankDoc(200, 200);
        TqzPolyDrawItem item;
        item.FOperations = {6, 2, 4, 4, 4};
        item.FPoints = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}};
        doc->GetPage(1)->PolyDraw(item);
        item.FOperations = {2, 4, 4};
        item.FPoints = {{0, 0}, {1, 1}, {2, 2}};
        doc->GetPage(1)->PolyDraw(item);
        const std::string layer = LayerBytes(*doc->GetPage(1));
        EXPECT_EQ(ContentOperators(layer), (std::vector<std::string>{"m", "l", "c", "S", "m", "S"}));
        EXPECT_TRUE(CheckContentGrammar(layer).empty());
    }
    {
        // Four sides of 10: the first vertex 7.0711 above the centre.
        auto doc = BlankDoc(200, 200);
        doc->GetPage(1)->DrawPolygon(100, 100, 10, 4, 1, 0, clNone);
        EXPECT_NE(LayerBytes(*doc->GetPage(1)).find("\r\n100 107.071067811865 m\r\n"), std::string::npos)
            << LayerBytes(*doc->GetPage(1));
    }
    {
        // Colour shapes set their state before the path.
        auto doc = BlankDoc(200, 200);
        doc->GetPage(1)->DrawEllipse(50, 50, 20, 10, 2, clNone, kRed);
        EXPECT_EQ(ContentOperators(LayerBytes(*doc->GetPage(1))),
                  (std::vector<std::string>{"gs", "w", "rg", "m", "c", "c", "c", "c", "f*"}));
    }
}

// Opacity goes through an extended graphics state the renderers honour:
// half-transparent red over white shows pink, opaque red stays red.
TEST(PDPageDraw, OpacityReachesTheRendering) {
    ORIVANT_REQUIRE_TOOL("pdftoppm");
    TempDir dir;
    auto doc = BlankDoc(100, 100);
    TqzPDPage* page = doc->GetPage(1);
    const TqzBrush red{kRed, TqzBrushStyle::bsSolid};
    page->DrawRectangle(0, 0, 50, 100, nullptr, &red, 100, 50);
    page->DrawRectangle(50, 0, 100, 100, nullptr, &red, 100, 100);
    SaveFull(*doc, dir / "a.pdf");
    ExpectPeersAccept(dir / "a.pdf");
    const QImage img = Render72(dir / "a.pdf");
    const QColor half = img.pixelColor(25, 50), full = img.pixelColor(75, 50);
    EXPECT_EQ(half.red(), 255);
    EXPECT_NEAR(half.green(), 128, 2);
    EXPECT_NEAR(half.blue(), 128, 2);
    EXPECT_EQ(full, QColor(255, 0, 0));
}

// Text and pictures through the page take top-down coordinates like the
// shapes: a red line of text near the top and a blue picture near the
// bottom land there, the text in the font's colour, and the layer stays
// well formed.
TEST(PDPageDraw, TextAndPicturesStandWhereTheTopDownCoordinatesSay) {
    ORIVANT_REQUIRE_TOOL("pdftoppm");
    ORIVANT_REQUIRE_TOOL("pdftotext");
    TempDir dir;
    auto doc = BlankDoc(300, 200);
    TqzPDPage* page = doc->GetPage(1);
    const uint32_t red = 0x0000FF;  // low byte red, as colour values hold it
    page->UniCodeTextOut(u"Hello", TqzFont("DejaVu Sans", 20, 0, red), 20, 10, TqzWritingMode::wmHorizontal, 0);
    page->TextOut(u"plain", TqzFont("Helvetica", 12, 0, 0), 200, 10, TqzWritingMode::wmHorizontal, 0);
    QImage blue(8, 4, QImage::Format_RGB32);
    blue.fill(QColor(0, 0, 255));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(blue.save(&buffer, "PNG"));
    page->InsertImage(100, 150, {reinterpret_cast<const uint8_t*>(png.data()), size_t(png.size())}, ofBMP, false, 40,
                      20, 0, TqzImageOutFormat::iofBMP);
    EXPECT_EQ(CheckContentGrammar(LayerBytes(*page)), std::vector<std::string>{});
    SaveFull(*doc, dir / "o.pdf");
    ExpectPeersAccept(dir / "o.pdf");

    const CommandResult text = run({"pdftotext", "-raw", (dir / "o.pdf").string(), "-"});
    EXPECT_NE(text.out.find("Hello"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("plain"), std::string::npos) << text.out;
    const QImage img = Render72(dir / "o.pdf");
    int redTop = 0, redBottom = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < 150; ++x) {
            const QRgb c = img.pixel(x, y);
            if (qRed(c) > 200 && qGreen(c) < 80 && qBlue(c) < 80) (y < 50 ? redTop : redBottom)++;
        }
    EXPECT_GT(redTop, 20) << "the red text in the top band";
    EXPECT_EQ(redBottom, 0);
    // The picture's top-left corner at (100, 150) from the top, 40 x 20.
    EXPECT_EQ(img.pixel(120, 160), qRgb(0, 0, 255));
    EXPECT_EQ(img.pixel(120, 40), qRgb(255, 255, 255));
    EXPECT_EQ(img.pixel(95, 160), qRgb(255, 255, 255));
}

// A poly-polygon item sized by its counts: one count per polygon, room for
// all their points; a point read outside them is the origin. Drawn, the
// sized item gives the same picture as one filled by hand.
TEST(PDPageDraw, PolyPolygonItemSizesItsArrays) {
    const struct {
        int32_t NoPoly;
        std::vector<int32_t> Counts;  // set after SetNoPoints, as far as they go
        size_t Points;
    } cases[] = {{0, {}, 0}, {2, {4, 3}, 7}, {3, {5, -2, 1}, 6}, {-1, {}, 0}, {1, {}, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.NoPoly);
        TqzPolyPolygonItem item;
        item.NoPoly = c.NoPoly;
        item.SetNoPoints();
        ASSERT_EQ(item.FNoPoints.size(), static_cast<size_t>(std::max(c.NoPoly, 0)));
        for (size_t i = 0; i < c.Counts.size() && i < item.FNoPoints.size(); ++i) item.FNoPoints[i] = c.Counts[i];
        item.SetPoints();
        EXPECT_EQ(item.FPoints.size(), c.Points);
        for (size_t i = 0; i < item.FPoints.size(); ++i) item.FPoints[i] = {double(i) + 1, double(i) + 2};
        for (int32_t i : {-1, 0, static_cast<int32_t>(c.Points) - 1, static_cast<int32_t>(c.Points)}) {
            const TPDPoint p = item.GetPoints(i);
            const bool inside = i >= 0 && static_cast<size_t>(i) < c.Points;
            EXPECT_EQ(p.X, inside ? i + 1 : 0) << i;
            EXPECT_EQ(p.Y, inside ? i + 2 : 0) << i;
        }
    }
    TqzPolyPolygonItem sized, byHand;
    sized.NoPoly = 2;
    sized.SetNoPoints();
    sized.FNoPoints = {3, 3};
    sized.SetPoints();
    const std::vector<TPDPoint> points = {{10, 10}, {90, 10}, {50, 90}, {110, 10}, {190, 10}, {150, 90}};
    std::copy(points.begin(), points.end(), sized.FPoints.begin());
    byHand.FNoPoints = {3, 3};
    byHand.FPoints = points;
    auto a = BlankDoc(200, 100), b = BlankDoc(200, 100);
    a->GetPage(1)->DrawPolyPolygon(sized);
    b->GetPage(1)->DrawPolyPolygon(byHand);
    EXPECT_EQ(LayerBytes(*a->GetPage(1)), LayerBytes(*b->GetPage(1)));
    EXPECT_NE(LayerBytes(*a->GetPage(1)).find(" l"), std::string::npos);
}
