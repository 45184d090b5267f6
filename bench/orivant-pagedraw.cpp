// Draws the same shapes on every page of a new document and saves it, the
// way watermarking a long document does: a line, a rectangle, an ellipse,
// a pie and a polygon on each page, each with its opacity.
//
//   orivant-pagedraw PAGES OUT
//
// Exit 0 on success; otherwise one line on stderr and a non-zero exit.

#include "PDDocument.h"
#include "PDPage.h"
#include "PDRect.h"

#include <charconv>
#include <cstdio>
#include <exception>
#include <string_view>
#include <vector>

int main(int argc, char** argv) {
    int pages = 0;
    if (argc != 3 || std::from_chars(argv[1], argv[1] + std::string_view(argv[1]).size(), pages).ec != std::errc() ||
        pages < 1) {
        std::fputs("usage: orivant-pagedraw PAGES OUT\n", stderr);
        return 2;
    }
    try {
        TqzPDDocument doc;
        doc.NewDocument(TqzPDRect(0, 0, 595, 842));
        for (int i = 1; i < pages; ++i) doc.CreatePage(i + 1, TqzPDRect(0, 0, 595, 842));
        const TqzPen pen{2, 0x0000C0, TqzPenStyle::psSolid};
        const TqzBrush brush{0x80FFFF, TqzBrushStyle::bsSolid};
        const std::vector<TPDPoint> tri{{300, 700}, {400, 800}, {200, 800}};
        for (int i = 1; i <= pages; ++i) {
            TqzPDPage* page = doc.GetPage(i);
            page->DrawLine(20, 20, 575, 822, &pen, 60, 60);
            page->DrawRectangle(50, 50, 250, 150, &pen, &brush, 80, 40);
            page->DrawEllipse(400, 300, 120, 60, 1.5, 0x00FF00, 0xFF8080, 100, 50);
            page->DrawPie(100, 400, 300, 600, 300, 500, 200, 400, &pen, &brush);
            page->DrawPolygon(tri, 3, &pen, &brush);
        }
        TqzPDSaveFlags flags;
        flags.Full = true;
        doc.SaveDocument(std::filesystem::path(argv[2]), flags);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "orivant-pagedraw: %s\n", e.what());
        return 1;
    }
    return 0;
}
