// The viewer on the offscreen platform, for bench/run:
//   orivant-viewerbench FILE --cache DIR open     opens the file and paints page 1
//   orivant-viewerbench FILE --cache DIR scroll   walks the view through every
//                                                 page, painting what is in view;
//                                                 prints "pages=N seconds=S ...
//                                                 walk-seconds=W" (S from the
//                                                 open on, W the walk alone)
//   orivant-viewerbench FILE --cache DIR widgets  opens the file and paints page 1
//                                                 with its field widgets, then
//                                                 makes the widgets anew ROUNDS
//                                                 times; prints "widgets=N
//                                                 open-seconds=S build-seconds=B
//                                                 paint-seconds=P" (B and P the
//                                                 median round: widgets made and
//                                                 placed; then painted)
// The page cache lives in DIR, so a second run with the same DIR is warm.
// --no-forms after the mode shows the fields as printed, without widgets
// (InteractiveForms off); --rounds N sets ROUNDS (default 9).

#include "qzExProPDFDoc.h"
#include "qzPDFCacheManager.h"
#include "qzPDFViewer.h"
#include "qzPageSurface.h"

#include <QApplication>
#include <QWindow>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;
double Seconds(Clock::time_point AFrom, Clock::time_point ATo) {
    return std::chrono::duration<double>(ATo - AFrom).count();
}

double Median(std::vector<double> AValues) {
    if (AValues.empty()) return 0;
    std::sort(AValues.begin(), AValues.end());
    return AValues[AValues.size() / 2];
}

size_t WidgetCount(TqzPDFViewer& AViewer) {
    size_t n = 0;
    for (const auto& surface : AViewer.PageManager().VisiblePages()) n += surface->Widgets().Count();
    return n;
}
}  // namespace

int main(int argc, char** argv) {
    if (argc < 5 || std::strcmp(argv[2], "--cache") != 0) {
        std::fprintf(stderr, "usage: %s FILE --cache DIR open|scroll|widgets [--no-forms] [--rounds N]\n", argv[0]);
        return 2;
    }
    const std::string mode = argv[4];
    bool forms = true;
    int rounds = 9;
    for (int i = 5; i < argc; ++i) {
        if (std::strcmp(argv[i], "--no-forms") == 0) {
            forms = false;
        } else if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) {
            const char* s = argv[++i];
            if (std::from_chars(s, s + std::strlen(s), rounds).ec != std::errc() || rounds < 1) rounds = 1;
        } else {
            std::fprintf(stderr, "%s: unknown option %s\n", argv[0], argv[i]);
            return 2;
        }
    }
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    ReplacePDFCacheManager(argv[3])->Activate();
    const auto start = Clock::now();
    TqzPDFDocument doc;
    try {
        if (!doc.LoadFromFile(argv[1])) return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    TqzPDFViewer viewer;
    viewer.SetInteractiveForms(forms);
    viewer.resize(1000, 800);
    viewer.show();
    // The window is exposed only once the platform's events are handled.
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while ((!viewer.windowHandle() || !viewer.windowHandle()->isExposed()) && Clock::now() < deadline)
        QApplication::processEvents();
    viewer.SetPDFDocument(&doc);
    viewer.SetZoom(100);
    viewer.SetActive(true);
    viewer.viewport()->repaint();
    if (mode == "scroll") {
        const auto walk = Clock::now();
        const int pages = viewer.PageCount();
        for (int n = 2; n <= pages; ++n) {
            viewer.GoToPage(n, 0, 0);
            viewer.viewport()->repaint();
        }
        const double s = Seconds(start, Clock::now());
        int painted = 0;
        for (const auto& surface : viewer.PageManager().VisiblePages()) painted += surface->HasPicture() ? 1 : 0;
        std::printf("pages=%d seconds=%.3f painted-at-end=%d walk-seconds=%.3f\n", pages, s, painted,
                    Seconds(walk, Clock::now()));
    } else if (mode == "widgets") {
        const double open = Seconds(start, Clock::now());
        std::vector<double> build, paint;
        for (int r = 0; r < rounds; ++r) {
            const auto t0 = Clock::now();
            viewer.UpdateWidgets(true);
            const auto t1 = Clock::now();
            viewer.viewport()->repaint();
            build.push_back(Seconds(t0, t1));
            paint.push_back(Seconds(t1, Clock::now()));
        }
        std::printf("widgets=%zu open-seconds=%.4f build-seconds=%.4f paint-seconds=%.4f\n", WidgetCount(viewer), open,
                    Median(build), Median(paint));
    }
    FreePDFCacheManager();
    return 0;
}
