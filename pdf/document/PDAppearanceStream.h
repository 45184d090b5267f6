#pragma once
// The normal appearance of an annotation, as the page's annotation pass
// draws it: the form of /AP /N (by appearance state when /N holds several)
// and the rectangle it is drawn into.
//
// The appearance is the resources its form is made under, and tells the
// renderer so: an appearance stream that leaves /Subtype out is a form all
// the same. It has no names of its own; a form without /Resources looks
// its names up in the resources of whoever draws it (the page's in the
// annotation pass).

#include "PDDocumentServices.h"
#include "PDElement.h"
#include "PDRect.h"

#include <memory>
#include <string>
#include <string_view>

class TqzPDDictionary;
class TqzPDDocument;
class TqzPDXObject;

class TqzPDAppearanceStream : public TqzPDElement, public TqzPDResourceServices {
public:
    // AAnnot: the annotation dictionary (the document's, not owned);
    // AValue: the appearance state, empty for the annotation's /AS.
    // AInherited: the drawer's resources (not owned, may be nullptr; they
    // must outlive this object, as the page's do its annotation pass).
    TqzPDAppearanceStream(TqzPDDocument* AParentDoc, TqzPDDictionary* AAnnot, std::string AValue,
                          TqzPDResourceServices* AInherited = nullptr);
    ~TqzPDAppearanceStream() override;

    // The annotation's /Rect when it is an array, made once; nullptr
    // otherwise.
    TqzPDRect* DestRect();
    // The appearance as an XObject, made once; nullptr without /AP, /N or
    // an entry for the state (nor /Off), or when the entry is no XObject.
    TqzPDXObject* FormXObject();
    const std::string& GetValue() const { return FValue; }

    // Names come from the drawer's resources.
    TqzPDColorSpace* LookUpColorSpace(std::string_view Name) override;
    TqzPDGState* LookUpGState(std::string_view Name) override;
    TqzPDFont* LookUpFont(std::string_view Name) override;
    TqzPDBaseObject* LookUpXObject(std::string_view Name) override;
    TqzPDPattern* LookUpPattern(std::string_view Name) override;
    TqzPDBaseObject* LookUpShading(std::string_view Name) override;
    bool IsAppearanceStream() const override { return true; }

    // The object of /AP /N for the state: /N itself when it is a stream;
    // when /N holds appearances by state, the entry of AState (empty: the
    // annotation's /AS name), else the one of /Off. nullptr when none.
    static TqzPDBaseObject* NormalAppearance(TqzPDDictionary& AAnnot, std::string_view AState);

private:
    TqzPDDictionary* Annot() const;

    TqzPDResourceServices* FInherited;
    std::unique_ptr<TqzPDRect> FDestRect;
    std::unique_ptr<TqzPDXObject> FXObject;
    std::string FValue;
    bool FRectRead = false;
    bool FXObjectMade = false;
};
