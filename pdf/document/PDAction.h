#pragma once
// Actions: what happens when an outline item is chosen, a link clicked or a
// page opened. TqzPDAction is the base of the action classes; MakeAction
// turns an action dictionary into an object of the matching class, and
// MakeActionDict turns an action object into a new action dictionary, in
// the three forms its callers need (page, catalog, outline item).
//
// Getters read the wrapped dictionary and keep what they read; setters write
// through to it and keep the value. Nothing here runs, opens or follows an
// action: that is up to whoever shows the document.

#include "PDElement.h"
#include "PDObjectAccess.h"
#include "EVarnello.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TqzPDArray;
class TqzPDDestination;
class TqzPDDictionary;
class TqzPDDocument;
class TqzPDFileSpec;
class TqzPDPage;

ORIVANT_DECLARE_EXCEPTION(ExBadAction, EVarnello, "Bad Action object");

enum class TqzPDActionType : uint8_t {
    actionNone, actionGoTo, actionGoToR, actionGoToE, actionLaunch, actionThread, actionURI, actionSound,
    actionMovie, actionHide, actionNamed, actionSubmitForm, actionResetForm, actionImportData, actionJavaScript,
    actionSetOCGState, actionRendition, actionTrans, actionGoTo3DView
};

// The /S name of a type ("GoTo", ...); empty for actionNone.
std::string_view PDActionTypeName(TqzPDActionType AType);

class TqzPDAction : public TqzPDElement {
public:
    TqzPDAction(TqzPDDocument* AParentDoc, TqzPDBaseObject* ABaseObject, TqzPDElement* AParentElement);
    ~TqzPDAction() override;

    // An object of the class for the dictionary's /S name; nullptr for a
    // missing or unknown /S, a /S that is not a name, and the kinds without
    // a class (ImportData, SetOCGState). The caller owns the result.
    static std::unique_ptr<TqzPDAction> MakeAction(TqzPDDocument* AParentDoc, TqzPDElement* AParentElement,
                                                   TqzPDBaseObject* ABaseObject);
    static std::unique_ptr<TqzPDAction> MakeAction(TqzPDDocument*, TqzPDElement*, TqzPDActionType) { return nullptr; }

    // Read from /S while none is known (ExBadAction for a /S that is not a
    // name); setting stores only.
    TqzPDActionType GetActionType();
    void SetActionType(TqzPDActionType Value) { FActionType = Value; }
    // /D read afresh at every call: an array fills the kept destination, a
    // name or string is looked up among the named destinations (and, when
    // it names none, a name is taken as a fit type); without /D the kept
    // destination (nullptr when none).
    TqzPDDestination* GetDestination();
    // The action takes ownership. A loaded go-to action writes it as /D
    // (a page of this document by reference; numbers as the destination
    // holds them). A page of another document raises ExBadAction, and the
    // action is left as it was.
    void SetDestination(std::unique_ptr<TqzPDDestination> Value);
    TqzPDDocument* GetDocument() const;
    TqzPDDictionary* GetDict() const;
    // The entry of AHolder the action was read from: the action's first
    // write makes that entry's dictionary its own (copy on write).
    void SetOwnerEntry(TqzPDDictionary* AHolder, std::string_view AKey) { FOwner = {AHolder, std::string(AKey)}; }

protected:
    // For the parameterless constructors of the kinds.
    explicit TqzPDAction(TqzPDActionType AType);

    // The file spec of /F: made once (ARebuild: at every read)
    // from a string or dictionary; the kept one without a dictionary.
    TqzPDFileSpec* ReadFileSpec(bool ARebuild);
    // Writes a file name into /F: a string /F is replaced; a dictionary /F
    // is wrapped and written through; a missing /F is added as a string
    // only with AAddWhenMissing. The kept file spec takes the name.
    void WriteFileName(std::string_view AName, bool AAddWhenMissing);
    // A boolean entry read into AKept (kept as it was when absent), and
    // written through and kept.
    bool ReadBool(std::string_view AKey, bool& AKept);
    void WriteBool(std::string_view AKey, bool AValue, bool& AKept);
    // The dictionary the setters write into: the action's own (see
    // SetOwnerEntry); nullptr without one.
    TqzPDDictionary* OwnDict();
    // Replaces or adds an entry of a loaded action (nothing without a
    // dictionary): the one writer of the kinds' setters.
    void PutEntry(std::string_view AKey, std::unique_ptr<TqzPDBaseObject> AValue);
    // A direct sub-dictionary (/Win, /T), made when AMake and missing.
    TqzPDDictionary* SubDict(std::string_view AKey, bool AMake);

    TqzPDActionType FActionType = TqzPDActionType::actionNone;
    TqzObject* FDestDoc = nullptr;
    std::vector<std::unique_ptr<TqzPDAction>> FNextActions;
    std::unique_ptr<TqzPDDestination> FViewDestination;
    std::unique_ptr<TqzPDFileSpec> FFileSpec;
    TqzPDOwnerSlot FOwner;
};

// Kinds read but not modelled: the dictionary constructor keeps nothing, so
// the object reports actionNone and wraps no dictionary.
template <int Kind>
class TqzPDBareAction : public TqzPDAction {
public:
    TqzPDBareAction(TqzPDDocument*, TqzPDBaseObject*, TqzPDElement*) : TqzPDAction(nullptr, nullptr, nullptr) {}
};
using TqzPDThreadAction = TqzPDBareAction<0>;
using TqzPDSoundAction = TqzPDBareAction<1>;
using TqzPDMovieAction = TqzPDBareAction<2>;
using TqzPDHideAction = TqzPDBareAction<3>;
using TqzPDNamedAction = TqzPDBareAction<4>;
using TqzPDRenditionAction = TqzPDBareAction<5>;
using TqzPDTransitionAction = TqzPDBareAction<6>;
using TqzPDGoTo3DViewAction = TqzPDBareAction<7>;

// Which builder: they differ in the page height used to turn destinations
// from top-of-page into PDF coordinates, and in the kinds they write.
enum class TqzActionDictCopy : uint8_t {
    // Height of the building page; every kind written.
    Page,
    // Height of the destination's page; form actions only as /Type /Action.
    Catalog,
    // As the catalog, and a remote destination's numbers unconverted.
    Outline
};

// A new direct action dictionary for AAction. ABuildingPage is the page the
// dictionary is made for (the page copy's height); destinations are taken
// as measured from the top of the page and converted in a copy, so the
// action itself is left as it was. A destination without a page writes no
// /D (there is nothing a reader could go to).
std::unique_ptr<TqzPDDictionary> MakeActionDict(TqzPDAction& AAction, TqzActionDictCopy ACopy,
                                                TqzPDDocument* ADoc, TqzPDPage* ABuildingPage);
