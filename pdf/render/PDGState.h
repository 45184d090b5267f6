#pragma once
// An extended graphics state (an /ExtGState resource entry); the gs
// operator takes from it the stroke and fill opacities, the blend mode, the
// line attributes, the font, and the rest of what it can set that the
// renderer draws with.

#include "BlendMode.h"
#include "PDDictionary.h"
#include "PDState.h"
#include "qzObject.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class TqzPDDocumentServices;
class TqzPDFont;

class TqzPDGState : public TqzObject {
public:
    // ABaseObject is the ExtGState dictionary (not owned); ATag its resource name.
    TqzPDGState(TqzPDBaseObject* ABaseObject, std::string_view ATag);
    ~TqzPDGState() override;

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

    // /SMask: the name /None or a mask dictionary; nullptr when missing.
    TqzPDBaseObject* SoftMask() const;
    // A number entry (/LW, /ML, /FL), none when missing or not a finite number.
    std::optional<double> Number(std::string_view AKey) const;
    // An integer entry (/LC, /LJ) within 0 ... AMax, none otherwise.
    std::optional<int32_t> Choice(std::string_view AKey, int32_t AMax) const;
    // A boolean entry (/SA, /OP, /op), none otherwise.
    std::optional<bool> Flag(std::string_view AKey) const;
    // /D [[lengths] phase]: none when missing or malformed. The lengths are
    // at most kMaxDash; negative lengths make the whole entry void.
    struct TqzDash {
        TqzDashArray Lengths;
        double Phase = 0;
    };
    std::optional<TqzDash> Dash() const;
    static constexpr size_t kMaxDash = 64;
    // /Font [font size]: the font, made once on first use from the
    // dictionary and kept with this state; nullptr when missing or not a
    // font. ASize receives the size.
    TqzPDFont* Font(TqzPDDocumentServices* ADoc, double& ASize);

private:
    double ReadAlpha(std::string_view AKey, double& AField);
    TqzPDDictionary* Dict() const;

    TqzPDBaseObject* FBaseObject;
    std::string FTag;
    double FStrokeAlpha = -1;
    double FNonStrokeAlpha = -1;
    bool FFontRead = false;
    std::unique_ptr<TqzPDFont> FFont;
};
