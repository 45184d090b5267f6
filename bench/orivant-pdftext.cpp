// Prints the text of pages as the text-export device extracts it, in
// formatting mode (rows kept, gaps as spaces or tabs) unless --plain is
// given, UTF-8, each page ended by a form feed as pdftotext ends its pages.
// Control characters other than tab that fonts map their codes to are left
// out of the printed lines (as pdftotext leaves them out), so that none is
// taken for a line or page end.
//
// With --component the text comes through the document component's
// ExtractText instead: the pages of --range (else --first to --last), each
// followed by its form-feed line unless --no-break is given.
//
//   orivant-pdftext FILE [--password P] [--first N] [--last N] [--plain]
//                   [--component [--range R] [--no-break]]

#include "FontOutliner.h"
#include "PDDocument.h"
#include "PDTextExportDev.h"
#include "qzCommon.h"
#include "qzExPDFDoc.h"
#include "qzWidestrings.h"

#include <QString>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

namespace {

// A line as printed: UTF-8, without the control characters that could be
// taken for line or page ends.
void PrintLine(std::u16string text) {
    std::erase_if(text, [](char16_t c) { return (c < 0x20 && c != u'\t') || c == 0x7F; });
    const QByteArray utf8 = QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size())).toUtf8();
    std::fwrite(utf8.constData(), 1, static_cast<size_t>(utf8.size()), stdout);
    std::fputc('\n', stdout);
}

int ThroughComponent(const std::string& AFile, const std::string& APassword, std::string ARange, int AFirst,
                     int ALast, bool APlain, bool ABreak) {
    try {
        TqzExPDFDocument doc;
        if (!doc.LoadFromFile(AFile, UTF8ToWideStr(APassword))) {
            std::fprintf(stderr, "%s: not loaded\n", AFile.c_str());
            return 1;
        }
        if (ARange.empty()) {
            const int count = doc.PageCount();
            if (ALast < 0 || ALast > count) ALast = count;
            ARange = std::to_string(std::max(AFirst, 1)) + "-" + std::to_string(ALast);
        }
        const auto lines = doc.ExtractText(UTF8ToWideStr(ARange), !APlain, ABreak);
        for (int32_t i = 0; i < lines->GetCount(); ++i) {
            if (lines->Get(i) == u"\f") std::fputc('\f', stdout);
            else PrintLine(lines->Get(i));
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", AFile.c_str(), e.what());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string file, password, range;
    int first = 1, last = -1;
    bool plain = false, component = false, pageBreak = true;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool more = i + 1 < argc;
        if (a == "--password" && more) password = argv[++i];
        else if (a == "--first" && more) first = std::atoi(argv[++i]);
        else if (a == "--last" && more) last = std::atoi(argv[++i]);
        else if (a == "--plain") plain = true;
        else if (a == "--component") component = true;
        else if (a == "--range" && more) range = argv[++i];
        else if (a == "--no-break") pageBreak = false;
        else if (file.empty() && a.rfind("--", 0) != 0) file = a;
        else file.clear(), i = argc;
    }
    if (file.empty()) {
        std::fprintf(stderr, "usage: orivant-pdftext FILE [--password P] [--first N] [--last N] [--plain] "
                             "[--component [--range R] [--no-break]]\n");
        return 2;
    }
    if (component) return ThroughComponent(file, password, range, first, last, plain, pageBreak);
    TqzPDDocument doc;
    try {
        doc.Authorize(TqzPDPermissions{}, password);
        doc.LoadDocument(file);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", file.c_str(), e.what());
        return 1;
    }
    const int count = doc.PageCount();
    if (last < 0 || last > count) last = count;
    // Glyph faces are opened once per font for the whole document.
    TqzFontOutliner outliner;
    for (int n = std::max(first, 1); n <= last; ++n) {
        TqzWideStringList lines;
        {
            TqzTextExport device(&lines, !plain);
            device.SetGlyphOutliner(&outliner);
            try {
                // As the page is shown: within its crop box, without form fields.
                doc.DisplayPage(device, n, 72, 72, 0, false, true, false, false);
            } catch (const std::exception& e) {
                std::fprintf(stderr, "page %d: %s\n", n, e.what());
            }
        }
        for (int32_t i = 0; i < lines.GetCount(); ++i) PrintLine(lines.Get(i));
        std::fputc('\f', stdout);
    }
    return 0;
}
