// Changing a page's dictionary: content streams added before or after the
// page's own, resources added by name, and copying a page of another
// document into this one.

#include "PDPage.h"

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

// A copy of AObject for document ADoc in which every reference goes through
// AMap (numbers met for the first time get new numbers and are queued).
TqzPDObjectPtr CopyInto(TqzPDObjectSource* ADoc, TqzPDBaseObject* AObject,
                        std::unordered_map<uint32_t, uint32_t>& AMap, std::deque<uint32_t>& AQueue,
                        TqzPDDocument& ATarget, int ADepth) {
    if (!AObject || ADepth > kPDMaxNesting) return nullptr;
    if (AObject->IsIndirectRef()) {
        auto [it, added] = AMap.try_emplace(AObject->GetObjNumber(), 0);
        if (added) {
            it->second = ATarget.NewObjectNumber();
            AQueue.push_back(AObject->GetObjNumber());
        }
        return std::make_unique<TqzPDIndirectRef>(it->second, 0);
    }
    if (AObject->IsDict()) {
        auto* src = static_cast<TqzPDDictionary*>(AObject);
        auto copy = std::make_unique<TqzPDDictionary>(ADoc);
        for (int32_t i = 0; i < src->GetLength(); ++i)
            if (auto v = CopyInto(ADoc, src->GetValueRefObj(i), AMap, AQueue, ATarget, ADepth + 1))
                copy->Add(src->GetKey(i), std::move(v));
        return copy;
    }
    if (AObject->IsArray()) {
        auto* src = static_cast<TqzPDArray*>(AObject);
        auto copy = std::make_unique<TqzPDArray>(ADoc);
        for (int32_t i = 0; i < src->GetLength(); ++i)
            if (auto v = CopyInto(ADoc, src->GetRefObj(i), AMap, AQueue, ATarget, ADepth + 1)) copy->Add(std::move(v));
        return copy;
    }
    if (AObject->IsStream()) {
        auto* src = static_cast<TqzPDStream*>(AObject);
        std::shared_ptr<TqzPDDictionary> dict;
        if (src->GetDict()) {
            auto d = CopyInto(ADoc, src->GetDict(), AMap, AQueue, ATarget, ADepth + 1);
            dict.reset(static_cast<TqzPDDictionary*>(d.release()));
        }
        auto copy = std::make_unique<TqzPDStream>(TqzStreamRef::share(src->GetStream()), std::move(dict));
        copy->SetParentDoc(ADoc);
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
    TqzPDBaseDoc* base = FDoc->GetBaseDoc();
    TqzPDBaseDoc* srcBase = ASource.GetDocument()->GetBaseDoc();
    if (!src || !base || !srcBase) return;
    std::unordered_map<uint32_t, uint32_t> map;
    std::deque<uint32_t> queue;
    const uint32_t pageNumber = FDoc->NewObjectNumber();
    // References back to the page (an annotation's /P) lead to the copy.
    if (!src->IsDirect()) map[src->GetObjNumber()] = pageNumber;
    // The page itself, without its place in the other tree.
    auto page = std::make_unique<TqzPDDictionary>(base);
    for (int32_t i = 0; i < src->GetLength(); ++i) {
        if (src->GetKey(i) == "Parent") continue;
        if (auto v = CopyInto(base, src->GetValueRefObj(i), map, queue, *FDoc, 1)) page->Add(src->GetKey(i), std::move(v));
    }
    // Attributes the source page inherits become its own here.
    if (!page->LookUp("Resources"))
        if (TqzPDDictionary* res = ASource.GetResourceDict())
            if (auto v = CopyInto(base, res, map, queue, *FDoc, 1)) page->Add("Resources", std::move(v));
    Number(*page, pageNumber);
    FBaseObject = base->AddToCollection(std::move(page));
    FreeResources();
    if (!GetDict()->LookUp("MediaBox"))
        if (TqzPDRect* mb = ASource.GetMediabox()) SetMediaBox(mb->GetLeft(), mb->GetTop(), mb->GetRight(), mb->GetBottom());
    if (!GetDict()->LookUp("CropBox"))
        if (TqzPDRect* cb = ASource.GetCropbox()) SetCropBox(cb->GetLeft(), cb->GetTop(), cb->GetRight(), cb->GetBottom());
    // Then everything the page reaches, each object once. Other pages and
    // page-tree nodes reached on the way are not brought along.
    while (!queue.empty()) {
        const uint32_t n = queue.front();
        queue.pop_front();
        TqzPDBaseObject* obj = srcBase->GetObject(n);
        TqzPDObjectPtr copy;
        if (obj && !obj->IsDict("Page") && !obj->IsDict("Pages")) copy = CopyInto(base, obj, map, queue, *FDoc, 0);
        if (!copy) copy = std::make_unique<TqzPDNull>();
        Number(*copy, map[n]);
        base->AddToCollection(std::move(copy));
    }
}

TqzPDArray* TqzPDPage::ContentsArray() {
    TqzPDDictionary* dict = GetDict();
    if (!dict) return nullptr;
    TqzPDBaseObject* contents = dict->LookUp("Contents");
    if (contents && contents->IsArray()) return static_cast<TqzPDArray*>(contents);
    // A single stream (or nothing) becomes an indirect array holding it.
    TqzPDBaseDoc* base = FDoc->GetBaseDoc();
    auto array = std::make_unique<TqzPDArray>(base, FDoc->NewObjectNumber(), 0);
    TqzPDBaseObject* stored = dict->LookupRefObj("Contents");
    if (stored && contents && contents->IsStream()) array->Add(stored->Clone());
    array->SetIsChanged(true);
    const uint32_t number = array->GetObjNumber();
    auto* result = static_cast<TqzPDArray*>(base->AddToCollection(std::move(array)));
    dict->SetKeyValue("Contents", std::make_unique<TqzPDIndirectRef>(number, 0));
    return result;
}

void TqzPDPage::AddContentStream(std::string_view AData, bool AtFirst) {
    TqzPDArray* array = ContentsArray();
    if (!array) return;
    TqzPDBaseDoc* base = FDoc->GetBaseDoc();
    auto dict = std::make_shared<TqzPDDictionary>(base);
    dict->Add("Length", std::make_unique<TqzPDInteger>(static_cast<int32_t>(AData.size())));
    const uint32_t number = FDoc->NewObjectNumber();
    auto stream = std::make_unique<TqzPDStream>(MakeMemoryStream(AData), std::move(dict), number, 0);
    stream->SetIsChanged(true);
    base->AddToCollection(std::move(stream));
    auto ref = std::make_unique<TqzPDIndirectRef>(number, 0);
    if (AtFirst) array->Insert(std::move(ref), 0);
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

std::string TqzPDPage::GetResourceName(TqzResourceKind AKind) {
    return NewResourceName(GetResourceDict(), AKind, FDoc->GetRandomSource());
}

void TqzPDPage::AddResource(std::string_view AKind, std::string_view AName, TqzPDObjectPtr AValue) {
    TqzPDDictionary* dict = GetDict();
    if (!dict || !AValue) return;
    TqzPDDictionary* res = nullptr;
    if (TqzPDBaseObject* own = dict->LookUp("Resources"); own && own->IsDict()) {
        res = static_cast<TqzPDDictionary*>(own);
    } else {
        // The page gets resources of its own, starting from what it inherits.
        auto fresh = std::make_unique<TqzPDDictionary>(FDoc->GetBaseDoc());
        if (TqzPDDictionary* inherited = GetResourceDict()) fresh->Assign(inherited);
        res = fresh.get();
        dict->SetKeyValue("Resources", std::move(fresh));
    }
    TqzPDBaseObject* kind = res->LookUp(AKind);
    if (!kind || !kind->IsDict()) {
        res->SetKeyValue(AKind, std::make_unique<TqzPDDictionary>(FDoc->GetBaseDoc()));
        kind = res->LookUp(AKind);
    }
    auto* k = static_cast<TqzPDDictionary*>(kind);
    if (!k->LookupRefObj(AName)) k->Add(AName, std::move(AValue));
    res->SetIsChanged(true);
    FResource.reset();
}
