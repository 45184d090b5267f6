#include "PDGState.h"

#include "PDNumber.h"

TqzPDGState::TqzPDGState(TqzPDBaseObject* ABaseObject, std::string_view ATag) : FBaseObject(ABaseObject), FTag(ATag) {}

double TqzPDGState::ReadAlpha(std::string_view AKey, double& AField) {
    if (AField == -1 && FBaseObject && FBaseObject->IsDict()) {
        double v = 0;
        if (PDNumberValue(static_cast<TqzPDDictionary*>(FBaseObject)->LookUp(AKey), v)) AField = v;
    }
    return AField;
}

double TqzPDGState::StrokeAlpha() { return ReadAlpha("CA", FStrokeAlpha); }

double TqzPDGState::NonStrokeAlpha() { return ReadAlpha("ca", FNonStrokeAlpha); }

std::optional<TqzBlendMode> TqzPDGState::BlendMode() {
    if (!FBaseObject || !FBaseObject->IsDict()) return std::nullopt;
    TqzPDBaseObject* bm = static_cast<TqzPDDictionary*>(FBaseObject)->LookUp("BM");
    if (!bm) return std::nullopt;
    return ReadBlendMode(bm);
}
