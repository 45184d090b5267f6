// The image widgets of the viewer: one per image that element enumeration
// finds, placed over the image at any zoom and turn, selected by clicks in
// the select tool only, and copying or saving the pixels pdfimages gives
// for the same image.

#include "ViewerSuite.h"
#include "qzPageElementWidget.h"
#include "qzPDFClasses.h"
#include "qzWidgetManager.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMenu>
#include <QTest>
#include <gtest/gtest.h>

#include <cctype>
#include <iostream>
#include <sstream>

namespace fs = std::filesystem;
using namespace orivant::test;

namespace {

// A grey inline image in the page box from (75, 75) points to (225, 150)
// points from the top left: pixels (100, 100) to (300, 200) at 96 per inch.
std::string ImageAt(const std::string& cm) {
    return "q " + cm + " cm BI /W 2 /H 2 /CS /G /BPC 8 /F /AHx ID 40804080> EI Q";
}
const std::string kPlaced = "150 0 0 75 75 642";

std::vector<TqzImageElement*> Images(TqzPageSurface* s) {
    std::vector<TqzImageElement*> out;
    if (!s) return out;
    for (const auto& w : s->Widgets())
        if (auto* i = dynamic_cast<TqzImageElement*>(w.get())) out.push_back(i);
    return out;
}

// Largest difference of a colour channel between two images of one size;
// -1 when the sizes differ or either is null.
int MaxDiff(const QImage& a, const QImage& b) {
    if (a.isNull() || b.isNull() || a.size() != b.size()) return -1;
    const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
    int m = 0;
    for (int r = 0; r < x.height(); ++r) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(r));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(r));
        for (int c = 0; c < x.width(); ++c) {
            m = std::max({m, std::abs(qRed(p[c]) - qRed(q[c])), std::abs(qGreen(p[c]) - qGreen(q[c])),
                          std::abs(qBlue(p[c]) - qBlue(q[c]))});
        }
    }
    return m;
}

// Pixels where one image paints (not white) and the mask does not: 0 when
// the shapes agree; -1 for different sizes. pdfimages writes a stencil's
// raw bits, black for 1 whatever its /Decode says paints, so either
// polarity of the mask counts.
int ShapeDiff(const QImage& ours, const QImage& mask) {
    if (ours.isNull() || mask.isNull() || ours.size() != mask.size()) return -1;
    int n = 0;
    for (int y = 0; y < ours.height(); ++y)
        for (int x = 0; x < ours.width(); ++x)
            n += (ours.pixel(x, y) != qRgb(255, 255, 255)) != (qGray(mask.pixel(x, y)) < 128);
    return std::min(n, ours.width() * ours.height() - n);
}

// All but a few pixels (2 %) of one colour.
bool Flat(const QImage& image) {
    const QImage x = image.convertToFormat(QImage::Format_RGB32);
    int other = 0;
    for (int y = 0; y < x.height(); ++y)
        for (int c = 0; c < x.width(); ++c) other += x.pixel(c, y) != x.pixel(0, 0);
    return other * 50 <= x.width() * x.height();
}

class ImageWidgetTest : public ViewerSuite {
protected:
    static void SetUpTestSuite() {
        if (!haveTool("qpdf")) return;
        dir_ = std::make_unique<TempDir>();
        pdf_ = MakePdf(*dir_, "placed", {{"", ImageAt(kPlaced)}, {"", "0 0 0 rg 10 10 50 50 re f"}});
    }
    // An active viewer whose surfaces list their images, in the select
    // tool.
    TqzPDFViewer& OpenWithImages(double zoom = 100) {
        Open({}, zoom);
        viewer_->SetAllowImageCopy(true);
        viewer_->SetViewerMode(TqzViewerMode::vmSelect);
        viewer_->UpdateWidgets(true);
        return *viewer_;
    }
};

TEST_F(ImageWidgetTest, WidgetsOnlyWithImageCopyAndOnlyForImages) {
    Open();
    EXPECT_TRUE(Images(Surface(1)).empty());
    viewer_.reset();
    OpenWithImages();
    ASSERT_EQ(Images(Surface(1)).size(), 1u);
    EXPECT_TRUE(Images(Surface(2)).empty());  // a page of paths only
    // Widgets are rebuilt on demand and go when the option goes.
    viewer_->SetAllowImageCopy(false);
    viewer_->UpdateWidgets(true);
    EXPECT_TRUE(Images(Surface(1)).empty());
}

TEST_F(ImageWidgetTest, TheWidgetCoversItsImageAtAnyZoomAndTurn) {
    struct Case {
        double zoom;
        TqzRotationAngle turn;
        QRect geometry;  // the image's pixels, two more at the top left
    };
    // A page is 816 x 1056 pixels at 100 %; turned a quarter, the image's
    // top left (100, 100) shows at (1056 - 100, 100).
    const Case cases[] = {
        {100, TqzRotationAngle::ra0, QRect(98, 98, 202, 102)},
        {200, TqzRotationAngle::ra0, QRect(198, 198, 402, 202)},
        {50, TqzRotationAngle::ra0, QRect(48, 48, 102, 52)},
        {100, TqzRotationAngle::raCW90, QRect(854, 98, 102, 202)},
        {100, TqzRotationAngle::raCW180, QRect(514, 854, 202, 102)},
    };
    for (const Case& c : cases) {
        OpenWithImages(c.zoom);
        viewer_->SetRotationAngle(c.turn);
        const auto images = Images(Surface(1));
        ASSERT_EQ(images.size(), 1u);
        EXPECT_EQ(images[0]->geometry(), c.geometry) << c.zoom << " " << int(c.turn);
        viewer_.reset();
    }
    // The widget follows a zoom of the view it is on.
    OpenWithImages();
    viewer_->SetZoom(200);
    ASSERT_EQ(Images(Surface(1)).size(), 1u);
    EXPECT_EQ(Images(Surface(1))[0]->geometry(), QRect(198, 198, 402, 202));
}

TEST_F(ImageWidgetTest, ClicksToggleTheSelectionInTheSelectToolOnly) {
    OpenWithImages();
    TqzImageElement* image = Images(Surface(1)).at(0);
    const QPoint mid = image->rect().center();
    // A right click on an image not selected neither selects it nor shows
    // its menu.
    QTest::mouseClick(image, Qt::RightButton, {}, mid);
    EXPECT_FALSE(image->Selected());
    EXPECT_FALSE(image->AutoPopup());
    QTest::mouseClick(image, Qt::LeftButton, {}, mid);
    EXPECT_TRUE(image->Selected());
    EXPECT_TRUE(image->AutoPopup());
    EXPECT_EQ(image->PenStyle(), TqzPenStyle::psSolid);
    EXPECT_EQ(image->PenWidth(), 3);
    // Selected, the image is tinted sky blue over the page.
    const QImage shown = Surface(1)->grab(image->geometry()).toImage();
    EXPECT_EQ(QColor(shown.pixel(shown.width() / 2, 1 + shown.height() / 4)).blue() >
                  QColor(shown.pixel(shown.width() / 2, 1 + shown.height() / 4)).red(),
              true);
    QTest::mouseClick(image, Qt::LeftButton, {}, mid);
    EXPECT_FALSE(image->Selected());
    // A right click on a selected image deselects it and leaves the menu on.
    QTest::mouseClick(image, Qt::LeftButton, {}, mid);
    QTest::mouseClick(image, Qt::RightButton, {}, mid);
    EXPECT_FALSE(image->Selected());
    EXPECT_TRUE(image->AutoPopup());
    auto contextMenu = [&] {
        QContextMenuEvent event(QContextMenuEvent::Mouse, mid, image->mapToGlobal(mid));
        QCoreApplication::sendEvent(image, &event);
        const bool shown = image->PopUp()->isVisible();
        image->PopUp()->hide();
        return shown;
    };
    EXPECT_TRUE(contextMenu());
    QTest::mouseClick(image, Qt::RightButton, {}, mid);  // not selected now
    EXPECT_FALSE(contextMenu());

    // In the hand tool the widget is off: the page under it takes the mouse
    // and the surface's cursor shows.
    viewer_->SetViewerMode(TqzViewerMode::vmHand);
    EXPECT_FALSE(image->isEnabled());
    EXPECT_TRUE(image->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_FALSE(image->AutoPopup());
    EXPECT_EQ(image->cursor().shape(), Surface(1)->cursor().shape());
    image->DoOnMouseDown(Qt::LeftButton, {}, 5, 5);
    EXPECT_FALSE(image->Selected());
    // Turned pages take no selection either.
    viewer_->SetViewerMode(TqzViewerMode::vmSelect);
    image = Images(Surface(1)).at(0);
    EXPECT_TRUE(image->isEnabled());
    viewer_->SetRotationAngle(TqzRotationAngle::raCW90);
    image = Images(Surface(1)).at(0);
    image->DoOnMouseDown(Qt::LeftButton, {}, 5, 5);
    EXPECT_FALSE(image->Selected());
}

TEST_F(ImageWidgetTest, HoverFramesAnImageThatIsNotSelected) {
    OpenWithImages();
    TqzImageElement* image = Images(Surface(1)).at(0);
    image->DoOnMouseEnter();
    EXPECT_EQ(image->PenStyle(), TqzPenStyle::psDashDotDot);
    EXPECT_EQ(image->PenWidth(), 3);
    image->DoOnMouseLeave();
    EXPECT_EQ(image->PenStyle(), TqzPenStyle::psClear);
    // A selected image keeps its frame when the mouse leaves.
    QTest::mouseClick(image, Qt::LeftButton, {}, image->rect().center());
    image->DoOnMouseLeave();
    EXPECT_EQ(image->PenStyle(), TqzPenStyle::psSolid);
    // No frame in other tools.
    viewer_->SetViewerMode(TqzViewerMode::vmZoom);
    image->RemoveFocus();
    image->DoOnMouseEnter();
    EXPECT_EQ(image->PenStyle(), TqzPenStyle::psClear);
}

TEST_F(ImageWidgetTest, SaveImageAsksForAFileAndWritesTheBitmap) {
    OpenWithImages();
    TqzImageElement* image = Images(Surface(1)).at(0);
    image->SaveImage();
    auto* dialog = image->findChild<QFileDialog*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->defaultSuffix(), QStringLiteral("bmp"));
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
    const fs::path target = dir_->path() / "chosen.bmp";
    emit dialog->fileSelected(QString::fromStdString(target.string()));
    const QImage saved(QString::fromStdString(target.string()), "BMP");
    // The 2 x 2 grey image of the page, pixel for pixel.
    ASSERT_EQ(saved.size(), QSize(2, 2));
    EXPECT_EQ(qGray(saved.pixel(0, 0)), 0x40);
    EXPECT_EQ(qGray(saved.pixel(1, 0)), 0x80);
    // A folder that does not exist: nothing written, the status says so.
    const fs::path nowhere = dir_->path() / "missing" / "x.bmp";
    EXPECT_FALSE(image->SaveImageTo(QString::fromStdString(nowhere.string())));
    image->SaveImage();
    dialog = image->findChildren<QFileDialog*>().back();
    emit dialog->fileSelected(QString::fromStdString(nowhere.string()));
    EXPECT_FALSE(fs::exists(nowhere));
    EXPECT_TRUE(viewer_->GetStatus().contains(QStringLiteral("could not be saved")));
}

// The page surfaces ask for the fields and annotations of their page only
// while the viewer's options say so: fields once per surface, annotations
// at every rebuild. A source that fails leaves the page without them.
TEST_F(ImageWidgetTest, SurfacesAskForFieldsAndAnnotationsAsTheOptionsSay) {
    // The viewer's own classes and hooks are in place before the test's
    // hooks replace them, and come back afterwards.
    RegisterViewerWidgetClasses();
    TqzWidgetManager& m = WidgetManager();
    const auto ownForms = m.FormFieldsOfPage;
    const auto ownAnnots = m.AnnotationsOfPage;
    std::vector<int> forms, annots;
    bool fail = false;
    m.FormFieldsOfPage = [&](TqzExProPDFDocument&, int32_t page) {
        forms.push_back(page);
        if (fail) throw std::runtime_error("unreadable");
        return TqzWidgetManager::TqzFormFieldList{};
    };
    m.AnnotationsOfPage = [&](TqzExProPDFDocument&, int32_t page) {
        annots.push_back(page);
        return TqzWidgetManager::TqzAnnotationList{};
    };
    struct Reset {
        decltype(ownForms) forms;
        decltype(ownAnnots) annots;
        ~Reset() {
            WidgetManager().FormFieldsOfPage = forms;
            WidgetManager().AnnotationsOfPage = annots;
        }
    } reset{ownForms, ownAnnots};
    Open();  // fields on, annotations off by default
    EXPECT_EQ(forms, (std::vector<int>{1, 2}));
    EXPECT_TRUE(annots.empty());
    viewer_->SetInteractiveAnnots(true);
    viewer_->UpdateWidgets(true);
    EXPECT_EQ(forms.size(), 2u);  // listed once per surface
    EXPECT_EQ(annots, (std::vector<int>{1, 2}));
    viewer_.reset();
    forms.clear();
    annots.clear();
    fail = true;
    viewer_ = std::make_unique<TqzPDFViewer>();
    viewer_->SetInteractiveForms(false);
    viewer_->SetAllowImageCopy(true);
    viewer_->resize(DefaultSize());
    viewer_->show();
    viewer_->SetPDFDocument(&doc_);
    viewer_->SetActive(true);
    EXPECT_TRUE(forms.empty());
    viewer_->SetInteractiveForms(true);
    viewer_->UpdateWidgets(true);
    EXPECT_FALSE(forms.empty());
    // The failing source does not cost the page its image widget.
    EXPECT_EQ(Images(Surface(1)).size(), 1u);
}

TEST_F(ImageWidgetTest, TheMenuListsItsItemsAndSetsTheTools) {
    OpenWithImages();
    TqzImageElement* image = Images(Surface(1)).at(0);
    const char* const texts[] = {"Copy Image", "Save Image", "Clear Selection", "", "Select Tool", "Hand Tool",
                                 "Zoom Tool", "Snapshot Tool", "Highlight Tool", "", "Reset Viewer",
                                 "Rotate Clockwise", "Zoom in", "Zoom out", "", "Print"};
    ASSERT_EQ(image->PopUp()->actions().size(), 16);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(image->MenuItem(i)->text(), QString::fromLatin1(texts[i])) << i;
        EXPECT_EQ(image->MenuItem(i)->isSeparator(), texts[i][0] == 0) << i;
    }
    EXPECT_TRUE(image->MenuItem(4)->isChecked());
    QTest::mouseClick(image, Qt::LeftButton, {}, image->rect().center());
    ASSERT_TRUE(image->Selected());
    image->MenuItem(6)->trigger();  // Zoom Tool
    EXPECT_EQ(viewer_->GetViewerMode(), TqzViewerMode::vmZoom);
    EXPECT_TRUE(image->MenuItem(6)->isChecked());
    EXPECT_FALSE(image->Selected());
    image->MenuItem(4)->trigger();
    EXPECT_EQ(viewer_->GetViewerMode(), TqzViewerMode::vmSelect);
    // The view's commands run after the menu's event.
    image->MenuItem(12)->trigger();  // Zoom in
    EXPECT_EQ(viewer_->GetZoom(), 100);
    QCoreApplication::processEvents();
    EXPECT_GT(viewer_->GetZoom(), 100);
    image = Images(Surface(1)).at(0);
    image->MenuItem(10)->trigger();  // Reset Viewer
    QCoreApplication::processEvents();
    EXPECT_EQ(viewer_->GetZoom(), 100);
    EXPECT_EQ(viewer_->GetZoomType(), TqzStdZoomType::sztActualSize);
}

TEST_F(ImageWidgetTest, OneImageIsSelectedAtATime) {
    const fs::path two = MakePdf(*dir_, "two", {{"", ImageAt(kPlaced) + " " + ImageAt("100 0 0 50 300 300")}});
    ASSERT_FALSE(two.empty());
    ASSERT_TRUE(doc_.LoadFromFile(two));
    OpenWithImages();
    const auto images = Images(Surface(1));
    ASSERT_EQ(images.size(), 2u);
    QTest::mouseClick(images[0], Qt::LeftButton, {}, images[0]->rect().center());
    QTest::mouseClick(images[1], Qt::LeftButton, {}, images[1]->rect().center());
    EXPECT_FALSE(images[0]->Selected());
    EXPECT_TRUE(images[1]->Selected());
    images[1]->MenuItem(2)->trigger();  // Clear Selection
    EXPECT_FALSE(images[1]->Selected());
}

// Images with no area, mirrored, off the page, far beyond any window and
// degenerate: a widget or none, placed without overflow, and clicks on it
// do no harm.
TEST_F(ImageWidgetTest, BadImageRectanglesGiveAWidgetOrNoneAndNoCrash) {
    const char* const cms[] = {"0 0 0 0 75 642", "-150 0 0 -75 225 717", "150 0 0 75 -5000 -5000",
                               "1000000000 0 0 1000000000 -500000000 -500000000", "0 150 75 0 75 642",
                               "150 0 0 0.00001 75 642", "99999999999 0 0 99999999999 0 0"};
    for (const char* cm : cms) {
        const fs::path file = MakePdf(*dir_, "bad", {{"", ImageAt(cm)}});
        ASSERT_FALSE(file.empty());
        ASSERT_TRUE(doc_.LoadFromFile(file)) << cm;
        OpenWithImages();
        const auto images = Images(Surface(1));
        EXPECT_LE(images.size(), 1u) << cm;
        for (TqzImageElement* image : images) {
            EXPECT_GE(image->width(), 0) << cm;
            EXPECT_GE(image->height(), 0) << cm;
            image->DoOnMouseDown(Qt::LeftButton, {}, 0, 0);
            viewer_->SetZoom(400);
            viewer_->SetRotationAngle(TqzRotationAngle::raCW270);
            QTest::qWait(1);
        }
        viewer_.reset();
    }
}

// A page of 300 images lays out its widgets; the time goes to the log.
TEST_F(ImageWidgetTest, APageOf300ImagesLaysOutItsWidgets) {
    std::string content;
    for (int i = 0; i < 300; ++i) {
        const int col = i % 20, row = i / 20;
        content += ImageAt("25 0 0 25 " + std::to_string(20 + col * 28) + " " + std::to_string(740 - row * 45)) + "\n";
    }
    const fs::path file = MakePdf(*dir_, "many", {{"", content}});
    ASSERT_FALSE(file.empty());
    ASSERT_TRUE(doc_.LoadFromFile(file));
    OpenWithImages();
    ASSERT_EQ(Images(Surface(1)).size(), 300u);
    QElapsedTimer timer;
    timer.start();
    viewer_->UpdateWidgets(true);
    const qint64 build = timer.nsecsElapsed();
    timer.restart();
    for (double z : {125.0, 150.0, 75.0, 100.0}) viewer_->SetZoom(z);
    const qint64 zooms = timer.nsecsElapsed();
    std::cout << "[ image widgets ] 300 widgets: build " << build / 1000 << " us, placed at 4 zooms in "
              << zooms / 1000 << " us\n";
    // The last one lies where its image is: column 19, row 14.
    const TqzImageElement* last = Images(Surface(1)).back();
    EXPECT_EQ(last->geometry().topLeft(), QPoint(NearEven((20 + 19 * 28) * 96 / 72.0) - 2,
                                                 NearEven((792 - 740 + 14 * 45 - 25) * 96 / 72.0) - 2));
}

// Corpus images: what the widget copies and saves has the pixels of what
// pdfimages writes for the same image.
class CorpusImageTest : public ::testing::TestWithParam<const char*> {};

TEST_P(CorpusImageTest, CopyAndSaveGiveThePixelsPdfimagesGives) {
    ORIVANT_REQUIRE_TOOL("pdfimages");
    const fs::path file = corpusDir() / GetParam();
    ORIVANT_REQUIRE_FIXTURE(file);
    TempDir dir;
    ReplacePDFCacheManager(dir.path() / "cache")->Activate();
    TqzPDFDocument doc;
    ASSERT_TRUE(doc.LoadFromFile(file));
    const auto r = run({"pdfimages", "-png", "-f", "1", "-l", "1", file.string(), (dir.path() / "img").string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    TqzPDFViewer viewer;
    viewer.resize(900, 700);
    viewer.SetAllowImageCopy(true);
    viewer.SetViewerMode(TqzViewerMode::vmSelect);
    viewer.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&viewer));
    viewer.SetPDFDocument(&doc);
    viewer.SetActive(true);
    const auto images = Images(viewer.PageManager().SurfaceOf(1));
    ASSERT_FALSE(images.empty());
    // Which images are stencil masks: pdfimages writes their bits; the
    // widget's picture is the mask in its fill colour over white, so for
    // them the shapes are compared.
    const auto list = run({"pdfimages", "-list", "-f", "1", "-l", "1", file.string()});
    std::vector<bool> stencil;
    std::istringstream lines(list.out);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string page, num, type;
        if (words >> page >> num >> type && std::isdigit(static_cast<unsigned char>(page[0])))
            stencil.push_back(type == "stencil");
    }
    ASSERT_EQ(stencil.size(), images.size()) << "the images pdfimages finds on page 1";
    int compared = 0;
    for (size_t i = 0; i < images.size(); ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "img-%03zu.png", i);
        const QImage peer(QString::fromStdString((dir.path() / name).string()));
        if (peer.isNull()) continue;
        // Where pdfimages reports a decoding error and writes (nearly) one
        // flat colour (an inline CCITT mask that pdftoppm draws well), it has
        // no pixels to compare with.
        if (r.err.find("Error") != std::string::npos && Flat(peer)) continue;
        TqzImageElement* image = images[i];
        // JPEG decoders may differ by a step of rounding.
        const auto* element = static_cast<TqzPDFImageElement*>(image->ContentElement());
        const int tolerance = element->FIsJPEG ? 2 : 0;
        auto expectSame = [&](const QImage& ours, const char* what) {
            const int d = stencil[i] ? ShapeDiff(ours, peer) : MaxDiff(ours, peer);
            EXPECT_GE(d, 0) << GetParam() << " image " << i << " " << what << ": size";
            EXPECT_LE(d, tolerance) << GetParam() << " image " << i << " " << what;
        };
        QTest::mouseClick(image, Qt::LeftButton, {}, image->rect().center());
        for (int copy = 0; copy < 2; ++copy) {
            image->CopyImage();
            expectSame(QGuiApplication::clipboard()->image(), "copied");
        }
        const fs::path saved = dir.path() / ("saved-" + std::to_string(i) + ".bmp");
        ASSERT_TRUE(image->SaveImageTo(QString::fromStdString(saved.string())));
        expectSame(QImage(QString::fromStdString(saved.string()), "BMP"), "saved");
        ++compared;
    }
    EXPECT_GT(compared, 0);
    FreePDFCacheManager();
}

INSTANTIATE_TEST_SUITE_P(Corpus, CorpusImageTest,
                         ::testing::Values("sample-files/pdflatex-image.pdf", "sample-files/grayscale-image.pdf",
                                           "sample-files/inline-image.pdf",
                                           "sample-files/imagemagick-CCITTFaxDecode.pdf",
                                           "feature-files/images_1bit_grayscale.pdf"));

}  // namespace
