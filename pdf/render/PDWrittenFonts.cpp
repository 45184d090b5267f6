#include "PDWrittenFonts.h"

#include "PD8bitFont.h"
#include "PDBaseDoc.h"
#include "PDCIDFont.h"
#include "PDDocumentServices.h"
#include "qzFont.h"

TqzPDWrittenFonts::TqzPDWrittenFonts(TqzPDDocumentServices* ADoc) : FDoc(ADoc) {}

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

TqzPDCIDFont& TqzPDWrittenFonts::CompositeFont(const TqzFont& AFont) {
    const auto key = AFont.GetFileName().empty()
                         ? std::make_tuple(AFont.GetName(), int32_t(-1), uint8_t(AFont.GetStyle() & (fsBold | fsItalic)))
                         : std::make_tuple(AFont.GetFileName(), AFont.GetFaceIndex(), uint8_t(0));
    auto& slot = FComposite[key];
    if (!slot) {
        slot = std::make_unique<TqzPDCIDFont>(FDoc, AFont, "F" + std::to_string(FComposite.size()));
        std::vector<TqzPDObjectPtr> objects;
        slot->CreateFontDict(objects);
        Store(objects);
    }
    return *slot;
}

TqzPD8bitFont& TqzPDWrittenFonts::SimpleFont(const TqzFont& AFont) {
    const auto key = std::make_tuple(AFont.GetFileName().empty() ? AFont.GetName() : AFont.GetFileName(),
                                     uint8_t(AFont.GetStyle() & (fsBold | fsItalic)),
                                     static_cast<int>(AFont.GetEncoding()));
    auto& slot = FSimple[key];
    if (!slot) {
        slot = std::make_unique<TqzPD8bitFont>(FDoc, AFont, "F" + std::to_string(FSimple.size()));
        std::vector<TqzPDObjectPtr> objects;
        slot->CreateFontDict(objects);
        Store(objects);
    }
    return *slot;
}

void TqzPDWrittenFonts::Update() {
    for (auto& [key, font] : FComposite) font->Update();
}
