/*
 * Keeps one font object per key. Each lookup takes the key's map slot and gives it to Made, which
 * fills an empty slot and passes the new dictionary objects to Store.
 */
#include "PDWrittenFonts.h"

#include "PD8bitFont.h"
#include "PDBaseDoc.h"
#include "PDCIDFont.h"
#include "PDDocumentServices.h"
#include "qzFont.h"

TqzPDWrittenFonts::TqzPDWrittenFonts(TqzPDDocumentServices* ADoc) : FDoc(ADoc) {}

// Defined here because the maps' unique_ptrs need the complete font classes to delete them.
TqzPDWrittenFonts::~TqzPDWrittenFonts() = default;

void TqzPDWrittenFonts::Store(std::vector<TqzPDObjectPtr>& AObjects) {
    TqzPDBaseDoc* base = FDoc ? FDoc->GetBaseDoc() : nullptr;
    for (TqzPDObjectPtr& object : AObjects) {
        object->SetIsChanged(true);
        if (base) base->AddToCollection(std::move(object));
        else FOwnObjects.push_back(std::move(object));
    }
    AObjects.clear();
}

template <class TFont>
TFont& TqzPDWrittenFonts::Made(std::unique_ptr<TFont>& ASlot, const TqzFont& AFont, size_t ANumber) {
    if (!ASlot) {
        ASlot = std::make_unique<TFont>(FDoc, AFont, "F" + std::to_string(ANumber));
        std::vector<TqzPDObjectPtr> objects;
        ASlot->CreateFontDict(objects);
        Store(objects);
    }
    // Map nodes do not move, so this reference outlives later insertions.
    return *ASlot;
}

TqzPDCIDFont& TqzPDWrittenFonts::CompositeFont(const TqzFont& AFont) {
    // A font with a file is told apart by its face index and its style is ignored; one known by
    // family uses index -1 and the bold and italic bits, so Arial and Arial bold get separate
    // entries.
    const auto key = AFont.GetFileName().empty()
                         ? std::make_tuple(AFont.GetName(), int32_t(-1), uint8_t(AFont.GetStyle() & (fsBold | fsItalic)))
                         : std::make_tuple(AFont.GetFileName(), AFont.GetFaceIndex(), uint8_t(0));
    return Made(FComposite[key], AFont, FComposite.size());
}

TqzPD8bitFont& TqzPDWrittenFonts::SimpleFont(const TqzFont& AFont) {
    const auto key = std::make_tuple(AFont.GetFileName().empty() ? AFont.GetName() : AFont.GetFileName(),
                                     uint8_t(AFont.GetStyle() & (fsBold | fsItalic)),
                                     static_cast<int>(AFont.GetEncoding()));
    return Made(FSimple[key], AFont, FSimple.size());
}

void TqzPDWrittenFonts::Update() {
    for (auto& [key, font] : FComposite) font->Update();
}
