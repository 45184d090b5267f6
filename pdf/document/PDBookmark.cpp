/*
 * Keeps a document outline in two forms at once: the dictionaries linked by /First, /Last, /Next,
 * /Prev and /Parent, and a tree of wrappers loaded from them on demand. Each parent's list holds
 * the loaded start of its chain of children, and an item's FIndex is its place there. Edits load
 * the neighbours first, then relink the dictionaries, then change the list, renumber it, and carry
 * the change of /Count upwards. All wrappers below one root share FLoaded, the set of dictionaries
 * already wrapped, which stops loops in the links.
 */
#include "PDBookmark.h"

#include "PDAction.h"
#include "PDBaseDoc.h"
#include "PDDestination.h"
#include "PDDocument.h"
#include "PDIndirectRef.h"
#include "PDNull.h"
#include "PDNumberCheck.h"
#include "PDObjectAccess.h"
#include "PDOutlineSearch.h"
#include "PDPage.h"
#include "PDReal.h"

namespace {

// Where AddNew puts the new item relative to the one it is called on: as its last child, right
// after it, or right before it.
enum { kChild, kNext, kPrev };

// Reads the dictionary afresh and gives 0 when /Count is missing or no integer, so callers can't
// tell a missing count from a written zero.
int32_t CountOf(TqzPDDictionary& ADict) {
    int32_t c = 0;
    return PDIntegerValue(ADict.LookUp("Count"), c) ? c : 0;
}

// A zero is stored as no entry at all, so an item that loses its last shown descendant ends
// without /Count.
void WriteCount(TqzPDDictionary& ADict, int32_t ACount) {
    if (ACount == 0) ADict.Remove("Count");
    else ADict.SetKeyValue("Count", std::make_unique<TqzPDInteger>(ACount));
    ADict.SetIsChanged(true);
}

// Stores a reference, never the dictionary itself, so neighbours can point at each other without
// either owning the other.
void Link(TqzPDDictionary& AFrom, std::string_view AKey, TqzPDDictionary& ATo) {
    AFrom.SetKeyValue(AKey, MakePDRef(ATo));
}

void Unset(TqzPDDictionary& ADict, std::string_view AKey) {
    ADict.Remove(AKey);
    ADict.SetIsChanged(true);
}


// Writes exactly three components, whatever else the colour value holds.
TqzPDObjectPtr ColorArray(const TqzPDColorValue& AColor) {
    auto array = std::make_unique<TqzPDArray>();
    for (int i = 0; i < 3; ++i) array->Add(std::make_unique<TqzPDReal>(AColor.Value[i]));
    return array;
}

// Numbers ADict as a new indirect object of the document and stores it.
TqzPDDictionary* AddIndirect(TqzPDDocument& ADoc, std::unique_ptr<TqzPDDictionary> ADict) {
    ADict->SetObjNumber(ADoc.NewObjectNumber());
    ADict->SetGenNumber(0);
    ADict->SetIsChanged(true);
    // ADict has been moved from here, so callers must go on with the pointer the collection
    // returns.
    return static_cast<TqzPDDictionary*>(ADoc.GetBaseDoc()->AddToCollection(std::move(ADict)));
}

}  // namespace

// ASCII titles stay readable as they are; anything else goes as UTF-16.
TqzPDObjectPtr OutlineTitleString(std::u16string_view ATitle) {
    std::string ascii;
    for (char16_t c : ATitle) {
        // One character from 0x80 up switches the whole title: "Ab" stays two bytes, while "Abé"
        // (é is 0xE9) goes entirely as UTF-16.
        if (c >= 0x80) return std::make_unique<TqzPDString>(ATitle);
        ascii.push_back(static_cast<char>(c));
    }
    return std::make_unique<TqzPDString>(std::move(ascii));
}

TqzPDBookmark::TqzPDBookmark() : FLoaded(std::make_shared<TLoaded>()) {}

// An item below another bookmark is one level deeper and joins its parent's FLoaded; with any
// other parent element it starts a set of its own. Registering the dictionary here is what makes
// LoadLinked refuse to wrap it a second time.
TqzPDBookmark::TqzPDBookmark(TqzPDDocument* AParentDoc, TqzPDBaseObject* ABaseObject, TqzPDElement* AParentElement) {
    FParentDoc = AParentDoc;
    FBaseObject = ABaseObject;
    FParentElement = AParentElement;
    if (auto* parent = dynamic_cast<TqzPDBookmark*>(AParentElement)) {
        FLevel = parent->FLevel + 1;
        FLoaded = parent->FLoaded;
    } else {
        FLoaded = std::make_shared<TLoaded>();
    }
    if (ABaseObject) FLoaded->insert(ABaseObject);
}

// Only wrappers go here, the loaded children first, each taking its own dictionary out of the
// shared set. The dictionaries themselves are not freed.
TqzPDBookmark::~TqzPDBookmark() {
    FBookmarkList.reset();
    // The dictionary may be linked in again (a moved item) once it is gone.
    if (FBaseObject) FLoaded->erase(FBaseObject);
}

TqzPDDocument* TqzPDBookmark::GetDocument() const { return dynamic_cast<TqzPDDocument*>(FParentDoc); }

TqzPDDictionary* TqzPDBookmark::GetDict() const { return AsPDDict(FBaseObject); }

// Made on first use; GetNext and GetPrev take a parent without a list as having no loaded items.
TqzBookmarkList& TqzPDBookmark::Children() {
    if (!FBookmarkList) FBookmarkList = std::make_unique<TqzBookmarkList>();
    return *FBookmarkList;
}

TqzPDBookmark* TqzPDBookmark::GetParent() {
    if (!FParent) FParent = dynamic_cast<TqzPDBookmark*>(FParentElement);
    return FParent;
}

// Wraps the item under AKey, or gives nullptr when there is none, when it would lie too deep, or
// when it is already wrapped. With /Next running A, B, A, the walk therefore ends at B instead of
// going round.
std::unique_ptr<TqzPDBookmark> TqzPDBookmark::LoadLinked(std::string_view AKey, TqzPDBookmark* AParent,
                                                         int32_t ALevel) {
    TqzPDDictionary* dict = GetDict();
    TqzPDDocument* doc = GetDocument();
    if (!dict || ALevel > kMaxOutlineDepth) return nullptr;
    // An item written directly in its neighbour or parent is numbered
    // first: relinking that entry would free it under the item made here,
    // and links to it need a number anyway.
    TqzPDDictionary* linked = doc ? PDIndirectDictEntry(*doc, *dict, AKey) : AsPDDict(dict->LookUp(AKey));
    if (!linked || FLoaded->contains(linked)) return nullptr;
    return std::make_unique<TqzPDBookmark>(GetDocument(), linked, AParent);
}

// Reads /First only while the list is empty; afterwards the list's first wrapper is the answer, so
// edits must keep the list and /First in step.
TqzPDBookmark* TqzPDBookmark::GetFirstChild() {
    TqzBookmarkList& list = Children();
    if (list.Count() > 0) return list.Get(0);
    auto item = LoadLinked("First", this, FLevel + 1);
    if (!item) return nullptr;
    list.Insert(0, std::move(item));
    return list.Get(0);
}

// Steps within the parent's list while it can, and otherwise loads one more item from /Next and
// appends it. This is how the list grows, one sibling at a time without gaps. The root has no
// parent and so no siblings.
TqzPDBookmark* TqzPDBookmark::GetNext() {
    TqzPDBookmark* parent = GetParent();
    if (!parent || !parent->FBookmarkList) return nullptr;
    TqzBookmarkList& list = *parent->FBookmarkList;
    if (FIndex + 1 < list.Count()) return list.Get(FIndex + 1);
    // A wrapper that is not at its own index in the list must not extend it, as the loaded item
    // would land in the wrong place.
    if (list.Get(FIndex) != this) return nullptr;
    auto item = LoadLinked("Next", parent, FLevel);
    if (!item) return nullptr;
    item->FIndex = FIndex + 1;
    list.Insert(FIndex + 1, std::move(item));
    return list.Get(FIndex + 1);
}

// Needs no loading: an item is only reached after those before it, so its predecessor is already
// in the list.
TqzPDBookmark* TqzPDBookmark::GetPrev() {
    TqzPDBookmark* parent = GetParent();
    if (!parent || !parent->FBookmarkList || FIndex <= 0) return nullptr;
    return parent->FBookmarkList->Get(FIndex - 1);
}

TqzPDBookmark* TqzPDBookmark::GetLastChild() {
    if (!GetFirstChild()) return nullptr;
    // Starts from the last loaded child and follows /Next to the end. All children are loaded
    // afterwards, so the last one's FIndex + 1 is the index for an append.
    TqzPDBookmark* last = Children().Last();
    while (TqzPDBookmark* next = last->GetNext()) last = next;
    return last;
}

TqzPDBookmark* TqzPDBookmark::GetChild(int32_t AIndex) {
    if (AIndex < 0 || !GetFirstChild()) return nullptr;
    TqzBookmarkList& list = Children();
    // Each GetNext adds one wrapper: with one child loaded, index 2 takes two rounds. A chain that
    // ends sooner gives nullptr.
    while (list.Count() <= AIndex)
        if (!list.Last()->GetNext()) return nullptr;
    return list.Get(AIndex);
}

int32_t TqzPDBookmark::GetCount() {
    if (TqzPDDictionary* dict = GetDict()) PDIntegerValue(dict->LookUp("Count"), FCount);
    return FCount;
}

// The sign alone decides, so a count of zero is reported as open too.
bool TqzPDBookmark::GetIsOpen() { return GetCount() >= 0; }

void TqzPDBookmark::SetIsOpen(bool Value) {
    TqzPDDictionary* dict = GetDict();
    // The root shows its items always: its count is never negative.
    if (!dict || !GetParent()) return;
    const int32_t count = CountOf(*dict);
    if (count == 0) {
        // No /Count: none of the children is shown, and the items above
        // count none of them. Written as the children an open item shows.
        int32_t shown = 0;
        // Each child brings itself and what it shows: a leaf and an open child with /Count 2 give
        // 1 + 3 = 4. Walking the children also loads them all.
        for (TqzPDBookmark* child = GetFirstChild(); child; child = child->GetNext()) shown += child->Weight();
        if (shown == 0) return;
        WriteCount(*dict, Value ? shown : -shown);
        FCount = Value ? shown : -shown;
        // Closing needs no such step, as the items above never counted these children.
        if (Value) GetParent()->AdjustCount(shown);
        return;
    }
    // The sign already says what is asked for; going on would flip it the wrong way.
    if ((count > 0) == Value) return;
    // Flipping the sign keeps the number for reopening, and -count is also the change for the
    // items above: closing 5 writes -5 and passes on -5, opening -5 writes 5 and passes on 5.
    WriteCount(*dict, -count);
    FCount = -count;
    // Opening shows the descendants in every open item above; closing hides them.
    if (TqzPDBookmark* parent = GetParent()) parent->AdjustCount(-count);
}

// Adds ADelta to this item and to each one above it, up to the root or the first closed item. With
// ADelta 2, an open count of 3 becomes 5 and the walk goes on, while a closed -3 becomes -5 and
// ends it.
void TqzPDBookmark::AdjustCount(int32_t ADelta) {
    for (TqzPDBookmark* item = this; item && ADelta != 0; item = item->GetParent()) {
        TqzPDDictionary* dict = item->GetDict();
        if (!dict) return;
        const int32_t count = CountOf(*dict);
        // The root is always open; a closed item grows its hidden count and
        // its parents see no change.
        if (item->GetParent() && count < 0) {
            WriteCount(*dict, count - ADelta);
            return;
        }
        WriteCount(*dict, count + ADelta);
    }
}

// The lines this item takes up in an open parent: itself plus its shown descendants. /Count 2
// gives 3; a closed item with -2, or a leaf, gives 1. Adding and deleting pass this to
// AdjustCount.
int32_t TqzPDBookmark::Weight() {
    TqzPDDictionary* dict = GetDict();
    const int32_t count = dict ? CountOf(*dict) : 0;
    return 1 + (count > 0 ? count : 0);
}

const std::u16string& TqzPDBookmark::GetTitle() {
    // Plain strings are turned into hex text first, so both spellings go through one decoder. Only
    // a title that is not empty is kept; an empty one is read again at each call.
    if (FTitle.empty())
        if (TqzPDDictionary* dict = GetDict())
            if (TqzPDString* s = AsPDString(dict->LookUp("Title")))
                FTitle = HexUTF16ToWideStr(s->IsHexString() ? s->GetString() : StrToHexText(s->GetString()));
    return FTitle;
}

void TqzPDBookmark::SetTitle(std::u16string_view Value) {
    if (TqzPDDictionary* dict = GetDict()) dict->SetKeyValue("Title", OutlineTitleString(Value));
    FTitle = Value;
}

// Bit 1 is italic and bit 2 bold, so /F 3 sets both. Without a dictionary the last flags set are
// returned.
TqzPDOutlineFlag TqzPDBookmark::GetFlags() {
    if (TqzPDDictionary* dict = GetDict()) {
        int32_t f = 0;
        PDIntegerValue(dict->LookUp("F"), f);
        FOutlineFlags.Italic = (f & 1) != 0;
        FOutlineFlags.Bold = (f & 2) != 0;
    }
    return FOutlineFlags;
}

void TqzPDBookmark::SetFlags(const TqzPDOutlineFlag& Value) {
    if (TqzPDDictionary* dict = GetDict())
        dict->SetKeyValue("F", std::make_unique<TqzPDInteger>((Value.Italic ? 1 : 0) + (Value.Bold ? 2 : 0)));
    FOutlineFlags = Value;
}

// Returns whether /C was an array; when it was not, Color still receives the colour kept in
// FColor.
bool TqzPDBookmark::GetColor(TqzPDColorValue& Color) {
    bool found = false;
    if (TqzPDDictionary* dict = GetDict())
        if (TqzPDArray* c = AsPDArray(dict->LookUp("C"))) {
            for (int32_t i = 0; i < std::min<int32_t>(c->GetLength(), 4); ++i)
                FColor.Value[static_cast<size_t>(i)] = PDNumberOr(c->Get(i), 0);
            FColor.ColorSpace = TqzPDColorSpaceType::csDeviceRGB;
            found = true;
        }
    Color = FColor;
    return found;
}

void TqzPDBookmark::SetColor(const TqzPDColorValue& AColor) {
    // The checked copy is used for both the dictionary and FColor, so the two hold the same
    // numbers.
    const TqzPDColorValue Color = PDNumberCheck::Color(AColor, "a bookmark's colour");
    if (TqzPDDictionary* dict = GetDict()) dict->SetKeyValue("C", ColorArray(Color));
    FColor = Color;
}

TqzPDAction* TqzPDBookmark::GetAction() {
    if (!FActionRead) {
        // Set before reading, so an item without a usable /A is not parsed again at each call.
        FActionRead = true;
        if (TqzPDDictionary* dict = GetDict()) {
            FAction = TqzPDAction::MakeAction(GetDocument(), this, dict->LookUp("A"));
            if (FAction) FAction->SetOwnerEntry(dict, "A");
        }
    }
    return FAction.get();
}

TqzPDDestination* TqzPDBookmark::GetDestination() {
    if (FDestinationRead) return FDestination.get();
    FDestinationRead = true;
    TqzPDDictionary* dict = GetDict();
    TqzPDBaseObject* dest = dict ? dict->LookUp("Dest") : nullptr;
    if (!dest) return nullptr;
    TqzPDArray* array = AsPDArray(dest);
    // Anything but an array is first tried as a named destination in the document.
    if (!array) array = ResolveNamedDestination(GetDocument(), dest);
    if (array) {
        FDestination = std::make_unique<TqzPDDestination>(GetDocument(), array, this);
    } else if (dest->IsName() || dest->IsString()) {
        FDestination = std::make_unique<TqzPDDestination>();
        FDestination->SetFromFitName(dest->IsName() ? static_cast<TqzPDName*>(dest)->GetValue() : std::string());
    }
    return FDestination.get();
}

// Takes the action over and keeps it as the one GetAction returns, without reading it back.
void TqzPDBookmark::SetAction(std::unique_ptr<TqzPDAction> AAction) {
    WriteAction(AAction.get());
    FAction = std::move(AAction);
    FActionRead = true;
}

void TqzPDBookmark::SetAction(TqzPDAction& AAction) {
    WriteAction(&AAction);
    // AAction may be the very object in FAction, so that is dropped only after the write. With the
    // flag cleared, the next GetAction reads the stored entry.
    FAction.reset();
    FActionRead = false;
}

// An item leads to an action or a destination, not both, so /Dest goes along with /A. A null
// AAction leaves the item with neither.
void TqzPDBookmark::WriteAction(TqzPDAction* AAction) {
    TqzPDDictionary* dict = GetDict();
    TqzPDDocument* doc = GetDocument();
    if (!dict) return;
    // Built before /A goes: AAction may be the one read from it.
    std::unique_ptr<TqzPDDictionary> built;
    if (AAction && doc && doc->GetBaseDoc()) built = MakeActionDict(*AAction, TqzActionDictCopy::Outline, doc, nullptr);
    dict->Remove("A");
    dict->Remove("Dest");
    dict->SetIsChanged(true);
    FDestination.reset();
    // Marked as read with nothing kept: /Dest is gone, so GetDestination has nothing to look up.
    FDestinationRead = true;
    if (!built) return;
    TqzPDDictionary* stored = AddIndirect(*doc, std::move(built));
    dict->SetKeyValue("A", MakePDRef(*stored));
}

void TqzPDBookmark::SetDestination(std::unique_ptr<TqzPDDestination> ADestination) {
    WriteDestination(ADestination.get());
    FDestination = std::move(ADestination);
    FDestinationRead = true;
}

void TqzPDBookmark::SetDestination(TqzPDDestination& ADestination) {
    WriteDestination(&ADestination);
    // Nothing of the caller's object is kept; the next GetDestination builds one from the /Dest
    // just written.
    FDestination.reset();
    FDestinationRead = false;
}

void TqzPDBookmark::WriteDestination(TqzPDDestination* ADestination) {
    TqzPDDictionary* dict = GetDict();
    if (!dict || !ADestination) return;
    TqzPDPage* page = ADestination->GetPageIn(GetDocument());
    TqzPDObjectPtr pageRef;
    // Without a page in this document the array still gets its first element, a null in place of
    // the page reference.
    if (page) pageRef = MakePDRef(*page->GetDict());
    else pageRef = std::make_unique<TqzPDNull>();
    dict->Remove("A");
    FAction.reset();
    FActionRead = true;
    dict->SetKeyValue("Dest", TqzPDDestination::MakeArray(ADestination->GetDisplayOptions(), std::move(pageRef),
                                                          ADestination->GetRect()));
}

void TqzPDBookmark::RemoveAction() {
    TqzPDDictionary* dict = GetDict();
    if (!dict || !dict->LookupRefObj("A")) return;
    // Asked before the removal, since afterwards there is no entry to test.
    const bool isDict = AsPDDict(dict->LookUp("A")) != nullptr;
    Unset(*dict, "A");
    // Thrown after /A is taken out, so a caller that catches it finds the entry already gone.
    if (!isDict) throw ExBadAction();
}

bool TqzPDBookmark::IsSame(TqzPDBookmark* ABookmark) const {
    if (!ABookmark || !FBaseObject || !ABookmark->FBaseObject) return false;
    // Compares object and generation numbers, so two separate wrappers of the same item count as
    // the same.
    return FBaseObject->GetObjNumber() == ABookmark->FBaseObject->GetObjNumber() &&
           FBaseObject->GetGenNumber() == ABookmark->FBaseObject->GetGenNumber();
}

// Blanks only this item's own sibling links, where present. The neighbours, the parent's /First
// and /Last, and the counts stay as they are.
void TqzPDBookmark::UnLink() {
    if (TqzPDDictionary* dict = GetDict())
        for (std::string_view key : {"Next", "Prev"})
            if (dict->LookupRefObj(key)) dict->SetKeyValue(key, std::make_unique<TqzPDNull>());
}

// Restores FIndex as the place in the list after an insertion or deletion at AFrom; GetNext and
// GetPrev rely on it. Items before AFrom have not moved.
void TqzPDBookmark::Reindex(int32_t AFrom) {
    if (!FBookmarkList) return;
    for (int32_t i = std::max(AFrom, 0); i < FBookmarkList->Count(); ++i) FBookmarkList->Get(i)->FIndex = i;
}

TqzPDBookmark* TqzPDBookmark::AddNew(int AWhere, std::string_view Title, TqzPDDestination* ADestination,
                                     TqzPDAction* Action, const TqzPDOutlineFlag& AOutlineFlag) {
    TqzPDDictionary* dict = GetDict();
    TqzPDDocument* doc = GetDocument();
    // A sibling goes into this item's parent, so the root, which has none, gets nullptr for kNext
    // and kPrev.
    TqzPDBookmark* parent = AWhere == kChild ? this : GetParent();
    if (!dict || !doc || !doc->GetBaseDoc() || !parent || !parent->GetDict()) return nullptr;
    // Only a child can go too deep; a sibling lies at the level this item already has.
    if (AWhere == kChild && FLevel + 1 > kMaxOutlineDepth) return nullptr;
    // What can be refused (the destination's numbers, also once turned
    // into page space, and the action) is made before the item is linked
    // in: a refusal leaves the outline as it was.
    TqzPDObjectPtr dest;
    std::unique_ptr<TqzPDDictionary> action;
    // A destination with display option None counts as no destination. One whose page is not found
    // in the document still lets the item be made, without /Dest.
    if (ADestination && ADestination->GetDisplayOptions() != TqzPageDisplayOptions::None) {
        PDNumberCheck::Rect(ADestination->GetRect(), "a destination's position");
        if (TqzPDPage* page = ADestination->GetPageIn(doc))
            dest = TqzPDDestination::MakeArray(
                ADestination->GetDisplayOptions(), MakePDRef(*page->GetDict()),
                TqzPDDestination::FromTopOfPage(ADestination->GetRect(), page->GetPageHeight()));
    } else if (Action) {
        action = MakeActionDict(*Action, TqzActionDictCopy::Outline, doc, nullptr);
    }
    TqzPDDictionary& parentDict = *parent->GetDict();

    auto fresh = std::make_unique<TqzPDDictionary>(doc->GetBaseDoc());
    fresh->Add("Parent", MakePDRef(parentDict));
    fresh->Add("Title", OutlineTitleString(UTF8ToWideStr(Title)));
    // Stored and numbered before any linking, since the links to it are references and need its
    // number.
    TqzPDDictionary& item = *AddIndirect(*doc, std::move(fresh));

    int32_t index = 0;
    if (AWhere == kChild) {
        // Loads the whole chain before it is changed, so the item goes behind the true last child
        // and not just the last loaded one.
        if (TqzPDBookmark* last = GetLastChild()) {
            Link(item, "Prev", *last->GetDict());
            Link(*last->GetDict(), "Next", item);
            index = last->FIndex + 1;
        } else {
            // The first child is both /First and /Last; the latter is written below for either
            // case.
            Link(*dict, "First", item);
        }
        Link(*dict, "Last", item);
    } else if (AWhere == kNext) {
        // Must come before this item's /Next is overwritten: the old neighbour may not be loaded
        // yet, and /Next is the way to it.
        if (TqzPDBookmark* next = GetNext()) {
            Link(*next->GetDict(), "Prev", item);
            Link(item, "Next", *next->GetDict());
        } else {
            Link(parentDict, "Last", item);
        }
        Link(item, "Prev", *dict);
        Link(*dict, "Next", item);
        index = FIndex + 1;
    } else {
        if (TqzPDBookmark* prev = GetPrev()) {
            Link(*prev->GetDict(), "Next", item);
            Link(item, "Prev", *prev->GetDict());
        } else {
            Link(parentDict, "First", item);
        }
        Link(item, "Next", *dict);
        Link(*dict, "Prev", item);
        // The new item takes this item's index; Reindex below moves this one and those after it up
        // by one.
        index = FIndex;
    }
    item.Add("C", ColorArray(FColor));
    item.Add("F", std::make_unique<TqzPDInteger>((AOutlineFlag.Bold ? 2 : 0) + (AOutlineFlag.Italic ? 1 : 0)));
    if (dest) item.Add("Dest", std::move(dest));
    else if (action) item.Add("A", MakePDRef(*AddIndirect(*doc, std::move(action))));

    // The wrapper comes last, once the dictionaries agree. The list owns it, so the returned
    // pointer lives only until the item is deleted or its parent's wrapper goes.
    auto wrapper = std::make_unique<TqzPDBookmark>(doc, &item, parent);
    wrapper->FIndex = index;
    TqzPDBookmark* result = wrapper.get();
    parent->Children().Insert(index, std::move(wrapper));
    parent->Reindex(index);
    // A new item has no children, so it adds exactly one line.
    parent->AdjustCount(1);
    return result;
}

TqzPDBookmark* TqzPDBookmark::AddNewChild(std::string_view Title, TqzPDDestination* ADestination,
                                          const TqzPDOutlineFlag& AOutlineFlag) {
    return AddNew(kChild, Title, ADestination, nullptr, AOutlineFlag);
}
TqzPDBookmark* TqzPDBookmark::AddNewChild(std::string_view Title, TqzPDAction* Action,
                                          const TqzPDOutlineFlag& AOutlineFlag) {
    return AddNew(kChild, Title, nullptr, Action, AOutlineFlag);
}
TqzPDBookmark* TqzPDBookmark::AddNewNext(std::string_view Title, TqzPDDestination* ADestination,
                                         const TqzPDOutlineFlag& AOutlineFlag) {
    return AddNew(kNext, Title, ADestination, nullptr, AOutlineFlag);
}
TqzPDBookmark* TqzPDBookmark::AddNewNext(std::string_view Title, TqzPDAction* Action,
                                         const TqzPDOutlineFlag& AOutlineFlag) {
    return AddNew(kNext, Title, nullptr, Action, AOutlineFlag);
}
TqzPDBookmark* TqzPDBookmark::AddNewPrev(std::string_view Title, TqzPDDestination* ADestination,
                                         const TqzPDOutlineFlag& AOutlineFlag) {
    return AddNew(kPrev, Title, ADestination, nullptr, AOutlineFlag);
}
TqzPDBookmark* TqzPDBookmark::AddNewPrev(std::string_view Title, TqzPDAction* Action,
                                         const TqzPDOutlineFlag& AOutlineFlag) {
    return AddNew(kPrev, Title, nullptr, Action, AOutlineFlag);
}

// Appends NewChild's dictionary under this item with a fresh wrapper; the caller's wrapper is
// neither kept nor freed. A refusal returns silently and changes nothing.
void TqzPDBookmark::AddChild(TqzPDBookmark* NewChild) {
    // An item still linked in this outline is deleted from its place first.
    if (!NewChild || !GetDict() || !NewChild->GetDict() || FLoaded->contains(NewChild->GetDict())) return;
    if (FLevel + 1 > kMaxOutlineDepth) return;
    TqzPDDictionary& dict = *GetDict();
    TqzPDDictionary& child = *NewChild->GetDict();
    // Read before the links change, for the walk along /Next must end at the old last child.
    TqzPDBookmark* last = GetLastChild();
    if (last) {
        Link(*last->GetDict(), "Next", child);
        Link(child, "Prev", *last->GetDict());
    } else {
        Link(dict, "First", child);
        Unset(child, "Prev");
    }
    // Links left from where the item was before would lead out of this list.
    Unset(child, "Next");
    Link(dict, "Last", child);
    Link(child, "Parent", dict);
    const int32_t index = last ? last->FIndex + 1 : 0;
    auto wrapper = std::make_unique<TqzPDBookmark>(GetDocument(), &child, this);
    wrapper->FIndex = index;
    Children().Insert(index, std::move(wrapper));
    // An open item brings its shown descendants: /Count 2 adds 3 here and in the open items above,
    // a closed one adds 1.
    AdjustCount(NewChild->Weight());
}

void TqzPDBookmark::AddNext(TqzPDBookmark* NewNext) {
    TqzPDBookmark* parent = GetParent();
    if (!NewNext || !GetDict() || !parent || !parent->GetDict() || !NewNext->GetDict()) return;
    // A dictionary already wrapped in this outline would end up in two places of the chain.
    if (FLoaded->contains(NewNext->GetDict())) return;
    TqzPDDictionary& dict = *GetDict();
    TqzPDDictionary& item = *NewNext->GetDict();
    // Loads the old neighbour before /Next is replaced. With none, the new item ends the chain, so
    // a stale /Next is cleared and the parent's /Last moves to it.
    if (TqzPDBookmark* next = GetNext()) {
        Link(*next->GetDict(), "Prev", item);
        Link(item, "Next", *next->GetDict());
    } else {
        Unset(item, "Next");
        Link(*parent->GetDict(), "Last", item);
    }
    Link(dict, "Next", item);
    Link(item, "Prev", dict);
    Link(item, "Parent", *parent->GetDict());
    auto wrapper = std::make_unique<TqzPDBookmark>(GetDocument(), &item, parent);
    parent->Children().Insert(FIndex + 1, std::move(wrapper));
    // Also gives the new wrapper its index, which was not set when it was made.
    parent->Reindex(FIndex + 1);
    parent->AdjustCount(NewNext->Weight());
}

void TqzPDBookmark::AddPrev(TqzPDBookmark* NewPrev) {
    TqzPDBookmark* parent = GetParent();
    if (!NewPrev || !GetDict() || !parent || !parent->GetDict() || !NewPrev->GetDict()) return;
    if (FLoaded->contains(NewPrev->GetDict())) return;
    TqzPDDictionary& dict = *GetDict();
    TqzPDDictionary& item = *NewPrev->GetDict();
    if (TqzPDBookmark* prev = GetPrev()) {
        Link(*prev->GetDict(), "Next", item);
        Link(item, "Prev", *prev->GetDict());
    } else {
        // The new item becomes the first: its stale /Prev is cleared and the parent's /First moves
        // to it.
        Unset(item, "Prev");
        Link(*parent->GetDict(), "First", item);
    }
    Link(dict, "Prev", item);
    Link(item, "Next", dict);
    Link(item, "Parent", *parent->GetDict());
    const int32_t index = FIndex;
    auto wrapper = std::make_unique<TqzPDBookmark>(GetDocument(), &item, parent);
    // Called on the item at index 2, the new one goes in at 2 and this one ends at 3 after
    // Reindex.
    parent->Children().Insert(index, std::move(wrapper));
    parent->Reindex(index);
    parent->AdjustCount(NewPrev->Weight());
}

bool TqzPDBookmark::DeleteChild(int32_t AIndex) {
    TqzPDBookmark* child = GetChild(AIndex);
    if (!child || !GetDict()) return false;
    TqzPDDictionary& dict = *GetDict();
    // Fetched while the child is still in the list, since its /Next is what leads there. The
    // weight is also taken now, as Delete below frees the wrapper.
    TqzPDBookmark* next = child->GetNext();
    const int32_t weight = child->Weight();
    if (AIndex == 0) {
        if (next) {
            Link(dict, "First", *next->GetDict());
            // If the item that moves to the front is the only one left, it must be /Last as well
            // as /First.
            if (!next->GetNext()) Link(dict, "Last", *next->GetDict());
            Unset(*next->GetDict(), "Prev");
        } else {
            Unset(dict, "First");
            Unset(dict, "Last");
        }
    } else {
        TqzPDBookmark* prev = child->GetPrev();
        if (next) {
            // Both neighbours are joined past the removed item; a link left on one side would
            // still lead to it.
            Link(*next->GetDict(), "Prev", *prev->GetDict());
            Link(*prev->GetDict(), "Next", *next->GetDict());
        } else {
            Unset(*prev->GetDict(), "Next");
            Link(dict, "Last", *prev->GetDict());
        }
    }
    // After this child is no longer valid. The next sibling slides into AIndex, so renumbering
    // starts there.
    Children().Delete(AIndex);
    Reindex(AIndex);
    // Takes off what the item had added: an open one with /Count 2 removes 3 from this item's
    // count.
    AdjustCount(-weight);
    return true;
}

bool TqzPDBookmark::DeleteNext() {
    TqzPDBookmark* next = GetNext();
    TqzPDBookmark* parent = GetParent();
    if (!next || !parent || !GetDict()) return false;
    TqzPDDictionary& dict = *GetDict();
    const int32_t weight = next->Weight();
    // The item after the next one is loaded through the one being deleted, so it is fetched first.
    // When there is none, this item becomes the parent's last.
    if (TqzPDBookmark* after = next->GetNext()) {
        Link(*after->GetDict(), "Prev", dict);
        Link(dict, "Next", *after->GetDict());
    } else {
        Unset(dict, "Next");
        Link(*parent->GetDict(), "Last", dict);
    }
    const int32_t index = next->FIndex;
    parent->Children().Delete(index);
    // The items behind moved down one place; this item lies before them and keeps its index.
    parent->Reindex(index);
    parent->AdjustCount(-weight);
    return true;
}

bool TqzPDBookmark::DeletePrev() {
    TqzPDBookmark* prev = GetPrev();
    TqzPDBookmark* parent = GetParent();
    if (!prev || !parent || !GetDict()) return false;
    TqzPDDictionary& dict = *GetDict();
    const int32_t weight = prev->Weight();
    // Joins this item to the one before the deleted one; with none there, this item becomes the
    // parent's first.
    if (TqzPDBookmark* before = prev->GetPrev()) {
        Link(*before->GetDict(), "Next", dict);
        Link(dict, "Prev", *before->GetDict());
    } else {
        Unset(dict, "Prev");
        Link(*parent->GetDict(), "First", dict);
    }
    const int32_t index = prev->FIndex;
    parent->Children().Delete(index);
    // This item itself moves down here: from index 2, with the one at 1 deleted, it becomes 1.
    parent->Reindex(index);
    parent->AdjustCount(-weight);
    return true;
}

TqzPDBookmark* TqzPDBookmark::GetByTitle(std::string_view Name, TqzOutlineTaversalType TraversalType,
                                         TqzOutlineTraversalDepth MaxDepth) {
    FTitleFound = false;
    // Only depth-first search is done; another order gives nullptr with FTitleFound false.
    if (TraversalType != TqzOutlineTaversalType::ottDepthFirst) return nullptr;
    // FLevel tells the search how deep this item lies, and FTitleFound keeps whether the latest
    // call found anything.
    TqzPDBookmark* found = SearchOutlineByTitle(this, QString::fromUtf8(Name.data(), static_cast<qsizetype>(Name.size())),
                                                static_cast<int>(MaxDepth), FLevel);
    FTitleFound = found != nullptr;
    return found;
}
