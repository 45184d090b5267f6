/*
 * Ties a shape widget to the region that owns it, and works out a selected region's type, corners
 * and size from that widget on each call, so they follow its bounds.
 */
#include "qzRegion.h"

TqzRegion::TqzRegion(std::unique_ptr<TqzHighlightWidget> AWidget, bool AInteractive, bool ATransparent)
    : FRegionHighlighter(std::move(AWidget)), FInteractive(AInteractive), FTransparent(ATransparent) {
    // AWidget must not be null. The widget points back at this region from here on.
    FRegionHighlighter->SetAssociatedRgn(this);
}

TqzRegion::~TqzRegion() = default;

TqzSelectionType TqzSelectedRegion::RegionType() const {
    const auto* widget = dynamic_cast<const TqzRegionSelectionWidget*>(&RegionHighlighter());
    // A widget of another class counts as a text selection.
    return widget ? widget->SelectionType() : TqzSelectionType::stText;
}

QPoint TqzSelectedRegion::StartPoint() const {
    const TqzIntRect& r = RegionHighlighter().ActualBoundsRect();
    return QPoint(r.Left, r.Top);
}

QPoint TqzSelectedRegion::EndPoint() const {
    const TqzIntRect& r = RegionHighlighter().ActualBoundsRect();
    return QPoint(r.Right, r.Bottom);
}

int32_t TqzSelectedRegion::Width() const {
    const TqzIntRect& r = RegionHighlighter().ActualBoundsRect();
    // Left 300 and Right 120 give -180.
    return r.Right - r.Left;
}

int32_t TqzSelectedRegion::Height() const {
    // Measured the way the width is: page units grow downwards, so top minus
    // bottom would make every upright rectangle negative.
    const TqzIntRect& r = RegionHighlighter().ActualBoundsRect();
    return r.Bottom - r.Top;
}
