/*
 * Reads the entries of an ExtGState dictionary on request. All readers go through Dict(), which
 * gives nullptr for a base object that is no dictionary, so every entry then reads as missing. The
 * opacities and the font are kept after the first successful read, while the other entries are
 * looked up at each call.
 */
#include "PDGState.h"

#include "PDArray.h"
#include "PDBoolean.h"
#include "PDFont.h"
#include "PDNumber.h"

#include <cmath>

TqzPDGState::TqzPDGState(TqzPDBaseObject* ABaseObject, std::string_view ATag) : FBaseObject(ABaseObject), FTag(ATag) {}

TqzPDGState::~TqzPDGState() = default;

TqzPDDictionary* TqzPDGState::Dict() const {
    return FBaseObject && FBaseObject->IsDict() ? static_cast<TqzPDDictionary*>(FBaseObject) : nullptr;
}

double TqzPDGState::ReadAlpha(std::string_view AKey, double& AField) {
    // -1 marks a value not yet read, so a missing key is looked up again at each call.
    if (AField == -1 && Dict()) {
        double v = 0;
        if (PDNumberValue(Dict()->LookUp(AKey), v)) AField = v;
    }
    return AField;
}

double TqzPDGState::StrokeAlpha() { return ReadAlpha("CA", FStrokeAlpha); }

double TqzPDGState::NonStrokeAlpha() { return ReadAlpha("ca", FNonStrokeAlpha); }

std::optional<TqzBlendMode> TqzPDGState::BlendMode() {
    TqzPDBaseObject* bm = Dict() ? Dict()->LookUp("BM") : nullptr;
    if (!bm) return std::nullopt;
    return ReadBlendMode(bm);
}

TqzPDBaseObject* TqzPDGState::SoftMask() const { return Dict() ? Dict()->LookUp("SMask") : nullptr; }

std::optional<double> TqzPDGState::Number(std::string_view AKey) const {
    double v = 0;
    if (!Dict() || !PDNumberValue(Dict()->LookUp(AKey), v) || !std::isfinite(v)) return std::nullopt;
    return v;
}

std::optional<int32_t> TqzPDGState::Choice(std::string_view AKey, int32_t AMax) const {
    const std::optional<double> v = Number(AKey);
    // The range test comes before the cast, which keeps the value within int32_t. With AMax 2, 2.0
    // gives 2, while 1.5 and 3 give none.
    if (!v || *v < 0 || *v > AMax || *v != std::floor(*v)) return std::nullopt;
    return static_cast<int32_t>(*v);
}

std::optional<bool> TqzPDGState::Flag(std::string_view AKey) const {
    TqzPDBaseObject* v = Dict() ? Dict()->LookUp(AKey) : nullptr;
    if (!v || !v->IsBoolean()) return std::nullopt;
    return static_cast<TqzPDBoolean*>(v)->GetValue();
}

std::optional<TqzPDGState::TqzDash> TqzPDGState::Dash() const {
    auto* d = Dict() ? Dict()->ArrayEntry("D") : nullptr;
    // The entry must be exactly [lengths phase]: [[3 2] 0] gives lengths 3 and 2 with phase 0. An
    // empty lengths array is valid and gives a dash without lengths, which differs from none.
    if (!d || d->GetLength() != 2) return std::nullopt;
    auto* lengths = d->ArrayAt(0);
    TqzDash dash;
    if (!lengths || static_cast<size_t>(lengths->GetLength()) > kMaxDash || !PDNumberValue(d->Get(1), dash.Phase) ||
        !std::isfinite(dash.Phase))
        return std::nullopt;
    for (int32_t i = 0; i < lengths->GetLength(); ++i) {
        double v = 0;
        if (!PDNumberValue(lengths->Get(i), v) || !std::isfinite(v) || v < 0) return std::nullopt;
        dash.Lengths.push_back(static_cast<float>(v));
    }
    return dash;
}

TqzPDFont* TqzPDGState::Font(TqzPDDocumentServices* ADoc, double& ASize) {
    auto* f = Dict() ? Dict()->ArrayEntry("Font") : nullptr;
    double size = 0;
    if (!f || f->GetLength() != 2 || !PDNumberValue(f->Get(1), size) || !std::isfinite(size)) return nullptr;
    if (!FFontRead) {
        // Set before the attempt, so a font that cannot be made is not tried again at each call.
        FFontRead = true;
        if (auto* dict = f->DictAt(0)) FFont = TqzPDFont::MakeFont(ADoc, FTag, dict);
    }
    // ASize is written only together with a font; when nullptr is returned the caller's size stays
    // as it was.
    if (FFont) ASize = size;
    return FFont.get();
}
