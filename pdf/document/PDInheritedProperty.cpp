/*
 * Resolves page attributes and form-field entries by walking from a node through FParent towards
 * the root until a node has a usable value. Parsed boxes are cached on the node that was asked,
 * and the resources object on the node that owns the dictionary, so pages below the same node
 * share them. Rotation and field entries are looked up at every call. The field getters that use
 * InheritedOrKept also leave a copy in the object they were called on, for when the entry is gone.
 */
#include "PDInheritedProperty.h"

#include "PDArray.h"
#include "PDDictResources.h"
#include "PDDictionary.h"
#include "PDDocument.h"
#include "PDNumber.h"

namespace {

// A missing entry and one that is no array both give nullptr, which sends the callers' walk on to
// the parent node.
std::unique_ptr<TqzPDRect> BoxOf(TqzPDDictionary* ANode, const char* AKey) {
    TqzPDBaseObject* v = ANode ? ANode->LookUp(AKey) : nullptr;
    if (!v || !v->IsArray()) return nullptr;
    return std::make_unique<TqzPDRect>(static_cast<TqzPDArray*>(v));
}

}  // namespace

TqzPDInheritedProperty::TqzPDInheritedProperty(TqzPDDocument* AParentDoc,
                                               std::shared_ptr<TqzPDInheritedProperty> AParent,
                                               TqzPDDictionary* ANode)
    : FDoc(AParentDoc), FParent(std::move(AParent)) {
    FBaseObject = ANode;
    FParentDoc = AParentDoc;
    // AParent is already moved from here, so the raw pointer must come from FParent, which also
    // keeps the parent alive.
    FParentElement = FParent.get();
}

TqzPDInheritedProperty::~TqzPDInheritedProperty() = default;

TqzPDDictionary* TqzPDInheritedProperty::GetNode() const { return static_cast<TqzPDDictionary*>(FBaseObject); }

TqzPDRect* TqzPDInheritedProperty::GetMediaBox() {
    for (TqzPDInheritedProperty* p = this; p; p = p->FParent.get()) {
        // An optional that holds nullptr means "read, no box here", so a node without a box is not
        // looked up again and the walk simply passes it.
        if (!p->FMediaBox) p->FMediaBox = BoxOf(p->GetNode(), "MediaBox");
        if (*p->FMediaBox) return p->FMediaBox->get();
    }
    return nullptr;
}

TqzPDRect* TqzPDInheritedProperty::GetCropBox() {
    for (TqzPDInheritedProperty* p = this; p; p = p->FParent.get()) {
        if (!p->FCropBox) p->FCropBox = BoxOf(p->GetNode(), "CropBox");
        if (*p->FCropBox) return p->FCropBox->get();
    }
    return nullptr;
}

int32_t TqzPDInheritedProperty::GetRotate() {
    // Iterative: the chain is as deep as the tree.
    for (TqzPDInheritedProperty* p = this; p; p = p->FParent.get()) {
        // An entry that yields no integer is passed over like a missing one. With none on the
        // page, 90 on its parent and 180 on the root, the result is 90.
        int32_t value = 0;
        if (PDIntegerValue(p->GetNode()->LookUp("Rotate"), value)) return value;
    }
    return 0;
}

// Returns the node, not the dictionary, so that GetResource can cache on it.
TqzPDInheritedProperty* TqzPDInheritedProperty::OwnerOf(const char* AKey) {
    for (TqzPDInheritedProperty* p = this; p; p = p->FParent.get()) {
        TqzPDBaseObject* v = p->GetNode()->LookUp(AKey);
        if (v && v->IsDict()) return p;
    }
    return nullptr;
}

TqzPDDictionary* TqzPDInheritedProperty::GetResourceDict() {
    TqzPDInheritedProperty* owner = OwnerOf("Resources");
    return owner ? static_cast<TqzPDDictionary*>(owner->GetNode()->LookUp("Resources")) : nullptr;
}

TqzPDDictResources* TqzPDInheritedProperty::GetResource() {
    TqzPDInheritedProperty* owner = OwnerOf("Resources");
    if (!owner) return nullptr;
    if (!owner->FResource)
        owner->FResource = std::make_unique<TqzPDDictResources>(
            static_cast<TqzPDDictionary*>(owner->GetNode()->LookUp("Resources")), FDoc);
    return owner->FResource.get();
}

TqzPDBaseObject* TqzPDInheritedProperty::Inherited(const char* AKey) {
    // The chain is the page tree's, whose walk ends at cycles; its length
    // is bounded by the nodes it was made from.
    for (TqzPDInheritedProperty* p = this; p; p = p->FParent.get())
        if (TqzPDDictionary* node = p->GetNode())
            if (TqzPDBaseObject* v = node->LookUp(AKey)) return v;
    return nullptr;
}

TqzPDBaseObject* TqzPDInheritedProperty::GetFormFieldType() { return Inherited("FT"); }

TqzPDBaseObject* TqzPDInheritedProperty::GetFormFieldFlag() { return Inherited("Ff"); }

TqzPDBaseObject* TqzPDInheritedProperty::InheritedOrKept(const char* AKey, TqzPDObjectPtr& AKept) {
    if (TqzPDBaseObject* v = Inherited(AKey)) {
        // The caller gets the live entry, and the copy is only for later calls. Each hit replaces
        // the former copy, so do not hold a pointer from the fallback across another call.
        AKept = v->Clone();
        return v;
    }
    return AKept.get();
}

TqzPDBaseObject* TqzPDInheritedProperty::GetFormFieldValue() { return InheritedOrKept("V", FFormFieldValue); }

TqzPDBaseObject* TqzPDInheritedProperty::GetFormFieldDefaultValue() {
    return InheritedOrKept("DV", FFormFieldDefaultValu);
}

TqzPDBaseObject* TqzPDInheritedProperty::GetFormFiledName() { return InheritedOrKept("T", FFormFieldName); }
