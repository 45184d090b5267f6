// Content layers of a page: a new stream under or over what the page shows,
// and what the content writer asks of the page it draws on (box, rotation,
// resources and new numbered objects).

#include "PDPage.h"

#include "PDArray.h"
#include "PDBaseDoc.h"
#include "PDContentStream.h"
#include "PDContents.h"
#include "PDDictionary.h"
#include "PDDocument.h"
#include "PDIndirectRef.h"
#include "PDInteger.h"
#include "PDStream.h"

#include <algorithm>

std::unique_ptr<TqzPDContentStream> TqzPDPage::NewContentStream(std::string_view AText) {
    std::string data(AText);
    data += "\r\n";
    return std::make_unique<TqzPDContentStream>(GetDocument(), this, NewStreamObject(data));
}

void TqzPDPage::SetRenderMode(TRenderMode RenderMode) {
    FCurrentCS.reset();
    TqzPDArray* array = ContentsArray();
    if (!array) return;
    auto ref = [](const TqzPDContentStream& s) {
        return std::make_unique<TqzPDIndirectRef>(s.GetBaseObject()->GetObjNumber(), 0);
    };
    auto open = NewContentStream("q");
    auto close = NewContentStream("Q");
    auto open2 = NewContentStream("q");
    auto close2 = NewContentStream("Q");
    auto layer = NewContentStream("");
    if (RenderMode == TRenderMode::rmOverLay) {
        // q E Q q N Q: the layer draws last, over the page.
        array->Insert(ref(*open), 0);
        array->Add(ref(*close));
        array->Add(ref(*open2));
        array->Add(ref(*layer));
        array->Add(ref(*close2));
    } else {
        // q N Q q E Q: the layer draws first, under the page.
        array->Insert(ref(*open2), 0);
        array->Insert(ref(*close2), 0);
        array->Insert(ref(*layer), 0);
        array->Insert(ref(*open), 0);
        array->Add(ref(*close));
    }
    array->SetIsChanged(true);
    GetDict()->SetIsChanged(true);
    FContents.reset();
    FCurrentCS = std::move(layer);
}

std::array<double, 4> TqzPDPage::GetWriteBox() {
    const std::optional<std::array<double, 4>> box = GetShownBox();
    if (!box) return {0, 0, 0, 0};
    const auto [x1, y1, x2, y2] = *box;
    return {std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
}

int32_t TqzPDPage::GetWriteRotation() {
    const int32_t r = ((GetRotate() % 360) + 360) % 360;
    // Only quarter turns are valid; others show unturned.
    return r % 90 == 0 ? r : 0;
}

std::string TqzPDPage::NewResourceName(TqzPDResourceType AType) {
    return GetResourceName(static_cast<TqzResourceKind>(AType));
}

TqzPDBaseObject* TqzPDPage::AddNewObject(TqzPDObjectPtr AObject) {
    TqzPDBaseDoc* base = GetDocument()->GetBaseDoc();
    AObject->SetObjNumber(GetDocument()->NewObjectNumber());
    AObject->SetGenNumber(0);
    AObject->SetIsChanged(true);
    return base->AddToCollection(std::move(AObject));
}

void TqzPDPage::AddResourceRef(TqzPDResourceType AType, std::string_view AName, const TqzPDBaseObject& AObject) {
    AddResource(AType, AName, AObject);
}

void TqzPDPage::AddResource(TqzPDResourceType ResType, std::string_view ResName, const TqzPDBaseObject& AResObject) {
    // /ProcSet is an array of names, not a category of named resources.
    if (ResType == TqzPDResourceType::resProcSet) return;
    if (AResObject.IsDirect()) AddResource(ResourceCategory(ResType), ResName, const_cast<TqzPDBaseObject&>(AResObject).Clone());
    else
        AddResource(ResourceCategory(ResType), ResName,
                    std::make_unique<TqzPDIndirectRef>(AResObject.GetObjNumber(), AResObject.GetGenNumber()));
}

double TqzPDPage::ConvertYToPDF(double y) {
    const TqzPageSize size = GetPageSize();
    const int32_t r = GetWriteRotation();
    const double h = (r == 90 || r == 270) ? size.Width : size.Height;
    // A point below the page stays below it (negative), not mirrored back in.
    return h - y;
}

TqzPDRect TqzPDPage::ConvertRectToPDF(const TqzPDRect& ARect) {
    const double a = ConvertYToPDF(ARect.GetTop()), b = ConvertYToPDF(ARect.GetBottom());
    // Lower edge second, upper edge fourth, as PDF rectangles are written.
    return TqzPDRect(std::min(ARect.GetLeft(), ARect.GetRight()), std::min(a, b), std::max(ARect.GetLeft(), ARect.GetRight()),
                     std::max(a, b));
}

void TqzPDPage::UpdateContentLength() {
    if (!FCurrentCS) return;
    TqzPDBaseObject* s = FCurrentCS->GetBaseObject();
    if (!s || !s->IsStream()) return;
    // Drawing after a save changes the stream again: the next save writes it.
    s->SetIsChanged(true);
    if (TqzPDDictionary* dict = static_cast<TqzPDStream*>(s)->GetDict())
        dict->SetKeyValue("Length", std::make_unique<TqzPDInteger>(static_cast<int32_t>(FCurrentCS->GetDataSize())));
}
