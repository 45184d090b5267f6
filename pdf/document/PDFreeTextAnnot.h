#pragma once
// A free-text annotation: text drawn straight on the page, with a font
// description, an intent and an alignment.

#include "PDAnnot.h"
#include "qzFont.h"

enum class TqzFreeTextIntent : uint8_t { ftCallout, ftTypeWriter, ftNone };
enum class TqzFreeTextAllign : uint8_t { ftLeftJustified, ftCentered, ftRightJustified };

class TqzPDFreeTextAnnot : public TqzPDAnnot {
public:
    TqzPDFreeTextAnnot();
    TqzPDFreeTextAnnot(TqzPDDocument* AParentDoc, TqzPDElement* AParentElement, TqzPDBaseObject* ABaseObject);

    // The font description the host fills (/DA is not read).
    TqzFont& GetFont() { return FFont; }
    TqzFreeTextIntent GetIntent();
    void SetIntent(TqzFreeTextIntent Value);
    TqzFreeTextAllign GetTextAllign();
    void SetTextAllign(TqzFreeTextAllign Value);

    // The /DS text of the font and alignment, e.g.
    // "font:normal normal 8pt Arial;text-align:left;color:#000000".
    std::string GetDefaultStyle();

private:
    TqzFont FFont;
    TqzFreeTextIntent FIntent = TqzFreeTextIntent::ftNone;
    TqzFreeTextAllign FTextAllign = TqzFreeTextAllign::ftLeftJustified;
};

// The RGB value (0x00BBGGRR) of a colour; a system colour (top byte 0xFF,
// its index in the low byte) is taken from a fixed table of the usual
// default system colours.
uint32_t PDColorToRGB(uint32_t AColor);
