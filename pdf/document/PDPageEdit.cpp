// Changing a page's dictionary: content streams added before or after the
// page's own or put in place of one, resources added by name, and copying
// a page of another document into this one.

#include "PDPage.h"

#include "LazyFilterStream.h"
#include "MemoryStream.h"
#include "PDArray.h"
#include "PDBaseDoc.h"
#include "PDContents.h"
#include "PDDictResources.h"
#include "PDDictionary.h"
#include "PDDocument.h"
#include "PDIndirectRef.h"
#include "PDInteger.h"
#include "PDNull.h"
#include "PDObjectAccess.h"
#include "PDReal.h"
#include "PDResourceNames.h"
#include "PDStream.h"

#include <algorithm>
#include <deque>
#include <unordered_map>

namespace {

// Copying objects of one document into another: numbers met for the first
// time get new numbers here and are queued for copying.
//
// What a page draws with (its resources and content streams) is copied once
// per source document and shared by every copy of its pages; what belongs
// to one page (annotations, their pop-ups and actions) is copied for each.
struct TCopy {
    TqzPDObjectSource* Doc;      // the target's base document
    TqzPDBaseDoc* Source;        // the source's base document
    TqzPDDocument& Target;
    std::unordered_map<uint32_t, uint32_t>& Shared;  // kept by the target across copies
    std::unordered_map<uint32_t, uint32_t> Map;      // this copy's own objects
    std::deque<std::pair<uint32_t, bool>> Queue;     // source number, copied to be shared
};

// The data of a copied stream. The undecoded bytes (a window on the source
// file, or its decryption stage, each keeping what it reads alive) are
// shared; a decoding chain still to be built is built from the copy's own
// dictionary, since the source's goes with its document, which the caller
// may free before this one is saved.
TqzStreamRef CopiedData(TqzPDStream& ASource, const std::shared_ptr<TqzPDDictionary>& ADict) {
    TqzStream* data = ASource.GetStream();
    auto* lazy = dynamic_cast<TqzLazyFilterStream*>(data);
    if (!lazy || !ADict) return TqzStreamRef::share(data);
    return TqzStreamRef::adopt(new TqzLazyFilterStream(ADict, TqzStreamRef::share(lazy->GetRaw())));
}

// A copy of AObject in which every reference goes through the map. Pages
// and page-tree nodes other than the one being copied become null.
TqzPDObjectPtr CopyInto(TCopy& C, TqzPDBaseObject* AObject, int ADepth, bool AShared) {
    if (!AObject || ADepth > kPDMaxNesting) return nullptr;
    if (AObject->IsIndirectRef()) {
        const uint32_t n = AObject->GetObjNumber();
        if (auto it = C.Map.find(n); it != C.Map.end()) return std::make_unique<TqzPDIndirectRef>(it->second, 0);
        if (auto it = C.Shared.find(n); it != C.Shared.end()) return std::make_unique<TqzPDIndirectRef>(it->second, 0);
        TqzPDBaseObject* target = C.Source->GetObject(n);
        if (target && (target->IsDict("Page") || target->IsDict("Pages"))) return std::make_unique<TqzPDNull>();
        const uint32_t copy = C.Target.NewObjectNumber();
        (AShared ? C.Shared : C.Map).emplace(n, copy);
        C.Queue.emplace_back(n, AShared);
        return std::make_unique<TqzPDIndirectRef>(copy, 0);
    }
    if (AObject->IsDict()) {
        auto* src = static_cast<TqzPDDictionary*>(AObject);
        auto copy = std::make_unique<TqzPDDictionary>(C.Doc);
        for (int32_t i = 0; i < src->GetLength(); ++i)
            if (auto v = CopyInto(C, src->GetValueRefObj(i), ADepth + 1, AShared)) copy->Add(src->GetKey(i), std::move(v));
        return copy;
    }
    if (AObject->IsArray()) {
        auto* src = static_cast<TqzPDArray*>(AObject);
        auto copy = std::make_unique<TqzPDArray>(C.Doc);
        for (int32_t i = 0; i < src->GetLength(); ++i)
            if (auto v = CopyInto(C, src->GetRefObj(i), ADepth + 1, AShared)) copy->Add(std::move(v));
        return copy;
    }
    if (AObject->IsStream()) {
        auto* src = static_cast<TqzPDStream*>(AObject);
        std::shared_ptr<TqzPDDictionary> dict;
        if (src->GetDict()) {
            auto d = CopyInto(C, src->GetDict(), ADepth + 1, AShared);
            dict.reset(static_cast<TqzPDDictionary*>(d.release()));
        }
        auto copy = std::make_unique<TqzPDStream>(CopiedData(*src, dict), std::move(dict));
        copy->SetParentDoc(C.Doc);
        return copy;
    }
    TqzPDObjectPtr copy = AObject->Clone();
    copy->SetObjNumber(TqzPDBaseObject::kDirect);
    copy->SetGenNumber(TqzPDBaseObject::kDirect);
    return copy;
}

void Number(TqzPDBaseObject& AObject, uint32_t ANumber) {
    AObject.SetObjNumber(ANumber);
    AObject.SetGenNumber(0);
    AObject.SetIsChanged(true);
}

}  // namespace

void TqzPDPage::Assign(TqzPDPage& ASource) {
    TqzPDDictionary* src = ASource.GetDict();
    TqzPDBaseDoc* base = GetDocument()->GetBaseDoc();
    TqzPDBaseDoc* srcBase = ASource.GetDocument()->GetBaseDoc();
    if (!src || !base || !srcBase) return;
    TCopy copy{base, srcBase, *GetDocument(), GetDocument()->ImportMap(*ASource.GetDocument()), {}, {}};
    const uint32_t pageNumber = GetDocument()->NewObjectNumber();
    // References back to the page (an annotation's /P) lead to the copy.
    if (!src->IsDirect()) copy.Map[src->GetObjNumber()] = pageNumber;
    // The page itself, without its place in the other tree.
    auto page = std::make_unique<TqzPDDictionary>(base);
    for (int32_t i = 0; i < src->GetLength(); ++i) {
        const std::string key = src->GetKey(i);
        if (key == "Parent") continue;
        const bool shared = key == "Resources" || key == "Contents";
        if (auto v = CopyInto(copy, src->GetValueRefObj(i), 1, shared)) page->Add(key, std::move(v));
    }
    // Attributes the source page inherits become its own here. The copy's
    // entries refer to objects not made yet: look at the entries, not at
    // what they refer to.
    if (!page->LookupRefObj("Resources"))
        if (TqzPDDictionary* res = ASource.GetResourceDict())
            if (auto v = CopyInto(copy, res, 1, true)) page->Add("Resources", std::move(v));
    if (!page->LookupRefObj("Rotate"))
        if (const int32_t rotate = ASource.GetRotate(); rotate != 0)
            page->Add("Rotate", std::make_unique<TqzPDInteger>(rotate));
    Number(*page, pageNumber);
    FBaseObject = base->AddToCollection(std::move(page));
    FreeResources();
    // Then everything the page reaches, each object once. Should a copy
    // fail half way, the shared objects it promised are forgotten, so a
    // later copy does not refer to objects that were never made.
    try {
        while (!copy.Queue.empty()) {
            const auto [n, shared] = copy.Queue.front();
            TqzPDObjectPtr object = CopyInto(copy, srcBase->GetObject(n), 0, shared);
            if (!object) object = std::make_unique<TqzPDNull>();
            Number(*object, shared ? copy.Shared.at(n) : copy.Map.at(n));
            base->AddToCollection(std::move(object));
            copy.Queue.pop_front();
        }
    } catch (...) {
        for (const auto& [n, shared] : copy.Queue)
            if (shared) copy.Shared.erase(n);
        throw;
    }
    if (!GetDict()->LookupRefObj("MediaBox"))
        if (TqzPDRect* mb = ASource.GetMediabox()) SetMediaBox(mb->GetLeft(), mb->GetTop(), mb->GetRight(), mb->GetBottom());
    if (!GetDict()->LookupRefObj("CropBox"))
        if (TqzPDRect* cb = ASource.GetCropbox()) SetCropBox(cb->GetLeft(), cb->GetTop(), cb->GetRight(), cb->GetBottom());
}

std::vector<TqzPDObjectPtr> TqzPDPage::ContentParts() {
    std::vector<TqzPDObjectPtr> parts;
    TqzPDDictionary* dict = GetDict();
    TqzPDBaseObject* stored = dict ? dict->LookupRefObj("Contents") : nullptr;
    TqzPDBaseObject* contents = dict ? dict->LookUp("Contents") : nullptr;
    if (contents && contents->IsArray()) {
        auto* array = static_cast<TqzPDArray*>(contents);
        for (int32_t i = 0; i < array->GetLength(); ++i)
            if (TqzPDBaseObject* part = array->GetRefObj(i)) parts.push_back(part->Clone());
    } else if (stored && contents && contents->IsStream()) {
        parts.push_back(stored->Clone());
    }
    return parts;
}

TqzPDArray* TqzPDPage::NewContentsArray(std::vector<TqzPDObjectPtr> AParts) {
    TqzPDBaseDoc* base = GetDocument()->GetBaseDoc();
    auto array = std::make_unique<TqzPDArray>(base, GetDocument()->NewObjectNumber(), 0);
    for (TqzPDObjectPtr& part : AParts) array->Add(std::move(part));
    array->SetIsChanged(true);
    FOwnContents = array->GetObjNumber();
    auto* result = static_cast<TqzPDArray*>(base->AddToCollection(std::move(array)));
    GetDict()->SetKeyValue("Contents", std::make_unique<TqzPDIndirectRef>(FOwnContents, 0));
    FContents.reset();
    return result;
}

TqzPDArray* TqzPDPage::ContentsArray() {
    TqzPDDictionary* dict = GetDict();
    if (!dict) return nullptr;
    // An array written in the page's dictionary, or one this page made, is
    // the page's own. One named by reference may be other pages' too (files
    // share them, and so do two copies of one page): the page gets its own
    // before anything is added, or every page sharing it would change.
    TqzPDBaseObject* stored = dict->LookupRefObj("Contents");
    TqzPDBaseObject* contents = dict->LookUp("Contents");
    if (contents && contents->IsArray() && (!stored->IsIndirectRef() || stored->GetObjNumber() == FOwnContents))
        return static_cast<TqzPDArray*>(contents);
    // A single stream (or nothing) becomes the first element.
    return NewContentsArray(ContentParts());
}

TqzPDBaseObject* TqzPDPage::NewStreamObject(std::string_view AData) {
    TqzPDBaseDoc* base = GetDocument()->GetBaseDoc();
    auto dict = std::make_shared<TqzPDDictionary>(base);
    dict->Add("Length", std::make_unique<TqzPDInteger>(static_cast<int32_t>(AData.size())));
    const uint32_t number = GetDocument()->NewObjectNumber();
    auto stream = std::make_unique<TqzPDStream>(MakeMemoryStream(AData), std::move(dict), number, 0);
    stream->SetParentDoc(base);
    stream->SetIsChanged(true);
    return base->AddToCollection(std::move(stream));
}

void TqzPDPage::AddContentStream(std::string_view AData, bool AtFirst, int32_t AtIndex) {
    TqzPDArray* array = ContentsArray();
    if (!array) return;
    auto ref = std::make_unique<TqzPDIndirectRef>(NewStreamObject(AData)->GetObjNumber(), 0);
    if (AtIndex >= 0 && AtIndex < array->GetLength()) array->Insert(std::move(ref), AtIndex);
    else if (AtIndex < 0 && AtFirst) array->Insert(std::move(ref), 0);
    else array->Add(std::move(ref));
    FContents.reset();
}

void TqzPDPage::AppendContentStreams(const std::vector<TqzPDBaseObject*>& AStreams) {
    if (AStreams.empty()) return;
    TqzPDArray* array = ContentsArray();
    if (!array) return;
    for (TqzPDBaseObject* s : AStreams) {
        if (!s) continue;
        if (!s->IsDirect()) array->Add(std::make_unique<TqzPDIndirectRef>(s->GetObjNumber(), s->GetGenNumber()));
        else array->Add(s->Clone());
    }
    FContents.reset();
}

bool TqzPDPage::ReplaceContentStream(const TqzPDBaseObject& AOld, std::string_view AData) {
    if (!GetDict() || AOld.IsDirect()) return false;
    const uint32_t old = AOld.GetObjNumber();
    // The page's streams as references, the old one among them.
    std::vector<TqzPDObjectPtr> parts = ContentParts();
    auto isOld = [old](const TqzPDObjectPtr& APart) { return APart->IsIndirectRef() && APart->GetObjNumber() == old; };
    if (std::none_of(parts.begin(), parts.end(), isOld)) return false;
    const uint32_t number = NewStreamObject(AData)->GetObjNumber();
    for (TqzPDObjectPtr& part : parts)
        if (isOld(part)) part = std::make_unique<TqzPDIndirectRef>(number, 0);
    NewContentsArray(std::move(parts));
    return true;
}

std::string TqzPDPage::GetResourceName(TqzResourceKind AKind) {
    return ::NewResourceName(GetResourceDict(), AKind, GetDocument()->GetRandomSource());
}

namespace {

// A direct copy of AObject (a dictionary; another value gives an empty one),
// to stand in place of a shared one.
std::unique_ptr<TqzPDDictionary> OwnCopy(TqzPDObjectSource* ADoc, TqzPDBaseObject* AObject) {
    auto copy = std::make_unique<TqzPDDictionary>(ADoc);
    if (AObject && AObject->IsDict()) {
        copy->Assign(AObject);
        copy->SetObjNumber(TqzPDBaseObject::kDirect);
        copy->SetGenNumber(TqzPDBaseObject::kDirect);
    }
    return copy;
}

// The dictionary under AKey of AOwner, made AOwner's own first: a missing
// entry, or one that is no dictionary, becomes an empty one; one named by
// reference (other owners may name it too) becomes a direct copy.
TqzPDDictionary* OwnDictEntry(TqzPDDictionary& AOwner, std::string_view AKey, TqzPDBaseObject* AFallback = nullptr) {
    if (auto* own = PDAs<TqzPDDictionary>(PDOwnEntry(AOwner, AKey))) return own;
    AOwner.SetKeyValue(AKey, OwnCopy(AOwner.GetParentDoc(), AFallback));
    return static_cast<TqzPDDictionary*>(AOwner.LookUp(AKey));
}

}  // namespace

void TqzPDPage::AddResource(std::string_view AKind, std::string_view AName, TqzPDObjectPtr AValue) {
    TqzPDDictionary* dict = GetDict();
    if (!dict || !AValue) return;
    // The page's own resources (starting from what it inherits when it has
    // none), and in them its own dictionary of the kind: resources and
    // their categories are often shared by many pages, which must not get
    // what this one draws with.
    TqzPDDictionary* res = OwnDictEntry(*dict, "Resources", dict->LookUp("Resources") ? nullptr : GetResourceDict());
    TqzPDDictionary* kind = OwnDictEntry(*res, AKind);
    if (!kind->LookupRefObj(AName)) kind->Add(AName, std::move(AValue));
    res->SetIsChanged(true);
    dict->SetIsChanged(true);
    FResource.reset();
}
