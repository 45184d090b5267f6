#include "PDAppearanceStream.h"

#include "PDArray.h"
#include "PDDictionary.h"
#include "PDDocument.h"
#include "PDName.h"
#include "PDXObject.h"

TqzPDAppearanceStream::TqzPDAppearanceStream(TqzPDDocument* AParentDoc, TqzPDDictionary* AAnnot, std::string AValue)
    : FValue(std::move(AValue)) {
    FParentDoc = AParentDoc;
    FBaseObject = AAnnot;
}

TqzPDAppearanceStream::~TqzPDAppearanceStream() = default;

TqzPDDictionary* TqzPDAppearanceStream::Annot() const {
    return FBaseObject && FBaseObject->IsDict() ? static_cast<TqzPDDictionary*>(FBaseObject) : nullptr;
}

TqzPDRect* TqzPDAppearanceStream::DestRect() {
    if (!FRectRead) {
        FRectRead = true;
        TqzPDBaseObject* rect = Annot() ? Annot()->LookUp("Rect") : nullptr;
        if (rect && rect->IsArray()) FDestRect = std::make_unique<TqzPDRect>(static_cast<TqzPDArray*>(rect));
    }
    return FDestRect.get();
}

TqzPDXObject* TqzPDAppearanceStream::FormXObject() {
    if (!FXObjectMade) {
        FXObjectMade = true;
        if (TqzPDBaseObject* form = Annot() ? NormalAppearance(*Annot(), FValue) : nullptr)
            FXObject = TqzPDXObject::MakeXObject(nullptr, form, "", static_cast<TqzPDDocument*>(FParentDoc));
    }
    return FXObject.get();
}

TqzPDBaseObject* TqzPDAppearanceStream::NormalAppearance(TqzPDDictionary& AAnnot, std::string_view AState) {
    TqzPDBaseObject* ap = AAnnot.LookUp("AP");
    if (!ap || !ap->IsDict()) return nullptr;
    TqzPDBaseObject* normal = static_cast<TqzPDDictionary*>(ap)->LookUp("N");
    if (normal && normal->IsDict()) {
        auto* states = static_cast<TqzPDDictionary*>(normal);
        std::string state(AState);
        if (state.empty()) {
            TqzPDBaseObject* as = AAnnot.LookUp("AS");
            if (as && as->IsName()) state = static_cast<TqzPDName*>(as)->GetValue();
        }
        normal = states->LookUp(state);
        if (!normal) normal = states->LookUp("Off");
    }
    return normal && normal->IsStream() ? normal : nullptr;
}
