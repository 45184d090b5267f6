/*
 * Reads and edits PDF action dictionaries and builds new ones from action objects. MakeAction
 * chooses a class by the /S name and gives it the dictionary, which the getters then read on
 * demand. Fields of the object keep the values for actions that have no dictionary or lack the
 * entry. The writing methods call OwnDict before they touch the dictionary, and that can change
 * FBaseObject. MakeActionDict goes the other way and asks an action's getters for what it writes,
 * with differences between page, catalog and other copies.
 */
#include "PDAction.h"

#include "PDBaseDoc.h"
#include "PDDestination.h"
#include "PDDocInfo.h"
#include "PDDocument.h"
#include "PDFileSpec.h"
#include "PDGoToAction.h"
#include "PDGoToEmbeddedAction.h"
#include "PDGoToRemoteAction.h"
#include "PDJavaScriptAction.h"
#include "PDLaunchAction.h"
#include "PDNull.h"
#include "PDObjectAccess.h"
#include "PDPage.h"
#include "PDResetFormAction.h"
#include "PDSubmitFormAction.h"
#include "PDURIAction.h"

#include <array>

namespace {

// An index here is cast to and from TqzPDActionType, so the order must follow that enum: "GoTo" at
// index 1 has to be actionGoTo.
constexpr std::array<std::string_view, 19> kActionNames = {
    "",          "GoTo",       "GoToR",     "GoToE",      "Launch",      "Thread",    "URI",
    "Sound",     "Movie",      "Hide",      "Named",      "SubmitForm",  "ResetForm", "ImportData",
    "JavaScript", "SetOCGState", "Rendition", "Trans",     "GoTo3DView"};

TqzPDActionType TypeOfName(std::string_view AName) {
    // Starting at 1 keeps an empty name from matching slot 0; it ends as actionNone, like an
    // unknown name. The comparison is case-sensitive.
    for (size_t i = 1; i < kActionNames.size(); ++i)
        if (kActionNames[i] == AName) return static_cast<TqzPDActionType>(i);
    return TqzPDActionType::actionNone;
}

template <class T>
std::unique_ptr<TqzPDAction> Make(TqzPDDocument* ADoc, TqzPDBaseObject* AObject, TqzPDElement* AParent) {
    return std::make_unique<T>(ADoc, AObject, AParent);
}

TqzPDObjectPtr Literal(std::string_view AText) { return std::make_unique<TqzPDString>(std::string(AText)); }

// The destination's page reference and its numbers in PDF space; false when
// the destination names no page of this document.
bool PlaceDestination(TqzPDDestination& ADest, const TqzPDDocument* ADoc, TqzPDPage* AHeightPage, TqzPDObjectPtr& ARef,
                      TqzPDRect& ANumbers) {
    // ARef and ANumbers are left untouched on failure, so the caller must test the result before
    // using them.
    TqzPDPage* page = ADest.GetPageIn(ADoc);
    if (!page) return false;
    ARef = MakePDRef(*page->GetDict());
    // A given AHeightPage supplies the height even when the destination is another page; otherwise
    // the target page's own height is used.
    const double height = (AHeightPage ? AHeightPage : page)->GetPageHeight();
    ANumbers = TqzPDDestination::FromTopOfPage(ADest.GetRect(), height);
    return true;
}

}  // namespace

// AType indexes the table directly, so it must be a value the table covers.
std::string_view PDActionTypeName(TqzPDActionType AType) { return kActionNames[static_cast<size_t>(AType)]; }

TqzPDAction::TqzPDAction(TqzPDDocument* AParentDoc, TqzPDBaseObject* ABaseObject, TqzPDElement* AParentElement) {
    FParentDoc = AParentDoc;
    FBaseObject = ABaseObject;
    FParentElement = AParentElement;
}

TqzPDAction::TqzPDAction(TqzPDActionType AType) : FActionType(AType) {}

TqzPDAction::~TqzPDAction() = default;

// Gives nullptr when the parent is absent or is not a TqzPDDocument.
TqzPDDocument* TqzPDAction::GetDocument() const { return dynamic_cast<TqzPDDocument*>(FParentDoc); }

TqzPDDictionary* TqzPDAction::GetDict() const { return AsPDDict(FBaseObject); }

std::unique_ptr<TqzPDAction> TqzPDAction::MakeAction(TqzPDDocument* AParentDoc, TqzPDElement* AParentElement,
                                                     TqzPDBaseObject* ABaseObject) {
    TqzPDDictionary* dict = AsPDDict(ABaseObject);
    TqzPDName* kind = dict ? AsPDName(dict->LookUp("S")) : nullptr;
    // An object that is no dictionary, or whose /S is missing or not a name, gives nullptr here
    // and no exception.
    if (!kind) return nullptr;
    using T = TqzPDActionType;
    switch (TypeOfName(kind->GetValue())) {
    case T::actionGoTo: return Make<TqzPDGoToAction>(AParentDoc, ABaseObject, AParentElement);
    case T::actionGoToR: return Make<TqzPDGoToRemoteAction>(AParentDoc, ABaseObject, AParentElement);
    case T::actionGoToE: return Make<TqzPDGoToEmbeddedAction>(AParentDoc, ABaseObject, AParentElement);
    case T::actionLaunch: return Make<TqzPDLaunchAction>(AParentDoc, ABaseObject, AParentElement);
    case T::actionThread: return Make<TqzPDThreadAction>(AParentDoc, ABaseObject, AParentElement);
    case T::actionURI: return Make<TqzPDURIAction>(AParentDoc, ABaseObject, AParentElement);
    case T::actionSound: return Make<TqzPDSoundAction>(AParentDoc, ABaseObject, AParentElement);
    case T::actionMovie: return Make<TqzPDMovieAction>(AParentDoc, ABaseObject, AParentElement);
    case T::actionHide: return Make<TqzPDHideAction>(AParentDoc, ABaseObject, AParentElement);
    case T::actionNamed: return Make<TqzPDNamedAction>(AParentDoc, ABaseObject, AParentElement);
    case T::actionSubmitForm: return Make<TqzPDSubmitFormAction>(AParentDoc, ABaseObject, AParentElement);
    case T::actionResetForm: return Make<TqzPDResetFormAction>(AParentDoc, ABaseObject, AParentElement);
    case T::actionJavaScript: return Make<TqzPDJavaScriptAction>(AParentDoc, ABaseObject, AParentElement);
    case T::actionRendition: return Make<TqzPDRenditionAction>(AParentDoc, ABaseObject, AParentElement);
    case T::actionTrans: return Make<TqzPDTransitionAction>(AParentDoc, ABaseObject, AParentElement);
    case T::actionGoTo3DView: return Make<TqzPDGoTo3DViewAction>(AParentDoc, ABaseObject, AParentElement);
    // ImportData and SetOCGState are in the name table but have no case above, so they end here
    // together with unknown names; callers must expect nullptr.
    default: return nullptr;
    }
}

// A type once found is kept, so a later change of /S is not noticed, while actionNone is looked up
// again at each call. A missing /S leaves actionNone, but an /S that is not a name raises
// ExBadAction, where MakeAction only returns nullptr.
TqzPDActionType TqzPDAction::GetActionType() {
    if (FActionType != TqzPDActionType::actionNone) return FActionType;
    TqzPDDictionary* dict = GetDict();
    TqzPDBaseObject* kind = dict ? dict->LookUp("S") : nullptr;
    if (!kind) return FActionType;
    if (!kind->IsName()) throw ExBadAction();
    FActionType = TypeOfName(static_cast<TqzPDName*>(kind)->GetValue());
    return FActionType;
}

// Reads /D anew at each call and refills the same destination object, so a pointer from an earlier
// call shows the new values. When /D is missing or cannot be used, the kept destination is
// returned, which may be nullptr.
TqzPDDestination* TqzPDAction::GetDestination() {
    TqzPDDictionary* dict = GetDict();
    TqzPDBaseObject* d = dict ? dict->LookUp("D") : nullptr;
    if (!d) return FViewDestination.get();
    TqzPDArray* array = AsPDArray(d);
    // A name or string is first tried as the key of a named destination. Only a name that does not
    // resolve goes on to be read as a fit name; an unresolved string leaves the kept destination
    // as it is.
    if (!array && (d->IsName() || d->IsString())) array = ResolveNamedDestination(GetDocument(), d);
    if (!array && !d->IsName()) return FViewDestination.get();
    if (!FViewDestination) FViewDestination = std::make_unique<TqzPDDestination>();
    if (array) FViewDestination->ReadFromArray(GetDocument(), *array);
    else FViewDestination->SetFromFitName(static_cast<TqzPDName*>(d)->GetValue());
    return FViewDestination.get();
}

void TqzPDAction::SetDestination(std::unique_ptr<TqzPDDestination> Value) {
    // A reference to a page of another document would name whatever object
    // has that number here.
    if (TqzPDPage* page = Value ? Value->GetPage() : nullptr; page && GetDocument() && page->GetDocument() != GetDocument())
        throw ExBadAction("Bad Action object: the destination's page belongs to another document");
    FViewDestination = std::move(Value);
    // The object has taken the destination by now, whatever follows. The /D entry is written only
    // for a GoTo action that has a dictionary.
    if (!OwnDict() || !FViewDestination || GetActionType() != TqzPDActionType::actionGoTo) return;
    TqzPDPage* page = FViewDestination->GetPage();
    TqzPDDictionary* pageDict = page ? AsPDDict(page->GetBaseObject()) : nullptr;
    // Without a page dictionary an explicit null takes the place of the page reference in the
    // array.
    TqzPDObjectPtr ref = pageDict ? MakePDRef(*pageDict) : std::make_unique<TqzPDNull>();
    const TqzPDRect& r = FViewDestination->GetRect();
    PutEntry("D", TqzPDDestination::MakeArray(FViewDestination->GetDisplayOptions(), std::move(ref),
                                              TqzPDRect(r.GetLeft(), r.GetTop(), r.GetRight(), r.GetBottom())));
}

// FBaseObject is replaced by what FOwner.Own returns, and the dictionary is then fetched again
// from it. A pointer taken from GetDict before this call must therefore not be used for writing.
// Without a dictionary nothing is owned and the result is nullptr.
TqzPDDictionary* TqzPDAction::OwnDict() {
    if (GetDict()) FBaseObject = FOwner.Own(FBaseObject);
    return GetDict();
}

// Without a dictionary the value is simply dropped, so a caller that needs it later must keep it
// in a field too, as SetDestination does.
void TqzPDAction::PutEntry(std::string_view AKey, std::unique_ptr<TqzPDBaseObject> AValue) {
    TqzPDDictionary* dict = OwnDict();
    if (!dict) return;
    dict->SetKeyValue(AKey, std::move(AValue));
    dict->SetIsChanged(true);
}

// The file spec is built from /F once and reused until ARebuild asks for a new reading. A rebuild
// that finds a string or dictionary replaces the object, which ends the life of pointers returned
// earlier; any other /F leaves the kept spec, or nullptr if there was none.
TqzPDFileSpec* TqzPDAction::ReadFileSpec(bool ARebuild) {
    TqzPDDictionary* dict = GetDict();
    if (!dict || (FFileSpec && !ARebuild)) return FFileSpec.get();
    TqzPDBaseObject* f = dict->LookUp("F");
    if (AsPDString(f)) {
        FFileSpec = std::make_unique<TqzPDFileSpec>();
        FFileSpec->SetFileName(PDFStringToUTF8(f));
    } else if (AsPDDict(f)) {
        FFileSpec = std::make_unique<TqzPDFileSpec>(f);
    }
    return FFileSpec.get();
}

void TqzPDAction::WriteFileName(std::string_view AName, bool AAddWhenMissing) {
    if (TqzPDDictionary* dict = OwnDict()) {
        TqzPDBaseObject* f = dict->LookUp("F");
        if (AsPDString(f) || (!f && AAddWhenMissing)) {
            // A string /F is overwritten as text, and a missing one is added only on request. A
            // dictionary /F is kept and gets its name through a file spec, which is made anew when
            // the kept one is based on a different object, as can happen after OwnDict.
            SetPDTextEntry(*dict, "F", AName);
        } else if (AsPDDict(f) && (!FFileSpec || FFileSpec->GetBaseObject() != f)) {
            FFileSpec = std::make_unique<TqzPDFileSpec>(f);
        }
    }
    if (!FFileSpec) FFileSpec = std::make_unique<TqzPDFileSpec>();
    // Runs in every case, so that ReadFileSpec without a rebuild returns the new name. For a
    // dictionary /F it is the only step that passes the name on.
    FFileSpec->SetFileName(AName);
}

// AKept is both the default and the cache: a boolean entry overwrites it, anything else leaves it.
// A value set by WriteBool on an action without a dictionary is thus still returned.
bool TqzPDAction::ReadBool(std::string_view AKey, bool& AKept) {
    if (TqzPDDictionary* d = GetDict())
        if (TqzPDBoolean* b = AsPDBoolean(d->LookUp(AKey))) AKept = b->GetValue();
    return AKept;
}

void TqzPDAction::WriteBool(std::string_view AKey, bool AValue, bool& AKept) {
    if (TqzPDDictionary* d = OwnDict()) SetPDBoolEntry(*d, AKey, AValue);
    AKept = AValue;
}

TqzPDDictionary* TqzPDAction::SubDict(std::string_view AKey, bool AMake) {
    // A caller that may add entries gets the sub-dictionary of the owned object; plain reading
    // does not trigger OwnDict.
    TqzPDDictionary* dict = AMake ? OwnDict() : GetDict();
    if (!dict) return nullptr;
    if (TqzPDDictionary* sub = AsPDDict(dict->LookUp(AKey))) return sub;
    if (!AMake) return nullptr;
    // Reached also when the key holds something other than a dictionary, which the new empty one
    // then takes the place of.
    dict->SetKeyValue(AKey, std::make_unique<TqzPDDictionary>(dict->GetParentDoc()));
    // The pointer is looked up because ownership of the new dictionary has moved into dict.
    return AsPDDict(dict->LookUp(AKey));
}

// The result is never nullptr, but it holds /Type alone when the type has no case below, when the
// object is not of the class its case needs, or when a form action is copied for anything but a
// page. Callers that need a usable action must look for /S.
std::unique_ptr<TqzPDDictionary> MakeActionDict(TqzPDAction& AAction, TqzActionDictCopy ACopy, TqzPDDocument* ADoc,
                                                TqzPDPage* ABuildingPage) {
    auto dict = std::make_unique<TqzPDDictionary>(ADoc ? ADoc->GetBaseDoc() : nullptr);
    dict->Add("Type", std::make_unique<TqzPDName>("Action"));
    const bool page = ACopy == TqzActionDictCopy::Page;
    const TqzPDActionType type = AAction.GetActionType();
    // Each case adds /S itself, after its checks, so that a rejected action does not get a kind
    // without its entries.
    auto kind = [&dict, type] { dict->Add("S", std::make_unique<TqzPDName>(PDActionTypeName(type))); };
    switch (type) {
    case TqzPDActionType::actionGoTo: {
        kind();
        TqzPDObjectPtr ref;
        TqzPDRect numbers;
        TqzPDDestination* dest = AAction.GetDestination();
        // A destination that names no page of ADoc is left out, and the GoTo action then has /S
        // but no /D.
        if (dest && PlaceDestination(*dest, ADoc, page ? ABuildingPage : nullptr, ref, numbers))
            dict->Add("D", TqzPDDestination::MakeArray(dest->GetDisplayOptions(), std::move(ref), numbers));
        break;
    }
    case TqzPDActionType::actionGoToR: {
        auto* remote = dynamic_cast<TqzPDGoToRemoteAction*>(&AAction);
        if (!remote) break;
        kind();
        if (TqzPDDestination* dest = remote->GetDestination()) {
            const TqzPDRect& r = dest->GetRect();
            TqzPDRect numbers(r.GetLeft(), r.GetTop(), r.GetRight(), r.GetBottom());
            // Page copies convert the numbers with the height of the page being built, catalog
            // copies with that of the destination's page if it has one. In the remaining cases
            // they are written as held.
            TqzPDPage* heightPage = page ? ABuildingPage : ACopy == TqzActionDictCopy::Catalog ? dest->GetPage() : nullptr;
            if (heightPage) numbers = TqzPDDestination::FromTopOfPage(r, heightPage->GetPageHeight());
            // The page is given by number, since an indirect reference cannot reach an object in
            // another file.
            dict->Add("D", TqzPDDestination::MakeArray(dest->GetDisplayOptions(),
                                                       std::make_unique<TqzPDInteger>(remote->GetPageNum()), numbers));
        }
        dict->Add("F", Literal(remote->GetFileName()));
        dict->Add("NewWindow", std::make_unique<TqzPDBoolean>(remote->GetOpenInNewWindow()));
        break;
    }
    case TqzPDActionType::actionLaunch: {
        auto* launch = dynamic_cast<TqzPDLaunchAction*>(&AAction);
        if (!launch) break;
        kind();
        // The file goes both where any viewer looks (/F) and into the
        // Windows parameters, which keep the arguments and folder too.
        const std::string file = launch->GetApplicationToLaunch();
        dict->Add("F", Literal(file));
        dict->Add("NewWindow", std::make_unique<TqzPDBoolean>(launch->GetOpenInNewWindow()));
        auto win = std::make_unique<TqzPDDictionary>(dict->GetParentDoc());
        win->Add("F", Literal(file));
        // Empty arguments and an empty folder are omitted, not written as empty strings.
        if (const std::string p = launch->GetApplicationParameter(); !p.empty()) win->Add("P", Literal(p));
        if (const std::string d = launch->GetDefaultDirectory(); !d.empty()) win->Add("D", Literal(d));
        // The operation is one of the two strings the standard names.
        win->Add("O", Literal(launch->GetLaunchActionType() == TqzLaunchActionType::ltPrint ? "print" : "open"));
        dict->Add("Win", std::move(win));
        break;
    }
    case TqzPDActionType::actionURI: {
        auto* uri = dynamic_cast<TqzPDURIAction*>(&AAction);
        if (!uri) break;
        kind();
        dict->Add("URI", Literal(uri->GetURI()));
        dict->Add("IsMap", std::make_unique<TqzPDBoolean>(uri->GetTrackMousePointer()));
        break;
    }
    case TqzPDActionType::actionSubmitForm: {
        if (!page) break;
        kind();
        auto* submit = dynamic_cast<TqzPDSubmitFormAction*>(&AAction);
        // Unlike the cases above, an object of another class is still written here, with an empty
        // /F and the FDF format, whose flags are 0.
        const TqzFormSubmitFormat format = submit ? submit->GetFormat() : TqzFormSubmitFormat::fsfFDF;
        dict->Add("F", Literal(submit ? submit->GetURL() : std::string()));
        dict->Add("Flags", std::make_unique<TqzPDInteger>(format == TqzFormSubmitFormat::fsfHTML  ? 4
                                                          : format == TqzFormSubmitFormat::fsfXML ? 32
                                                                                                  : 0));
        break;
    }
    case TqzPDActionType::actionResetForm:
        if (!page) break;
        kind();
        // No /Fields entry is written, which in PDF means that the action resets all fields of the
        // form.
        dict->Add("Flags", std::make_unique<TqzPDInteger>(0));
        break;
    case TqzPDActionType::actionJavaScript:
        if (auto* script = dynamic_cast<TqzPDJavaScriptAction*>(&AAction)) {
            kind();
            dict->Add("JS", Literal(script->GetJavaScript()));
        }
        break;
    default:
        break;
    }
    return dict;
}
