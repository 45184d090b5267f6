/*
 * Looks each preference up in the dictionary once, then answers from a per-key cache that a write
 * also fills.
 */
#include "PDViewerPref.h"

#include "PDObjectAccess.h"

TqzPDViewerPref::TqzPDViewerPref(TqzObject* AParentDoc, TqzPDElement* AParentElement, TqzPDBaseObject* ABaseObject) {
    FParentDoc = AParentDoc;
    FParentElement = AParentElement;
    FBaseObject = ABaseObject;
}

bool TqzPDViewerPref::Read(int32_t& ACache, std::string_view AKey) {
    if (ACache == -1) {
        // Settled as false before the lookup, so a missing key or dictionary also ends the -1
        // state and is not looked up again.
        ACache = 0;
        if (TqzPDDictionary* d = AsPDDict(FBaseObject))
            if (TqzPDBoolean* b = AsPDBoolean(d->LookUp(AKey)); b && b->GetValue()) ACache = 1;
    }
    return ACache == 1;
}

void TqzPDViewerPref::Write(int32_t& ACache, std::string_view AKey, bool AValue) {
    ACache = AValue ? 1 : 0;
    if (TqzPDDictionary* d = AsPDDict(FBaseObject)) SetPDBoolEntry(*d, AKey, AValue);
}
