#pragma once
// A list box: a choice field showing its options as a list.

#include "PDChoiceField.h"

#include <memory>

class TqzPDFormListBox : public TqzPDFormChoiceBox {
public:
    TqzPDFormListBox();
    TqzPDFormListBox(TqzPDDocument* AParentDoc, TqzPDElement* AParentElement, TqzPDBaseObject* ABaseObject);
    std::unique_ptr<TqzPDFormField> Clone() const override { return std::make_unique<TqzPDFormListBox>(); }
};
