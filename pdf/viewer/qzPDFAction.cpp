/*
 * Wraps lower-level PDF action objects in classes a caller can build and edit. Calls go through
 * FAction, while FOwned holds the object when the wrapper was given ownership. Accessors first
 * look for the concrete action or its destination: without one, a setter changes nothing in the
 * action and a getter answers a default. The go-to constructors delegate to one that creates the
 * action, then Init fills in page, type and coordinates through the same setters that callers use.
 * A composite instead passes no action of its own and collects other wrappers with their triggers.
 */
#include "qzPDFAction.h"

#include "PDGoToAction.h"
#include "PDGoToRemoteAction.h"
#include "PDJavaScriptAction.h"
#include "PDLaunchAction.h"
#include "PDURIAction.h"
#include "qzCommon.h"
#include "qzNumberCheck.h"

namespace {

// Null for a null action as well as for one of another class, so callers need only the one test on
// the result.
template <class T>
T* As(TqzPDAction* AAction) {
    return dynamic_cast<T*>(AAction);
}

}  // namespace

// Members are initialised in the order the class declares them, so FAction has to stay declared
// before FOwned: once AOwned has been moved from, get() would give null.
TqzPDFAction::TqzPDFAction(std::unique_ptr<TqzPDAction> AOwned) : FAction(AOwned.get()), FOwned(std::move(AOwned)) {}

TqzPDFAction::~TqzPDFAction() = default;

TqzPDFURIAction::TqzPDFURIAction() : TqzPDFAction(std::make_unique<TqzPDURIAction>()) {}

std::u16string TqzPDFURIAction::GetURI() const {
    auto* uri = As<TqzPDURIAction>(FAction);
    return uri ? UTF8ToWideStr(uri->GetURI()) : std::u16string();
}

// Callers work in UTF-16 and the action holds UTF-8; GetURI converts back the other way.
void TqzPDFURIAction::SetURI(std::u16string_view Value) {
    if (auto* uri = As<TqzPDURIAction>(FAction)) uri->SetURI(WideStrToUTF8(Value));
}

TqzPDFGoToAction::TqzPDFGoToAction() : TqzPDFAction(std::make_unique<TqzPDGoToAction>()) {}

TqzPDFGoToAction::TqzPDFGoToAction(int32_t APageNo, TqzPDFDestinationType ADestinationType) : TqzPDFGoToAction() {
    Init(APageNo, ADestinationType, 0);
}

TqzPDFGoToAction::TqzPDFGoToAction(int32_t APageNo, TqzPDFDestinationType ADestinationType, double ATopOrLeft)
    : TqzPDFGoToAction() {
    Init(APageNo, ADestinationType, 1, ATopOrLeft);
}

// Top comes second here but last in the four-number form below; only the number of arguments picks
// between the two.
TqzPDFGoToAction::TqzPDFGoToAction(int32_t APageNo, TqzPDFDestinationType ADestinationType, double ALeft,
                                   double ATop, double AZoom)
    : TqzPDFGoToAction() {
    Init(APageNo, ADestinationType, 3, ALeft, ATop, AZoom);
}

TqzPDFGoToAction::TqzPDFGoToAction(int32_t APageNo, TqzPDFDestinationType ADestinationType, double ALeft,
                                   double ABottom, double ARight, double ATop)
    : TqzPDFGoToAction() {
    Init(APageNo, ADestinationType, 4, ALeft, ABottom, ARight, ATop);
}

// ACount tells how many of A to D the caller gave, since a 0 among them is a valid coordinate. A
// number out of range throws from its setter; the delegated constructor has finished by then, so
// the destructor still runs and the owned action is freed.
void TqzPDFGoToAction::Init(int32_t APageNo, TqzPDFDestinationType AType, int ACount, double A, double B, double C,
                            double D) {
    SetPageNo(APageNo);
    SetDestinationType(AType);
    // A single number has a meaning only for two types: 500 with dtFitH becomes the top, with
    // dtFitV the left. For other types it is dropped.
    if (ACount == 1) {
        if (AType == TqzPDFDestinationType::dtFitH) SetTop(A);
        else if (AType == TqzPDFDestinationType::dtFitV) SetLeft(A);
    } else if (ACount == 3) {
        // With 10, 700 and 2 the rectangle ends up with left 10, top 700 and right 2, the last
        // being the zoom.
        SetLeft(A), SetTop(B), SetZoom(C);
    } else if (ACount == 4) {
        SetLeft(A), SetBottom(B), SetRight(C), SetTop(D);
    }
}

// The destination's own rectangle, not a copy: the coordinate setters write straight into it. Null
// when there is no action or it has no destination.
TqzPDRect* TqzPDFGoToAction::Rect() const {
    TqzPDDestination* d = FAction ? FAction->GetDestination() : nullptr;
    return d ? &d->GetRect() : nullptr;
}

TqzPDFDestinationType TqzPDFGoToAction::GetDestinationType() const {
    TqzPDDestination* d = FAction ? FAction->GetDestination() : nullptr;
    const TqzPageDisplayOptions option = d ? d->GetDisplayOptions() : TqzPageDisplayOptions::None;
    // FitZoom is answered as dtXYZ here, before the general conversion; a missing destination goes
    // into that conversion as None.
    if (option == TqzPageDisplayOptions::FitZoom) return TqzPDFDestinationType::dtXYZ;
    return ToDestinationType(option, TqzPDFDestinationType::dtXYZ);
}

void TqzPDFGoToAction::SetDestinationType(TqzPDFDestinationType Value) {
    TqzPDDestination* d = FAction ? FAction->GetDestination() : nullptr;
    if (!d) return;
    d->SetDisplayOptions(TqzPageDisplayOptions::None);
    d->SetDisplayOptions(ToDisplayOption(Value));
}

// As in the other coordinate setters, the check comes before the rectangle is looked up, so a bad
// number throws even where there is no destination to write to.
void TqzPDFGoToAction::SetLeft(double Value) {
    Value = CheckedCoordinate("destination left", Value);
    if (TqzPDRect* r = Rect()) r->SetLeft(Value);
}
void TqzPDFGoToAction::SetBottom(double Value) {
    Value = CheckedCoordinate("destination bottom", Value);
    if (TqzPDRect* r = Rect()) r->SetBottom(Value);
}
void TqzPDFGoToAction::SetRight(double Value) {
    Value = CheckedCoordinate("destination right", Value);
    if (TqzPDRect* r = Rect()) r->SetRight(Value);
}
void TqzPDFGoToAction::SetTop(double Value) {
    Value = CheckedCoordinate("destination top", Value);
    if (TqzPDRect* r = Rect()) r->SetTop(Value);
}
// SetZoom and SetRight overwrite each other: after SetZoom(2), a SetRight(300) leaves 300 where
// the zoom was. Use one or the other, according to the destination type.
void TqzPDFGoToAction::SetZoom(double Value) {
    // The zoom rides in the right edge.
    Value = CheckedNumber("zoom", Value, 0, kMaxNumberZoom);
    if (TqzPDRect* r = Rect()) r->SetRight(Value);
}

// Hands the base a remote action in place of the local one its default constructor would create,
// so the inherited destination setters and the casts below work on the same object.
TqzPDFGoToRAction::TqzPDFGoToRAction() : TqzPDFGoToAction(std::unique_ptr<TqzPDAction>(new TqzPDGoToRemoteAction())) {}

TqzPDFGoToRAction::TqzPDFGoToRAction(int32_t APageNo, TqzPDFDestinationType ADestinationType) : TqzPDFGoToRAction() {
    Init(APageNo, ADestinationType, 0);
}

TqzPDFGoToRAction::TqzPDFGoToRAction(int32_t APageNo, TqzPDFDestinationType ADestinationType, double ATopOrLeft)
    : TqzPDFGoToRAction() {
    Init(APageNo, ADestinationType, 1, ATopOrLeft);
}

TqzPDFGoToRAction::TqzPDFGoToRAction(int32_t APageNo, TqzPDFDestinationType ADestinationType, double ALeft,
                                     double ATop, double AZoom)
    : TqzPDFGoToRAction() {
    Init(APageNo, ADestinationType, 3, ALeft, ATop, AZoom);
}

TqzPDFGoToRAction::TqzPDFGoToRAction(int32_t APageNo, TqzPDFDestinationType ADestinationType, double ALeft,
                                     double ABottom, double ARight, double ATop)
    : TqzPDFGoToRAction() {
    Init(APageNo, ADestinationType, 4, ALeft, ABottom, ARight, ATop);
}

// Pages count from 1 for the caller and from 0 inside, so page 5 is stored as 4. FPageNo is set
// even if the action is not a remote one.
void TqzPDFGoToRAction::SetPageNo(int32_t Value) {
    FPageNo = Value - 1;
    if (auto* remote = As<TqzPDGoToRemoteAction>(FAction)) remote->SetPageNum(Value - 1);
}

std::string TqzPDFGoToRAction::GetFileName() const {
    auto* remote = As<TqzPDGoToRemoteAction>(FAction);
    return remote ? remote->GetFileName() : std::string();
}

void TqzPDFGoToRAction::SetFileName(std::string_view Value) {
    if (auto* remote = As<TqzPDGoToRemoteAction>(FAction)) remote->SetFileName(Value);
}

bool TqzPDFGoToRAction::GetOpenInNewWindow() const {
    auto* remote = As<TqzPDGoToRemoteAction>(FAction);
    return remote && remote->GetOpenInNewWindow();
}

void TqzPDFGoToRAction::SetOpenInNewWindow(bool Value) {
    if (auto* remote = As<TqzPDGoToRemoteAction>(FAction)) remote->SetOpenInNewWindow(Value);
}

TqzPDFLaunchAction::TqzPDFLaunchAction() : TqzPDFAction(std::make_unique<TqzPDLaunchAction>()) {}

std::string TqzPDFLaunchAction::GetApplicationToLaunch() const {
    auto* launch = As<TqzPDLaunchAction>(FAction);
    return launch ? launch->GetApplicationToLaunch() : std::string();
}

void TqzPDFLaunchAction::SetApplicationToLaunch(std::string_view Value) {
    if (auto* launch = As<TqzPDLaunchAction>(FAction)) launch->SetApplicationToLaunch(Value);
}

std::string TqzPDFLaunchAction::GetParameterToApplication() const {
    auto* launch = As<TqzPDLaunchAction>(FAction);
    return launch ? launch->GetApplicationParameter() : std::string();
}

void TqzPDFLaunchAction::SetParameterToApplication(std::string_view Value) {
    if (auto* launch = As<TqzPDLaunchAction>(FAction)) launch->SetApplicationParameter(Value);
}

bool TqzPDFLaunchAction::GetOpenInNewWindow() const {
    auto* launch = As<TqzPDLaunchAction>(FAction);
    return launch && launch->GetOpenInNewWindow();
}

void TqzPDFLaunchAction::SetOpenInNewWindow(bool Value) {
    if (auto* launch = As<TqzPDLaunchAction>(FAction)) launch->SetOpenInNewWindow(Value);
}

// Everything except ltPrint reads as atOpen, a missing action or one of another class included.
TqzPDFLaunchActionType TqzPDFLaunchAction::GetLaunchActionType() const {
    auto* launch = As<TqzPDLaunchAction>(FAction);
    return launch && launch->GetLaunchActionType() == TqzLaunchActionType::ltPrint ? TqzPDFLaunchActionType::atPrint
                                                                                   : TqzPDFLaunchActionType::atOpen;
}

// A value other than these two leaves the action's type as it was.
void TqzPDFLaunchAction::SetLaunchActionType(TqzPDFLaunchActionType Value) {
    auto* launch = As<TqzPDLaunchAction>(FAction);
    if (!launch) return;
    if (Value == TqzPDFLaunchActionType::atOpen) launch->SetLaunchActionType(TqzLaunchActionType::ltOpen);
    else if (Value == TqzPDFLaunchActionType::atPrint) launch->SetLaunchActionType(TqzLaunchActionType::ltPrint);
}

TqzPDFJavaScriptAction::TqzPDFJavaScriptAction() : TqzPDFAction(std::make_unique<TqzPDJavaScriptAction>()) {}

std::string TqzPDFJavaScriptAction::GetJavaScript() const {
    auto* script = As<TqzPDJavaScriptAction>(FAction);
    return script ? script->GetJavaScript() : std::string();
}

// The script's bytes are handed on as given, with no conversion, unlike the URI above.
void TqzPDFJavaScriptAction::SetJavaScript(std::string_view Value) {
    if (auto* script = As<TqzPDJavaScriptAction>(FAction)) script->SetJavaScript(Value);
}

// Passes a null action, so code that handles wrappers has to look at FisComposite before expecting
// one in FAction.
TqzPDFCompositeAction::TqzPDFCompositeAction() : TqzPDFAction(static_cast<TqzPDAction*>(nullptr)) {
    FisComposite = true;
}

// Takes ownership of the part and keeps the order of the calls. A null part is skipped, so none
// gets into FParts from here; the same trigger may be added more than once.
void TqzPDFCompositeAction::Add(std::unique_ptr<TqzPDFAction> AAction, TqzFormFieldActionTriggers ATrigger) {
    if (AAction) FParts.push_back({std::move(AAction), ATrigger});
}
