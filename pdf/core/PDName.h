#pragma once
// A name, held decoded (#xx escapes resolved) and without the slash.
#include "PDBaseObject.h"

#include <string>

// "#" and two hex digits become that byte; "#" and two other characters are
// dropped with them; a "#" with fewer than two characters after it is dropped.
std::string DecodePDFName(std::string_view AText);
// Escapes white space, "#" and the delimiters as "#XX" for output; empty when
// the name, trimmed of spaces, is empty.
std::string EncodePDFName(std::string_view AText);

class TqzPDName : public TqzPDBaseObject {
public:
    // The text is decoded on the way in.
    TqzPDName(std::string_view AValue, uint32_t AObjNumber, uint32_t AGenNumber)
        : TqzPDBaseObject(AObjNumber, AGenNumber), FValue(DecodePDFName(AValue)) {}
    explicit TqzPDName(std::string_view AValue) : FValue(DecodePDFName(AValue)) {}

    bool IsName() const override { return true; }
    bool IsName(std::string_view AName) const override { return FValue == DecodePDFName(AName); }
    // Copies the decoded value as it is (decoding it again would change it).
    TqzPDObjectPtr Clone() override;
    void Assign(TqzPDBaseObject* ASourceObj) override;

    const std::string& GetValue() const { return FValue; }
    // Stores the text unchanged (no decoding).
    void SetName(std::string Value) { FValue = std::move(Value); }

private:
    std::string FValue;
};
