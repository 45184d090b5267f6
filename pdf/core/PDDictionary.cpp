/*
 * Stores a PDF dictionary as a vector of key and value pairs in a counted store that several
 * dictionary objects can share. Lookups by key go through Find, which sorts the store and then
 * runs a binary search; additions go through Append, which keeps an order already made. Values
 * come back as stored or resolved through the parent document, and the typed getters build on the
 * resolving lookup. Copying, assigning and collecting references count their depth and stop at
 * kPDMaxNesting. An index holds until the next sort, insertion or removal.
 */
#include "PDDictionary.h"

#include "PDArray.h"
#include "PDIndirectRef.h"
#include "PDName.h"
#include "PDNull.h"
#include "PDStream.h"
#include "PDString.h"
#include "PDValues.h"

#include <algorithm>

namespace {
// Must give the same order as the searches in Find and Append, or their binary search would miss
// keys. A key that begins another sorts before it: Type comes before Types.
bool keyLess(const TqzDictEntry& A, const TqzDictEntry& B) {
    return A.first.View() < B.first.View();  // compares bytes as unsigned
}
}  // namespace

// The entries start right behind the object, at this + 1, so this may run only on a block that
// Make has sized for ARoom of them.
TqzDict::TqzDict(TqzPDObjectSource* AParentDoc, uint16_t ARoom)
    : FParentDoc(AParentDoc), FEntries(reinterpret_cast<TqzDictEntry*>(this + 1), ARoom), FRoom(ARoom) {}

TqzRef<TqzDict> TqzDict::Make(TqzPDObjectSource* AParentDoc, uint32_t ACapacity) {
    // Without this the first entry behind the store could be misaligned.
    static_assert(sizeof(TqzDict) % alignof(TqzDictEntry) == 0);
    // A very large dictionary keeps its entries on the heap instead.
    const uint16_t room = ACapacity > UINT16_MAX ? 0 : static_cast<uint16_t>(ACapacity);
    // Room for 3 entries takes the store plus 3 entry sizes. With a capacity of 70000, above
    // 65535, room is 0 and the block holds the store alone.
    void* block = TqzPDObjectPool::Allocate(sizeof(TqzDict) + size_t{room} * sizeof(TqzDictEntry));
    // The count already starts at 1, so the reference adopts it; adding one more would keep the
    // block from ever being freed.
    TqzRef<TqzDict> store = TqzRef<TqzDict>::adopt(new (block) TqzDict(AParentDoc, room));
    store->FEntries.reserve(ACapacity);
    return store;
}

void TqzDict::operator delete(TqzDict* AStore, std::destroying_delete_t) {
    // The size must be worked out before the destructor runs, since FRoom is gone after it. It has
    // to match the size Make asked the pool for.
    const size_t bytes = sizeof(TqzDict) + size_t{AStore->FRoom} * sizeof(TqzDictEntry);
    AStore->~TqzDict();
    TqzPDObjectPool::Free(AStore, bytes);
}

void TqzDict::EnsureSorted() {
    if (FSorted) return;
    std::stable_sort(FEntries.begin(), FEntries.end(), keyLess);
    FSorted = true;
}

// With keys A, B, B, C a search for B gets upper bound 3 and returns 2, the later B. The sort may
// move entries, so indexes taken before this call can point elsewhere after it.
int32_t TqzDict::Find(std::string_view AKey) {
    EnsureSorted();
    // The last of the run of equal keys: the one set last.
    auto it = std::upper_bound(FEntries.begin(), FEntries.end(), AKey,
                               [](std::string_view k, const TqzDictEntry& e) { return k < e.first.View(); });
    // The first test covers an empty store and a key below all others, where there is no entry to
    // step back to.
    if (it == FEntries.begin() || std::prev(it)->first.View() != AKey) return -1;
    return static_cast<int32_t>(std::prev(it) - FEntries.begin());
}

void TqzDict::Append(TqzPDKey AKey, TqzPDObjectPtr AValue) {
    // Until the first lookup entries just go to the end, which is cheap while a dictionary is
    // being filled. After it each insertion must find its place, since Find trusts FSorted and
    // would not sort again.
    if (FSorted) {
        // Keep the order: after any equal keys, as a stable sort would place it.
        auto it = std::upper_bound(FEntries.begin(), FEntries.end(), AKey.View(),
                                   [](std::string_view k, const TqzDictEntry& e) { return k < e.first.View(); });
        FEntries.insert(it, TqzDictEntry{std::move(AKey), std::move(AValue)});
    } else {
        FEntries.emplace_back(std::move(AKey), std::move(AValue));
    }
}

TqzPDDictionary::TqzPDDictionary(uint32_t AObjNumber, uint32_t AGenNumber,
                                 TqzPDObjectSource* AParentDoc)
    : TqzPDBaseObject(AObjNumber, AGenNumber), FDict(TqzDict::Make(AParentDoc)) {
    FIsChanged = true;
}

TqzPDDictionary::TqzPDDictionary(TqzPDObjectSource* AParentDoc)
    : FDict(TqzDict::Make(AParentDoc)) {
    FIsChanged = true;
}

// A null store is replaced by a new empty one, since the methods use FDict without checking it.
TqzPDDictionary::TqzPDDictionary(uint32_t AObjNumber, uint32_t AGenNumber, TqzRef<TqzDict> ADict)
    : TqzPDBaseObject(AObjNumber, AGenNumber),
      FDict(ADict ? std::move(ADict) : TqzDict::Make()) {
    FIsChanged = true;
}

TqzPDDictionary::TqzPDDictionary(TqzRef<TqzDict> ADict)
    : FDict(ADict ? std::move(ADict) : TqzDict::Make()) {
    FIsChanged = true;
}

// Type is compared as stored: a reference is not followed and so does not match. Types is tried
// when there is no Type entry.
bool TqzPDDictionary::IsDict(std::string_view ADictType) const {
    auto* self = const_cast<TqzPDDictionary*>(this);  // lookups sort the store
    TqzPDBaseObject* type = self->LookupRefObj("Type");
    if (!type) type = self->LookupRefObj("Types");
    return type && type->IsName() && static_cast<TqzPDName*>(type)->GetValue() == ADictType;
}

TqzPDObjectPtr TqzPDDictionary::Clone() { return CloneAt(0); }

TqzPDObjectPtr TqzPDDictionary::CloneAt(int ADepth) {
    // At the limit the copy is an empty dictionary with the same numbers, which ends the
    // recursion.
    if (ADepth >= kPDMaxNesting)
        return std::make_unique<TqzPDDictionary>(FObjNumber, GetGenNumber(), GetParentDoc());
    // Sorting the source first lets the copy be filled in order and marked sorted below without a
    // sort of its own.
    FDict->EnsureSorted();
    auto copy = std::make_unique<TqzPDDictionary>(
        FObjNumber, GetGenNumber(), TqzDict::Make(GetParentDoc(), static_cast<uint32_t>(FDict->FEntries.size())));
    auto& entries = copy->FDict->FEntries;
    for (auto& [key, value] : FDict->FEntries) {
        TqzPDObjectPtr v;
        // Nested dictionaries go through CloneAt rather than Clone, which would start the depth
        // again at 0. An empty value slot becomes a null object.
        if (auto* d = PDAs<TqzPDDictionary>(value.get())) v = d->CloneAt(ADepth + 1);
        else if (value) v = value->Clone();
        else v = std::make_unique<TqzPDNull>();
        entries.emplace_back(key, std::move(v));
    }
    copy->FDict->FSorted = true;
    return copy;
}

void TqzPDDictionary::Assign(TqzPDBaseObject* ASourceObj) { AssignFrom(ASourceObj, 0); }

// The numbers are taken over even when the source is no dictionary or the depth limit is reached;
// just the entries are then left out.
void TqzPDDictionary::AssignFrom(TqzPDBaseObject* ASourceObj, int ADepth) {
    AssignNumbers(ASourceObj);
    auto* src = PDAs<TqzPDDictionary>(ASourceObj);
    if (!src || ADepth >= kPDMaxNesting) return;
    // Count first: the source may share this dictionary's store.
    size_t count = src->FDict->FEntries.size();
    for (size_t i = 0; i < count; ++i) {
        auto& [key, value] = src->FDict->FEntries[i];
        TqzPDObjectPtr copy = MakeEmptyLike(value.get(), GetParentDoc());
        // A value for which no empty counterpart can be made is skipped, key and all.
        if (!copy) continue;
        AssignPDObject(copy.get(), value.get(), ADepth + 1);
        FDict->Append(key, std::move(copy));
    }
}

// The result still belongs to the entry, so it must not be freed and does not outlive the entry's
// removal.
TqzPDBaseObject* TqzPDDictionary::LookupRefObj(std::string_view Key) {
    int32_t i = FDict->Find(Key);
    return i < 0 ? nullptr : FDict->FEntries[static_cast<size_t>(i)].second.get();
}

TqzPDBaseObject* TqzPDDictionary::LookUp(std::string_view Key) {
    return ResolvePDObject(GetParentDoc(), LookupRefObj(Key));
}

// A missing entry gives a new null object instead of nullptr, so the caller need not test for
// absence. LookupRefObjClone does the same with the value as stored.
TqzPDObjectPtr TqzPDDictionary::LookUpClone(std::string_view Key) {
    TqzPDBaseObject* o = LookUp(Key);
    return o ? o->Clone() : std::make_unique<TqzPDNull>();
}

TqzPDObjectPtr TqzPDDictionary::LookupRefObjClone(std::string_view Key) {
    TqzPDBaseObject* o = LookupRefObj(Key);
    return o ? o->Clone() : std::make_unique<TqzPDNull>();
}

// Counts positions in the current order. A lookup by key between two calls may sort the store, so
// a loop over indexes can then skip or repeat entries.
TqzPDBaseObject* TqzPDDictionary::GetValueRefObj(int32_t AIndex) {
    if (AIndex < 0 || static_cast<size_t>(AIndex) >= FDict->FEntries.size()) return nullptr;
    return FDict->FEntries[static_cast<size_t>(AIndex)].second.get();
}

TqzPDBaseObject* TqzPDDictionary::GetValue(int32_t AIndex) {
    return ResolvePDObject(GetParentDoc(), GetValueRefObj(AIndex));
}

std::string TqzPDDictionary::GetKey(int32_t Index) const {
    if (Index < 0 || static_cast<size_t>(Index) >= FDict->FEntries.size()) return {};
    return FDict->FEntries[static_cast<size_t>(Index)].first.Str();
}

int32_t TqzPDDictionary::GetLength() const { return static_cast<int32_t>(FDict->FEntries.size()); }

void TqzPDDictionary::SetKey(int32_t AIndex, std::string AKey) {
    if (AIndex < 0 || static_cast<size_t>(AIndex) >= FDict->FEntries.size()) return;
    FDict->FEntries[static_cast<size_t>(AIndex)].first = TqzPDKey(AKey);
    FDict->FSorted = false;  // sorted again, stably, at the next lookup
}

// When the index is out of range the new value itself is handed back, so it is not lost.
TqzPDObjectPtr TqzPDDictionary::SetValue(int32_t AIndex, TqzPDObjectPtr Value) {
    if (AIndex < 0 || static_cast<size_t>(AIndex) >= FDict->FEntries.size()) return Value;
    return std::exchange(FDict->FEntries[static_cast<size_t>(AIndex)].second, std::move(Value));
}

void TqzPDDictionary::Add(std::string_view Key, TqzPDObjectPtr AValue) {
    // A null value adds nothing and leaves the changed mark as it was.
    if (!AValue) return;
    FDict->Append(TqzPDKey(Key), std::move(AValue));
    SetIsChanged(true);
}

void TqzPDDictionary::Add(TqzPDBaseObject* AKey, TqzPDObjectPtr AValue) {
    if (auto* name = PDAs<TqzPDName>(AKey)) Add(name->GetValue(), std::move(AValue));
}

void TqzPDDictionary::Remove(std::string_view Key) {
    int32_t i = FDict->Find(Key);
    if (i < 0) return;
    // The value is kept until the function returns, so it is destroyed after its entry has left
    // the store.
    auto gone = std::move(FDict->FEntries[static_cast<size_t>(i)].second);
    FDict->FEntries.erase(FDict->FEntries.begin() + i);
    SetIsChanged(true);
}

void TqzPDDictionary::Remove(TqzPDBaseObject* AKey) {
    if (auto* name = PDAs<TqzPDName>(AKey)) Remove(std::string_view(name->GetValue()));
    else SetIsChanged(true);
}

// Of repeated keys just the winning one is replaced; earlier ones stay hidden behind the new
// entry, which Append puts after them. A null value amounts to a removal, after which an earlier
// entry with the same key would show again.
void TqzPDDictionary::SetKeyValue(std::string_view Key, TqzPDObjectPtr AValue) {
    Remove(Key);
    Add(Key, std::move(AValue));
    SetIsChanged(true);
}

void TqzPDDictionary::GetIndirectRefs(std::vector<TqzPDIndirectRef*>& List) { CollectRefs(List, 0); }

// References are listed but not followed, and values that are not direct are not entered, so a
// cycle through the document cannot loop here. The listed pointers still belong to their
// containers.
void TqzPDDictionary::CollectRefs(std::vector<TqzPDIndirectRef*>& List, int ADepth) {
    if (ADepth >= kPDMaxNesting) return;
    for (auto& entry : FDict->FEntries) {
        TqzPDBaseObject* e = entry.second.get();
        if (auto* r = PDAs<TqzPDIndirectRef>(e)) List.push_back(r);
        else if (!e || !e->IsDirect()) continue;
        else if (auto* a = PDAs<TqzPDArray>(e)) a->CollectRefs(List, ADepth + 1);
        else if (auto* d = PDAs<TqzPDDictionary>(e)) d->CollectRefs(List, ADepth + 1);
    }
}


double TqzPDDictionary::NumberOr(std::string_view Key, double ADefault) {
    return PDNumberOr(LookUp(Key), ADefault);
}

int32_t TqzPDDictionary::IntegerOr(std::string_view Key, int32_t ADefault) {
    return PDIntegerOr(LookUp(Key), ADefault);
}

bool TqzPDDictionary::BoolOr(std::string_view Key, bool ADefault) {
    return PDBoolOr(LookUp(Key), ADefault);
}

const std::string& TqzPDDictionary::NameOrEmpty(std::string_view Key) {
    return PDNameOrEmpty(LookUp(Key));
}

TqzPDDictionary* TqzPDDictionary::DictEntry(std::string_view Key) {
    return PDAs<TqzPDDictionary>(LookUp(Key));
}
TqzPDArray* TqzPDDictionary::ArrayEntry(std::string_view Key) {
    return PDAs<TqzPDArray>(LookUp(Key));
}
TqzPDStream* TqzPDDictionary::StreamEntry(std::string_view Key) {
    return PDAs<TqzPDStream>(LookUp(Key));
}
TqzPDString* TqzPDDictionary::StringEntry(std::string_view Key) {
    return PDAs<TqzPDString>(LookUp(Key));
}
TqzPDName* TqzPDDictionary::NameEntry(std::string_view Key) {
    return PDAs<TqzPDName>(LookUp(Key));
}
