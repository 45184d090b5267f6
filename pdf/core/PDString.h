#pragma once
// A string: a literal holds its bytes after escape decoding; a hex string
// holds its digit text as read (decoded on demand by GetHexToString).
#include "PDBaseObject.h"

#include <string>

class TqzPDString : public TqzPDBaseObject {
public:
    TqzPDString(std::string AValue, uint32_t AObjNumber, uint32_t AGenNumber, bool IsHex)
        : TqzPDBaseObject(AObjNumber, AGenNumber), FValue(std::move(AValue)), FIsHex(IsHex) {}
    explicit TqzPDString(std::string AValue, bool IsHex = false)
        : FValue(std::move(AValue)), FIsHex(IsHex) {}
    // Text stored as UTF-16 hex text with its mark ("FEFF..."), marked hex.
    explicit TqzPDString(std::u16string_view AStringForHex);

    bool IsString() const override { return true; }
    TqzPDObjectPtr Clone() override;
    void Assign(TqzPDBaseObject* ASourceObj) override;

    // The stored value: bytes, or the hex text of a hex string.
    const std::string& GetString() const { return FValue; }
    void SetString(std::string Value) { FValue = std::move(Value); }
    bool IsHexString() const { return FIsHex; }
    void SetIsHex(bool Value) { FIsHex = Value; }
    // A hex string's bytes (UTF-16 text with its mark comes back as UTF-8);
    // otherwise the stored value.
    std::string GetHexToString() const;
    // A hex string stores the UTF-8 text Value as UTF-16 hex text; a literal
    // stores Value.
    void SetHexToString(std::string_view Value);

private:
    std::string FValue;
    bool FIsHex;
};
