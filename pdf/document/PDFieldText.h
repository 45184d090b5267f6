#pragma once
// The text of field appearances: measured, broken into lines and drawn.
// A value the standard font shows (WinAnsi) is drawn as literal strings in
// the form's Helvetica; any other value is shaped (right-to-left scripts
// included) and drawn by the content writer in fonts that have its
// characters, embedded as subsets with ToUnicode maps.

#include "qzFont.h"

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TqzPD8bitFont;
class TqzPDDictionary;
class TqzPDDocument;
class TqzPDStream;

// WinAnsiEncoding bytes of a text (what the standard fonts show);
// characters it lacks, and control characters, become "?".
std::string PDWinAnsiBytes(std::u16string_view AText);
// The advance of one WinAnsi byte in Helvetica at size 1 (a glyph the
// metrics lack counts as a half em).
double PDHelveticaAdvance(unsigned char AByte);
// The width of WinAnsi bytes in Helvetica at size ASize.
double PDHelveticaWidth(std::string_view ABytes, double ASize);
// The advances at size 1 of the 256 bytes of a simple font dictionary, as
// the engine reads the font; nullptr for a font that is not simple.
class TqzPDDocumentServices;
std::shared_ptr<const std::array<double, 256>> PDFontDictAdvances(TqzPDDocumentServices* ADoc,
                                                                  TqzPDDictionary& AFont);

// Where shaped text goes in an appearance's content: the content is cut
// there and the runs are written by the content writer in between.
inline constexpr char kShapedTextMark = '\x01';

// Lines of shaped text waiting for their appearance stream: each run's
// baseline starts at (X, Y) of the form's space.
struct TqzFieldShapedText {
    struct TRun {
        std::u16string Text;
        double X = 0, Y = 0;
    };
    TqzFont Font;
    std::vector<TRun> Runs;
    bool Empty() const { return Runs.empty(); }
};

class TqzFieldText {
public:
    // AText (UTF-8) at font size ASize; AFont names the face shaped text
    // starts from (an empty name: Helvetica). Without AMayShape the text is
    // measured in Helvetica whatever it holds (drawn with "?" for what
    // WinAnsi lacks). AMetrics: the simple font the text is drawn in when
    // it is not Helvetica, whose widths measure it.
    // AAdvances: the byte advances (PDFontDictAdvances) of a font read from
    // the file, used when there is no AMetrics.
    TqzFieldText(std::string_view AText, double ASize, const TqzFont& AFont, bool AMayShape = true,
                 TqzPD8bitFont* AMetrics = nullptr, const std::array<double, 256>* AAdvances = nullptr);

    // Whether the text needs shaping (a character outside WinAnsi).
    bool Shaped() const { return FShaped; }
    const std::u16string& Text() const { return FText; }
    // The advance of characters [AFrom, ATo), in points.
    double Width(size_t AFrom, size_t ATo) const { return FSums[ATo] - FSums[AFrom]; }
    double Width() const { return FSums.back(); }

    struct TLine {
        size_t From = 0, To = 0;
    };
    // The text's own lines (LF, CR LF, CR), each broken where it would run
    // past AWidth: at the last blank, or inside a word wider than the
    // width (never inside a surrogate pair; a line holds at least one
    // character). One pass, widths summed as it goes.
    std::vector<TLine> Wrap(double AWidth) const;

    // Draws characters [AFrom, ATo) with the baseline starting at (AX, AY):
    // as a literal string in font resource AFont (inside the caller's BT)
    // appended to AContent, or, shaped, as a run of AShaped with the mark
    // left in AContent only before the first run.
    void Draw(size_t AFrom, size_t ATo, double AX, double AY, std::string_view AFont, std::string& AContent,
              TqzFieldShapedText& AShaped) const;
    // "BT /AFont size Tf" or nothing (shaped text writes its own text objects).
    std::string Begin(std::string_view AFont, const std::string& ARGB) const;
    std::string End() const;

private:
    std::u16string FText;
    std::vector<double> FSums;  // FSums[i]: advance of the first i characters
    double FSize;
    TqzFont FFont;
    bool FShaped = false;
};

// Writes the shaped runs of AShaped into the form XObject AStream (its
// content so far ends where they go), entering the fonts they use into its
// /Resources /Font; then appends ATail. Updates /Length.
void PDWriteShapedText(TqzPDDocument& ADoc, TqzPDStream& AStream, const TqzFieldShapedText& AShaped,
                       std::string_view ATail);
