/*
 * Holds encoded JBIG2 bytes and optional globals, and builds a document from them when one is
 * first needed. Load, SetGlobals and Close drop that document, so a later GetDocument parses
 * afresh or finds no data. The size and data getters reach the bitmap through PageBitmap, and so
 * may trigger the parse. One budget, starting at 0 and raised by each input's size, is shared by
 * globals and data.
 */
#include "JBIG2.h"

#include <fstream>
#include <iterator>

TqzJBIG2::TqzJBIG2() : FBudget(std::make_shared<jbig2::TqzJBIG2Budget>(int64_t(0))) {}

std::shared_ptr<TqzJBIG2Globals> TqzJBIG2::ProcessGlobals(std::vector<uint8_t> AGlobalsInputStream) {
    FBudget->Allow(int64_t(AGlobalsInputStream.size()) * jbig2::WorkPerDataByte);
    auto doc = std::make_shared<TqzJBIG2Document>(
        std::make_shared<const std::vector<uint8_t>>(std::move(AGlobalsInputStream)), nullptr, FBudget, true);
    auto globals = std::make_shared<TqzJBIG2Globals>();
    for (size_t i = 0; i < doc->GetSegmentCount(); ++i) {
        TqzSegmentHeader& h = doc->GetSegment(i);
        // The globals store plain pointers to headers that the document owns, so they must also
        // own the document; KeepAlive below hands it over.
        globals->AddSegment(h.GetSegmentNumber(), &h);
    }
    globals->KeepAlive(std::move(doc));
    return globals;
}

void TqzJBIG2::SetGlobals(std::shared_ptr<const TqzJBIG2Globals> AGlobals) {
    FGlobals = std::move(AGlobals);
    // The old document was built with the previous globals.
    FDocument.reset();
}

void TqzJBIG2::Load(std::vector<uint8_t> AStream) {
    FBudget->Allow(int64_t(AStream.size()) * jbig2::WorkPerDataByte);
    FInputStream = std::make_shared<const std::vector<uint8_t>>(std::move(AStream));
    FDocument.reset();
}

bool TqzJBIG2::Load(const std::filesystem::path& AFileName) {
    std::ifstream in(AFileName, std::ios::binary);
    if (!in) return false;
    std::vector<uint8_t> data{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // Reaching the end of the file is the normal way out of the read; only bad() marks a real read
    // error.
    if (in.bad()) return false;
    Load(std::move(data));
    return true;
}

TqzJBIG2Document* TqzJBIG2::GetDocument() {
    if (!FDocument && FInputStream) {
        // A stand-alone file announces itself with its file header.
        const bool embedded = FIsEmbedded && !TqzJBIG2Document::HasFileHeader(*FInputStream);
        FDocument = std::make_unique<TqzJBIG2Document>(FInputStream, FGlobals, FBudget, embedded);
    }
    return FDocument.get();
}

TqzBitmapPtr TqzJBIG2::PageBitmap() {
    TqzJBIG2Document* doc = GetDocument();
    if (!doc) return nullptr;
    TqzJBIG2Page* page = FImageindex == 1 ? doc->GetDeliveredPage() : doc->GetPage(FImageindex);
    return page ? page->GetBitmap() : nullptr;
}

void TqzJBIG2::GetDecodedData(std::vector<uint8_t>& AByteArray) {
    AByteArray.clear();
    if (TqzBitmapPtr bm = PageBitmap()) AByteArray = bm->GetByteArray();
}

void TqzJBIG2::TakeDecodedData(std::vector<uint8_t>& AByteArray) {
    AByteArray.clear();
    TqzBitmapPtr bm = PageBitmap();
    // The document is let go before the use count is looked at, since its own reference to the
    // bitmap would otherwise count. If bm is then the last owner, the bytes can be moved out; if
    // someone else still holds the bitmap, they are copied to leave it intact.
    FDocument.reset();
    if (!bm) return;
    if (bm.use_count() == 1) AByteArray = std::move(bm->GetByteArray());
    else AByteArray = bm->GetByteArray();
}

uint32_t TqzJBIG2::GetPageCount() {
    TqzJBIG2Document* doc = GetDocument();
    return doc ? doc->GetAmountOfPages() : 0;
}

int32_t TqzJBIG2::GetWidth2() {
    TqzBitmapPtr bm = PageBitmap();
    return bm ? bm->GetWidth() : 0;
}

int32_t TqzJBIG2::GetHieght2() {
    TqzBitmapPtr bm = PageBitmap();
    return bm ? bm->GetHeight() : 0;
}

void TqzJBIG2::Close() {
    FDocument.reset();
    FInputStream.reset();
}
