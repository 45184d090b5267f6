/*
 * Pairs a page number with an engine destination whose rectangle carries the position and, for
 * XYZ, the zoom. The constructors first make an owned engine object, then set the fit type, then
 * write checked coordinates into its rectangle. FDestination is what the methods work through;
 * FOwned is filled just while the wrapper owns the object, and SetEngineDestination switches
 * between the two states.
 */
#include "qzPDFDestination.h"

#include "qzNumberCheck.h"

// Both enums must keep the same order, the engine's shifted by one to leave room for None: dtXYZ
// is 0 here and 1 there.
TqzPageDisplayOptions ToDisplayOption(TqzPDFDestinationType AType) {
    return static_cast<TqzPageDisplayOptions>(static_cast<int>(AType) + 1);
}

// None has no component counterpart, so it is answered before the subtraction with whatever the
// caller passes as ANone.
TqzPDFDestinationType ToDestinationType(TqzPageDisplayOptions AOption, TqzPDFDestinationType ANone) {
    if (AOption == TqzPageDisplayOptions::None) return ANone;
    return static_cast<TqzPDFDestinationType>(static_cast<int>(AOption) - 1);
}

TqzPDFDestination::TqzPDFDestination()
    : FOwned(std::make_unique<TqzPDDestination>()) {
    FDestination = FOwned.get();
}

TqzPDFDestination::TqzPDFDestination(int32_t PageNo, TqzPDFDestinationType DestinationType) : TqzPDFDestination() {
    FPageNo = PageNo;
    SetDestinationType(DestinationType);
}

// With a type other than dtFitH or dtFitV the extra number is ignored and the rectangle keeps its
// initial values.
TqzPDFDestination::TqzPDFDestination(int32_t PageNo, TqzPDFDestinationType DestinationType, double TopOrLeft)
    : TqzPDFDestination(PageNo, DestinationType) {
    if (DestinationType == TqzPDFDestinationType::dtFitH) SetTop(TopOrLeft);
    else if (DestinationType == TqzPDFDestinationType::dtFitV) SetLeft(TopOrLeft);
}

TqzPDFDestination::TqzPDFDestination(int32_t PageNo, TqzPDFDestinationType DestinationType, double Left, double Top,
                                     double Zoom)
    : TqzPDFDestination(PageNo, DestinationType) {
    // SetValues takes left, top, right, bottom, so the zoom lands in the right edge, where GetZoom
    // reads it.
    FDestination->GetRect().SetValues(CheckedCoordinate("destination left", Left),
                                      CheckedCoordinate("destination top", Top),
                                      CheckedNumber("zoom", Zoom, 0, kMaxNumberZoom), -1);
}

TqzPDFDestination::TqzPDFDestination(int32_t PageNo, TqzPDFDestinationType DestinationType, double Left,
                                     double Bottom, double Right, double Top)
    : TqzPDFDestination(PageNo, DestinationType) {
    FDestination->GetRect().SetValues(
        CheckedCoordinate("destination left", Left), CheckedCoordinate("destination top", Top),
        CheckedCoordinate("destination right", Right), CheckedCoordinate("destination bottom", Bottom));
}

TqzPDFDestination::~TqzPDFDestination() = default;

void TqzPDFDestination::SetLeft(double Value) {
    FDestination->GetRect().SetLeft(CheckedCoordinate("destination left", Value));
}
void TqzPDFDestination::SetBottom(double Value) {
    FDestination->GetRect().SetBottom(CheckedCoordinate("destination bottom", Value));
}
void TqzPDFDestination::SetRight(double Value) {
    FDestination->GetRect().SetRight(CheckedCoordinate("destination right", Value));
}
void TqzPDFDestination::SetTop(double Value) {
    FDestination->GetRect().SetTop(CheckedCoordinate("destination top", Value));
}
void TqzPDFDestination::SetZoom(double Value) {
    // The zoom rides in the right edge.
    FDestination->GetRect().SetRight(CheckedNumber("zoom", Value, 0, kMaxNumberZoom));
}

TqzPDFDestinationType TqzPDFDestination::GetDestinationType() const {
    return ToDestinationType(FDestination->GetDisplayOptions(), TqzPDFDestinationType::dtFit);
}

void TqzPDFDestination::SetDestinationType(TqzPDFDestinationType Value) {
    FDestination->SetDisplayOptions(ToDisplayOption(Value));
}

void TqzPDFDestination::SetEngineDestination(TqzPDDestination* ADestination) {
    if (!ADestination) {
        FOwned = std::make_unique<TqzPDDestination>();
        FDestination = FOwned.get();
        FToFree = true;
        return;
    }
    // The owned object is freed here, so ADestination has to outlive this wrapper or be replaced
    // first. The page number stays as it was.
    FOwned.reset();
    FDestination = ADestination;
    FToFree = false;
}
