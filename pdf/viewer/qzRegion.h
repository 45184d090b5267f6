#pragma once
// Regions of the viewer: a rectangle on one page with the shape that shows
// it. Selected regions are what the user marks with the marquee tools;
// highlighted regions are what a host marks (through HighlightRegion). A
// region owns its shape; the lists own their regions.

#include "qzViewerWidgets.h"

#include <QImage>
#include <QPoint>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class TqzRegion {
public:
    TqzRegion(std::unique_ptr<TqzHighlightWidget> AWidget, bool AInteractive, bool ATransparent);
    virtual ~TqzRegion();
    TqzRegion(const TqzRegion&) = delete;
    TqzRegion& operator=(const TqzRegion&) = delete;

    TqzHighlightWidget& RegionHighlighter() const { return *FRegionHighlighter; }
    bool Interactive() const { return FInteractive; }
    bool Transparent() const { return FTransparent; }
    TqzObject* AssociatedObj() const { return FRegionHighlighter->AssociatedObj(); }
    QString Hint() const { return FRegionHighlighter->Hint(); }
    QColor HighlightColor() const { return FRegionHighlighter->BrushColor(); }
    int32_t PageIndex() const { return FRegionHighlighter->PageIndex(); }

private:
    std::unique_ptr<TqzHighlightWidget> FRegionHighlighter;
    bool FInteractive;
    bool FTransparent;
};

class TqzSelectedRegion : public TqzRegion {
public:
    using TqzRegion::TqzRegion;

    QString Text;
    QImage Image;

    TqzSelectionType RegionType() const;
    // Corners of the page rectangle, in page units, as the marquee drew them.
    QPoint StartPoint() const;
    QPoint EndPoint() const;
    // Signed: a marquee drawn leftwards or upwards gives negative sizes.
    int32_t Width() const;
    int32_t Height() const;
};

class TqzHighlightedRegion : public TqzRegion {
public:
    using TqzRegion::TqzRegion;

    // The page rectangle, in page units.
    const TqzIntRect& Region() const { return RegionHighlighter().ActualBoundsRect(); }
};

// A list that owns its regions: deleting one frees it (and its shape).
template <class T>
class TqzRegionList {
public:
    int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
    T& operator[](int32_t Index) const { return *FItems.at(static_cast<size_t>(Index)); }
    int32_t Add(std::unique_ptr<T> ARegion) {
        FItems.push_back(std::move(ARegion));
        return Count() - 1;
    }
    void Delete(int32_t Index) { FItems.erase(FItems.begin() + Index); }
    void Clear() { FItems.clear(); }
    auto begin() const { return FItems.begin(); }
    auto end() const { return FItems.end(); }

private:
    std::vector<std::unique_ptr<T>> FItems;
};

using TqzSelectedRegionList = TqzRegionList<TqzSelectedRegion>;
using TqzHighlightedRegionList = TqzRegionList<TqzHighlightedRegion>;
