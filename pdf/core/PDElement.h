#pragma once
// Base of every document element that wraps a PDF object (colour spaces,
// fonts, XObjects, pages, annotations, actions). It owns none of what it
// points to; descendants fill the fields and write their state back into the
// wrapped object in Update.

#include "qzObject.h"

class TqzPDBaseObject;

class TqzPDElement : public TqzObject {
public:
    virtual void Update() {}

    TqzPDBaseObject* GetBaseObject() const { return FBaseObject; }
    TqzObject* GetParentDoc() const { return FParentDoc; }
    TqzPDElement* GetParentElement() const { return FParentElement; }
    bool GetIsChanged() const { return FIsChanged; }
    void SetIsChanged(bool Value) { FIsChanged = Value; }

protected:
    TqzPDElement() = default;

    TqzPDBaseObject* FBaseObject = nullptr;
    TqzObject* FParentDoc = nullptr;
    TqzPDElement* FParentElement = nullptr;
    bool FIsChanged = false;
};
