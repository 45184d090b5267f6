#pragma once
// The CIE-based spaces (CalGray, CalRGB, Lab) share their white and black
// points, read from the space's parameter dictionary.

#include "PDColorSpace.h"

class TqzPDDictionary;

class TqzPDCIEColorSpace : public TqzPDColorSpace {
public:
    double GetWhiteX() const { return FWhiteX; }
    double GetWhiteY() const { return FWhiteY; }
    double GetWhiteZ() const { return FWhiteZ; }
    double GetBlackX() const { return FBlackX; }
    double GetBlackY() const { return FBlackY; }
    double GetBlackZ() const { return FBlackZ; }

protected:
    // Reads the points when the space has a parameter dictionary; without
    // one they stay 0.
    explicit TqzPDCIEColorSpace(TqzPDBaseObject* ABaseObject);
    // The parameter dictionary, or null.
    TqzPDDictionary* ParamDict() const;

    double FWhiteX = 0, FWhiteY = 0, FWhiteZ = 0;
    double FBlackX = 0, FBlackY = 0, FBlackZ = 0;
};
