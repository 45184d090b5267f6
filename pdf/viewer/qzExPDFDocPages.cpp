// Blank pages and stitching.

#include "PDDocument.h"
#include "PDRect.h"
#include "PlatformStream.h"
#include "qzExPDFDoc.h"

#include <string>

namespace {
// The one-page document an empty component starts from (its page is
// dropped again); 330 bytes, the offsets in its table exact.
std::string BuiltInDocument() {
    const char* const lines[] = {
        "%PDF-1.4", "1 0 obj", "<</Type /Catalog/Pages 2 0 R>>", "endobj", "2 0 obj",
        "<</Type /Pages/Kids [3 0 R]                       /Count 1>>", "endobj", "3 0 obj",
        "<</Type /Page/Parent 2 0 R>>", "endobj", "xref", "0 4", "0000000000 65535 f", "0000000010 00000 n",
        "0000000059 00000 n", "0000000138 00000 n", "trailer", "<</Size 4/Root 1 0 R>>", "startxref", "185", "%%EOF"};
    std::string text;
    for (const char* line : lines) {
        if (!text.empty()) text += "\r\n";
        text += line;
    }
    return text;
}
}  // namespace

void TqzExPDFDocument::InsertBlankPageAt(int32_t APageNumber, double PageWidth, double PageHeight) {
    // Refused before anything changes: a size the file could not hold (NaN,
    // 1e308 written out as 300 digits) never reaches the document.
    const TqzMeasurementUnit unit = GetMeasurementUnit();
    const double width = PageSideInPoints(unit, PageWidth), height = PageSideInPoints(unit, PageHeight);
    {
        const TqzDocumentLock lock(FDocumentLock);
        if (!FPDDoc || !GetIsLoaded()) {
            TqzPlatformMemoryStream blank(BuiltInDocument());
            LoadFromStream(blank);
            FPDDoc->DeletePage(1);
        }
        if (!GetIsLoaded()) return;
        // The engine makes the new page page number N; this one goes after
        // page N, so 0 puts it first and the page count appends it.
        CheckedPage(APageNumber, true);
        const TqzPDRect box(0, 0, width, height);
        FPDDoc->CreatePage(APageNumber + 1, box);
    }
    NotifyLinkedControls(TqzLinkedNotice::PageContentChanged);
}

void TqzExPDFDocument::Stitch(int32_t AStitchToPageNo, int32_t AStitchFromPageNo) {
    StitchPages(AStitchToPageNo, AStitchFromPageNo, false);
}

void TqzExPDFDocument::StitchSideBySide(int32_t AStitchToPageNo, int32_t AStitchFromPageNo) {
    StitchPages(AStitchToPageNo, AStitchFromPageNo, true);
}

void TqzExPDFDocument::StitchPages(int32_t ATo, int32_t AFrom, bool ASideBySide) {
    {
        const TqzDocumentLock lock(FDocumentLock);
        if (!FPDDoc) return;
        CheckedPage(ATo, false);
        CheckedPage(AFrom, false);
        if (ASideBySide) FPDDoc->StitchPagesSideBySide(ATo, AFrom);
        else FPDDoc->Stitch(ATo, AFrom);
    }
    NotifyLinkedControls(TqzLinkedNotice::PageContentChanged);
}
