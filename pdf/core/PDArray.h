#pragma once
// Arrays. The elements live in a counted store (TqzArray) that clones share,
// so a change through one clone is seen by all. Get resolves an indirect
// reference through the document; GetRefObj gives the element as stored.

#include "PDBaseObject.h"
#include "PDObjectSource.h"
#include "PackedVector.h"
#include "RefPtr.h"

#include <new>
#include <string>
#include <vector>

class TqzPDDictionary;
class TqzPDIndirectRef;
class TqzPDName;
class TqzPDStream;
class TqzPDString;

// The elements of an array, counted by the arrays sharing them. Created
// with room for a number of elements in the same allocation (a parsed array
// gets exactly its own): 32 bytes and 8 per element.
class TqzArray {
public:
    static TqzRef<TqzArray> Make(TqzPDObjectSource* AParentDoc = nullptr, uint32_t ACapacity = 0);
    ~TqzArray() = default;
    // Blocks come from Make (the object pool, sized for the elements behind).
    static void operator delete(TqzArray* AStore, std::destroying_delete_t);

    int32_t IncRef() { return ++FRef; }
    int32_t DecRef() { return --FRef; }

    TqzPDObjectSource* FParentDoc;
    TqzPackedVector<TqzPDObjectPtr> FElements;

private:
    TqzArray(TqzPDObjectSource* AParentDoc, uint16_t ARoom);

    uint16_t FRoom;  // elements the block has room for behind the store
    int32_t FRef = 1;  // arrays sharing the store; plain, one thread per document
};

class TqzPDArray : public TqzPDBaseObject {
public:
    TqzPDArray(TqzPDObjectSource* AParentDoc, uint32_t AObjNumber, uint32_t AGenNumber);
    explicit TqzPDArray(TqzPDObjectSource* AParentDoc = nullptr);
    TqzPDArray(TqzRef<TqzArray> AArray, uint32_t AObjNumber, uint32_t AGenNumber);
    explicit TqzPDArray(TqzRef<TqzArray> AArray);

    bool IsArray() const override { return true; }
    // A new array over the same store.
    TqzPDObjectPtr Clone() override;
    // Appends a copy of every element of a source array.
    void Assign(TqzPDBaseObject* ASourceObj) override;

    // The element, a reference resolved through the document; nullptr out of range.
    TqzPDBaseObject* Get(int32_t Index);
    // Typed elements, resolved through the document. An index out of range
    // or an element of another kind gives the default, nullptr or the empty
    // string.
    double NumberAt(int32_t Index, double ADefault);
    int32_t IntegerAt(int32_t Index, int32_t ADefault);
    const std::string& NameAt(int32_t Index);
    TqzPDDictionary* DictAt(int32_t Index);
    TqzPDArray* ArrayAt(int32_t Index);
    TqzPDStream* StreamAt(int32_t Index);
    TqzPDString* StringAt(int32_t Index);
    TqzPDName* NameObjAt(int32_t Index);
    // The element as stored; nullptr out of range.
    TqzPDBaseObject* GetRefObj(int32_t Index);
    // Clones of the above, or a new null.
    TqzPDObjectPtr GetClone(int32_t Index);
    TqzPDObjectPtr GetRefObjClone(int32_t Index);
    int32_t GetLength() const;
    // These mark the array changed (so an incremental save writes it); the
    // array owns what it is given.
    void Add(TqzPDObjectPtr AElement);
    void Insert(TqzPDObjectPtr AObject, int32_t Index);
    void Remove(int32_t Index);
    // Replaces the element at AIndex; nothing out of range.
    void SetValue(TqzPDObjectPtr AObject, int32_t AIndex);
    // Appends every reference inside, descending into direct arrays and dictionaries.
    void GetIndirectRefs(std::vector<TqzPDIndirectRef*>& List);
    TqzPDObjectSource* GetParentDoc() const { return FArray->FParentDoc; }
    void SetParentDoc(TqzPDObjectSource* Value) { FArray->FParentDoc = Value; }
    const TqzRef<TqzArray>& GetStore() const { return FArray; }

private:
    friend class TqzPDDictionary;
    friend void AssignPDObject(TqzPDBaseObject*, TqzPDBaseObject*, int);
    void CollectRefs(std::vector<TqzPDIndirectRef*>& List, int ADepth);
    void AssignFrom(TqzPDBaseObject* ASourceObj, int ADepth);

    TqzRef<TqzArray> FArray;
};

// Resolves AObject when it is an indirect reference and ADoc is given.
TqzPDBaseObject* ResolvePDObject(TqzPDObjectSource* ADoc, TqzPDBaseObject* AObject);
// An empty object of the same kind as ASource (for the kinds that copy), or
// nullptr for tokens.
TqzPDObjectPtr MakeEmptyLike(TqzPDBaseObject* ASource, TqzPDObjectSource* ADoc);
// Assign that bounds nesting for containers.
void AssignPDObject(TqzPDBaseObject* ATarget, TqzPDBaseObject* ASource, int ADepth);
