#include "PDLinkAnnot.h"

#include "PDAction.h"
#include "PDArray.h"
#include "PDDestination.h"
#include "PDDictionary.h"
#include "PDValues.h"

#include <array>

namespace {
constexpr std::array<std::string_view, 4> kHighlightNames = {"I", "O", "P", "N"};
}

TqzPDLinkAnnot::TqzPDLinkAnnot() { FAnnotType = TqzPDAnnotType::annotLink; }

TqzPDLinkAnnot::TqzPDLinkAnnot(TqzPDDocument* AParentDoc, TqzPDElement* AParentElement, TqzPDBaseObject* ABaseObject)
    : TqzPDAnnot(AParentDoc, AParentElement, ABaseObject) {
    FAnnotType = TqzPDAnnotType::annotLink;
}

TqzPDLinkAnnot::~TqzPDLinkAnnot() = default;

TqzLinkHighlightType TqzPDLinkAnnot::GetHighLightType() {
    std::string name;
    if (ReadName("H", name))
        for (size_t i = 0; i < kHighlightNames.size(); ++i)
            if (name == kHighlightNames[i]) FHighLightType = static_cast<TqzLinkHighlightType>(i);
    return FHighLightType;
}

void TqzPDLinkAnnot::SetHighLightType(TqzLinkHighlightType Value) {
    PutName("H", kHighlightNames[static_cast<size_t>(Value)]);
    FHighLightType = Value;
}

TqzPDAction* TqzPDLinkAnnot::GetAction() {
    auto* a = PDAs<TqzPDDictionary>(Entry("A"));
    if (!a) return FAction;
    // The action made for this /A serves every read. A dictionary put in
    // its place is told apart by its kind too, should it come at the same
    // address.
    auto* kind = PDAs<TqzPDName>(a->LookUp("S"));
    if (FAction && FAction->GetBaseObject() == a && kind && PDActionTypeName(FAction->GetActionType()) == kind->GetValue())
        return FAction;
    // Actions handed out before stay alive with the link: a host may keep one.
    auto made = TqzPDAction::MakeAction(GetDocument(), GetParentElement(), a);
    if (made) made->SetOwnerEntry(GetDict(), "A");
    FAction = made.get();
    if (made) FMadeActions.push_back(std::move(made));
    return FAction;
}

void TqzPDLinkAnnot::SetAction(std::unique_ptr<TqzPDAction> Value) {
    if (Value) WriteAction(*Value);
    FAction = Value.get();
    if (Value) FMadeActions.push_back(std::move(Value));
}

void TqzPDLinkAnnot::SetAction(TqzPDAction& Value) {
    WriteAction(Value);
    FAction = &Value;
}

void TqzPDLinkAnnot::WriteAction(TqzPDAction& AAction) {
    if (!GetDict()) return;
    // A link goes to its /Dest or runs its /A, never both: the action
    // replaces either. Positions of its destination are from the top of
    // this link's page, as for a new link.
    // The action is built before anything is taken out: AAction may read
    // the old /A. What the actions and the destination handed out before
    // read stays alive with the link.
    auto dict = MakeActionDict(AAction, TqzActionDictCopy::Page, GetDocument(), GetPage());
    for (std::string_view key : {"A", "Dest"})
        if (auto old = TakeEntry(key)) FReplacedEntries.push_back(std::move(old));
    PutEntry("A", std::move(dict));
    if (FDestination) FReplacedDestinations.push_back(std::move(FDestination));
    FDestinationRead = false;
}

TqzPDDestination* TqzPDLinkAnnot::GetDestination() {
    if (!FDestinationRead && GetDict()) {
        FDestinationRead = true;
        TqzPDBaseObject* dest = Entry("Dest");
        auto* array = PDAs<TqzPDArray>(dest);
        if (!array && dest) array = ResolveNamedDestination(GetDocument(), dest);
        if (array) FDestination = std::make_unique<TqzPDDestination>(GetDocument(), array, this);
    }
    return FDestination.get();
}
