#pragma once
// Root of the PDF value family. An object is direct (inside another, numbers
// 0xFFFFFFFF) or indirect (numbered in the file); it knows whether it was
// changed since it was read and whether it was written during the current
// save. Containers own their elements; objects reached by resolving a
// reference belong to the document's cache.

#include "PDObjectPool.h"
#include "Stream.h"
#include "qzObject.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

class TqzPDBaseObject;

using TqzPDObjectPtr = std::unique_ptr<TqzPDBaseObject>;

enum TqzPDObjTypes {
    otBoolean, otInteger, otReal, otString, otName, otCommand, otNull, otEOF, otError,
    otArray, otDict, otIndirectRef, otStream, otNone
};

// Containers never nest deeper than this when they copy or walk themselves.
constexpr int kPDMaxNesting = 500;

class TqzPDBaseObject : public TqzObject {
public:
    static constexpr uint32_t kDirect = 0xFFFFFFFF;

    explicit TqzPDBaseObject(uint32_t AObjNumber = kDirect, uint32_t AGenNumber = kDirect)
        : FObjNumber(AObjNumber) {
        SetGenNumber(AGenNumber);
    }
    TqzPDBaseObject(const TqzPDBaseObject&) = delete;
    TqzPDBaseObject& operator=(const TqzPDBaseObject&) = delete;

    // Values are small and many: their memory comes from the object pool
    // (deletion passes the size of the actual kind, the destructor being virtual).
    static void* operator new(size_t ABytes) { return TqzPDObjectPool::Allocate(ABytes); }
    static void operator delete(void* ABlock, size_t ABytes) { TqzPDObjectPool::Free(ABlock, ABytes); }

    virtual void SetIsChanged(bool Value) { FIsChanged = Value; }
    virtual bool IsBoolean() const { return false; }
    virtual bool IsInteger() const { return false; }
    virtual bool IsReal() const { return false; }
    virtual bool IsString() const { return false; }
    virtual bool IsName() const { return false; }
    virtual bool IsNull() const { return false; }
    virtual bool IsArray() const { return false; }
    virtual bool IsDict() const { return false; }
    virtual bool IsStream() const { return false; }
    virtual bool IsIndirectRef() const { return false; }
    virtual bool IsCommand() const { return false; }
    virtual bool IsError() const { return false; }
    virtual bool IsEOF() const { return false; }
    // A name equal to AName (decoded first, compared case-sensitively).
    virtual bool IsName(std::string_view AName) const;
    // A command whose text is exactly ACommand.
    virtual bool IsCommand(std::string_view ACommand) const;
    // A dictionary whose /Type (else /Types) is the name ADictType.
    virtual bool IsDict(std::string_view ADictType) const;
    virtual TqzPDObjectPtr Clone() = 0;
    // Takes over the numbers (and, in each kind, the value) of ASourceObj.
    virtual void Assign(TqzPDBaseObject* ASourceObj);

    TqzPDObjTypes GetType() const;
    const char* GetTypeName() const;
    bool IsNumber() const { return IsInteger() || IsReal(); }

    uint32_t GetObjNumber() const { return FObjNumber; }
    void SetObjNumber(uint32_t Value) { FObjNumber = Value; }
    // Generations run from 0 to 65535; a larger one is kept as 65535,
    // except kDirect, which is kept as it is.
    uint32_t GetGenNumber() const { return FGenIsDirect ? kDirect : FGenNumber; }
    void SetGenNumber(uint32_t Value) {
        FGenIsDirect = Value == kDirect;
        FGenNumber = static_cast<uint16_t>(Value > kMaxGeneration ? kMaxGeneration : Value);
    }
    bool GetIsChanged() const { return FIsChanged; }
    bool GetIsWritten() const { return FIsWritten; }
    void SetIsWritten(bool Value) { FIsWritten = Value; }
    bool IsDirect() const { return FObjNumber == kDirect; }

    static constexpr uint32_t kMaxGeneration = 65535;

protected:
    // Numbers only: the part of Assign every kind shares.
    void AssignNumbers(const TqzPDBaseObject* ASourceObj);

    // Every parsed value is one of these, so the header is kept to the
    // pointer to the kind and eight bytes: a number, name or container
    // adds only its own field after it.
    uint32_t FObjNumber;
    uint16_t FGenNumber = 0;
    bool FGenIsDirect : 1 = true;
    bool FIsWritten : 1 = false;
    bool FIsChanged : 1 = false;
};
