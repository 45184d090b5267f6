// The viewer on the offscreen platform, for bench/run:
//   orivant-viewerbench FILE --cache DIR open     opens the file and paints page 1:
//                                                 the file opens (and page 1 is
//                                                 drawn) on a worker while Qt starts
//                                                 and the window is built, and the
//                                                 window shows the page from its
//                                                 first paint
//   orivant-viewerbench FILE --cache DIR scroll   walks the view through every
//                                                 page, painting what is in view;
//                                                 prints "pages=N seconds=S"
// The page cache lives in DIR, so a second run with the same DIR is warm.

#include "MemoryReserve.h"
#include "qzBackgroundOpen.h"
#include "qzExProPDFDoc.h"
#include "qzPDFCacheManager.h"
#include "qzPDFUtils.h"
#include "qzPDFViewer.h"
#include "qzPageSurface.h"

#include <QApplication>
#include <QWindow>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Waits until the window is on the screen: it is exposed only once the
// platform's events are handled, and its first paint comes with that.
void WaitForExposure(TqzPDFViewer& AViewer) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while ((!AViewer.windowHandle() || !AViewer.windowHandle()->isExposed()) &&
           std::chrono::steady_clock::now() < deadline)
        QApplication::processEvents();
}

constexpr int kWidth = 1000, kHeight = 800;

int OpenToFirstPaint(int argc, char** argv) {
    // The window's back buffer and the page's buffer for the part in view,
    // and a little for what comes before them.
    orivant::platform::TMemoryReserve reserve(2 * size_t(kWidth) * kHeight * 4 + (size_t(1) << 20));
    TqzPDFDocument doc;
    // Page 1 as the viewer below shows it: at the screen's resolution, without
    // the fields' own appearances (it has field widgets).
    TqzBackgroundOpen opening(doc, argv[1], {}, {1, GetScreenDPI(), false});
    QApplication app(argc, argv);
    ReplacePDFCacheManager(argv[3])->Activate();
    {
        TqzPDFViewer viewer;
        viewer.resize(kWidth, kHeight);
        try {
            if (!opening.Finish()) return 1;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
            return 1;
        }
        viewer.SetPDFDocument(&doc);
        viewer.SetZoom(100);
        viewer.SetActive(true);
        reserve.Release();
        viewer.show();
        WaitForExposure(viewer);
        const TqzPageSurface* first = viewer.PageManager().SurfaceOf(1);
        if (!first || !first->HasPicture()) {
            // Not painted with the exposure: painted now, and said.
            std::fprintf(stderr, "page 1 was not painted when the window showed\n");
            viewer.viewport()->repaint();
        }
    }
    FreePDFCacheManager();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5 || std::strcmp(argv[2], "--cache") != 0) {
        std::fprintf(stderr, "usage: %s FILE --cache DIR open|scroll\n", argv[0]);
        return 2;
    }
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    if (std::strcmp(argv[4], "open") == 0) return OpenToFirstPaint(argc, argv);
    QApplication app(argc, argv);
    ReplacePDFCacheManager(argv[3])->Activate();
    const auto start = std::chrono::steady_clock::now();
    TqzPDFDocument doc;
    try {
        if (!doc.LoadFromFile(argv[1])) return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    TqzPDFViewer viewer;
    viewer.resize(kWidth, kHeight);
    viewer.show();
    WaitForExposure(viewer);
    viewer.SetPDFDocument(&doc);
    viewer.SetZoom(100);
    viewer.SetActive(true);
    viewer.viewport()->repaint();
    if (std::strcmp(argv[4], "scroll") == 0) {
        const int pages = viewer.PageCount();
        for (int n = 2; n <= pages; ++n) {
            viewer.GoToPage(n, 0, 0);
            viewer.viewport()->repaint();
        }
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        int painted = 0;
        for (const auto& surface : viewer.PageManager().VisiblePages()) painted += surface->HasPicture() ? 1 : 0;
        std::printf("pages=%d seconds=%.3f painted-at-end=%d\n", pages, s, painted);
    }
    FreePDFCacheManager();
    return 0;
}
