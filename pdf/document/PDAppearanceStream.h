#pragma once
// The normal appearance of an annotation, as the page's annotation pass
// draws it: the form of /AP /N (by appearance state when /N holds several)
// and the rectangle it is drawn into.

#include "PDElement.h"
#include "PDRect.h"

#include <memory>
#include <string>
#include <string_view>

class TqzPDDictionary;
class TqzPDDocument;
class TqzPDXObject;

class TqzPDAppearanceStream : public TqzPDElement {
public:
    // AAnnot: the annotation dictionary (the document's, not owned);
    // AValue: the appearance state, empty for the annotation's /AS.
    TqzPDAppearanceStream(TqzPDDocument* AParentDoc, TqzPDDictionary* AAnnot, std::string AValue);
    ~TqzPDAppearanceStream() override;

    // The annotation's /Rect when it is an array, made once; nullptr
    // otherwise.
    TqzPDRect* DestRect();
    // The appearance as an XObject, made once; nullptr without /AP, /N or
    // an entry for the state (nor /Off), or when the entry is no XObject.
    TqzPDXObject* FormXObject();
    const std::string& GetValue() const { return FValue; }

    // The object of /AP /N for the state: /N itself when it is a stream;
    // when /N holds appearances by state, the entry of AState (empty: the
    // annotation's /AS name), else the one of /Off. nullptr when none.
    static TqzPDBaseObject* NormalAppearance(TqzPDDictionary& AAnnot, std::string_view AState);

private:
    TqzPDDictionary* Annot() const;

    std::unique_ptr<TqzPDRect> FDestRect;
    std::unique_ptr<TqzPDXObject> FXObject;
    std::string FValue;
    bool FRectRead = false;
    bool FXObjectMade = false;
};
