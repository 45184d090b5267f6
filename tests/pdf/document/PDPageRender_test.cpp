// Pages rendered through the document into page pictures: the frame of
// every corpus page at 72 and 144 dpi against the size of pdftoppm's
// output, rotated pages included; widget annotations drawn when printing
// and left out otherwise, as pdftoppm and pdftoppm -hide-annotations show;
// other annotations drawn as their flags ask;
// the turn at replay; pages with nothing to display.

#include "../render/MiniPdf.h"
#include "PDDocument.h"
#include "PDPage.h"
#include "PDRect.h"
#include "PagePicture.h"
#include "PagePictureFile.h"
#include "RecordingDevice.h"
#include "TestSupport.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>

using namespace orivant::test;
namespace fs = std::filesystem;

namespace {

// Every page's size from pdftoppm at dpi, in page order.
std::vector<QSize> PeerSizes(const TempDir& dir, const fs::path& file, int dpi, const std::string& password = "",
                             int lastPage = 0) {
    const fs::path out = dir / "peer";
    fs::remove_all(out);
    fs::create_directories(out);
    std::vector<std::string> argv = {"pdftoppm", "-r", std::to_string(dpi), "-cropbox", "-gray"};
    if (!password.empty()) argv.insert(argv.end(), {"-upw", password});
    if (lastPage > 0) argv.insert(argv.end(), {"-l", std::to_string(lastPage)});
    argv.insert(argv.end(), {file.string(), (out / "p").string()});
    run(argv);
    std::map<int, QSize> bySize;
    for (const auto& e : fs::directory_iterator(out)) {
        const std::string name = e.path().stem().string();
        const int n = std::stoi(name.substr(name.rfind('-') + 1));
        // The header alone: "P5" or "P6", width, height.
        std::istringstream header(readFile(e.path()).substr(0, 64));
        std::string magic;
        int w = 0, h = 0;
        header >> magic >> w >> h;
        bySize[n] = QSize(w, h);
    }
    std::vector<QSize> sizes;
    for (const auto& [n, size] : bySize) sizes.push_back(size);
    return sizes;
}

QImage Replayed(const TqzPagePicture& picture) {
    QImage image(picture.GetWidth(), picture.GetHeight(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    picture.Replay(painter, QRectF(0, 0, image.width(), image.height()));
    return image;
}

QImage Peer(const TempDir& dir, const fs::path& file, int dpi, bool hide) {
    std::vector<std::string> argv = {"pdftoppm", "-r", std::to_string(dpi), "-cropbox", "-singlefile"};
    if (hide) argv.push_back("-hide-annotations");
    argv.insert(argv.end(), {file.string(), (dir / "w").string()});
    EXPECT_EQ(run(argv).exitCode, 0);
    return QImage(QString::fromStdString((dir / "w.ppm").string()));
}

std::unique_ptr<TqzPDDocument> Open(const fs::path& file, const std::string& password = "") {
    auto doc = std::make_unique<TqzPDDocument>();
    if (!password.empty()) doc->Authorize(TqzPDPermissions{}, password);
    doc->LoadDocument(file);
    return doc;
}

}  // namespace

TEST(PDPageRender, FramesEqualPdftoppmOnTheCorpus) {
    ORIVANT_REQUIRE_TOOL("pdftoppm");
    ASSERT_FALSE(corpusFiles().empty()) << "missing fixture: no PDF in the corpus";
    TempDir dir;
    int pages = 0, agree = 0, empty = 0;
    for (const auto& f : corpusFiles()) {
        const std::string name = f.filename().string();
        if (name == "unreadablemetadata.pdf") continue;
        const std::string password = name == "libreoffice-writer-password.pdf" ? "openpassword" : "";
        auto doc = Open(f, password);
        // Every page at 72 dpi; the first pages again at 144 (the peer's
        // rasterising of whole large documents is what takes the time).
        for (int dpi : {72, 144}) {
            const int last = dpi == 72 ? doc->PageCount() : std::min(doc->PageCount(), 2);
            const auto peer = PeerSizes(dir, f, dpi, password, last);
            ASSERT_EQ(static_cast<int>(peer.size()), last) << name;
            for (int n = 1; n <= last; ++n) {
                ++pages;
                auto picture = doc->RenderPagePicture(n, dpi, dpi, true, false);
                if (!picture) {
                    // Only a page without contents has no picture; the viewer
                    // shows it as an empty page of its crop box, turned.
                    TqzPDPage* page = doc->GetPage(n);
                    EXPECT_TRUE(page->GetContents().empty()) << name << " page " << n;
                    TqzPDRect* box = page->GetCropbox();
                    if (!box) box = page->GetMediabox();
                    ASSERT_NE(box, nullptr) << name;
                    const auto px = [dpi](double v) { return int(std::ceil(std::abs(v) * dpi / 72 - 1e-6)); };
                    QSize size(px(box->GetRight() - box->GetLeft()), px(box->GetBottom() - box->GetTop()));
                    if (((page->GetRotate() % 360) + 360) % 180) size.transpose();
                    EXPECT_EQ(size, peer[size_t(n - 1)]) << name << " page " << n;
                    ++empty;
                    continue;
                }
                const QSize ours(picture->GetWidth(), picture->GetHeight());
                if (ours == peer[size_t(n - 1)]) ++agree;
                else ADD_FAILURE() << name << " page " << n << " at " << dpi << " dpi: " << ours.width() << "x"
                                   << ours.height() << " vs " << peer[size_t(n - 1)].width() << "x"
                                   << peer[size_t(n - 1)].height();
            }
        }
    }
    std::cout << "frames: " << agree << " of " << pages << " page renders equal pdftoppm's size; " << empty
              << " renders of pages without contents, sized by their boxes\n";
}

// A crop box inside the media box, every rotation, odd sizes and a box
// given upside down: the picture has pdftoppm's frame (of the crop box) at
// both resolutions,
// and a page without a media box is a letter page.
TEST(PDPageRender, FramesOfBoxesAndRotations) {
    ORIVANT_REQUIRE_TOOL("pdftoppm");
    MiniPdf pdf;
    pdf.add("<< /Type /Catalog /Pages 2 0 R >>");
    std::string kids;
    const std::vector<std::string> pages = {
        "/MediaBox [0 0 400 300] /CropBox [50 50 250 200]",
        "/MediaBox [0 0 400 300] /Rotate 90",
        "/MediaBox [0 0 400 300] /Rotate 180",
        "/MediaBox [0 0 400 300] /Rotate -90",
        "/MediaBox [0 0 400 300] /Rotate 450",
        "/MediaBox [0 0 333.3 101.7]",
        "/MediaBox [0 300 400 0] /Rotate 270",
        "/MediaBox [-100 -50 100 50]",
        "",
    };
    const int first = 3;
    for (size_t i = 0; i < pages.size(); ++i) kids += std::to_string(first + 2 * i) + " 0 R ";
    pdf.add("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>");
    for (size_t i = 0; i < pages.size(); ++i) {
        pdf.add("<< /Type /Page /Parent 2 0 R " + pages[i] + " /Contents " + std::to_string(first + 2 * i + 1) + " 0 R >>");
        pdf.addStream("<<", "0 0 1 rg 0 0 50 50 re f");
    }
    TempDir dir;
    writeFile(dir / "boxes.pdf", pdf.bytes());
    auto doc = Open(dir / "boxes.pdf");
    for (int dpi : {72, 144}) {
        const auto peer = PeerSizes(dir, dir / "boxes.pdf", dpi);
        ASSERT_EQ(peer.size(), pages.size());
        for (int n = 1; n <= doc->PageCount(); ++n) {
            auto picture = doc->RenderPagePicture(n, dpi, dpi, true, false);
            ASSERT_TRUE(picture) << n;
            EXPECT_EQ(QSize(picture->GetWidth(), picture->GetHeight()), peer[size_t(n - 1)])
                << "page " << n << " (" << pages[size_t(n - 1)] << ") at " << dpi << " dpi";
        }
    }
    // Twice as wide at 144 by 72 dpi, as high as at 72.
    auto wide = doc->RenderPagePicture(6, 144, 72, true, false);
    auto plain = doc->RenderPagePicture(6, 72, 72, true, false);
    EXPECT_NEAR(wide->GetWidth(), 2 * plain->GetWidth(), 1);
    EXPECT_EQ(wide->GetHeight(), plain->GetHeight());
}

// A crop box reaching past the media box is taken within it (the format
// lets no box reach past the media box, and readers cut it so): one that
// encloses the media box shows the media box, one that overlaps it shows
// the overlap, turned or not, own or inherited. The frame, the pixels and
// the page size are pdftoppm's (-cropbox), and content written onto the
// page is placed within what shows.
TEST(PDPageRender, ACropBoxReachingPastTheMediaBoxIsTakenWithinIt) {
    ORIVANT_REQUIRE_TOOL("pdftoppm");
    MiniPdf pdf;
    pdf.add("<< /Type /Catalog /Pages 2 0 R >>");
    struct Case {
        std::string Entries;
        QSizeF Shown;  // points, unturned
    };
    const std::vector<Case> cases = {
        {"/MediaBox [0 0 300 300] /CropBox [-100 -100 400 400]", {300, 300}},
        {"/MediaBox [0 0 306 396] /CropBox [0 0 612 792]", {306, 396}},
        {"/MediaBox [0 0 400 300] /CropBox [200 100 500 250]", {200, 150}},
        {"/MediaBox [0 0 400 300] /CropBox [500 400 -50 -20] /Rotate 90", {400, 300}},
        {"/MediaBox [0 0 300 200]", {300, 200}},
    };
    std::string kids;
    const int first = 3;
    for (size_t i = 0; i < cases.size(); ++i) kids += std::to_string(first + 2 * i) + " 0 R ";
    // The last page inherits a crop box larger than its media box.
    pdf.add("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(cases.size()) +
            " /CropBox [-50 -50 700 700] >>");
    for (size_t i = 0; i < cases.size(); ++i) {
        pdf.add("<< /Type /Page /Parent 2 0 R " + cases[i].Entries + " /Contents " + std::to_string(first + 2 * i + 1) +
                " 0 R >>");
        // Blue over the whole media box and beyond, a red square at its
        // lower left corner.
        pdf.addStream("<<", "0 0 1 rg -1000 -1000 3000 3000 re f 1 0 0 rg 0 0 50 50 re f");
    }
    TempDir dir;
    const fs::path file = dir / "crop.pdf";
    writeFile(file, pdf.bytes());
    auto doc = Open(file);
    const auto peer = PeerSizes(dir, file, 72);
    ASSERT_EQ(peer.size(), cases.size());
    for (int n = 1; n <= doc->PageCount(); ++n) {
        const Case& c = cases[size_t(n - 1)];
        SCOPED_TRACE("page " + std::to_string(n) + " (" + c.Entries + ")");
        TqzPDPage* page = doc->GetPage(n);
        const TqzPageSize size = page->GetPageSize();
        EXPECT_NEAR(size.Width, c.Shown.width(), 1e-9);
        EXPECT_NEAR(size.Height, c.Shown.height(), 1e-9);
        const auto [l, b, r, t] = page->GetWriteBox();
        EXPECT_NEAR(r - l, c.Shown.width(), 1e-9);
        EXPECT_NEAR(t - b, c.Shown.height(), 1e-9);
        auto picture = doc->RenderPagePicture(n, 72, 72, true, false);
        ASSERT_TRUE(picture);
        const QImage ours = Replayed(*picture);
        EXPECT_EQ(ours.size(), peer[size_t(n - 1)]);
        const fs::path one = dir / ("peer-" + std::to_string(n));
        run({"pdftoppm", "-r", "72", "-cropbox", "-f", std::to_string(n), "-l", std::to_string(n), "-singlefile",
             file.string(), one.string()});
        const QImage theirs(QString::fromStdString(one.string() + ".ppm"));
        ASSERT_EQ(theirs.size(), ours.size());
        int differ = 0;
        for (int y = 0; y < ours.height(); ++y)
            for (int x = 0; x < ours.width(); ++x) {
                const QRgb a = ours.pixel(x, y), z = theirs.pixel(x, y);
                differ += std::abs(qRed(a) - qRed(z)) > 64 || std::abs(qGreen(a) - qGreen(z)) > 64 ||
                          std::abs(qBlue(a) - qBlue(z)) > 64;
            }
        EXPECT_LT(differ, ours.width() * ours.height() / 100) << differ << " pixels differ";
    }
}

// One widget of each kind that matters on a page, turned or not: a field
// whose normal appearance fills its rectangle red, a check box whose /AS
// picks the green appearance, a hidden widget (blue), and a link with an
// appearance (never drawn by the page). Printing draws the widgets where
// pdftoppm does; not printing draws none, as pdftoppm -hide-annotations.
TEST(PDPageRender, WidgetsDrawnWhenPrinting) {
    ORIVANT_REQUIRE_TOOL("pdftoppm");
    for (const std::string rotate : {"0", "90"}) {
        MiniPdf pdf;
        pdf.add("<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [5 0 R 7 0 R 9 0 R] >> >>");
        pdf.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
        pdf.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Rotate " + rotate +
                " /Contents 4 0 R /Annots [5 0 R 7 0 R 9 0 R 11 0 R] >>");
        pdf.addStream("<<", "0 0 0 RG 1 w 5 5 290 190 re S");
        // 5, 6: a text field, appearance scaled from a 10 x 10 box into its rectangle.
        pdf.add("<< /Type /Annot /Subtype /Widget /FT /Tx /T (a) /F 4 /Rect [20 20 80 60] /AP << /N 6 0 R >> >>");
        pdf.addStream("<< /Type /XObject /Subtype /Form /BBox [0 0 10 10]", "1 0 0 rg 0 0 10 10 re f");
        // 7, 8: a check box on.
        pdf.add("<< /Type /Annot /Subtype /Widget /FT /Btn /T (b) /V /Yes /AS /Yes /Rect [120 20 160 60] "
                "/AP << /N << /Yes 8 0 R /Off 13 0 R >> >> >>");
        pdf.addStream("<< /Type /XObject /Subtype /Form /BBox [0 0 40 40]", "0 1 0 rg 0 0 40 40 re f");
        // 9, 10: hidden.
        pdf.add("<< /Type /Annot /Subtype /Widget /FT /Tx /T (c) /F 2 /Rect [200 20 260 60] /AP << /N 10 0 R >> >>");
        pdf.addStream("<< /Type /XObject /Subtype /Form /BBox [0 0 60 40]", "0 0 1 rg 0 0 60 40 re f");
        // 11, 12: a link with an appearance.
        pdf.add("<< /Type /Annot /Subtype /Link /Rect [20 120 80 160] /AP << /N 12 0 R >> >>");
        pdf.addStream("<< /Type /XObject /Subtype /Form /BBox [0 0 60 40]", "1 0 1 rg 0 0 60 40 re f");
        // 13: the check box's off appearance.
        pdf.addStream("<< /Type /XObject /Subtype /Form /BBox [0 0 40 40]", "0 0 0 rg 0 0 40 40 re f");
        TempDir dir;
        writeFile(dir / "w.pdf", pdf.bytes());
        auto doc = Open(dir / "w.pdf");
        // Points in page space at the middle of each annotation.
        const struct {
            const char* what;
            double x, y;
            bool widget;
        } spots[] = {{"field", 50, 40, true}, {"check box", 140, 40, true}, {"hidden", 230, 40, false}};
        for (bool printing : {true, false}) {
            auto picture = doc->RenderPagePicture(1, 72, 72, false, printing);
            ASSERT_TRUE(picture);
            const QImage ours = Replayed(*picture);
            const QImage peer = Peer(dir, dir / "w.pdf", 72, !printing);
            ASSERT_EQ(ours.size(), peer.size());
            for (const auto& s : spots) {
                // Page point to pixel: the page turned clockwise by /Rotate.
                const QPoint p = rotate == "0" ? QPoint(int(s.x), int(200 - s.y)) : QPoint(int(s.y), int(s.x));
                const QRgb o = ours.pixel(p), q = peer.pixel(p);
                EXPECT_EQ(o, q) << s.what << " rotate " << rotate << (printing ? " printing" : " on screen");
                EXPECT_EQ(o != qRgb(255, 255, 255), printing && s.widget) << s.what;
            }
        }
    }
}

// Annotations other than form fields draw their normal appearance on screen
// unless Hidden or NoView, and when printing only with Print, as pdftoppm
// shows them on screen; pop-ups are never drawn.
TEST(PDPageRender, OtherAnnotationsFollowTheirFlags) {
    ORIVANT_REQUIRE_TOOL("pdftoppm");
    const struct {
        const char* what;
        std::string annot;
        bool screen, print;
    } cases[] = {
        {"no flags", "/Subtype /Square", true, false},
        {"print", "/Subtype /Square /F 4", true, true},
        {"hidden", "/Subtype /Stamp /F 6", false, false},
        {"no view", "/Subtype /FreeText /F 36", false, true},
        {"pop-up", "/Subtype /Popup /F 4", false, false},
    };
    MiniPdf pdf;
    pdf.add("<< /Type /Catalog /Pages 2 0 R >>");
    pdf.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    std::string annots;
    for (size_t i = 0; i < std::size(cases); ++i) annots += std::to_string(5 + 2 * i) + " 0 R ";
    pdf.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 60] /Contents 4 0 R /Annots [" + annots + "] >>");
    pdf.addStream("<<", "");
    for (size_t i = 0; i < std::size(cases); ++i) {
        const int x = 10 + 60 * static_cast<int>(i);
        pdf.add("<< /Type /Annot " + cases[i].annot + " /Rect [" + std::to_string(x) + " 10 " +
                std::to_string(x + 40) + " 50] /AP << /N " + std::to_string(6 + 2 * i) + " 0 R >> >>");
        pdf.addStream("<< /Subtype /Form /BBox [0 0 40 40]", "0 0 1 rg 0 0 40 40 re f");
    }
    TempDir dir;
    writeFile(dir / "a.pdf", pdf.bytes());
    auto doc = Open(dir / "a.pdf");
    const QImage peer = Peer(dir, dir / "a.pdf", 72, false);
    for (bool printing : {false, true}) {
        auto picture = doc->RenderPagePicture(1, 72, 72, false, printing);
        ASSERT_TRUE(picture);
        const QImage ours = Replayed(*picture);
        for (size_t i = 0; i < std::size(cases); ++i) {
            const QPoint p(30 + 60 * static_cast<int>(i), 30);
            const bool drawn = ours.pixel(p) == qRgb(0, 0, 255);
            EXPECT_EQ(drawn, printing ? cases[i].print : cases[i].screen)
                << cases[i].what << (printing ? " printing" : " on screen");
            if (!printing && i + 1 < std::size(cases)) {
                EXPECT_EQ(ours.pixel(p), peer.pixel(p)) << cases[i].what;
            }
        }
    }
}

// Appearance states and flags as the annotation pass reads them.
TEST(PDPageRender, AppearanceStates) {
    const struct {
        std::string annot;
        QRgb expected;
    } cases[] = {
        {"/AS /Yes", qRgb(0, 255, 0)},
        {"/AS /Maybe", qRgb(0, 0, 0)},  // no such state: the Off appearance
        {"/V /Yes /AS /Off", qRgb(0, 255, 0)},  // the field's value wins over /AS
        {"/AS /Yes /F 1", qRgb(255, 255, 255)},
        {"/AS /Yes /F 4", qRgb(0, 255, 0)},
    };
    for (const auto& c : cases) {
        MiniPdf pdf;
        pdf.add("<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [5 0 R] >> >>");
        pdf.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
        pdf.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R /Annots [5 0 R] >>");
        pdf.addStream("<<", "");
        pdf.add("<< /Type /Annot /Subtype /Widget /FT /Btn " + c.annot +
                " /Rect [10 10 50 50] /AP << /N << /Yes 6 0 R /Off 7 0 R >> >> >>");
        pdf.addStream("<< /Subtype /Form /BBox [0 0 40 40]", "0 1 0 rg 0 0 40 40 re f");
        pdf.addStream("<< /Subtype /Form /BBox [0 0 40 40]", "0 0 0 rg 0 0 40 40 re f");
        TempDir dir;
        writeFile(dir / "s.pdf", pdf.bytes());
        auto doc = Open(dir / "s.pdf");
        auto picture = doc->RenderPagePicture(1, 72, 72, false, true);
        ASSERT_TRUE(picture) << c.annot;
        EXPECT_EQ(Replayed(*picture).pixel(30, 70), c.expected) << c.annot;
    }
}

// Appearance streams that leave /Subtype out are drawn as forms, in the
// colours their own resources name or, without resources of their own, the
// page's; a stream of /N that is an image is no appearance. As pdftoppm
// draws them.
TEST(PDPageRender, AppearancesWithoutSubtypeDrawWithTheirResources) {
    ORIVANT_REQUIRE_TOOL("pdftoppm");
    MiniPdf pdf;
    pdf.add("<< /Type /Catalog /Pages 2 0 R >>");
    pdf.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 160 60] /Contents 4 0 R /Annots [5 0 R 6 0 R 7 0 R] "
            "/Resources << /ColorSpace << /P0 [/Indexed /DeviceRGB 0 <0080FF>] >> >> >>");
    pdf.addStream("<<", "");
    pdf.add("<< /Type /Annot /Subtype /Stamp /F 4 /AS /On /Rect [10 10 50 50] "
            "/AP << /N << /On 8 0 R >> >> >>");
    pdf.add("<< /Type /Annot /Subtype /Square /F 4 /Rect [60 10 100 50] /AP << /N 9 0 R >> >>");
    pdf.add("<< /Type /Annot /Subtype /Square /F 4 /Rect [110 10 150 50] /AP << /N 10 0 R >> >>");
    pdf.addStream("<< /BBox [0 0 40 40] /Resources << /ColorSpace << /CS0 [/Indexed /DeviceRGB 0 <FF8000>] >> >>",
                  "/CS0 cs 0 sc 0 0 40 40 re f");
    pdf.addStream("<< /BBox [0 0 40 40]", "/P0 cs 0 sc 0 0 40 40 re f");
    pdf.addStream("<< /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 "
                  "/BBox [0 0 40 40]",
                  "A");
    TempDir dir;
    writeFile(dir / "n.pdf", pdf.bytes());
    auto doc = Open(dir / "n.pdf");
    const QImage peer = Peer(dir, dir / "n.pdf", 72, false);
    for (bool printing : {false, true}) {
        auto picture = doc->RenderPagePicture(1, 72, 72, false, printing);
        ASSERT_TRUE(picture);
        const QImage ours = Replayed(*picture);
        ASSERT_EQ(ours.size(), peer.size());
        const struct {
            const char* what;
            QPoint at;
            QRgb expected;
        } spots[] = {{"own resources", {30, 30}, qRgb(255, 128, 0)},
                     {"the page's", {80, 30}, qRgb(0, 128, 255)},
                     {"an image", {130, 30}, qRgb(255, 255, 255)}};
        for (const auto& spot : spots) {
            EXPECT_EQ(ours.pixel(spot.at), spot.expected) << spot.what;
            EXPECT_EQ(ours.pixel(spot.at), peer.pixel(spot.at)) << spot.what;
        }
    }
}

// A widget tree that lists itself: drawn once, the pass ends.
TEST(PDPageRender, AnnotationLoopsEnd) {
    MiniPdf pdf;
    pdf.add("<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [5 0 R] >> >>");
    pdf.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R /Annots [5 0 R 5 0 R] >>");
    pdf.addStream("<<", "");
    pdf.add("<< /FT /Btn /Kids [5 0 R 6 0 R] >>");
    pdf.add("<< /Subtype /Widget /Parent 5 0 R /Rect [0 0 10 10] /AP << /N 7 0 R >> >>");
    pdf.addStream("<< /Subtype /Form /BBox [0 0 10 10]", "0 0 0 rg 0 0 10 10 re f");
    TempDir dir;
    writeFile(dir / "l.pdf", pdf.bytes());
    auto doc = Open(dir / "l.pdf");
    TqzRecordingDevice device;
    doc->DisplayPage(device, 1, 72, 72, 0, true, true, true, true);
    EXPECT_EQ(device.Count("Fill"), 1);
    EXPECT_EQ(device.Count("EndPage"), 1);
}

// The turn is applied at replay; the stored picture is the same for every
// angle, and an angle that is not a quarter turn paints only white. A page
// without contents gives no picture and leaves the painter alone.
TEST(PDPageRender, TurnAtReplayAndEmptyPages) {
    MiniPdf pdf;
    pdf.add("<< /Type /Catalog /Pages 2 0 R >>");
    pdf.add("<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>");
    pdf.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 4 0 R >>");
    pdf.addStream("<<", "1 0 0 rg 0 0 100 100 re f");
    pdf.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] >>");
    TempDir dir;
    writeFile(dir / "t.pdf", pdf.bytes());
    auto doc = Open(dir / "t.pdf");
    std::string a, b;
    doc->RenderToMetafile(a, 1, 72, 72, true, false);
    doc->RenderToMetafile(b, 1, 72, 72, true, false);
    ASSERT_FALSE(a.empty());
    EXPECT_EQ(a, b);
    const struct {
        int angle;
        QPoint red, white;
    } cases[] = {
        {0, {20, 50}, {180, 50}},   {90, {50, 20}, {50, 180}},   {180, {180, 50}, {20, 50}},
        {270, {50, 180}, {50, 20}}, {-90, {50, 180}, {50, 20}},  {-270, {50, 20}, {50, 180}},
    };
    for (const auto& c : cases) {
        const bool turned = c.angle % 180 != 0;
        QImage image(turned ? 100 : 200, turned ? 200 : 100, QImage::Format_RGB32);
        image.fill(Qt::black);
        {
            QPainter painter(&image);
            doc->RenderToCanvas(painter, 1, image.width(), image.height(), 72, 72, c.angle, false, false);
        }
        EXPECT_EQ(image.pixel(c.red), qRgb(255, 0, 0)) << c.angle;
        EXPECT_EQ(image.pixel(c.white), qRgb(255, 255, 255)) << c.angle;
        QImage fromBytes(image.size(), QImage::Format_RGB32);
        {
            QPainter painter(&fromBytes);
            TqzPDDocument::RenderImageToDC(a, painter, image.width(), image.height(), c.angle);
        }
        EXPECT_EQ(fromBytes, image) << c.angle;
    }
    QImage odd(200, 100, QImage::Format_RGB32);
    odd.fill(Qt::black);
    {
        QPainter painter(&odd);
        doc->RenderToCanvas(painter, 1, 200, 100, 72, 72, 45, false, false);
    }
    EXPECT_EQ(odd.pixel(20, 50), qRgb(255, 255, 255));
    // Page 2 has no contents.
    std::string empty = "x";
    doc->RenderToMetafile(empty, 2, 72, 72, true, false);
    EXPECT_TRUE(empty.empty());
    EXPECT_EQ(doc->RenderPagePicture(2, 72, 72, true, true), nullptr);
    QImage untouched(200, 100, QImage::Format_RGB32);
    untouched.fill(Qt::black);
    {
        QPainter painter(&untouched);
        doc->RenderToCanvas(painter, 2, 200, 100, 72, 72, 0, false, false);
    }
    EXPECT_EQ(untouched.pixel(100, 50), qRgb(0, 0, 0));
    EXPECT_EQ(doc->RenderPagePicture(3, 72, 72, true, true), nullptr);
}

// An appearance whose resources name no fonts draws its text with the
// page's fonts; one with fonts of its own uses only those.
TEST(PDPageRender, AppearanceTextUsesThePageFonts) {
    for (const std::string own : {"<< /ProcSet [/PDF /Text] >>", "<< /Font << /F9 8 0 R >> >>"}) {
        MiniPdf pdf;
        pdf.add("<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [5 0 R] >> >>");
        pdf.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
        pdf.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 4 0 R /Annots [5 0 R] "
                "/Resources << /Font << /F1 7 0 R >> >> >>");
        pdf.addStream("<<", "");
        pdf.add("<< /Type /Annot /Subtype /Widget /FT /Tx /Rect [10 10 190 50] /AP << /N 6 0 R >> >>");
        pdf.addStream("<< /Subtype /Form /BBox [0 0 180 40] /Resources " + own, "BT /F1 12 Tf 2 10 Td (Hi) Tj ET");
        pdf.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
        pdf.add("<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>");
        TempDir dir;
        writeFile(dir / "f.pdf", pdf.bytes());
        auto doc = Open(dir / "f.pdf");
        TqzRecordingDevice device;
        device.SetUseDrawChar(true);
        doc->DisplayPage(device, 1, 72, 72, 0, true, true, true, true);
        EXPECT_EQ(device.Count("DrawChar"), own.find("/F9") == std::string::npos ? 2 : 0) << own;
    }
}

// Composite fonts that bring no font file take their glyphs through the
// collection's Unicode map from the system's CMap files; the document's
// own folder setting (".\CMAPS\") must not hide those. The Japanese text
// of the corpus page then shows as pdftoppm shows it.
TEST(PDPageRender, NonEmbeddedCompositeFontsReachTheSystemCMaps) {
    ORIVANT_REQUIRE_TOOL("pdftoppm");
    ORIVANT_REQUIRE_FIXTURE(::orivant::test::corpusDir());
    if (!fs::exists("/usr/share/poppler/cMap/Adobe-Japan1/Adobe-Japan1-UCS2")) GTEST_SKIP() << "no poppler-data";
    const fs::path file = corpusDir() / "feature-files" / "noembed-identity.pdf";
    ORIVANT_REQUIRE_FIXTURE(file);
    TempDir dir;
    auto doc = Open(file);
    auto picture = doc->RenderPagePicture(1, 96, 96, true, false);
    ASSERT_TRUE(picture);
    const QImage ours = Replayed(*picture);
    const QImage peer = Peer(dir, file, 96, false);
    ASSERT_EQ(ours.size(), peer.size());
    // The kana run of the first line: ink where pdftoppm has ink.
    int peerInk = 0, bothInk = 0;
    for (int y = 166; y < 192; ++y)
        for (int x = 220; x < 288; ++x) {
            const bool p = qGray(peer.pixel(x, y)) < 128;
            peerInk += p;
            bothInk += p && qGray(ours.pixel(x, y)) < 160;
        }
    ASSERT_GT(peerInk, 100);
    EXPECT_GT(bothInk, peerInk * 9 / 10) << bothInk << " of " << peerInk;
}
