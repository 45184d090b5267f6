#pragma once
// The interpreter of one content stream (a page's, a form's, a pattern
// cell's, a glyph procedure's). It reads the stream's objects through the
// parser, collects operands, looks each operator up in a fixed table,
// checks the operands against the operator's declared kinds and calls its
// handler, which changes the graphics state and drives the output device.
//
// It is forgiving: unknown operators, wrong operand counts or kinds, and any
// exception of a top-level run are absorbed, so a damaged stream draws as
// much as it can.

#include "PDBaseObject.h"
#include "PDState.h"
#include "PDImage.h"
#include "PDWriteTypes.h"
#include "PDWrittenFonts.h"
#include "qzObject.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

class QImage;
class TqzFont;
class TqzGlyphInfo;
class TqzPDCIDFont;
class TqzPDContentTarget;
class TqzPDRect;
class TqzPDWrittenFonts;
using TqzGlyphInfoList = std::vector<TqzGlyphInfo>;
enum class TqzWritingMode;
class TqzPDDocumentServices;
class TqzPDExportDevice;
class TqzPDFont;
class TqzPDParser;
class TqzPDResourceServices;
class TqzStream;

// Raised by the writing methods for a number that cannot be written: not
// finite, or beyond kMaxWriteNumber. Nothing of the operator is written.
class EPDContentValue : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};
// Raised by a writing method called where its operator may not stand (a
// graphics-state operator between path construction and painting, a Q
// without its q). Nothing is written.
class EPDContentOrder : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// Raised by InsertImage for data that are no picture it can read.
class EPDContentImage : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// How InsertImage writes the samples (K of the fax codings: iofCCITT3 0,
// iofCCITT4 -1). What the caller says the data are is a TqzOutFormat.
enum class TqzImageOutFormat : uint8_t { iofBMP = 0, iofCCITT3 = 1, iofCCITT4 = 2 };

enum class TqzClip : uint8_t { clipNone, clipNormal, clipEO };

// The kind an operand must have.
enum class TqzArgKind : uint8_t {
    akBoolean, akInteger, akNumber, akString, akName, akArray, akDictOrName, akNumberOrName, akNone
};

// Pending operands: 32 are kept, the slot after them stays empty.
constexpr int kMaxOperands = 32;
using TqzArgumentList = std::array<TqzPDObjectPtr, kMaxOperands + 1>;

class TqzPDContentStream : public TqzObject {
public:
    // Type 3 glyph procedures a page runs inside other glyph procedures, at
    // most: each can show many more, so a few levels of them multiply into
    // millions of runs. Glyphs past it are not drawn.
    static constexpr int64_t kMaxNestedType3Runs = 50000;
    // Forms a page runs, at most, counted over all its streams and at every
    // depth: forms that each draw the next ten times multiply into
    // millions of runs even when they record nothing. Forms past it are
    // not drawn.
    static constexpr int64_t kMaxFormRuns = int64_t(1) << 20;

    // ABaseObject is the stream object (not owned); ADoc the document the
    // run asks for pages and the base document.
    TqzPDContentStream(TqzPDDocumentServices* ADoc, TqzPDBaseObject* ABaseObject);
    // A page's content streams run as the one content stream they are
    // (not owned; entries that are not streams are passed over). An
    // exception in one of them abandons the rest of it; the run goes on
    // with the next.
    TqzPDContentStream(TqzPDDocumentServices* ADoc, std::vector<TqzPDBaseObject*> AParts);
    ~TqzPDContentStream() override;
    TqzPDContentStream(const TqzPDContentStream&) = delete;
    TqzPDContentStream& operator=(const TqzPDContentStream&) = delete;

    // A top-level run for one content stream of page PageNum. Starts from the
    // state handed over by SetState (else a new state over CropBox) and
    // keeps the state at its end. Exceptions end the run silently.
    void Display(TqzPDExportDevice& AExportDev, double hDPI, double vDPI, int32_t PageNum, int32_t Rotate,
                 std::span<const double> CropBox);
    // A nested run (forms, pattern cells, glyph procedures) on a copy of the
    // caller's state and with the given resources; the copy stays with this
    // stream. Exceptions travel out to the enclosing run.
    void DispalyObject(TqzPDExportDevice& AExportDev, std::unique_ptr<TqzPDState> aState,
                       TqzPDResourceServices* AResources);

    TqzPDState* GetCurrentState() const { return FState.get(); }
    // Hands a state in (the next stream of a page continues from it) and out.
    void SetState(std::unique_ptr<TqzPDState> AState);
    std::unique_ptr<TqzPDState> TakeState();
    // Operands left pending at the end of the data go on to the next stream
    // of the page, with the font-changed flag.
    void HandOverTo(TqzPDContentStream& ANext);
    int32_t GetNumArgs() const { return NumArgs; }

    // q and Q: the device hears of the state saved and of the state restored.
    // Past the state's depth limit a save is refused (false) and the device
    // hears nothing; the Q that matches a refused q restores nothing, so the
    // device's stack never grows beyond the state's and pairs stay matched.
    bool SaveState();
    void RestoreState();

    // Writing
    // A writer appending to the stream object ABaseObject (not owned) of
    // the page AParentElement. Each operator goes out as one line ended by
    // CR LF, numbers in fixed notation with "." whatever the locale.
    TqzPDContentStream(TqzPDDocumentServices* ADoc, TqzPDContentTarget* AParentElement, TqzPDBaseObject* ABaseObject);
    // A new writer over the same stream object and page, with fresh state.
    std::unique_ptr<TqzPDContentStream> Clone() const;
    TqzPDBaseObject* GetBaseObject() const { return FBaseObject; }
    TqzPDContentTarget* GetParentElement() const { return FParentElement; }
    // Points in PDF space from the page's visible lower-left corner; the
    // page's box origin and rotation are applied here.
    void MoveTo(double AX, double AY);
    void LineTo(double AX, double AY);
    void CurveTo(double X1, double Y1, double X2, double Y2, double X3, double Y3);
    // (X1, Y1) upper-left and (X2, Y2) lower-right corner.
    void Rectangle(double X1, double Y1, double X2, double Y2);
    void ClosePath();
    void StrokePath();
    void CloseAndStrokePath();
    void FillPath();
    void FillAndStrokePath();
    void CloseFillAndStrokePath();
    void EndPath();
    void Save();
    void Restore();
    void SetPenColor(uint8_t AR, uint8_t AG, uint8_t AB);
    void SetBrushColor(uint8_t AR, uint8_t AG, uint8_t AB);
    void SetPenWidth(double AValue);
    void SetTextRenderMode(TTextRenderMode AValue);
    // Dash, join and cap from PenStyle, PenJoinStyle and PenCapStyle.
    void SetDashPattern();
    // Percent, 100 opaque; values outside 0..100 are taken as the nearer
    // end. Equal values in a row share one extended graphics state.
    void SetOpacity(int32_t AStrokeValue, int32_t AFillValue);
    // Hatched brushes are not written: the brush style has no effect.
    void SetBrushStyle(TqzBrushStyle) {}
    static std::string GetPattern(TqzBrushStyle aBrushStyle);
    bool GetEvenOddFillMode() const { return FEvenOddFillMode; }
    void SetEvenOddFillMode(bool V) { FEvenOddFillMode = V; }
    TqzPenStyle GetPenStyle() const { return FPenStyle; }
    void SetPenStyle(TqzPenStyle V) { FPenStyle = V; }
    TqzPenJoinStyle GetPenJoinStyle() const { return FPenJoinStyle; }
    void SetPenJoinStyle(TqzPenJoinStyle V) { FPenJoinStyle = V; }
    TqzPenCapStyle GetPenCapStyle() const { return FPenCapStyle; }
    void SetPenCapStyle(TqzPenCapStyle V) { FPenCapStyle = V; }
    // Opens a saved state turned by AAngle degrees (counter-clockwise)
    // about the PDF-space point (AX, AY) before box shift; the caller
    // writes Restore when done, so the turn never reaches later content.
    void SaveRotated(double AAngle, double AX, double AY);
    // Shared by the text and image writers.
    // Adds the lower-left corner of the page's crop (else media) box.
    void ShiftToBoxOrigin(double& x, double& y);
    // ShiftToBoxOrigin, then the page's rotation: a point of the page as
    // shown (x right, y up from its lower-left corner) to user space.
    void MapToPage(double& x, double& y);
    // Escapes a text for a PDF literal string and splits it into lines at
    // LF, CR LF and lone CR; a tab becomes eight spaces, BS and FF go.
    static void SplitTextLines(std::u16string_view Text, int32_t& Count, std::u16string& EscapedText,
                               std::vector<std::u16string>& Lines);
    // One underline or strike-out line of a text whose pen position is
    // (x, y) (unshifted); AColor is 0x00BBGGRR.
    void DrawTextDecoration(uint32_t AColor, double AWidth, double AThickness, double AOffset, double x, double y);
    // Appends one operator line: AText followed by CR LF.
    void WriteOperator(std::string_view AText);
    // A number as the writer formats it; raises EPDContentValue for NaN,
    // infinities and magnitudes beyond kMaxWriteNumber.
    static std::string FormatNum(double AValue);
    static constexpr double kMaxWriteNumber = 1.0e9;
    // The size of the stream's data (for its /Length).
    int64_t GetDataSize() const;
    // True between the first path operator and the painting operator.
    bool InPath() const { return FInPath; }
    // Open q levels written by this writer and not yet closed.
    int32_t GetSaveDepth() const { return FSaveDepth; }

    // Text output
    // AX, AY: the top-left of the first line in PDF space before the box
    // shift; AAngle turns the text counter-clockwise about that point. Lines
    // break at LF, CR LF and CR and follow each other by the font size.
    // Empty text writes nothing; coordinates that cannot be written raise
    // EPDContentValue before anything is written.
    // In a simple font (WinAnsi bytes, characters outside it as "?").
    void TextOut(std::u16string_view Text, const TqzFont& AFont, double AX, double AY, TqzWritingMode AWritingMode,
                 int32_t AAngle);
    // The same inside the clip rectangle aClipRect (PDF space, before the
    // box shift); the clip ends with the text.
    void TextOut(std::u16string_view Text, const TqzFont& AFont, double AX, double AY, const TqzPDRect& aClipRect,
                 TqzWritingMode AWritingMode, int32_t AAngle);
    // Glyphs already shaped (at size 1000, so their values are thousandths
    // of the size) shown in the composite font of their face: Text is the
    // logical text they stand for, kept with them for search and copy.
    void TextOutEx(std::u16string_view Text, const TqzFont& AFont, double AX, double AY, bool AIsComplex,
                   const TqzGlyphInfoList& AGlyphInfoList, TqzWritingMode AWritingMode, int32_t AAngle);
    // Any Unicode text: shaped line by line, runs of one face written
    // together with TextOutEx, characters the font lacks from fallback fonts.
    void UniCodeTextOut(std::u16string_view Text, const TqzFont& AFont, double AX, double AY,
                        TqzWritingMode AWritingMode, int32_t AAngle);

    // Images
    // AX, AY: the image's top-left corner in PDF space before the box
    // shift; AWidth x AHeight its size on the page; AAngle turns it
    // counter-clockwise about that corner. The picture (JPEG, PNG, BMP, PPM,
    // PBM, anything Qt reads) is written as RGB samples, or as CCITT fax
    // data of its black-and-white version. Raises EPDContentImage for data
    // that are no picture, EPDContentValue for numbers that cannot be
    // written; nothing is written then.
    void InsertImage(double AX, double AY, std::span<const uint8_t> AStream, TqzOutFormat AImageFormat, bool AInLine,
                     double AWidth, double AHeight, int32_t AAngle, TqzImageOutFormat AOutFormat);
    // Fax data of the picture's black-and-white version: one-dimensional
    // for iofCCITT3, two-dimensional otherwise.
    static std::string GetBitmapAsCCITTStream(const QImage& Bitmap, TqzImageOutFormat AFormat);
    // Rows top to bottom, three bytes (red, green, blue) a pixel, no padding.
    static std::string BitmapToRGBStream(const QImage& Bitmap);

    // Handlers: reached only through the operator table.
    using THandler = void (TqzPDContentStream::*)(TqzArgumentList& Args, int32_t Count);
    struct TqzOperator {
        std::string_view Op;
        int32_t NumArgs;  // exact count when >= 0; at most -NumArgs when negative
        std::string_view ArgChk;  // one letter per operand, see the table
        THandler Operation;
    };
    // The operator's table row, or nullptr for a name not in the table.
    static const TqzOperator* FindOperator(std::string_view AName);
    static bool CheckArgument(TqzPDBaseObject* AOperand, TqzArgKind AKind);
    // Whether an operator runs with these pending operands: enough of
    // them (not too many for a variable count), the first ones of the
    // kinds it declares. ACount: how many it takes.
    static bool TakesOperands(const TqzOperator& AOp, std::span<TqzPDBaseObject* const> AOperands, int32_t& ACount);
    // An inline image's data, read from AData where it stands after the
    // white-space byte that follows ID, through the EI that ends them. AOut
    // gets the data with the white-space byte before EI, or nothing when
    // they are longer than AMax. False when the data end before an EI.
    static bool ReadInlineImageData(TqzStream& AData, std::string& AOut, size_t AMax);
    // Exactly ALength bytes of unfiltered samples, then past the EI.
    static bool ReadInlineImageData(TqzStream& AData, std::string& AOut, size_t AMax, size_t ALength);

private:
    void ExecuteContent();
    void ExecuteOperator(TqzPDBaseObject& ACommand);
    void ClearArgs();
    // A parser over the stream's data, or over the page's streams from
    // AFromPart on when this run reads them joined.
    std::unique_ptr<TqzPDParser> MakeParser(size_t AFromPart = 0);

    // Handlers (in the operator table's order of concerns).
    void OpMoveTo(TqzArgumentList& Args, int32_t Count);
    void OpLineTo(TqzArgumentList& Args, int32_t Count);
    void OpCurveTo(TqzArgumentList& Args, int32_t Count);
    void OpCurveToV(TqzArgumentList& Args, int32_t Count);
    void OpCurveToY(TqzArgumentList& Args, int32_t Count);
    void OpRectangle(TqzArgumentList& Args, int32_t Count);
    void OpClosePath(TqzArgumentList& Args, int32_t Count);
    void OpStroke(TqzArgumentList& Args, int32_t Count);
    void OpCloseStroke(TqzArgumentList& Args, int32_t Count);
    void OpFill(TqzArgumentList& Args, int32_t Count);
    void OpEOFill(TqzArgumentList& Args, int32_t Count);
    void OpFillStroke(TqzArgumentList& Args, int32_t Count);
    void OpCloseFillStroke(TqzArgumentList& Args, int32_t Count);
    void OpEOFillStroke(TqzArgumentList& Args, int32_t Count);
    void OpCloseEOFillStroke(TqzArgumentList& Args, int32_t Count);
    void OpEndPath(TqzArgumentList& Args, int32_t Count);
    void OpClip(TqzArgumentList& Args, int32_t Count);
    void OpEOClip(TqzArgumentList& Args, int32_t Count);
    void OpSave(TqzArgumentList& Args, int32_t Count);
    void OpRestore(TqzArgumentList& Args, int32_t Count);
    void OpConcat(TqzArgumentList& Args, int32_t Count);
    void OpLineWidth(TqzArgumentList& Args, int32_t Count);
    void OpLineCap(TqzArgumentList& Args, int32_t Count);
    void OpLineJoin(TqzArgumentList& Args, int32_t Count);
    void OpMiterLimit(TqzArgumentList& Args, int32_t Count);
    void OpFlatness(TqzArgumentList& Args, int32_t Count);
    void OpDash(TqzArgumentList& Args, int32_t Count);
    void OpGState(TqzArgumentList& Args, int32_t Count);
    void OpFillGray(TqzArgumentList& Args, int32_t Count);
    void OpStrokeGray(TqzArgumentList& Args, int32_t Count);
    void OpFillRGB(TqzArgumentList& Args, int32_t Count);
    void OpStrokeRGB(TqzArgumentList& Args, int32_t Count);
    void OpFillCMYK(TqzArgumentList& Args, int32_t Count);
    void OpStrokeCMYK(TqzArgumentList& Args, int32_t Count);
    void OpFillColorSpace(TqzArgumentList& Args, int32_t Count);
    void OpStrokeColorSpace(TqzArgumentList& Args, int32_t Count);
    void OpFillColor(TqzArgumentList& Args, int32_t Count);
    void OpStrokeColor(TqzArgumentList& Args, int32_t Count);
    void OpFillColorN(TqzArgumentList& Args, int32_t Count);
    void OpStrokeColorN(TqzArgumentList& Args, int32_t Count);
    void OpBeginText(TqzArgumentList& Args, int32_t Count);
    void OpEndText(TqzArgumentList& Args, int32_t Count);
    void OpCharSpace(TqzArgumentList& Args, int32_t Count);
    void OpWordSpace(TqzArgumentList& Args, int32_t Count);
    void OpHorizScaling(TqzArgumentList& Args, int32_t Count);
    void OpLeading(TqzArgumentList& Args, int32_t Count);
    void OpRise(TqzArgumentList& Args, int32_t Count);
    void OpRender(TqzArgumentList& Args, int32_t Count);
    void OpFont(TqzArgumentList& Args, int32_t Count);
    void OpTextMatrix(TqzArgumentList& Args, int32_t Count);
    void OpTextMove(TqzArgumentList& Args, int32_t Count);
    void OpTextMoveLeading(TqzArgumentList& Args, int32_t Count);
    void OpNextLine(TqzArgumentList& Args, int32_t Count);
    void OpShowText(TqzArgumentList& Args, int32_t Count);
    void OpNextLineShow(TqzArgumentList& Args, int32_t Count);
    void OpSpacingShow(TqzArgumentList& Args, int32_t Count);
    void OpShowArray(TqzArgumentList& Args, int32_t Count);
    void OpXObject(TqzArgumentList& Args, int32_t Count);
    void OpInlineImage(TqzArgumentList& Args, int32_t Count);
    void OpShade(TqzArgumentList& Args, int32_t Count);
    void OpBeginCompat(TqzArgumentList& Args, int32_t Count);
    void OpEndCompat(TqzArgumentList& Args, int32_t Count);
    void OpNothing(TqzArgumentList& Args, int32_t Count);

    // Draws the glyphs of one shown string (raw bytes) through the current
    // font and moves the text position past them.
    void ShowString(std::string_view AStr);
    void ShowType3Glyph(TqzPDFont& AFont, const std::string& AName);
    // Runs a form's content as nested content: the form's matrix joins the
    // CTM and its box the clip, both undone afterwards.
    void DrawForm(class TqzPDForm& AForm);
    void EnterFormSpace(const class TqzPDForm& AForm);
    // An ExtGState's /SMask: /None ends the mask in force; a mask
    // dictionary's group runs as nested content that the device keeps as
    // the mask of what is painted next.
    void SetSoftMask(TqzPDBaseObject* AMask);
    // Ends the path: a pending clip reaches the device first.
    void ApplyPendingClip();
    // The painting operators: AClose closes first; then fill (0 none, 1
    // non-zero, 2 even-odd) and stroke.
    void Paint(bool AClose, int AFill, bool AStroke);
    void SetDeviceColor(bool AFill, std::unique_ptr<TqzPDColorSpace> ASpace, TqzArgumentList& Args, int32_t Count);
    void SetColorSpace(bool AFill, TqzArgumentList& Args);
    void SetPatternColor(bool AFill, TqzArgumentList& Args, int32_t Count);
    TqzPDResourceServices* Resources() const;
    // Whether this run is reading AObject's data (its stream, or the one
    // of the page's streams it has reached): a form or glyph procedure
    // that is that stream does not run inside it.
    bool Reads(const TqzPDBaseObject* AObject) const;
    friend struct TqzOperatorTable;

    TqzPDDocumentServices* FParentDoc;
    TqzPDBaseObject* FBaseObject;
    // The page's content streams when this run reads them joined (then
    // FBaseObject is the first of them), and the reader over them.
    std::vector<TqzPDBaseObject*> FParts;
    class TqzPDJoinedContents* FJoined = nullptr;  // owned by the parser's lexer
    int64_t FCommandEnd = 0;  // where the operator being run ends in the parser's stream
    TqzPDExportDevice* FExportDev = nullptr;
    std::unique_ptr<TqzPDState> FState;
    double FhDPI = 72, FvDPI = 72;
    int32_t FRotate = 0;
    int32_t FPageNum = 0;
    std::unique_ptr<TqzPDParser> FParser;
    uint32_t FUpdateLevel = 0;
    TqzPDResourceServices* FPageResource = nullptr;
    TqzClip FClip = TqzClip::clipNone;
    int32_t FIgnoreUndef = 0;
    TqzArgumentList Args;
    int32_t NumArgs = 0;
    bool FFontChanged = false;
    // Forms and glyph procedures nest at most this deep.
    static constexpr int32_t kMaxNesting = 24;
    int32_t FNesting = 0;  // forms and glyph procedures this run is nested in
    const TqzPDContentStream* FOuterRun = nullptr;  // the run that drew this form
    // Whether this run is a Type 3 glyph procedure.
    bool FType3Glyph = false;
    // Glyph procedures run inside other glyph procedures, counted on the
    // page's own run (the outermost) up to kMaxNestedType3Runs.
    mutable int64_t FNestedType3Runs = 0;
    // Forms run, counted on the page's own run (the outermost) up to kMaxFormRuns.
    mutable int64_t FFormRuns = 0;
    int32_t FRefusedSaves = 0;  // q operators past the depth limit still open
    // Writing state.
    void Append(std::string_view AText);
    void WritePathOp(std::string AText);
    void WritePaintOp(std::string_view AOp);
    void WriteStateOp(std::string_view AText);
    std::string Point(double AX, double AY);
    TqzPDContentTarget* FParentElement = nullptr;
    bool FEvenOddFillMode = false;
    TqzPenStyle FPenStyle = TqzPenStyle::psSolid;
    TqzPenJoinStyle FPenJoinStyle = TqzPenJoinStyle::pjsNone;
    TqzPenCapStyle FPenCapStyle = TqzPenCapStyle::pcsNone;
    std::string FPrevGStateTag;
    double FPrevStrokeAlpha = -1, FPrevFillAlpha = -1;
    bool FInPath = false;
    int32_t FSaveDepth = 0;
    // Text and image state.
    TqzPDWrittenFonts& WrittenFonts();
    // The page's resource name of a font this writer has used.
    std::string FontResource(const TqzPDFont& AFont);
    void WriteGlyphRun(const TqzPDCIDFont& AFont, const std::string& AName, int32_t ASize, double AX, double AY,
                       int32_t AAngle, const TqzGlyphInfoList& AGlyphs, size_t AFrom, size_t ATo);
    void WriteSimpleText(std::u16string_view Text, const TqzFont& AFont, double AX, double AY,
                         const TqzPDRect* aClipRect, TqzWritingMode AWritingMode, int32_t AAngle);
    std::unique_ptr<TqzPDWrittenFonts> FOwnFonts;  // without a document that keeps them
    std::vector<std::pair<const TqzPDFont*, std::string>> FFontNames;
};
