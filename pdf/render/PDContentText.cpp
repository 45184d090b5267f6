// The text-showing operators of the content interpreter: each shown string
// is walked through the current font, each glyph goes to the device at the
// current text position, and the position moves by the glyph's advance.

#include "PDArray.h"
#include "PDDictionary.h"
#include "PDContentStream.h"
#include "PDExportDevice.h"
#include "PDFont.h"
#include "PDNumber.h"
#include "PDString.h"
#include "CryptStandardSecurity.h"

#include <string>

using C = TqzPDContentStream;

namespace {

// The bytes of a shown string: a hex string keeps its digits, which are
// turned into bytes here and never through a text conversion.
std::string BytesOf(const TqzPDBaseObject* AObject) {
    const auto* s = static_cast<const TqzPDString*>(AObject);
    return s->IsHexString() ? StandardSecurity::HexToBytes(s->GetString()) : s->GetString();
}

// The bytes of one code, most significant first.
uint32_t RawCode(std::string_view ABytes) {
    uint32_t code = 0;
    for (char b : ABytes.substr(0, 4)) code = (code << 8) | static_cast<uint8_t>(b);
    return code;
}

// A font size of 0 draws (and advances) as 8; the state keeps its 0.
double EffectiveSize(const TqzPDState& AState) { return AState.GetFontSize() == 0 ? 8 : AState.GetFontSize(); }

}  // namespace

void C::ShowString(std::string_view AStr) {
    TqzPDFont* font = FState->GetFont();
    if (!font) return;
    if (FFontChanged) {
        FExportDev->UpdateFont(*FState);
        FFontChanged = false;
    }
    // A device that takes whole strings gets this one at its start; the
    // position still moves by every glyph's advance.
    const bool byGlyph = FExportDev->GetUseDrawChar();
    if (byGlyph) FExportDev->BeginString(*FState, AStr);
    else FExportDev->RawTextOut(*FState, FState->GetCurX(), FState->GetCurY(), AStr);
    // Without CID-to-GID a composite font's code goes as the string holds it.
    const bool rawCodes = font->IsCIDFont() && !FExportDev->GetCIDToGIDNeeded();
    const double size = EffectiveSize(*FState);
    const double hScale = FState->GetHorizScaling();
    const bool vertical = font->WritingMode() == TqzWritingMode::wmVertical;
    const bool type3 = font->GetFontType() == TqzPDFontType::Type3;
    // A device that does not interpret Type 3 glyphs takes them as any
    // other character, through DrawChar; their procedures do not run.
    const bool runType3 = type3 && FExportDev->GetInterpretType3Chars();
    // Invisible text (an OCR layer over a scan) paints nothing whatever
    // its font: a Type 3 glyph's procedure does not run either.
    const bool invisible = static_cast<int>(FState->GetRender()) == 3;
    // Type 3 widths are in the font's own glyph space.
    const double widthScale = type3 ? font->GetFontMatrix().GetM11() : 1;
    size_t i = 0;
    while (i < AStr.size()) {
        TqzNextChar ch;
        const int drawn = font->GetNextChar(AStr, i, ch);
        const size_t used = ch.Processed > 0 ? static_cast<size_t>(ch.Processed) : 1;
        // Word spacing belongs to the single-byte code 32 alone, never to a
        // byte 32 inside a multi-byte code.
        const bool space = used == 1 && AStr[i] == ' ';
        const double spacing = FState->GetCharSpace() + (space ? FState->GetWordSpace() : 0);
        double dx = 0, dy = 0;
        if (vertical) dy = ch.Dy * size + spacing;
        else dx = (ch.Dx * widthScale * size + spacing) * hScale;
        if (drawn > 0 && runType3) {
            // The device hears of the glyph as a character first (text
            // search and export read Type 3 text there); it may take the
            // glyph as drawn, so its procedure does not run. A glyph whose
            // name stands for no character goes by its code.
            const uint32_t code = ch.Code > 0 ? static_cast<uint32_t>(ch.Code) : static_cast<unsigned char>(AStr[i]);
            if (!FExportDev->BeginType3Char(*FState, FState->GetCurX(), FState->GetCurY(), dx, dy, code, {},
                                            static_cast<int32_t>(used)) &&
                !invisible)
                ShowType3Glyph(*font, ch.CharName);
            FExportDev->EndType3Char(*FState);
        } else if (drawn > 0 && byGlyph)
            FExportDev->DrawChar(*FState, FState->GetCurX(), FState->GetCurY(), dx, dy,
                                 rawCodes ? RawCode(AStr.substr(i, used)) : static_cast<uint32_t>(ch.Code),
                                 ch.CharName);
        FState->TextShift(dx, dy);
        i += used;
        // A device that takes nothing more needs no more glyphs.
        if (FExportDev->IsPageFull()) break;
    }
    if (byGlyph) FExportDev->EndString(*FState);
}

// A Type 3 glyph is its procedure in /CharProcs, run as nested content in
// glyph space: font matrix, then size, scaling, position and rise, then the
// text matrix. A procedure that is already running further out is skipped,
// and so are glyphs shown inside glyph procedures once the page has run
// kMaxNestedType3Runs of them.
void C::ShowType3Glyph(TqzPDFont& AFont, const std::string& AName) {
    TqzPDDictionary* dict = AFont.GetBaseObject();
    auto* procs = dict ? dict->DictEntry("CharProcs") : nullptr;
    TqzPDBaseObject* proc = procs && !AName.empty() ? procs->LookUp(AName) : nullptr;
    if (!proc || !proc->IsStream() || FNesting >= kMaxNesting) return;
    for (const TqzPDContentStream* run = this; run; run = run->FOuterRun)
        if (run->Reads(proc)) return;
    const TqzPDContentStream* page = this;
    bool insideGlyph = FType3Glyph;
    while (page->FOuterRun) {
        page = page->FOuterRun;
        insideGlyph = insideGlyph || page->FType3Glyph;
    }
    if (insideGlyph && ++page->FNestedType3Runs > kMaxNestedType3Runs) return;
    const double size = EffectiveSize(*FState);
    const TqzPDMatrix place(size * FState->GetHorizScaling(), 0, 0, size, FState->GetCurX(),
                            FState->GetCurY() + FState->GetRise());
    const std::unique_ptr<TqzPDMatrix> glyphToText = place.PreMultiply(AFont.GetFontMatrix());
    const std::unique_ptr<TqzPDMatrix> glyphToUser = FState->GetTextMatrix().PreMultiply(*glyphToText);
    if (!SaveState()) return;
    FState->ConcatCTM(*glyphToUser);
    FExportDev->UpdateCTM(*FState, *glyphToUser);
    TqzPDContentStream nested(FParentDoc, proc);
    nested.FNesting = FNesting + 1;
    nested.FOuterRun = this;
    nested.FType3Glyph = true;
    TqzPDResourceServices* own = AFont.GetResources();
    nested.DispalyObject(*FExportDev, FState->Copy(), own ? own : Resources());
    RestoreState();
}

void C::OpShowText(TqzArgumentList& Args, int32_t) {
    FExportDev->BeginStringOp(*FState);
    ShowString(BytesOf(Args[0].get()));
    FExportDev->EndStringOp(*FState);
}

void C::OpNextLineShow(TqzArgumentList& Args, int32_t Count) {
    OpNextLine(Args, 0);
    OpShowText(Args, Count);
}

void C::OpSpacingShow(TqzArgumentList& Args, int32_t) {
    FState->SetWordSpace(PDNumberOr(Args[0].get(), 0));
    FExportDev->UpdateWordSpace(*FState);
    FState->SetCharSpace(PDNumberOr(Args[1].get(), 0));
    FExportDev->UpdateCharSpace(*FState);
    OpNextLine(Args, 0);
    FExportDev->BeginStringOp(*FState);
    ShowString(BytesOf(Args[2].get()));
    FExportDev->EndStringOp(*FState);
}

// Numbers in the array move the position back by thousandths of the font
// size, scaled by the horizontal scaling like any advance (vertical
// writing moves down instead and is not scaled).
void C::OpShowArray(TqzArgumentList& Args, int32_t) {
    auto* array = static_cast<TqzPDArray*>(Args[0].get());
    TqzPDFont* font = FState->GetFont();
    if (!font) return;
    const bool vertical = font->WritingMode() == TqzWritingMode::wmVertical;
    FExportDev->BeginStringOp(*FState);
    for (int32_t i = 0; i < array->GetLength(); ++i) {
        TqzPDBaseObject* item = array->Get(i);
        if (!item) continue;
        if (item->IsString()) {
            ShowString(BytesOf(item));
        } else if (double shift = 0; PDNumberValue(item, shift)) {
            const double move = -shift / 1000 * EffectiveSize(*FState);
            if (vertical) FState->TextShift(0, move);
            else FState->TextShift(move * FState->GetHorizScaling(), 0);
            FExportDev->UpdateTextShift(*FState, shift);
        }
    }
    FExportDev->EndStringOp(*FState);
}
