#pragma once
// What a page takes from the page-tree nodes above it: media box, crop box,
// rotation and resources. One object per page-tree node, each pointing to
// the object of its parent node; a value is the nearest one up the chain.
// Pages share the object of their node, and a node's object lives as long
// as a page or a child node holds it.

#include "PDBaseObject.h"
#include "PDElement.h"
#include "PDRect.h"

#include <memory>
#include <optional>

class TqzPDBaseObject;
class TqzPDDictionary;
class TqzPDDictResources;
class TqzPDDocument;

class TqzPDInheritedProperty : public TqzPDElement {
public:
    TqzPDInheritedProperty(TqzPDDocument* AParentDoc, std::shared_ptr<TqzPDInheritedProperty> AParent,
                           TqzPDDictionary* ANode);
    ~TqzPDInheritedProperty() override;

    // The box of this node, else of the nearest node above; nullptr when none.
    TqzPDRect* GetMediaBox();
    TqzPDRect* GetCropBox();
    // The integer /Rotate of this node, else of the nearest node above; 0.
    int32_t GetRotate();
    // The /Resources dictionary in force (nullptr when none) and the
    // resources object over it, built once by the node that holds it.
    TqzPDDictionary* GetResourceDict();
    TqzPDDictResources* GetResource();

    // Entries of form-field dictionaries, from this node or the nearest
    // one above that has them; nullptr when none. Each is looked up at
    // every call (an entry replaced since frees the object read before);
    // the value, the default value and the name fall back, when the entry
    // is gone, to a copy of the last one found, kept by this object.
    TqzPDBaseObject* GetFormFieldType();
    TqzPDBaseObject* GetFormFieldFlag();
    TqzPDBaseObject* GetFormFieldValue();
    TqzPDBaseObject* GetFormFieldDefaultValue();
    TqzPDBaseObject* GetFormFiledName();

    TqzPDDictionary* GetNode() const;
    const std::shared_ptr<TqzPDInheritedProperty>& GetParent() const { return FParent; }

private:
    TqzPDInheritedProperty* OwnerOf(const char* AKey);
    // The entry of the nearest node (this one first) that has it.
    TqzPDBaseObject* Inherited(const char* AKey);
    // The entry AKey in force, its copy then kept in AKept; else AKept.
    TqzPDBaseObject* InheritedOrKept(const char* AKey, TqzPDObjectPtr& AKept);
    TqzPDObjectPtr FFormFieldValue;
    TqzPDObjectPtr FFormFieldDefaultValu;
    TqzPDObjectPtr FFormFieldName;

    TqzPDDocument* FDoc;
    std::shared_ptr<TqzPDInheritedProperty> FParent;
    std::optional<std::unique_ptr<TqzPDRect>> FMediaBox, FCropBox;  // empty: not yet read
    std::unique_ptr<TqzPDDictResources> FResource;
};
