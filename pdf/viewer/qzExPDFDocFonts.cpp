// The font list of the component.

#include "PDDocument.h"
#include "qzCommon.h"
#include "qzExPDFDoc.h"

namespace {
void Fill(TqzPDFFontList& AList, const std::vector<TqzPDFont*>& AFonts) {
    AList.Clear();
    for (const TqzPDFont* font : AFonts) AList.Add(std::make_unique<TqzPDFFontObject>(font));
}
}  // namespace

// The first call chooses what the list holds (the whole document's fonts or
// one page's); later calls hand out the same list unchanged, page edits
// included: its objects hold copies of what they report, not the engine's
// fonts, which such an edit frees. Only a new load fills the same list
// object again, with the new document's fonts.
TqzPDFFontList* TqzExPDFDocument::FontList(std::optional<int32_t> APageNo) {
    const TqzDocumentLock lock(FDocumentLock);
    if (!FPDDoc) return nullptr;
    if (!FFontList || FFontListLoad != FPDDoc->GetLoadSerial()) {
        if (!FFontList) FFontList = std::make_unique<TqzPDFFontList>();
        if (!APageNo) Fill(*FFontList, FPDDoc->GetFontList());
        else if (*APageNo > 0) Fill(*FFontList, FPDDoc->GetFontList(*APageNo));
        else FFontList->Clear();
        FFontListLoad = FPDDoc->GetLoadSerial();
    }
    return FFontList.get();
}

TqzPDFFontList* TqzExPDFDocument::GetFontList() { return FontList(std::nullopt); }

TqzPDFFontList* TqzExPDFDocument::GetFontList(int32_t APageNo) {
    // A page outside the document lists no fonts, as a page without
    // resources does.
    return FontList(APageNo);
}

void TqzExPDFDocument::EmbedUsedTrueTypeFonts() {
    const TqzDocumentLock lock(FDocumentLock);
    if (FPDDoc) FPDDoc->EmbedUsedTrueTypeFonts();
}

void TqzExPDFDocument::EmbedUsedTrueTypeFonts(std::u16string_view AFontName, int AFontStyles) {
    const TqzDocumentLock lock(FDocumentLock);
    if (FPDDoc)
        FPDDoc->EmbedUsedTrueTypeFonts(WideStrToUTF8(AFontName), AFontStyles, TqzPDFFontEmbeddingType::etSubset);
}
