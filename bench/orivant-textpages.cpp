// Writes a document of N pages, each with one line of shaped text (Latin,
// Persian and Chinese, so three faces, one of them by fallback), and saves
// it: the measure of text output and font writing over many pages.
//   orivant-textpages <pages> <out.pdf>
#include "PDContentStream.h"
#include "PDDocument.h"
#include "PDPage.h"
#include "PDRect.h"
#include "qzFont.h"

#include <QCoreApplication>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <pages> <out.pdf>\n", argv[0]);
        return 2;
    }
    const int pages = std::stoi(argv[1]);
    TqzPDDocument doc;
    doc.NewDocument(TqzPDRect(0, 0, 595, 842));
    const TqzFont font("Noto Sans", 14, 0, 0);
    for (int n = 1; n <= pages; ++n) {
        TqzPDPage* page = n == 1 ? doc.GetPage(1) : doc.CreatePage(n - 1, TqzPDRect(0, 0, 595, 842));
        if (!page) return 1;
        page->SetRenderMode(TRenderMode::rmOverLay);
        std::u16string line = u"Page ";
        for (char c : std::to_string(n)) line += static_cast<char16_t>(c);
        line += u": سلام دنیا — 你好世界 — office";
        page->GetCurrentCS()->UniCodeTextOut(line, font, 40, 800, TqzWritingMode::wmHorizontal, 0);
        page->UpdateContentLength();
    }
    TqzPDSaveFlags flags;
    flags.Full = true;
    doc.SaveDocument(argv[2], flags);
    return 0;
}
