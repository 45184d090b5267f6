// Opening a document on a worker thread while the window is built: the
// document comes out as LoadFromFile makes it (page count against pdfinfo),
// the first page's prepared picture is the one the main thread would
// render and is taken once, the window shows the page as one opened the
// ordinary way does, passwords are asked for on the caller's thread, and
// failures reach the caller. These tests also run under ThreadSanitizer
// (make tsan).

#include "RIntroViewer.h"
#include "PDBaseExceptions.h"
#include "ViewerFixtures.h"
#include "qzBackgroundOpen.h"
#include "qzExProPDFDoc.h"
#include "qzPDFUtils.h"
#include "qzPDFViewer.h"
#include "qzPageSurface.h"

#include <QApplication>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

#include <thread>
#include <typeinfo>

namespace fs = std::filesystem;
using namespace orivant::test;

namespace {


int PdfinfoPages(const fs::path& AFile) {
    const CommandResult r = run({"pdfinfo", AFile.string()});
    const auto at = r.out.find("Pages:");
    if (r.exitCode != 0 || at == std::string::npos) return -1;
    std::string count = r.out.substr(at + 6, r.out.find('\n', at) - at - 6);
    count.erase(0, count.find_first_not_of(' '));
    return static_cast<int>(PeerNumber(count));
}

// Two pages with text, made by qpdf; encrypted with the user password
// when one is given.
fs::path MakeTextPdf(const TempDir& dir, const std::string& name, const std::string& userPassword = {}) {
    const fs::path plain = MakePdf(dir, name, {{"", "BT /F1 24 Tf 72 700 Td (First page) Tj ET"},
                                               {"", "BT /F1 24 Tf 72 700 Td (Second page) Tj ET"}});
    if (plain.empty() || userPassword.empty()) return plain;
    const fs::path locked = dir / (name + "-locked.pdf");
    const CommandResult r =
        run({"qpdf", "--allow-weak-crypto", "--encrypt", userPassword, "owner", "128", "--", plain.string(), locked.string()});
    return r.exitCode == 0 || r.exitCode == 3 ? locked : fs::path();
}

class BackgroundOpenTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!haveTool("qpdf")) GTEST_SKIP() << "no qpdf";
    }
    TempDir dir_;
};

TEST_F(BackgroundOpenTest, LoadsAsLoadFromFileAndPreparesTheFirstPage) {
    if (!fs::exists(kRIntro)) GTEST_SKIP() << "no " << kRIntro << " (package r-doc-pdf)";
    if (!haveTool("pdfinfo")) GTEST_SKIP() << "no pdfinfo";
    TqzPDFDocument doc;
    {
        TqzBackgroundOpen opening(doc, kRIntro, {}, {1, 96, false});
        ASSERT_TRUE(opening.Finish());
        EXPECT_TRUE(opening.Finish()) << "a second call answers without loading again";
    }
    EXPECT_TRUE(doc.GetIsLoaded());
    EXPECT_EQ(doc.GetFileName(), kRIntro);
    EXPECT_EQ(doc.PageCount(), PdfinfoPages(kRIntro));

    // The picture the main thread renders the ordinary way.
    TqzPDFDocument plain;
    ASSERT_TRUE(plain.LoadFromFile(kRIntro));
    std::string expected;
    plain.RenderToStream(expected, 1, 0, 0, 96, 96, 0, true, false);

    // Only a request for the same page, resolution and fields gets it,
    // and only once.
    EXPECT_FALSE(doc.TakePreparedPage(2, 96, false));
    EXPECT_FALSE(doc.TakePreparedPage(1, 144, false));
    EXPECT_FALSE(doc.TakePreparedPage(1, 96, true));
    auto prepared = doc.TakePreparedPage(1, 96, false);
    ASSERT_TRUE(prepared);
    EXPECT_EQ(prepared->Bytes, expected);
    EXPECT_FALSE(doc.TakePreparedPage(1, 96, false));
}

TEST_F(BackgroundOpenTest, TheViewerShowsThePreparedPageAsARenderingPaintsIt) {
    const fs::path file = MakeTextPdf(dir_, "two");
    ASSERT_FALSE(file.empty());
    TqzPDFDocument doc;
    TqzBackgroundOpen opening(doc, file, {}, {1, GetScreenDPI(), false});
    TqzPDFViewer viewer;
    viewer.resize(700, 500);
    ASSERT_TRUE(opening.Finish());
    viewer.SetPDFDocument(&doc);
    viewer.SetZoom(100);
    viewer.SetActive(true);
    viewer.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&viewer));
    QApplication::processEvents();
    TqzPageSurface* first = viewer.PageManager().SurfaceOf(1);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->HasPicture());
    EXPECT_EQ(first->RenderCount(), 1);
    EXPECT_FALSE(doc.TakePreparedPage(1, GetScreenDPI(), false)) << "the surface took it";

    const QImage shown = viewer.screen()->grabWindow(viewer.winId()).toImage();
    ASSERT_FALSE(shown.isNull());
    // The same window on the same file opened the ordinary way, its page
    // rendered on the main thread: the same pixels.
    TqzPDFDocument plainDoc;
    ASSERT_TRUE(plainDoc.LoadFromFile(file));
    TqzPDFViewer plain;
    plain.resize(700, 500);
    plain.SetPDFDocument(&plainDoc);
    plain.SetZoom(100);
    plain.SetActive(true);
    plain.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&plain));
    QApplication::processEvents();
    const QImage expected = plain.screen()->grabWindow(plain.winId()).toImage();
    EXPECT_EQ(shown.convertToFormat(QImage::Format_RGB32), expected.convertToFormat(QImage::Format_RGB32));
    // And the page is there: dark text pixels on white.
    const QRect r = first->geometry().intersected(viewer.viewport()->rect());
    int dark = 0;
    const QImage page = shown.copy(r.translated(viewer.viewport()->mapTo(&viewer, QPoint())));
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x) dark += qGray(page.pixel(x, y)) < 96 ? 1 : 0;
    EXPECT_GT(dark, 50);
    plain.SetPDFDocument(nullptr);
    viewer.SetPDFDocument(nullptr);
}

TEST_F(BackgroundOpenTest, AChangedPageIsNotShownFromThePreparedPicture) {
    const fs::path file = MakeTextPdf(dir_, "mask");
    ASSERT_FALSE(file.empty());
    TqzPDFDocument doc;
    TqzBackgroundOpen opening(doc, file, {}, {1, 96, false});
    ASSERT_TRUE(opening.Finish());
    doc.MaskRect(1, QRect(0, 0, 50, 50), Qt::black);
    EXPECT_FALSE(doc.TakePreparedPage(1, 96, false));
}

TEST_F(BackgroundOpenTest, PasswordsAreAskedForOnTheCallersThread) {
    const fs::path file = MakeTextPdf(dir_, "locked", "secret");
    ASSERT_FALSE(file.empty());
    {
        // Without a handler the failure reaches the caller.
        TqzPDFDocument doc;
        TqzBackgroundOpen opening(doc, file, {}, {});
        EXPECT_THROW(opening.Finish(), ExPasswordRequired);
        EXPECT_FALSE(doc.GetIsLoaded());
    }
    TqzPDFDocument doc;
    std::vector<std::thread::id> askedOn;
    doc.OnPassword = [&](TqzCustomPDFDocument&, std::u16string& Password, bool& Continue, int32_t) {
        askedOn.push_back(std::this_thread::get_id());
        Password = u"secret";
        Continue = true;
    };
    TqzBackgroundOpen opening(doc, file, {}, {});
    EXPECT_TRUE(opening.Finish());
    EXPECT_TRUE(doc.GetIsLoaded());
    EXPECT_EQ(doc.PageCount(), 2);
    ASSERT_EQ(askedOn.size(), 1u);
    EXPECT_EQ(askedOn[0], std::this_thread::get_id());
    // With the right password given at the start, no one is asked.
    TqzPDFDocument given;
    given.OnPassword = doc.OnPassword;
    TqzBackgroundOpen withPassword(given, file, u"secret", {});
    EXPECT_TRUE(withPassword.Finish());
    EXPECT_EQ(askedOn.size(), 1u);
}

TEST_F(BackgroundOpenTest, FailuresAndHandlersStayWithTheCaller) {
    {
        TqzPDFDocument doc;
        TqzBackgroundOpen opening(doc, dir_ / "missing.pdf", {}, {});
        EXPECT_THROW(opening.Finish(), EFileNotFound);
    }
    {
        // Not a PDF: the same outcome as LoadFromFile's.
        writeFile(dir_ / "text.pdf", "no PDF here\n");
        auto outcome = [](auto&& load) {
            try {
                return load() ? std::string("loaded") : std::string("not loaded");
            } catch (const std::exception& e) {
                return std::string("raised ") + typeid(e).name();
            }
        };
        TqzPDFDocument direct, doc;
        const std::string expected = outcome([&] { return direct.LoadFromFile(dir_ / "text.pdf"); });
        TqzBackgroundOpen opening(doc, dir_ / "text.pdf", {}, {});
        EXPECT_EQ(outcome([&] { return opening.Finish(); }), expected);
        EXPECT_EQ(doc.GetIsLoaded(), direct.GetIsLoaded());
    }
    const fs::path file = MakeTextPdf(dir_, "handlers");
    ASSERT_FALSE(file.empty());
    {
        // Read handlers and linked controls run on the caller's thread, in
        // their order.
        TqzPDFDocument doc;
        Recorder recorder;
        doc.RegisterLinkedControl(&recorder);
        std::vector<std::pair<std::string, std::thread::id>> events;
        doc.OnBeginRead = [&](TqzCustomPDFDocument&) { events.emplace_back("begin", std::this_thread::get_id()); };
        doc.OnEndRead = [&](TqzCustomPDFDocument&) { events.emplace_back("end", std::this_thread::get_id()); };
        TqzBackgroundOpen opening(doc, file, {}, {});
        EXPECT_TRUE(opening.Finish());
        ASSERT_EQ(events.size(), 2u);
        EXPECT_EQ(events[0].first, "begin");
        EXPECT_EQ(events[1].first, "end");
        for (const auto& e : events) EXPECT_EQ(e.second, std::this_thread::get_id());
        EXPECT_EQ(recorder.seen, std::vector<TqzLinkedNotice>{TqzLinkedNotice::DocumentLoaded});
        doc.UnRegisterLinkedControl(&recorder);
    }
    {
        // An opening dropped unfinished waits for its worker; the document
        // stays usable.
        TqzPDFDocument doc;
        { TqzBackgroundOpen opening(doc, file, {}, {}); }
        EXPECT_EQ(doc.PageCount(), 2);
    }
}

}  // namespace
