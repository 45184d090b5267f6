// The font list of the component.

#include "PDDocument.h"
#include "qzCommon.h"
#include "qzExPDFDoc.h"

namespace {
std::unique_ptr<TqzPDFFontList> MakeList(const std::vector<TqzPDFont*>& AFonts) {
    auto list = std::make_unique<TqzPDFFontList>();
    for (TqzPDFont* font : AFonts) list->Add(std::make_unique<TqzPDFFontObject>(font));
    return list;
}
}  // namespace

TqzPDFFontList* TqzExPDFDocument::GetFontList() {
    const TqzDocumentLock lock(FDocumentLock);
    if (!FPDDoc) return nullptr;
    // The objects point into the pages' resources: a list from an earlier
    // load would point at fonts that are gone.
    if (!FFontList || FFontListLoad != FPDDoc->GetLoadSerial()) {
        FFontList = MakeList(FPDDoc->GetFontList());
        FFontListLoad = FPDDoc->GetLoadSerial();
    }
    return FFontList.get();
}

TqzPDFFontList* TqzExPDFDocument::GetFontList(int32_t APageNo) {
    const TqzDocumentLock lock(FDocumentLock);
    if (!FPDDoc) return nullptr;
    if (!FFontList || FFontListLoad != FPDDoc->GetLoadSerial()) {
        FFontList = MakeList(FPDDoc->GetFontList(APageNo));
        FFontListLoad = FPDDoc->GetLoadSerial();
    }
    return FFontList.get();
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
