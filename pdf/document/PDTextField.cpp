/*
 * Applies a text field's length limit to its value. Values are cut to /MaxLen before the base
 * class writes them, and the comb flag counts only together with a positive limit.
 */
#include "PDTextField.h"

#include "PDInteger.h"
#include "PDNumberCheck.h"
#include "PDObjectAccess.h"
#include "qzCommon.h"

TqzPDFormTextField::TqzPDFormTextField() { FFieldType = TqzFormFieldType::ftText; }

TqzPDFormTextField::TqzPDFormTextField(TqzPDDocument* AParentDoc, TqzPDElement* AParentElement,
                                       TqzPDBaseObject* ABaseObject)
    : TqzPDFormField(AParentDoc, AParentElement, ABaseObject) {}

bool TqzPDFormTextField::GetIsComb() {
    // A field without a dictionary keeps its stored comb setting.
    if (GetDict()) FIsComb = FieldFlagOf(PDFieldFlag::Comb) && GetMaxLength() > 0;
    return FIsComb;
}

int32_t TqzPDFormTextField::GetMaxLength() {
    PDIntegerValue(Entry("MaxLen"), FMaxLen);
    return FMaxLen;
}

void TqzPDFormTextField::SetMaxLength(int32_t Value) {
    // Zero is accepted and means no limit in CutToLength.
    if (Value < 0) throw ExBadNumber("Bad number: a field's maximum length " + std::to_string(Value) + " is negative");
    FMaxLen = Value;
    PutEntry("MaxLen", std::make_unique<TqzPDInteger>(Value));
}

std::string TqzPDFormTextField::CutToLength(std::string_view AValue, int32_t AMax) {
    std::u16string wide = UTF8ToWideStr(AValue);
    // The limit counts UTF-16 units, not bytes or whole characters.
    if (AMax <= 0 || wide.size() <= static_cast<size_t>(AMax)) return std::string(AValue);
    size_t cut = static_cast<size_t>(AMax);
    // A cut must not split a surrogate pair: with a limit of 3, "ab" and an emoji make 4 units,
    // the third is a high surrogate, and "ab" is left.
    if (wide[cut - 1] >= 0xD800 && wide[cut - 1] <= 0xDBFF) --cut;
    wide.resize(cut);
    return WideStrToUTF8(wide);
}

void TqzPDFormTextField::WriteValue(std::string_view Value) {
    // A value longer than the field allows is cut at a whole character.
    FValue = CutToLength(Value, GetMaxLength());
    // The base class is given the cut text, so the kept and the written value are the same.
    TqzPDFormField::WriteValue(FValue);
}
