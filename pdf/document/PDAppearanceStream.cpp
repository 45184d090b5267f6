/*
 * Finds an annotation's normal appearance and rectangle, each on first request, and keeps the
 * result. FormXObject takes the stream that NormalAppearance picks and makes an XObject with this
 * object as its resources. Names looked up here then go on to the drawer's resources, if there are
 * any.
 */
#include "PDAppearanceStream.h"

#include "PDArray.h"
#include "PDDictionary.h"
#include "PDDocument.h"
#include "PDName.h"
#include "PDXObject.h"

TqzPDAppearanceStream::TqzPDAppearanceStream(TqzPDDocument* AParentDoc, TqzPDDictionary* AAnnot, std::string AValue,
                                             TqzPDResourceServices* AInherited)
    : FInherited(AInherited), FValue(std::move(AValue)) {
    FParentDoc = AParentDoc;
    FBaseObject = AAnnot;
}

TqzPDAppearanceStream::~TqzPDAppearanceStream() = default;

TqzPDDictionary* TqzPDAppearanceStream::Annot() const {
    return FBaseObject && FBaseObject->IsDict() ? static_cast<TqzPDDictionary*>(FBaseObject) : nullptr;
}

TqzPDRect* TqzPDAppearanceStream::DestRect() {
    // The flag, not the pointer, records the attempt, so a missing or malformed /Rect is looked up
    // just once.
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
        // FValue picks the state; passing this as the resources routes the form's name lookups
        // through the overrides below.
        if (TqzPDBaseObject* form = Annot() ? NormalAppearance(*Annot(), FValue) : nullptr)
            FXObject = TqzPDXObject::MakeXObject(this, form, "", static_cast<TqzPDDocument*>(FParentDoc));
    }
    return FXObject.get();
}

// Like the five lookups after it, gives nullptr when no inherited resources were passed.
TqzPDColorSpace* TqzPDAppearanceStream::LookUpColorSpace(std::string_view Name) {
    return FInherited ? FInherited->LookUpColorSpace(Name) : nullptr;
}

TqzPDGState* TqzPDAppearanceStream::LookUpGState(std::string_view Name) {
    return FInherited ? FInherited->LookUpGState(Name) : nullptr;
}

TqzPDFont* TqzPDAppearanceStream::LookUpFont(std::string_view Name) {
    return FInherited ? FInherited->LookUpFont(Name) : nullptr;
}

TqzPDBaseObject* TqzPDAppearanceStream::LookUpXObject(std::string_view Name) {
    return FInherited ? FInherited->LookUpXObject(Name) : nullptr;
}

TqzPDPattern* TqzPDAppearanceStream::LookUpPattern(std::string_view Name) {
    return FInherited ? FInherited->LookUpPattern(Name) : nullptr;
}

TqzPDBaseObject* TqzPDAppearanceStream::LookUpShading(std::string_view Name) {
    return FInherited ? FInherited->LookUpShading(Name) : nullptr;
}

TqzPDBaseObject* TqzPDAppearanceStream::NormalAppearance(TqzPDDictionary& AAnnot, std::string_view AState) {
    TqzPDBaseObject* ap = AAnnot.LookUp("AP");
    if (!ap || !ap->IsDict()) return nullptr;
    TqzPDBaseObject* normal = static_cast<TqzPDDictionary*>(ap)->LookUp("N");
    if (normal && normal->IsDict()) {
        auto* states = static_cast<TqzPDDictionary*>(normal);
        // An explicit AState wins over /AS; with neither, the lookup below uses an empty key and
        // may still end at /Off.
        std::string state(AState);
        if (state.empty()) {
            TqzPDBaseObject* as = AAnnot.LookUp("AS");
            if (as && as->IsName()) state = static_cast<TqzPDName*>(as)->GetValue();
        }
        normal = states->LookUp(state);
        if (!normal) normal = states->LookUp("Off");
    }
    // Whichever way the object was found, anything but a stream is refused, including a state
    // entry that is itself a dictionary.
    return normal && normal->IsStream() ? normal : nullptr;
}
