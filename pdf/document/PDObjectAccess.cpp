#include "PDObjectAccess.h"

#include "PDIndirectRef.h"

void SetPDTextEntry(TqzPDDictionary& ADict, std::string_view AKey, std::string_view ABytes) {
    if (TqzPDString* s = AsPDString(ADict.LookUp(AKey))) {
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
    if (TqzPDBoolean* b = AsPDBoolean(ADict.LookUp(AKey))) b->SetBool(AValue);
    else ADict.SetKeyValue(AKey, std::make_unique<TqzPDBoolean>(AValue));
    ADict.SetIsChanged(true);
}

TqzPDObjectPtr MakePDRef(const TqzPDBaseObject& AObject) {
    return std::make_unique<TqzPDIndirectRef>(AObject.GetObjNumber(), AObject.GetGenNumber() == TqzPDBaseObject::kDirect
                                                                          ? 0
                                                                          : AObject.GetGenNumber());
}
