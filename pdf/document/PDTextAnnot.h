#pragma once
// A text annotation: a note shown as an icon, open or closed, with a
// review state and its model.

#include "PDAnnot.h"

class TqzPDTextAnnot : public TqzPDAnnot {
public:
    TqzPDTextAnnot();
    TqzPDTextAnnot(TqzPDDocument* AParentDoc, TqzPDElement* AParentElement, TqzPDBaseObject* ABaseObject);

    // Each raises ExBadAnnotation when its entry has the wrong kind.
    bool GetOpen();
    void SetOpen(bool Value);
    const std::string& GetState();
    void SetState(std::string_view Value);
    const std::string& GetStateModel();
    void SetStateModel(std::string_view Value);

private:
    const std::string& ReadStateText(std::string_view AKey, std::string& AKept);

    bool FOpen = false;
    std::string FState, FStateModel;
};
