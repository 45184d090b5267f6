/*
 * Reads and writes the open state, review state and state model of a text annotation. Getters look
 * at the dictionary entry on each call and refresh the kept member from it; a missing entry is no
 * error and gives the member's last value. Setters write the entry and the member, so both agree.
 */
#include "PDTextAnnot.h"

#include "PDBoolean.h"
#include "PDValues.h"

TqzPDTextAnnot::TqzPDTextAnnot() { FAnnotType = TqzPDAnnotType::annotText; }

TqzPDTextAnnot::TqzPDTextAnnot(TqzPDDocument* AParentDoc, TqzPDElement* AParentElement, TqzPDBaseObject* ABaseObject)
    : TqzPDAnnot(AParentDoc, AParentElement, ABaseObject) {
    FAnnotType = TqzPDAnnotType::annotText;
}

bool TqzPDTextAnnot::GetOpen() {
    if (TqzPDBaseObject* open = Entry("Open")) {
        auto* b = PDAs<TqzPDBoolean>(open);
        if (!b) throw ExBadAnnotation();
        FOpen = b->GetValue();
    }
    return FOpen;
}

void TqzPDTextAnnot::SetOpen(bool Value) {
    PutEntry("Open", std::make_unique<TqzPDBoolean>(Value));
    FOpen = Value;
}

const std::string& TqzPDTextAnnot::ReadStateText(std::string_view AKey, std::string& AKept) {
    // The entry is looked up first so that only one that is present but is not text raises the
    // exception.
    if (Entry(AKey) && !ReadText(AKey, AKept)) throw ExBadAnnotation();
    return AKept;
}

const std::string& TqzPDTextAnnot::GetState() { return ReadStateText("State", FState); }

void TqzPDTextAnnot::SetState(std::string_view Value) {
    PutText("State", Value);
    FState = Value;
}

const std::string& TqzPDTextAnnot::GetStateModel() { return ReadStateText("StateModel", FStateModel); }

void TqzPDTextAnnot::SetStateModel(std::string_view Value) {
    PutText("StateModel", Value);
    FStateModel = Value;
}
