#pragma once
// A page's /Contents (one stream or an array of streams) and the page run
// over them: the page starts on the device with a graphics state made from
// the box, the rotation and the resolutions, is clipped to the clip box,
// runs every content stream with the state and pending operands carried
// from one stream to the next, has its annotations drawn when asked, and
// ends.

#include "PDDocumentServices.h"
#include "qzObject.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

class TqzPDExportDevice;

class TqzPDContents : public TqzObject {
public:
    // AContents: the /Contents value (resolved or not); APage: the page whose
    // annotations are drawn. Neither is owned.
    TqzPDContents(TqzPDDocumentServices* ADoc, TqzPDBaseObject* AContents, TqzPDPageServices* APage);

    // Runs the page. ClipBox: the box the page is clipped to (x1 y1 x2 y2),
    // none for no clip; Box: the page box the state maps to the frame.
    void Display(TqzPDExportDevice& ADevice, int32_t PageNum, bool RenderAnnots,
                 const std::optional<std::array<double, 4>>& ClipBox, std::span<const double> Box, int32_t Rotate,
                 double vDPI, double hDPI);

    // The content streams in drawing order (objects of the base document).
    const std::vector<TqzPDBaseObject*>& GetStreams() const { return FStreams; }
    int32_t GetStreamCount() const { return static_cast<int32_t>(FStreams.size()); }
    // nullptr out of range.
    TqzPDBaseObject* GetStream(int32_t Index) const;

    // Adds the stream object AStream (an indirect object of the base
    // document) to the page's content. An array /Contents gets a reference
    // to it at AtIndex (0 or more: that position, the end when past it),
    // else first (AtFirst) or last. A single stream is first turned into a
    // new indirect array, [AStream, old] when AtFirst or AtIndex is not -1,
    // else [old, AStream], that the page's /Contents then refers to.
    // Anything else is left as it is.
    void AddStream(TqzPDBaseObject* AStream, bool AtFirst, int32_t AtIndex);

    // The streams of a /Contents value: the stream itself, or the array's
    // elements that resolve; empty for anything else.
    static std::vector<TqzPDBaseObject*> StreamsOf(TqzPDDocumentServices* ADoc, TqzPDBaseObject* AContents);

private:
    TqzPDDocumentServices* FDoc;
    TqzPDPageServices* FPage;
    TqzPDBaseObject* FContents;  // the /Contents value as given (a reference or the object)
    std::vector<TqzPDBaseObject*> FStreams;
};
