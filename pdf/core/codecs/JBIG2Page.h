#pragma once
// Page composition: the page information segment (size, default pixel,
// default operator, striping), end-of-stripe segments, and the drawing of
// the page's immediate regions, in segment-number order, onto the page.

#include "JBIG2Segment.h"

#include <map>

class TqzPageInformation : public TqzISegmentData {
public:
    explicit TqzPageInformation(TqzIOStream Asis);

    uint32_t FbitmapWidth = 0;
    uint32_t FbitmapHeight = 0;  // 0xFFFFFFFF: known only from the stripes
    uint32_t FresolutionX = 0;
    uint32_t FresolutionY = 0;
    bool FcombinationOperatorOverrideAllowed = false;
    FCombinationOPerator FCombOPerator = OROP;
    bool FrequiresAuxiliaryBuffer = false;
    int FdefaultPixelValue = 0;
    bool FmightContainRefinements = false;
    bool FisLossless = false;
    bool FisStriped = false;
    uint16_t FmaxStripeSize = 0;
};

class TqzEndOfStripe : public TqzISegmentData {
public:
    explicit TqzEndOfStripe(TqzIOStream Asis) : FlineNumber(Asis.GetU32()) {}
    uint32_t FlineNumber;
};

class TqzJBIG2Page {
public:
    // ADocument holds the global segments the page may use (may be null).
    TqzJBIG2Page(const TqzJBIG2Document* ADocument, uint32_t APageNumber)
        : FDocument(ADocument), FPageNumber(APageNumber) {}

    // A second segment with a number already held is ignored.
    void Add(TqzSegmentHeader* ASegment) { FSegments.emplace(ASegment->GetSegmentNumber(), ASegment); }
    // The composed page; composes on the first call. nullptr when the page
    // has no usable page information. A region that cannot be decoded is
    // left out; the others are drawn.
    TqzBitmapPtr GetBitmap();
    TqzPageInformation* GetPageInformationSegment();
    // The page's segment of that number, else the document's global
    // segment of that number; nullptr when there is neither.
    TqzSegmentHeader* GetSegment(uint32_t Key) const;
    uint32_t GetPageNumber() const { return FPageNumber; }

private:
    uint32_t FinalHeight(const TqzPageInformation& AInfo);

    const TqzJBIG2Document* FDocument;
    uint32_t FPageNumber;
    std::map<uint32_t, TqzSegmentHeader*> FSegments;
    TqzBitmapPtr FPageBitmap;
    bool FComposed = false;
};
