#pragma once
// An extended graphics state (an /ExtGState resource entry); the gs
// operator takes the stroke and fill opacities and the blend mode from it.

#include "BlendMode.h"
#include "PDDictionary.h"
#include "qzObject.h"

#include <optional>
#include <string>
#include <string_view>

class TqzPDGState : public TqzObject {
public:
    // ABaseObject is the ExtGState dictionary (not owned); ATag its resource name.
    TqzPDGState(TqzPDBaseObject* ABaseObject, std::string_view ATag);

    // /CA and /ca, read on first use; -1 while the key is missing or not a number.
    double StrokeAlpha();
    double NonStrokeAlpha();
    // /BM: nothing when the key is missing, else the first known mode it
    // names (Normal when it names none).
    std::optional<TqzBlendMode> BlendMode();
    // Not read from the dictionary: always 0.
    double LineWidth() const { return 0; }
    int32_t LineCapStyle() const { return 0; }
    const std::string& GetTag() const { return FTag; }
    TqzPDBaseObject* GetBaseObject() const { return FBaseObject; }

private:
    double ReadAlpha(std::string_view AKey, double& AField);

    TqzPDBaseObject* FBaseObject;
    std::string FTag;
    double FStrokeAlpha = -1;
    double FNonStrokeAlpha = -1;
};
