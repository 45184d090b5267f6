#pragma once
// External objects drawn by Do: the common base and the factory. Images are
// TqzPDImage; PostScript XObjects are an empty placeholder.

#include "PDStream.h"
#include "qzObject.h"

#include <memory>
#include <string>
#include <string_view>

class TqzPDDocumentServices;
class TqzPDResourceServices;

enum TqzXObjectType { xtImage, xtForm, xtPostScript };

class TqzPDXObject : public TqzObject {
public:
    // AResources: where names (colour spaces) are looked up; may be nullptr.
    // ABaseObject: the XObject's stream (or dictionary); neither is owned.
    TqzPDXObject(TqzPDResourceServices* AResources, TqzPDBaseObject* ABaseObject)
        : FResources(AResources), FBaseObject(ABaseObject) {}

    // The object for an XObject stream by its /Subtype: an image for /Image,
    // a form (its own resources read through ADoc) for /Form, a placeholder
    // for /PS; nullptr for anything else. A stream without /Subtype under
    // the resources of an appearance stream is a form, with no tag name.
    static std::unique_ptr<TqzPDXObject> MakeXObject(TqzPDResourceServices* AResources,
                                                     TqzPDBaseObject* AXObjectDict,
                                                     std::string_view ATagName,
                                                     TqzPDDocumentServices* ADoc = nullptr);

    virtual bool IsImage() const { return false; }
    virtual bool IsForm() const { return false; }
    virtual bool IsPostScript() const { return false; }

    TqzXObjectType SubType() const { return FSubType; }
    void SetSubType(TqzXObjectType Value) { FSubType = Value; }
    const std::string& TagName() const { return FTagName; }
    bool IsName(std::string_view ATagName) const { return FTagName == ATagName; }
    TqzPDBaseObject* GetBaseObject() const { return FBaseObject; }

protected:
    // The stream's dictionary, or nullptr when the base object is not a stream.
    TqzPDDictionary* StreamDict() const;

    TqzPDResourceServices* FResources;
    TqzPDBaseObject* FBaseObject;
    TqzXObjectType FSubType = xtImage;
    std::string FTagName;
};

class TqzPDPostScript : public TqzPDXObject {
public:
    using TqzPDXObject::TqzPDXObject;
};
