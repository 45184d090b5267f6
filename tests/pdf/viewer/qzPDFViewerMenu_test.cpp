// The viewer's default pop-up menu and what its items do, the page-image
// export it offers (file names and pixels against the document's own
// images), the caching and display options, the screen's DPI, the status
// text, and the picture of the current view against the viewer's pixels.

#include "ViewerSuite.h"
#include "qzExProPDFDoc.h"
#include "qzPDFCacheManager.h"
#include "qzPDFUtils.h"
#include "qzPDFViewer.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QMenu>
#include <QPainter>
#include <QPicture>
#include <QScreen>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace orivant::test;

namespace {

std::string Page(int n) {
    std::string s = "0.9 0.3 0.1 rg 100 300 400 150 re f 0 g BT /F1 18 Tf 72 720 Td 22 TL (Page " +
                    std::to_string(n) + ") Tj ";
    for (int i = 0; i < 20; ++i) s += "T* (Line " + std::to_string(i) + " of the menu fixture) Tj ";
    return s + "ET";
}

QStringList Texts(const QMenu& menu) {
    QStringList texts;
    for (const QAction* a : menu.actions()) texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return texts;
}

QAction* Item(const QMenu& menu, const QString& text) {
    for (QAction* a : menu.actions())
        if (a->text() == text) return a;
    return nullptr;
}

class ViewerMenu : public ViewerSuite {
protected:
    static void SetUpTestSuite() {
        if (!haveTool("qpdf")) return;
        dir_ = std::make_unique<TempDir>();
        pdf_ = MakePdf(*dir_, "Manual", {{"", Page(1)}, {"", Page(2)}, {"", Page(3)}});
    }
};

TEST_F(ViewerMenu, EveryReadMakesANewMenuWithTheItemsInOrder) {
    TqzPDFViewer& v = Open();
    QMenu* a = v.DefaultPopup();
    QMenu* b = v.DefaultPopup();
    ASSERT_NE(a, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(a->parent(), &v) << "owned by the viewer";
    const QStringList expected{"Select Tool", "Hand Tool",  "Zoom Tool", "Snapshot Tool", "Highlight Tool",
                               "-",           "Reset Viewer", "Rotate Clockwise", "Zoom in", "Zoom out",
                               "-",           "Print",      "Export to Image"};
    EXPECT_EQ(Texts(*a), expected);
    EXPECT_EQ(Texts(*b), expected);
    EXPECT_TRUE(Item(*a, "Print")->isEnabled());
    EXPECT_TRUE(Item(*a, "Export to Image")->isEnabled());
    delete a;
    delete b;
}

TEST_F(ViewerMenu, ToolItemsSetTheModeAndCarryTheCheckMark) {
    TqzPDFViewer& v = Open();
    EXPECT_EQ(v.GetViewerMode(), TqzViewerMode::vmHand);
    const std::pair<const char*, TqzViewerMode> tools[] = {{"Select Tool", TqzViewerMode::vmSelect},
                                                           {"Zoom Tool", TqzViewerMode::vmZoom},
                                                           {"Snapshot Tool", TqzViewerMode::vmSnapshot},
                                                           {"Highlight Tool", TqzViewerMode::vmHighlight},
                                                           {"Hand Tool", TqzViewerMode::vmHand}};
    for (const auto& [text, mode] : tools) {
        SCOPED_TRACE(text);
        std::unique_ptr<QMenu> menu(v.DefaultPopup());
        Item(*menu, text)->trigger();
        EXPECT_EQ(v.GetViewerMode(), mode);
        // Exactly the chosen tool is checked, in this menu and the next one.
        std::unique_ptr<QMenu> next(v.DefaultPopup());
        for (const QMenu* m : {menu.get(), next.get()})
            for (int i = 0; i < 5; ++i) {
                const QAction* a = m->actions()[i];
                EXPECT_TRUE(a->isCheckable());
                EXPECT_EQ(a->isChecked(), a->text() == text) << a->text().toStdString();
            }
    }
}

TEST_F(ViewerMenu, ViewItemsResetRotateAndZoom) {
    TqzPDFViewer& v = Open();
    std::unique_ptr<QMenu> menu(v.DefaultPopup());
    Item(*menu, "Rotate Clockwise")->trigger();
    EXPECT_EQ(v.GetRotationAngle(), TqzRotationAngle::raCW90);
    Item(*menu, "Zoom in")->trigger();
    EXPECT_DOUBLE_EQ(v.GetZoom(), 150);
    Item(*menu, "Zoom out")->trigger();
    EXPECT_DOUBLE_EQ(v.GetZoom(), 100);
    // Turned, the page fits the width below 100 %: the step stops there.
    Item(*menu, "Zoom out")->trigger();
    EXPECT_EQ(v.GetZoomType(), TqzStdZoomType::sztFitWidth);
    EXPECT_LT(v.GetZoom(), 100);
    v.GoToPage(2, 0, 0);
    const int renders = Surface(2)->RenderCount();
    v.HighlightRegion({10, 10, 50, 50}, 2, {}, Qt::yellow, false, nullptr, true);
    ASSERT_EQ(v.HighlightedRegions().Count(), 1);
    Item(*menu, "Reset Viewer")->trigger();
    EXPECT_EQ(v.HighlightedRegions().Count(), 0);
    EXPECT_EQ(v.GetRotationAngle(), TqzRotationAngle::ra0);
    EXPECT_EQ(v.GetZoomType(), TqzStdZoomType::sztActualSize);
    EXPECT_DOUBLE_EQ(v.GetZoom(), 100);
    EXPECT_EQ(v.GetCurrentPageIndex(), 2);
    // Every page in view is drawn anew.
    Surface(2)->grab();
    EXPECT_GT(Surface(2)->RenderCount(), renders);
}

TEST_F(ViewerMenu, RightClickOnAPageShowsTheDefaultMenuOrTheHostsOne) {
    TqzPDFViewer& v = Open();
    TqzPageSurface* page = Surface(1);
    ASSERT_NE(page, nullptr);
    auto rightClick = [&](QWidget* w, QPoint at) {
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, w->mapToGlobal(at));
        QApplication::sendEvent(w, &event);
        return qobject_cast<QMenu*>(QApplication::activePopupWidget());
    };
    QMenu* shown = rightClick(page, {50, 50});
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(Texts(*shown).first(), "Select Tool");
    QPointer<QMenu> gone(shown);
    shown->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(gone.isNull()) << "the menu of one click does not pile up";
    // The grey border around the pages has no default menu.
    EXPECT_EQ(rightClick(v.viewport(), {2, 2}), nullptr);
    // A host's menu wins everywhere.
    QMenu host;
    host.addAction(QStringLiteral("Host item"));
    v.SetPopupMenu(&host);
    // Pages placed from now on carry it, for the tool check marks.
    v.GoToPage(2, 0, 0);
    EXPECT_EQ(Surface(2)->PopupMenu(), &host);
    v.GoToPage(1, 0, 0);
    page = Surface(1);
    EXPECT_EQ(rightClick(page, {50, 50}), &host);
    host.close();
    EXPECT_EQ(rightClick(v.viewport(), {2, 2}), &host);
    host.close();
}

class ViewerExport : public ViewerMenu {};

TEST_F(ViewerExport, EachFilterWritesTheCurrentPageUnderTheChosenName) {
    TqzPDFViewer& v = Open();
    v.GoToPage(2, 0, 0);
    ASSERT_EQ(v.GetCurrentPageIndex(), 2);
    TempDir out;
    // The export is made at 96 dpi; GetBitmap scales the page's size at 96
    // dpi by its resolution over 72, so 72 gives the same pixels.
    const std::unique_ptr<QImage> own = doc_.GetBitmap(2, 72, 72, 0);
    struct Case {
        int index;
        const char* chosen;
        const char* written;
        double minPsnr;  // 0: not a raster the test reads
    };
    const Case cases[] = {
        {1, "shot.bmp", "shot.bmp_2.bmp", 50},
        {2, "shot.jpeg", "shot.jpeg_2.jpeg", 30},
        {3, "shot.emf", "shot.emf_2.svg", 0},
        {4, "shot.tiff", "shot.tiff_2.tiff", 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen);
        const QString chosen = QString::fromStdString((out / c.chosen).string());
        ASSERT_TRUE(v.ExportCurrentPage(chosen, c.index));
        const fs::path written = out / c.written;
        ASSERT_TRUE(fs::exists(written)) << written;
        if (c.minPsnr == 0) {
            EXPECT_NE(readFile(written).find("<svg"), std::string::npos);
            continue;
        }
        QImage back;
        if (c.index == 4) {
            ORIVANT_REQUIRE_TOOL("convert");
            const fs::path ppm = out / "tiff.ppm";
            ASSERT_EQ(run({"convert", written.string(), ppm.string()}).exitCode, 0);
            back.load(QString::fromStdString(ppm.string()));
        } else {
            back.load(QString::fromStdString(written.string()));
        }
        ASSERT_EQ(back.size(), own->size());
        EXPECT_GE(Psnr(back, *own), c.minPsnr);
    }
    // Anything but the four filters, or no document, writes nothing.
    const size_t before = std::distance(fs::directory_iterator(out.path()), fs::directory_iterator());
    EXPECT_FALSE(v.ExportCurrentPage(QString::fromStdString((out / "x.png").string()), 5));
    EXPECT_FALSE(v.ExportCurrentPage(QString::fromStdString((out / "x.png").string()), 0));
    v.SetPDFDocument(nullptr);
    EXPECT_FALSE(v.ExportCurrentPage(QString::fromStdString((out / "x.bmp").string()), 1));
    EXPECT_EQ(std::distance(fs::directory_iterator(out.path()), fs::directory_iterator()), ptrdiff_t(before));
}

TEST_F(ViewerExport, TheMenuItemAsksForTheFileThroughTheSaveDialog) {
    TqzPDFViewer& v = Open();
    v.GoToPage(3, 0, 0);
    TempDir out;
    struct Case {
        const char* filter;
        const char* chosen;
        const char* written;
    };
    const Case cases[] = {{"TIFF (*.tiff)", "page.tiff", "page.tiff_3.tiff"},
                          {"JPEG (*.jpeg)", "page.jpeg", "page.jpeg_3.jpeg"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        std::unique_ptr<QMenu> menu(v.DefaultPopup());
        Item(*menu, "Export to Image")->trigger();
        QFileDialog* dialog = v.findChild<QFileDialog*>();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
        EXPECT_EQ(dialog->nameFilters(),
                  (QStringList{"Bitmap (*.bmp)", "JPEG (*.jpeg)", "Enhanced Meta File (*.emf)", "TIFF (*.tiff)"}));
        dialog->setDirectory(QString::fromStdString(out.path().string()));
        dialog->selectNameFilter(QString::fromLatin1(c.filter));
        dialog->selectFile(QString::fromStdString((out / c.chosen).string()));
        static_cast<QDialog*>(dialog)->accept();  // as the Save button does
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(fs::exists(out / c.written)) << c.written;
        EXPECT_EQ(v.findChild<QFileDialog*>(), nullptr) << "the dialog goes once closed";
    }
    // A write that fails reaches the status text, not the event loop.
    std::u16string told;
    doc_.OnStatusMessage = [&](TqzCustomPDFDocument&, const std::u16string& text) { told = text; };
    std::unique_ptr<QMenu> menu(v.DefaultPopup());
    Item(*menu, "Export to Image")->trigger();
    QFileDialog* dialog = v.findChild<QFileDialog*>();
    ASSERT_NE(dialog, nullptr);
    // The dialog itself keeps a user from a folder that is not there: the
    // choice is handed on as a removed folder would leave it.
    const fs::path gone = out / "gone";
    fs::create_directory(gone);
    dialog->setDirectory(QString::fromStdString(gone.string()));
    dialog->selectNameFilter(QStringLiteral("Bitmap (*.bmp)"));
    dialog->selectFile(QString::fromStdString((gone / "x.bmp").string()));
    fs::remove(gone);
    emit dialog->fileSelected(QString::fromStdString((gone / "x.bmp").string()));
    dialog->close();
    EXPECT_NE(told.find(u"x.bmp_3.bmp"), std::u16string::npos) << QString::fromStdU16String(told).toStdString();
    EXPECT_EQ(v.GetStatus().toStdU16String(), told);
}

TEST_F(ViewerMenu, StatusVersionAndAbout) {
    TqzPDFViewer v;
    EXPECT_EQ(v.GetStatus(), "PDF Viewer loaded Successfully.");
    EXPECT_EQ(v.Version(), "5.0.0.297");
    EXPECT_TRUE(v.About().contains("5.0.0.297"));
    // Without a document the text is only kept.
    v.SetStatus("first");
    EXPECT_EQ(v.GetStatus(), "first");
    std::vector<std::u16string> told;
    doc_.OnStatusMessage = [&](TqzCustomPDFDocument& sender, const std::u16string& text) {
        EXPECT_EQ(&sender, &doc_);
        told.push_back(text);
    };
    v.SetPDFDocument(&doc_);
    v.SetStatus(QString::fromUtf8("Seite 2 – fertig"));
    EXPECT_EQ(told, std::vector<std::u16string>{u"Seite 2 – fertig"});
    doc_.OnStatusMessage = nullptr;
    v.SetStatus("quiet");
    EXPECT_EQ(told.size(), 1u);
    v.SetPDFDocument(nullptr);
}

class ViewerOptions : public ViewerMenu {};

TEST_F(ViewerOptions, CachingOptionsActOnTheProcessWideCache) {
    // The first viewer makes the cache when there is none.
    FreePDFCacheManager();
    {
        TqzPDFViewer first;
        EXPECT_NE(PDFCacheManager(), nullptr);
    }
    TqzPDFViewer& v = Open();
    TqzCachingOptions& caching = v.Caching();
    EXPECT_TRUE(caching.GetEnabled());
    EXPECT_EQ(caching.GetDocumentCount(), 10);
    // DocumentCount is the cache's limit, and stays so for a cache made in
    // another folder.
    caching.SetDocumentCount(4);
    EXPECT_EQ(PDFCacheManager()->GetMaxDocuments(), 4);
    TempDir base;
    caching.SetFolderPath(base.path());
    TqzPDFCacheManager* cache = PDFCacheManager();
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(cache->GetFolderPath(), base.path() / "Pendrake");
    EXPECT_EQ(cache->GetMaxDocuments(), 4);
    caching.SetFolderPath({});
    EXPECT_EQ(PDFCacheManager(), cache) << "an empty folder changes nothing";
    EXPECT_EQ(caching.GetFolderPath(), base.path());
    // Pages now land in the new folder.
    cache->Activate();
    v.Update();
    Surface(1)->grab();
    const fs::path page1 = cache->PageFileName(doc_.GetDocumentHash(), 1);
    EXPECT_TRUE(fs::exists(page1)) << page1;
    EXPECT_EQ(page1.parent_path().parent_path(), base.path() / "Pendrake");
    // Switched off: the folder goes and pages are no longer stored.
    caching.SetEnabled(false);
    EXPECT_FALSE(v.GetCaching());
    EXPECT_FALSE(fs::exists(base.path() / "Pendrake"));
    v.Update();
    Surface(1)->grab();
    EXPECT_FALSE(fs::exists(page1));
    // On again through the old switch: the folder and its index are back.
    v.SetCaching(true);
    EXPECT_TRUE(caching.GetEnabled());
    EXPECT_TRUE(fs::is_directory(base.path() / "Pendrake"));
    EXPECT_EQ(cache->GetIndex(), std::vector<std::string>{"5.0.0.297"});
    // Without any cache the options are only kept.
    FreePDFCacheManager();
    caching.SetEnabled(false);
    caching.SetDocumentCount(7);
    EXPECT_EQ(caching.GetDocumentCount(), 7);
    EXPECT_EQ(PDFCacheManager(), nullptr);
}

TEST_F(ViewerOptions, DisplaySettingsRelayoutThePages) {
    TqzPDFViewer& v = Open({900, 600}, 100);
    TqzDisplaySettings& display = v.DisplaySettings();
    EXPECT_EQ(display.GetResDPISource(), TqzResDPISource::rsUseCustom);
    EXPECT_EQ(display.GetResDPICustom(), 96);
    EXPECT_EQ(v.ResDPIEffective(), 96);
    const int b = v.GetBorderWidth();
    const int range = v.VertScrollBar().GetRange();
    v.GoToPage(2, 0, 0);
    display.SetResDPICustom(144);
    EXPECT_EQ(v.ResDPIEffective(), 144);
    // Three pages and four borders: the pages grow by half.
    EXPECT_NEAR(v.VertScrollBar().GetRange() - 4 * b, 1.5 * (range - 4 * b), 3);
    EXPECT_EQ(v.GetCurrentPageIndex(), 2) << "the view stays on its page";
    ASSERT_NE(Surface(2), nullptr);
    EXPECT_NEAR(Surface(2)->width(), 612.0 / 72 * 144, 1);
    // The screen's DPI instead of the fixed one.
    display.SetResDPISource(TqzResDPISource::rsUseSystem);
    EXPECT_EQ(v.ResDPIEffective(), 96);
    EXPECT_NEAR(v.VertScrollBar().GetRange(), range, 1);
    // An effective 0 reads as 1.
    display.SetResDPISource(TqzResDPISource::rsUseCustom);
    display.SetResDPICustom(0);
    EXPECT_EQ(v.ResDPIEffective(), 1);
    int changes = 0;
    TqzDisplaySettings alone([&] { ++changes; });
    alone.SetResDPICustom(96);
    alone.SetResDPISource(TqzResDPISource::rsUseCustom);
    EXPECT_EQ(changes, 0) << "no change, no event";
    alone.SetResDPICustom(120);
    alone.SetResDPISource(TqzResDPISource::rsUseSystem);
    EXPECT_EQ(changes, 2);
}

TEST_F(ViewerOptions, AScreenDPIChangeRelaysTheViewOut) {
    // Whatever happens here, the other tests see 96 again.
    struct DPIGuard {
        ~DPIGuard() { SetScreenDPI(96); }
    } guard;
    TqzPDFViewer& v = Open({900, 600}, 100);
    v.DisplaySettings().SetResDPISource(TqzResDPISource::rsUseSystem);
    QScreen* screen = v.window()->windowHandle()->screen();
    ASSERT_NE(screen, nullptr);
    EXPECT_DOUBLE_EQ(GetScreenDPI(), screen->logicalDotsPerInch()) << "the viewer takes its screen's DPI";
    const int range = v.VertScrollBar().GetRange(), b = v.GetBorderWidth();
    // The screen says its DPI changed: the unit factors and the layout follow.
    emit screen->logicalDotsPerInchChanged(120);
    EXPECT_DOUBLE_EQ(GetScreenDPI(), 120);
    EXPECT_DOUBLE_EQ(GetUnitFactor(muPoints, muPixels), 120.0 / 72);
    EXPECT_EQ(v.ResDPIEffective(), 120);
    EXPECT_NEAR(v.VertScrollBar().GetRange() - 4 * b, 1.25 * (range - 4 * b), 3);
    emit screen->logicalDotsPerInchChanged(96);
    EXPECT_DOUBLE_EQ(GetScreenDPI(), 96);
    EXPECT_NEAR(v.VertScrollBar().GetRange(), range, 1);
    // A change of the display lays the pages out again at the DPI in force.
    SetScreenDPI(144);
    EXPECT_NEAR(v.VertScrollBar().GetRange(), range, 1) << "nothing moves by itself";
    emit screen->geometryChanged(screen->geometry());
    EXPECT_NEAR(v.VertScrollBar().GetRange() - 4 * b, 1.5 * (range - 4 * b), 3);
    SetScreenDPI(96);
    emit screen->geometryChanged(screen->geometry());
    EXPECT_NEAR(v.VertScrollBar().GetRange(), range, 1);
    // A new geometry lays the pages out again (a fit-width view refits).
    v.SetZoomType(TqzStdZoomType::sztFitWidth);
    const double fit = v.GetZoom();
    v.resize(700, 600);
    EXPECT_NE(v.GetZoom(), fit);
}

TEST_F(ViewerMenu, ViewPictureIsWhatTheViewerShows) {
    // A view lower than a page: part of page 1, then part of page 2.
    TqzPDFViewer& v = Open({900, 600}, 100);
    struct Case {
        const char* name;
        int scroll;   // vertical position
        int parts;    // pages in view
    };
    const int b = v.GetBorderWidth();
    const Case cases[] = {{"top of page 1", 0, 1}, {"pages 1 and 2", 1056 - 200, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        v.SetVScrollPos(c.scroll);
        // What each page shows, in viewport pixels, which at 100 % and
        // 96 dpi are page units.
        std::vector<QRect> shown;
        int height = 0, width = 0;
        for (const auto& s : v.PageManager().VisiblePages()) {
            const QRect r = s->visibleRegion().boundingRect();
            if (r.isEmpty()) continue;
            shown.push_back(r.translated(s->pos()));
            height += r.height() + (shown.size() > 1 ? b : 0);
            width = std::max(width, r.width());
        }
        ASSERT_EQ(static_cast<int>(shown.size()), c.parts);
        const QSize extent = v.GetViewExtent();
        EXPECT_EQ(extent, QSize(width, height));
        // Drawn onto an image, the view is the viewer's own pixels.
        QImage direct(extent, QImage::Format_RGB32);
        direct.fill(Qt::black);
        {
            QPainter p(&direct);
            v.DrawCurrentView(p, extent);
        }
        const QImage screen = v.viewport()->grab().toImage();
        int top = 0;
        for (const QRect& r : shown) {
            const QImage part = direct.copy((extent.width() - r.width()) / 2, top, r.width(), r.height());
            EXPECT_GE(Psnr(part, screen.copy(r)), 45.0);
            top += r.height() + b;
        }
        // The picture holds the same drawing. Played back, glyphs are filled
        // as outlines rather than stamped from the raster glyph images, so
        // their edges differ a little: compared at half size.
        std::unique_ptr<QPicture> picture = v.GetCurrentViewMetafile();
        EXPECT_EQ(picture->boundingRect(), QRect(QPoint(0, 0), extent));
        QImage played(extent, QImage::Format_RGB32);
        played.fill(Qt::black);
        {
            QPainter p(&played);
            p.drawPicture(0, 0, *picture);
        }
        auto half = [](const QImage& i) {
            return i.scaled(i.size() / 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        };
        EXPECT_GE(Psnr(half(played), half(direct)), 32.0);
    }
    // Turned views give the pages upright.
    v.RotateClockwise90();
    v.SetVScrollPos(0);
    const QSize turned = v.GetViewExtent();
    const TqzPageSurface* first = Surface(1);
    ASSERT_NE(first, nullptr);
    const QRect r = first->visibleRegion().boundingRect();
    EXPECT_EQ(turned, QSize(r.height(), r.width()));
    v.SetPDFDocument(nullptr);
    EXPECT_EQ(v.GetViewExtent(), QSize(0, 0));
    EXPECT_EQ(v.GetCurrentViewMetafile()->boundingRect(), QRect(0, 0, 0, 0));
}

}  // namespace
