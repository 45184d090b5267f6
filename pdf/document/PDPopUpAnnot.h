#pragma once
// A pop-up annotation: the window of another annotation's text. Its
// properties are kept values only; /Parent is not followed, so a pop-up
// pointing back at itself or at its parent's pop-up cannot loop.

#include "PDAnnot.h"

class TqzPDPopUpAnnot : public TqzPDAnnot {
public:
    TqzPDPopUpAnnot() { FAnnotType = TqzPDAnnotType::annotPopup; }
    TqzPDPopUpAnnot(TqzPDDocument* AParentDoc, TqzPDElement* AParentElement, TqzPDBaseObject* ABaseObject)
        : TqzPDAnnot(AParentDoc, AParentElement, ABaseObject) {
        FAnnotType = TqzPDAnnotType::annotPopup;
    }

    // /Open; a missing one (or one of another kind) keeps the stored value.
    bool GetIsOpen() {
        ReadBool("Open", FIsOpen);
        return FIsOpen;
    }
    void SetIsOpen(bool Value) {
        FIsOpen = Value;
        PutBool("Open", Value);
    }
    TqzPDAnnot* GetParent() const { return FParent; }
    void SetParent(TqzPDAnnot* Value) { FParent = Value; }

private:
    bool FIsOpen = false;
    TqzPDAnnot* FParent = nullptr;  // not owned
};
