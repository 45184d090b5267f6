// A page's surface in the viewer is as many pixels as the picture drawn
// for it, a part pixel counting whole as pdftoppm and mutool size their
// output: a page 595 points wide at 96 dpi (793.33 pixels) is 794 pixels
// wide, and the picture fills it without being squeezed by a pixel.

#include "ViewerSuite.h"
#include "qzPageManager.h"
#include "qzPageSurface.h"

#include <QImage>
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

namespace fs = std::filesystem;
using namespace orivant::test;

namespace {

// Thin black rules at x = 20 and x = 580 points, over the page's height.
const std::string kRules = "0 g 19.5 0 1 700 re f 579.5 0 1 700 re f";

class PageSurfaceSize : public ViewerSuite {
protected:
    static void SetUpTestSuite() {
        if (!haveTool("qpdf")) return;
        dir_ = std::make_unique<TempDir>();
        // 595 x 700 points: 793.33 x 933.33 pixels at 96 dpi; the second
        // page turned a quarter.
        pdf_ = MakePdf(*dir_, "Fractions",
                       {{"/CropBox [0 0 595 700]", kRules}, {"/CropBox [0 0 595 700] /Rotate 90", kRules}});
    }
};

// The ink-weighted column of the dark pixels of Row within [From, To).
double InkColumn(const QImage& AImage, int ARow, int AFrom, int ATo) {
    double sum = 0, weight = 0;
    for (int x = AFrom; x < ATo && x < AImage.width(); ++x) {
        const double ink = 255 - qGray(AImage.pixel(x, ARow));
        sum += ink * x;
        weight += ink;
    }
    return weight > 0 ? sum / weight : -1;
}

}  // namespace

TEST_F(PageSurfaceSize, SurfacesTakeThePeersSizeAndThePictureIsNotSqueezed) {
    ORIVANT_REQUIRE_TOOL("pdftoppm");
    TqzPDFViewer& v = Open({1000, 1100}, 100);
    QCoreApplication::processEvents();
    const auto r = run({"pdftoppm", "-r", "96", "-cropbox", "-f", "1", "-l", "1", "-singlefile", pdf_.string(),
                        (dir_->path() / "peer").string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const QImage peer(QString::fromStdString((dir_->path() / "peer.ppm").string()));
    ASSERT_FALSE(peer.isNull());
    EXPECT_EQ(peer.size(), QSize(794, 934));
    TqzPageSurface* surface = Surface(1);
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(surface->size(), peer.size());
    const QImage ours = surface->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(ours.size(), peer.size());
    // The rule near the right edge sits where pdftoppm draws it: a picture
    // squeezed by a pixel would move it most of a pixel to the left.
    for (const int row : {100, 500, 900}) {
        const double a = InkColumn(ours, row, 740, 794), b = InkColumn(peer, row, 740, 794);
        ASSERT_GT(a, 0) << row;
        EXPECT_NEAR(a, b, 0.35) << "row " << row;
        EXPECT_NEAR(InkColumn(ours, row, 0, 60), InkColumn(peer, row, 0, 60), 0.35) << "row " << row;
    }
    // The turned page: the fractions fall the other way round.
    v.GoToPage(2, 0, 0);
    QCoreApplication::processEvents();
    ASSERT_NE(Surface(2), nullptr);
    EXPECT_EQ(Surface(2)->size(), QSize(934, 794));
    // The scroll range holds both pages whole, a border around each.
    const int b = v.GetBorderWidth();
    EXPECT_EQ(v.VertScrollBar().GetRange(), 3 * b + 934 + 794);
}
