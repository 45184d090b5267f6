// Renders pages the way the viewer does: the document renders the page
// through the image device into a page picture file, which is read back as
// the page cache would and replayed onto an image over white. Writes DIR/page-N.ppm
// and prints per page the interpretation and replay times and the size of
// the picture file.
//
// With --forms a page is taken as the viewer shows it with live form
// fields: an off-screen viewer lays its field widgets over the page, and the
// page surface is grabbed with them (the times are then the whole showing).
// The widgets fill their fields with the viewer's FormHighlightColor (its
// default, or RRGGBB with --form-highlight) and draw the values over it. No
// field is in use when a page is first shown. Each page's widget rectangles in its
// pixels are written to DIR/page-N.rects ("x y w h" a line), so a
// comparison can tell the widgets from the page around them.
//
// The widgets need Qt's widget, print and SVG libraries, which a plain
// render never uses but would load and relocate at every start: about 2.5 MiB
// of the process for nothing. So --forms is done by orivant-pdfrender-forms,
// built from this file with ORIVANT_PDFRENDER_FORMS, which the plain tool
// starts in its place from its own folder with the same arguments.
//
//   orivant-pdfrender FILE [--password P] [--dpi D] [--first N] [--last N] [--out DIR]
//                     [--forms [--form-highlight RRGGBB]]

#include "BenchTool.h"
#include "FontConfigLoad.h"
#include "PDDocument.h"
#include "PDPage.h"
#include "PDRect.h"
#include "PagePictureFile.h"

#ifdef ORIVANT_PDFRENDER_FORMS
#include "qzExProPDFDoc.h"
#include "qzPDFUtils.h"
#include "qzPDFViewer.h"
#include "qzPageManager.h"
#include "qzPageSurface.h"

#include <QApplication>
#else
#include <malloc.h>
#include <unistd.h>

#include <cerrno>
#endif

#include <QImage>
#include <QPainter>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

double Since(std::chrono::steady_clock::time_point Start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - Start).count();
}

// One row of RGB32 pixels as PPM bytes (red, green, blue), writing up to
// four bytes past the row's 3 * Width, which the next row overwrites.
// Each pixel is stored as four bytes, red, green, blue and a zero the next
// pixel overwrites: one store a pixel.
void RgbRow(const QRgb* ARow, int AWidth, char* AOut) {
    static_assert(std::endian::native == std::endian::little, "the stored word's first byte is red");
    for (int x = 0; x < AWidth; ++x, AOut += 3) {
        // 0xAARRGGBB with its bytes turned round, 0xBBGGRRAA, and shifted:
        // the bytes red, green, blue, zero in memory.
        const uint32_t p = ARow[x];
        const uint32_t rgb = ((p << 24) | ((p & 0xff00) << 8) | ((p >> 8) & 0xff00) | (p >> 24)) >> 8;
        std::memcpy(AOut, &rgb, 4);
    }
}

#if defined(__x86_64__)
// The same with one byte shuffle for four pixels: a pixel's bytes lie in
// memory as blue, green, red, unused. A fifth of the whole run's
// instructions went to the pixel at a time.
__attribute__((target("ssse3"))) void RgbRowShuffled(const QRgb* ARow, int AWidth, char* AOut) {
    const __m128i order = _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
    int x = 0;
    for (; x + 4 <= AWidth; x += 4, AOut += 12) {
        const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ARow + x));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(AOut), _mm_shuffle_epi8(four, order));
    }
    RgbRow(ARow + x, AWidth - x, AOut);
}
#endif

// The page's RGB32 pixels as a binary PPM, some rows at a time through one
// buffer kept from page to page: a page-sized copy would cost its memory
// and its page faults for nothing but the write, and a row a write costs a
// system call each. A file left by an earlier run is removed first, not
// truncated: the file system writes out a file truncated and written anew
// when it is closed, and the run would wait for that.
bool WritePpm(const QImage& AImage, const std::filesystem::path& AFile, std::string& ABlock) {
    constexpr int kRows = 64;
    const int w = AImage.width(), h = AImage.height();
    std::error_code gone;
    std::filesystem::remove(AFile, gone);
    std::ofstream file(AFile, std::ios::binary);
    const std::string header = "P6\n" + std::to_string(w) + ' ' + std::to_string(h) + "\n255\n";
    file.write(header.data(), static_cast<std::streamsize>(header.size()));
    auto row = RgbRow;
#if defined(__x86_64__)
    if (__builtin_cpu_supports("ssse3")) row = RgbRowShuffled;
#endif
    // The block has the four bytes the last row's stores reach past it.
    ABlock.resize(size_t(w) * 3 * kRows + 4);
    for (int y = 0; y < h && file;) {
        char* out = ABlock.data();
        for (const int end = std::min(h, y + kRows); y < end; ++y, out += size_t(w) * 3)
            row(reinterpret_cast<const QRgb*>(AImage.constScanLine(y)), w, out);
        file.write(ABlock.data(), out - ABlock.data());
    }
    return static_cast<bool>(file);
}

// Fills an RGB32 image with white: every byte of a white pixel is 0xff, so
// one memset does it, faster than the image's own fill.
void FillWhite(QImage& AImage) {
    if (AImage.format() == QImage::Format_RGB32 && !AImage.isNull())
        std::memset(AImage.bits(), 0xff, static_cast<size_t>(AImage.sizeInBytes()));
    else
        AImage.fill(Qt::white);
}

#ifdef ORIVANT_PDFRENDER_FORMS
// The pages as an off-screen viewer shows them with their field widgets.
int RenderWithForms(int argc, char** argv, const std::string& AFile, const std::string& APassword, double ADpi,
                    int AFirst, int ALast, const std::string& AOutDir, const std::string& AHighlight) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    TqzPDFDocument doc;
    bool loaded = false;
    try {
        loaded = doc.LoadFromFile(AFile, QString::fromStdString(APassword).toStdU16String());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", AFile.c_str(), e.what());
        return 1;
    }
    if (!loaded) {
        std::fprintf(stderr, "%s: cannot be opened\n", AFile.c_str());
        return 1;
    }
    const int count = doc.PageCount();
    if (ALast < 0 || ALast > count) ALast = count;
    std::filesystem::create_directories(AOutDir);
    TqzPDFViewer viewer;
    viewer.resize(1600, 1200);
    viewer.show();
    viewer.SetInteractiveForms(true);
    if (!AHighlight.empty()) {
        const QColor fill(QString::fromStdString("#" + AHighlight));
        if (!fill.isValid()) {
            std::fprintf(stderr, "--form-highlight: %s is no RRGGBB colour\n", AHighlight.c_str());
            return 2;
        }
        viewer.SetFormHighlightColor(fill);
    }
    viewer.SetPDFDocument(&doc);
    viewer.SetZoom(ADpi / GetScreenDPI() * 100);
    viewer.SetActive(true);
    std::string ppm;
    for (int n = std::max(AFirst, 1); n <= ALast; ++n) {
        const auto t0 = std::chrono::steady_clock::now();
        viewer.SetCurrentPageIndex(n);
        QApplication::processEvents();
        TqzPageSurface* surface = viewer.PageManager().SurfaceOf(n);
        if (!surface) {
            std::fprintf(stderr, "page %d: not shown\n", n);
            continue;
        }
        const QImage image = surface->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const std::filesystem::path out = std::filesystem::path(AOutDir) / ("page-" + std::to_string(n));
        WritePpm(image, out.string() + ".ppm", ppm);
        std::ofstream rects(out.string() + ".rects");
        for (const auto& w : surface->Widgets())
            if (w->isVisible()) {
                const QRect r = w->geometry().intersected(surface->rect());
                if (!r.isEmpty()) rects << r.x() << ' ' << r.y() << ' ' << r.width() << ' ' << r.height() << '\n';
            }
        std::printf("page %d: show_ms=%.1f widgets=%zu\n", n, Since(t0), surface->Widgets().Count());
    }
    return 0;
}
#else
// Pages are drawn one after another and each builds and lets go much the
// same memory: its picture's lists, a few hundred KiB each, and the bytes of
// the picture file. By default the allocator gives blocks that large their
// own mapping, and the top of its heap back past 128 KiB free, so every page
// faults all of it in anew: some two thousand page faults, a tenth of the
// run. Kept within the process, the next page reuses it. Blocks of a MiB
// and more (the page image) keep their own mappings, so that one of a new
// size does not leave the old one's room behind, and the peak does not grow.
//
// The font configuration loads on a thread of its own, which would get an
// allocator arena of its own: what the load frees there (some 200 KiB of
// parsing) would stay with that arena, no use to the pages. With the one
// arena the pages reuse it.
void KeepFreedMemory() {
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    mallopt(M_ARENA_MAX, 1);
}

// Hands the whole command line to the forms build next to this program.
int RenderWithForms(char** argv) {
    std::error_code failed;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", failed);
    const std::string forms = (failed ? std::filesystem::path(argv[0]) : self).parent_path() / "orivant-pdfrender-forms";
    argv[0] = const_cast<char*>(forms.c_str());
    ::execv(forms.c_str(), argv);
    std::fprintf(stderr, "%s: %s\n", forms.c_str(), std::strerror(errno));
    return 1;
}
#endif

}  // namespace

int main(int argc, char** argv) {
    std::string file, password, outDir = ".";
    double dpi = 96;
    int first = 1, last = -1;
    bool forms = false;
    std::string highlight;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool more = i + 1 < argc;
        if (a == "--password" && more) password = argv[++i];
        else if (a == "--dpi" && more) dpi = ArgNumber(argv[++i], dpi);
        else if (a == "--first" && more) first = std::atoi(argv[++i]);
        else if (a == "--last" && more) last = std::atoi(argv[++i]);
        else if (a == "--out" && more) outDir = argv[++i];
        else if (a == "--forms") forms = true;
        else if (a == "--form-highlight" && more) highlight = argv[++i];
        else if (file.empty() && a.rfind("--", 0) != 0) file = a;
        else {
            std::fprintf(stderr, "usage: orivant-pdfrender FILE [--password P] [--dpi D] [--first N] [--last N] [--out DIR] [--forms [--form-highlight RRGGBB]]\n");
            return 2;
        }
    }
    if (file.empty() || !(dpi > 0 && dpi <= 2400)) {
        std::fprintf(stderr, "usage: orivant-pdfrender FILE [--password P] [--dpi D] [--first N] [--last N] [--out DIR] [--forms [--form-highlight RRGGBB]]\n");
        return 2;
    }
    if (!highlight.empty() && !forms) {
        std::fprintf(stderr, "--form-highlight needs --forms\n");
        return 2;
    }
#ifdef ORIVANT_PDFRENDER_FORMS
    if (forms) return RenderWithForms(argc, argv, file, password, dpi, first, last, outDir, highlight);
#else
    if (forms) return RenderWithForms(argv);
#endif
#ifndef ORIVANT_PDFRENDER_FORMS
    KeepFreedMemory();
    // As the viewer does when it opens a document: the font configuration
    // (some 10 to 20 ms of reading) loads on a thread while the document
    // is read, for the first page that names a font it does not embed.
    StartFontConfigLoad();
#endif
    auto doc = std::make_unique<TqzPDDocument>();
    try {
        if (!password.empty()) doc->Authorize(TqzPDPermissions{}, password);
        doc->LoadDocument(file);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", file.c_str(), e.what());
        return 1;
    }
    const int count = doc->PageCount();
    if (last < 0 || last > count) last = count;
    std::filesystem::create_directories(outDir);
    // As the viewer does, pages of one size draw into the same image.
    QImage image;
    std::string ppm;
    for (int n = std::max(first, 1); n <= last; ++n) {
        TqzPDPage* page = doc->GetPage(n);
        if (!page) continue;
        std::string bytes;
        const auto t0 = std::chrono::steady_clock::now();
        try {
            // As the viewer asks for it: widgets are live on screen, not drawn.
            doc->RenderToMetafile(bytes, n, dpi, dpi, true, false);
            // The viewer lets the page's own resources go once it has the picture.
            page->FreeResources();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "page %d: %s\n", n, e.what());
        }
        const double interpret = Since(t0);
        const auto t1 = std::chrono::steady_clock::now();
        std::optional<TqzPagePicture> picture = TqzPagePictureFile::Read(bytes);
        if (picture && picture->GetWidth() > 0 && picture->GetHeight() > 0) {
            if (image.width() != picture->GetWidth() || image.height() != picture->GetHeight())
                image = QImage(picture->GetWidth(), picture->GetHeight(), QImage::Format_RGB32);
            FillWhite(image);
            QPainter painter(&image);
            picture->Replay(painter, QRectF(0, 0, image.width(), image.height()));
        } else {
            // A page without contents draws as an empty page of its size.
            double w = 612, h = 792;
            try {
                if (TqzPDRect* box = page->GetMediabox()) {
                    w = std::abs(box->GetRight() - box->GetLeft());
                    h = std::abs(box->GetBottom() - box->GetTop());
                }
                if (((page->GetRotate() % 360) + 360) % 180) std::swap(w, h);
            } catch (const std::exception&) {
                // A box that is no rectangle: the default page.
            }
            image = QImage(std::max(1, int(std::ceil(w * dpi / 72 - 1e-6))), std::max(1, int(std::ceil(h * dpi / 72 - 1e-6))),
                           QImage::Format_RGB32);
            FillWhite(image);
        }
        const double replay = Since(t1);
        WritePpm(image, std::filesystem::path(outDir) / ("page-" + std::to_string(n) + ".ppm"), ppm);
        std::printf("page %d: interpret_ms=%.1f replay_ms=%.1f picture_bytes=%zu\n", n, interpret, replay, bytes.size());
    }
    return 0;
}
