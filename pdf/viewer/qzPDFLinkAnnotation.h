#pragma once
// Link annotations of the component: a highlight mode, and the action or
// destination the link leads to, in page numbers.

#include "qzPDFAnnotation.h"

#include <memory>

class TqzPDFAction;
class TqzPDFDestination;

// How a viewer shows a click (laNoHighLight is never written).
enum class TqzPDFLinkHighlightType : uint8_t { laInvert, laOutline, laPush, laNoHighLight };

class TqzPDFLinkAnnotation : public TqzPDFAnnotation {
public:
    TqzPDFLinkAnnotation();
    explicit TqzPDFLinkAnnotation(TqzPDAnnot* AObject);
    ~TqzPDFLinkAnnotation() override;

    // The link's action, made once over the engine's by its kind (a go-to
    // action knows its page number); a wrapper over no action when the
    // link has none. Valid while this wrapper and its annotation are.
    TqzPDFAction* GetAction();
    // The link keeps the action. A new link is written with it when
    // inserted; a link read from a page gets it as its /A at once (a go-to
    // readied for the document: its page attached, its lengths in the
    // document's unit), in place of its /A or /Dest. Nullptr takes the
    // action off.
    void SetAction(std::unique_ptr<TqzPDFAction> Value);
    // The page of /Dest as an XYZ destination at zoom 100, made once;
    // nullptr without one.
    TqzPDFDestination* GetDestination();
    TqzPDFLinkHighlightType GetLinkHighlightType();
    void SetLinkHighlightType(TqzPDFLinkHighlightType Value);

    // Whether the action's destination was made ready for the document
    // (its lengths in points): done once, by the first insertion.
    bool GetActionResolved() const { return FActionResolved; }
    void SetActionResolved(bool Value) { FActionResolved = Value; }

protected:
    void Detached() override;

private:
    void WriteLoadedAction(class TqzPDLinkAnnot& ALink, TqzPDFAction* AAction);

    std::unique_ptr<TqzPDFDestination> FDestination;
    std::unique_ptr<TqzPDFAction> FLinkAction;
    bool FActionRead = false;
    bool FActionResolved = false;
};
