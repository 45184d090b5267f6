#pragma once
// A name, held decoded (#xx escapes resolved) and without the slash.
#include "PDBaseObject.h"

#include <cstdint>
#include <string>

// "#" and two hex digits become that byte; "#" and two other characters are
// dropped with them; a "#" with fewer than two characters after it is dropped.
std::string DecodePDFName(std::string_view AText);
// Escapes every byte outside "!".."~", "#" and the delimiters as "#XX" for
// output; empty when the name, trimmed of spaces, is empty.
std::string EncodePDFName(std::string_view AText);

class TqzPDName : public TqzPDBaseObject {
public:
    // The text is decoded on the way in.
    TqzPDName(std::string_view AValue, uint32_t AObjNumber, uint32_t AGenNumber)
        : TqzPDBaseObject(AObjNumber, AGenNumber) {
        Store(DecodePDFName(AValue));
    }
    explicit TqzPDName(std::string_view AValue) { Store(DecodePDFName(AValue)); }
    ~TqzPDName() override { Release(); }

    bool IsName() const override { return true; }
    bool IsName(std::string_view AName) const override { return GetValue() == DecodePDFName(AName); }
    // Copies the decoded value as it is (decoding it again would change it).
    TqzPDObjectPtr Clone() override;
    void Assign(TqzPDBaseObject* ASourceObj) override;

    const std::string& GetValue() const { return *reinterpret_cast<const std::string*>(FValue & ~kOwned); }
    // Stores the text unchanged (no decoding).
    void SetName(std::string Value) { Store(std::move(Value)); }

private:
    // A well-known name points into the shared table (no copy of its own);
    // any other is a string of the name's own.
    void Store(std::string AValue);
    void Release();

    static constexpr uintptr_t kOwned = 1;
    uintptr_t FValue = 0;
};
