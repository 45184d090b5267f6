/*
 * Builds reset actions: one made from an object gets its type at once, a blank one starts as
 * actionNone.
 */
#include "PDResetFormAction.h"

TqzPDResetFormAction::TqzPDResetFormAction(TqzPDDocument* AParentDoc, TqzPDBaseObject* ABaseObject,
                                           TqzPDElement* AParentElement)
    : TqzPDAction(AParentDoc, ABaseObject, AParentElement) {
    FActionType = TqzPDActionType::actionResetForm;
}

TqzPDResetFormAction::TqzPDResetFormAction() : TqzPDAction(TqzPDActionType::actionNone) {}
