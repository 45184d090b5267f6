#include "PDObjectAccess.h"

#include "PDIndirectRef.h"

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
