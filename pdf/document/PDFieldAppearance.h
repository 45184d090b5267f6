#pragma once
// What the appearance builders of form fields share: the box an appearance
// is drawn in, the font resources it draws with, and the stream object.

#include "PDButtonCharacteristics.h"
#include "PDColorValue.h"
#include "PDFieldText.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TqzPDDictionary;
class TqzPDDocument;
class TqzPD8bitFont;

// The widget rectangle's size and the content box inside it: for a field
// turned by 90 or 270 degrees the content is drawn in a box of the
// rectangle's height by its width and turned by /Matrix.
struct TqzFieldBox {
    double RectW = 0, RectH = 0;
    double W = 0, H = 0;
    TqzFieldOrientation Orientation = TqzFieldOrientation::ffo0;
};
TqzFieldBox PDFieldBox(double AWidth, double AHeight, TqzFieldOrientation AOrientation);

// Left, top, right, bottom (y downwards from the top of the page) of a new
// field's widget: the rectangle the field was given, its width along the
// text, turned about its top-left corner by the orientation (90 stands it
// up from there, counter-clockwise as /MK /R counts).
struct TqzFieldRect {
    double Left = 0, Top = 0, Right = 0, Bottom = 0;
};
TqzFieldRect RotateFieldRect(const TqzFieldRect& ARect, TqzFieldOrientation AOrientation);

// Resource names and object numbers of the text font and of the
// ZapfDingbats font that draws check marks (0: none).
// TextFont: the field's own font when it has one (AddFieldFont), which
// the text is measured with; nullptr for the form's Helvetica.
struct TqzFieldFonts {
    std::string Text = "Helv";
    uint32_t TextNumber = 0;
    std::string Mark = "ZaDb";
    uint32_t MarkNumber = 0;
    TqzPD8bitFont* TextFont = nullptr;
    // Without a text font of our own: the byte advances of the font the
    // /DA names in the file (nullptr: Helvetica's).
    std::shared_ptr<const std::array<double, 256>> TextAdvances;
};

// Whether a field font is drawn with the form's Helvetica: no name, or a
// name that stands for Helvetica (Arial), neither bold nor italic.
bool PDIsFormTextFont(const TqzFont& AFont);
// The field's own font as an 8-bit font resource: the document's simple
// font of that description (font dictionary numbered once per document),
// entered into the form's /DR /Font under a name that neither it nor
// AInUse (a page's font names) holds yet, or under the name it already
// has there. Sets AFonts' text font, name and number; false, and
// AFonts unchanged, when no font can be made.
bool PDAddFieldFont(TqzPDDocument& ADoc, const TqzFont& AFont, TqzPDDictionary& ADRFont, TqzFieldFonts& AFonts,
                    TqzPDDictionary* AInUse = nullptr);

// Whether text written as WinAnsi bytes shows as Latin text in that font
// dictionary: a simple font with a Latin encoding (or a Latin font's own);
// not a composite (Type0), Type 3 or symbol font.
bool PDShowsWinAnsi(TqzPDDictionary& AFont);
// AName when AFontDict has no such entry or one that shows WinAnsi text,
// else the first of AName1, AName2... that is so.
std::string PDWinAnsiFontName(TqzPDDictionary& AFontDict, const std::string& AName);
// The number of the font AName of a /DR /Font dictionary: its indirect
// object, or a numbered copy of a direct one, or a new standard font
// ABaseFont entered under AName.
uint32_t PDFieldFontNumber(TqzPDDocument& ADoc, TqzPDDictionary& AFontDict, const std::string& AName,
                           std::string_view ABaseFont);
// The standard font dictionary of that base font (WinAnsi but for
// ZapfDingbats), a new numbered object; returns its number.
uint32_t PDNewStandardFont(TqzPDDocument& ADoc, std::string_view ABaseFont);
// A new form XObject with the content; returns its number. AWithFont:
// whether its resources list the fonts. The runs of AShaped go where the
// content holds kShapedTextMark.
uint32_t PDNewAppearanceStream(TqzPDDocument& ADoc, const TqzFieldBox& ABox, const TqzFieldFonts& AFonts,
                               bool AWithFont, std::string_view AContent,
                               const TqzFieldShapedText* AShaped = nullptr);
// How far Helvetica's descenders reach below the baseline, of the size.
inline constexpr double kHelveticaDescender = 0.21;
// UTF-8 text as an escaped literal string of WinAnsi bytes ("?" for what
// the encoding lacks).
std::string PDLiteral(std::string_view AText);
// The visible signature's text lines laid into AWidth at font size ASize,
// measured in the font they are drawn in (as TqzFieldText measures:
// AFont, else the file font's AAdvances, else Helvetica): a line that
// fits is kept, one that does not is broken at blanks (a word wider than
// the box cut) into as many as it needs. Returns whether every line
// fitted as it was.
bool WrapSignatureText(const std::vector<std::string>& ALines, double ASize, std::vector<std::string>& AFitted,
                       double AWidth, TqzPD8bitFont* AFont = nullptr,
                       const std::array<double, 256>* AAdvances = nullptr);
// Whether the lines, one size apart from the top, with the last one's
// descenders (ADescender of the size below the baseline), stand in
// AHeight.
bool FitSignatureTextHeight(const std::vector<std::string>& AFitted, double ASize, double AHeight,
                            double ADescender = kHelveticaDescender);
// A check box or radio widget state: box, border and (AOn) the mark
// character AMark in ZapfDingbats; ADown darkens the box as when pressed.
std::string PDCheckContent(const TqzPDColorValue& ABack, const TqzPDColorValue& ABorder, double W, double H,
                           const TqzFieldFonts& AFonts, int32_t ASize, const std::string& ARGB,
                           std::string_view AMark, bool AOn, bool ADown);
