/*
 * Reads and edits the entries of the document's root dictionary. Root() gives that dictionary or
 * nullptr, and the methods test it before they touch an entry. Wrappers such as the page tree, the
 * outline root and the viewer preferences are built on first request and kept, so later requests
 * return the same object. New outline items and metadata are built with a fresh object number,
 * handed to the base document's collection, and then linked from the root by an indirect reference
 * to that number. Bookmark creation runs through NewBookmark, NewOutlineRoot and GetBookmarkRoot
 * in that order.
 */
#include "PDCatalog.h"

#include "MemoryStream.h"
#include "PDAction.h"
#include "PDArray.h"
#include "PDBaseDoc.h"
#include "PDBookmark.h"
#include "PDJavaScriptAction.h"
#include "PDDictionary.h"
#include "qzCommon.h"
#include "PDObjectAccess.h"
#include "PDNull.h"
#include "PDDestination.h"
#include "PDDocument.h"
#include "PDIndirectRef.h"
#include "PDInteger.h"
#include "PDName.h"
#include "PDNamedDestinations.h"
#include "PDNumber.h"
#include "PDPage.h"
#include "PDPageTree.h"
#include "PDStream.h"
#include "PDString.h"
#include "PDViewerPref.h"

#include <array>
#include <string_view>

namespace {

// Metadata and XFA packets larger than this are not read.
constexpr int64_t kMaxPacket = 64 << 20;

// The index is the numeric value of TqzPDLayoutMode, so the order must follow the enum: reading
// /OneColumn matches index 2 and yields the enumerator with value 2. Slot 0 stands for no layout.
constexpr std::array<std::string_view, 7> kLayoutNames = {"",           "SinglePage",  "OneColumn",   "TwoColumnLeft",
                                                          "TwoColumnRight", "TwoPageLeft", "TwoPageRight"};
// Indexed by the value of TqzPDPageMode in the same way; a reordered entry would change both what
// is read and what is written.
constexpr std::array<std::string_view, 7> kModeNames = {"",           "UseNone", "UseThumbs",     "UseOutlines",
                                                        "FullScreen", "UseOC",   "UseAttachments"};

// The document's /AA keys, in the order of TqzDocActionTrigger (open has none).
constexpr std::array<std::string_view, 5> kDocTriggerKeys = {"WC", "WS", "DS", "WP", "DP"};

// Turns a name into the enumerator whose value is its place in ANames. A missing object, another
// object type or an unknown name gives the zero enumerator.
template <class E, size_t N>
E FromName(TqzPDBaseObject* AName, const std::array<std::string_view, N>& ANames) {
    if (!AName || !AName->IsName()) return E{};
    const std::string v = static_cast<TqzPDName*>(AName)->GetValue();
    for (size_t i = 1; i < N; ++i)
        if (ANames[i] == v) return static_cast<E>(i);
    return E{};
}

// The decoded data of a stream, or nothing when it is larger than the cap
// or cannot be read.
std::string StreamBytes(TqzPDBaseObject* AObject) {
    if (!AObject || !AObject->IsStream()) return {};
    auto* s = static_cast<TqzPDStream*>(AObject);
    std::string out;
    try {
        // The same stream can come here more than once, since GetXFAPackets reads its packets anew
        // at each call, so reading must not depend on where an earlier read stopped.
        s->Reset();
        std::string chunk(65536, '\0');
        uint32_t got = 0;
        while ((got = s->Read(std::span<uint8_t>(reinterpret_cast<uint8_t*>(chunk.data()), chunk.size()))) > 0) {
            out.append(chunk.data(), got);
            // Too much data gives an empty result, not a cut one. The cap is 67,108,864 bytes, or
            // 1024 full chunks: exactly that many pass, one byte more drops everything. The test
            // follows the append, so out can exceed the cap by up to one chunk.
            if (static_cast<int64_t>(out.size()) > kMaxPacket) return {};
        }
    } catch (const std::exception&) {
        // A failure midway also discards the chunks already read, so callers cannot tell it from
        // an empty stream.
        return {};
    }
    return out;
}

}  // namespace

TqzPDCatalog::TqzPDCatalog(TqzPDDocument* AParentDoc, TqzPDElement* AParentElement, TqzPDBaseObject* ABaseObject)
    : FDoc(AParentDoc) {
    FParentDoc = AParentDoc;
    FParentElement = AParentElement;
    FBaseObject = ABaseObject;
}

// Defined here because the header only forward-declares the types held by the unique_ptr members,
// and deleting them needs the full types included above. The form-field list and the XML form have
// deleters of their own, as their types are not complete here.
TqzPDCatalog::~TqzPDCatalog() = default;

TqzPDNamedDestinations& TqzPDCatalog::NamedDestinations() {
    if (!FNamedDestinations) FNamedDestinations = std::make_unique<TqzPDNamedDestinations>();
    return *FNamedDestinations;
}

// Can change the document although it reads like a getter: an /Outlines that is missing or not a
// dictionary is replaced by a new one. Without a root or a base document the bookmark is built
// over nullptr instead.
TqzPDBookmark* TqzPDCatalog::GetBookmarkRoot() {
    if (FBookmarkRoot) return FBookmarkRoot.get();
    TqzPDDictionary* root = Root();
    // Numbered when written directly in the catalog, as every outline item
    // is: new items name it as their /Parent.
    TqzPDBaseObject* outlines = root ? PDIndirectDictEntry(*FDoc, *root, "Outlines") : nullptr;
    if (root && !outlines) outlines = root->LookUp("Outlines");
    if (root && !(outlines && outlines->IsDict()) && FDoc->GetBaseDoc()) {
        auto dict = std::make_unique<TqzPDDictionary>(FDoc->NewObjectNumber(), 0, FDoc->GetBaseDoc());
        dict->Add("Type", std::make_unique<TqzPDName>("Outlines"));
        outlines = FDoc->GetBaseDoc()->AddToCollection(std::move(dict));
        // The collection owns the dictionary, and the root holds just a reference to its number.
        root->SetKeyValue("Outlines", std::make_unique<TqzPDIndirectRef>(outlines->GetObjNumber(), 0));
    }
    // The wrapper stays bound to this dictionary until NewOutlineRoot resets it, which also ends
    // the life of the pointer handed out here.
    FBookmarkRoot = std::make_unique<TqzPDBookmark>(FDoc, outlines && outlines->IsDict() ? outlines : nullptr, nullptr);
    return FBookmarkRoot.get();
}

TqzPDViewerPref* TqzPDCatalog::GetViewerPref() {
    if (FViewerPref) return FViewerPref.get();
    TqzPDDictionary* root = Root();
    TqzPDBaseObject* prefs = root ? root->LookUp("ViewerPreferences") : nullptr;
    if (root && !(prefs && prefs->IsDict())) {
        root->SetKeyValue("ViewerPreferences", std::make_unique<TqzPDDictionary>(FDoc->GetBaseDoc()));
        // Ownership went into the root with the call above, so the stored dictionary is looked up
        // again to get a pointer to it.
        prefs = root->LookUp("ViewerPreferences");
    }
    FViewerPref = std::make_unique<TqzPDViewerPref>(FDoc, this, prefs);
    return FViewerPref.get();
}

std::unique_ptr<TqzPDDictionary> TqzPDCatalog::MakeActionDict(TqzPDAction& AAction) {
    // The leading :: is needed: inside the class the plain name finds this member, which hides the
    // free function.
    return ::MakeActionDict(AAction, TqzActionDictCopy::Catalog, FDoc, nullptr);
}

void TqzPDCatalog::AddAction(TqzPDAction& AAction, TqzDocActionTrigger ATriggerType) {
    TqzPDDictionary* root = Root();
    if (!root) return;
    if (ATriggerType == TqzDocActionTrigger::atBeforeDocOpen) {
        root->SetKeyValue("OpenAction", MakeActionDict(AAction));
        return;
    }
    // Both the class and the action type must say JavaScript. The check comes before any /AA
    // change, so a refused action leaves the root as it was.
    auto* script = dynamic_cast<TqzPDJavaScriptAction*>(&AAction);
    if (!script || AAction.GetActionType() != TqzPDActionType::actionJavaScript)
        throw ExBadAction("Java Script Action required");
    auto action = std::make_unique<TqzPDDictionary>(FDoc->GetBaseDoc());
    action->Add("S", std::make_unique<TqzPDName>("JavaScript"));
    action->Add("JS", std::make_unique<TqzPDString>(script->GetJavaScript()));
    // An /AA that is not a dictionary counts as missing and is replaced below.
    TqzPDDictionary* aa = root->LookUp("AA") && root->LookUp("AA")->IsDict()
                              ? static_cast<TqzPDDictionary*>(root->LookUp("AA"))
                              : nullptr;
    if (!aa) {
        root->SetKeyValue("AA", std::make_unique<TqzPDDictionary>(FDoc->GetBaseDoc()));
        aa = static_cast<TqzPDDictionary*>(root->LookUp("AA"));
    }
    // The trigger's value is the index into the key table. atBeforeDocOpen, which has no key
    // there, has already returned above.
    aa->SetKeyValue(kDocTriggerKeys[static_cast<size_t>(ATriggerType)], std::move(action));
    root->SetIsChanged(true);
}

void TqzPDCatalog::RemoveAction(TqzDocActionTrigger ATriggerType) {
    TqzPDDictionary* root = Root();
    TqzPDBaseObject* aa = root ? root->LookUp("AA") : nullptr;
    // atBeforeDocOpen has no /AA key to look up, so it returns here and /OpenAction stays in
    // place.
    if (!aa || !aa->IsDict() || ATriggerType == TqzDocActionTrigger::atBeforeDocOpen) return;
    static_cast<TqzPDDictionary*>(aa)->Remove(kDocTriggerKeys[static_cast<size_t>(ATriggerType)]);
    root->SetIsChanged(true);
}

TqzPDDictionary* TqzPDCatalog::Root() const {
    return FBaseObject && FBaseObject->IsDict() ? static_cast<TqzPDDictionary*>(FBaseObject) : nullptr;
}

TqzPDPageTree* TqzPDCatalog::GetPageTree() {
    if (!FPageTree) FPageTree = std::make_unique<TqzPDPageTree>(FDoc, this, Root() ? Root()->LookUp("Pages") : nullptr);
    return FPageTree.get();
}

TqzPDPage* TqzPDCatalog::GetPage(int32_t PageNumber) { return GetPageTree()->GetPage(PageNumber); }

TqzPDLayoutMode TqzPDCatalog::GetPageLayout() {
    // lmNone doubles as "not read yet". Once a known layout is found it is kept, and a later edit
    // made directly in the root dictionary is not noticed.
    if (FPageLayout == TqzPDLayoutMode::lmNone && Root())
        FPageLayout = FromName<TqzPDLayoutMode>(Root()->LookUp("PageLayout"), kLayoutNames);
    return FPageLayout;
}

void TqzPDCatalog::SetPageLayout(TqzPDLayoutMode Value) {
    // Without a root the value is not kept either, so the getter never reports a layout that the
    // document does not hold.
    if (!Root()) return;
    FPageLayout = Value;
    Root()->SetKeyValue("PageLayout", std::make_unique<TqzPDName>(kLayoutNames[static_cast<size_t>(Value)]));
}

TqzPDPageMode TqzPDCatalog::GetPageMode() {
    if (FPageMode == TqzPDPageMode::pmNone && Root())
        FPageMode = FromName<TqzPDPageMode>(Root()->LookUp("PageMode"), kModeNames);
    return FPageMode;
}

void TqzPDCatalog::SetPageMode(TqzPDPageMode Value) {
    if (!Root()) return;
    FPageMode = Value;
    Root()->SetKeyValue("PageMode", std::make_unique<TqzPDName>(kModeNames[static_cast<size_t>(Value)]));
}

const std::string* TqzPDCatalog::GetMetadata() {
    if (!FMetadataRead && Root()) {
        // The flag is separate from the pointer so that a missing stream is remembered too. A
        // stream that is present but unreadable or over the cap gives an empty string, not
        // nullptr.
        FMetadataRead = true;
        if (TqzPDBaseObject* m = Root()->LookUp("Metadata"); m && m->IsStream())
            FMetadata = std::make_unique<std::string>(StreamBytes(m));
    }
    return FMetadata.get();
}

void TqzPDCatalog::SetXMPMetadata(std::string_view Metadata) {
    TqzPDBaseDoc* base = FDoc->GetBaseDoc();
    if (!Root() || !base) return;
    auto dict = std::make_shared<TqzPDDictionary>(base);
    dict->Add("Type", std::make_unique<TqzPDName>("Metadata"));
    dict->Add("Subtype", std::make_unique<TqzPDName>("XML"));
    dict->Add("Length", std::make_unique<TqzPDInteger>(static_cast<int32_t>(Metadata.size())));
    // The number is drawn first because the stream is built with it and the root's reference must
    // name the same one.
    const uint32_t number = FDoc->NewObjectNumber();
    auto stream = std::make_unique<TqzPDStream>(MakeMemoryStream(Metadata), std::move(dict), number, 0);
    stream->SetIsChanged(true);
    base->AddToCollection(std::move(stream));
    Root()->SetKeyValue("Metadata", std::make_unique<TqzPDIndirectRef>(number, 0));
    // Refreshes the kept copy so GetMetadata returns the new text without reading the stream back.
    // The old string is destroyed, so a pointer obtained from GetMetadata before this call is no
    // longer valid.
    FMetadata = std::make_unique<std::string>(Metadata);
    FMetadataRead = true;
}

TqzPDBaseObject* TqzPDCatalog::GetAcroFormField() {
    if (!FAcroFormRead && Root()) {
        // Remembers a missing /AcroForm as well, so one added to the root after the first call is
        // not seen here.
        FAcroFormRead = true;
        FAcroFormFields = Root()->LookUp("AcroForm");
    }
    return FAcroFormFields;
}

std::vector<std::pair<std::string, std::string>> TqzPDCatalog::GetXFAPackets() {
    std::vector<std::pair<std::string, std::string>> out;
    TqzPDBaseObject* form = GetAcroFormField();
    if (!form || !form->IsDict()) return out;
    TqzPDBaseObject* xfa = static_cast<TqzPDDictionary*>(form)->LookUp("XFA");
    if (!xfa || !xfa->IsArray()) return out;
    auto* a = static_cast<TqzPDArray*>(xfa);
    // The array alternates name and stream. Requiring i + 1 to be in range drops a last name
    // without a partner: with 5 elements, pairs start at 0 and 2, and element 4 is ignored.
    for (int32_t i = 0; i + 1 < a->GetLength(); i += 2) {
        TqzPDBaseObject* name = a->Get(i);
        std::string text;
        if (name && name->IsString()) text = static_cast<TqzPDString*>(name)->GetString();
        else if (name && name->IsName()) text = static_cast<TqzPDName*>(name)->GetValue();
        else continue;
        // A packet whose data cannot be read is still listed, with empty bytes.
        out.emplace_back(std::move(text), StreamBytes(a->Get(i + 1)));
    }
    return out;
}

void TqzPDCatalog::RemoveXFA() {
    TqzPDBaseObject* form = GetAcroFormField();
    if (form && form->IsDict()) static_cast<TqzPDDictionary*>(form)->Remove("XFA");
}

TqzPDDictionary* TqzPDCatalog::CreateOutlineRoot(std::string_view Title, bool Bold, bool Italic) {
    // Bold adds 2 and italic adds 1, the bits of an outline item's /F, so both together give 3.
    return NewOutlineRoot(OutlineTitleString(UTF8ToWideStr(Title)), (Bold ? 2 : 0) | (Italic ? 1 : 0), {}, nullptr);
}

TqzPDDictionary* TqzPDCatalog::NewOutlineRoot(TqzPDObjectPtr ATitle, int32_t AFlags, std::string_view ATargetKey,
                                              TqzPDObjectPtr ATarget) {
    TqzPDDictionary* root = Root();
    TqzPDBaseDoc* base = FDoc->GetBaseDoc();
    if (!root || !base) return nullptr;
    // Whatever /Outlines holds, nothing is added and the given title and target are dropped. The
    // result is nullptr when it has no first item, as with the empty dictionary that
    // GetBookmarkRoot makes.
    if (TqzPDBaseObject* outlines = root->LookUp("Outlines")) {
        TqzPDBaseObject* first = outlines->IsDict() ? static_cast<TqzPDDictionary*>(outlines)->LookUp("First") : nullptr;
        return first && first->IsDict() ? static_cast<TqzPDDictionary*>(first) : nullptr;
    }
    // Both numbers are reserved before either dictionary is built, since the item names the
    // outlines as /Parent and the outlines name the item as /First and /Last.
    const uint32_t itemNumber = FDoc->NewObjectNumber();
    const uint32_t outlinesNumber = FDoc->NewObjectNumber();
    auto item = std::make_unique<TqzPDDictionary>(itemNumber, 0, base);
    item->Add("Title", std::move(ATitle));
    if (AFlags) item->Add("F", std::make_unique<TqzPDInteger>(AFlags));
    if (ATarget) item->Add(ATargetKey, std::move(ATarget));
    // An item names the outline dictionary it belongs to.
    item->Add("Parent", std::make_unique<TqzPDIndirectRef>(outlinesNumber, 0));
    auto outlines = std::make_unique<TqzPDDictionary>(outlinesNumber, 0, base);
    outlines->Add("Type", std::make_unique<TqzPDName>("Outlines"));
    outlines->Add("First", std::make_unique<TqzPDIndirectRef>(itemNumber, 0));
    outlines->Add("Last", std::make_unique<TqzPDIndirectRef>(itemNumber, 0));
    outlines->Add("Count", std::make_unique<TqzPDInteger>(1));
    // The item moves into the collection, so the pointer to return is taken from there.
    auto* stored = static_cast<TqzPDDictionary*>(base->AddToCollection(std::move(item)));
    base->AddToCollection(std::move(outlines));
    root->SetKeyValue("Outlines", std::make_unique<TqzPDIndirectRef>(outlinesNumber, 0));
    root->SetIsChanged(true);
    // The outline root is read again over the new outlines.
    FBookmarkRoot.reset();
    return stored;
}

std::unique_ptr<TqzPDArray> TqzPDCatalog::MakeDestArray(TqzPDDestination& ADestination) {
    TqzPDPage* page = ADestination.GetPageIn(FDoc);
    TqzPDObjectPtr pageRef;
    // A page this document lacks leaves a null object in the page's place and a height of 0 for
    // the conversion below.
    if (page) pageRef = MakePDRef(*page->GetDict());
    else pageRef = std::make_unique<TqzPDNull>();
    const double height = page ? page->GetPageHeight() : 0;
    return TqzPDDestination::MakeArray(ADestination.GetDisplayOptions(), std::move(pageRef),
                                       TqzPDDestination::FromTopOfPage(ADestination.GetRect(), height));
}

TqzPDBookmark* TqzPDCatalog::CreateNewBookmark(std::string_view Title, TqzPDDestination& ADestination,
                                               const TqzPDOutlineFlag& AOutlineFlag) {
    return NewBookmark(Title, &ADestination, nullptr, AOutlineFlag);
}

TqzPDBookmark* TqzPDCatalog::CreateNewBookmark(std::string_view Title, TqzPDAction* Action,
                                               const TqzPDOutlineFlag& AOutlineFlag) {
    return NewBookmark(Title, nullptr, Action, AOutlineFlag);
}

TqzPDBookmark* TqzPDCatalog::NewBookmark(std::string_view Title, TqzPDDestination* ADestination,
                                         TqzPDAction* Action, const TqzPDOutlineFlag& AOutlineFlag) {
    TqzPDDictionary* root = Root();
    if (!root || !FDoc->GetBaseDoc()) return FBookmarkRoot.get();
    // An empty /Outlines made earlier by GetBookmarkRoot counts too: the caller then gets the
    // outline root, not a new item.
    if (root->LookUp("Outlines")) return GetBookmarkRoot();
    std::string_view key;
    TqzPDObjectPtr target;
    // The public overloads pass either a destination or an action. A destination without a fit
    // type therefore falls through both branches, and the item gets a title but no target.
    if (ADestination && ADestination->GetDisplayOptions() != TqzPageDisplayOptions::None) {
        key = "Dest";
        target = MakeDestArray(*ADestination);
    } else if (Action) {
        key = "A";
        target = MakeActionDict(*Action);
    }
    const int32_t flags = (AOutlineFlag.Bold ? 2 : 0) | (AOutlineFlag.Italic ? 1 : 0);
    if (!NewOutlineRoot(OutlineTitleString(UTF8ToWideStr(Title)), flags, key, std::move(target))) return nullptr;
    // NewOutlineRoot has dropped the old wrapper, so this builds one over the new outlines, whose
    // first child is the item just added.
    TqzPDBookmark* outlines = GetBookmarkRoot();
    return outlines ? outlines->GetFirstChild() : nullptr;
}

void TqzPDCatalog::Update() {
    // A page tree nobody asked for was never built, so there is nothing to write back.
    if (FPageTree) FPageTree->Update();
    UpdatePDXFADoc();
}
