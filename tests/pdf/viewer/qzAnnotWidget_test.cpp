// The annotation widgets of an interactive viewer: which annotations get
// one and where it lies, links that move the view to the page mutool names
// or hand only web and mail addresses on, attachments written with the
// bytes pdfdetach gives and only inside the folder they are meant for, and
// damaged annotations that give a widget or none.

#include "UrlOpener.h"
#include "ViewerSuite.h"
#include "qzAnnotWidget.h"
#include "qzPDFAnnotation.h"
#include "qzPageSurface.h"
#include "qzWidgetManager.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QMenu>
#include <QTest>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <sstream>

namespace fs = std::filesystem;
using namespace orivant::test;

namespace {

// A raw PDF of numbered objects (1 catalog, 2 pages, then the rest) made
// well-formed by qpdf. Empty path when qpdf failed.
fs::path BuildPdf(const TempDir& dir, const std::string& name, const std::vector<std::string>& objects) {
    std::string body = "%PDF-1.7\n";
    for (size_t i = 0; i < objects.size(); ++i)
        body += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    body += "trailer << /Root 1 0 R /Size " + std::to_string(objects.size() + 1) + " >>\n%%EOF\n";
    const fs::path raw = dir.path() / (name + ".raw.pdf"), out = dir.path() / (name + ".pdf");
    writeFile(raw, body);
    const CommandResult r = run({"qpdf", raw.string(), out.string()});
    return r.exitCode == 0 || r.exitCode == 3 ? out : fs::path();
}

std::string Stream(const std::string& dict, const std::string& data) {
    return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// Objects added to a Fixture are numbered after the six fixed ones.
constexpr int kFixed = 6;

// Page 1 carries the links and the bad rectangles, page 2 the shapes,
// free text and attachments; page 3 is a target only. Objects: 3-5 pages,
// 6 content, 7.. annotations.
struct Fixture {
    std::vector<std::string> objects;
    std::vector<std::string> annots[3];
    int Add(const std::string& object) {
        objects.push_back(object);
        return kFixed + int(objects.size());
    }
    void Annot(int page, const std::string& dict) { annots[page - 1].push_back(std::to_string(Add(dict)) + " 0 R"); }
    fs::path Make(const TempDir& dir, const std::string& name) {
        std::vector<std::string> all = {"<< /Type /Catalog /Pages 2 0 R >>",
                                        "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>"};
        for (int p = 0; p < 3; ++p) {
            std::string list;
            for (const auto& a : annots[p]) list += a + " ";
            all.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 6 0 R /Annots [" + list +
                          "] >>");
        }
        all.push_back(Stream("", "0 0 1 rg 20 20 40 40 re f"));
        all.insert(all.end(), objects.begin(), objects.end());
        return BuildPdf(dir, name, all);
    }
};
std::string Link(const std::string& rect, const std::string& rest) {
    return "<< /Type /Annot /Subtype /Link /Rect [" + rect + "] /Border [0 0 0] " + rest + " >>";
}

struct Attached {
    std::string name;  // as the file names it
    std::string bytes;
    std::string expected;  // the name it takes in a folder
};
const std::vector<Attached> kAttached = {
    {"notes.txt", "plain notes\n", "notes.txt"},
    {"../../escape.txt", "up and out", "escape.txt"},
    {"/tmp/absolute.pdf", "%PDF-fake", "absolute.pdf"},
    {"C:\\\\Windows\\\\evil.exe", std::string("MZ\0\x01\x02", 5), "evil.exe"},
    {"run.sh", "#!/bin/sh\necho hi\n", "run.sh"},
    {"CON", "device", "attachment"},
};

fs::path MakeFixture(const TempDir& dir) {
    Fixture f;
    auto page = [](int n) { return std::to_string(2 + n) + " 0 R"; };
    // Links, top down on page 1, 30 points apart from y 760.
    const std::vector<std::string> links = {
        "/Dest [" + page(3) + " /XYZ 0 792 0]",
        "/A << /S /GoTo /D [" + page(2) + " /Fit] >>",
        "/Dest [" + page(2) + " /Fit] /A << /S /GoTo /D [" + page(3) + " /Fit] >>",
        "/A << /S /URI /URI (http://example.com/a) >>",
        "/A << /S /URI /URI (HTTPS://example.org/b?c=d) >>",
        "/A << /S /URI /URI (mailto:someone@example.com) >>",
        "/A << /S /URI /URI (file:///etc/passwd) >>",
        "/A << /S /URI /URI (javascript:alert\\(1\\)) >>",
        "/A << /S /URI /URI (/usr/bin/xterm) >>",
        "/A << /S /Launch /F (/usr/bin/xterm) >>",
        "/A << /S /JavaScript /JS (app.alert\\(1\\)) >>",
        "/A << /S /GoToR /F (other.pdf) /D [1 /Fit] >>",
        "",
    };
    for (size_t i = 0; i < links.size(); ++i) {
        const int y = 760 - 30 * int(i);
        f.Annot(1, Link("50 " + std::to_string(y - 20) + " 150 " + std::to_string(y), links[i]));
    }
    // Bad rectangles: empty, negative, huge, off the page, reversed, none.
    for (const std::string rect : {"300 300 300 300", "-100 -100 -50 -50", "-1e30 -1e30 1e30 1e30",
                                   "700 900 800 1000", "400 100 300 50"})
        f.Annot(1, Link(rect, "/Dest [" + page(2) + " /Fit]"));
    f.Annot(1, "<< /Type /Annot /Subtype /Square /Contents (no rect) >>");
    f.Annot(1, "<< /Type /Annot /Subtype /Circle /Rect [1 2 3] >>");
    // Shapes and text on page 2.
    f.Annot(2, "<< /Type /Annot /Subtype /Square /Rect [100 600 200 700] /IC [1 0 0] /Contents (A square) >>");
    f.Annot(2, "<< /Type /Annot /Subtype /Circle /Rect [300 600 400 700] /IC [0 1 0] /Contents (A circle) >>");
    f.Annot(2, "<< /Type /Annot /Subtype /FreeText /Rect [100 400 300 450] /Contents (Free words) /C [0 0 1] "
               "/DA (/Helv 12 Tf 0 g) >>");
    f.Annot(2, "<< /Type /Annot /Subtype /Text /Rect [500 500 520 520] /Contents (a note: no widget) >>");
    for (size_t i = 0; i < kAttached.size(); ++i) {
        const int file = f.Add(Stream("/Type /EmbeddedFile", kAttached[i].bytes));
        const int y = 300 - 30 * int(i);
        f.Annot(2, "<< /Type /Annot /Subtype /FileAttachment /Rect [50 " + std::to_string(y - 20) + " 70 " +
                       std::to_string(y) + "] /FS << /Type /Filespec /F (" + kAttached[i].name + ") /UF (" +
                       kAttached[i].name + ") /EF << /F " + std::to_string(file) + " 0 R >> >> >>");
    }
    return f.Make(dir, "annots");
}

template <class T>
std::vector<T*> WidgetsOf(TqzPageSurface* s) {
    std::vector<T*> out;
    if (!s) return out;
    for (const auto& w : s->Widgets())
        if (auto* t = dynamic_cast<T*>(w.get())) out.push_back(t);
    return out;
}

// The widget over the annotation whose upper edge is ATop points from the
// top of the page (the wrappers keep the file's order of the edges).
template <class T>
T* At(TqzPageSurface* s, double ALeft, double ATop) {
    for (T* w : WidgetsOf<T>(s)) {
        TqzPDFAnnotation* a = w->Annotation();
        if (std::abs(a->GetRectLeft() - ALeft) < 1 && std::abs(std::min(a->GetRectTop(), a->GetRectBottom()) - ATop) < 1)
            return w;
    }
    return nullptr;
}

// Records the addresses handed to the desktop while it lives.
struct OpenerRecorder {
    std::vector<std::string> seen;
    orivant::platform::UrlOpenHandler previous;
    OpenerRecorder() {
        previous = orivant::platform::SetUrlOpenHandler([this](const std::string& a) { seen.push_back(a); });
    }
    ~OpenerRecorder() { orivant::platform::SetUrlOpenHandler(std::move(previous)); }
};
struct FileRecorder {
    std::vector<fs::path> seen;
    TqzAttachmentAnnotWidget::TFileOpener previous;
    FileRecorder() {
        previous = TqzAttachmentAnnotWidget::SetFileOpener([this](const fs::path& p) { seen.push_back(p); });
    }
    ~FileRecorder() { TqzAttachmentAnnotWidget::SetFileOpener(std::move(previous)); }
};

void Click(QWidget* w) {
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    QCoreApplication::processEvents();
}

class AnnotWidgetTest : public ViewerSuite {
protected:
    static void SetUpTestSuite() {
        if (!haveTool("qpdf")) return;
        dir_ = std::make_unique<TempDir>();
        pdf_ = MakeFixture(*dir_);
    }
    TqzPDFViewer& OpenInteractive(double zoom = 100) {
        Open({}, zoom);
        viewer_->SetInteractiveAnnots(true);
        viewer_->UpdateWidgets(true);
        return *viewer_;
    }
    TqzPageSurface* Shown(int page) {
        viewer_->GoToPage(page, 0, 0);
        QCoreApplication::processEvents();
        return Surface(page);
    }
};

TEST_F(AnnotWidgetTest, WidgetsOnlyWhenInteractiveAndOnlyForTheirKinds) {
    Open();
    EXPECT_TRUE(WidgetsOf<TqzAnnotWidget>(Surface(1)).empty());
    viewer_.reset();
    OpenInteractive();
    // Thirteen links at sane places and five with bad rectangles: each a
    // widget.
    EXPECT_EQ(WidgetsOf<TqzLinkAnnotWidget>(Surface(1)).size(), 18u);
    TqzPageSurface* two = Shown(2);
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(WidgetsOf<TqzSquareAnnotWidget>(two).size(), 1u);
    EXPECT_EQ(WidgetsOf<TqzCircleAnnotWidget>(two).size(), 1u);
    EXPECT_EQ(WidgetsOf<TqzFreeTextAnnotWidget>(two).size(), 1u);
    EXPECT_EQ(WidgetsOf<TqzAttachmentAnnotWidget>(two).size(), kAttached.size());
    // The note has no widget: every annotation widget is of the five kinds.
    EXPECT_EQ(WidgetsOf<TqzAnnotWidget>(two).size(), 3 + kAttached.size());

    auto* square = At<TqzSquareAnnotWidget>(two, 100, 92);
    ASSERT_NE(square, nullptr);
    EXPECT_EQ(square->toolTip(), "A square");
    EXPECT_EQ(square->BrushColor(), QColor(255, 0, 0));
    EXPECT_EQ(square->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(At<TqzCircleAnnotWidget>(two, 300, 92)->Shape(), TqzShapeType::stEllipse);
    auto* text = At<TqzFreeTextAnnotWidget>(two, 100, 342);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->Content(), "Free words");
    EXPECT_EQ(text->PenColor(), QColor(0, 0, 255));
    auto* file = At<TqzAttachmentAnnotWidget>(two, 50, 492);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->toolTip(), "notes.txt");
    // The attachment shows its mark: dark strokes in the middle of the widget.
    const QImage mark = file->grab().toImage();
    int dark = 0;
    for (int y = 0; y < mark.height(); ++y)
        for (int x = 0; x < mark.width(); ++x) dark += qGray(mark.pixel(x, y)) < 96;
    EXPECT_GT(dark, 10);
    // The mouse over it frames it for good.
    file->DoOnMouseEnter();
    file->DoOnMouseLeave();
    EXPECT_EQ(file->PenStyle(), TqzPenStyle::psSolid);
    EXPECT_EQ(file->PenWidth(), 2);

    // Off again, the widgets go.
    viewer_->SetInteractiveAnnots(false);
    viewer_->UpdateWidgets(true);
    EXPECT_TRUE(WidgetsOf<TqzAnnotWidget>(Surface(2)).empty());
}

TEST_F(AnnotWidgetTest, TheWidgetCoversItsRectangleAtAnyZoomAndTurn) {
    struct Case {
        double zoom;
        TqzRotationAngle turn;
        QRect geometry;
    };
    // The square spans (100, 92) to (200, 192) points from the top left:
    // pixels 133.3 to 266.7 across, 122.7 to 256 down at 100 %; turned a
    // quarter, its left edge shows at 1056 - 256 = 800.
    const Case cases[] = {
        {100, TqzRotationAngle::ra0, QRect(133, 123, 134, 133)},
        {200, TqzRotationAngle::ra0, QRect(266, 246, 268, 266)},
        {100, TqzRotationAngle::raCW90, QRect(800, 133, 133, 134)},
    };
    for (const Case& c : cases) {
        OpenInteractive(c.zoom);
        viewer_->SetRotationAngle(c.turn);
        auto* square = At<TqzSquareAnnotWidget>(Shown(2), 100, 92);
        ASSERT_NE(square, nullptr);
        const QRect g = square->geometry();
        // A pixel either way for rounding of the page's place.
        EXPECT_NEAR(g.left(), c.geometry.left(), 1) << c.zoom << " " << int(c.turn);
        EXPECT_NEAR(g.top(), c.geometry.top(), 1) << c.zoom << " " << int(c.turn);
        EXPECT_NEAR(g.width(), c.geometry.width(), 1) << c.zoom << " " << int(c.turn);
        EXPECT_NEAR(g.height(), c.geometry.height(), 1) << c.zoom << " " << int(c.turn);
        viewer_.reset();
    }
}

TEST_F(AnnotWidgetTest, LinksMoveTheViewOrHandOnlyWebAndMailAddresses) {
    OpenerRecorder opener;
    struct Case {
        int index;  // the link's place on page 1, top down
        int page;   // where the view goes (1: stays)
        std::string opened;
    };
    const Case cases[] = {
        {0, 3, ""},  // a destination
        {1, 2, ""},  // a go-to action
        {2, 2, ""},  // both: the destination wins
        {3, 1, "http://example.com/a"},
        {4, 1, "HTTPS://example.org/b?c=d"},
        {5, 1, "mailto:someone@example.com"},
        {6, 1, ""},   // file
        {7, 1, ""},   // javascript address
        {8, 1, ""},   // a bare path
        {9, 1, ""},   // launch
        {10, 1, ""},  // script
        {11, 1, ""},  // another file's page
        {12, 1, ""},  // nothing at all
    };
    OpenInteractive();
    for (const Case& c : cases) {
        opener.seen.clear();
        viewer_->GoToPage(1, 0, 0);
        QCoreApplication::processEvents();
        auto* link = At<TqzLinkAnnotWidget>(Surface(1), 50, 32 + 30 * c.index);
        ASSERT_NE(link, nullptr) << c.index;
        Click(link);
        EXPECT_EQ(viewer_->GetCurrentPageIndex(), c.page) << c.index;
        if (c.opened.empty())
            EXPECT_TRUE(opener.seen.empty()) << c.index << " " << (opener.seen.empty() ? "" : opener.seen[0]);
        else
            EXPECT_EQ(opener.seen, std::vector<std::string>{c.opened}) << c.index;
    }
    // A right click follows nothing.
    auto* first = At<TqzLinkAnnotWidget>(Surface(1), 50, 32);
    QTest::mouseClick(first, Qt::RightButton, {}, first->rect().center());
    QCoreApplication::processEvents();
    EXPECT_EQ(viewer_->GetCurrentPageIndex(), 1);
}

TEST_F(AnnotWidgetTest, BadRectanglesGiveWidgetsThatStillWork) {
    OpenInteractive();
    const auto links = WidgetsOf<TqzLinkAnnotWidget>(Surface(1));
    for (TqzLinkAnnotWidget* w : links) {
        // Within what a window coordinate holds, whatever the file says.
        EXPECT_GE(w->width(), 0);
        EXPECT_LT(std::abs(w->x()), 1 << 24);
        w->UpdateWidget();
    }
    // Zooming and turning with them in place crashes nothing.
    viewer_->SetZoom(400);
    viewer_->SetRotationAngle(TqzRotationAngle::raCW270);
    viewer_->SetZoom(10);
    EXPECT_EQ(WidgetsOf<TqzLinkAnnotWidget>(Surface(1)).size(), links.size());
    // The widgets' geometry follows from the rectangles, the empty one is
    // empty.
    viewer_->SetRotationAngle(TqzRotationAngle::ra0);
    viewer_->SetZoom(100);
    auto* empty = At<TqzLinkAnnotWidget>(Surface(1), 300, 492);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->width(), 0);
}

TEST_F(AnnotWidgetTest, SavedAttachmentsEqualPdfdetachAndStayInTheFolder) {
    ORIVANT_REQUIRE_TOOL("pdfdetach");
    OpenInteractive();
    TqzPageSurface* two = Shown(2);
    const auto files = WidgetsOf<TqzAttachmentAnnotWidget>(two);
    ASSERT_EQ(files.size(), kAttached.size());
    // The chosen folder sits in a fresh one, so anything that leaves it
    // shows.
    const TempDir root, peer;
    const fs::path out = root.path() / "chosen";
    fs::create_directories(out);
    for (size_t i = 0; i < kAttached.size(); ++i) {
        auto* w = At<TqzAttachmentAnnotWidget>(two, 50, 492 + 30 * double(i));
        ASSERT_NE(w, nullptr) << i;
        EXPECT_EQ(w->SafeFileName(), kAttached[i].expected) << i;
        const auto written = w->SaveAttachmentTo(out);
        ASSERT_TRUE(written.has_value()) << i;
        EXPECT_EQ(written->parent_path(), out) << i;
        EXPECT_EQ(written->filename(), kAttached[i].expected) << i;
        // pdfdetach numbers the files from 1 in the page's order; saved
        // under a name of our choosing, since its own would leave the
        // folder.
        const fs::path theirs = peer.path() / std::to_string(i);
        const CommandResult r =
            run({"pdfdetach", "-save", std::to_string(i + 1), "-o", theirs.string(), pdf_.string()});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(readFile(*written), readFile(theirs)) << i;
        EXPECT_EQ(readFile(*written), kAttached[i].bytes) << i;
        // A name chosen in the save dialog is taken as a base name too.
        const auto chosen = w->SaveAttachmentTo(out, "../chosen-" + std::to_string(i) + ".bin");
        ASSERT_TRUE(chosen.has_value());
        EXPECT_EQ(chosen->parent_path(), out);
    }
    // Nothing landed beside the folder or in the current directory.
    size_t inside = 0;
    for (const auto& e : fs::directory_iterator(out)) inside += e.is_regular_file();
    EXPECT_EQ(inside, 2 * kAttached.size());
    EXPECT_FALSE(fs::exists(out.parent_path() / "escape.txt"));
    EXPECT_FALSE(fs::exists(fs::current_path() / "escape.txt"));
    EXPECT_FALSE(fs::exists(out.parent_path() / "chosen-0.bin"));
}

TEST_F(AnnotWidgetTest, OpeningStartsOnlySafeTypesFromAPrivateFolder) {
    FileRecorder started;
    OpenInteractive();
    TqzPageSurface* two = Shown(2);
    const fs::path folder = TqzAttachmentAnnotWidget::PrivateFolder();
    ASSERT_FALSE(folder.empty());
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_NE(folder.parent_path(), fs::current_path());

    struct Case {
        size_t index;
        bool starts;
    };
    // notes.txt and absolute.pdf are documents; the program, the script
    // and the file of no type are not started.
    const Case cases[] = {{0, true}, {1, true}, {2, true}, {3, false}, {4, false}, {5, false}};
    for (const Case& c : cases) {
        started.seen.clear();
        auto* w = At<TqzAttachmentAnnotWidget>(two, 50, 492 + 30 * double(c.index));
        ASSERT_NE(w, nullptr);
        QTest::mouseDClick(w, Qt::LeftButton, {}, w->rect().center());
        QCoreApplication::processEvents();
        if (c.starts) {
            ASSERT_EQ(started.seen.size(), 1u) << c.index;
            EXPECT_EQ(started.seen[0], folder / kAttached[c.index].expected);
            EXPECT_EQ(readFile(started.seen[0]), kAttached[c.index].bytes);
        } else {
            EXPECT_TRUE(started.seen.empty()) << c.index;
            EXPECT_FALSE(fs::exists(folder / kAttached[c.index].expected)) << c.index;
        }
        // Whatever is refused is offered for saving instead.
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->inherits("QFileDialog")) top->close();
        QCoreApplication::processEvents();
    }

    // The type check itself: by extension and without the executable bit.
    const TempDir dir;
    const struct {
        const char* name;
        bool exec;
        bool safe;
    } files[] = {{"a.PDF", false, true}, {"b.png", false, true}, {"c.txt", true, false},
                 {"d.sh", false, false}, {"e", false, false},    {"f.desktop", false, false},
                 {"g.html", false, false}, {"h.svg", false, false}};
    for (const auto& f : files) {
        const fs::path p = dir.path() / f.name;
        writeFile(p, "x");
        if (f.exec) fs::permissions(p, fs::perms::owner_exec, fs::perm_options::add);
        EXPECT_EQ(TqzAttachmentAnnotWidget::IsSafeToOpen(p), f.safe) << f.name;
    }
    EXPECT_FALSE(TqzAttachmentAnnotWidget::IsSafeToOpen(dir.path() / "missing.pdf"));
}

TEST_F(AnnotWidgetTest, RemovingAnAttachmentHidesTheWidgetAndTakesItOffThePage) {
    OpenInteractive();
    TqzPageSurface* two = Shown(2);
    auto* w = At<TqzAttachmentAnnotWidget>(two, 50, 492);
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->Menu()->actions().size(), 3);
    EXPECT_EQ(w->Menu()->actions().at(2)->text(), "&Remove Attachment");
    const int32_t before = doc_.GetAnnotations(2)->Count();
    ASSERT_TRUE(two->HasPicture());
    w->Menu()->actions().at(2)->trigger();
    EXPECT_TRUE(w->isHidden());
    EXPECT_EQ(doc_.GetAnnotations(2)->Count(), before - 1);
    // The picture that still shows the icon is dropped, to be drawn again.
    EXPECT_FALSE(two->HasPicture());
    // The wrapper now stands for nothing: the widget's commands do nothing.
    EXPECT_FALSE(w->SaveAttachmentTo(TempDir().path()).has_value());
    viewer_->UpdateWidgets(true);
    EXPECT_EQ(WidgetsOf<TqzAttachmentAnnotWidget>(Surface(2)).size(), kAttached.size() - 1);
}

// Links of real files: clicking each internal one moves the view to the
// page mutool resolves it to; web links reach the opener.
TEST(AnnotWidgetCorpusTest, LinksGoWhereMutoolSays) {
    ORIVANT_REQUIRE_FIXTURE(::orivant::test::corpusDir());
    ORIVANT_REQUIRE_TOOL("mutool");
    const TempDir dir;
    const fs::path script = dir.path() / "links.js";
    writeFile(script,
              "var doc = new Document(scriptArgs[0]);\n"
              "for (var i = 0; i < doc.countPages(); ++i) {\n"
              "  var links = doc.loadPage(i).getLinks();\n"
              "  for (var j = 0; j < links.length; ++j)\n"
              "    print(i + 1, links[j].bounds[0], links[j].bounds[1], links[j].uri);\n"
              "}\n");
    for (const char* name : {"sample-files/mistitled_outlines_example.pdf", "sample-files/libre-office-link.pdf"}) {
        const fs::path file = corpusDir() / name;
        const CommandResult r = run({"mutool", "run", script.string(), file.string()});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        ReplacePDFCacheManager(dir.path() / ("cache-" + file.stem().string()))->Activate();
        {
        TqzPDFDocument doc;
        ASSERT_TRUE(doc.LoadFromFile(file));
        TqzPDFViewer viewer;
        viewer.resize(900, 600);
        viewer.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&viewer));
        viewer.SetPDFDocument(&doc);
        viewer.SetActive(true);
        viewer.SetInteractiveAnnots(true);
        OpenerRecorder opener;
        std::istringstream lines(r.out);
        int page = 0, checked = 0;
        std::string x, y, uri;
        while (lines >> page >> x >> y >> uri) {
            viewer.GoToPage(page, 0, 0);
            viewer.UpdateWidgets(true);
            QCoreApplication::processEvents();
            auto* link = At<TqzLinkAnnotWidget>(viewer.PageManager().SurfaceOf(page), PeerNumber(x), PeerNumber(y));
            ASSERT_NE(link, nullptr) << name << " " << page << " " << x << " " << y;
            opener.seen.clear();
            Click(link);
            if (uri.rfind("#page=", 0) == 0) {
                EXPECT_EQ(viewer.GetCurrentPageIndex(), int(PeerNumber(uri.substr(6)))) << name << " " << uri;
                EXPECT_TRUE(opener.seen.empty());
            } else {
                EXPECT_EQ(opener.seen, std::vector<std::string>{uri}) << name;
            }
            ++checked;
        }
        EXPECT_GT(checked, 0) << name;
        }
        FreePDFCacheManager();
    }
}

}  // namespace
