/*
 * Small building blocks for writing fonts as PDF objects. AddNewObject numbers an object and
 * stores it, after which RefTo can point to it from other dictionaries.
 */
#include "PDFontWriter.h"

#include "PDDictionary.h"
#include "PDDocumentServices.h"
#include "PDIndirectRef.h"
#include "PDInteger.h"
#include "PDName.h"
#include "PDReal.h"

#include <string>

TqzPDBaseObject* AddNewObject(TqzPDDocumentServices* ADoc, std::vector<TqzPDObjectPtr>& AObjects,
                              TqzPDObjectPtr AObject) {
    // With a document whose last number is 12, the object gets 13 and the document's counter moves
    // on too. Without one, numbering continues from the last object in the list.
    int32_t number = 1;
    if (ADoc) {
        number = ADoc->GetLastObjectNumber() + 1;
        ADoc->SetLastObjectNumber(number);
    } else if (!AObjects.empty()) {
        number = static_cast<int32_t>(AObjects.back()->GetObjNumber()) + 1;
    }
    AObject->SetObjNumber(static_cast<uint32_t>(number));
    AObject->SetGenNumber(0);
    AObjects.push_back(std::move(AObject));
    // The list owns the object; the returned pointer outlasts growth of the vector, which moves
    // only the owning pointers.
    return AObjects.back().get();
}

TqzPDObjectPtr RefTo(const TqzPDBaseObject* AObject) {
    // The number is copied now, so the object must be numbered before this call.
    return std::make_unique<TqzPDIndirectRef>(AObject->GetObjNumber(), 0);
}

uint32_t StandardFontFlags(std::string_view AName) {
    // Times-BoldItalic gives 2 + 32 + 64 = 98.
    uint32_t flags = 0;
    if (AName.starts_with("Courier")) flags |= 1;
    if (AName.starts_with("Times")) flags |= 2;
    flags |= (AName == "Symbol" || AName == "ZapfDingbats") ? 4 : 32;
    if (AName.find("Oblique") != std::string_view::npos || AName.find("Italic") != std::string_view::npos)
        flags |= 64;
    return flags;
}

void AddName(TqzPDDictionary& ADict, std::string_view AKey, std::string_view AName) {
    ADict.SetKeyValue(AKey, std::make_unique<TqzPDName>(std::string(AName), TqzPDBaseObject::kDirect,
                                                        TqzPDBaseObject::kDirect));
}

void AddInt(TqzPDDictionary& ADict, std::string_view AKey, int32_t AValue) {
    ADict.SetKeyValue(AKey, std::make_unique<TqzPDInteger>(AValue));
}

void AddReal(TqzPDDictionary& ADict, std::string_view AKey, double AValue) {
    ADict.SetKeyValue(AKey, std::make_unique<TqzPDReal>(AValue));
}
