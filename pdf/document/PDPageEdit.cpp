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
#include "PDReal.h"
#include "PDResourceNames.h"
#include "PDStream.h"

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

TqzPDArray* TqzPDPage::ContentsArray() {
    TqzPDDictionary* dict = GetDict();
    if (!dict) return nullptr;
    TqzPDBaseObject* contents = dict->LookUp("Contents");
    if (contents && contents->IsArray()) return static_cast<TqzPDArray*>(contents);
    // A single stream (or nothing) becomes an indirect array holding it.
    TqzPDBaseDoc* base = GetDocument()->GetBaseDoc();
    auto array = std::make_unique<TqzPDArray>(base, GetDocument()->NewObjectNumber(), 0);
    TqzPDBaseObject* stored = dict->LookupRefObj("Contents");
    if (stored && contents && contents->IsStream()) array->Add(stored->Clone());
    array->SetIsChanged(true);
    const uint32_t number = array->GetObjNumber();
    auto* result = static_cast<TqzPDArray*>(base->AddToCollection(std::move(array)));
    dict->SetKeyValue("Contents", std::make_unique<TqzPDIndirectRef>(number, 0));
    return result;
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
    TqzPDDictionary* dict = GetDict();
    if (!dict || AOld.IsDirect()) return false;
    const uint32_t old = AOld.GetObjNumber();
    TqzPDBaseDoc* base = GetDocument()->GetBaseDoc();
    // The page's streams as references, the old one among them.
    std::vector<TqzPDObjectPtr> parts;
    bool found = false;
    TqzPDBaseObject* stored = dict->LookupRefObj("Contents");
    TqzPDBaseObject* contents = dict->LookUp("Contents");
    if (contents && contents->IsArray()) {
        auto* array = static_cast<TqzPDArray*>(contents);
        for (int32_t i = 0; i < array->GetLength(); ++i) {
            TqzPDBaseObject* part = array->GetRefObj(i);
            if (!part) continue;
            found = found || (part->IsIndirectRef() && part->GetObjNumber() == old);
            parts.push_back(part->Clone());
        }
    } else if (stored && stored->IsIndirectRef()) {
        found = stored->GetObjNumber() == old;
        parts.push_back(stored->Clone());
    }
    if (!found) return false;
    const uint32_t number = NewStreamObject(AData)->GetObjNumber();
    auto array = std::make_unique<TqzPDArray>(base, GetDocument()->NewObjectNumber(), 0);
    for (TqzPDObjectPtr& part : parts) {
        if (part->IsIndirectRef() && part->GetObjNumber() == old) part = std::make_unique<TqzPDIndirectRef>(number, 0);
        array->Add(std::move(part));
    }
    array->SetIsChanged(true);
    const uint32_t arrayNumber = array->GetObjNumber();
    base->AddToCollection(std::move(array));
    dict->SetKeyValue("Contents", std::make_unique<TqzPDIndirectRef>(arrayNumber, 0));
    FContents.reset();
    return true;
}

std::string TqzPDPage::GetResourceName(TqzResourceKind AKind) {
    return ::NewResourceName(GetResourceDict(), AKind, GetDocument()->GetRandomSource());
}

void TqzPDPage::AddResource(std::string_view AKind, std::string_view AName, TqzPDObjectPtr AValue) {
    TqzPDDictionary* dict = GetDict();
    if (!dict || !AValue) return;
    TqzPDDictionary* res = nullptr;
    if (TqzPDBaseObject* own = dict->LookUp("Resources"); own && own->IsDict()) {
        res = static_cast<TqzPDDictionary*>(own);
    } else {
        // The page gets resources of its own, starting from what it inherits.
        auto fresh = std::make_unique<TqzPDDictionary>(GetDocument()->GetBaseDoc());
        if (TqzPDDictionary* inherited = GetResourceDict()) fresh->Assign(inherited);
        res = fresh.get();
        dict->SetKeyValue("Resources", std::move(fresh));
    }
    TqzPDBaseObject* kind = res->LookUp(AKind);
    if (!kind || !kind->IsDict()) {
        res->SetKeyValue(AKind, std::make_unique<TqzPDDictionary>(GetDocument()->GetBaseDoc()));
        kind = res->LookUp(AKind);
    }
    auto* k = static_cast<TqzPDDictionary*>(kind);
    if (!k->LookupRefObj(AName)) k->Add(AName, std::move(AValue));
    res->SetIsChanged(true);
    FResource.reset();
}
