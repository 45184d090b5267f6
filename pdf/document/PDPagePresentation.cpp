// How a page presents itself beyond its content: actions run when it opens
// or closes, its thumbnail image, and the transition into it.

#include "PDPage.h"

#include "MemoryStream.h"
#include "PDAction.h"
#include "PDBaseDoc.h"
#include "PDDictionary.h"
#include "PDDocument.h"
#include "PDIndirectRef.h"
#include "PDInteger.h"
#include "PDName.h"
#include "PDNumberCheck.h"
#include "PDObjectAccess.h"
#include "PDReal.h"
#include "PDStream.h"

namespace {

// Shared by writing, removing and reading, so all three agree on the key. Any trigger other than
// atBeforePageOpen maps to "C".
std::string_view TriggerKey(TqzPageActionTrigger ATrigger) {
    return ATrigger == TqzPageActionTrigger::atBeforePageOpen ? "O" : "C";
}

}  // namespace

// Stores the action as a dictionary under the trigger's key in the page's /AA. The page has one
// slot per trigger, so a second open action takes the place of the first.
void TqzPDPage::AddAction(TqzPDAction& AAction, TqzPageActionTrigger ATriggerType) {
    TqzPDDictionary* dict = GetDict();
    if (!dict) return;
    TqzPDBaseObject* aa = dict->LookUp("AA");
    // An /AA that is missing or not a dictionary is replaced by an empty one. It is looked up
    // again because ownership has moved into the page dictionary.
    if (!aa || !aa->IsDict()) {
        dict->SetKeyValue("AA", std::make_unique<TqzPDDictionary>(GetDocument()->GetBaseDoc()));
        aa = dict->LookUp("AA");
    }
    static_cast<TqzPDDictionary*>(aa)->SetKeyValue(TriggerKey(ATriggerType), MakeActionDict(AAction));
    aa->SetIsChanged(true);
    dict->SetIsChanged(true);
    // The list GetActions built no longer matches /AA, so the next call rebuilds it. References
    // and pointers obtained from GetActions or GetAction before this must not be used afterwards.
    FActions.reset();
}

// Leaves /AA itself in place, even when its last entry goes. Without a usable /AA it returns
// early, so the page is not marked as changed.
void TqzPDPage::RemoveAction(TqzPageActionTrigger ATriggerType) {
    TqzPDDictionary* dict = GetDict();
    TqzPDBaseObject* aa = dict ? dict->LookUp("AA") : nullptr;
    if (!aa || !aa->IsDict()) return;
    static_cast<TqzPDDictionary*>(aa)->Remove(TriggerKey(ATriggerType));
    aa->SetIsChanged(true);
    dict->SetIsChanged(true);
    FActions.reset();
}

// Builds the list on first use and keeps it until AddAction or RemoveAction drops it; a change
// made to /AA by other means does not reset it. The open action comes before the close action, and
// an entry MakeAction yields nothing for is left out.
const std::vector<TqzPDPage::TqzPageAction>& TqzPDPage::GetActions() {
    if (FActions) return *FActions;
    // Set before the lookups, so a page without /AA caches an empty list and later calls return at
    // once.
    FActions.emplace();
    TqzPDDictionary* dict = GetDict();
    TqzPDDictionary* aa = dict ? AsPDDict(dict->LookUp("AA")) : nullptr;
    if (!aa) return *FActions;
    // /AA holds one action per trigger, not an action of its own.
    for (const TqzPageActionTrigger trigger : {TqzPageActionTrigger::atBeforePageOpen, TqzPageActionTrigger::atAfterPageClose})
        if (TqzPDBaseObject* action = aa->LookUp(TriggerKey(trigger)))
            if (auto made = TqzPDAction::MakeAction(GetDocument(), this, action))
                FActions->push_back({trigger, std::move(made)});
    return *FActions;
}

// Returns nullptr when the trigger has no action. The cached list keeps ownership, so the pointer
// lasts only as long as that list.
TqzPDAction* TqzPDPage::GetAction(TqzPageActionTrigger ATriggerType) {
    for (const TqzPageAction& a : GetActions())
        if (a.Trigger == ATriggerType) return a.Action.get();
    return nullptr;
}

// Expects unfiltered RGB samples, three bytes per pixel: a 100 by 50 thumbnail takes 100 * 50 * 3
// = 15000 bytes, which is also its /Length.
void TqzPDPage::AddThumbnail(std::span<const uint8_t> AImage, int32_t AImageWidth, int32_t AImageHeight) {
    TqzPDDictionary* page = GetDict();
    if (!page) return;
    TqzPDBaseDoc* base = GetDocument()->GetBaseDoc();
    auto dict = std::make_shared<TqzPDDictionary>(base);
    dict->Add("Length", std::make_unique<TqzPDInteger>(static_cast<int32_t>(AImage.size())));
    dict->Add("Type", std::make_unique<TqzPDName>("XObject"));
    dict->Add("Subtype", std::make_unique<TqzPDName>("Image"));
    // Sample counts: integers, as image dictionaries require.
    dict->Add("Width", std::make_unique<TqzPDInteger>(AImageWidth));
    dict->Add("Height", std::make_unique<TqzPDInteger>(AImageHeight));
    dict->Add("BitsPerComponent", std::make_unique<TqzPDInteger>(8));
    dict->Add("ColorSpace", std::make_unique<TqzPDName>("DeviceRGB"));
    const std::string_view bytes(reinterpret_cast<const char*>(AImage.data()), AImage.size());
    // Taken up front because both the stream and the /Thumb reference need it, and the stream is
    // moved away before the reference is made.
    const uint32_t number = GetDocument()->NewObjectNumber();
    auto stream = std::make_unique<TqzPDStream>(MakeMemoryStream(bytes), std::move(dict), number, 0);
    stream->SetParentDoc(base);
    stream->SetIsChanged(true);
    base->AddToCollection(std::move(stream));
    page->SetKeyValue("Thumb", std::make_unique<TqzPDIndirectRef>(number, 0));
    page->SetIsChanged(true);
}

// Builds the dictionary without attaching it to a page or document. teWipeTopToBottom with a
// duration of 1.5 gives /Type /Trans, /D 1.5, /S /Wipe and /Di 270.
std::unique_ptr<TqzPDDictionary> TqzPDPage::MakeTransitionDict(TqzPDTransitionEffect TransitionEffect, float Duration) {
    using E = TqzPDTransitionEffect;
    auto dict = std::make_unique<TqzPDDictionary>();
    auto name = [&](std::string_view k, std::string_view v) { dict->Add(k, std::make_unique<TqzPDName>(v)); };
    // Direction in degrees, counterclockwise from left to right: 0 runs rightwards, 90 upwards,
    // 270 downwards and 315 diagonally down to the right.
    auto dir = [&](int32_t v) { dict->Add("Di", std::make_unique<TqzPDInteger>(v)); };
    name("Type", "Trans");
    dict->Add("D", std::make_unique<TqzPDReal>(Duration));
    switch (TransitionEffect) {
    case E::teSplitHorizontalInward: name("S", "Split"), name("Dm", "H"), name("M", "I"); break;
    case E::teSplitHorizontalOutward: name("S", "Split"), name("Dm", "H"), name("M", "O"); break;
    case E::teSplitVerticalInward: name("S", "Split"), name("Dm", "V"), name("M", "I"); break;
    case E::teSplitVerticalOutward: name("S", "Split"), name("Dm", "V"), name("M", "O"); break;
    case E::teBlindsHorizontal: name("S", "Blinds"), name("Dm", "H"); break;
    case E::teBlindsVertical: name("S", "Blinds"), name("Dm", "V"); break;
    case E::teBoxInward: name("S", "Box"), name("M", "I"); break;
    case E::teBoxOutward: name("S", "Box"), name("M", "O"); break;
    case E::teWipeLeftToRight: name("S", "Wipe"), dir(0); break;
    case E::teWipeBottomToTop: name("S", "Wipe"), dir(90); break;
    case E::teWipeRightToLeft: name("S", "Wipe"), dir(180); break;
    case E::teWipeTopToBottom: name("S", "Wipe"), dir(270); break;
    case E::teDissolve: name("S", "Dissolve"); break;
    case E::teGlitterLeftToRight: name("S", "Glitter"), dir(0); break;
    case E::teGlitterTopToBottom: name("S", "Glitter"), dir(270); break;
    case E::teGlitterTopLeftToBottomRight: name("S", "Glitter"), dir(315); break;
    // Effects without a case of their own become a plain replacement of the page.
    default: name("S", "R"); break;
    }
    return dict;
}

void TqzPDPage::SetPageTransitionEffect(TqzPDTransitionEffect TransitionEffect, float Duration) {
    // Runs before the page is touched, so if it throws, the old transition stays whole.
    PDNumberCheck::Seconds(Duration, "a transition's duration");
    TqzPDDictionary* dict = GetDict();
    if (!dict) return;
    dict->SetKeyValue("Dur", std::make_unique<TqzPDReal>(Duration));
    auto trans = MakeTransitionDict(TransitionEffect, Duration);
    // MakeTransitionDict knows no document, so the parent is set here, before the move leaves
    // trans empty.
    trans->SetParentDoc(GetDocument()->GetBaseDoc());
    dict->SetKeyValue("Trans", std::move(trans));
    dict->SetIsChanged(true);
}
