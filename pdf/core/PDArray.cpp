/*
 * Holds PDF arrays as thin objects over a counted element store, and makes the deep copies of
 * objects that arrays need. Reading goes through GetRefObj, which checks the index, then Get,
 * which follows a reference, then the typed accessors, which check the kind. Copying alternates
 * between MakeEmptyLike, which creates an empty target, and AssignPDObject, which fills it and
 * comes back to AssignFrom for nested containers. Clone copies no elements, so an edit reaches
 * each array on that store, while the changed mark is set only on the array edited.
 */
#include "PDArray.h"

#include "PDBoolean.h"
#include "PDDictionary.h"
#include "PDIndirectRef.h"
#include "PDInteger.h"
#include "PDName.h"
#include "PDNull.h"
#include "PDReal.h"
#include "PDStream.h"
#include "PDString.h"
#include "PDValues.h"

#include <algorithm>

// Follows one reference through the document, which may answer nullptr for an object it cannot
// find. Without a document the reference itself comes back.
TqzPDBaseObject* ResolvePDObject(TqzPDObjectSource* ADoc, TqzPDBaseObject* AObject) {
    if (AObject && ADoc && AObject->IsIndirectRef()) return ADoc->GetObject(AObject->GetObjNumber());
    return AObject;
}

TqzPDObjectPtr MakeEmptyLike(TqzPDBaseObject* ASource, TqzPDObjectSource* ADoc) {
    if (!ASource) return nullptr;
    switch (ASource->GetType()) {
    case otBoolean: return std::make_unique<TqzPDBoolean>(false);
    case otInteger: return std::make_unique<TqzPDInteger>(0);
    case otReal: return std::make_unique<TqzPDReal>(0.0);
    case otString: return std::make_unique<TqzPDString>(std::string());
    case otName: return std::make_unique<TqzPDName>(std::string_view());
    case otArray: return std::make_unique<TqzPDArray>(ADoc);
    case otDict: return std::make_unique<TqzPDDictionary>(ADoc);
    case otIndirectRef: return std::make_unique<TqzPDIndirectRef>(0, 0);
    case otStream: return std::make_unique<TqzPDStream>(ADoc);
    // A null keeps its place, so indices after it do not shift.
    case otNull: return std::make_unique<TqzPDNull>();
    default: return nullptr;  // tokens are not copied
    }
}

void AssignPDObject(TqzPDBaseObject* ATarget, TqzPDBaseObject* ASource, int ADepth) {
    // These three kinds can nest, so they carry the depth along; the others go through the plain
    // virtual Assign.
    if (auto* a = PDAs<TqzPDArray>(ATarget)) a->AssignFrom(ASource, ADepth);
    else if (auto* d = PDAs<TqzPDDictionary>(ATarget)) d->AssignFrom(ASource, ADepth);
    else if (auto* s = PDAs<TqzPDStream>(ATarget)) s->AssignFrom(ASource, ADepth);
    else ATarget->Assign(ASource);
}

// The elements' first room is the memory right behind this object, at this + 1, so a store must be
// built in a block from Make.
TqzArray::TqzArray(TqzPDObjectSource* AParentDoc, uint16_t ARoom)
    : FParentDoc(AParentDoc), FElements(reinterpret_cast<TqzPDObjectPtr*>(this + 1), ARoom), FRoom(ARoom) {}

TqzRef<TqzArray> TqzArray::Make(TqzPDObjectSource* AParentDoc, uint32_t ACapacity) {
    // The elements start where the object ends, so its size has to keep them aligned.
    static_assert(sizeof(TqzArray) % alignof(TqzPDObjectPtr) == 0);
    // A very large array keeps its elements on the heap instead.
    const uint16_t room = ACapacity > UINT16_MAX ? 0 : static_cast<uint16_t>(ACapacity);
    void* block = TqzPDObjectPool::Allocate(sizeof(TqzArray) + size_t{room} * sizeof(TqzPDObjectPtr));
    // The count starts at 1 in the new store; adopt takes over that count rather than adding
    // another.
    TqzRef<TqzArray> store = TqzRef<TqzArray>::adopt(new (block) TqzArray(AParentDoc, room));
    store->FElements.reserve(ACapacity);
    return store;
}

// A destroying delete receives the store still alive, so FRoom can be read before the destructor
// runs. Free must be told the same size that Make asked for.
void TqzArray::operator delete(TqzArray* AStore, std::destroying_delete_t) {
    const size_t bytes = sizeof(TqzArray) + size_t{AStore->FRoom} * sizeof(TqzPDObjectPtr);
    AStore->~TqzArray();
    TqzPDObjectPool::Free(AStore, bytes);
}

TqzPDArray::TqzPDArray(TqzPDObjectSource* AParentDoc, uint32_t AObjNumber, uint32_t AGenNumber)
    : TqzPDBaseObject(AObjNumber, AGenNumber), FArray(TqzArray::Make(AParentDoc)) {}

TqzPDArray::TqzPDArray(TqzPDObjectSource* AParentDoc) : FArray(TqzArray::Make(AParentDoc)) {}

// A null store is replaced by an empty one, because the methods use FArray unchecked.
TqzPDArray::TqzPDArray(TqzRef<TqzArray> AArray, uint32_t AObjNumber, uint32_t AGenNumber)
    : TqzPDBaseObject(AObjNumber, AGenNumber),
      FArray(AArray ? std::move(AArray) : TqzArray::Make()) {}

TqzPDArray::TqzPDArray(TqzRef<TqzArray> AArray)
    : FArray(AArray ? std::move(AArray) : TqzArray::Make()) {}

TqzPDObjectPtr TqzPDArray::Clone() {
    auto copy = std::make_unique<TqzPDArray>(FArray, FObjNumber, GetGenNumber());
    copy->FIsChanged = FIsChanged;
    return copy;
}

void TqzPDArray::Assign(TqzPDBaseObject* ASourceObj) { AssignFrom(ASourceObj, 0); }

// Appends to what is already here rather than replacing it. The numbers are taken over even when
// the source is not an array, and at kPDMaxNesting the copy stays empty, which bounds the
// recursion.
void TqzPDArray::AssignFrom(TqzPDBaseObject* ASourceObj, int ADepth) {
    AssignNumbers(ASourceObj);
    auto* src = PDAs<TqzPDArray>(ASourceObj);
    if (!src || ADepth >= kPDMaxNesting) return;
    // Count first: the source may share this array's store.
    size_t count = src->FArray->FElements.size();
    // With a shared store of 3 elements this ends at 6; testing the live size would never finish.
    // The element is looked up by index each round because push_back can move the list.
    for (size_t i = 0; i < count; ++i) {
        TqzPDBaseObject* element = src->FArray->FElements[i].get();
        TqzPDObjectPtr copy = MakeEmptyLike(element, GetParentDoc());
        // Tokens are dropped, so the elements after one move up a place.
        if (!copy) continue;
        AssignPDObject(copy.get(), element, ADepth + 1);
        FArray->FElements.push_back(std::move(copy));
    }
}

TqzPDBaseObject* TqzPDArray::GetRefObj(int32_t Index) {
    if (Index < 0 || static_cast<size_t>(Index) >= FArray->FElements.size()) return nullptr;
    return FArray->FElements[static_cast<size_t>(Index)].get();
}

TqzPDBaseObject* TqzPDArray::Get(int32_t Index) {
    return ResolvePDObject(GetParentDoc(), GetRefObj(Index));
}

// An index out of range and a reference that leads nowhere both give a new null object.
TqzPDObjectPtr TqzPDArray::GetClone(int32_t Index) {
    TqzPDBaseObject* o = Get(Index);
    return o ? o->Clone() : std::make_unique<TqzPDNull>();
}

TqzPDObjectPtr TqzPDArray::GetRefObjClone(int32_t Index) {
    TqzPDBaseObject* o = GetRefObj(Index);
    return o ? o->Clone() : std::make_unique<TqzPDNull>();
}

int32_t TqzPDArray::GetLength() const { return static_cast<int32_t>(FArray->FElements.size()); }

void TqzPDArray::Add(TqzPDObjectPtr AElement) {
    // Insert and SetValue refuse a null pointer as well; CollectRefs relies on this when it uses
    // elements unchecked.
    if (!AElement) return;
    FArray->FElements.push_back(std::move(AElement));
    SetIsChanged(true);
}

void TqzPDArray::Insert(TqzPDObjectPtr AObject, int32_t Index) {
    if (!AObject) return;
    auto& v = FArray->FElements;
    // An index outside the list is pulled to the nearest end: with 3 elements, -1 inserts at the
    // front and 10 appends.
    size_t at = static_cast<size_t>(std::clamp<int64_t>(Index, 0, static_cast<int64_t>(v.size())));
    v.insert(v.begin() + at, std::move(AObject));
    SetIsChanged(true);
}

void TqzPDArray::Remove(int32_t Index) {
    auto& v = FArray->FElements;
    if (Index < 0 || static_cast<size_t>(Index) >= v.size()) return;
    // Held until the method returns, so the element is destroyed only after the list is closed up
    // and the change marked.
    TqzPDObjectPtr gone = std::move(v[static_cast<size_t>(Index)]);
    v.erase(v.begin() + Index);
    SetIsChanged(true);
}

void TqzPDArray::SetValue(TqzPDObjectPtr AObject, int32_t AIndex) {
    auto& v = FArray->FElements;
    if (!AObject || AIndex < 0 || static_cast<size_t>(AIndex) >= v.size()) return;
    // The old element likewise outlives the swap and goes at the end of the method.
    TqzPDObjectPtr old = std::exchange(v[static_cast<size_t>(AIndex)], std::move(AObject));
    SetIsChanged(true);
}

void TqzPDArray::GetIndirectRefs(std::vector<TqzPDIndirectRef*>& List) { CollectRefs(List, 0); }

// References are listed but not followed, so what their targets refer to is not included, and a
// number referred to twice appears twice. The pointers still belong to the arrays and dictionaries
// they were found in.
void TqzPDArray::CollectRefs(std::vector<TqzPDIndirectRef*>& List, int ADepth) {
    if (ADepth >= kPDMaxNesting) return;
    for (auto& e : FArray->FElements) {
        if (auto* r = PDAs<TqzPDIndirectRef>(e.get())) List.push_back(r);
        else if (!e->IsDirect()) continue;
        else if (auto* a = PDAs<TqzPDArray>(e.get())) a->CollectRefs(List, ADepth + 1);
        else if (auto* d = PDAs<TqzPDDictionary>(e.get())) d->CollectRefs(List, ADepth + 1);
    }
}


double TqzPDArray::NumberAt(int32_t Index, double ADefault) {
    return PDNumberOr(Get(Index), ADefault);
}

int32_t TqzPDArray::IntegerAt(int32_t Index, int32_t ADefault) {
    return PDIntegerOr(Get(Index), ADefault);
}

// The result is a reference, so copy it before changing the array or the name.
const std::string& TqzPDArray::NameAt(int32_t Index) {
    return PDNameOrEmpty(Get(Index));
}

TqzPDDictionary* TqzPDArray::DictAt(int32_t Index) {
    return PDAs<TqzPDDictionary>(Get(Index));
}
TqzPDArray* TqzPDArray::ArrayAt(int32_t Index) { return PDAs<TqzPDArray>(Get(Index)); }
TqzPDStream* TqzPDArray::StreamAt(int32_t Index) {
    return PDAs<TqzPDStream>(Get(Index));
}
TqzPDString* TqzPDArray::StringAt(int32_t Index) {
    return PDAs<TqzPDString>(Get(Index));
}
// Unlike NameAt, this tells a missing name (nullptr) from an empty one.
TqzPDName* TqzPDArray::NameObjAt(int32_t Index) { return PDAs<TqzPDName>(Get(Index)); }
