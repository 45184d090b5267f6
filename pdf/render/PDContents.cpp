#include "PDContents.h"

#include "PDPageBuild.h"

#include "PDArray.h"
#include "PDBaseDoc.h"
#include "PDContentStream.h"
#include "PDDictionary.h"
#include "PDIndirectRef.h"
#include "PDExportDevice.h"
#include "PDState.h"

#include <algorithm>

TqzPDContents::TqzPDContents(TqzPDDocumentServices* ADoc, TqzPDBaseObject* AContents, TqzPDPageServices* APage)
    : FDoc(ADoc), FPage(APage), FContents(AContents), FStreams(StreamsOf(ADoc, AContents)) {}

void TqzPDContents::AddStream(TqzPDBaseObject* AStream, bool AtFirst, int32_t AtIndex) {
    TqzPDBaseDoc* base = FDoc ? FDoc->GetBaseDoc() : nullptr;
    if (!AStream || !AStream->IsStream() || AStream->IsDirect() || !base || !FContents) return;
    TqzPDBaseObject* contents = FContents;
    if (contents->IsIndirectRef()) contents = base->GetObject(contents->GetObjNumber());
    if (!contents) return;
    auto refTo = [](const TqzPDBaseObject& AObject) {
        return std::make_unique<TqzPDIndirectRef>(AObject.GetObjNumber(), AObject.GetGenNumber());
    };
    if (contents->IsArray()) {
        auto* array = static_cast<TqzPDArray*>(contents);
        if (AtIndex >= 0) {
            const int32_t at = std::min(AtIndex, array->GetLength());
            array->Insert(refTo(*AStream), at);
            FStreams.insert(FStreams.begin() + std::min<size_t>(size_t(AtIndex), FStreams.size()), AStream);
        } else if (AtFirst) {
            array->Insert(refTo(*AStream), 0);
            FStreams.insert(FStreams.begin(), AStream);
        } else {
            array->Add(refTo(*AStream));
            FStreams.push_back(AStream);
        }
        array->SetIsChanged(true);
        return;
    }
    TqzPDDictionary* page = FPage ? FPage->GetPageDict() : nullptr;
    if (!contents->IsStream() || !page || contents->IsDirect()) return;
    const int32_t number = FDoc->GetLastObjectNumber() + 1;
    FDoc->SetLastObjectNumber(number);
    auto array = std::make_unique<TqzPDArray>(base, static_cast<uint32_t>(number), 0);
    const bool first = AtFirst || AtIndex != -1;
    if (first) {
        array->Add(refTo(*AStream));
        array->Add(refTo(*contents));
        FStreams.insert(FStreams.begin(), AStream);
    } else {
        array->Add(refTo(*contents));
        array->Add(refTo(*AStream));
        FStreams.push_back(AStream);
    }
    array->SetIsChanged(true);
    FContents = base->AddToCollection(std::move(array));
    page->SetKeyValue("Contents", std::make_unique<TqzPDIndirectRef>(static_cast<uint32_t>(number), 0));
    page->SetIsChanged(true);
}

std::vector<TqzPDBaseObject*> TqzPDContents::StreamsOf(TqzPDDocumentServices* ADoc, TqzPDBaseObject* AContents) {
    std::vector<TqzPDBaseObject*> out;
    if (AContents && AContents->IsIndirectRef() && ADoc && ADoc->GetBaseDoc())
        AContents = ADoc->GetBaseDoc()->GetObject(AContents->GetObjNumber());
    if (!AContents) return out;
    if (AContents->IsArray()) {
        auto* a = static_cast<TqzPDArray*>(AContents);
        for (int32_t i = 0; i < a->GetLength(); ++i)
            if (TqzPDBaseObject* part = a->Get(i)) out.push_back(part);
    } else if (AContents->IsStream()) {
        out.push_back(AContents);
    }
    return out;
}

TqzPDBaseObject* TqzPDContents::GetStream(int32_t Index) const {
    return Index >= 0 && Index < GetStreamCount() ? FStreams[static_cast<size_t>(Index)] : nullptr;
}

void TqzPDContents::Display(TqzPDExportDevice& ADevice, int32_t PageNum, bool RenderAnnots,
                            const std::optional<std::array<double, 4>>& ClipBox, std::span<const double> Box,
                            int32_t Rotate, double vDPI, double hDPI) {
    // Colour spaces and functions of the page's objects are built once for
    // the whole run, whatever draws them again.
    const TqzPDPageBuild::Scope build;
    auto state = std::make_unique<TqzPDState>(hDPI, vDPI, Rotate, Box);
    state->SetPageNumber(PageNum);
    ADevice.StartPage(PageNum, *state);
    if (ClipBox) {
        const auto& c = *ClipBox;
        state->MoveTo(c[0], c[1]);
        state->LineTo(c[2], c[1]);
        state->LineTo(c[2], c[3]);
        state->LineTo(c[0], c[3]);
        state->ClosePath();
        ADevice.Clip(*state);
        state->ClearPath();
    }
    // The streams are one content stream: what one of them begins (an
    // operand, an array, a string, an inline image) the next one ends.
    // The run (and the state it ends with) lasts until the page ends.
    TqzPDContentStream run(FDoc, FStreams);
    if (!FStreams.empty()) {
        run.SetState(std::move(state));
        run.Display(ADevice, hDPI, vDPI, PageNum, Rotate, Box);
    }
    // Annotations other than form fields have nothing else to show them;
    // fields are drawn from their appearances only when asked, since on
    // screen they can be shown by interactive widgets instead.
    if (FPage) FPage->RenderAnnots(ADevice, hDPI, vDPI, RenderAnnots);
    ADevice.EndPage();
}
