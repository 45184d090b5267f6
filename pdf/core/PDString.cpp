/*
 * Moves a string's value between its stored form and plain text, with FIsHex deciding whether
 * FValue is treated as hex digits or as bytes.
 */
#include "PDString.h"

#include "qzCommon.h"

TqzPDString::TqzPDString(std::u16string_view AStringForHex)
    : FValue(WideToHexUTF16(AStringForHex)), FIsHex(true) {}

TqzPDObjectPtr TqzPDString::Clone() {
    auto copy = std::make_unique<TqzPDString>(FValue, FObjNumber, GetGenNumber(), FIsHex);
    copy->FIsChanged = FIsChanged;
    copy->FIsWritten = FIsWritten;
    return copy;
}

void TqzPDString::Assign(TqzPDBaseObject* ASourceObj) {
    AssignNumbers(ASourceObj);
    if (ASourceObj && ASourceObj->IsString()) {
        auto* s = static_cast<TqzPDString*>(ASourceObj);
        FValue = s->FValue;
        FIsHex = s->FIsHex;
    }
}

std::string TqzPDString::GetHexToString() const {
    // Text marked hex that fails IsHexText is returned as stored, without an error.
    if (FIsHex && IsHexText(FValue)) return HexTextToAnsiStr(FValue);
    return FValue;
}

void TqzPDString::SetHexToString(std::string_view Value) {
    // For a hex string, the text A is stored as FEFF0041.
    if (FIsHex) FValue = WideToHexUTF16(UTF8ToWideStr(Value));
    else FValue = std::string(Value);
}

