// Whatever the viewer lays over a page lies over what it stands for on
// pages whose crop box is offset from the media box and that /Rotate turns
// (-90 read as 270): the search hit over its word, a link's widget over
// the box drawn under it, a text field's widget over its box, and a
// selection drawn round the word reads the word.

#include "ViewerSuite.h"
#include "qzFormWidget.h"
#include "qzPageManager.h"
#include "qzPageSurface.h"
#include "qzAnnotWidget.h"
#include "qzSearchElement.h"

#include <QImage>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace orivant::test;

namespace {

// The page boxes and turns of the fixture's pages, in page order.
const char* const kPages[] = {
    "",
    "/CropBox [50 40 562 742]",
    "/CropBox [50 40 562 742] /Rotate 90",
    "/CropBox [50 40 562 742] /Rotate -90",
    "/CropBox [50 40 562 742] /Rotate 180",
    "/CropBox [30 60 600 770] /Rotate 270",
};
constexpr int kPageCount = int(std::size(kPages));

// Each page: a red box under a link, a blue box under a text field, and
// the black word "needle". Objects from 10 on, four per page.
std::filesystem::path Fixture(const TempDir& ADir) {
    const std::string content = "1 0 0 rg 100 500 150 75 re f 0 0 1 rg 100 200 150 30 re f "
                                "0 g BT /F1 24 Tf 300 300 Td (needle) Tj ET";
    std::string objects, kids, fields;
    for (int i = 0; i < kPageCount; ++i) {
        const int page = 10 + 4 * i, stream = page + 1, link = page + 2, field = page + 3;
        kids += std::to_string(page) + " 0 R ";
        fields += std::to_string(field) + " 0 R ";
        objects += std::to_string(page) + " 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] " +
                   kPages[i] + " /Resources << /Font << /F1 3 0 R >> >> /Contents " + std::to_string(stream) +
                   " 0 R /Annots [" + std::to_string(link) + " 0 R " + std::to_string(field) + " 0 R] >> endobj\n";
        objects += std::to_string(stream) + " 0 obj << /Length " + std::to_string(content.size()) + " >> stream\n" +
                   content + "\nendstream endobj\n";
        objects += std::to_string(link) +
                   " 0 obj << /Type /Annot /Subtype /Link /Rect [100 500 250 575] /Border [0 0 0] "
                   "/A << /S /URI /URI (https://example.invalid/) >> >> endobj\n";
        objects += std::to_string(field) + " 0 obj << /Type /Annot /Subtype /Widget /FT /Tx /T (f" +
                   std::to_string(i + 1) + ") /F 4 /P " + std::to_string(page) +
                   " 0 R /Rect [100 200 250 230] /DA (/F1 10 Tf 0 g) >> endobj\n";
    }
    std::string body = "%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [" + fields +
                       "] /DR << /Font << /F1 3 0 R >> >> >> >> endobj\n";
    body += "2 0 obj << /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(kPageCount) + " >> endobj\n";
    body += "3 0 obj << /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >> endobj\n";
    body += objects + "trailer << /Root 1 0 R >>\n%%EOF\n";
    return QpdfMended(ADir, "turned-and-cropped", body);
}

// The bounding box of the pixels of AImage that AIs picks, null for none.
QRect InkBox(const QImage& AImage, const std::function<bool(QRgb)>& AIs) {
    int l = INT32_MAX, t = INT32_MAX, r = -1, b = -1;
    for (int y = 0; y < AImage.height(); ++y)
        for (int x = 0; x < AImage.width(); ++x)
            if (AIs(AImage.pixel(x, y))) l = std::min(l, x), t = std::min(t, y), r = std::max(r, x), b = std::max(b, y);
    return r < 0 ? QRect() : QRect(QPoint(l, t), QPoint(r, b));
}

bool Red(QRgb c) { return qRed(c) > 200 && qGreen(c) < 80 && qBlue(c) < 80; }
bool Blue(QRgb c) { return qBlue(c) > 200 && qRed(c) < 80 && qGreen(c) < 80; }
bool Black(QRgb c) { return qRed(c) < 100 && qGreen(c) < 100 && qBlue(c) < 100; }

void ExpectNear(const QRect& AGot, const QRect& AWant, int ATolerance) {
    EXPECT_NEAR(AGot.left(), AWant.left(), ATolerance) << "left";
    EXPECT_NEAR(AGot.top(), AWant.top(), ATolerance) << "top";
    EXPECT_NEAR(AGot.right(), AWant.right(), ATolerance) << "right";
    EXPECT_NEAR(AGot.bottom(), AWant.bottom(), ATolerance) << "bottom";
}

class ShownPlacement : public ViewerSuite {
protected:
    static void SetUpTestSuite() {
        if (!haveTool("qpdf")) return;
        dir_ = std::make_unique<TempDir>();
        pdf_ = Fixture(*dir_);
    }
    QSize DefaultSize() const override { return {1200, 1000}; }

    // The page's picture alone: the widgets on the surface hidden meanwhile.
    static QImage Picture(TqzPageSurface& ASurface) {
        std::vector<QWidget*> hidden;
        for (QObject* o : ASurface.children())
            if (auto* w = qobject_cast<QWidget*>(o); w && w->isVisible()) {
                w->hide();
                hidden.push_back(w);
            }
        const QImage image = ASurface.grab().toImage().convertToFormat(QImage::Format_RGB32);
        for (QWidget* w : hidden) w->show();
        return image;
    }
};

}  // namespace

TEST_F(ShownPlacement, HitsWidgetsAndSelectionsLieOverTheirInk) {
    TqzPDFViewer& v = Open({}, 100);
    v.SetInteractiveAnnots(true);
    v.UpdateWidgets(true);
    for (const TqzRotationAngle view : {TqzRotationAngle::ra0, TqzRotationAngle::raCW90}) {
        v.SetRotationAngle(view);
        for (int page = 1; page <= kPageCount; ++page) {
            SCOPED_TRACE(std::string(kPages[page - 1]) + (view == TqzRotationAngle::ra0 ? "" : ", view turned"));
            TqzSearchElement* hit = doc_.SearchFirst(u"needle", {}, page);
            ASSERT_NE(hit, nullptr);
            ASSERT_EQ(hit->PageNum(), page);
            v.InternalHighlightRegion(hit->BoundingRect(), page, true);
            QCoreApplication::processEvents();
            TqzPageSurface* s = Surface(page);
            ASSERT_NE(s, nullptr);
            const QImage picture = Picture(*s);
            const QRect word = InkBox(picture, Black), red = InkBox(picture, Red), blue = InkBox(picture, Blue);
            ASSERT_FALSE(word.isNull());
            ASSERT_FALSE(red.isNull());
            ASSERT_FALSE(blue.isNull());

            // The hit covers the word.
            TqzHighlightWidget& shape = v.PageManager().SearchHighlighter();
            ASSERT_EQ(shape.parentWidget(), s);
            EXPECT_TRUE(shape.geometry().adjusted(-3, -3, 3, 3).contains(word))
                << "hit " << shape.geometry().x() << "," << shape.geometry().y() << " word " << word.x() << ","
                << word.y();

            // The link's widget lies over the red box, the field's over the
            // blue one.
            QRect link, field;
            for (const auto& w : s->Widgets()) {
                if (dynamic_cast<TqzLinkAnnotWidget*>(w.get())) link = w->geometry();
                if (dynamic_cast<TqzEdit*>(w.get())) field = w->geometry();
            }
            {
                SCOPED_TRACE("link");
                ExpectNear(link, red, 2);
            }
            {
                SCOPED_TRACE("field");
                ExpectNear(field, blue, 2);
            }

            // A selection round the word, in the document's page
            // coordinates, reads the word.
            const QPoint a = v.GetOriginalPoint(word.topLeft() - QPoint(4, 4), page);
            const QPoint b = v.GetOriginalPoint(word.bottomRight() + QPoint(4, 4), page);
            TqzStringList text;
            doc_.GetText(page, QRect(a, b).normalized(), text);
            ASSERT_EQ(text.GetCount(), 1);
            EXPECT_EQ(text.Get(0), u"needle");
        }
    }
}
