/*
 * Flattens a loaded document's page tree into a list of pages and renders a page by handing its
 * contents to the interpreter. The first call for a page or the page count walks the tree once;
 * resources, boxes and rotation pass down from node to kid, and a node without kids becomes a
 * page. Pages hold plain pointers to the services and into the document, so both must outlive
 * them. Object numbers go through the document's cross-reference table, which may be absent.
 */
#include "BaseDocServices.h"

#include "CMapFolder.h"

#include "PDArray.h"
#include "PDBaseDoc.h"
#include "PDContents.h"
#include "PDDictionary.h"
#include "PDExportDevice.h"
#include "PDNumber.h"
#include "PDReader.h"
#include "PDXRef.h"
#include "qzCommon.h"

#include <exception>
#include <set>

namespace {

std::optional<TqzPageBox> ReadBox(TqzPDBaseObject* AObject) {
    if (!AObject || !AObject->IsArray()) return std::nullopt;
    auto* a = static_cast<TqzPDArray*>(AObject);
    // The box is taken whole or not at all: a wrong length or one entry that is not a number gives
    // nothing, so the caller keeps the inherited box.
    if (a->GetLength() != 4) return std::nullopt;
    TqzPageBox box{};
    for (int32_t i = 0; i < 4; ++i)
        if (!PDNumberValue(a->Get(i), box[i])) return std::nullopt;
    return box;
}

// What a page takes from the page-tree nodes above it.
struct Inherited {
    TqzPDDictionary* Resources = nullptr;
    std::optional<TqzPageBox> MediaBox;
    std::optional<TqzPageBox> CropBox;
    int32_t Rotate = 0;
};

// AFrom is a copy, so what one kid sets never reaches its siblings. An entry that is missing or of
// the wrong type leaves the inherited value: under a parent with Rotate 90, a kid without the
// entry gets 90 and a kid with 0 gets 0.
Inherited Inherit(TqzPDDictionary* ANode, Inherited AFrom) {
    if (TqzPDBaseObject* r = ANode->LookUp("Resources"); r && r->IsDict())
        AFrom.Resources = static_cast<TqzPDDictionary*>(r);
    if (auto box = ReadBox(ANode->LookUp("MediaBox"))) AFrom.MediaBox = box;
    if (auto box = ReadBox(ANode->LookUp("CropBox"))) AFrom.CropBox = box;
    int32_t rotate = 0;
    if (PDIntegerValue(ANode->LookUp("Rotate"), rotate)) AFrom.Rotate = rotate;
    return AFrom;
}

}  // namespace

TqzBaseDocPage::TqzBaseDocPage(TqzPDDocumentServices* ADoc, int32_t ANumber, TqzPDDictionary* ADict,
                               TqzPDDictionary* AResources, std::optional<TqzPageBox> AMediaBox,
                               std::optional<TqzPageBox> ACropBox, int32_t ARotate)
    : FDoc(ADoc), FNumber(ANumber), FDict(ADict), FResources(AResources, ADoc), FHasResources(AResources != nullptr),
      FMediaBox(AMediaBox), FCropBox(ACropBox), FRotate(ARotate) {}

TqzPDResourceServices* TqzBaseDocPage::GetResource() { return FHasResources ? &FResources : nullptr; }

std::vector<TqzPDBaseObject*> TqzBaseDocPage::GetContents() {
    return TqzPDContents::StreamsOf(FDoc, FDict->LookUp("Contents"));
}

int32_t TqzBaseDocPage::EffectiveRotation(int32_t ARotate) const {
    // The sum is taken in 64 bits so that two large angles cannot overflow. The remainder keeps
    // the sign of the sum, hence the correction below: -90 becomes 270, while 270 + 180 = 450
    // becomes 90.
    const int64_t sum = (static_cast<int64_t>(ARotate) + FRotate) % 360;
    return static_cast<int32_t>(sum < 0 ? sum + 360 : sum);
}

void TqzBaseDocPage::Render(TqzPDExportDevice& ADevice, double hDPI, double vDPI, int32_t ARotate) {
    // The device sees the caller's rotation alone; the page's own is added only afterwards, for
    // Display.
    if (!ADevice.CheckPageSlice(nullptr, hDPI, vDPI, ARotate, false, true, 0, 0, 0, 0)) return;
    const int32_t rotate = EffectiveRotation(ARotate);
    TqzPDContents contents(FDoc, FDict->LookUp("Contents"), this);
    if (contents.GetStreams().empty()) return;
    const std::optional<TqzPageBox> box = GetBox();
    std::span<const double> boxSpan;
    // The span only points into box, so box has to live until Display returns. Without any box the
    // span stays empty.
    if (box) boxSpan = *box;
    contents.Display(ADevice, FNumber, true, FCropBox, boxSpan, rotate, vDPI, hDPI);
}

TqzBaseDocServices::TqzBaseDocServices(TqzPDBaseDoc& ABaseDoc) : FBaseDoc(&ABaseDoc) {}

// Defined here because the header only forward-declares TqzPDBaseDoc, and the owning pointer needs
// the full type to delete it. FOwnedDoc is declared before FPages, so the pages are destroyed
// first.
TqzBaseDocServices::~TqzBaseDocServices() = default;

std::unique_ptr<TqzBaseDocServices> TqzBaseDocServices::Open(const std::filesystem::path& AFileName,
                                                             std::string_view APassword) {
    auto doc = std::make_unique<TqzPDBaseDoc>();
    doc->LoadDocument(AFileName, APassword);
    auto services = std::make_unique<TqzBaseDocServices>(*doc);
    // Moving the pointer does not move the document, so the address the constructor stored in
    // FBaseDoc stays good.
    services->FOwnedDoc = std::move(doc);
    return services;
}

void TqzBaseDocServices::BuildPageList() {
    // Set before anything can fail, so a document without a usable page tree keeps its empty list
    // and is not walked again.
    FPagesBuilt = true;
    TqzPDDictionary* root = nullptr;
    try {
        root = FBaseDoc->GetDocRoot();
    } catch (const std::exception&) {
        return;  // no catalog: no pages
    }
    if (!root) return;
    TqzPDBaseObject* top = root->LookUp("Pages");
    if (!top || !top->IsDict()) return;
    // Every node is entered once, so a tree that refers back to itself ends.
    std::set<const TqzPDBaseObject*> visited;
    auto walk = [&](auto&& self, TqzPDDictionary* node, Inherited inherited, int depth) -> void {
        // The top node has depth 0, so nodes down to depth 256 are entered. A dictionary reached a
        // second time adds no second page.
        if (depth > kMaxTreeDepth || !visited.insert(node).second) return;
        inherited = Inherit(node, inherited);
        TqzPDBaseObject* kids = node->LookUp("Kids");
        // The Kids array alone decides what a node is, not its Type entry. An empty array
        // therefore yields no page.
        if (kids && kids->IsArray()) {
            auto* a = static_cast<TqzPDArray*>(kids);
            for (int32_t i = 0; i < a->GetLength(); ++i) {
                TqzPDBaseObject* kid = a->Get(i);
                if (kid && kid->IsDict()) self(self, static_cast<TqzPDDictionary*>(kid), inherited, depth + 1);
            }
            return;
        }
        const int32_t number = static_cast<int32_t>(FPages.size()) + 1;
        // Each page is allocated on its own, so pointers to it stay valid while the vector grows.
        FPages.push_back(std::make_unique<TqzBaseDocPage>(this, number, node, inherited.Resources, inherited.MediaBox,
                                                          inherited.CropBox, inherited.Rotate));
    };
    walk(walk, static_cast<TqzPDDictionary*>(top), Inherited{}, 0);
}

TqzBaseDocPage* TqzBaseDocServices::GetBaseDocPage(int32_t Index) {
    if (!FPagesBuilt) BuildPageList();
    // Page numbers start at 1: with three pages, 1 to 3 are valid, and 0 or 4 gives null.
    if (Index < 1 || Index > static_cast<int32_t>(FPages.size())) return nullptr;
    return FPages[static_cast<size_t>(Index - 1)].get();
}

int32_t TqzBaseDocServices::GetPageCount() {
    if (!FPagesBuilt) BuildPageList();
    return static_cast<int32_t>(FPages.size());
}

int32_t TqzBaseDocServices::GetLastObjectNumber() {
    TqzPDReader* reader = FBaseDoc->GetReader();
    return reader && reader->GetXRef() ? static_cast<int32_t>(reader->GetXRef()->GetLastObjectNumber()) : 0;
}

void TqzBaseDocServices::SetLastObjectNumber(int32_t Value) {
    TqzPDReader* reader = FBaseDoc->GetReader();
    if (reader && reader->GetXRef()) reader->GetXRef()->SetLastObjectNumber(static_cast<uint32_t>(Value));
}

const TqzFontMap& TqzBaseDocServices::GetFontList() {
    // The optional records that the map was built, so even an empty map is not built again.
    if (!FFontList) FFontList = BuildFontMap();
    return *FFontList;
}

std::optional<std::filesystem::path> TqzBaseDocServices::FindCMap(std::string_view AName) {
    return FindCMapFile(WideStrToUTF8(FCMapPath), AName);
}
