/*
 * Turns each device operation into an entry appended to FCalls, so the log keeps the order in
 * which calls arrived and grows until it is cleared. Most operations stop there: the base class is
 * not called and nothing is drawn. The two coordinate conversions, SetDefaultCTM and UpdateAll log
 * first and then run the base version, because their results or follow-up work are still needed.
 * Operations that return a value give back a preset member, which lets the caller be steered down
 * either branch. State objects are mostly ignored, so an entry tells that an update came, not what
 * the new value was.
 */
#include "RecordingDevice.h"

#include "PDShading.h"
#include "PDState.h"

#include <algorithm>

// Name and Text are owned copies, so an entry stays valid after the caller's buffers are gone.
// Numbers of every kind are stored as double, which holds 32-bit integers exactly; flags become 0
// or 1.
void TqzRecordingDevice::Log(std::string_view Name, std::vector<double> Numbers, std::string Text) {
    FCalls.push_back({std::string(Name), std::move(Numbers), std::move(Text)});
}

// Returns copies, so the list stays as it was when later calls arrive or the log is cleared,
// unlike the reference GetCalls hands out.
std::vector<std::string> TqzRecordingDevice::GetNames() const {
    std::vector<std::string> names;
    names.reserve(FCalls.size());
    for (const auto& call : FCalls) names.push_back(call.Name);
    return names;
}

// Scans the whole log and compares names exactly: "Fill" does not count "EvenOddFill" or
// "UpdateFillColor". A name that never arrived, or a misspelt one, gives 0.
int32_t TqzRecordingDevice::Count(std::string_view Name) const {
    return static_cast<int32_t>(
        std::count_if(FCalls.begin(), FCalls.end(), [&](const TqzDeviceCall& c) { return c.Name == Name; }));
}

// Only the input point is logged. The converted point comes from the base class through Ux and Uy
// and does not appear in the entry.
void TqzRecordingDevice::ConvertDevToUser(double Dx, double Dy, double& Ux, double& Uy) {
    Log("ConvertDevToUser", {Dx, Dy}, {});
    TqzPDExportDevice::ConvertDevToUser(Dx, Dy, Ux, Uy);
}

void TqzRecordingDevice::ConvertUserToDev(double Ux, double Uy, double& Dx, double& Dy) {
    Log("ConvertUserToDev", {Ux, Uy}, {});
    TqzPDExportDevice::ConvertUserToDev(Ux, Uy, Dx, Dy);
}

// Six numbers in the order M11, M12, M21, M22, Dx, Dy: a plain shift by (10, 20) is logged as 1,
// 0, 0, 1, 10, 20. The base must get the matrix as well, since this override would otherwise hide
// it from the base class.
void TqzRecordingDevice::SetDefaultCTM(const TqzPDMatrix& Matrix) {
    Log("SetDefaultCTM",
        {Matrix.GetM11(), Matrix.GetM12(), Matrix.GetM21(), Matrix.GetM22(), Matrix.GetDx(), Matrix.GetDy()},
        std::string());
    TqzPDExportDevice::SetDefaultCTM(Matrix);
}

int32_t TqzRecordingDevice::FindGlyphStream(uint16_t A) {
    Log("FindGlyphStream", {double(A)}, std::string());
    return FGlyphStreamAnswer;
}

void TqzRecordingDevice::WriteFromStoredMetafile(uint32_t A, int32_t I) {
    Log("WriteFromStoredMetafile", {double(A), double(I)}, std::string());
}

// The page object is left out of the entry; the nine numbers start at hDPI, so the slice rectangle
// sits at indexes 5 to 8. The answer does not depend on the arguments: it is true until
// SetPageSliceAnswer changes it.
bool TqzRecordingDevice::CheckPageSlice(TqzObject*, double hDPI, double vDPI, int32_t Rotate, bool UseMediaBox,
                                        bool Crop, double SliceX, double SliceY, double SliceW, double SliceH) {
    Log("CheckPageSlice",
        {hDPI, vDPI, double(Rotate), double(UseMediaBox), double(Crop), SliceX, SliceY, SliceW, SliceH}, std::string());
    return FPageSliceAnswer;
}

void TqzRecordingDevice::StartPage(int32_t nPage, TqzPDState&) { Log("StartPage", {double(nPage)}, std::string()); }

void TqzRecordingDevice::EndPage() { Log("EndPage", {}, std::string()); }

void TqzRecordingDevice::Dump() { Log("Dump", {}, std::string()); }

// Nothing is saved here, and the pairing with RestoreState is not checked; a caller that cares
// about nesting has to compare the two in the log.
void TqzRecordingDevice::SaveState(TqzPDState&) { Log("SaveState", {}, std::string()); }

void TqzRecordingDevice::RestoreState(TqzPDState&) { Log("RestoreState", {}, std::string()); }

// Logged before the base runs, so any updates the base sends through the virtual methods land
// after this entry, in the order they happen.
void TqzRecordingDevice::UpdateAll(TqzPDState& State) {
    Log("UpdateAll", {}, std::string());
    TqzPDExportDevice::UpdateAll(State);
}

// Uses the same number order as SetDefaultCTM, so the two entries can be compared directly, but
// the matrix is not passed on to the base.
void TqzRecordingDevice::UpdateCTM(TqzPDState&, const TqzPDMatrix& CTM) {
    Log("UpdateCTM", {CTM.GetM11(), CTM.GetM12(), CTM.GetM21(), CTM.GetM22(), CTM.GetDx(), CTM.GetDy()}, std::string());
}

void TqzRecordingDevice::UpdateLineDash(TqzPDState&) { Log("UpdateLineDash", {}, std::string()); }

void TqzRecordingDevice::UpdateFlatness(TqzPDState&) { Log("UpdateFlatness", {}, std::string()); }

void TqzRecordingDevice::UpdateLineJoin(TqzPDState&) { Log("UpdateLineJoin", {}, std::string()); }

void TqzRecordingDevice::UpdateLineCap(TqzPDState&) { Log("UpdateLineCap", {}, std::string()); }

void TqzRecordingDevice::UpdateMiterLimit(TqzPDState&) { Log("UpdateMiterLimit", {}, std::string()); }

void TqzRecordingDevice::UpdateLineWidth(TqzPDState&) { Log("UpdateLineWidth", {}, std::string()); }

void TqzRecordingDevice::UpdateStrokeAdjust(TqzPDState&) { Log("UpdateStrokeAdjust", {}, std::string()); }

void TqzRecordingDevice::UpdateFillColorSpace(TqzPDState&) { Log("UpdateFillColorSpace", {}, std::string()); }

void TqzRecordingDevice::UpdateStrokeColorSpace(TqzPDState&) { Log("UpdateStrokeColorSpace", {}, std::string()); }

void TqzRecordingDevice::UpdateFillColor(TqzPDState&) { Log("UpdateFillColor", {}, std::string()); }

void TqzRecordingDevice::UpdateStrokeColor(TqzPDState&) { Log("UpdateStrokeColor", {}, std::string()); }

// The mode is read from the state now, as its numeric enum value, because the state may have
// changed by the time the log is examined.
void TqzRecordingDevice::UpdateBlendMode(TqzPDState& State) {
    Log("UpdateBlendMode", {static_cast<double>(State.GetBlendMode())}, std::string());
}

void TqzRecordingDevice::UpdateFillOpacity(TqzPDState&) { Log("UpdateFillOpacity", {}, std::string()); }

void TqzRecordingDevice::UpdateStrokeOpacity(TqzPDState&) { Log("UpdateStrokeOpacity", {}, std::string()); }

void TqzRecordingDevice::UpdateFillOverPrint(TqzPDState&) { Log("UpdateFillOverPrint", {}, std::string()); }

void TqzRecordingDevice::UpdateStrokeOverPrint(TqzPDState&) { Log("UpdateStrokeOverPrint", {}, std::string()); }

void TqzRecordingDevice::UpdateTransfer(TqzPDState&) { Log("UpdateTransfer", {}, std::string()); }

void TqzRecordingDevice::ClearSoftMask(TqzPDState&) { Log("ClearSoftMask", {}, std::string()); }

void TqzRecordingDevice::UpdateFont(TqzPDState&) { Log("UpdateFont", {}, std::string()); }

void TqzRecordingDevice::UpdateTextMatrix(TqzPDState&) { Log("UpdateTextMatrix", {}, std::string()); }

void TqzRecordingDevice::UpdateCharSpace(TqzPDState&) { Log("UpdateCharSpace", {}, std::string()); }

void TqzRecordingDevice::UpdateRender(TqzPDState&) { Log("UpdateRender", {}, std::string()); }

void TqzRecordingDevice::UpdateRise(TqzPDState&) { Log("UpdateRise", {}, std::string()); }

void TqzRecordingDevice::UpdateWordSpace(TqzPDState&) { Log("UpdateWordSpace", {}, std::string()); }

void TqzRecordingDevice::UpdateHorizScaling(TqzPDState&) { Log("UpdateHorizScaling", {}, std::string()); }

void TqzRecordingDevice::UpdateTextPos(TqzPDState&) { Log("UpdateTextPos", {}, std::string()); }

void TqzRecordingDevice::UpdateTextShift(TqzPDState&, double Shift) { Log("UpdateTextShift", {Shift}, std::string()); }

void TqzRecordingDevice::Stroke(TqzPDState&) { Log("Stroke", {}, std::string()); }

void TqzRecordingDevice::Fill(TqzPDState&) { Log("Fill", {}, std::string()); }

void TqzRecordingDevice::EvenOddFill(TqzPDState&) { Log("EvenOddFill", {}, std::string()); }

void TqzRecordingDevice::Clip(TqzPDState&) { Log("Clip", {}, std::string()); }

void TqzRecordingDevice::EvenOddClip(TqzPDState&) { Log("EvenOddClip", {}, std::string()); }

void TqzRecordingDevice::ClipToStrokePath(TqzPDState&) { Log("ClipToStrokePath", {}, std::string()); }

void TqzRecordingDevice::BeginStringOp(TqzPDState&) { Log("BeginStringOp", {}, std::string()); }

void TqzRecordingDevice::EndStringOp(TqzPDState&) { Log("EndStringOp", {}, std::string()); }

// The string is copied by length, so zero bytes inside it, common in multi-byte codes, are kept.
void TqzRecordingDevice::BeginString(TqzPDState&, std::string_view Str) { Log("BeginString", {}, std::string(Str)); }

void TqzRecordingDevice::EndString(TqzPDState&) { Log("EndString", {}, std::string()); }

// Numbers holds X, Y, Dx, Dy and Code at indexes 0 to 4; Text holds the character's name, not the
// character itself.
void TqzRecordingDevice::DrawChar(TqzPDState&, double X, double Y, double Dx, double Dy, uint32_t Code,
                                  std::string_view CharName) {
    Log("DrawChar", {X, Y, Dx, Dy, double(Code)}, std::string(CharName));
}

void TqzRecordingDevice::DrawString(std::string_view Str, TqzPDState&) { Log("DrawString", {}, std::string(Str)); }

// The Unicode values are not logged, only Len, as the sixth number. The answer is false unless
// SetType3Answer changed it.
bool TqzRecordingDevice::BeginType3Char(TqzPDState&, double X, double Y, double Dx, double Dy, uint32_t Code,
                                        const TqzUnicodes&, int32_t Len) {
    Log("BeginType3Char", {X, Y, Dx, Dy, double(Code), double(Len)}, std::string());
    return FType3Answer;
}

void TqzRecordingDevice::EndType3Char(TqzPDState&) { Log("EndType3Char", {}, std::string()); }

void TqzRecordingDevice::EndTextObject(TqzPDState&) { Log("EndTextObject", {}, std::string()); }

void TqzRecordingDevice::DrawImage(TqzPDState&, TqzPDImage&) { Log("DrawImage", {}, std::string()); }

void TqzRecordingDevice::DrawFormXObject(TqzPDState&, TqzPDForm&) { Log("DrawFormXObject", {}, std::string()); }

// The type number is all that is kept of the shading; its colours and geometry are not logged.
void TqzRecordingDevice::DrawShading(TqzPDState&, TqzPDShading& Shading) {
    Log("DrawShading", {double(Shading.GetShadingType())}, std::string());
}

void TqzRecordingDevice::ResetDevice(TqzPDState&) { Log("ResetDevice", {}, std::string()); }

void TqzRecordingDevice::RawTextOut(TqzPDState&, double X, double Y, std::string_view AText) {
    Log("RawTextOut", {X, Y}, std::string(AText));
}
