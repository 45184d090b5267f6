// Drawing annotation appearances: the border as /BS says (width, dashes),
// stroked in /C, filled with /IC where the kind has an interior, at the
// opacity of /CA; line endings of /LE; a note icon; free text in its
// default appearance's size and colour, wrapped into the box.

#include "PDAnnotAppearance.h"

#include "MemoryStream.h"
#include "PDArray.h"
#include "PDCommand.h"
#include "PDLexer.h"
#include "PDBaseDoc.h"
#include "PDDictionary.h"
#include "PDDocInfo.h"
#include "PDDocument.h"
#include "PDFieldAppearance.h"
#include "PDFieldText.h"
#include "PDFont.h"
#include "PD8bitFont.h"
#include "PDIndirectRef.h"
#include "PDInteger.h"
#include "PDName.h"
#include "PDObjectAccess.h"
#include "PDReal.h"
#include "PDStream.h"
#include "qzCommon.h"

#include <algorithm>
#include <array>
#include <memory>
#include <charconv>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

std::string N(double AValue) { return FloatToPDFStr(AValue); }

struct TPoint {
    double X = 0, Y = 0;
};

std::vector<double> Numbers(TqzPDBaseObject* AArray) {
    std::vector<double> out;
    if (TqzPDArray* a = AsPDArray(AArray))
        for (int32_t i = 0; i < a->GetLength(); ++i) {
            double v = 0;
            if (PDNumberValue(a->Get(i), v) && std::isfinite(v)) out.push_back(v);
        }
    return out;
}

// "c rg" / "c RG" of a colour array by its number of components; empty for
// none (the part is then not painted).
std::string Colour(const std::vector<double>& AColour, bool AStroke) {
    std::string values;
    for (double v : AColour) values += N(std::clamp(v, 0.0, 1.0)) + " ";
    switch (AColour.size()) {
    case 1: return values + (AStroke ? "G " : "g ");
    case 3: return values + (AStroke ? "RG " : "rg ");
    case 4: return values + (AStroke ? "K " : "k ");
    default: return {};
    }
}

// An ellipse in the box, as four Bézier arcs.
std::string Ellipse(double L, double B, double R, double T) {
    const double k = 0.5523;
    const double cx = (L + R) / 2, cy = (B + T) / 2, rx = (R - L) / 2, ry = (T - B) / 2;
    return N(cx + rx) + " " + N(cy) + " m " + N(cx + rx) + " " + N(cy + k * ry) + " " + N(cx + k * rx) + " " +
           N(cy + ry) + " " + N(cx) + " " + N(cy + ry) + " c " + N(cx - k * rx) + " " + N(cy + ry) + " " +
           N(cx - rx) + " " + N(cy + k * ry) + " " + N(cx - rx) + " " + N(cy) + " c " + N(cx - rx) + " " +
           N(cy - k * ry) + " " + N(cx - k * rx) + " " + N(cy - ry) + " " + N(cx) + " " + N(cy - ry) + " c " +
           N(cx + k * rx) + " " + N(cy - ry) + " " + N(cx + rx) + " " + N(cy - k * ry) + " " + N(cx + rx) + " " +
           N(cy) + " c h ";
}

std::string Path(const std::vector<TPoint>& APoints, bool AClose) {
    std::string c;
    for (size_t i = 0; i < APoints.size(); ++i) c += N(APoints[i].X) + " " + N(APoints[i].Y) + (i ? " l " : " m ");
    return AClose ? c + "h " : c;
}

// The line ending ALE at AAt, the line arriving from AFrom; closed shapes
// are filled with the interior colour when there is one.
std::string LineEnding(std::string_view ALE, TPoint AAt, TPoint AFrom, double AWidth, bool AFill) {
    const double dx = AAt.X - AFrom.X, dy = AAt.Y - AFrom.Y, len = std::hypot(dx, dy);
    if (len <= 0 || ALE.empty() || ALE == "None") return {};
    // Unit vector along the line (towards the end) and across it.
    const double ux = dx / len, uy = dy / len, vx = -uy, vy = ux;
    const double s = std::max(3.0, AWidth * 3);
    const auto at = [&](double along, double across) {
        return TPoint{AAt.X + ux * along + vx * across, AAt.Y + uy * along + vy * across};
    };
    const std::string paint = AFill ? "b " : "s ";
    if (ALE == "OpenArrow") return Path({at(-2 * s, s), at(0, 0), at(-2 * s, -s)}, false) + "S ";
    if (ALE == "ClosedArrow") return Path({at(-2 * s, s), at(0, 0), at(-2 * s, -s)}, true) + paint;
    if (ALE == "ROpenArrow") return Path({at(2 * s, s), at(0, 0), at(2 * s, -s)}, false) + "S ";
    if (ALE == "RClosedArrow") return Path({at(2 * s, s), at(0, 0), at(2 * s, -s)}, true) + paint;
    if (ALE == "Butt") return Path({at(0, s), at(0, -s)}, false) + "S ";
    if (ALE == "Slash") return Path({at(s * 0.5, s), at(-s * 0.5, -s)}, false) + "S ";
    if (ALE == "Square") return Path({at(-s / 2, -s / 2), at(s / 2, -s / 2), at(s / 2, s / 2), at(-s / 2, s / 2)}, true) + paint;
    if (ALE == "Diamond") return Path({at(-s / 2, 0), at(0, -s / 2), at(s / 2, 0), at(0, s / 2)}, true) + paint;
    if (ALE == "Circle") return Ellipse(AAt.X - s / 2, AAt.Y - s / 2, AAt.X + s / 2, AAt.Y + s / 2) + paint;
    return {};
}

std::vector<TPoint> Points(const std::vector<double>& ANumbers) {
    std::vector<TPoint> out;
    for (size_t i = 0; i + 1 < ANumbers.size(); i += 2) out.push_back({ANumbers[i], ANumbers[i + 1]});
    return out;
}

// The tokens of a default appearance or style text, read with the
// engine's lexer (no recursion, names and keywords cut at their limit,
// numbers without the locale). At most kMaxTokens are taken.
std::vector<TqzPDObjectPtr> StyleTokens(std::string_view AText) {
    constexpr size_t kMaxTokens = 4096;
    std::vector<TqzPDObjectPtr> out;
    auto stream = MakeMemoryStream(AText);
    TqzPDLexer lexer{TqzStreamRef(stream)};
    while (out.size() < kMaxTokens) {
        const int64_t before = lexer.GetPosition();
        TqzPDObjectPtr token = lexer.GetObject();
        if (!token || token->IsEOF()) break;
        if (!token->IsError()) out.push_back(std::move(token));
        else if (lexer.GetPosition() <= before) break;
    }
    return out;
}

bool TokenNumber(const TqzPDObjectPtr& AToken, double& AValue) {
    return PDNumberValue(AToken.get(), AValue) && std::isfinite(AValue);
}

const std::string* TokenKeyword(const TqzPDObjectPtr& AToken) {
    return AToken && AToken->IsCommand() ? &static_cast<TqzPDCommand&>(*AToken).Value() : nullptr;
}

// "12pt" at the end of a style word such as "font-size:12pt".
bool PointSizeIn(std::string_view AWord, double& ASize) {
    if (!AWord.ends_with("pt")) return false;
    AWord.remove_suffix(2);
    const size_t from = AWord.find_last_not_of("0123456789.");
    AWord = from == std::string_view::npos ? AWord : AWord.substr(from + 1);
    const auto r = std::from_chars(AWord.data(), AWord.data() + AWord.size(), ASize);
    return !AWord.empty() && r.ec == std::errc() && r.ptr == AWord.data() + AWord.size();
}

// Size and colour of a free text's default appearance ("/F s Tf r g b rg"),
// else of its default style ("...12pt...;color:#RRGGBB").
void FreeTextStyle(TqzPDDictionary& ADict, double& ASize, std::string& ARGB) {
    ASize = 12;
    ARGB = "0 0 0";
    const std::string da = PDStringBytes(ADict.LookUp("DA"));
    const std::vector<TqzPDObjectPtr> t = StyleTokens(da);
    bool coloured = false;
    for (size_t i = 0; i < t.size(); ++i) {
        const std::string* op = TokenKeyword(t[i]);
        double v = 0;
        if (!op) continue;
        if (*op == "Tf" && i >= 1 && TokenNumber(t[i - 1], v)) ASize = v;
        // The fill colour in any of the device spaces (grey, RGB, CMYK),
        // given to the text as RGB the way the peers convert it.
        const size_t count = *op == "g" ? 1 : *op == "rg" ? 3 : *op == "k" ? 4 : 0;
        if (!count || i < count) continue;
        std::array<double, 4> x{};
        bool numbers = true;
        for (size_t k = 0; k < count; ++k)
            numbers = numbers && TokenNumber(t[i - count + k], x[k]), x[k] = std::clamp(x[k], 0.0, 1.0);
        if (!numbers) continue;
        if (count == 1) x = {x[0], x[0], x[0], 0};
        if (count == 4) x = {1 - std::min(1.0, x[0] + x[3]), 1 - std::min(1.0, x[1] + x[3]), 1 - std::min(1.0, x[2] + x[3]), 0};
        ARGB = N(x[0]) + " " + N(x[1]) + " " + N(x[2]);
        coloured = true;
    }
    // The text's colour is /DA's (black when it names none); /DS stands
    // in only where there is no /DA, as pdftoppm and mutool draw it.
    if (!coloured && da.empty()) {
        const std::string ds = PDStringBytes(ADict.LookUp("DS"));
        const std::vector<TqzPDObjectPtr> s = StyleTokens(ds);
        bool sized = !da.empty();
        for (size_t i = 0; i < s.size(); ++i) {
            const std::string* word = TokenKeyword(s[i]);
            if (!word) continue;
            double v = 0;
            if (!sized && word->starts_with("pt") && i >= 1 && TokenNumber(s[i - 1], v)) ASize = v, sized = true;
            else if (!sized && PointSizeIn(word->substr(0, word->find(';')), v)) ASize = v, sized = true;
            const size_t at = word->find("color:#");
            if (at == std::string::npos || word->size() < at + 13) continue;
            uint32_t rgb = 0;
            const char* hex = word->data() + at + 7;
            if (const auto r = std::from_chars(hex, hex + 6, rgb, 16); r.ec == std::errc() && r.ptr == hex + 6)
                ARGB = N((rgb >> 16 & 0xFF) / 255.0) + " " + N((rgb >> 8 & 0xFF) / 255.0) + " " + N((rgb & 0xFF) / 255.0);
        }
    }
    if (!(ASize > 0) || ASize > 1000) ASize = 12;
}

bool IsMarkup(std::string_view AKind) {
    return AKind == "Highlight" || AKind == "Underline" || AKind == "Squiggly" || AKind == "StrikeOut";
}

// The marks of a text markup over its quadrilaterals (/QuadPoints, each
// x1 y1 x2 y2 x3 y3 x4 y4: the upper edge from 1 to 2, the lower from 3 to
// 4, as writers of markups lay them; the rectangle when there are none):
// a highlight fills each, an underline strokes along its lower edge, a
// squiggle zigzags there, a strike-out strokes through its middle. Edges
// are taken as vectors, so a turned quadrilateral is marked along its text.
std::string MarkupMarks(std::string_view AKind, const std::vector<double>& AQuads, double L, double B, double R,
                        double T, const std::string& AFill, const std::string& AStroke) {
    std::vector<double> quads = AQuads;
    if (quads.size() < 8) quads = {L, T, R, T, L, B, R, B};
    std::string c;
    if (AKind == "Highlight") c += AFill;
    else c += AStroke + "0 J 0 j ";
    for (size_t i = 0; i + 8 <= quads.size(); i += 8) {
        const TPoint tl{quads[i], quads[i + 1]}, tr{quads[i + 2], quads[i + 3]}, bl{quads[i + 4], quads[i + 5]},
            br{quads[i + 6], quads[i + 7]};
        if (AKind == "Highlight") {
            c += Path({tl, tr, br, bl}, true) + "f ";
            continue;
        }
        // Up the text, from the lower edge towards the upper one.
        const double ux = tl.X - bl.X, uy = tl.Y - bl.Y, h = std::hypot(ux, uy);
        if (!(h > 0)) continue;
        const double nx = ux / h, ny = uy / h;
        const double w = std::max(0.5, h / 14);
        const auto up = [&](TPoint AAt, double ABy) { return TPoint{AAt.X + nx * ABy, AAt.Y + ny * ABy}; };
        if (AKind == "Underline") {
            c += N(w) + " w " + Path({up(bl, w), up(br, w)}, false) + "S ";
        } else if (AKind == "StrikeOut") {
            const TPoint a{(tl.X + bl.X) / 2, (tl.Y + bl.Y) / 2}, b{(tr.X + br.X) / 2, (tr.Y + br.Y) / 2};
            c += N(w) + " w " + Path({a, b}, false) + "S ";
        } else {
            // A zigzag of steps as wide as it is high, within the lowest
            // sixth of the quadrilateral.
            const double step = std::max(1.0, h / 6), len = std::hypot(br.X - bl.X, br.Y - bl.Y);
            if (!(len > 0)) continue;
            const size_t steps = std::min<size_t>(4096, static_cast<size_t>(std::ceil(len / step)));
            std::vector<TPoint> zig;
            for (size_t k = 0; k <= steps; ++k) {
                const double f = std::min(1.0, k * step / len);
                const TPoint on{bl.X + (br.X - bl.X) * f, bl.Y + (br.Y - bl.Y) * f};
                zig.push_back(up(on, k % 2 ? step : w));
            }
            c += N(w) + " w " + Path(zig, false) + "S ";
        }
    }
    return c;
}

// A note's icon by its /Name, drawn in a 24 point square with the fill
// AFill and a black outline: a sheet with a folded corner for Note and any
// name not known, a speech bubble for Comment, a key, a question mark in
// a circle for Help, a caret for Insert, a paragraph sign, NewParagraph
// as a caret over the letters NP, a circle, a cross, a check mark and a star.
std::string NoteIcon(std::string_view AName, const std::string& AFill) {
    std::string c = AFill + "0 G 1 w 1 j 1 J ";
    if (AName == "Comment")
        return c + "3 21 m 21 21 l 21 8 l 11 8 l 6 3 l 7 8 l 3 8 l h B "
                   "6.5 17.5 m 17.5 17.5 l S 6.5 14 m 17.5 14 l S 6.5 10.5 m 13 10.5 l S ";
    if (AName == "Key")
        return c + Ellipse(2.5, 11.5, 11.5, 20.5) + "B " +
               "11 15 m 21.5 15 l 21.5 12 l 19.5 12 l 19.5 13.5 l 17.5 13.5 l 17.5 12 l 15.5 12 l 15.5 13.5 l 11 13.5 l "
               "h B 6 17 m 7.5 17 l S ";
    if (AName == "Help")
        return c + Ellipse(2.5, 2.5, 21.5, 21.5) + "B 2 w 9 15 m 9 18.5 15 18.5 15 15 c 15 12.5 12 12.5 12 9.5 c S "
                                                   "12 7 m 12 5.5 l S ";
    if (AName == "Insert") return c + "12 21 m 21.5 3.5 l 2.5 3.5 l h B ";
    if (AName == "Circle") return c + Ellipse(2.5, 2.5, 21.5, 21.5) + "B ";
    if (AName == "Cross")
        return c + "5 2.5 m 12 9.5 l 19 2.5 l 21.5 5 l 14.5 12 l 21.5 19 l 19 21.5 l 12 14.5 l 5 21.5 l 2.5 19 l "
                   "9.5 12 l 2.5 5 l h B ";
    if (AName == "Check") return c + "2.5 12 m 8.5 3 l 21.5 20 l 18.5 22 l 8.5 9 l 5 14.5 l h B ";
    if (AName == "Star")
        return c + "12 22 m 14.6 14.6 l 21.5 14.6 l 16 10 l 18 2.5 l 12 7 l 6 2.5 l 8 10 l 2.5 14.6 l 9.4 14.6 l h B ";
    if (AName == "Paragraph")
        return c + "4 4 m 20 4 l 20 21 l 4 21 l h B 15 18.5 m 9.5 18.5 7 17 7 14.5 c 7 12 9.5 10.5 13 10.5 c 13 18.5 l "
                   "h f 13 18.5 m 13 6.5 l S 16 18.5 m 16 6.5 l S 12 18.5 m 17.5 18.5 l S ";
    if (AName == "NewParagraph")
        return c + "12 21.5 m 20 13 l 4 13 l h B 5 3 m 5 10 l 10 3 l 10 10 l S "
                   "13 3 m 13 10 l 16.5 10 l 19 10 19 6.5 16.5 6.5 c 13 6.5 l S ";
    return c + "4.5 2.5 m 4.5 21.5 l 19.5 21.5 l 19.5 7.5 l 14.5 2.5 l h B "
               "14.5 2.5 m 14.5 7.5 l 19.5 7.5 l S 7 17.5 m 17 17.5 l S 7 14 m 17 14 l S 7 10.5 m 13 10.5 l S ";
}

// A file attachment's icon by its /Name, in a 24 point square, filled with
// AFill and outlined in black: a push pin for PushPin and any name not
// known, a bar graph, a paper clip, a tag.
std::string AttachmentIcon(std::string_view AName, const std::string& AFill) {
    std::string c = AFill + "0 G 1 w 1 j 1 J ";
    if (AName == "Graph")
        return c + "3 3 m 3 21 l S 3 3 m 21 3 l S 6 4 4 9 re B 11 4 4 15 re B 16 4 4 6 re B ";
    if (AName == "Paperclip")
        return c + "2 w 9 17 m 9 7 l 9 3 15 3 15 7 c 15 19 l 15 22 11 22 11 19 c 11 9 l S ";
    if (AName == "Tag")
        return c + "3 11 m 10 4 l 21 15 l 21 21 l 15 21 l h B " + Ellipse(16, 16, 19, 19) + "S ";
    return c + Ellipse(9, 14, 19, 22) + "B 10 16 m 5 11 l 7 9 l 12 14 l h B 6 10 m 2 2 l S ";
}

// The font a free text's text is drawn in: the one its /DA names (the
// font dictionary under that name in the annotation's own appearance, else
// in the form's /DR), written under the same name and measured with its
// widths; when the file holds no such font, or one that does not show our
// WinAnsi text, the standard font the name stands for (Cour is Courier,
// TiRo Times-Roman...), Helvetica for any other.
struct TFreeTextFont {
    std::string Name = "Helv";
    std::string Face = "Helvetica";
    uint32_t Number = 0;  // 0: a new standard font of Face
    uint32_t Generation = 0;  // of the stored font, as its reference names it
    std::shared_ptr<const std::array<double, 256>> Advances;
    double Ascent = 0.75;  // above the baseline, in text size units
};

// The ascent of a standard face (its font metrics), else of the font's
// descriptor; a common one when neither says.
double FaceAscent(std::string_view AFace, TqzPDDictionary* AFont) {
    if (AFont)
        if (TqzPDDictionary* descriptor = AsPDDict(AFont->LookUp("FontDescriptor"))) {
            double a = 0;
            if (PDNumberValue(descriptor->LookUp("Ascent"), a) && std::isfinite(a) && a > 100 && a < 1500) return a / 1000;
        }
    if (AFace.starts_with("Courier")) return 0.629;
    if (AFace.starts_with("Helvetica")) return 0.718;
    if (AFace.starts_with("Times")) return 0.683;
    return 0.75;
}

std::string StandardFontFor(std::string_view AName) {
    static const std::pair<const char*, const char*> kShort[] = {
        {"Helv", "Helvetica"},        {"HeBo", "Helvetica-Bold"},     {"HeOb", "Helvetica-Oblique"},
        {"HeBO", "Helvetica-BoldOblique"}, {"Cour", "Courier"},       {"CoBo", "Courier-Bold"},
        {"CoOb", "Courier-Oblique"},  {"CoBO", "Courier-BoldOblique"}, {"TiRo", "Times-Roman"},
        {"TiBo", "Times-Bold"},       {"TiIt", "Times-Italic"},       {"TiBI", "Times-BoldItalic"}};
    for (const auto& [abbreviation, face] : kShort)
        if (AName == abbreviation) return face;
    std::string face = TqzPD8bitFont::StandardNameFor(AName);
    // Our text is WinAnsi: the symbol faces would show other glyphs.
    return face.empty() || face == "Symbol" || face == "ZapfDingbats" ? std::string() : face;
}

TFreeTextFont FreeTextFont(TqzPDDocument& ADoc, TqzPDDictionary& ADict) {
    TFreeTextFont out;
    const std::vector<TqzPDObjectPtr> t = StyleTokens(PDStringBytes(ADict.LookUp("DA")));
    for (size_t i = 2; i < t.size(); ++i)
        if (const std::string* op = TokenKeyword(t[i]); op && *op == "Tf")
            if (std::string name = PDNameValue(t[i - 2].get()); !name.empty()) out.Name = std::move(name);
    // Written into the content as it stands: a name that would need
    // escaping there is entered under a plain one.
    const std::string named = out.Name;
    if (out.Name.size() > 127 || !std::all_of(out.Name.begin(), out.Name.end(), [](char c) {
            return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
                   c == '.' || c == '+';
        }))
        out.Name = "FTxt";
    // Where the file keeps fonts under that name.
    std::vector<TqzPDDictionary*> holders;
    if (TqzPDDictionary* ap = AsPDDict(ADict.LookUp("AP")))
        if (auto* normal = dynamic_cast<TqzPDStream*>(ap->LookUp("N")))
            if (TqzPDDictionary* res = AsPDDict(normal->GetDict()->LookUp("Resources")))
                holders.push_back(AsPDDict(res->LookUp("Font")));
    if (TqzPDBaseDoc* base = ADoc.GetBaseDoc())
        if (TqzPDDictionary* root = base->GetDocRoot())
            if (TqzPDDictionary* form = AsPDDict(root->LookUp("AcroForm")))
                if (TqzPDDictionary* dr = AsPDDict(form->LookUp("DR"))) holders.push_back(AsPDDict(dr->LookUp("Font")));
    std::string baseFont;
    for (TqzPDDictionary* fonts : holders) {
        TqzPDBaseObject* stored = fonts ? fonts->LookupRefObj(named) : nullptr;
        TqzPDDictionary* font = fonts ? AsPDDict(fonts->LookUp(named)) : nullptr;
        if (!font) continue;
        const std::string face = PDNameValue(font->LookUp("BaseFont"));
        // A subset ("ABCDEF+Name") holds only the glyphs of the old text.
        const bool subset = face.size() > 7 && face[6] == '+';
        if (baseFont.empty()) baseFont = subset ? face.substr(7) : face;
        if (subset || !stored->IsIndirectRef() || !PDShowsWinAnsi(*font)) continue;
        out.Number = stored->GetObjNumber();
        out.Generation = stored->GetGenNumber();
        out.Advances = PDFontDictAdvances(&ADoc, *font);
        out.Face = face.empty() ? "Helvetica" : face;
        out.Ascent = FaceAscent(out.Face, font);
        return out;
    }
    std::string face = StandardFontFor(named);
    if (face.empty() && !baseFont.empty()) face = StandardFontFor(baseFont);
    out.Face = face.empty() ? "Helvetica" : face;
    out.Ascent = FaceAscent(out.Face, nullptr);
    if (out.Face != "Helvetica") {
        // Measured as the engine reads the standard font that is written.
        TqzPDDictionary standard(ADoc.GetBaseDoc());
        standard.Add("Type", std::make_unique<TqzPDName>("Font"));
        standard.Add("Subtype", std::make_unique<TqzPDName>("Type1"));
        standard.Add("BaseFont", std::make_unique<TqzPDName>(out.Face));
        standard.Add("Encoding", std::make_unique<TqzPDName>("WinAnsiEncoding"));
        out.Advances = PDFontDictAdvances(&ADoc, standard);
    }
    return out;
}

}  // namespace

bool PDDrawsAnnotAppearance(TqzPDDictionary& ADict) {
    const std::string kind = PDNameValue(ADict.LookUp("Subtype"));
    for (const char* k : {"Square", "Circle", "Line", "Polygon", "PolyLine", "Text", "FreeText", "Ink"})
        if (kind == k) return true;
    return false;
}

namespace {

bool WriteAppearance(TqzPDDocument& ADoc, TqzPDDictionary& ADict) {
    TqzPDBaseDoc* base = ADoc.GetBaseDoc();
    if (!base) return false;
    const std::string kind = PDNameValue(ADict.LookUp("Subtype"));
    std::vector<double> rect = Numbers(ADict.LookUp("Rect"));
    if (rect.size() != 4) return false;
    double L = std::min(rect[0], rect[2]), R = std::max(rect[0], rect[2]);
    double B = std::min(rect[1], rect[3]), T = std::max(rect[1], rect[3]);

    // Border: /BS /W (1 without), dashed by /BS /D when its style is D.
    double w = 1;
    std::string dash;
    if (TqzPDDictionary* bs = AsPDDict(ADict.LookUp("BS"))) {
        PDNumberValue(bs->LookUp("W"), w);
        if (PDNameValue(bs->LookUp("S")) == "D") {
            std::vector<double> d = Numbers(bs->LookUp("D"));
            if (d.empty()) d = {3};
            dash = "[";
            for (double v : d) dash += N(v) + " ";
            dash += "] 0 d ";
        }
    } else if (kind == "FreeText") {
        // A free text box is bordered only where /BS or /Border says so.
        const std::vector<double> border = Numbers(ADict.LookUp("Border"));
        w = border.size() >= 3 ? border[2] : 0;
    }
    if (!std::isfinite(w) || w < 0) w = 1;
    const std::string stroke = Colour(Numbers(ADict.LookUp("C")), true);
    const std::string fill = Colour(Numbers(ADict.LookUp("IC")), false);
    const bool stroked = !stroke.empty() && w > 0;
    double opacity = 1;
    PDNumberValue(ADict.LookUp("CA"), opacity);
    opacity = std::isfinite(opacity) ? std::clamp(opacity, 0.0, 1.0) : 1.0;

    // A highlight darkens what it lies over rather than covering it.
    const bool multiply = kind == "Highlight";
    std::string c;
    if (opacity < 1 || multiply) c += "/GS0 gs ";
    std::string state = (stroked ? stroke + N(w) + " w " + dash : std::string()) + fill;
    const auto paint = [&](bool AFill) {
        const bool filled = AFill && !fill.empty();
        return filled && stroked ? "B " : filled ? "f " : stroked ? "S " : "n ";
    };
    std::vector<double> box = {L, B, R, T};  // the form's /BBox
    TqzFieldShapedText shaped;
    std::string tail;
    bool withFont = false;
    TFreeTextFont font;
    const double h = w / 2;
    if (kind == "Square") {
        if (R - L > w && T - B > w) c += state + N(L + h) + " " + N(B + h) + " " + N(R - L - w) + " " + N(T - B - w) + " re " + paint(true);
    } else if (kind == "Circle") {
        if (R - L > w && T - B > w) c += state + Ellipse(L + h, B + h, R - h, T - h) + paint(true);
    } else if (kind == "Polygon" || kind == "PolyLine") {
        const std::vector<TPoint> p = Points(Numbers(ADict.LookUp("Vertices")));
        if (p.size() >= 2) {
            const bool closed = kind == "Polygon";
            c += state + "1 j " + Path(p, closed) + (closed ? paint(true) : (stroked ? "S " : "n "));
            if (!closed && stroked) {
                TqzPDArray* le = AsPDArray(ADict.LookUp("LE"));
                const std::string begin = le ? PDNameValue(le->Get(0)) : "", end = le ? PDNameValue(le->Get(1)) : "";
                c += "[] 0 d " + LineEnding(begin, p[0], p[1], w, !fill.empty()) +
                     LineEnding(end, p.back(), p[p.size() - 2], w, !fill.empty());
            }
        }
    } else if (kind == "Line") {
        const std::vector<double> l = Numbers(ADict.LookUp("L"));
        if (l.size() == 4 && stroked) {
            const TPoint a{l[0], l[1]}, b{l[2], l[3]};
            TqzPDArray* le = AsPDArray(ADict.LookUp("LE"));
            const std::string begin = le ? PDNameValue(le->Get(0)) : "", end = le ? PDNameValue(le->Get(1)) : "";
            c += state + Path({a, b}, false) + "S [] 0 d " + LineEnding(begin, a, b, w, !fill.empty()) +
                 LineEnding(end, b, a, w, !fill.empty());
        }
    } else if (kind == "Ink") {
        if (TqzPDArray* ink = AsPDArray(ADict.LookUp("InkList")); ink && stroked) {
            c += state + "1 J 1 j ";
            for (int32_t i = 0; i < ink->GetLength(); ++i)
                if (const std::vector<TPoint> p = Points(Numbers(ink->Get(i))); !p.empty())
                    c += Path(p.size() == 1 ? std::vector<TPoint>{p[0], p[0]} : p, false) + "S ";
        }
    } else if (IsMarkup(kind)) {
        const std::string colour = Colour(Numbers(ADict.LookUp("C")), false);
        if (!colour.empty())
            c += MarkupMarks(kind, Numbers(ADict.LookUp("QuadPoints")), L, B, R, T, colour, stroke);
    } else if (kind == "Text") {
        // A note: the icon its /Name names, drawn in a 24 point square
        // that fills the rectangle.
        box = {0, 0, 24, 24};
        const std::string sheet = fill.empty() ? Colour(Numbers(ADict.LookUp("C")), false) : fill;
        c += NoteIcon(PDNameValue(ADict.LookUp("Name")), sheet.empty() ? std::string("1 1 0 rg ") : sheet);
    } else if (kind == "Caret") {
        // A caret over the rectangle less the /RD inset, in /C.
        const std::vector<double> rd = Numbers(ADict.LookUp("RD"));
        const double l = L + (rd.size() == 4 ? rd[0] : 0), b = B + (rd.size() == 4 ? rd[3] : 0);
        const double r = R - (rd.size() == 4 ? rd[2] : 0), t = T - (rd.size() == 4 ? rd[1] : 0);
        const std::string colour = Colour(Numbers(ADict.LookUp("C")), false);
        if (!colour.empty() && r > l && t > b) {
            const double m = (l + r) / 2;
            c += colour + N(l) + " " + N(b) + " m " + N(m) + " " + N(b) + " " + N(m) + " " + N(t) + " " + N(m) + " " +
                 N(t) + " c " + N(m) + " " + N(b) + " " + N(r) + " " + N(b) + " " + N(r) + " " + N(b) + " c h f ";
        }
    } else if (kind == "FileAttachment") {
        // The icon its /Name names, in a 24 point square fitted to the
        // rectangle, filled with /C.
        box = {0, 0, 24, 24};
        const std::string colour = Colour(Numbers(ADict.LookUp("C")), false);
        c += AttachmentIcon(PDNameValue(ADict.LookUp("Name")), colour.empty() ? std::string("1 1 1 rg ") : colour);
    } else if (kind == "FreeText") {
        // A callout's line (/CL) in the border's colour, its ending (/LE)
        // at the point it calls out; the box and text keep within the
        // /RD inset of the rectangle.
        if (const std::vector<TPoint> cl = Points(Numbers(ADict.LookUp("CL"))); cl.size() >= 2) {
            const double lw = stroked ? w : 1;
            const std::string lineColour = stroke.empty() ? std::string("0 G ") : stroke;
            std::string le = PDNameValue(ADict.LookUp("LE"));
            if (TqzPDArray* les = AsPDArray(ADict.LookUp("LE"))) le = PDNameValue(les->Get(0));
            c += "q " + lineColour + N(lw) + " w 1 j " + Path(cl, false) + "S " + LineEnding(le, cl[0], cl[1], lw, false) +
                 "Q ";
        }
        if (const std::vector<double> rd = Numbers(ADict.LookUp("RD"));
            rd.size() == 4 && std::all_of(rd.begin(), rd.end(), [](double v) { return v >= 0; }) &&
            rd[0] + rd[2] < R - L && rd[1] + rd[3] < T - B)
            L += rd[0], T -= rd[1], R -= rd[2], B += rd[3];
        c += state + (stroked || !fill.empty() ? N(L + h) + " " + N(B + h) + " " + N(std::max(0.0, R - L - w)) + " " +
                                                     N(std::max(0.0, T - B - w)) + " re " + paint(true)
                                               : std::string());
        double size = 12;
        std::string rgb;
        FreeTextStyle(ADict, size, rgb);
        font = FreeTextFont(ADoc, ADict);
        const std::string contents = PDFStringToUTF8(ADict.LookUp("Contents"));
        int32_t q = 0;
        PDIntegerValue(ADict.LookUp("Q"), q);
        const TqzFieldText text(contents, size, TqzFont(font.Face, static_cast<int32_t>(std::lround(size)), 0, 0), true,
                                nullptr, font.Advances.get());
        // Inside the border where there is one, two points in; the first
        // line hangs from the top by the font's ascent.
        const double bw = stroked ? w : 0, inset = bw + 2;
        c += "q " + N(L + bw) + " " + N(B + bw) + " " + N(std::max(0.0, R - L - 2 * bw)) + " " +
             N(std::max(0.0, T - B - 2 * bw)) + " re W n " + text.Begin(font.Name, rgb);
        double y = T - inset - size * font.Ascent;
        for (const TqzFieldText::TLine& line : text.Wrap(R - L - 2 * inset)) {
            if (y < B - size) break;
            const double lw = text.Width(line.From, line.To);
            const double x = q == 1 ? (L + R - lw) / 2 : q == 2 ? R - inset - lw : L + inset;
            text.Draw(line.From, line.To, x, y, font.Name, c, shaped);
            y -= size * 1.15;
        }
        c += text.End() + "Q";
        withFont = !text.Shaped();
    }

    auto dict = std::make_shared<TqzPDDictionary>(base);
    dict->Add("Type", std::make_unique<TqzPDName>("XObject"));
    dict->Add("Subtype", std::make_unique<TqzPDName>("Form"));
    auto bbox = std::make_unique<TqzPDArray>();
    for (double v : box) bbox->Add(std::make_unique<TqzPDReal>(v));
    dict->Add("BBox", std::move(bbox));
    auto resources = std::make_unique<TqzPDDictionary>(base);
    if (opacity < 1 || multiply) {
        auto gs = std::make_unique<TqzPDDictionary>(base);
        gs->Add("Type", std::make_unique<TqzPDName>("ExtGState"));
        gs->Add("CA", std::make_unique<TqzPDReal>(opacity));
        gs->Add("ca", std::make_unique<TqzPDReal>(opacity));
        if (multiply) gs->Add("BM", std::make_unique<TqzPDName>("Multiply"));
        auto states = std::make_unique<TqzPDDictionary>(base);
        states->Add("GS0", std::move(gs));
        resources->Add("ExtGState", std::move(states));
    }
    if (withFont) {
        auto fonts = std::make_unique<TqzPDDictionary>(base);
        fonts->Add(font.Name, font.Number ? std::make_unique<TqzPDIndirectRef>(font.Number, font.Generation)
                                          : std::make_unique<TqzPDIndirectRef>(PDNewStandardFont(ADoc, font.Face), 0));
        resources->Add("Font", std::move(fonts));
    }
    dict->Add("Resources", std::move(resources));
    // Shaped text goes where the content marks its place.
    std::string_view content = c;
    if (const size_t mark = c.find(kShapedTextMark); mark != std::string::npos) {
        tail = c.substr(mark + 1);
        content = std::string_view(c).substr(0, mark);
    }
    dict->Add("Length", std::make_unique<TqzPDInteger>(static_cast<int32_t>(content.size())));
    const uint32_t number = ADoc.NewObjectNumber();
    auto stream = std::make_unique<TqzPDStream>(MakeMemoryStream(content), std::move(dict), number, 0);
    stream->SetIsChanged(true);
    auto* stored = static_cast<TqzPDStream*>(base->AddToCollection(std::move(stream)));
    if (!shaped.Empty() && stored) PDWriteShapedText(ADoc, *stored, shaped, tail);

    auto ap = std::make_unique<TqzPDDictionary>(base);
    ap->Add("N", std::make_unique<TqzPDIndirectRef>(number, 0));
    ADict.SetKeyValue("AP", std::move(ap));
    ADict.SetIsChanged(true);
    return true;
}

}  // namespace

bool PDWriteAnnotAppearance(TqzPDDocument& ADoc, TqzPDDictionary& ADict) {
    return PDDrawsAnnotAppearance(ADict) && WriteAppearance(ADoc, ADict);
}

void PDRedrawAnnotAppearance(TqzPDDocument& ADoc, TqzPDDictionary& ADict, TqzAnnotChange AChange) {
    const std::string kind = PDNameValue(ADict.LookUp("Subtype"));
    switch (AChange) {
    case TqzAnnotChange::Text:
        if (kind == "FreeText") WriteAppearance(ADoc, ADict);
        break;
    case TqzAnnotChange::Colour:
        // Also the kinds drawn only here, whose look is all in /C.
        if (IsMarkup(kind) || kind == "Caret" || kind == "FileAttachment" || PDDrawsAnnotAppearance(ADict))
            WriteAppearance(ADoc, ADict);
        break;
    case TqzAnnotChange::Shape:
        PDWriteAnnotAppearance(ADoc, ADict);
        break;
    }
}
