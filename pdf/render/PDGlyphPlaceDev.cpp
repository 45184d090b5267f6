#include "PDGlyphPlaceDev.h"

#include "PDFont.h"
#include "PDState.h"

#include <cmath>
#include <limits>

TqzGlyphPlaceDevice::TqzGlyphPlaceDevice() : TqzSearchDevice(nullptr) {
    // Forms come to DrawFormXObject, which leaves them alone.
    FUseDrawForm = true;
}

TqzGlyphPlaceDevice::~TqzGlyphPlaceDevice() = default;

void TqzGlyphPlaceDevice::StartPage(int32_t nPage, TqzPDState& State) {
    TqzSearchDevice::StartPage(nPage, State);
    FOperations.clear();
    FInOperation = false;
    FString = nullptr;
}

void TqzGlyphPlaceDevice::BeginStringOp(TqzPDState& State) {
    TqzSearchDevice::BeginStringOp(State);
    FOperations.emplace_back();
    FInOperation = true;
}

void TqzGlyphPlaceDevice::EndStringOp(TqzPDState& State) {
    TqzSearchDevice::EndStringOp(State);
    FInOperation = false;
    FString = nullptr;
}

void TqzGlyphPlaceDevice::BeginString(TqzPDState& State, std::string_view Str) {
    TqzSearchDevice::BeginString(State, Str);
    FString = nullptr;
    if (!FInOperation || FOperations.empty()) return;
    auto& strings = FOperations.back().Strings;
    strings.push_back({std::string(Str), {}});
    FString = &strings.back();
    FPos = 0;
}

void TqzGlyphPlaceDevice::EndString(TqzPDState& State) {
    TqzSearchDevice::EndString(State);
    FString = nullptr;
}

void TqzGlyphPlaceDevice::DrawFormXObject(TqzPDState&, TqzPDForm&) {}

void TqzGlyphPlaceDevice::CharPlaced(TqzPDState& AState, double X, double Y, double Dx, double Dy, const QRectF& ABox) {
    TqzPDFont* font = AState.GetFont();
    if (!FString || !font) return;
    // The glyph's code: the next one of the string the font draws, split
    // as the interpreter splits it.
    const std::string_view bytes = FString->Bytes;
    TqzPlacedGlyph glyph;
    bool found = false;
    while (FPos < bytes.size() && !found) {
        TqzNextChar ch;
        const int drawn = font->GetNextChar(bytes, FPos, ch);
        const size_t used = ch.Processed > 0 ? static_cast<size_t>(ch.Processed) : 1;
        if (drawn > 0) {
            glyph.Offset = FPos;
            glyph.Length = std::min(used, bytes.size() - FPos);
            found = true;
        }
        FPos += used;
    }
    if (!found) {
        // More glyphs than the string holds codes: its places cannot be
        // told apart, so none of the string may be taken out.
        FString->Glyphs.clear();
        FString = nullptr;
        return;
    }
    const bool vertical = font->WritingMode() == TqzWritingMode::wmVertical;
    const double size = AState.GetFontSize();
    const double along = vertical ? size : size * AState.GetHorizScaling();
    glyph.Adjust = along != 0 ? -(vertical ? Dy : Dx) * 1000 / along : std::numeric_limits<double>::quiet_NaN();
    if (ABox.width() != 0 && ABox.height() != 0) {
        glyph.Centre = ABox.center();
    } else {
        // No ink (a space): the middle of its advance, a third of the size
        // above the baseline where the font writes across.
        const double up = vertical ? 0 : size / 3;
        glyph.Centre = TextToPage(AState).map(QPointF(X + Dx / 2, Y + AState.GetRise() + Dy / 2 + up));
    }
    if (!std::isfinite(glyph.Centre.x()) || !std::isfinite(glyph.Centre.y()))
        glyph.Adjust = std::numeric_limits<double>::quiet_NaN();
    FString->Glyphs.push_back(glyph);
}
