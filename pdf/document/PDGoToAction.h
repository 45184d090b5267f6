#pragma once
// Go to a destination in this document (/S /GoTo, /D).

#include "PDAction.h"
#include "PDDestination.h"

class TqzPDGoToAction : public TqzPDAction {
public:
    TqzPDGoToAction(TqzPDDocument* AParentDoc, TqzPDBaseObject* ABaseObject, TqzPDElement* AParentElement);
    // A new action with a new empty destination, or with ADestination.
    TqzPDGoToAction();
    explicit TqzPDGoToAction(std::unique_ptr<TqzPDDestination> ADestination);
};
