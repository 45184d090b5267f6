#pragma once
// Dictionaries. Entries keep insertion order until the first lookup; from
// then on they are kept sorted by key bytes (a stable order, so of repeated
// keys the one set last wins a lookup). LookUp resolves an indirect
// reference through the document; LookupRefObj gives the value as stored.

#include "PDBaseObject.h"
#include "PDKey.h"
#include "PDObjectSource.h"
#include "PackedVector.h"
#include "RefPtr.h"

#include <new>
#include <string>
#include <vector>

class TqzPDArray;
class TqzPDIndirectRef;
class TqzPDName;
class TqzPDStream;
class TqzPDString;

// One entry: a key and the value as stored.
struct TqzDictEntry {
    TqzPDKey first;
    TqzPDObjectPtr second;
};

// The entries of a dictionary, counted by the dictionaries sharing them.
// Created with room for a number of entries in the same allocation (a
// parsed dictionary gets exactly its own), so a small dictionary costs one
// block: 32 bytes and 16 per entry.
class TqzDict {
public:
    static TqzRef<TqzDict> Make(TqzPDObjectSource* AParentDoc = nullptr, uint32_t ACapacity = 0);
    ~TqzDict() = default;
    // Blocks come from Make (the object pool, sized for the entries behind).
    static void operator delete(TqzDict* AStore, std::destroying_delete_t);

    int32_t IncRef() { return ++FRef; }
    int32_t DecRef() { return --FRef; }

    // Sorts on first use; index of the winning entry for AKey, or -1.
    int32_t Find(std::string_view AKey);
    void Append(TqzPDKey AKey, TqzPDObjectPtr AValue);
    void EnsureSorted();

    TqzPDObjectSource* FParentDoc;
    TqzPackedVector<TqzDictEntry> FEntries;
    bool FSorted = false;

private:
    TqzDict(TqzPDObjectSource* AParentDoc, uint16_t ARoom);

    uint16_t FRoom;  // entries the block has room for behind the store
    int32_t FRef = 1;  // dictionaries sharing the store; plain, one thread per document
};

class TqzPDDictionary : public TqzPDBaseObject {
public:
    // Every constructor marks the new dictionary changed.
    TqzPDDictionary(uint32_t AObjNumber, uint32_t AGenNumber, TqzPDObjectSource* AParentDoc);
    explicit TqzPDDictionary(TqzPDObjectSource* AParentDoc = nullptr);
    TqzPDDictionary(uint32_t AObjNumber, uint32_t AGenNumber, TqzRef<TqzDict> ADict);
    explicit TqzPDDictionary(TqzRef<TqzDict> ADict);

    bool IsDict() const override { return true; }
    bool IsDict(std::string_view ADictType) const override;
    // A new dictionary over a new store holding clones of every value.
    TqzPDObjectPtr Clone() override;
    // Appends a copy of every entry of a source dictionary.
    void Assign(TqzPDBaseObject* ASourceObj) override;

    TqzPDBaseObject* LookUp(std::string_view Key);
    // Typed entries, resolved through the document. A missing entry or one
    // of another kind gives the default, nullptr or the empty string.
    double NumberOr(std::string_view Key, double ADefault);
    int32_t IntegerOr(std::string_view Key, int32_t ADefault);
    bool BoolOr(std::string_view Key, bool ADefault);
    const std::string& NameOrEmpty(std::string_view Key);
    TqzPDDictionary* DictEntry(std::string_view Key);
    TqzPDArray* ArrayEntry(std::string_view Key);
    TqzPDStream* StreamEntry(std::string_view Key);
    TqzPDString* StringEntry(std::string_view Key);
    TqzPDName* NameEntry(std::string_view Key);
    TqzPDBaseObject* LookupRefObj(std::string_view Key);
    TqzPDObjectPtr LookUpClone(std::string_view Key);
    TqzPDObjectPtr LookupRefObjClone(std::string_view Key);
    TqzPDBaseObject* GetValue(int32_t AIndex);
    TqzPDBaseObject* GetValueRefObj(int32_t AIndex);
    std::string GetKey(int32_t Index) const;
    int32_t GetLength() const;
    void SetKey(int32_t AIndex, std::string AKey);
    // Replaces the value at AIndex; the old value is handed back.
    TqzPDObjectPtr SetValue(int32_t AIndex, TqzPDObjectPtr Value);
    // Appends (a repeated key is not replaced) and marks the dictionary changed.
    void Add(std::string_view Key, TqzPDObjectPtr AValue);
    // The same with a name object as key; any other key is ignored.
    void Add(TqzPDBaseObject* AKey, TqzPDObjectPtr AValue);
    // Removes the entry LookUp would find, freeing its value.
    void Remove(std::string_view Key);
    void Remove(TqzPDBaseObject* AKey);
    void SetKeyValue(std::string_view Key, TqzPDObjectPtr AValue);
    void GetIndirectRefs(std::vector<TqzPDIndirectRef*>& List);
    TqzPDObjectSource* GetParentDoc() const { return FDict->FParentDoc; }
    void SetParentDoc(TqzPDObjectSource* Value) { FDict->FParentDoc = Value; }
    const TqzRef<TqzDict>& GetStore() const { return FDict; }

private:
    friend class TqzPDArray;
    friend void AssignPDObject(TqzPDBaseObject*, TqzPDBaseObject*, int);
    void CollectRefs(std::vector<TqzPDIndirectRef*>& List, int ADepth);
    void AssignFrom(TqzPDBaseObject* ASourceObj, int ADepth);
    TqzPDObjectPtr CloneAt(int ADepth);

    TqzRef<TqzDict> FDict;
};
