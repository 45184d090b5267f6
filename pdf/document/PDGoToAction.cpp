/*
 * Builds go-to actions, either over an existing object or fresh around a destination whose
 * ownership the action takes; the default constructor delegates with an empty one.
 */
#include "PDGoToAction.h"

TqzPDGoToAction::TqzPDGoToAction(TqzPDDocument* AParentDoc, TqzPDBaseObject* ABaseObject,
                                 TqzPDElement* AParentElement)
    : TqzPDAction(AParentDoc, ABaseObject, AParentElement) {
    FActionType = TqzPDActionType::actionGoTo;
}

TqzPDGoToAction::TqzPDGoToAction() : TqzPDGoToAction(std::make_unique<TqzPDDestination>()) {}

TqzPDGoToAction::TqzPDGoToAction(std::unique_ptr<TqzPDDestination> ADestination)
    : TqzPDAction(TqzPDActionType::actionGoTo) {
    FViewDestination = std::move(ADestination);
}
