#pragma once
// A link annotation: a clickable area that goes to a destination or runs
// an action, with a highlight mode for the click.

#include "PDAnnot.h"

#include <memory>
#include <vector>

class TqzPDDestination;

enum class TqzLinkHighlightType : uint8_t { lhInvert, lhOutline, lhPush, lhNone };

class TqzPDLinkAnnot : public TqzPDAnnot {
public:
    // Highlight Invert, no action.
    TqzPDLinkAnnot();
    TqzPDLinkAnnot(TqzPDDocument* AParentDoc, TqzPDElement* AParentElement, TqzPDBaseObject* ABaseObject);
    ~TqzPDLinkAnnot() override;

    TqzLinkHighlightType GetHighLightType();
    void SetHighLightType(TqzLinkHighlightType Value);
    // The action of /A, made on the first read and again only when /A is
    // another dictionary (earlier ones stay alive with the link); else the
    // action set last.
    TqzPDAction* GetAction();
    // Takes the action over; written by the page for a new link, and as
    // /A (in place of /A or /Dest) on a loaded one, which then reads it
    // back from there.
    void SetAction(std::unique_ptr<TqzPDAction> Value);
    // Refers to an action the caller keeps alive while the link uses it;
    // written as the other.
    void SetAction(TqzPDAction& Value);
    // The destination of /Dest (an array, or a name the document's named
    // destinations resolve), made on first use; nullptr without one.
    TqzPDDestination* GetDestination();
    TqzPDDictionary* GetDest() const { return nullptr; }
    TqzPDArray* GetQuadPointsArray() const { return nullptr; }

private:
    void WriteAction(TqzPDAction& AAction);

    TqzLinkHighlightType FHighLightType = TqzLinkHighlightType::lhInvert;
    TqzPDAction* FAction = nullptr;  // one of FMadeActions, or nullptr
    std::vector<std::unique_ptr<TqzPDAction>> FMadeActions;
    std::unique_ptr<TqzPDDestination> FDestination;
    // Entries and a destination replaced by SetAction, kept for what may
    // still read them.
    std::vector<std::unique_ptr<TqzPDBaseObject>> FReplacedEntries;
    std::vector<std::unique_ptr<TqzPDDestination>> FReplacedDestinations;
    bool FDestinationRead = false;
};
