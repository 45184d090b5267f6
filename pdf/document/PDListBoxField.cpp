/*
 * Constructs list box fields on top of the choice field; a new one sets its field type here.
 */
#include "PDListBoxField.h"

TqzPDFormListBox::TqzPDFormListBox() { FFieldType = TqzFormFieldType::ftListBox; }

TqzPDFormListBox::TqzPDFormListBox(TqzPDDocument* AParentDoc, TqzPDElement* AParentElement,
                                   TqzPDBaseObject* ABaseObject)
    : TqzPDFormChoiceBox(AParentDoc, AParentElement, ABaseObject) {}
