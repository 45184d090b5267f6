/*
 * Converts between PDF destination arrays and the page, fit type and numbers they carry. Reading
 * is lazy: GetRect needs the fit type, GetDisplayOptions takes that from element 1 of the array,
 * and GetPage looks up element 0 through the document. ReadFromArray runs the same getters over a
 * borrowed array, while MakeArray goes the other way and writes the numbers in the order GetRect
 * reads them, so their two switches must change together. ResolveNamedDestination finds the array
 * that a name or string refers to in the catalog.
 */
#include "PDDestination.h"

#include "PDCatalog.h"
#include "PDDocument.h"
#include "PDIndirectRef.h"
#include "PDNamedDestinations.h"
#include "PDNumberCheck.h"
#include "PDObjectAccess.h"
#include "PDReal.h"

#include <array>

namespace {

// Indexed by the numeric value of TqzPageDisplayOptions, so the order must follow the enum:
// FitRect is 5 and kFitNames[5] is "FitR".
constexpr std::array<std::string_view, 9> kFitNames = {"",    "XYZ", "Fit",  "FitH", "FitV",
                                                       "FitR", "FitB", "FitBH", "FitBV"};

// A named destination is stored either as the array itself or as a dictionary that holds the array
// under /D.
TqzPDArray* DestOf(TqzPDBaseObject* AValue) {
    if (TqzPDArray* a = AsPDArray(AValue)) return a;
    if (TqzPDDictionary* d = AsPDDict(AValue)) return AsPDArray(d->LookUp("D"));
    return nullptr;
}

}  // namespace

std::string_view PDFitName(TqzPageDisplayOptions AOption) { return kFitNames[static_cast<size_t>(AOption)]; }

// The search starts at 1 because slot 0 belongs to None; an unknown name is thus told apart by
// nullopt and None is never the answer.
std::optional<TqzPageDisplayOptions> PDFitFromName(std::string_view AName) {
    for (size_t i = 1; i < kFitNames.size(); ++i)
        if (kFitNames[i] == AName) return static_cast<TqzPageDisplayOptions>(i);
    return std::nullopt;
}

TqzPDDestination::TqzPDDestination() : FRect(std::make_unique<TqzPDRect>()) {}

TqzPDDestination::TqzPDDestination(TqzPDDocument* AParentDoc, TqzPDBaseObject* ABaseObject,
                                   TqzPDElement* AParentElement)
    : FRect(std::make_unique<TqzPDRect>()) {
    FParentDoc = AParentDoc;
    FBaseObject = ABaseObject;
    FParentElement = AParentElement;
}

TqzPDDestination::TqzPDDestination(TqzPDDocument* AParentDoc, TqzPDPage* APage, TqzPageDisplayOptions ADisplayOption,
                                   const TqzPDRect* ARect)
    : FPage(APage), FDisplayOption(ADisplayOption), FRect(std::make_unique<TqzPDRect>()) {
    FParentDoc = AParentDoc;
    if (ARect) {
        FRect->SetValues(ARect->GetLeft(), ARect->GetTop(), ARect->GetRight(), ARect->GetBottom());
        FIsRectSet = true;
    }
}

TqzPDDestination::~TqzPDDestination() = default;

TqzPDArray* TqzPDDestination::Array() const { return AsPDArray(FBaseObject); }

TqzPDDocument* TqzPDDestination::GetDocument() const { return dynamic_cast<TqzPDDocument*>(FParentDoc); }

TqzPageDisplayOptions TqzPDDestination::GetDisplayOptions() {
    // None doubles as "not read yet", so an array without a known name at element 1 is looked at
    // again on the next call, and a fit type stored beforehand wins over the array.
    if (FDisplayOption == TqzPageDisplayOptions::None && Array())
        if (TqzPDName* n = AsPDName(Array()->Get(1)))
            FDisplayOption = PDFitFromName(n->GetValue()).value_or(TqzPageDisplayOptions::None);
    return FDisplayOption;
}

TqzPDPage* TqzPDDestination::GetPageIn(const TqzPDDocument* ADoc) {
    TqzPDPage* page = GetPage();
    return page && ADoc && page->GetDocument() == ADoc && page->GetDict() ? page : nullptr;
}

TqzPDPage* TqzPDDestination::GetPage() {
    // The page of the array is looked up at each call, not kept: a
    // bookmark or link outlives a page deleted after it was read.
    if (TqzPDPage* page = FPage.Get()) return page;
    if (Array())
        if (TqzPDDocument* doc = GetDocument()) return doc->GetPageByIndRef(Array()->GetRefObj(0));
    return nullptr;
}

TqzPDRect& TqzPDDestination::GetRect() {
    // Once set, the rectangle is not read again; only ReadFromArray clears the flag.
    if (FIsRectSet || !Array()) return *FRect;
    const TqzPageDisplayOptions option = GetDisplayOptions();
    if (option == TqzPageDisplayOptions::None) return *FRect;
    TqzPDArray& a = *Array();
    auto at = [&a](int32_t AIndex) { return PDNumberOr(a.Get(AIndex), 0); };
    double left = 0, top = 0, right = 0, bottom = 0;
    switch (option) {
    case TqzPageDisplayOptions::FitZoom:
        left = at(2), top = at(3), right = at(4);
        break;
    case TqzPageDisplayOptions::FitHeight:
    case TqzPageDisplayOptions::FitBoundingBoxHeight:
        top = at(2);
        break;
    case TqzPageDisplayOptions::FitWidth:
    case TqzPageDisplayOptions::FitBoundingBoxWidth:
        left = at(2);
        break;
    case TqzPageDisplayOptions::FitRect:
        // The array puts bottom before top, while SetValues takes top second: [page /FitR 10 500
        // 200 700] becomes left 10, top 700, right 200, bottom 500.
        left = at(2), bottom = at(3), right = at(4), top = at(5);
        break;
    default:
        break;
    }
    FRect->SetValues(left, top, right, bottom);
    FIsRectSet = true;
    return *FRect;
}

void TqzPDDestination::ReadFromArray(TqzPDDocument* ADoc, TqzPDArray& AArray) {
    if (ADoc) FParentDoc = ADoc;
    // The getters read through FBaseObject, so AArray takes its place for the length of this call.
    TqzPDBaseObject* saved = FBaseObject;
    FBaseObject = &AArray;
    // Page, fit type and flag are cleared first; otherwise the getters would answer from what was
    // stored before and not look at AArray.
    FPage.Reset();
    FDisplayOption = TqzPageDisplayOptions::None;
    FIsRectSet = false;
    // Stored now, because GetPage can no longer reach AArray once FBaseObject is put back.
    FPage = TqzPDPageHandle(GetPage());
    GetRect();
    // Without a fit type there are no numbers: the rectangle reads as zero.
    if (!FIsRectSet) {
        FRect->SetValues(0, 0, 0, 0);
        FIsRectSet = true;
    }
    FBaseObject = saved;
}

void TqzPDDestination::SetFromFitName(std::string_view AName) {
    FPage.Reset();
    // An unknown name leaves the earlier fit type in place.
    if (auto option = PDFitFromName(AName)) FDisplayOption = *option;
    FRect->SetValues(0, 0, 0, 0);
    FIsRectSet = true;
}

std::unique_ptr<TqzPDArray> TqzPDDestination::MakeArray(TqzPageDisplayOptions AOption, TqzPDObjectPtr APageElement,
                                                        const TqzPDRect& ANumbers) {
    auto array = std::make_unique<TqzPDArray>();
    array->Add(std::move(APageElement));
    // Without a fit type the array holds the page element alone.
    if (AOption == TqzPageDisplayOptions::None) return array;
    array->Add(std::make_unique<TqzPDName>(PDFitName(AOption)));
    // A destination's numbers are positions (and a zoom factor), whoever set them.
    auto add = [&array](double AValue) {
        array->Add(std::make_unique<TqzPDReal>(PDNumberCheck::Coordinate(AValue, "a destination's position")));
    };
    switch (AOption) {
    case TqzPageDisplayOptions::FitZoom:
        add(ANumbers.GetLeft()), add(ANumbers.GetTop()), add(ANumbers.GetRight());
        break;
    case TqzPageDisplayOptions::FitHeight:
    case TqzPageDisplayOptions::FitBoundingBoxHeight:
        add(ANumbers.GetTop());
        break;
    case TqzPageDisplayOptions::FitWidth:
    case TqzPageDisplayOptions::FitBoundingBoxWidth:
        add(ANumbers.GetLeft());
        break;
    case TqzPageDisplayOptions::FitRect:
        add(ANumbers.GetLeft()), add(ANumbers.GetBottom()), add(ANumbers.GetRight()), add(ANumbers.GetTop());
        break;
    default:
        break;
    }
    return array;
}

// Only the vertical values change: with a height of 800, Top 100 becomes 700 and Bottom 300
// becomes 500, so Top stays the larger in upward-running PDF space.
TqzPDRect TqzPDDestination::FromTopOfPage(const TqzPDRect& ARect, double AHeight) {
    return TqzPDRect(ARect.GetLeft(), AHeight - ARect.GetTop(), ARect.GetRight(), AHeight - ARect.GetBottom());
}

TqzPDArray* ResolveNamedDestination(TqzPDDocument* ADoc, TqzPDBaseObject* AName) {
    if (!ADoc || !AName || !ADoc->GetCatalog()) return nullptr;
    TqzPDDictionary* root = AsPDDict(ADoc->GetCatalog()->GetBaseObject());
    if (!root) return nullptr;
    // The object's type picks the place to look: a name is a key of the catalog's /Dests
    // dictionary, a string is searched for in the name tree.
    if (TqzPDName* name = AsPDName(AName)) {
        TqzPDDictionary* dests = AsPDDict(root->LookUp("Dests"));
        return dests ? DestOf(dests->LookUp(name->GetValue())) : nullptr;
    }
    if (!AsPDString(AName)) return nullptr;
    TqzPDDictionary* names = AsPDDict(root->LookUp("Names"));
    TqzPDDictionary* tree = names ? AsPDDict(names->LookUp("Dests")) : nullptr;
    return DestOf(ADoc->GetCatalog()->NamedDestinations().Find(tree, PDStringBytes(AName)));
}
