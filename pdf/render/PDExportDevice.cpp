/*
 * Supplies the default behaviour of an output device: matrix conversion between user and device
 * space, a fixed sequence of state updates, and empty bodies for the drawing operations.
 * SetDefaultCTM stores the matrix and its inverse, and the two Convert methods read them, falling
 * back to the identity before that. UpdateAll goes through the virtual methods, so a derived
 * device receives the calls in its own overrides. The operations that return a value answer so
 * that the page proceeds but no glyph or mask is claimed as handled.
 */
#include "PDExportDevice.h"

namespace {

// p through m.
void Apply(const TqzPDMatrix& m, double x, double y, double& ox, double& oy) {
    // The inputs are passed by value, so the outputs may be the same variables. A scale of 2 with
    // offset (10, 20) takes (3, 4) to (16, 28).
    ox = m.GetM11() * x + m.GetM21() * y + m.GetDx();
    oy = m.GetM12() * x + m.GetM22() * y + m.GetDy();
}

const TqzPDMatrix kIdentity;

}  // namespace

void TqzPDExportDevice::SetDefaultCTM(const TqzPDMatrix& Matrix) {
    // The matrix object is reused, so a pointer from GetDefaultCTM stays valid across calls. The
    // inverse is replaced by a new object, so a pointer from GetDefaultInverseCTM must be fetched
    // again.
    if (!FDefaultCTM) FDefaultCTM = std::make_unique<TqzPDMatrix>();
    FDefaultCTM->Assign(Matrix);
    // A matrix that cannot be inverted leaves the identity as its inverse.
    FDefaultInverseCTM = Matrix.GetInverse();
}

// No glyph streams are kept by the base device.
int32_t TqzPDExportDevice::FindGlyphStream(uint16_t) { return 0; }

bool TqzPDExportDevice::CheckPageSlice(TqzObject*, double, double, int32_t, bool, bool, double, double, double,
                                       double) {
    return true;
}

// Does not take off the half pixel that ConvertUserToDev adds: under the identity, (10, 20) goes
// out as (10.5, 20.5) and comes back as that.
void TqzPDExportDevice::ConvertDevToUser(double Dx, double Dy, double& Ux, double& Uy) {
    Apply(FDefaultInverseCTM ? *FDefaultInverseCTM : kIdentity, Dx, Dy, Ux, Uy);
}

void TqzPDExportDevice::ConvertUserToDev(double Ux, double Uy, double& Dx, double& Dy) {
    Apply(FDefaultCTM ? *FDefaultCTM : kIdentity, Ux, Uy, Dx, Dy);
    // Truncating afterwards rounds: 9.7 becomes 10.2 and lands on 10, while 9.3 becomes 9.8 and
    // lands on 9.
    Dx += 0.5;
    Dy += 0.5;
}

void TqzPDExportDevice::UpdateAll(TqzPDState& State) {
    UpdateLineDash(State);
    UpdateFlatness(State);
    UpdateLineJoin(State);
    UpdateLineCap(State);
    UpdateMiterLimit(State);
    UpdateLineWidth(State);
    UpdateStrokeAdjust(State);
    // The colour space goes out before the colour, here and for strokes, because colour components
    // have meaning only within their space.
    UpdateFillColorSpace(State);
    UpdateFillColor(State);
    UpdateStrokeColorSpace(State);
    UpdateStrokeColor(State);
    UpdateBlendMode(State);
    UpdateFillOpacity(State);
    UpdateStrokeOpacity(State);
    UpdateFillOverPrint(State);
    UpdateStrokeOverPrint(State);
    UpdateTransfer(State);
}

bool TqzPDExportDevice::BeginType3Char(TqzPDState&, double, double, double, double, uint32_t, const TqzUnicodes&,
                                       int32_t) {
    // False leaves the glyph undrawn by the device, so its procedure is run as nested content.
    return false;
}

// Operations the base device ignores.
void TqzPDExportDevice::UpdateCTM(TqzPDState&, const TqzPDMatrix&) {}
void TqzPDExportDevice::UpdateLineDash(TqzPDState&) {}
void TqzPDExportDevice::UpdateFlatness(TqzPDState&) {}
void TqzPDExportDevice::UpdateLineJoin(TqzPDState&) {}
void TqzPDExportDevice::UpdateLineCap(TqzPDState&) {}
void TqzPDExportDevice::UpdateMiterLimit(TqzPDState&) {}
void TqzPDExportDevice::UpdateLineWidth(TqzPDState&) {}
void TqzPDExportDevice::UpdateStrokeAdjust(TqzPDState&) {}
void TqzPDExportDevice::UpdateFillColorSpace(TqzPDState&) {}
void TqzPDExportDevice::UpdateStrokeColorSpace(TqzPDState&) {}
void TqzPDExportDevice::UpdateFillColor(TqzPDState&) {}
void TqzPDExportDevice::UpdateStrokeColor(TqzPDState&) {}
void TqzPDExportDevice::UpdateBlendMode(TqzPDState&) {}
void TqzPDExportDevice::UpdateFillOpacity(TqzPDState&) {}
void TqzPDExportDevice::UpdateStrokeOpacity(TqzPDState&) {}
void TqzPDExportDevice::UpdateFillOverPrint(TqzPDState&) {}
void TqzPDExportDevice::UpdateStrokeOverPrint(TqzPDState&) {}
void TqzPDExportDevice::UpdateTransfer(TqzPDState&) {}
void TqzPDExportDevice::ClearSoftMask(TqzPDState&) {}
void TqzPDExportDevice::UpdateFont(TqzPDState&) {}
void TqzPDExportDevice::UpdateTextMatrix(TqzPDState&) {}
void TqzPDExportDevice::UpdateCharSpace(TqzPDState&) {}
void TqzPDExportDevice::UpdateRender(TqzPDState&) {}
void TqzPDExportDevice::UpdateRise(TqzPDState&) {}
void TqzPDExportDevice::UpdateWordSpace(TqzPDState&) {}
void TqzPDExportDevice::UpdateHorizScaling(TqzPDState&) {}
void TqzPDExportDevice::UpdateTextPos(TqzPDState&) {}
void TqzPDExportDevice::UpdateTextShift(TqzPDState&, double) {}
void TqzPDExportDevice::Stroke(TqzPDState&) {}
void TqzPDExportDevice::Fill(TqzPDState&) {}
void TqzPDExportDevice::EvenOddFill(TqzPDState&) {}
void TqzPDExportDevice::Clip(TqzPDState&) {}
void TqzPDExportDevice::EvenOddClip(TqzPDState&) {}
void TqzPDExportDevice::ClipToStrokePath(TqzPDState&) {}
void TqzPDExportDevice::BeginStringOp(TqzPDState&) {}
void TqzPDExportDevice::EndStringOp(TqzPDState&) {}
void TqzPDExportDevice::BeginString(TqzPDState&, std::string_view) {}
void TqzPDExportDevice::EndString(TqzPDState&) {}
void TqzPDExportDevice::DrawChar(TqzPDState&, double, double, double, double, uint32_t, std::string_view) {}
void TqzPDExportDevice::DrawString(std::string_view, TqzPDState&) {}
void TqzPDExportDevice::EndType3Char(TqzPDState&) {}
void TqzPDExportDevice::EndTextObject(TqzPDState&) {}
void TqzPDExportDevice::DrawImage(TqzPDState&, TqzPDImage&) {}
// A device that sets FUseDrawForm must override this, because the interpreter then leaves the
// form's content to it.
void TqzPDExportDevice::DrawFormXObject(TqzPDState&, TqzPDForm&) {}
void TqzPDExportDevice::DrawShading(TqzPDState&, TqzPDShading&) {}
// If a device draws but leaves the group calls empty, the group's content reaches it as ordinary
// painting, without being composed first. Override both calls or neither.
void TqzPDExportDevice::BeginGroup(TqzPDState&, bool, bool) {}
void TqzPDExportDevice::EndGroup(TqzPDState&) {}
// False declines the mask; UseSoftMask answers the same way, as the base keeps none.
bool TqzPDExportDevice::BeginSoftMask(TqzPDState&) { return false; }
void TqzPDExportDevice::EndSoftMask(TqzPDState&, const void*, const TqzSoftMaskParams&) {}
bool TqzPDExportDevice::UseSoftMask(TqzPDState&, const void*) { return false; }
void TqzPDExportDevice::ResetDevice(TqzPDState&) {}
// FUseDrawChar starts false, so shown strings arrive here unless a device sets it; a text device
// needs to override this or DrawChar to match its flag.
void TqzPDExportDevice::RawTextOut(TqzPDState&, double, double, std::string_view) {}
void TqzPDExportDevice::WriteFromStoredMetafile(uint32_t, int32_t) {}
void TqzPDExportDevice::StartPage(int32_t, TqzPDState&) {}
void TqzPDExportDevice::EndPage() {}
void TqzPDExportDevice::Dump() {}
// A device that mirrors state of its own should override this and RestoreState as a pair, so that
// its stack follows q and Q.
void TqzPDExportDevice::SaveState(TqzPDState&) {}
void TqzPDExportDevice::RestoreState(TqzPDState&) {}
