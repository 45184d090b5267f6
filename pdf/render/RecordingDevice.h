#pragma once
// A device that draws nothing and logs every call it receives, in order, with
// its numeric arguments and its text argument. It stands in for a real
// device wherever a test or a check needs to see what the interpreter sent:
// which operations, how many, in what order.

#include <string>
#include <vector>

#include "PDExportDevice.h"

struct TqzDeviceCall {
    std::string Name;             // the operation, e.g. "Fill"
    std::vector<double> Numbers;  // its numeric arguments, in declaration order
    std::string Text;             // its string argument, when it has one
};

class TqzRecordingDevice : public TqzPDExportDevice {
public:
    // Takes text glyph by glyph, as the program's devices do; the other
    // flags start as the base device's.
    TqzRecordingDevice() { FUseDrawChar = true; }

    const std::vector<TqzDeviceCall>& GetCalls() const { return FCalls; }
    // The operation names, in call order.
    std::vector<std::string> GetNames() const;
    // How many calls of the named operation arrived.
    int32_t Count(std::string_view Name) const;
    void Clear() { FCalls.clear(); }

    // Feeding flags, as a real device would set them.
    void SetCIDToGIDNeeded(bool Value) { FCIDToGIDNeeded = Value; }
    void SetInterpretType3Chars(bool Value) { FInterpretType3Chars = Value; }
    void SetUseDrawChar(bool Value) { FUseDrawChar = Value; }
    void SetUseDrawForm(bool Value) { FUseDrawForm = Value; }
    void SetUpsideDown(bool Value) { FUpsideDown = Value; }
    // Answers of the operations that return something.
    void SetPageSliceAnswer(bool Value) { FPageSliceAnswer = Value; }
    void SetType3Answer(bool Value) { FType3Answer = Value; }

    void ConvertDevToUser(double Dx, double Dy, double& Ux, double& Uy) override;
    void ConvertUserToDev(double Ux, double Uy, double& Dx, double& Dy) override;
    void SetDefaultCTM(const TqzPDMatrix& Matrix) override;
    int32_t FindGlyphStream(uint16_t A) override;
    void WriteFromStoredMetafile(uint32_t A, int32_t I) override;
    bool CheckPageSlice(TqzObject* Page, double hDPI, double vDPI, int32_t Rotate, bool UseMediaBox, bool Crop,
                        double SliceX, double SliceY, double SliceW, double SliceH) override;
    void StartPage(int32_t nPage, TqzPDState& State) override;
    void EndPage() override;
    void Dump() override;
    void SaveState(TqzPDState& State) override;
    void RestoreState(TqzPDState& State) override;
    void UpdateAll(TqzPDState& State) override;
    void UpdateCTM(TqzPDState& State, const TqzPDMatrix& CTM) override;
    void UpdateLineDash(TqzPDState& State) override;
    void UpdateFlatness(TqzPDState& State) override;
    void UpdateLineJoin(TqzPDState& State) override;
    void UpdateLineCap(TqzPDState& State) override;
    void UpdateMiterLimit(TqzPDState& State) override;
    void UpdateLineWidth(TqzPDState& State) override;
    void UpdateStrokeAdjust(TqzPDState& State) override;
    void UpdateFillColorSpace(TqzPDState& State) override;
    void UpdateStrokeColorSpace(TqzPDState& State) override;
    void UpdateFillColor(TqzPDState& State) override;
    void UpdateStrokeColor(TqzPDState& State) override;
    void UpdateBlendMode(TqzPDState& State) override;
    void UpdateFillOpacity(TqzPDState& State) override;
    void UpdateStrokeOpacity(TqzPDState& State) override;
    void UpdateFillOverPrint(TqzPDState& State) override;
    void UpdateStrokeOverPrint(TqzPDState& State) override;
    void UpdateTransfer(TqzPDState& State) override;
    void ClearSoftMask(TqzPDState& State) override;
    void UpdateFont(TqzPDState& State) override;
    void UpdateTextMatrix(TqzPDState& State) override;
    void UpdateCharSpace(TqzPDState& State) override;
    void UpdateRender(TqzPDState& State) override;
    void UpdateRise(TqzPDState& State) override;
    void UpdateWordSpace(TqzPDState& State) override;
    void UpdateHorizScaling(TqzPDState& State) override;
    void UpdateTextPos(TqzPDState& State) override;
    void UpdateTextShift(TqzPDState& State, double Shift) override;
    void Stroke(TqzPDState& State) override;
    void Fill(TqzPDState& State) override;
    void EvenOddFill(TqzPDState& State) override;
    void Clip(TqzPDState& State) override;
    void EvenOddClip(TqzPDState& State) override;
    void ClipToStrokePath(TqzPDState& State) override;
    void BeginStringOp(TqzPDState& State) override;
    void EndStringOp(TqzPDState& State) override;
    void BeginString(TqzPDState& State, std::string_view Str) override;
    void EndString(TqzPDState& State) override;
    void DrawChar(TqzPDState& State, double X, double Y, double Dx, double Dy, uint32_t Code,
                  std::string_view CharName) override;
    void DrawString(std::string_view Str, TqzPDState& State) override;
    bool BeginType3Char(TqzPDState& State, double X, double Y, double Dx, double Dy, uint32_t Code,
                        const TqzUnicodes& Unicode, int32_t Len) override;
    void EndType3Char(TqzPDState& State) override;
    void EndTextObject(TqzPDState& State) override;
    void DrawImage(TqzPDState& State, TqzPDImage& Image) override;
    void DrawFormXObject(TqzPDState& State, TqzPDForm& Form) override;
    // Logged with the shading's type.
    void DrawShading(TqzPDState& State, TqzPDShading& Shading) override;
    void ResetDevice(TqzPDState& State) override;
    void RawTextOut(TqzPDState& State, double X, double Y, std::string_view AText) override;

private:
    void Log(std::string_view Name, std::vector<double> Numbers, std::string Text);

    std::vector<TqzDeviceCall> FCalls;
    bool FPageSliceAnswer = true;
    bool FType3Answer = false;
    int32_t FGlyphStreamAnswer = 0;
};
