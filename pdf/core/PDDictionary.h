#pragma once
// Dictionaries. Entries keep insertion order until the first lookup; from
// then on they are kept sorted by key bytes (a stable order, so of repeated
// keys the one set last wins a lookup). LookUp resolves an indirect
// reference through the document; LookupRefObj gives the value as stored.

#include "PDBaseObject.h"
#include "PDObjectSource.h"
#include "RefPtr.h"

#include <string>
#include <utility>
#include <vector>

class TqzPDIndirectRef;

class TqzDict : public TqzObject {
public:
    explicit TqzDict(TqzPDObjectSource* AParentDoc = nullptr) : FParentDoc(AParentDoc) {}

    int32_t IncRef() { return ++FRef; }
    int32_t DecRef() { return --FRef; }

    // Sorts on first use; index of the winning entry for AKey, or -1.
    int32_t Find(std::string_view AKey);
    void Append(std::string AKey, TqzPDObjectPtr AValue);
    void EnsureSorted();

    TqzPDObjectSource* FParentDoc;
    std::vector<std::pair<std::string, TqzPDObjectPtr>> FEntries;
    bool FSorted = false;

private:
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
