#pragma once
// The device a page is run through when its shown text is to be edited in
// its content: for every text-showing operator (Tj, TJ, ', ") of the page
// it records, in showing order, the strings the operator showed and, for
// each glyph drawn, where its code stands in the string, where the glyph
// sits on the page and the TJ number that moves the text position as far
// as the glyph's advance did.
//
// Places come from the search device, so they are the boxes a search hit
// is made of: page space of the run (y down from the top of the page).
// Form XObjects are not run (their text is not the page's content), nor
// are Type 3 glyph procedures. Text that annotations' appearances show
// comes after the page's own operators.

#include "PDSearchDev.h"

#include <QPointF>

#include <cstddef>
#include <string>
#include <vector>

struct TqzPlacedGlyph {
    size_t Offset = 0;  // first byte of the glyph's code in its string
    size_t Length = 0;  // bytes of the code
    QPointF Centre;     // the middle of its box, else of its advance, in page space
    // The TJ number that stands in for the glyph: thousandths of the font
    // size (scaled horizontally where the font writes across). Not finite
    // when no number can (a font size of 0 or no scaling).
    double Adjust = 0;
};

struct TqzShownString {
    std::string Bytes;
    std::vector<TqzPlacedGlyph> Glyphs;
};

struct TqzShowOperation {
    std::vector<TqzShownString> Strings;
};

class TqzGlyphPlaceDevice : public TqzSearchDevice {
public:
    TqzGlyphPlaceDevice();
    ~TqzGlyphPlaceDevice() override;

    const std::vector<TqzShowOperation>& GetOperations() const { return FOperations; }

    void StartPage(int32_t nPage, TqzPDState& State) override;
    void BeginStringOp(TqzPDState& State) override;
    void EndStringOp(TqzPDState& State) override;
    void BeginString(TqzPDState& State, std::string_view Str) override;
    void EndString(TqzPDState& State) override;
    void DrawFormXObject(TqzPDState& State, TqzPDForm& Form) override;

protected:
    void CharPlaced(TqzPDState& AState, double X, double Y, double Dx, double Dy, const QRectF& ABox) override;

private:
    std::vector<TqzShowOperation> FOperations;
    bool FInOperation = false;
    // The string being shown and how far the glyphs have come in it.
    TqzShownString* FString = nullptr;
    size_t FPos = 0;
};
