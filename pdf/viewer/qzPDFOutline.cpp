/*
 * Presents the engine's bookmark tree as a tree of wrappers that is built only as far as it is
 * walked. GetChild wraps the first child and GetNext the following sibling, so a parent's list
 * holds its children from the first one on, without gaps, each at its engine bookmark index.
 * Adding and deleting change the engine first and then the list at the same index, which keeps the
 * two in step. Destination and action wrappers are made on first request and dropped by Modify. A
 * parent owns its children's wrappers, while the links back to parent and document are plain
 * pointers.
 */
#include "qzPDFOutline.h"

#include "PDAction.h"
#include "PDBookmark.h"
#include "PDDocument.h"
#include "PDOutlineSearch.h"
#include "PDPage.h"
#include "qzCommon.h"
#include "qzCstPDFDoc.h"

#include <QString>

#include <algorithm>

namespace {

// The values are given by position, so their order here must match the members of
// TqzPDOutlineFlag.
TqzPDOutlineFlag FlagsOf(const TqzBookmarkAttribute& A) { return {A.Italic, A.Bold, A.Underline, A.StrikeOut}; }

// Scales the 0 to 255 channels to the 0 to 1 range of PDF colours: 255 becomes 1.0 and 51 becomes
// 0.2. RGB uses three components, so the fourth value stays 0.
TqzPDColorValue ColourOf(const TqzBookmarkAttribute& A) {
    TqzPDColorValue c;
    c.ColorSpace = TqzPDColorSpaceType::csDeviceRGB;
    c.Value = {A.OutlineColor.red() / 255.0, A.OutlineColor.green() / 255.0, A.OutlineColor.blue() / 255.0, 0};
    return c;
}

}  // namespace

TqzPDFOutline::TqzPDFOutline(TqzCustomPDFDocument* AParentDoc, TqzPDBookmark* ABookmark, TqzPDFOutline* AParent)
    : FPDBookmark(ABookmark), FParent(AParent), FParentDoc(AParentDoc) {}

TqzPDFOutline::~TqzPDFOutline() = default;

TqzOutlineList& TqzPDFOutline::Children() {
    if (!FBookmarkList) FBookmarkList = std::make_unique<TqzOutlineList>();
    return *FBookmarkList;
}

TqzPDFOutline* TqzPDFOutline::GetChild() {
    TqzOutlineList& list = Children();
    // Only an empty list is filled, and only with the first child; the later ones are wrapped by
    // GetNext. Passing this as the parent lets the child find this list again.
    if (list.Count() == 0 && FPDBookmark)
        if (TqzPDBookmark* first = FPDBookmark->GetFirstChild())
            list.Insert(0, std::make_unique<TqzPDFOutline>(FParentDoc, first, this));
    return list.Get(0);
}

TqzPDFOutline* TqzPDFOutline::GetLastChild() {
    if (!GetChild()) return nullptr;
    // Starts at the last child wrapped so far and lets GetNext wrap the rest. With five children
    // of which two are wrapped, the walk begins at the second and adds three wrappers.
    TqzPDFOutline* last = Children().Last();
    while (TqzPDFOutline* next = last->GetNext()) last = next;
    return last;
}

TqzPDFOutline* TqzPDFOutline::GetNext() {
    if (!FParent || !FPDBookmark) return nullptr;
    TqzOutlineList& list = FParent->Children();
    const int32_t index = GetBookmarkIndex();
    if (index + 1 < list.Count()) return list.Get(index + 1);
    // The new wrapper goes in right behind this one, so this one must itself stand in the list at
    // its engine index; otherwise the positions would no longer agree.
    if (list.Get(index) != this) return nullptr;
    TqzPDBookmark* next = FPDBookmark->GetNext();
    if (!next) return nullptr;
    list.Insert(index + 1, std::make_unique<TqzPDFOutline>(FParentDoc, next, FParent));
    return list.Get(index + 1);
}

TqzPDFOutline* TqzPDFOutline::GetPrev() {
    if (!FParent) return nullptr;
    const int32_t index = GetBookmarkIndex();
    // Nothing has to be wrapped here: siblings are wrapped from the first one on, so those before
    // this one are already in the list.
    return index > 0 ? FParent->Children().Get(index - 1) : nullptr;
}

std::u16string TqzPDFOutline::GetTitle() const { return FPDBookmark ? FPDBookmark->GetTitle() : std::u16string(); }
int32_t TqzPDFOutline::GetBookmarkIndex() const { return FPDBookmark ? FPDBookmark->GetBookmarkIndex() : 0; }
int32_t TqzPDFOutline::GetLevel() const { return FPDBookmark ? FPDBookmark->GetLevel() : 0; }
bool TqzPDFOutline::GetIsOpen() const { return FPDBookmark && FPDBookmark->GetIsOpen(); }

namespace {
// 0 stands for a destination without a page.
int32_t PageOf(TqzPDDestination& D) { return D.GetPage() ? D.GetPage()->GetPageNum() : 0; }
}  // namespace

TqzPDFDestination* TqzPDFOutline::GetDestination() {
    if (FDestinationMade || !FPDBookmark) return FDestination.get();
    // Set before the lookup, so that a bookmark found to have no destination is not searched
    // again; Modify clears it.
    FDestinationMade = true;
    if (TqzPDDestination* own = FPDBookmark->GetDestination()) {
        FDestination = std::make_unique<TqzPDFDestination>(PageOf(*own), TqzPDFDestinationType::dtXYZ);
        // Ties the wrapper to the bookmark's own engine destination. The wrapper made below from a
        // go-to action gets only the page number.
        FDestination->SetEngineDestination(own);
    } else if (TqzPDAction* action = FPDBookmark->GetAction();
               action && action->GetActionType() == TqzPDActionType::actionGoTo) {
        if (TqzPDDestination* target = action->GetDestination())
            FDestination = std::make_unique<TqzPDFDestination>(PageOf(*target), TqzPDFDestinationType::dtXYZ);
    }
    return FDestination.get();
}

// Follows the same order as GetDestination, the bookmark's own destination before that of a go-to
// action, but reads the engine afresh and leaves the cached wrapper alone.
int32_t TqzPDFOutline::DestinationPage() const {
    if (!FPDBookmark) return 0;
    // The engine finds the page by its object each time it is asked, so a
    // page deleted since is no page and a moved one has its new number.
    if (TqzPDDestination* own = FPDBookmark->GetDestination()) return PageOf(*own);
    if (TqzPDAction* action = FPDBookmark->GetAction(); action && action->GetActionType() == TqzPDActionType::actionGoTo)
        if (TqzPDDestination* target = action->GetDestination()) return PageOf(*target);
    return 0;
}

void TqzPDFOutline::PagesChanged() {
    // Only a wrapper already handed out can hold an old number; one made later reads the current
    // page by itself.
    if (FDestinationMade && FDestination) FDestination->SetPageNo(DestinationPage());
    if (!FBookmarkList) return;
    // Visits just the children wrapped so far, and so does not build the rest of the tree.
    for (int32_t i = 0; i < FBookmarkList->Count(); ++i)
        if (TqzPDFOutline* child = FBookmarkList->Get(i)) child->PagesChanged();
}

TqzPDFAction* TqzPDFOutline::GetAction() {
    if (FActionMade || !FPDBookmark) return FOutlineAction.get();
    FActionMade = true;
    TqzPDAction* action = FPDBookmark->GetAction();
    if (!action) return nullptr;
    // The action type picks the wrapper class. For a kind not listed the result stays nullptr, and
    // since FActionMade is set, later calls return that at once.
    switch (action->GetActionType()) {
    case TqzPDActionType::actionGoTo: FOutlineAction = std::make_unique<TqzPDFGoToAction>(action); break;
    case TqzPDActionType::actionGoToR: FOutlineAction = std::make_unique<TqzPDFGoToRAction>(action); break;
    case TqzPDActionType::actionLaunch: FOutlineAction = std::make_unique<TqzPDFLaunchAction>(action); break;
    case TqzPDActionType::actionURI: FOutlineAction = std::make_unique<TqzPDFURIAction>(action); break;
    case TqzPDActionType::actionJavaScript: FOutlineAction = std::make_unique<TqzPDFJavaScriptAction>(action); break;
    default: break;
    }
    return FOutlineAction.get();
}

bool TqzPDFOutline::PlaceDestination(TqzPDFDestination& ADestination) {
    TqzPDDocument* doc = FParentDoc ? FParentDoc->GetPDDoc() : nullptr;
    if (!doc) return false;
    // The component knows the page by number and the engine by object, so the number is turned
    // into the page before the destination is written to a bookmark.
    ADestination.GetEngineDestination()->SetPage(doc->GetPage(ADestination.GetPageNo()));
    return true;
}

TqzPDFOutline* TqzPDFOutline::Add(TWhere AWhere, std::u16string_view Title, TqzPDFDestination* ADestination,
                                  TqzPDFAction* Action, const TqzBookmarkAttribute& OutLineAttribute) {
    if (!FPDBookmark) return nullptr;
    // Done before the engine is touched: without a document the call ends here and no bookmark is
    // made.
    if (ADestination && !PlaceDestination(*ADestination)) return nullptr;
    // A go-to action is written from a readied copy: the caller may use it
    // again, for another bookmark or elsewhere.
    std::unique_ptr<TqzPDAction> readied = FParentDoc ? FParentDoc->ResolvedGoToCopy(Action) : nullptr;
    const std::string title = WideStrToUTF8(Title);
    const TqzPDOutlineFlag flags = FlagsOf(OutLineAttribute);
    TqzPDDestination* dest = ADestination ? ADestination->GetEngineDestination() : nullptr;
    // A readied go-to copy goes before the caller's own engine action. Either is used only if no
    // destination was given.
    TqzPDAction* action = readied ? readied.get() : Action ? Action->GetEngineAction() : nullptr;
    // Read before the insertion, because a bookmark added in front moves this one up by one.
    const int32_t index = GetBookmarkIndex();
    TqzPDBookmark* item = nullptr;
    switch (AWhere) {
    case wChild: item = dest ? FPDBookmark->AddNewChild(title, dest, flags) : FPDBookmark->AddNewChild(title, action, flags); break;
    case wNext: item = dest ? FPDBookmark->AddNewNext(title, dest, flags) : FPDBookmark->AddNewNext(title, action, flags); break;
    case wPrev: item = dest ? FPDBookmark->AddNewPrev(title, dest, flags) : FPDBookmark->AddNewPrev(title, action, flags); break;
    }
    if (!item) return nullptr;
    item->SetColor(ColourOf(OutLineAttribute));
    item->SetFlags(flags);
    // The new child is taken to be the last one. GetLastChild wraps any children still missing
    // before it, so the list stays without gaps.
    if (AWhere == wChild) return GetLastChild();
    if (!FParent) return nullptr;
    // With this bookmark at index 2, a next one goes in at 3, while a previous one takes 2 and
    // pushes this one to 3.
    const int32_t at = AWhere == wNext ? index + 1 : index;
    FParent->Children().Insert(at, std::make_unique<TqzPDFOutline>(FParentDoc, item, FParent));
    return FParent->Children().Get(at);
}

TqzPDFOutline* TqzPDFOutline::AddChild(std::u16string_view Title, TqzPDFDestination* ADestination,
                                       const TqzBookmarkAttribute& OutLineAttribute) {
    return Add(wChild, Title, ADestination, nullptr, OutLineAttribute);
}
TqzPDFOutline* TqzPDFOutline::AddChild(std::u16string_view Title, TqzPDFAction* Action,
                                       const TqzBookmarkAttribute& OutLineAttribute) {
    return Add(wChild, Title, nullptr, Action, OutLineAttribute);
}
TqzPDFOutline* TqzPDFOutline::AddNext(std::u16string_view Title, TqzPDFDestination* ADestination,
                                      const TqzBookmarkAttribute& OutLineAttribute) {
    return Add(wNext, Title, ADestination, nullptr, OutLineAttribute);
}
TqzPDFOutline* TqzPDFOutline::AddNext(std::u16string_view Title, TqzPDFAction* Action,
                                      const TqzBookmarkAttribute& OutLineAttribute) {
    return Add(wNext, Title, nullptr, Action, OutLineAttribute);
}
TqzPDFOutline* TqzPDFOutline::AddPrev(std::u16string_view Title, TqzPDFDestination* ADestination,
                                      const TqzBookmarkAttribute& OutLineAttribute) {
    return Add(wPrev, Title, ADestination, nullptr, OutLineAttribute);
}
TqzPDFOutline* TqzPDFOutline::AddPrev(std::u16string_view Title, TqzPDFAction* Action,
                                      const TqzBookmarkAttribute& OutLineAttribute) {
    return Add(wPrev, Title, nullptr, Action, OutLineAttribute);
}

void TqzPDFOutline::Apply(TqzPDBookmark& AItem, std::u16string_view Title, TqzPDFDestination* ADestination,
                          TqzPDFAction* Action, const TqzBookmarkAttribute& OutLineAttribute) {
    if (ADestination) {
        // Checked before the first setter, so a destination that cannot be placed leaves the
        // bookmark as it was. With neither a destination nor an action nothing is written, not
        // even the title.
        if (!PlaceDestination(*ADestination)) return;
        AItem.SetTitle(Title);
        AItem.SetColor(ColourOf(OutLineAttribute));
        AItem.SetDestination(*ADestination->GetEngineDestination());
        AItem.SetFlags(FlagsOf(OutLineAttribute));
    } else if (Action) {
        AItem.SetTitle(Title);
        AItem.SetFlags(FlagsOf(OutLineAttribute));
        AItem.SetColor(ColourOf(OutLineAttribute));
        std::unique_ptr<TqzPDAction> readied = FParentDoc ? FParentDoc->ResolvedGoToCopy(Action) : nullptr;
        // When there is no engine action, the title, flags and colour are changed but the bookmark
        // keeps its former target.
        if (TqzPDAction* engine = readied ? readied.get() : Action->GetEngineAction()) AItem.SetAction(*engine);
    }
}

void TqzPDFOutline::Modify(std::u16string_view Title, TqzPDFDestination* ADestination,
                           const TqzBookmarkAttribute& OutLineAttribute) {
    if (!FPDBookmark) return;
    // The wrappers of the old destination and action refer to what goes now.
    FDestination.reset(), FOutlineAction.reset();
    // Clearing both marks makes the next GetDestination and GetAction build their wrappers from
    // the bookmark's new content.
    FDestinationMade = FActionMade = false;
    Apply(*FPDBookmark, Title, ADestination, nullptr, OutLineAttribute);
}

void TqzPDFOutline::Modify(std::u16string_view Title, TqzPDFAction* Action,
                           const TqzBookmarkAttribute& OutLineAttribute) {
    if (!FPDBookmark) return;
    FDestination.reset(), FOutlineAction.reset();
    FDestinationMade = FActionMade = false;
    Apply(*FPDBookmark, Title, nullptr, Action, OutLineAttribute);
}

void TqzPDFOutline::ModifyNext(std::u16string_view Title, TqzPDFDestination* ADestination,
                               const TqzBookmarkAttribute& OutLineAttribute) {
    if (TqzPDFOutline* next = GetNext()) next->Modify(Title, ADestination, OutLineAttribute);
}
void TqzPDFOutline::ModifyNext(std::u16string_view Title, TqzPDFAction* Action,
                               const TqzBookmarkAttribute& OutLineAttribute) {
    if (TqzPDFOutline* next = GetNext()) next->Modify(Title, Action, OutLineAttribute);
}
void TqzPDFOutline::ModifyPrev(std::u16string_view Title, TqzPDFDestination* ADestination,
                               const TqzBookmarkAttribute& OutLineAttribute) {
    // Does nothing on the first sibling, where GetPrev gives nullptr.
    if (TqzPDFOutline* prev = GetPrev()) prev->Modify(Title, ADestination, OutLineAttribute);
}
void TqzPDFOutline::ModifyPrev(std::u16string_view Title, TqzPDFAction* Action,
                               const TqzBookmarkAttribute& OutLineAttribute) {
    if (TqzPDFOutline* prev = GetPrev()) prev->Modify(Title, Action, OutLineAttribute);
}

void TqzPDFOutline::DeleteChild() {
    if (!FPDBookmark) return;
    // Makes sure the first child has a wrapper, so that entry 0 exists when the engine has removed
    // its bookmark. Deleting that entry frees the child's wrapper and those below it, so pointers
    // to them must not be kept.
    GetChild();
    if (FPDBookmark->DeleteChild(0)) Children().Delete(0);
}

void TqzPDFOutline::DeleteNext() {
    if (!FPDBookmark || !FParent) return;
    const int32_t index = GetBookmarkIndex();
    // Called for its side effect: it wraps the following sibling, so that index + 1 is that
    // sibling's entry in the list.
    GetNext();
    if (FPDBookmark->DeleteNext()) FParent->Children().Delete(index + 1);
}

void TqzPDFOutline::DeletePrev() {
    if (!FPDBookmark || !FParent) return;
    // Taken before the deletion, which moves this bookmark down by one: at index 3 the entry to
    // drop is 2, though this one then has index 2 itself.
    const int32_t index = GetBookmarkIndex();
    if (FPDBookmark->DeletePrev()) FParent->Children().Delete(index - 1);
}

TqzPDFOutline* TqzPDFOutline::GetByTitle(std::string_view ATitle, TqzBookmarkTraversalType ATraversalType,
                                         TqzBookmarkTraversalDepth AMaxDepth) {
    // Reset first, so the mark always tells about the latest call, including one that ends early
    // because the traversal is not depth-first.
    FTitleFound = false;
    if (ATraversalType != TqzBookmarkTraversalType::bttDepthFirst || !FPDBookmark) return nullptr;
    // The search starts at this item and is given its level along with the depth limit as a plain
    // number; the title is read as UTF-8.
    TqzPDFOutline* found = SearchOutlineByTitle(
        this, QString::fromUtf8(ATitle.data(), static_cast<qsizetype>(ATitle.size())), static_cast<int>(AMaxDepth),
        GetLevel());
    FTitleFound = found != nullptr;
    return found;
}
