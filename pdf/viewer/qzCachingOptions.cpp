#include "qzCachingOptions.h"

#include "qzPDFCacheManager.h"

void TqzCachingOptions::SetEnabled(bool Value) {
    FEnabled = Value;
    TqzPDFCacheManager* cache = PDFCacheManager();
    if (!cache) return;
    if (Value)
        cache->Activate();
    else
        cache->DeActivate();
}

void TqzCachingOptions::SetFolderPath(const std::filesystem::path& Value) {
    if (Value.empty()) return;
    FFolderPath = Value;
    // The new cache keeps as many documents as this viewer asked for, not
    // the cache's own default.
    ReplacePDFCacheManager(Value)->SetMaxDocuments(FDocumentCount);
}

void TqzCachingOptions::SetDocumentCount(int32_t Value) {
    FDocumentCount = Value;
    if (TqzPDFCacheManager* cache = PDFCacheManager()) cache->SetMaxDocuments(FDocumentCount);
}
