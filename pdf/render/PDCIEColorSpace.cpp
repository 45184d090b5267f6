#include "PDCIEColorSpace.h"

#include "PDColorParams.h"

TqzPDCIEColorSpace::TqzPDCIEColorSpace(TqzPDBaseObject* ABaseObject) : TqzPDColorSpace(ABaseObject) {
    TqzPDDictionary* dict = ParamDict();
    if (!dict) return;
    const auto white = ReadNumberArray<3>(dict, "WhitePoint", {1, 1, 1});
    const auto black = ReadNumberArray<3>(dict, "BlackPoint", {0, 0, 0});
    FWhiteX = white[0], FWhiteY = white[1], FWhiteZ = white[2];
    FBlackX = black[0], FBlackY = black[1], FBlackZ = black[2];
}

TqzPDDictionary* TqzPDCIEColorSpace::ParamDict() const { return ColorSpaceParamDict(FBaseObject); }
