// Numbers past what a float keeps (a coordinate or a line width of 1e39)
// cost the operation that holds them, never the page: the picture records
// everything else, its file reads back, and the page looks as pdftoppm
// draws it.

#include "MiniPdf.h"
#include "PagePicture.h"
#include "PagePictureFile.h"
#include "RenderCompare.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <limits>

using namespace orivant::test;

namespace {

// 1e39 as a PDF writes it: a real with no exponent.
const std::string kHuge = "1" + std::string(39, '0') + ".0";

}  // namespace

TEST(PagePictureNumbers, RecordingRefusesWhatNoFloatKeeps) {
    const double huge = 1e39, inf = std::numeric_limits<double>::infinity();
    TqzPagePicture p(100, 100, 72, 72);
    QPainterPath good;
    good.addRect(10, 10, 20, 20);
    struct Case {
        const char* what;
        double x, width, scale;
    };
    const Case cases[] = {
        {"path coordinate 1e39", huge, 1, 1},
        {"path coordinate -1e39", -huge, 1, 1},
        {"line width 1e39", 50, huge, 1},
        {"line width infinite", 50, inf, 1},
        {"transform 1e39", 50, 1, huge},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TqzPagePicture pic(100, 100, 72, 72);
        pic.FillPath(good, qRgb(255, 0, 0));
        pic.Save();
        pic.SetTransform(QTransform(c.scale, 0, 0, 1, 0, 0));
        QPainterPath bad;
        bad.moveTo(0, 0);
        bad.lineTo(c.x, 0);
        bad.lineTo(50, 50);
        TqzPicturePen pen;
        pen.Width = static_cast<float>(c.width);
        pic.StrokePath(bad, pen);
        pic.FillPath(bad, qRgb(0, 255, 0));
        pic.Restore();
        pic.FillPath(good, qRgb(0, 0, 255));
        // The bad operations are not kept; the ones around them are.
        size_t fills = 0;
        for (const TqzPictureItem& item : pic.GetItems()) {
            if (item.Op == TqzPictureOp::FillPath) ++fills;
            if (item.Op == TqzPictureOp::StrokePath) EXPECT_LT(item.Pen.Width, 1e38);
        }
        EXPECT_GE(fills, 2u);
        const std::string file = TqzPagePictureFile::Write(pic);
        const std::optional<TqzPagePicture> back = TqzPagePictureFile::Read(file);
        ASSERT_TRUE(back) << "the picture file reads back";
        EXPECT_EQ(back->GetItems().size(), pic.GetItems().size());
    }
}

// A page with a huge coordinate in one path, a huge line width for one
// stroke: the rectangles drawn around
// them are on the page, where pdftoppm draws them too.
TEST(PagePictureNumbers, OneHugeNumberDoesNotBlankThePage) {
    ORIVANT_REQUIRE_TOOL("pdftoppm");
    TempDir dir;
    const std::string content = "1 0 0 rg 10 10 60 60 re f\n"
                                "0 1 0 rg 0 0 m " + kHuge + " 0 l 0 5 l f\n"
                                "q " + kHuge + " w 0 0 0 RG 100 100 m 101 101 l S Q\n"
                                "0 0 1 rg 130 130 60 60 re f\n";
    writeFile(dir / "huge.pdf", onePagePdf("[0 0 200 200]", "<< >>", content));
    const Rendered r = RenderFile(dir / "huge.pdf", 72);
    ASSERT_FALSE(r.Image.isNull()) << "the page picture file reads back";
    const QImage peer = RenderPeer(dir / "huge.pdf", 72);
    ASSERT_EQ(peer.size(), r.Image.size());
    struct Spot {
        int x, y;
        QRgb want;
    };
    for (const Spot& s : {Spot{40, 160, qRgb(255, 0, 0)}, Spot{160, 40, qRgb(0, 0, 255)}}) {
        EXPECT_EQ(r.Image.pixel(s.x, s.y) & 0xffffff, s.want & 0xffffff) << s.x << "," << s.y;
        EXPECT_EQ(peer.pixel(s.x, s.y) & 0xffffff, s.want & 0xffffff) << "pdftoppm at " << s.x << "," << s.y;
    }
}

// An image drawn ten thousand trillion times its size, which a float still
// holds: its scale is far past any pixel count, so it is drawn from its own
// pixels, never shrunk (the size of the shrunk copy came from that scale
// turned into an integer, which no integer holds). Its left pixel covers
// the left half of the page; a copy shrunk to one pixel would show the two
// pixels' mean there.
TEST(PagePictureNumbers, ImagesDrawnPastAnyPixelCountKeepTheirPixels) {
    QImage pixels(2, 1, QImage::Format_RGB888);
    pixels.setPixelColor(0, 0, Qt::red);
    pixels.setPixelColor(1, 0, Qt::blue);
    for (const double scale : {2e16, 2e9}) {
        SCOPED_TRACE(scale);
        TqzPagePicture pic(100, 100, 72, 72);
        const uint32_t index = pic.AddImage(1, {.Jpeg = {}, .Pixels = pixels, .Width = 2, .Height = 1});
        pic.SetTransform(QTransform(scale, 0, 0, 100, 50 - scale / 2, 0));
        pic.DrawImage(index, 1.0f);
        QImage page(100, 100, QImage::Format_RGB32);
        page.fill(Qt::white);
        {
            QPainter painter(&page);
            pic.Replay(painter, QRectF(0, 0, 100, 100));
        }
        EXPECT_EQ(page.pixelColor(20, 50), QColor(Qt::red));
    }
}

// A tiling pattern whose cell is drawn ten trillion pixels wide and a
// hundredth of a pixel high: its tile is bounded in pixels along each side,
// not only in area, so it is made and the fill shows the cell's colour.
TEST(PagePictureNumbers, PatternCellsOfExtremeShapeStillFill) {
    TqzPagePicture pic(100, 100, 72, 72);
    pic.BeginPattern();
    pic.SetTransform(QTransform());
    QPainterPath cell;
    cell.addRect(0, 0, 1, 1);
    pic.FillPath(cell, qRgb(255, 0, 0));
    const uint32_t pattern = pic.EndPattern(QRectF(0, 0, 1, 1), 1, 1);
    pic.SetTransform(QTransform());
    QPainterPath area;
    area.addRect(0, 0, 100, 100);
    pic.FillPattern(area, pattern, QTransform(1e13, 0, 0, 0.01, 0, 0));
    QImage page(100, 100, QImage::Format_RGB32);
    page.fill(Qt::white);
    {
        QPainter painter(&page);
        pic.Replay(painter, QRectF(0, 0, 100, 100));
    }
    EXPECT_EQ(page.pixelColor(50, 50), QColor(Qt::red));
}
