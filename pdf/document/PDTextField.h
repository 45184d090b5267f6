#pragma once
// A text field: its flags (multi-line, password, file select, spell
// check, scrolling, comb) and maximum length.

#include "PDFormField.h"

#include <memory>

class TqzPDFormTextField : public TqzPDFormField {
public:
    TqzPDFormTextField();
    TqzPDFormTextField(TqzPDDocument* AParentDoc, TqzPDElement* AParentElement, TqzPDBaseObject* ABaseObject);
    std::unique_ptr<TqzPDFormField> Clone() const override { return std::make_unique<TqzPDFormTextField>(); }

    // Loaded: the bit of /Ff as read; setters set or clear it and write /Ff.
    bool GetIsMultiLine() { return FlagProperty(PDFieldFlag::Multiline, FIsMultiLine); }
    void SetIsMultiLine(bool Value) { SetFlagProperty(PDFieldFlag::Multiline, FIsMultiLine, Value); }
    bool GetIsPasswordField() { return FlagProperty(PDFieldFlag::Password, FisPasswordField); }
    void SetIsPasswordField(bool Value) { SetFlagProperty(PDFieldFlag::Password, FisPasswordField, Value); }
    bool GetIsFileSelect() { return FlagProperty(PDFieldFlag::FileSelect, FIsFileSelect); }
    void SetIsFileSelect(bool Value) { SetFlagProperty(PDFieldFlag::FileSelect, FIsFileSelect, Value); }
    bool GetIsDoNotSpellCheck() { return FlagProperty(PDFieldFlag::DoNotSpellCheck, FIsDoNotSpellCheck); }
    void SetIsDoNotSpellCheck(bool Value) { SetFlagProperty(PDFieldFlag::DoNotSpellCheck, FIsDoNotSpellCheck, Value); }
    bool GetIsDoNotScroll() { return FlagProperty(PDFieldFlag::DoNotScroll, FIsDoNotScroll); }
    void SetIsDoNotScroll(bool Value) { SetFlagProperty(PDFieldFlag::DoNotScroll, FIsDoNotScroll, Value); }
    // Comb needs a maximum length above 0.
    bool GetIsComb();
    void SetIsComb(bool Value) { SetFlagProperty(PDFieldFlag::Comb, FIsComb, Value); }
    int32_t GetMaxLength();
    void SetMaxLength(int32_t Value);
    // AValue cut to AMax UTF-16 units (none: 0 or less), never inside a
    // surrogate pair.
    static std::string CutToLength(std::string_view AValue, int32_t AMax);

protected:
    // The value, cut to /MaxLen when it is longer.
    void WriteValue(std::string_view Value) override;
    std::string AppearanceContent(int AState, double W, double H, std::string_view AFont) override;

private:
    bool FisPasswordField = false;
    bool FIsMultiLine = false;
    bool FIsComb = false;
    int32_t FMaxLen = 0;
    bool FIsFileSelect = false;
    bool FIsDoNotSpellCheck = false;
    bool FIsDoNotScroll = false;
};
