#include "JBIG2Page.h"

#include "JBIG2Document.h"
#include "JBIG2Refinement.h"

#include <algorithm>
#include <set>

namespace {

// Whether drawing any pixels with AOp onto a page of the default pixel
// ADefault leaves exactly those pixels.
bool CombinesToTheSource(int ADefault, FCombinationOPerator AOp) {
    if (AOp == REPLACEOP) return true;
    return ADefault ? AOp == ANDOP || AOp == XNOROP : AOp == OROP || AOp == XOROP;
}

}  // namespace

TqzPageInformation::TqzPageInformation(TqzIOStream Asis) {
    FbitmapWidth = Asis.GetU32();
    FbitmapHeight = Asis.GetU32();
    FresolutionX = Asis.GetU32();
    FresolutionY = Asis.GetU32();
    const uint8_t flags = Asis.GetU8();
    FcombinationOperatorOverrideAllowed = (flags >> 6) & 1;
    FrequiresAuxiliaryBuffer = (flags >> 5) & 1;
    FCombOPerator = CombinationOperatorFromCode((flags >> 3) & 3);
    FdefaultPixelValue = (flags >> 2) & 1;
    FmightContainRefinements = (flags >> 1) & 1;
    FisLossless = flags & 1;
    // Older streams may stop before the striping field.
    const int64_t striping = Asis.ReadBits(16);
    if (striping >= 0) {
        FisStriped = (striping >> 15) & 1;
        FmaxStripeSize = uint16_t(striping & 0x7FFF);
    }
}

TqzSegmentHeader* TqzJBIG2Page::GetSegment(uint32_t Key) const {
    auto it = FSegments.find(Key);
    if (it != FSegments.end()) return it->second;
    return FDocument ? FDocument->GetGlobalSegment(Key) : nullptr;
}

TqzPageInformation* TqzJBIG2Page::GetPageInformationSegment() {
    for (auto& [nr, seg] : FSegments) {
        if (seg->GetSegmentType() != jbig2::PageInformation) continue;
        try {
            return dynamic_cast<TqzPageInformation*>(seg->GetSegmentData());
        } catch (const TqzJBIG2Exception&) {
            return nullptr;
        }
    }
    return nullptr;
}

uint32_t TqzJBIG2Page::FinalHeight(const TqzPageInformation& AInfo) {
    if (AInfo.FbitmapHeight != 0xFFFFFFFFu) return AInfo.FbitmapHeight;
    // Height known only from the stripes: the last stripe's end, or the
    // lowest row a region reaches when no end-of-stripe says more.
    int64_t height = 0;
    for (auto& [nr, seg] : FSegments) {
        try {
            if (seg->GetSegmentType() == jbig2::EndOfStripe) {
                if (auto* eos = dynamic_cast<TqzEndOfStripe*>(seg->GetSegmentData()))
                    height = std::max<int64_t>(height, int64_t(eos->FlineNumber) + 1);
            } else if (jbig2::IsImmediateRegion(seg->GetSegmentType())) {
                if (auto* region = dynamic_cast<TqzIRegion*>(seg->GetSegmentData())) {
                    const auto& info = region->GetRegionInfo();
                    height = std::max<int64_t>(height, int64_t(info.FyLocation) + info.FbitmapHeight);
                }
            }
        } catch (const TqzJBIG2Exception&) {
        }
    }
    return uint32_t(std::min<int64_t>(height, INT32_MAX));
}

TqzBitmapPtr TqzJBIG2Page::GetBitmap() {
    if (FComposed) return FPageBitmap;
    FComposed = true;
    TqzPageInformation* info = GetPageInformationSegment();
    if (!info) return nullptr;
    const uint32_t width = info->FbitmapWidth;
    const uint32_t height = FinalHeight(*info);
    if (width > uint32_t(INT32_MAX) || height > uint32_t(INT32_MAX) ||
        uint64_t(width) * height > uint64_t(jbig2::MaxPixels))
        return nullptr;
    TqzIOStream reader = FSegments.begin()->second->GetDataInputStream();
    reader.Budget().Allow(int64_t(width) * height * jbig2::WorkPerPagePixel);
    // Made-up data may fill the page once, as other readers fill it.
    reader.Budget().AllowMadeUp(int64_t(width) * height);
    // The page is made when the first region is drawn on it, so that a
    // first region that is the whole page can become the page itself.
    auto blankPage = [&] {
        if (FPageBitmap) return;
        FPageBitmap = std::make_shared<TqzImageBitmap>(int32_t(width), int32_t(height));
        FPageBitmap->Fill(info->FdefaultPixelValue);
    };
    // Regions no other segment of the page refers to are drawn once and let
    // go: the page never keeps a copy of each of them beside itself.
    std::set<uint32_t> referred;
    for (auto& [nr, seg] : FSegments)
        for (const TqzSegmentHeader* rt : seg->GetRTSegments()) referred.insert(rt->GetSegmentNumber());

    for (auto& [nr, seg] : FSegments) {
        if (!jbig2::IsImmediateRegion(seg->GetSegmentType())) continue;
        try {
            auto* region = dynamic_cast<TqzIRegion*>(seg->GetSegmentData());
            if (!region) continue;
            const TqzRegionSegmentInformation& ri = region->GetRegionInfo();
            FCombinationOPerator op = info->FcombinationOperatorOverrideAllowed ? ri.FCombOPerator
                                                                              : info->FCombOPerator;
            auto* refinement = dynamic_cast<TqzGenericRefinementRegion*>(region);
            if (refinement && refinement->RefinesPage()) {
                // Refining the page itself: the part of the page under the
                // region is the reference, and the result replaces it.
                blankPage();
                refinement->SetPageReference(FPageBitmap->GetRegionOfInterest(
                    ri.FxLocation, ri.FyLocation, ri.FbitmapWidth, ri.FbitmapHeight));
                op = REPLACEOP;
            }
            TqzBitmapPtr bm = referred.count(nr) ? region->GetRegionBitmap() : region->TakeRegionBitmap();
            if (!bm) continue;
            if (!FPageBitmap && bm.use_count() == 1 && bm->GetWidth() == int32_t(width) &&
                bm->GetHeight() == int32_t(height) && ri.FxLocation == 0 && ri.FyLocation == 0 &&
                CombinesToTheSource(info->FdefaultPixelValue, op)) {
                // Drawn on the blank page it gives its own pixels: it is the page.
                FPageBitmap = std::move(bm);
                FPageBitmap->ClearSpareBits();  // as a blit would leave them
                continue;
            }
            blankPage();
            FPageBitmap->Blit(*bm, ri.FxLocation, ri.FyLocation, op);
        } catch (const TqzJBIG2Exception&) {
            // A region that cannot be decoded is left out.
        }
    }
    blankPage();  // a page without regions
    return FPageBitmap;
}
