#pragma once
// The output device the content interpreter drives. Every drawing decision of
// a page reaches the device as one of the virtual operations below; the base
// class does nothing for almost all of them, so a concrete device overrides
// only what it draws. The device also keeps the page's default matrix (user
// space to device space) and its inverse, and the capability flags through
// which it tells the interpreter how to feed it.
//
// A device serves one render on one thread: StartPage ... EndPage once per
// page, then its owner frees it.

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "PDMatrix.h"
#include "qzObject.h"

class TqzPDState;
class TqzPDImage;
class TqzPDForm;
class TqzPDShading;

// How a soft mask's group becomes coverage: the luminosity of the group over
// an opaque backdrop colour (0 ... 255 each of r, g, b), or the group's
// alpha; then each value 0 ... 255 through Transfer.
struct TqzSoftMaskParams {
    bool Luminosity = true;
    std::array<uint8_t, 3> Backdrop{};
    std::array<uint8_t, 256> Transfer{};
};

// The Unicode text of one glyph, as UTF-16 code units.
using TqzUnicodes = std::vector<uint16_t>;

class TqzPDExportDevice : public TqzObject {
public:
    TqzPDExportDevice() = default;
    TqzPDExportDevice(const TqzPDExportDevice&) = delete;
    TqzPDExportDevice& operator=(const TqzPDExportDevice&) = delete;
    ~TqzPDExportDevice() override = default;

    // Copies the matrix and computes its inverse (the identity when the
    // matrix cannot be inverted).
    virtual void SetDefaultCTM(const TqzPDMatrix& Matrix);
    virtual int32_t FindGlyphStream(uint16_t A);
    virtual void WriteFromStoredMetafile(uint32_t A, int32_t I);
    // Asked by the page before anything is drawn; false skips the page.
    virtual bool CheckPageSlice(TqzObject* Page, double hDPI, double vDPI, int32_t Rotate, bool UseMediaBox, bool Crop,
                                double SliceX, double SliceY, double SliceW, double SliceH);
    virtual void StartPage(int32_t nPage, TqzPDState& State);
    virtual void EndPage();
    virtual void Dump();
    // Through the inverse default matrix (identity before the first SetDefaultCTM).
    virtual void ConvertDevToUser(double Dx, double Dy, double& Ux, double& Uy);
    // Through the default matrix, plus 0.5 on both axes so that a caller that
    // truncates lands on the nearest pixel.
    virtual void ConvertUserToDev(double Ux, double Uy, double& Dx, double& Dy);
    // Called with the state being saved, before its copy is pushed (q).
    virtual void SaveState(TqzPDState& State);
    // Called with the state that is current after the pop (Q).
    virtual void RestoreState(TqzPDState& State);
    // The seventeen line, colour, blend and transfer updates, in a fixed
    // order; no font, text or matrix update.
    virtual void UpdateAll(TqzPDState& State);
    // CTM is the matrix just concatenated, not the whole current matrix.
    virtual void UpdateCTM(TqzPDState& State, const TqzPDMatrix& CTM);
    virtual void UpdateLineDash(TqzPDState& State);
    virtual void UpdateFlatness(TqzPDState& State);
    virtual void UpdateLineJoin(TqzPDState& State);
    virtual void UpdateLineCap(TqzPDState& State);
    virtual void UpdateMiterLimit(TqzPDState& State);
    virtual void UpdateLineWidth(TqzPDState& State);
    virtual void UpdateStrokeAdjust(TqzPDState& State);
    virtual void UpdateFillColorSpace(TqzPDState& State);
    virtual void UpdateStrokeColorSpace(TqzPDState& State);
    virtual void UpdateFillColor(TqzPDState& State);
    virtual void UpdateStrokeColor(TqzPDState& State);
    virtual void UpdateBlendMode(TqzPDState& State);
    virtual void UpdateFillOpacity(TqzPDState& State);
    virtual void UpdateStrokeOpacity(TqzPDState& State);
    virtual void UpdateFillOverPrint(TqzPDState& State);
    virtual void UpdateStrokeOverPrint(TqzPDState& State);
    virtual void UpdateTransfer(TqzPDState& State);
    virtual void ClearSoftMask(TqzPDState& State);
    virtual void UpdateFont(TqzPDState& State);
    virtual void UpdateTextMatrix(TqzPDState& State);
    virtual void UpdateCharSpace(TqzPDState& State);
    virtual void UpdateRender(TqzPDState& State);
    virtual void UpdateRise(TqzPDState& State);
    virtual void UpdateWordSpace(TqzPDState& State);
    virtual void UpdateHorizScaling(TqzPDState& State);
    virtual void UpdateTextPos(TqzPDState& State);
    // Shift is the raw number of a TJ array element.
    virtual void UpdateTextShift(TqzPDState& State, double Shift);
    virtual void Stroke(TqzPDState& State);
    // Non-zero winding rule.
    virtual void Fill(TqzPDState& State);
    virtual void EvenOddFill(TqzPDState& State);
    // Intersects the clip with the state's path, non-zero rule.
    virtual void Clip(TqzPDState& State);
    virtual void EvenOddClip(TqzPDState& State);
    virtual void ClipToStrokePath(TqzPDState& State);
    // Opens and closes one text-showing operator (Tj, TJ, ', ").
    virtual void BeginStringOp(TqzPDState& State);
    virtual void EndStringOp(TqzPDState& State);
    // Opens and closes one string operand.
    virtual void BeginString(TqzPDState& State, std::string_view Str);
    virtual void EndString(TqzPDState& State);
    // One glyph at (X, Y) in text space with advance (Dx, Dy).
    virtual void DrawChar(TqzPDState& State, double X, double Y, double Dx, double Dy, uint32_t Code,
                          std::string_view CharName);
    virtual void DrawString(std::string_view Str, TqzPDState& State);
    // A Type 3 glyph at (X, Y) in text space with advance (Dx, Dy), Code as
    // DrawChar has it, Len the bytes of its code; EndType3Char follows it.
    // True when the device takes the glyph as drawn: its procedure is then
    // not run as nested content.
    virtual bool BeginType3Char(TqzPDState& State, double X, double Y, double Dx, double Dy, uint32_t Code,
                                const TqzUnicodes& Unicode, int32_t Len);
    virtual void EndType3Char(TqzPDState& State);
    // ET.
    virtual void EndTextObject(TqzPDState& State);
    virtual void DrawImage(TqzPDState& State, TqzPDImage& Image);
    // True once the device takes nothing more of the page (a picture that
    // reached its bound): the runs that drive it may stop there.
    virtual bool IsPageFull() const { return false; }
    virtual void DrawFormXObject(TqzPDState& State, TqzPDForm& Form);
    // sh: the shading painted wherever the clip in force allows, in the
    // state's user space.
    virtual void DrawShading(TqzPDState& State, TqzPDShading& Shading);
    // A transparency group (a form with /Group /S /Transparency): what the
    // device receives up to the matching EndGroup is composed on its own
    // and then meets the backdrop as one object, with the blend mode and
    // fill opacity of the state EndGroup is given (the one in force at
    // Do). Groups nest; each BeginGroup is matched.
    virtual void BeginGroup(TqzPDState& State, bool Isolated, bool Knockout);
    virtual void EndGroup(TqzPDState& State);
    // Soft masks (an /SMask of an ExtGState). A device that takes them
    // answers BeginSoftMask with true; what it then receives up to
    // EndSoftMask is the mask's group, kept under Key (the mask's
    // dictionary) and the state's CTM. UseSoftMask makes the mask kept
    // under Key and the state's CTM the one of what is painted from now on
    // (up to the restore of the save level in force) and is false when
    // none is kept; ClearSoftMask (above) ends the one in force.
    virtual bool BeginSoftMask(TqzPDState& State);
    virtual void EndSoftMask(TqzPDState& State, const void* Key, const TqzSoftMaskParams& Params);
    virtual bool UseSoftMask(TqzPDState& State, const void* Key);
    virtual void ResetDevice(TqzPDState& State);
    // A whole string at (X, Y) in text space, when the device does not take
    // text glyph by glyph.
    virtual void RawTextOut(TqzPDState& State, double X, double Y, std::string_view AText);

    // Feeding flags read by the interpreter and the page. CID-to-GID: the
    // device takes the code a composite font resolves (glyph, CID or
    // character); without it the code as the string holds it. DrawChar:
    // glyph by glyph through BeginString, DrawChar and EndString; without it
    // each shown string whole through RawTextOut. DrawForm: the device
    // draws form XObjects itself (DrawFormXObject) instead of the
    // interpreter running them.
    bool GetCIDToGIDNeeded() const { return FCIDToGIDNeeded; }
    bool GetInterpretType3Chars() const { return FInterpretType3Chars; }
    bool GetUseDrawChar() const { return FUseDrawChar; }
    bool GetUseDrawForm() const { return FUseDrawForm; }
    bool GetUpsideDown() const { return FUpsideDown; }
    // Capabilities devices declare; nothing here reads them.
    bool GetUseShadedFill() const { return FUseShadedFill; }
    bool GetNeedNonText() const { return FNeedNonText; }
    bool GetUseTillingPatternFill() const { return FUseTillingPatternFill; }
    // Both empty until the first SetDefaultCTM.
    const TqzPDMatrix* GetDefaultCTM() const { return FDefaultCTM.get(); }
    const TqzPDMatrix* GetDefaultInverseCTM() const { return FDefaultInverseCTM.get(); }

protected:
    // What a device that follows the whole page asks of the interpreter:
    // shaded fills, everything besides text, Type 3 glyphs, each character
    // on its own and tiling patterns, with y running down the page; forms
    // are run by the interpreter, as nested content on the device.
    void FollowWholePage() {
        FUseShadedFill = FNeedNonText = FInterpretType3Chars = true;
        FUseDrawChar = FUseTillingPatternFill = true;
        FUpsideDown = true;
    }

    bool FCIDToGIDNeeded = false;
    std::unique_ptr<TqzPDMatrix> FDefaultInverseCTM;
    bool FUseShadedFill = false;
    bool FNeedNonText = false;
    bool FInterpretType3Chars = false;
    bool FUseDrawChar = false;
    bool FUseDrawForm = false;
    bool FUseTillingPatternFill = false;
    std::unique_ptr<TqzPDMatrix> FDefaultCTM;
    bool FUpsideDown = false;
};
