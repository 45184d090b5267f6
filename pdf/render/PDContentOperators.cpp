// The operator handlers of the content interpreter: path construction and
// painting, clipping, the general graphics state, colour, the text state,
// and the operators whose drawing waits for fonts and XObjects.

#include "PDArray.h"
#include "PDBoolean.h"
#include "LazyFilterStream.h"
#include "MemoryStream.h"
#include "PDCommand.h"
#include "PDContentStream.h"
#include "PDDeviceCMYKColorSpace.h"
#include "PDDictionary.h"
#include "PDDeviceGrayColorSpace.h"
#include "PDDeviceRGBColorSpace.h"
#include "PDDocumentServices.h"
#include "PDExportDevice.h"
#include "PDForm.h"
#include "PDGState.h"
#include "PDImage.h"
#include "PDName.h"
#include "PDNumber.h"
#include "PDParser.h"
#include "PDPattern.h"
#include "PDPatternColorSpace.h"
#include "PDShading.h"
#include "PDStream.h"

#include <cmath>
#include <optional>

using C = TqzPDContentStream;

namespace {

double Num(const TqzPDObjectPtr& AObject) { return PDNumberOr(AObject.get(), 0); }

// A colour operand in 16.16: an integer shifted, a real rounded to the nearest.
int32_t ColorComp(const TqzPDObjectPtr& AObject) {
    double v = 0;
    if (!PDNumberValue(AObject.get(), v)) return 0;
    return SaturateToInt32(std::nearbyint(v * 65536.0));
}

const std::string& NameOf(const TqzPDObjectPtr& AObject) { return static_cast<TqzPDName*>(AObject.get())->GetValue(); }

TqzColor ColorFrom(TqzArgumentList& Args, int32_t Count) {
    TqzColor c;
    for (int32_t i = 0; i < Count && i < 32; ++i) c.Comps[i] = ColorComp(Args[i]);
    return c;
}

}  // namespace

// Path construction.

void C::OpMoveTo(TqzArgumentList& Args, int32_t) { FState->MoveTo(Num(Args[0]), Num(Args[1])); }

void C::OpLineTo(TqzArgumentList& Args, int32_t) {
    if (FState->IsCurrentPoint()) FState->LineTo(Num(Args[0]), Num(Args[1]));
}

void C::OpCurveTo(TqzArgumentList& Args, int32_t) {
    if (FState->IsCurrentPoint())
        FState->CurveTo(Num(Args[0]), Num(Args[1]), Num(Args[2]), Num(Args[3]), Num(Args[4]), Num(Args[5]));
}

void C::OpCurveToV(TqzArgumentList& Args, int32_t) {
    if (FState->IsCurrentPoint())
        FState->CurveTo(FState->GetCurX(), FState->GetCurY(), Num(Args[0]), Num(Args[1]), Num(Args[2]), Num(Args[3]));
}

void C::OpCurveToY(TqzArgumentList& Args, int32_t) {
    if (FState->IsCurrentPoint()) {
        const double x3 = Num(Args[2]), y3 = Num(Args[3]);
        FState->CurveTo(Num(Args[0]), Num(Args[1]), x3, y3, x3, y3);
    }
}

void C::OpRectangle(TqzArgumentList& Args, int32_t) {
    const double x = Num(Args[0]), y = Num(Args[1]);
    double w = Num(Args[2]), h = Num(Args[3]);
    // A rectangle of no width or height still shows as a hairline.
    if (w == 0) w = 0.2;
    if (h == 0) h = 0.2;
    FState->MoveTo(x, y);
    FState->LineTo(x + w, y);
    FState->LineTo(x + w, y + h);
    FState->LineTo(x, y + h);
    FState->ClosePath();
}

void C::OpClosePath(TqzArgumentList&, int32_t) {
    if (FState->IsCurrentPoint()) FState->ClosePath();
}

// Painting and clipping.

void C::ApplyPendingClip() {
    if (FState->IsCurrentPoint() && FClip != TqzClip::clipNone) {
        if (FClip == TqzClip::clipNormal)
            FExportDev->Clip(*FState);
        else
            FExportDev->EvenOddClip(*FState);
    }
    FClip = TqzClip::clipNone;
    FState->ClearPath();
}

void C::Paint(bool AClose, int AFill, bool AStroke) {
    if (!FState->IsCurrentPoint()) return;
    if (AClose) FState->ClosePath();
    if (FState->IsCurrentPath()) {
        if (AFill == 1) FExportDev->Fill(*FState);
        if (AFill == 2) FExportDev->EvenOddFill(*FState);
        if (AStroke) FExportDev->Stroke(*FState);
    }
    ApplyPendingClip();
}

void C::OpStroke(TqzArgumentList&, int32_t) { Paint(false, 0, true); }
void C::OpCloseStroke(TqzArgumentList&, int32_t) { Paint(true, 0, true); }
void C::OpFill(TqzArgumentList&, int32_t) { Paint(false, 1, false); }
void C::OpEOFill(TqzArgumentList&, int32_t) { Paint(false, 2, false); }
void C::OpFillStroke(TqzArgumentList&, int32_t) { Paint(false, 1, true); }
void C::OpCloseFillStroke(TqzArgumentList&, int32_t) { Paint(true, 1, true); }
void C::OpEOFillStroke(TqzArgumentList&, int32_t) { Paint(false, 2, true); }
void C::OpCloseEOFillStroke(TqzArgumentList&, int32_t) { Paint(true, 2, true); }
void C::OpEndPath(TqzArgumentList&, int32_t) { ApplyPendingClip(); }
void C::OpClip(TqzArgumentList&, int32_t) { FClip = TqzClip::clipNormal; }
void C::OpEOClip(TqzArgumentList&, int32_t) { FClip = TqzClip::clipEO; }

// General graphics state.

void C::OpSave(TqzArgumentList&, int32_t) { SaveState(); }
void C::OpRestore(TqzArgumentList&, int32_t) { RestoreState(); }

void C::OpConcat(TqzArgumentList& Args, int32_t) {
    const TqzPDMatrix m(Num(Args[0]), Num(Args[1]), Num(Args[2]), Num(Args[3]), Num(Args[4]), Num(Args[5]));
    FState->ConcatCTM(m);
    FExportDev->UpdateCTM(*FState, m);
    FFontChanged = true;
}

void C::OpLineWidth(TqzArgumentList& Args, int32_t) {
    FState->SetLineWidth(Num(Args[0]));
    FExportDev->UpdateLineWidth(*FState);
}

void C::OpLineCap(TqzArgumentList& Args, int32_t) {
    FState->SetLineCap(static_cast<int32_t>(Num(Args[0])));
    FExportDev->UpdateLineCap(*FState);
}

void C::OpLineJoin(TqzArgumentList& Args, int32_t) {
    FState->SetLineJoin(static_cast<int32_t>(Num(Args[0])));
    FExportDev->UpdateLineJoin(*FState);
}

void C::OpMiterLimit(TqzArgumentList& Args, int32_t) {
    FState->SetMiterLimit(Num(Args[0]));
    FExportDev->UpdateMiterLimit(*FState);
}

void C::OpFlatness(TqzArgumentList& Args, int32_t) {
    FState->SetFlatness(Num(Args[0]));
    FExportDev->UpdateFlatness(*FState);
}

void C::OpDash(TqzArgumentList& Args, int32_t) {
    auto* array = static_cast<TqzPDArray*>(Args[0].get());
    TqzDashArray dash;
    for (int32_t i = 0; i < array->GetLength(); ++i) {
        double v = 0;
        PDNumberValue(array->Get(i), v);
        dash.push_back(static_cast<float>(v));
    }
    FState->SetLineDash(dash, static_cast<int32_t>(dash.size()), Num(Args[1]));
    FExportDev->UpdateLineDash(*FState);
}

void C::OpGState(TqzArgumentList& Args, int32_t) {
    TqzPDResourceServices* res = Resources();
    TqzPDGState* gs = res ? res->LookUpGState(NameOf(Args[0])) : nullptr;
    if (!gs) return;
    if (gs->StrokeAlpha() != -1) FState->SetStrokeOpacity(gs->StrokeAlpha());
    FExportDev->UpdateStrokeOpacity(*FState);
    if (gs->NonStrokeAlpha() != -1) FState->SetFillOpacity(gs->NonStrokeAlpha());
    FExportDev->UpdateFillOpacity(*FState);
    if (const auto mode = gs->BlendMode()) {
        FState->SetBlendMode(*mode);
        FExportDev->UpdateBlendMode(*FState);
    }
    // The line attributes, each as its operator sets it.
    if (const auto v = gs->Number("LW")) {
        FState->SetLineWidth(*v);
        FExportDev->UpdateLineWidth(*FState);
    }
    if (const auto v = gs->Choice("LC", 2)) {
        FState->SetLineCap(*v);
        FExportDev->UpdateLineCap(*FState);
    }
    if (const auto v = gs->Choice("LJ", 2)) {
        FState->SetLineJoin(*v);
        FExportDev->UpdateLineJoin(*FState);
    }
    if (const auto v = gs->Number("ML")) {
        FState->SetMiterLimit(*v);
        FExportDev->UpdateMiterLimit(*FState);
    }
    if (const auto dash = gs->Dash()) {
        FState->SetLineDash(dash->Lengths, static_cast<int32_t>(dash->Lengths.size()), dash->Phase);
        FExportDev->UpdateLineDash(*FState);
    }
    if (const auto v = gs->Number("FL")) {
        FState->SetFlatness(*v);
        FExportDev->UpdateFlatness(*FState);
    }
    if (const auto v = gs->Flag("SA")) {
        FState->SetStrokeAdjust(*v);
        FExportDev->UpdateStrokeAdjust(*FState);
    }
    // /OP sets both overprint flags unless /op names the fill's own.
    if (const auto v = gs->Flag("OP")) {
        FState->SetStrokeOverPrint(*v);
        FState->SetFillOverprint(*v);
        FExportDev->UpdateStrokeOverPrint(*FState);
    }
    if (const auto v = gs->Flag("op")) FState->SetFillOverprint(*v);
    if (gs->Flag("OP") || gs->Flag("op")) FExportDev->UpdateFillOverPrint(*FState);
    double size = 0;
    if (TqzPDFont* font = gs->Font(FParentDoc, size)) {
        FState->SetFont(font);
        FState->SetFontSize(size);
        FFontChanged = true;
    }
    SetSoftMask(gs->SoftMask());
}

// Colour.

// A plain colour or a new colour space ends the pattern of that side:
// what follows paints in the colour, not the pattern set before.
void C::SetDeviceColor(bool AFill, std::unique_ptr<TqzPDColorSpace> ASpace, TqzArgumentList& Args, int32_t Count) {
    const TqzColor c = ColorFrom(Args, Count);
    if (AFill) {
        FState->SetFillPattern(nullptr);
        FState->SetFillColorSpace(std::move(ASpace));
        FExportDev->UpdateFillColorSpace(*FState);
        FState->SetFillColor(c);
        FExportDev->UpdateFillColor(*FState);
    } else {
        FState->SetStrokePattern(nullptr);
        FState->SetStrokeColorSpace(std::move(ASpace));
        FExportDev->UpdateStrokeColorSpace(*FState);
        FState->SetStrokeColor(c);
        FExportDev->UpdateStrokeColor(*FState);
    }
}

void C::OpFillGray(TqzArgumentList& Args, int32_t Count) {
    SetDeviceColor(true, std::make_unique<TqzPDDeviceGrayColorSpace>(), Args, Count);
}
void C::OpStrokeGray(TqzArgumentList& Args, int32_t Count) {
    SetDeviceColor(false, std::make_unique<TqzPDDeviceGrayColorSpace>(), Args, Count);
}
void C::OpFillRGB(TqzArgumentList& Args, int32_t Count) {
    SetDeviceColor(true, std::make_unique<TqzPDDeviceRGBColorSpace>(), Args, Count);
}
void C::OpStrokeRGB(TqzArgumentList& Args, int32_t Count) {
    SetDeviceColor(false, std::make_unique<TqzPDDeviceRGBColorSpace>(), Args, Count);
}
void C::OpFillCMYK(TqzArgumentList& Args, int32_t Count) {
    SetDeviceColor(true, std::make_unique<TqzPDDeviceCMYKColorSpace>(), Args, Count);
}
void C::OpStrokeCMYK(TqzArgumentList& Args, int32_t Count) {
    SetDeviceColor(false, std::make_unique<TqzPDDeviceCMYKColorSpace>(), Args, Count);
}

void C::SetColorSpace(bool AFill, TqzArgumentList& Args) {
    const std::string& name = NameOf(Args[0]);
    TqzPDResourceServices* res = Resources();
    TqzPDColorSpace* borrowed = res ? res->LookUpColorSpace(name) : nullptr;
    std::unique_ptr<TqzPDColorSpace> owned;
    if (!borrowed) {
        if (name == "DeviceRGB")
            owned = std::make_unique<TqzPDDeviceRGBColorSpace>();
        else if (name == "DeviceGray")
            owned = std::make_unique<TqzPDDeviceGrayColorSpace>();
        else if (name == "DeviceCMYK")
            owned = std::make_unique<TqzPDDeviceCMYKColorSpace>();
        else if (name == "Pattern")
            owned = std::make_unique<TqzPDPatternColorSpace>();
        else
            return;
    }
    TqzPDColorSpace* space = borrowed ? borrowed : owned.get();
    TqzColor initial;
    space->GetDefaultColor(initial);
    if (AFill) {
        FState->SetFillPattern(nullptr);
        if (owned)
            FState->SetFillColorSpace(std::move(owned));
        else
            FState->SetFillColorSpace(borrowed);
        FExportDev->UpdateFillColorSpace(*FState);
        if (space->GetMode() != csPattern) {
            FState->SetFillColor(initial);
            FExportDev->UpdateFillColor(*FState);
        }
    } else {
        FState->SetStrokePattern(nullptr);
        if (owned)
            FState->SetStrokeColorSpace(std::move(owned));
        else
            FState->SetStrokeColorSpace(borrowed);
        FExportDev->UpdateStrokeColorSpace(*FState);
        FState->SetStrokeColor(initial);
        FExportDev->UpdateStrokeColor(*FState);
    }
}

void C::OpFillColorSpace(TqzArgumentList& Args, int32_t) { SetColorSpace(true, Args); }
void C::OpStrokeColorSpace(TqzArgumentList& Args, int32_t) { SetColorSpace(false, Args); }

void C::OpFillColor(TqzArgumentList& Args, int32_t Count) {
    FState->SetFillPattern(nullptr);
    FState->SetFillColor(ColorFrom(Args, Count));
    FExportDev->UpdateFillColor(*FState);
}

void C::OpStrokeColor(TqzArgumentList& Args, int32_t Count) {
    TqzPDColorSpace* space = FState->GetStrokeColorSpace();
    if (space && Count != space->GetNoOfComps()) return;
    FState->SetStrokePattern(nullptr);
    FState->SetStrokeColor(ColorFrom(Args, Count));
    FExportDev->UpdateStrokeColor(*FState);
}

// A pattern is named by the last operand; the numbers before it are the
// colour an uncoloured pattern paints in, read through the pattern space's
// underlying space.
void C::SetPatternColor(bool AFill, TqzArgumentList& Args, int32_t Count) {
    TqzPDPattern* pattern = nullptr;
    TqzPDResourceServices* res = Resources();
    if (Count >= 1 && Args[Count - 1]->IsName() && res) pattern = res->LookUpPattern(NameOf(Args[Count - 1]));
    if (Count > 1) {
        bool numbers = true;
        for (int32_t i = 0; i + 1 < Count; ++i) numbers = numbers && Args[i]->IsNumber();
        if (numbers) {
            const TqzColor c = ColorFrom(Args, Count - 1);
            if (AFill) {
                FState->SetFillColor(c);
                FExportDev->UpdateFillColor(*FState);
            } else {
                FState->SetStrokeColor(c);
                FExportDev->UpdateStrokeColor(*FState);
            }
        }
    }
    if (AFill)
        FState->SetFillPattern(pattern);
    else
        FState->SetStrokePattern(pattern);
}

void C::OpFillColorN(TqzArgumentList& Args, int32_t Count) {
    TqzPDColorSpace* space = FState->GetFillColorSpace();
    if (space && space->GetMode() == csPattern) {
        SetPatternColor(true, Args, Count);
        return;
    }
    FState->SetFillPattern(nullptr);
    if (space && Count != space->GetNoOfComps()) return;
    for (int32_t i = 0; i < Count; ++i)
        if (!Args[i]->IsNumber()) return;
    FState->SetFillColor(ColorFrom(Args, Count));
    FExportDev->UpdateFillColor(*FState);
}

void C::OpStrokeColorN(TqzArgumentList& Args, int32_t Count) {
    TqzPDColorSpace* space = FState->GetStrokeColorSpace();
    if (space && space->GetMode() == csPattern) {
        SetPatternColor(false, Args, Count);
        return;
    }
    if (space && Count != space->GetNoOfComps()) return;
    for (int32_t i = 0; i < Count; ++i)
        if (!Args[i]->IsNumber()) return;
    FState->SetStrokePattern(nullptr);
    FState->SetStrokeColor(ColorFrom(Args, Count));
    FExportDev->UpdateStrokeColor(*FState);
}

// Text objects and the text state.

void C::OpBeginText(TqzArgumentList&, int32_t) {
    FState->SetTextMatrix(TqzPDMatrix());
    FState->TextMoveTo(0, 0);
    FExportDev->UpdateTextMatrix(*FState);
    FExportDev->UpdateTextPos(*FState);
    FFontChanged = true;
}

void C::OpEndText(TqzArgumentList&, int32_t) { FExportDev->EndTextObject(*FState); }

void C::OpCharSpace(TqzArgumentList& Args, int32_t) {
    FState->SetCharSpace(Num(Args[0]));
    FExportDev->UpdateCharSpace(*FState);
}

void C::OpWordSpace(TqzArgumentList& Args, int32_t) {
    FState->SetWordSpace(Num(Args[0]));
    FExportDev->UpdateWordSpace(*FState);
}

void C::OpHorizScaling(TqzArgumentList& Args, int32_t) {
    FState->SetHorizScaling(Num(Args[0]) / 100);
    FExportDev->UpdateHorizScaling(*FState);
    FFontChanged = true;
}

void C::OpLeading(TqzArgumentList& Args, int32_t) { FState->SetLeading(Num(Args[0])); }

void C::OpRise(TqzArgumentList& Args, int32_t) {
    FState->SetRise(Num(Args[0]));
    FExportDev->UpdateRise(*FState);
}

void C::OpRender(TqzArgumentList& Args, int32_t) {
    FState->SetRender(Num(Args[0]));
    FExportDev->UpdateRender(*FState);
}

// A font the resources lack leaves font and size as they are; the device
// hears of a change at the next showing operator.
void C::OpFont(TqzArgumentList& Args, int32_t) {
    TqzPDResourceServices* res = Resources();
    TqzPDFont* font = res ? res->LookUpFont(NameOf(Args[0])) : nullptr;
    if (!font) return;
    FState->SetFont(font);
    FState->SetFontSize(Num(Args[1]));
    FFontChanged = true;
}

void C::OpTextMatrix(TqzArgumentList& Args, int32_t) {
    FState->SetTextMatrix(TqzPDMatrix(Num(Args[0]), Num(Args[1]), Num(Args[2]), Num(Args[3]), Num(Args[4]), Num(Args[5])));
    FState->TextMoveTo(0, 0);
    FExportDev->UpdateTextMatrix(*FState);
    FExportDev->UpdateTextPos(*FState);
    FFontChanged = true;
}

void C::OpTextMove(TqzArgumentList& Args, int32_t) {
    FState->TextMoveTo(FState->GetLineX() + Num(Args[0]), FState->GetLineY() + Num(Args[1]));
    FExportDev->UpdateTextPos(*FState);
}

void C::OpTextMoveLeading(TqzArgumentList& Args, int32_t) {
    FState->SetLeading(-Num(Args[1]));
    FState->TextMoveTo(FState->GetLineX() + Num(Args[0]), FState->GetLineY() + Num(Args[1]));
    FExportDev->UpdateTextPos(*FState);
}

void C::OpNextLine(TqzArgumentList&, int32_t) {
    FState->TextMoveTo(FState->GetLineX(), FState->GetLineY() - FState->GetLeading());
    FExportDev->UpdateTextPos(*FState);
}

// Image XObjects go to the device with the state whose fill colour paints
// a stencil mask; forms run as nested content; other kinds draw nothing.
void C::OpXObject(TqzArgumentList& Args, int32_t) {
    TqzPDResourceServices* res = Resources();
    if (!res) return;
    const std::string& name = NameOf(Args[0]);
    TqzPDBaseObject* stream = res->LookUpXObject(name);
    if (TqzPDForm::IsFormStream(stream)) {
        TqzPDForm form(FParentDoc, res, stream);
        // A device that draws forms itself gets the form instead of its run.
        if (FExportDev->GetUseDrawForm()) FExportDev->DrawFormXObject(*FState, form);
        else DrawForm(form);
        return;
    }
    std::unique_ptr<TqzPDXObject> object = TqzPDXObject::MakeXObject(res, stream, name);
    if (!object || object->SubType() != xtImage) return;
    auto& image = static_cast<TqzPDImage&>(*object);
    image.SetState(FState.get());
    FExportDev->DrawImage(*FState, image);
}

// sh: a shading named in the resources, painted within the clip.
void C::OpShade(TqzArgumentList& Args, int32_t) {
    TqzPDResourceServices* res = Resources();
    TqzPDBaseObject* object = res ? res->LookUpShading(NameOf(Args[0])) : nullptr;
    if (!object) return;
    TqzPDShading shading(object);
    if (shading.GetShadingType() == 0) return;
    FExportDev->DrawShading(*FState, shading);
}

// A form draws in the space in force, turned by its own matrix and clipped
// to its box; patterns it names are placed in that space.
void C::EnterFormSpace(const TqzPDForm& AForm) {
    const TqzPDMatrix m = AForm.GetMatrix();
    FState->ConcatCTM(m);
    FExportDev->UpdateCTM(*FState, m);
    FState->SetPatternBase(FState->GetCTM());
    if (const auto box = AForm.GetBBox()) {
        // The box meets the clip in force, whatever the sign of its origin.
        const auto& b = *box;
        FState->ClearPath();
        FState->MoveTo(b[0], b[1]);
        FState->LineTo(b[2], b[1]);
        FState->LineTo(b[2], b[3]);
        FState->LineTo(b[0], b[3]);
        FState->ClosePath();
        FExportDev->Clip(*FState);
        FState->ClearPath();
    }
}

// A form that is already running further out (a form drawing itself, or a
// cycle of forms) is not drawn again: its stream is being read by that run.
void C::DrawForm(TqzPDForm& AForm) {
    if (FNesting >= kMaxNesting || FExportDev->IsPageFull()) return;
    const TqzPDContentStream* page = this;
    for (const TqzPDContentStream* run = this; run; run = run->FOuterRun) {
        if (run->Reads(AForm.GetBaseObject())) return;
        page = run;
    }
    if (++page->FFormRuns > kMaxFormRuns) return;
    ApplyPendingClip();
    // Without a state of its own the form would change the page's for good.
    if (!SaveState()) return;
    EnterFormSpace(AForm);
    TqzPDContentStream nested(FParentDoc, AForm.GetBaseObject());
    nested.FNesting = FNesting + 1;
    nested.FOuterRun = this;
    std::unique_ptr<TqzPDState> inner = FState->Copy();
    const std::optional<TqzPDTransparencyGroup> group = AForm.GetTransparencyGroup();
    if (!group) {
        nested.DispalyObject(*FExportDev, std::move(inner), AForm.GetResources());
    } else {
        // A group meets the backdrop as one object with the blend mode and
        // opacity in force here; its own objects start from the normal
        // mode at full opacity.
        inner->SetBlendMode(TqzBlendMode::Normal);
        inner->SetFillOpacity(1);
        inner->SetStrokeOpacity(1);
        FExportDev->BeginGroup(*FState, group->Isolated, group->Knockout);
        try {
            nested.DispalyObject(*FExportDev, std::move(inner), AForm.GetResources());
        } catch (...) {
            FExportDev->EndGroup(*FState);
            throw;
        }
        FExportDev->EndGroup(*FState);
    }
    RestoreState();
    FFontChanged = true;
}

// Inline images: the dictionary up to ID, then the data. Unfiltered data
// whose size follows from the dictionary are exactly that many bytes, so
// samples that happen to spell " EI " stay samples. Otherwise the data end
// at an EI that stands as a word of its own (white space before it, white
// space or the end after it) and is followed by what reads as content, as
// other readers find it. Data beyond kMaxInlineImage is skipped, not kept,
// and the image is then not drawn.
// The parser has taken the white-space byte after ID with the operator.
namespace {

bool InlineWhite(int c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == 0; }

// Whether c can start what follows an inline image: an operand or an
// operator (or a comment); binary sample bytes mostly cannot.
bool StartsContent(int c) {
    if (c < 0) return true;
    if (c < 0x21 || c > 0x7e) return false;
    return c != ')' && c != '>' && c != ']' && c != '}' && c != '{';
}

// The number of components of an inline image's colour space; 0 when it
// cannot be told without drawing the image.
int32_t InlineComponents(TqzPDBaseObject* ASpace, TqzPDResourceServices* AResources) {
    if (!ASpace) return 0;
    if (ASpace->IsName()) {
        const std::string& n = static_cast<TqzPDName*>(ASpace)->GetValue();
        if (n == "G" || n == "DeviceGray" || n == "CalGray" || n == "I" || n == "Indexed") return 1;
        if (n == "RGB" || n == "DeviceRGB" || n == "CalRGB" || n == "Lab") return 3;
        if (n == "CMYK" || n == "DeviceCMYK") return 4;
        TqzPDColorSpace* space = AResources ? AResources->LookUpColorSpace(n) : nullptr;
        return space ? space->GetNoOfComps() : 0;
    }
    if (!ASpace->IsArray()) return 0;
    auto* a = static_cast<TqzPDArray*>(ASpace);
    TqzPDBaseObject* family = a->Get(0);
    if (!family || !family->IsName()) return 0;
    const std::string& f = static_cast<TqzPDName*>(family)->GetValue();
    if (f == "I" || f == "Indexed" || f == "Separation" || f == "CalGray") return 1;
    if (f == "CalRGB" || f == "Lab") return 3;
    if (f == "DeviceN") {
        TqzPDBaseObject* names = a->Get(1);
        return names && names->IsArray() ? static_cast<TqzPDArray*>(names)->GetLength() : 0;
    }
    if (f == "ICCBased") {
        TqzPDBaseObject* profile = a->Get(1);
        int32_t n = 0;
        if (profile && profile->IsStream() &&
            PDIntegerValue(static_cast<TqzPDStream*>(profile)->GetDict()->LookUp("N"), n) && n >= 1 && n <= 32)
            return n;
    }
    return 0;
}

}  // namespace

bool C::ReadInlineImageData(TqzStream& AData, std::string& AOut, size_t AMax) {
    AOut.clear();
    bool tooLarge = false;
    int prev = ' ';
    auto keep = [&](int c) {
        if (tooLarge) return;
        if (AOut.size() >= AMax) {
            tooLarge = true;
            AOut.clear();
            return;
        }
        AOut += static_cast<char>(c);
    };
    for (;;) {
        const int c = AData.GetChar();
        if (c < 0) {
            AOut.clear();
            return false;
        }
        if (c == 'E' && InlineWhite(prev) && AData.LookChar() == 'I') {
            AData.GetChar();
            // White space is nothing to the content that follows, so all of
            // it is taken here to see what comes after it, however long the
            // run; only what the samples could still hold is kept of it.
            std::string white;
            while (InlineWhite(AData.LookChar())) {
                const int w = AData.GetChar();
                if (white.size() <= AMax) white += static_cast<char>(w);
            }
            const int after = AData.LookChar();
            if (after < 0 || (!white.empty() && StartsContent(after))) break;
            keep('E');
            keep('I');
            for (char w : white) keep(static_cast<unsigned char>(w));
            prev = white.empty() ? 'I' : static_cast<unsigned char>(white.back());
            continue;
        }
        prev = c;
        keep(c);
    }
    if (tooLarge) AOut.clear();
    return true;
}

bool C::ReadInlineImageData(TqzStream& AData, std::string& AOut, size_t AMax, size_t ALength) {
    AOut.clear();
    if (ALength > AMax) return ReadInlineImageData(AData, AOut, AMax);
    AOut.reserve(ALength);
    while (AOut.size() < ALength) {
        const int c = AData.GetChar();
        if (c < 0) {
            AOut.clear();
            return false;
        }
        AOut += static_cast<char>(c);
    }
    // The EI after the samples: after white space as written, or further
    // on where the data were longer than they say.
    while (InlineWhite(AData.LookChar())) AData.GetChar();
    if (AData.LookChar() == 'E') {
        AData.GetChar();
        if (AData.LookChar() == 'I') {
            AData.GetChar();
            return true;
        }
    }
    std::string rest;
    ReadInlineImageData(AData, rest, 0);
    return true;
}

void C::OpInlineImage(TqzArgumentList&, int32_t) {
    constexpr size_t kMaxInlineImage = 16u << 20;
    auto dict = std::make_shared<TqzPDDictionary>();
    for (;;) {
        TqzPDObjectPtr obj = FParser->GetObject();
        if (!obj || obj->IsEOF()) return;
        if (obj->IsCommand("ID")) break;
        if (obj->IsError()) break;
        if (!obj->IsName()) continue;
        const std::string key = static_cast<TqzPDName*>(obj.get())->GetValue();
        TqzPDObjectPtr value = FParser->GetObject();
        if (!value || value->IsEOF()) return;
        if (value->IsCommand("ID")) break;
        dict->Add(key, std::move(value));
    }
    TqzStream* data = FParser->GetStream();
    if (!data) return;
    TqzPDObjectPtr filter = dict->LookUpClone("Filter");
    if (filter->IsNull()) filter = dict->LookUpClone("F");
    // The size of unfiltered samples, when the dictionary tells it.
    std::optional<size_t> length;
    if (filter->IsNull()) {
        auto entry = [&](const char* AShort, const char* ALong) {
            TqzPDBaseObject* v = dict->LookUp(AShort);
            return v ? v : dict->LookUp(ALong);
        };
        int32_t w = 0, h = 0, bits = 0, comps = 0;
        TqzPDBaseObject* mask = entry("IM", "ImageMask");
        const bool isMask = mask && mask->IsBoolean() && static_cast<TqzPDBoolean*>(mask)->GetValue();
        if (isMask) {
            bits = comps = 1;
        } else {
            PDIntegerValue(entry("BPC", "BitsPerComponent"), bits);
            comps = InlineComponents(entry("CS", "ColorSpace"), Resources());
        }
        if (PDIntegerValue(entry("W", "Width"), w) && PDIntegerValue(entry("H", "Height"), h) && w > 0 && h > 0 &&
            (bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16) && comps > 0) {
            const uint64_t row = (uint64_t(w) * uint64_t(comps) * uint64_t(bits) + 7) / 8;
            if (row * uint64_t(h) <= kMaxInlineImage) length = static_cast<size_t>(row * uint64_t(h));
        }
    }
    std::string bytes;
    if (length) {
        if (!ReadInlineImageData(*data, bytes, kMaxInlineImage, *length) || bytes.empty()) return;
    } else {
        if (!ReadInlineImageData(*data, bytes, kMaxInlineImage) || bytes.empty()) return;
        bytes.pop_back();  // the white space before EI
    }
    TqzStreamRef stream(MakeMemoryStream(bytes));
    if (!filter->IsNull()) stream = TqzStreamRef::adopt(new TqzLazyFilterStream(dict, std::move(stream)));
    TqzPDStream object(std::move(stream), dict);
    TqzPDImage image(Resources(), &object);
    image.SetIsInlineImage(true);
    image.SetState(FState.get());
    FExportDev->DrawImage(*FState, image);
}

// Compatibility sections and marked content.

void C::OpBeginCompat(TqzArgumentList&, int32_t) { ++FIgnoreUndef; }

void C::OpEndCompat(TqzArgumentList&, int32_t) {
    if (FIgnoreUndef > 0) --FIgnoreUndef;
}

void C::OpNothing(TqzArgumentList&, int32_t) {}
