// Prints the text of pages as the text-export device extracts it, in
// formatting mode (rows kept, gaps as spaces or tabs) unless --plain is
// given, UTF-8, each page ended by a form feed as pdftotext ends its pages.
// Control characters other than tab that fonts map their codes to are left
// out of the printed lines (as pdftotext leaves them out), so that none is
// taken for a line or page end.
//
//   orivant-pdftext FILE [--password P] [--first N] [--last N] [--plain]

#include "BaseDocServices.h"
#include "FontOutliner.h"
#include "PDTextExportDev.h"
#include "qzWidestrings.h"

#include <QString>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

int main(int argc, char** argv) {
    std::string file, password;
    int first = 1, last = -1;
    bool plain = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool more = i + 1 < argc;
        if (a == "--password" && more) password = argv[++i];
        else if (a == "--first" && more) first = std::atoi(argv[++i]);
        else if (a == "--last" && more) last = std::atoi(argv[++i]);
        else if (a == "--plain") plain = true;
        else if (file.empty() && a.rfind("--", 0) != 0) file = a;
        else file.clear(), i = argc;
    }
    if (file.empty()) {
        std::fprintf(stderr, "usage: orivant-pdftext FILE [--password P] [--first N] [--last N] [--plain]\n");
        return 2;
    }
    std::unique_ptr<TqzBaseDocServices> doc;
    try {
        doc = TqzBaseDocServices::Open(file, password);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", file.c_str(), e.what());
        return 1;
    }
    const int count = doc->GetPageCount();
    if (last < 0 || last > count) last = count;
    // Glyph faces are opened once per font for the whole document.
    TqzFontOutliner outliner;
    for (int n = std::max(first, 1); n <= last; ++n) {
        TqzWideStringList lines;
        if (TqzBaseDocPage* page = doc->GetBaseDocPage(n)) {
            TqzTextExport device(&lines, !plain);
            device.SetGlyphOutliner(&outliner);
            try {
                page->Render(device, 72, 72, 0);
            } catch (const std::exception& e) {
                std::fprintf(stderr, "page %d: %s\n", n, e.what());
            }
        }
        for (int32_t i = 0; i < lines.GetCount(); ++i) {
            std::u16string text = lines.Get(i);
            std::erase_if(text, [](char16_t c) { return (c < 0x20 && c != u'\t') || c == 0x7F; });
            const QByteArray utf8 =
                QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size())).toUtf8();
            std::fwrite(utf8.constData(), 1, static_cast<size_t>(utf8.size()), stdout);
            std::fputc('\n', stdout);
        }
        std::fputc('\f', stdout);
    }
    return 0;
}
