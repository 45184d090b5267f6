#pragma once
// The output device a page is rendered through when its text is wanted, for
// search with highlighting and (through the text-export device) for text
// extraction. Nothing is drawn: for every shown character it records the
// character as Unicode and its box, the bounds of the glyph outline placed
// by the text state and the CTM, in page space (x to the right, y
// downwards from the top of the page, in device units at the render's
// resolution: points at 72 dpi). Characters are grouped into text elements,
// one per run between moves of the text position; at the end of the page
// the line analysis turns them into lines, appended to the output list with
// a TqzLine each.
//
// The Unicode value of a character is the ToUnicode map's value for the
// raw character code when the font has such a map and it knows the code,
// else the font's own (the glyph name's, the collection's, or the code the
// font hands the devices). Invisible text (render mode 3) is recorded like
// any other, so an OCR layer reads line by line. Type 3 glyphs are
// characters too, boxed by their advance and the font's box; their
// procedures are not run.

#include "FontMap.h"
#include "PDExportDevice.h"
#include "PDTextElements.h"

#include <QPainterPath>
#include <QTransform>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class TqzGlyphOutliner;
class TqzPDFont;
class TqzWideStringList;

class TqzSearchDevice : public TqzPDExportDevice {
public:
    // Lines go to AStrList (not owned), after what it already holds.
    explicit TqzSearchDevice(TqzWideStringList* AStrList);
    ~TqzSearchDevice() override;

    // Installed fonts by blank-free name, handed in by the document's owner
    // (not owned); glyph boxes come from the glyph outliner, which picks
    // the same faces the page picture draws with.
    // The device's own outliner draws fonts without a file of their own in
    // the installed family the map gives for their name.
    void SetFontList(const TqzFontMap* AFontList);
    const TqzFontMap* GetFontList() const { return FFontList; }
    // Glyph outlines from AOutliner (not owned) instead of the device's
    // own, so faces opened for other pages are reused.
    void SetGlyphOutliner(TqzGlyphOutliner* AOutliner) { FOutliner = AOutliner; }
    const std::vector<std::unique_ptr<TqzFormatingTextElement>>& GetTextItems() const { return FTextItems; }
    bool GetNewTJ() const { return FNewTJ; }
    void SetNewTJ(bool V) { FNewTJ = V; }
    bool GetMaintainTableAndColumn() const { return FMaintainTableAndColumn; }
    void SetMaintainTableAndColumn(bool V) { FMaintainTableAndColumn = V; }

    bool CheckPageSlice(TqzObject* Page, double hDPI, double vDPI, int32_t Rotate, bool UseMediaBox, bool Crop,
                        double SliceX, double SliceY, double SliceW, double SliceH) override;
    void StartPage(int32_t nPage, TqzPDState& State) override;
    void EndPage() override;
    void UpdateTextMatrix(TqzPDState& State) override;
    void UpdateTextPos(TqzPDState& State) override;
    void BeginString(TqzPDState& State, std::string_view Str) override;
    void EndString(TqzPDState& State) override;
    void DrawChar(TqzPDState& State, double X, double Y, double Dx, double Dy, uint32_t Code,
                  std::string_view CharName) override;
    bool BeginType3Char(TqzPDState& State, double X, double Y, double Dx, double Dy, uint32_t Code,
                        const TqzUnicodes& Unicode, int32_t Len) override;

protected:
    // Each shown character once it is recorded: its place (X, Y) and
    // advance (Dx, Dy) in text space as the interpreter gave them, and its
    // box in page space (empty when its glyph has no outline). Nothing here.
    virtual void CharPlaced(TqzPDState& AState, double X, double Y, double Dx, double Dy, const QRectF& ABox);
    // Text space to page space.
    QTransform TextToPage(const TqzPDState& AState) const;

    TqzWideStringList* FLines;

private:
    // The raw code of the next drawn character of the string being shown,
    // walked as the interpreter walks it; false outside a string.
    bool NextRawCode(TqzPDFont& AFont, uint32_t& ACode, uint32_t& ACID);
    // The Unicode value of a character (see the header comment). When the
    // ToUnicode map or the glyph name gives the glyph more than one unit (a
    // ligature), the whole text is left in FGlyphText for RecordCode; when
    // the glyph stands for no text, FGlyphIsNoText is set.
    uint32_t UnicodeOf(TqzPDFont& AFont, uint32_t ACode, std::string_view ACharName);
    // The character's box in page space; empty when its glyph has no outline.
    QRectF GlyphBox(TqzPDState& AState, double X, double Y, uint32_t ACode, std::string_view ACharName);
    // Where a run starting at AOrigin (page space) sits across its
    // direction; AToPage maps text space to page space.
    static TqzRunBaseline BaselineOf(const TqzPDState& AState, const QTransform& AToPage, const QPointF& AOrigin);
    // How far a box reaches along the current run's measure (FRunBaseline).
    TqzPenSpan InkSpan(const QRectF& ABox) const;
    // The pen going from AFrom to ATo (page space) along the current run's
    // measure; ABox's reach when the pen's place is unknown.
    TqzPenSpan PenSpan(const QPointF& AFrom, const QPointF& ATo, const QRectF& ABox) const;
    // One unit of text into the page's runs; ASameGlyph: a further unit of
    // the glyph recorded last, which takes that glyph's rectangle.
    void Record(TqzPDState& AState, char16_t AChar, const QRectF& ABox, const TqzPenSpan& APen,
                bool ASameGlyph = false);
    // Records one character (a surrogate pair beyond the basic plane), or
    // the glyph's whole text from FGlyphText, every unit with the glyph's
    // box and pen span: units that share both make one glyph.
    // Nothing when FGlyphIsNoText is set.
    void RecordCode(TqzPDState& AState, uint32_t AUnicode, const QRectF& ABox, const TqzPenSpan& APen);
    // True for a glyph wholly off the page (its box, or its origin when it
    // has no ink): it is not shown, so it is not read either.
    bool OffPage(const QRectF& ABox, const QPointF& AOrigin) const;
    std::u16string FGlyphText;
    // The glyph being recorded stands for no characters.
    bool FGlyphIsNoText = false;
    // Its font's ToUnicode map leaves the glyph out: it reads as the face's
    // own character map has it, when it has it.
    bool FGlyphFromFace = false;
    // The font key and glyph GlyphBox found last (0 and 0 for none).
    uint64_t FBoxFont = 0;
    uint32_t FBoxGlyph = 0;

    const TqzFontMap* FFontList = nullptr;
    std::unique_ptr<TqzGlyphOutliner> FOwnOutliner;
    TqzGlyphOutliner* FOutliner = nullptr;
    // Outlines by font key and glyph, one em, y up.
    std::map<std::pair<uint64_t, uint32_t>, QPainterPath> FOutlines;
    std::vector<std::unique_ptr<TqzFormatingTextElement>> FTextItems;
    bool FSingleString = true;
    bool FNewTJ = false;
    // The baseline of the run the next recorded character starts.
    TqzRunBaseline FRunBaseline;
    bool FMaintainTableAndColumn = false;
    bool FInPage = false;
    double FPageWidth = 0, FPageHeight = 0;
    // The string being shown and how far the walk has come.
    std::string FString;
    size_t FStringPos = 0;
    bool FInString = false;
};

// Flat functions for the document component over a search device's list.
struct TqzIntRect {
    int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
};
// Character ACharNo (1-based) of line ALineIndex: floor of left and top,
// ceiling of right and bottom. False and a zeroed ARect without such a
// line, line object or character.
bool GetLineCharRect(const TqzWideStringList* AList, int32_t ALineIndex, int32_t ACharNo, TqzIntRect& ARect);
// The text of line AIndex; empty for no list or an index out of range.
void GetLineText(std::u16string& AText, const TqzWideStringList* AList, int32_t AIndex);
// Frees the object and clears the reference.
bool FreeObjectSafe(std::unique_ptr<TqzObject>& AObject);
// Orders lines by the start y of their TqzLine objects: -1, 0 or 1.
int CompareLines(TqzWideStringList& AList, int32_t AIndex1, int32_t AIndex2);
