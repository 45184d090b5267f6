#include "PDPageTree.h"

#include "MemoryStream.h"
#include "PDArray.h"
#include "PDBaseDoc.h"
#include "PDBaseExceptions.h"
#include "PDContents.h"
#include "PDDictionary.h"
#include "PDDocument.h"
#include "PDIndirectRef.h"
#include "PDInheritedProperty.h"
#include "PDInteger.h"
#include "PDName.h"
#include "PDObjectAccess.h"
#include "PDPage.h"
#include "PDReal.h"
#include "PDRect.h"
#include "PDResourceNames.h"
#include "PDStream.h"
#include "PDValues.h"
#include "qzCommon.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <exception>
#include <stdexcept>
#include <string>
#include <unordered_set>

struct TqzPDPageTree::TWalk {
    struct TFrame {
        TqzPDDictionary* Node;
        std::shared_ptr<TqzPDInheritedProperty> Prop;
        int32_t Next;
    };
    std::vector<TFrame> Stack;
    std::unordered_set<uint32_t> Visited;
    std::unordered_set<const TqzPDBaseObject*> VisitedDirect;
};

namespace {

// A node of the tree: says so, or lists kids without saying it is a page.
bool IsNodeDict(TqzPDDictionary& ADict) {
    if (ADict.IsDict("Pages")) return true;
    TqzPDBaseObject* kids = ADict.LookUp("Kids");
    return !ADict.IsDict("Page") && kids && kids->IsArray();
}

// A page: not a node, and of no other declared kind.
bool IsPageDict(TqzPDDictionary& ADict) {
    return !IsNodeDict(ADict) && (!ADict.LookUp("Type") || ADict.IsDict("Page"));
}

}  // namespace

TqzPDPageTree::TqzPDPageTree(TqzPDDocument* AParentDoc, TqzPDElement* AParentElement, TqzPDBaseObject* ABaseObject)
    : FDoc(AParentDoc) {
    FParentDoc = AParentDoc;
    FParentElement = AParentElement;
    FBaseObject = ABaseObject;
}

TqzPDPageTree::~TqzPDPageTree() = default;

// Depth first in /Kids order, without recursion. A node or page reached a
// second time (a cycle, or one listed in two places) is read once; a node
// whose /Kids is missing contributes nothing and the walk goes on. The walk
// stops once the page asked for is found and goes on from there when a
// later one is asked for: showing page 1 does not read every page.
void TqzPDPageTree::LoadPages() { LoadPagesUpTo(INT32_MAX); }

void TqzPDPageTree::LoadPagesUpTo(int32_t APages) {
    if (FLoaded) return;
    if (!FWalk) {
        if (!FBaseObject || !FBaseObject->IsDict()) {
            FLoaded = true;
            return;
        }
        auto* root = static_cast<TqzPDDictionary*>(FBaseObject);
        FWalk = std::make_unique<TWalk>();
        if (!root->IsDirect()) FWalk->Visited.insert(root->GetObjNumber());
        FWalk->Stack.push_back({root, std::make_shared<TqzPDInheritedProperty>(FDoc, nullptr, root), 0});
    }
    TWalk& w = *FWalk;
    while (!w.Stack.empty() && static_cast<int64_t>(FPageList.size()) < APages) {
        TWalk::TFrame& f = w.Stack.back();
        TqzPDBaseObject* kids = f.Node->LookUp("Kids");
        if (!kids || !kids->IsArray() || f.Next >= static_cast<TqzPDArray*>(kids)->GetLength()) {
            w.Stack.pop_back();
            continue;
        }
        auto* a = static_cast<TqzPDArray*>(kids);
        const int32_t i = f.Next++;
        TqzPDBaseObject* stored = a->GetRefObj(i);
        if (!stored) continue;
        // A page written directly in /Kids gets a number of its own before
        // the page object points at it: the root's /Kids is replaced when
        // the tree is written back, which would free it.
        if (auto* direct = PDAs<TqzPDDictionary>(stored); direct && direct->IsDirect() && IsPageDict(*direct)) {
            PDIndirectDictAt(*FDoc, *a, i);
            stored = a->GetRefObj(i);
            if (!stored) continue;
        }
        if (stored->IsIndirectRef()) {
            if (!w.Visited.insert(stored->GetObjNumber()).second) continue;
        } else if (!w.VisitedDirect.insert(stored).second) {
            continue;
        }
        TqzPDBaseObject* kid = a->Get(i);
        if (!kid || !kid->IsDict()) continue;
        auto* dict = static_cast<TqzPDDictionary*>(kid);
        if (IsNodeDict(*dict)) {
            if (w.Stack.size() < static_cast<size_t>(kMaxTreeDepth))
                w.Stack.push_back({dict, std::make_shared<TqzPDInheritedProperty>(FDoc, f.Prop, dict), 0});
            continue;
        }
        if (!IsPageDict(*dict)) continue;  // some other kind of dictionary
        auto page = std::make_unique<TqzPDPage>(FDoc, this, dict);
        page->SetInheritedProp(f.Prop);
        page->SetPageNum(static_cast<int32_t>(FPageList.size()) + 1);
        FPageList.push_back(std::move(page));
    }
    if (w.Stack.empty()) {
        FLoaded = true;
        FWalk.reset();
    }
}

int32_t TqzPDPageTree::Count() {
    LoadPages();
    return static_cast<int32_t>(FPageList.size());
}

int32_t TqzPDPageTree::CountHint() {
    if (FLoaded) return static_cast<int32_t>(FPageList.size());
    // The root's /Count, when it is a count a file could hold; the pages
    // found so far when there are more.
    auto* root = FBaseObject && FBaseObject->IsDict() ? static_cast<TqzPDDictionary*>(FBaseObject) : nullptr;
    auto* count = root ? PDAs<TqzPDInteger>(root->LookUp("Count")) : nullptr;
    if (!count || count->GetValue() < 1 || count->GetValue() > kMaxCountHint) return Count();
    return std::max(count->GetValue(), static_cast<int32_t>(FPageList.size()));
}

TqzPDPage* TqzPDPageTree::GetPage(int32_t Index) {
    LoadPagesUpTo(Index);
    return InRange(Index) ? FPageList[static_cast<size_t>(Index - 1)].get() : nullptr;
}

TqzPDBaseObject* TqzPDPageTree::GetPageBaseObject(int32_t PageNumber) {
    TqzPDPage* page = GetPage(PageNumber);
    return page ? page->GetBaseObject() : nullptr;
}

TqzPDPage* TqzPDPageTree::GetPageByIndRef(const TqzPDBaseObject* APageRef) {
    if (!APageRef) return nullptr;
    LoadPages();
    if (!FByRefValid) {
        FByRef.clear();
        for (auto& page : FPageList)
            if (TqzPDBaseObject* d = page->GetBaseObject(); d && !d->IsDirect())
                FByRef.emplace_back(d->GetObjNumber(), page.get());
        // Stable: of pages sharing a number, the first in the list answers.
        std::stable_sort(FByRef.begin(), FByRef.end(),
                         [](const auto& A, const auto& B) { return A.first < B.first; });
        FByRefValid = true;
    }
    const uint32_t num = APageRef->GetObjNumber();
    auto it = std::lower_bound(FByRef.begin(), FByRef.end(), num,
                               [](const auto& A, uint32_t N) { return A.first < N; });
    return it != FByRef.end() && it->first == num ? it->second : nullptr;
}

void TqzPDPageTree::Renumber(size_t AFrom) {
    for (size_t i = AFrom; i < FPageList.size(); ++i) FPageList[i]->SetPageNum(static_cast<int32_t>(i) + 1);
}

void TqzPDPageTree::WriteCount() {
    FIsChanged = true;
    if (!FBaseObject || !FBaseObject->IsDict()) return;
    auto* root = static_cast<TqzPDDictionary*>(FBaseObject);
    root->SetKeyValue("Count", std::make_unique<TqzPDInteger>(static_cast<int32_t>(FPageList.size())));
}

void TqzPDPageTree::Insert(size_t AIndex, std::unique_ptr<TqzPDPage> APage) {
    if (AIndex > FPageList.size()) AIndex = FPageList.size();
    FByRefValid = false;
    FPageList.insert(FPageList.begin() + static_cast<std::ptrdiff_t>(AIndex), std::move(APage));
    Renumber(AIndex);
}

std::unique_ptr<TqzPDPage> TqzPDPageTree::Take(size_t AIndex) {
    std::unique_ptr<TqzPDPage> page = std::move(FPageList[AIndex]);
    FPageList.erase(FPageList.begin() + static_cast<std::ptrdiff_t>(AIndex));
    FByRefValid = false;
    Renumber(AIndex);
    return page;
}

TqzPDPage* TqzPDPageTree::CreatePage(int32_t AfterPage, const TqzPDRect& MediaBox) {
    LoadPages();
    if (AfterPage < 1 || AfterPage > Count() + 1) return nullptr;
    TqzPDBaseDoc* base = FDoc->GetBaseDoc();
    if (!base) return nullptr;
    auto dict = std::make_unique<TqzPDDictionary>(FDoc->NewObjectNumber(), 0, base);
    dict->Add("Type", std::make_unique<TqzPDName>("Page"));
    dict->Add("Contents", std::make_unique<TqzPDArray>(base));
    if (FBaseObject && !FBaseObject->IsDirect())
        dict->Add("Parent", std::make_unique<TqzPDIndirectRef>(FBaseObject->GetObjNumber(), FBaseObject->GetGenNumber()));
    dict->SetIsWritten(false);
    dict->SetIsChanged(true);
    auto* stored = static_cast<TqzPDDictionary*>(base->AddToCollection(std::move(dict)));
    auto page = std::make_unique<TqzPDPage>(FDoc, this, stored);
    page->SetMediaBox(MediaBox.GetLeft(), MediaBox.GetTop(), MediaBox.GetRight(), MediaBox.GetBottom());
    TqzPDPage* result = page.get();
    Insert(static_cast<size_t>(AfterPage - 1), std::move(page));
    WriteCount();
    return result;
}

void TqzPDPageTree::DeletePage(int32_t PageNumber) {
    LoadPages();
    if (!InRange(PageNumber)) return;
    Take(static_cast<size_t>(PageNumber - 1));
    WriteCount();
}

void TqzPDPageTree::DeletePages(int32_t FirstPage, int32_t LastPage) {
    LoadPages();
    if (!InRange(FirstPage) || !InRange(LastPage)) return;
    for (int32_t n = LastPage; n >= FirstPage; --n) {
        std::unique_ptr<TqzPDPage> page = Take(static_cast<size_t>(n - 1));
        if (auto* d = page->GetDict()) d->Remove("Parent");
    }
    WriteCount();
}

void TqzPDPageTree::MovePage(int32_t MoveToAfterPage, int32_t PageToMove) {
    LoadPages();
    if (MoveToAfterPage < 0 || MoveToAfterPage > Count() || !InRange(PageToMove)) return;
    std::unique_ptr<TqzPDPage> page = Take(static_cast<size_t>(PageToMove - 1));
    Insert(static_cast<size_t>(MoveToAfterPage), std::move(page));
    FIsChanged = true;
}

std::unique_ptr<TqzPDPage> TqzPDPageTree::CopyOf(TqzPDPage& APage) {
    auto page = std::make_unique<TqzPDPage>(FDoc, this, nullptr);
    page->Assign(APage);
    if (!page->GetDict()) return nullptr;
    page->SetRotate(APage.GetRotate());
    if (FBaseObject && !FBaseObject->IsDirect())
        page->GetDict()->SetKeyValue(
            "Parent", std::make_unique<TqzPDIndirectRef>(FBaseObject->GetObjNumber(), FBaseObject->GetGenNumber()));
    return page;
}

TqzPDPage* TqzPDPageTree::InsertPage(int32_t AfterPage, TqzPDPage& APage, TqzPageInsertFlages) {
    LoadPages();
    if (AfterPage < 0 || AfterPage > Count()) return nullptr;
    auto page = CopyOf(APage);
    if (!page) return nullptr;
    TqzPDPage* result = page.get();
    Insert(static_cast<size_t>(AfterPage), std::move(page));
    return result;
}

void TqzPDPageTree::InsertPages(int32_t AfterPage, TqzPDDocument& SourceDoc, int32_t SourceStartPage,
                                int32_t NumOfPages, TqzPageInsertFlages InsertFlags) {
    LoadPages();
    const int32_t sourceCount = SourceDoc.PageCount();
    if (AfterPage < 0 || AfterPage > Count() || SourceStartPage < 1 || SourceStartPage > sourceCount ||
        NumOfPages < 0 || int64_t(SourceStartPage) + NumOfPages - 1 > sourceCount)
        return;
    // The pages as they are before the first copy lands: the source may be
    // this document, whose page numbers the copies shift.
    std::vector<TqzPDPage*> sources;
    for (int32_t i = 0; i < NumOfPages; ++i)
        if (TqzPDPage* source = SourceDoc.GetPage(SourceStartPage + i)) sources.push_back(source);
    int32_t at = AfterPage;
    for (TqzPDPage* source : sources)
        if (InsertPage(at, *source, InsertFlags)) ++at;
    WriteCount();
}

void TqzPDPageTree::ReplacePages(int32_t StartPage, TqzPDDocument& SourceDoc, int32_t SourceStartPage,
                                 int32_t NumOfPages, bool) {
    LoadPages();
    // Both ranges are checked before anything changes: a range that does
    // not fit would otherwise delete pages it never puts back.
    const auto fits = [NumOfPages](int32_t AFirst, int32_t ACount) {
        return AFirst >= 1 && int64_t(AFirst) + NumOfPages - 1 <= ACount;
    };
    if (NumOfPages < 0 || !fits(StartPage, Count()) || !fits(SourceStartPage, SourceDoc.PageCount()))
        throw std::out_of_range("page range out of range");
    // The copies are made first, from the source pages as they stand: the
    // source may be this document, whose pages the deletion shifts or takes.
    std::vector<std::unique_ptr<TqzPDPage>> copies;
    for (int32_t i = 0; i < NumOfPages; ++i)
        if (TqzPDPage* source = SourceDoc.GetPage(SourceStartPage + i))
            if (auto copy = CopyOf(*source)) copies.push_back(std::move(copy));
    for (int32_t n = StartPage + NumOfPages - 1; n >= StartPage; --n) {
        std::unique_ptr<TqzPDPage> page = Take(static_cast<size_t>(n - 1));
        if (auto* d = page->GetDict()) d->Remove("Parent");
    }
    size_t at = static_cast<size_t>(StartPage - 1);
    for (auto& copy : copies) Insert(at++, std::move(copy));
    WriteCount();
}

void TqzPDPageTree::RequestPages(int32_t StartPages, int32_t NumOfPages, const std::function<void()>&) {
    for (int32_t i = 0; i < NumOfPages; ++i) GetPage(StartPages + i);
}

namespace {

// Hands the decoded bytes of a page's content streams, one after the
// other as a reader runs them, to ABytes, and a line end after each stream
// (a token never runs on into the next stream); a stream that does not
// decode ends what is taken from it. ABytes returns false to stop.
template <class Bytes>
void ReadContent(const std::vector<TqzPDBaseObject*>& AStreams, Bytes ABytes) {
    for (TqzPDBaseObject* object : AStreams) {
        if (!object || !object->IsStream()) continue;
        auto* stream = static_cast<TqzPDStream*>(object);
        if (!stream->GetStream()) continue;
        bool more = true;
        try {
            stream->Reset();
            std::array<uint8_t, 16384> block;
            for (uint32_t n; more && (n = stream->Read(block)) > 0;)
                more = ABytes(std::string_view(reinterpret_cast<const char*>(block.data()), n));
            stream->Close();
        } catch (const std::exception&) {
        }
        if (!more || !ABytes(std::string_view("\n"))) return;
    }
}

// The decoded content as ReadContent gives it. Measured first, so that
// content past kMaxStitchedContent is refused (ExBadPage) before any of it
// is kept, and the rest is kept in one piece of the right size.
std::string DecodedContent(const std::vector<TqzPDBaseObject*>& AStreams) {
    constexpr size_t kMax = TqzPDPageTree::kMaxStitchedContent;
    size_t size = 0;
    ReadContent(AStreams, [&size](std::string_view ABytes) {
        size += ABytes.size();
        return size <= kMax;
    });
    if (size > kMax)
        throw ExBadPage("Bad Page: its content decodes to more than " + std::to_string(kMax >> 20) +
                        " MiB, more than a stitched page takes");
    std::string data;
    data.reserve(size);
    ReadContent(AStreams, [&data, size](std::string_view ABytes) {
        data.append(ABytes.substr(0, size - data.size()));
        return data.size() < size;
    });
    return data;
}

}  // namespace

std::string TqzPDPageTree::PageAsForm(TqzPDPage& ASource, TqzPDPage& ATarget) {
    // The source's drawing in its own resources: names it shares with the
    // target (/F1 on both) keep meaning what they meant on the source.
    const std::string data = DecodedContent(ASource.GetContents());
    auto dict = std::make_shared<TqzPDDictionary>(nullptr);
    dict->Add("Type", std::make_unique<TqzPDName>("XObject"));
    dict->Add("Subtype", std::make_unique<TqzPDName>("Form"));
    auto bbox = std::make_unique<TqzPDArray>();
    if (TqzPDRect* mb = ASource.GetMediabox()) {
        for (double v : {std::min(mb->GetLeft(), mb->GetRight()), std::min(mb->GetTop(), mb->GetBottom()),
                         std::max(mb->GetLeft(), mb->GetRight()), std::max(mb->GetTop(), mb->GetBottom())})
            bbox->Add(std::make_unique<TqzPDReal>(v));
    } else {
        for (double v : {0.0, 0.0, 612.0, 792.0}) bbox->Add(std::make_unique<TqzPDReal>(v));
    }
    dict->Add("BBox", std::move(bbox));
    // Named by reference where the source names them so (later edits of a
    // page give it its own copy first), else copied: the target's own
    // resources, which this form is about to join, are never its.
    if (TqzPDDictionary* res = ASource.GetResourceDict()) {
        if (!res->IsDirect())
            dict->Add("Resources", std::make_unique<TqzPDIndirectRef>(res->GetObjNumber(), res->GetGenNumber()));
        else
            dict->Add("Resources", res->Clone());
    }
    dict->Add("Length", std::make_unique<TqzPDInteger>(static_cast<int32_t>(data.size())));
    TqzPDBaseObject* form = ATarget.AddNewObject(std::make_unique<TqzPDStream>(MakeMemoryStream(data), dict));
    const std::string name = ATarget.GetResourceName(TqzResourceKind::XObject);
    ATarget.AddResource("XObject", name, std::make_unique<TqzPDIndirectRef>(form->GetObjNumber(), 0));
    return name;
}

void TqzPDPageTree::StitchPages(int32_t AStitchToPage, int32_t AStitchFromPage) {
    LoadPages();
    if (!InRange(AStitchToPage) || !InRange(AStitchFromPage)) return;
    TqzPDPage& target = *GetPage(AStitchToPage);
    TqzPDPage& source = *GetPage(AStitchFromPage);
    // Made first: a source refused leaves the target as it was.
    const std::string form = PageAsForm(source, target);
    if (target.GetPageWidth() < source.GetPageWidth())
        if (TqzPDRect* mb = source.GetMediabox())
            target.SetMediaBox(mb->GetLeft(), mb->GetTop(), mb->GetRight(), mb->GetBottom());
    // The target's drawing closed in q/Q, so a matrix or colour it leaves
    // set does not carry over onto the source's.
    target.AddContentStream("q\r\n", true);
    target.AddContentStream("Q\r\nq /" + EncodePDFName(form) + " Do Q", false);
    FIsChanged = true;
}

void TqzPDPageTree::StitchPagesSideBySide(int32_t AStitchToPage, int32_t AStitchFromPage) {
    LoadPages();
    if (!InRange(AStitchToPage) || !InRange(AStitchFromPage)) return;
    TqzPDPage& target = *GetPage(AStitchToPage);
    TqzPDPage& source = *GetPage(AStitchFromPage);
    TqzPDRect* smb = source.GetMediabox();
    const double sourceRight = smb ? smb->GetRight() : 0;
    // Made before the boxes change: stitching a page to itself takes the
    // page as it was, and a source refused leaves the target as it was.
    const std::string form = PageAsForm(source, target);
    if (TqzPDRect* tmb = target.GetMediabox()) {
        // Always the page's own box: an inherited one is shared with others.
        target.SetMediaBox(tmb->GetLeft(), tmb->GetTop(), sourceRight + tmb->GetRight(), tmb->GetBottom());
    }
    if (TqzPDRect* tcb = target.GetCropbox())
        target.SetCropBox(tcb->GetLeft(), tcb->GetTop(), sourceRight + tcb->GetRight(), tcb->GetBottom());
    target.AddContentStream("q\r\n", true);
    target.DoNotFreeContents = true;
    const double x = target.GetMediabox() ? target.GetMediabox()->GetRight() - sourceRight : 0;
    target.AddContentStream("Q\r\nq 1 0 0 1 " + FloatToPDFStr(x) + " 0 cm /" + EncodePDFName(form) + " Do Q", false);
    FIsChanged = true;
}

void TqzPDPageTree::Update() {
    // Untouched, the tree stays as the file has it; once any page was read
    // (and so may have changed) the whole list is written.
    if (!FLoaded && !FWalk) return;
    LoadPages();
    // Set before the pages are written: each names the root as its parent.
    if (!FPageList.empty() && !HasRootNode()) AdoptRoot();
    for (auto& page : FPageList) {
        // Nothing the intermediate nodes gave a page is lost when they go.
        page->PushInheritedAttributes();
        page->Update();
    }
    FIsChanged = true;
    // The root is written back whether or not it says /Type /Pages (files
    // leave it out and readers take them); it says so from now on.
    if (!HasRootNode()) return;
    auto* root = static_cast<TqzPDDictionary*>(FBaseObject);
    if (!root->LookUp("Type")) root->Add("Type", std::make_unique<TqzPDName>("Pages"));
    auto kids = std::make_unique<TqzPDArray>(FDoc->GetBaseDoc());
    for (auto& page : FPageList) {
        TqzPDBaseObject* d = page->GetBaseObject();
        if (d && !d->IsDirect()) kids->Add(std::make_unique<TqzPDIndirectRef>(d->GetObjNumber(), d->GetGenNumber()));
    }
    root->SetKeyValue("Kids", std::move(kids));
    WriteCount();
}

bool TqzPDPageTree::HasRootNode() const {
    return FBaseObject && FBaseObject->IsDict() && !FBaseObject->IsDict("Page");
}

// A catalog's /Pages may name no tree node (a number, a page; a file that
// names nothing there is refused when it opens): the document opens with no
// pages, and the pages created or copied into it would have no /Kids to be
// listed in, so the saved file would silently hold none. They get a new
// root instead, which the catalog names from now on.
void TqzPDPageTree::AdoptRoot() {
    auto* catalog = FParentElement ? PDAs<TqzPDDictionary>(FParentElement->GetBaseObject()) : nullptr;
    TqzPDBaseDoc* base = FDoc->GetBaseDoc();
    if (!catalog || !base) throw ExBadRootObj("Catalog not found: the pages have no page tree to be written in");
    auto dict = std::make_unique<TqzPDDictionary>(FDoc->NewObjectNumber(), 0, base);
    dict->Add("Type", std::make_unique<TqzPDName>("Pages"));
    dict->SetIsWritten(false);
    dict->SetIsChanged(true);
    FBaseObject = base->AddToCollection(std::move(dict));
    catalog->SetKeyValue("Pages", std::make_unique<TqzPDIndirectRef>(FBaseObject->GetObjNumber(), 0));
}
