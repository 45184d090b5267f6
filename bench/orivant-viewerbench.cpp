// The viewer on the offscreen platform, for bench/run:
//   orivant-viewerbench FILE --cache DIR open     opens the file and paints page 1
//   orivant-viewerbench FILE --cache DIR scroll   walks the view through every
//                                                 page, painting what is in view;
//                                                 prints "pages=N seconds=S"
// The page cache lives in DIR, so a second run with the same DIR is warm.

#include "qzExProPDFDoc.h"
#include "qzPDFCacheManager.h"
#include "qzPDFViewer.h"

#include <QApplication>
#include <QWindow>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
    if (argc < 5 || std::strcmp(argv[2], "--cache") != 0) {
        std::fprintf(stderr, "usage: %s FILE --cache DIR open|scroll\n", argv[0]);
        return 2;
    }
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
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
    viewer.resize(1000, 800);
    viewer.show();
    // The window is exposed only once the platform's events are handled.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while ((!viewer.windowHandle() || !viewer.windowHandle()->isExposed()) && std::chrono::steady_clock::now() < deadline)
        QApplication::processEvents();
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
