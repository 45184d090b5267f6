#pragma once
// Reset the form's fields (/S /ResetForm). A new one reports no type until
// its maker sets actionResetForm.

#include "PDAction.h"

class TqzPDResetFormAction : public TqzPDAction {
public:
    TqzPDResetFormAction(TqzPDDocument* AParentDoc, TqzPDBaseObject* ABaseObject, TqzPDElement* AParentElement);
    TqzPDResetFormAction();
};
