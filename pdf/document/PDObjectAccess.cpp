/*
 * Changes how a value is stored, direct or by reference, and writes entries without altering
 * objects that others share. PDIndirectDictAt and PDIndirectDictEntry put a new reference in the
 * slot and pass the dictionary that stood there through Numbered into the document's table.
 * PDOwnEntry goes the other way, from a reference to a direct copy, and SetPDBoolEntry and
 * TqzPDOwnerSlot go through it before anything is written in place.
 */
#include "PDObjectAccess.h"

#include "PDAnnot.h"
#include "PDBaseDoc.h"
#include "PDDocument.h"
#include "PDIndirectRef.h"

#include <utility>

namespace {

// Numbers ADirect (taken out of its slot) as a new object of ADoc and hands
// it to the document's object table. The object itself moves, not a copy:
// whatever already points at it points at the numbered object now.
TqzPDDictionary* Numbered(TqzPDDocument& ADoc, TqzPDObjectPtr ADirect, uint32_t ANumber) {
    // The number is set before the table takes the object over. Generation 0 matches the reference
    // both callers leave in the slot.
    ADirect->SetObjNumber(ANumber);
    ADirect->SetGenNumber(0);
    ADirect->SetIsWritten(false);
    ADirect->SetIsChanged(true);
    return static_cast<TqzPDDictionary*>(ADoc.GetBaseDoc()->AddToCollection(std::move(ADirect)));
}

}  // namespace

TqzPDDictionary* PDIndirectDictAt(TqzPDDocument& ADoc, TqzPDArray& AHolder, int32_t AIndex) {
    auto* direct = AsPDDict(AHolder.GetRefObj(AIndex));
    // A stored reference is not a dictionary itself, so it ends here too and Get gives the
    // dictionary it leads to.
    if (!direct || !direct->IsDirect()) return AsPDDict(AHolder.Get(AIndex));
    if (!ADoc.GetBaseDoc()) return direct;
    const uint32_t number = ADoc.NewObjectNumber();
    // One exchange, so the array never has an empty slot. With new number 57, the slot then reads
    // 57 0 R and the dictionary that stood there becomes object 57.
    TqzPDObjectPtr taken = std::exchange(AHolder.GetStore()->FElements[static_cast<size_t>(AIndex)],
                                         std::make_unique<TqzPDIndirectRef>(number, 0));
    AHolder.SetIsChanged(true);
    return Numbered(ADoc, std::move(taken), number);
}

TqzPDDictionary* PDIndirectDictEntry(TqzPDDocument& ADoc, TqzPDDictionary& AHolder, std::string_view AKey) {
    auto* direct = AsPDDict(AHolder.LookupRefObj(AKey));
    if (!direct || !direct->IsDirect()) return AsPDDict(AHolder.LookUp(AKey));
    if (!ADoc.GetBaseDoc()) return direct;
    // The position is needed because SetValue hands the old value back instead of freeing it. It
    // is looked up before a number is taken, so a failed search uses none up.
    const int32_t index = AHolder.GetStore()->Find(AKey);
    if (index < 0) return direct;
    const uint32_t number = ADoc.NewObjectNumber();
    TqzPDObjectPtr taken = AHolder.SetValue(index, std::make_unique<TqzPDIndirectRef>(number, 0));
    AHolder.SetIsChanged(true);
    return Numbered(ADoc, std::move(taken), number);
}

TqzPDBaseObject* PDOwnEntry(TqzPDDictionary& ADict, std::string_view AKey) {
    TqzPDBaseObject* stored = ADict.LookupRefObj(AKey);
    if (!stored || !stored->IsIndirectRef()) return stored;
    TqzPDBaseObject* value = ADict.LookUp(AKey);
    // PDF allows streams only as indirect objects, so one cannot be copied into the entry.
    if (!value || value->IsStream()) return value;
    // A deep copy: a clone would share the elements of arrays with the
    // original.
    TqzPDObjectPtr copy = MakeEmptyLike(value, ADict.GetParentDoc());
    if (copy) AssignPDObject(copy.get(), value, 0);
    else copy = value->Clone();
    // The copy stands inside ADict, so it must not carry the original's object number.
    copy->SetObjNumber(TqzPDBaseObject::kDirect);
    copy->SetGenNumber(TqzPDBaseObject::kDirect);
    ADict.SetKeyValue(AKey, std::move(copy));
    ADict.SetIsChanged(true);
    // The copy was moved into the dictionary, so its pointer is fetched from there.
    return ADict.LookupRefObj(AKey);
}

void SetPDTextEntry(TqzPDDictionary& ADict, std::string_view AKey, std::string_view AText) {
    ADict.SetKeyValue(AKey, MakePDFTextString(AText));
    ADict.SetIsChanged(true);
}

void SetPDBoolEntry(TqzPDDictionary& ADict, std::string_view AKey, bool AValue) {
    // Owned first: a boolean reached by reference is copied, and only ADict's copy changes.
    if (TqzPDBoolean* b = AsPDBoolean(PDOwnEntry(ADict, AKey))) b->SetBool(AValue);
    else ADict.SetKeyValue(AKey, std::make_unique<TqzPDBoolean>(AValue));
    ADict.SetIsChanged(true);
}

TqzPDBaseObject* TqzPDOwnerSlot::Own(TqzPDBaseObject* AObject) {
    // Cleared before the test, so this works once, even when nothing is copied. Callers must go on
    // with the pointer returned, since a later call hands back whatever it is given.
    TqzPDDictionary* holder = std::exchange(Holder, nullptr);
    // An entry that names something else by now is left alone.
    if (!holder || !AObject || holder->LookUp(Key) != AObject) return AObject;
    TqzPDBaseObject* own = PDOwnEntry(*holder, Key);
    return own ? own : AObject;
}

// A generation of kDirect is a mark, not a generation, and is written as 0. The object number is
// taken as it is, so AObject must have one.
TqzPDObjectPtr MakePDRef(const TqzPDBaseObject& AObject) {
    return std::make_unique<TqzPDIndirectRef>(AObject.GetObjNumber(), AObject.GetGenNumber() == TqzPDBaseObject::kDirect
                                                                          ? 0
                                                                          : AObject.GetGenNumber());
}
