// The viewer on the offscreen platform, for bench/run:
//   orivant-viewerbench FILE --cache DIR open     opens the file and paints page 1,
//                                                 as the reader window does: the
//                                                 file is loaded, then the window
//                                                 shows page 1 from its first paint;
//                                                 with --background the file opens
//                                                 (and page 1 is drawn) on a worker
//                                                 while Qt starts and the window is
//                                                 built; the process ends as soon
//                                                 as page 1 is painted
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
//   orivant-viewerbench FILE --cache DIR replace  replaces every "--word W"
//                                                 (default "the", case kept)
//                                                 through the whole document and
//                                                 saves it to "--out F" when
//                                                 given; prints "replaced=N
//                                                 seconds=S" (S the replacing)
// The page cache lives in DIR, so a second run with the same DIR is warm.
// --no-forms after the mode shows the fields as printed, without widgets
// (InteractiveForms off); --rounds N sets ROUNDS (default 9).

#include "LargePageHeap.h"
#include "qzBackgroundOpen.h"
#include "qzExProPDFDoc.h"
#include "qzPDFCacheManager.h"
#include "qzPDFUtils.h"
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
#include <optional>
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

// Waits until the window is on the screen: it is exposed only once the
// platform's events are handled, and its first paint comes with that.
void WaitForExposure(TqzPDFViewer& AViewer) {
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while ((!AViewer.windowHandle() || !AViewer.windowHandle()->isExposed()) && Clock::now() < deadline)
        QApplication::processEvents();
}

constexpr int kWidth = 1000, kHeight = 800;

// Open to page 1 painted. The document is set before the window shows, so
// its first paint is the page, not an empty view.
int OpenToFirstPaint(int argc, char** argv, bool ABackground) {
    TqzPDFDocument doc;
    // Page 1 as the viewer below shows it: at the screen's resolution,
    // without the fields' own appearances (it has field widgets).
    std::optional<TqzBackgroundOpen> opening;
    if (ABackground) opening.emplace(doc, argv[1], std::u16string(), TqzBackgroundOpen::TqzFirstPage{1, GetScreenDPI(), false});
    QApplication app(argc, argv);
    ReplacePDFCacheManager(argv[3])->Activate();
    {
        TqzPDFViewer viewer;
        viewer.resize(kWidth, kHeight);
        try {
            if (!(opening ? opening->Finish() : doc.LoadFromFile(argv[1]))) return 1;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
            return 1;
        }
        viewer.SetPDFDocument(&doc);
        viewer.SetZoom(100);
        viewer.SetActive(true);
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
    // The figure ends with page 1 on the screen. Closing down Qt, the
    // document and the font lists (about a tenth of the run) is what the
    // program does when the reader closes, not before its first paint: the
    // process ends here without it.
    std::fflush(nullptr);
    std::_Exit(0);
}

size_t WidgetCount(TqzPDFViewer& AViewer) {
    size_t n = 0;
    for (const auto& surface : AViewer.PageManager().VisiblePages()) n += surface->Widgets().Count();
    return n;
}
}  // namespace

int main(int argc, char** argv) {
    // The heap as the program sets it up before its first window.
    orivant::platform::UseLargePageHeap(orivant::platform::kFirstFrameHeap);
    if (argc < 5 || std::strcmp(argv[2], "--cache") != 0) {
        std::fprintf(stderr,
                     "usage: %s FILE --cache DIR open|scroll|widgets|replace [--no-forms] [--rounds N] [--background] "
                     "[--word W] [--out F]\n",
                     argv[0]);
        return 2;
    }
    const std::string mode = argv[4];
    bool forms = true, background = false;
    int rounds = 9;
    std::string word = "the", out;
    for (int i = 5; i < argc; ++i) {
        if (std::strcmp(argv[i], "--no-forms") == 0) {
            forms = false;
        } else if (std::strcmp(argv[i], "--background") == 0) {
            background = true;
        } else if (std::strcmp(argv[i], "--word") == 0 && i + 1 < argc) {
            word = argv[++i];
        } else if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc) {
            out = argv[++i];
        } else if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) {
            const char* s = argv[++i];
            if (std::from_chars(s, s + std::strlen(s), rounds).ec != std::errc() || rounds < 1) rounds = 1;
        } else {
            std::fprintf(stderr, "%s: unknown option %s\n", argv[0], argv[i]);
            return 2;
        }
    }
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    if (mode == "open") return OpenToFirstPaint(argc, argv, background);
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
    viewer.resize(kWidth, kHeight);
    viewer.show();
    WaitForExposure(viewer);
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
    } else if (mode == "replace") {
        const auto t0 = Clock::now();
        const int32_t replaced = doc.SearchAndReplace(QString::fromStdString(word).toStdU16String(), u"THE", 1,
                                                      {TqzSearchType::stCaseSensitive});
        const double s = Seconds(t0, Clock::now());
        if (!out.empty()) viewer.SaveToFile(out);
        std::printf("replaced=%d seconds=%.3f\n", replaced, s);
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
