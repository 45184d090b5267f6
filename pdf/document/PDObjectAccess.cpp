#include "PDObjectAccess.h"

#include "PDBaseDoc.h"
#include "PDDocument.h"
#include "PDIndirectRef.h"

namespace {

// A numbered object of ADoc over the entries of ADirect; nullptr without a
// document to hold it.
TqzPDDictionary* NumberedCopy(TqzPDDocument& ADoc, TqzPDDictionary& ADirect) {
    TqzPDBaseDoc* base = ADoc.GetBaseDoc();
    if (!base) return nullptr;
    auto own = std::make_unique<TqzPDDictionary>(ADoc.NewObjectNumber(), 0, ADirect.GetStore());
    own->SetIsWritten(false);
    own->SetIsChanged(true);
    return static_cast<TqzPDDictionary*>(base->AddToCollection(std::move(own)));
}

}  // namespace

TqzPDDictionary* PDIndirectDictAt(TqzPDDocument& ADoc, TqzPDArray& AHolder, int32_t AIndex) {
    auto* direct = AsPDDict(AHolder.GetRefObj(AIndex));
    if (!direct || !direct->IsDirect()) return AsPDDict(AHolder.Get(AIndex));
    TqzPDDictionary* own = NumberedCopy(ADoc, *direct);
    if (!own) return direct;
    AHolder.SetValue(MakePDRef(*own), AIndex);
    return own;
}

TqzPDDictionary* PDIndirectDictEntry(TqzPDDocument& ADoc, TqzPDDictionary& AHolder, std::string_view AKey) {
    auto* direct = AsPDDict(AHolder.LookupRefObj(AKey));
    if (!direct || !direct->IsDirect()) return AsPDDict(AHolder.LookUp(AKey));
    TqzPDDictionary* own = NumberedCopy(ADoc, *direct);
    if (!own) return direct;
    AHolder.SetKeyValue(AKey, MakePDRef(*own));
    return own;
}

TqzPDBaseObject* PDOwnEntry(TqzPDDictionary& ADict, std::string_view AKey) {
    TqzPDBaseObject* stored = ADict.LookupRefObj(AKey);
    if (!stored || !stored->IsIndirectRef()) return stored;
    TqzPDBaseObject* value = ADict.LookUp(AKey);
    if (!value || value->IsStream()) return value;
    // A deep copy: a clone would share the elements of arrays with the
    // original.
    TqzPDObjectPtr copy = MakeEmptyLike(value, ADict.GetParentDoc());
    if (copy) AssignPDObject(copy.get(), value, 0);
    else copy = value->Clone();
    copy->SetObjNumber(TqzPDBaseObject::kDirect);
    copy->SetGenNumber(TqzPDBaseObject::kDirect);
    ADict.SetKeyValue(AKey, std::move(copy));
    ADict.SetIsChanged(true);
    return ADict.LookupRefObj(AKey);
}

void SetPDTextEntry(TqzPDDictionary& ADict, std::string_view AKey, std::string_view ABytes) {
    if (TqzPDString* s = AsPDString(PDOwnEntry(ADict, AKey))) {
        if (s->IsHexString()) s->SetHexToString(ABytes);
        else s->SetString(std::string(ABytes));
        s->SetIsChanged(true);
        ADict.SetIsChanged(true);
        return;
    }
    ADict.SetKeyValue(AKey, std::make_unique<TqzPDString>(std::u16string_view(UTF8ToWideStr(ABytes))));
    ADict.SetIsChanged(true);
}

void SetPDBoolEntry(TqzPDDictionary& ADict, std::string_view AKey, bool AValue) {
    if (TqzPDBoolean* b = AsPDBoolean(PDOwnEntry(ADict, AKey))) b->SetBool(AValue);
    else ADict.SetKeyValue(AKey, std::make_unique<TqzPDBoolean>(AValue));
    ADict.SetIsChanged(true);
}

TqzPDObjectPtr MakePDRef(const TqzPDBaseObject& AObject) {
    return std::make_unique<TqzPDIndirectRef>(AObject.GetObjNumber(), AObject.GetGenNumber() == TqzPDBaseObject::kDirect
                                                                          ? 0
                                                                          : AObject.GetGenNumber());
}
