#pragma once
// What square, circle and polygon annotations share: an interior colour
// and a border effect (cloudy or not, with its intensity). Squares and
// circles differ only in their subtype.

#include "PDAnnot.h"

class TqzPDShapeAnnot : public TqzPDAnnot {
public:
    TqzPDColorValue GetInteriorColor();
    void SetInteriorColor(const TqzPDColorValue& Value);
    double GetIntensity();
    void SetIntensity(double Value);
    bool GetIsCloudy();
    void SetIsCloudy(bool Value);
    // Loaded: /IC missing or empty. Setting true removes /IC; false writes
    // the interior colour when /IC has none.
    bool GetTransparantInterior() { return ReadTransparentInterior(FTransparantInterior); }
    void SetTransparantInterior(bool Value) {
        WriteTransparentInterior(Value, FTransparantInterior, GetInteriorColor());
    }

protected:
    // New: interior white (not transparent), intensity 0, not cloudy.
    explicit TqzPDShapeAnnot(TqzPDAnnotType AType);
    TqzPDShapeAnnot(TqzPDAnnotType AType, TqzPDDocument* AParentDoc, TqzPDElement* AParentElement,
                    TqzPDBaseObject* ABaseObject);

private:
    TqzPDColorValue FInteriorColor;
    double FIntensity = 0;
    bool FIsCloudy = false;
    bool FTransparantInterior = false;
};
