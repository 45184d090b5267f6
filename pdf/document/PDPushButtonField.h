/*
 * Declares a form field whose captions are cached in members and refreshed from the field's
 * dictionary when asked for.
 */
#pragma once
// A push button: three captions (/MK /CA, /RC, /AC) and, when its /A is a
// form submission, that action.

#include "PDFormField.h"

#include <memory>
#include <string>

class TqzPDFormPushButton : public TqzPDFormField {
public:
    TqzPDFormPushButton();
    TqzPDFormPushButton(TqzPDDocument* AParentDoc, TqzPDElement* AParentElement, TqzPDBaseObject* ABaseObject);
    // Gives a new button with the default captions; nothing of this one is carried over.
    std::unique_ptr<TqzPDFormField> Clone() const override { return std::make_unique<TqzPDFormPushButton>(); }

    const std::string& GetNormalCaption();
    void SetNormalCaption(std::string_view Value);
    const std::string& GetRollOverCaption();
    void SetRollOverCaption(std::string_view Value);
    const std::string& GetDownCaption();
    void SetDownCaption(std::string_view Value);
    const std::string& GetSubmitURL() const { return FSubmitURL; }
    void SetSubmitURL(std::string_view) {}

protected:
    std::string AppearanceContent(int AState, double W, double H, std::string_view AFont) override;

private:
    std::string FNormalCaption = "Button";
    // Empty for a new button, whereas the loading constructor starts it as "Button" like the other
    // two captions.
    std::string FRollOverCaption;
    std::string FDownCaption = "Button";
    std::string FSubmitURL;
};
