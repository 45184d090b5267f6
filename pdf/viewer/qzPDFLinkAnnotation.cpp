#include "qzPDFLinkAnnotation.h"

#include "PDDictionary.h"
#include "PDGoToAction.h"
#include "PDGoToRemoteAction.h"
#include "PDJavaScriptAction.h"
#include "PDLaunchAction.h"
#include "PDLinkAnnot.h"
#include "PDPage.h"
#include "PDURIAction.h"
#include "qzCstPDFDoc.h"
#include "qzPDFAction.h"
#include "qzPDFDestination.h"

namespace {

// An action wrapper made over the link's engine action, which dies with
// the link: it lets go of it when the link is found gone.
struct TForgetful {
    virtual ~TForgetful() = default;
    virtual void Forget() = 0;
};

template <class A>
class TReferring : public A, public TForgetful {
public:
    explicit TReferring(TqzPDAction* AAction) : A(AAction) {}
    void Forget() override { this->FAction = nullptr; }
};

// The component's wrapper for the engine action's kind.
std::unique_ptr<TqzPDFAction> WrapAction(TqzPDAction* AAction) {
    if (dynamic_cast<TqzPDGoToRemoteAction*>(AAction)) return std::make_unique<TReferring<TqzPDFGoToRAction>>(AAction);
    if (auto* goTo = dynamic_cast<TqzPDGoToAction*>(AAction)) {
        auto wrapper = std::make_unique<TReferring<TqzPDFGoToAction>>(AAction);
        TqzPDDestination* dest = goTo->GetDestination();
        if (TqzPDPage* page = dest ? dest->GetPage() : nullptr) wrapper->SetPageNo(page->GetPageNum());
        return wrapper;
    }
    if (dynamic_cast<TqzPDLaunchAction*>(AAction)) return std::make_unique<TReferring<TqzPDFLaunchAction>>(AAction);
    if (dynamic_cast<TqzPDURIAction*>(AAction)) return std::make_unique<TReferring<TqzPDFURIAction>>(AAction);
    if (dynamic_cast<TqzPDJavaScriptAction*>(AAction))
        return std::make_unique<TReferring<TqzPDFJavaScriptAction>>(AAction);
    return std::make_unique<TReferring<THackqzPDFAction>>(AAction);
}

}  // namespace

TqzPDFLinkAnnotation::TqzPDFLinkAnnotation() : TqzPDFAnnotation(std::make_unique<TqzPDLinkAnnot>()) {}

TqzPDFLinkAnnotation::TqzPDFLinkAnnotation(TqzPDAnnot* AObject) : TqzPDFAnnotation(AObject) {}

TqzPDFLinkAnnotation::~TqzPDFLinkAnnotation() {
    // A new link must not keep referring to the action going now.
    if (!FAnnotIsExternal)
        if (auto* link = dynamic_cast<TqzPDLinkAnnot*>(FAnnot)) link->SetAction(std::unique_ptr<TqzPDAction>());
}

void TqzPDFLinkAnnotation::Detached() {
    if (auto* made = dynamic_cast<TForgetful*>(FLinkAction.get())) made->Forget();
}

TqzPDFAction* TqzPDFLinkAnnotation::GetAction() {
    // Looked up every time, so a wrapper made over the action of a link
    // gone meanwhile lets go of it first.
    auto a = Access();
    if (!FActionRead) {
        FActionRead = true;
        auto* link = a.As<TqzPDLinkAnnot>();
        FLinkAction = WrapAction(link ? link->GetAction() : nullptr);
    }
    if (!FLinkAction) FLinkAction = WrapAction(nullptr);
    return FLinkAction.get();
}

void TqzPDFLinkAnnotation::SetAction(std::unique_ptr<TqzPDFAction> Value) {
    auto a = WriteAccess();
    auto* link = a.As<TqzPDLinkAnnot>();
    if (link && !FAnnotIsExternal) {
        // A new link is written from the engine link's action when inserted.
        if (TqzPDAction* engine = Value ? Value->GetEngineAction() : nullptr)
            link->SetAction(*engine);
        else
            link->SetAction(std::unique_ptr<TqzPDAction>());
    } else if (link) {
        WriteLoadedAction(*link, Value.get());
    }
    FLinkAction = std::move(Value);
    FActionRead = true;
    FActionResolved = false;
}

void TqzPDFLinkAnnotation::WriteLoadedAction(TqzPDLinkAnnot& ALink, TqzPDFAction* AAction) {
    // A link read from a page gets the action in its own dictionary (/A),
    // which the document saves; the engine link reads it from there. Its
    // /Dest goes: a link has one or the other.
    TqzPDDictionary* dict = ALink.GetDict();
    TqzCustomPDFDocument* doc = SourceDocument();
    TqzPDPage* page = AttachedPage();
    if (!dict || !doc || !page) return;
    TqzPDAction* engine = AAction ? AAction->GetEngineAction() : nullptr;
    // Go-to actions are readied on a copy: their page attached, their
    // lengths from the document's unit into points, the caller's action
    // left as it was.
    std::unique_ptr<TqzPDAction> readied = engine ? doc->ResolvedGoToCopy(AAction) : nullptr;
    if (readied) engine = readied.get();
    if (engine) dict->SetKeyValue("A", page->MakeActionDict(*engine));
    else dict->Remove("A");
    dict->Remove("Dest");
    dict->SetIsChanged(true);
}

TqzPDFDestination* TqzPDFLinkAnnotation::GetDestination() {
    if (!FDestination) {
        auto a = Access();
        auto* link = a.As<TqzPDLinkAnnot>();
        TqzPDDestination* dest = link ? link->GetDestination() : nullptr;
        if (TqzPDPage* page = dest ? dest->GetPage() : nullptr)
            FDestination = std::make_unique<TqzPDFDestination>(page->GetPageNum(), TqzPDFDestinationType::dtXYZ, 0.0,
                                                               0.0, 100.0);
    }
    return FDestination.get();
}

TqzPDFLinkHighlightType TqzPDFLinkAnnotation::GetLinkHighlightType() {
    auto a = Access();
    auto* link = a.As<TqzPDLinkAnnot>();
    switch (link ? link->GetHighLightType() : TqzLinkHighlightType::lhInvert) {
    case TqzLinkHighlightType::lhOutline: return TqzPDFLinkHighlightType::laOutline;
    case TqzLinkHighlightType::lhPush: return TqzPDFLinkHighlightType::laPush;
    default: return TqzPDFLinkHighlightType::laInvert;
    }
}

void TqzPDFLinkAnnotation::SetLinkHighlightType(TqzPDFLinkHighlightType Value) {
    if (Value == TqzPDFLinkHighlightType::laNoHighLight) return;
    auto a = WriteAccess();
    if (auto* link = a.As<TqzPDLinkAnnot>()) link->SetHighLightType(static_cast<TqzLinkHighlightType>(Value));
}
