#pragma once
// The component's destinations and actions: page numbers instead of page
// objects, fit types as the component names them. Each wrapper holds an
// engine destination or action, its own or one it only refers to.

#include "PDDestination.h"

#include <cstdint>
#include <memory>

enum class TqzPDFDestinationType : uint8_t { dtXYZ, dtFit, dtFitH, dtFitV, dtFitR, dtFitB, dtFitBH, dtFitBV };

// The engine's fit type of a component type, and back (None reads dtFit).
TqzPageDisplayOptions ToDisplayOption(TqzPDFDestinationType AType);
TqzPDFDestinationType ToDestinationType(TqzPageDisplayOptions AOption, TqzPDFDestinationType ANone);

class TqzPDFDestination {
public:
    // Page 1 and a new engine destination of its own.
    TqzPDFDestination();
    TqzPDFDestination(int32_t PageNo, TqzPDFDestinationType DestinationType);
    // TopOrLeft is Top for dtFitH, Left for dtFitV.
    TqzPDFDestination(int32_t PageNo, TqzPDFDestinationType DestinationType, double TopOrLeft);
    // Bottom -1; the zoom rides in Right.
    TqzPDFDestination(int32_t PageNo, TqzPDFDestinationType DestinationType, double Left, double Top, double Zoom);
    TqzPDFDestination(int32_t PageNo, TqzPDFDestinationType DestinationType, double Left, double Bottom, double Right,
                      double Top);
    virtual ~TqzPDFDestination();
    TqzPDFDestination(const TqzPDFDestination&) = delete;
    TqzPDFDestination& operator=(const TqzPDFDestination&) = delete;

    int32_t GetPageNo() const { return FPageNo; }
    void SetPageNo(int32_t Value) { FPageNo = Value; }
    TqzPDFDestinationType GetDestinationType() const;
    void SetDestinationType(TqzPDFDestinationType Value);
    double GetLeft() const { return FDestination->GetRect().GetLeft(); }
    double GetBottom() const { return FDestination->GetRect().GetBottom(); }
    double GetRight() const { return FDestination->GetRect().GetRight(); }
    double GetTop() const { return FDestination->GetRect().GetTop(); }
    double GetZoom() const { return GetRight(); }
    // A position that is not finite or lies more than a million units out,
    // and a zoom that is not a finite 0 to a million, raise EInvalidNumber
    // (qzNumberCheck.h), changing nothing; so do the constructors.
    void SetLeft(double Value);
    void SetBottom(double Value);
    void SetRight(double Value);
    void SetTop(double Value);
    void SetZoom(double Value);

    // Refers to ADestination from now on without owning it.
    void SetEngineDestination(TqzPDDestination* ADestination);
    TqzPDDestination* GetEngineDestination() const { return FDestination; }

protected:
    TqzPDDestination* FDestination;
    std::unique_ptr<TqzPDDestination> FOwned;
    int32_t FPageNo = 1;
    bool FToFree = true;
};
