/*
 * Converts lengths between units, measures text in screen pixels and searches, cuts and replaces
 * strings. The DPI and the factor table are state shared by the whole process, and SetScreenDPI
 * changes both together. The point and pixel conversions and GetTextSize read the DPI at each
 * call, so a new DPI affects later results only.
 */
#include "qzPDFUtils.h"

#include "qzCommon.h"
#include "TextMeasure.h"

#include <QString>

#include <algorithm>
#include <cmath>

namespace {
double gScreenDPI = 96;
// The row is the source unit and the column the target, both in the order of TqzMeasurementUnit,
// so the enum and the table must change together. At 96 DPI, points to pixels is gFactors[1][0] =
// 96 / 72 = 1.333.
double gFactors[5][5];

void fillFactors(double D) {
    const double f[5][5] = {
        // to: pixels, points, inches, mm, twips
        {1, 72 / D, 1 / D, 25.4 / D, 15},
        {D / 72, 1, 1.0 / 72, 25.4 / 72, 20},
        {D, 72, 1, 25.4, 1440},
        {D / 25.4, 72 / 25.4, 1 / 25.4, 1, 1440 / 25.4},
        {D / 1440, 0.05, 1.0 / 1440, 25.4 / 1440, 1},
    };
    std::copy(&f[0][0], &f[0][0] + 25, &gFactors[0][0]);
}

// Fills the table during static initialisation, so GetUnitFactor has factors even if SetScreenDPI
// is never called.
struct FactorInit {
    FactorInit() { fillFactors(gScreenDPI); }
} gFactorInit;
}  // namespace

void SetScreenDPI(double ADPI) {
    // The negated test also turns away NaN; a zero would put infinities into the table.
    if (!(ADPI > 0)) return;
    gScreenDPI = ADPI;
    fillFactors(ADPI);
}

double GetScreenDPI() { return gScreenDPI; }

double GetUnitFactor(TqzMeasurementUnit AFrom, TqzMeasurementUnit ATo) {
    return gFactors[AFrom][ATo];
}

double PointsToPixels(double X) { return X * gScreenDPI / 72; }

double PixelsToPoints(double X) { return X / gScreenDPI * 72; }

bool PointsEqual(const TqzPoint& A, const TqzPoint& B) { return A.FX == B.FX && A.FY == B.FY; }

bool TryParseInteger(std::string_view Text, int32_t& Value) {
    return TryStrToInt32(Text, Value);
}

void GetTextSize(std::u16string_view Text, const TqzSystemFont& Font, TqzSize& Size) {
    // The em in pixels, as a screen makes it from points.
    const double pixels = std::round(Font.Size * GetScreenDPI() / 72);
    // 12 points at 96 DPI ask for 16 pixels.
    const TqzTextExtent extent =
        MeasureSystemFontText(Font.Name, Font.Bold, Font.Italic, pixels > 0 ? static_cast<int32_t>(pixels) : 0, Text);
    Size.cx = extent.Width;
    Size.cy = extent.Height;
}

int32_t PosFrom(std::string_view SubStr, std::string_view S, int32_t Offset) {
    // An offset one past the end is accepted, where only an empty SubStr can match: "" in "abc"
    // from 4 gives 4.
    if (Offset < 1 || static_cast<size_t>(Offset) > S.size() + 1) return 0;
    size_t at = S.find(SubStr, static_cast<size_t>(Offset - 1));
    return at == std::string_view::npos ? 0 : static_cast<int32_t>(at + 1);
}

namespace {
// Upper-cases one code point at a time, so the folded text keeps every
// position of the original: a character whose full upper case is longer
// ("\u00DF" gives "SS") keeps its one-character case, and one whose
// upper case would take another number of UTF-16 units stays as it is.
std::u16string FoldInPlace(std::u16string_view S) {
    std::u16string out(S);
    for (size_t i = 0; i < out.size(); ++i) {
        const char16_t c = out[i];
        if (QChar::isHighSurrogate(c) && i + 1 < out.size() && QChar::isLowSurrogate(out[i + 1])) {
            const char32_t upper = QChar::toUpper(QChar::surrogateToUcs4(c, out[i + 1]));
            if (QChar::requiresSurrogates(upper)) {
                out[i] = QChar::highSurrogate(upper);
                out[i + 1] = QChar::lowSurrogate(upper);
            }
            ++i;
            continue;
        }
        const char32_t upper = QChar::toUpper(static_cast<char32_t>(c));
        if (!QChar::requiresSurrogates(upper)) out[i] = static_cast<char16_t>(upper);
    }
    return out;
}
}  // namespace

std::u16string ReplaceTextAll(std::u16string_view S, std::u16string_view Pattern,
                              std::u16string_view Replacement) {
    if (S.empty()) return {};
    if (Pattern.empty()) return std::u16string(S);
    // The folded copies serve only to find matches and the output is cut from S, so kept text
    // retains its case. This relies on FoldInPlace preserving the length.
    const std::u16string upperS = FoldInPlace(S), upperP = FoldInPlace(Pattern);
    std::u16string out;
    size_t from = 0;
    for (size_t at = upperS.find(upperP); at != std::u16string::npos; at = upperS.find(upperP, from)) {
        out.append(S.substr(from, at - from));
        out.append(Replacement);
        // The search resumes behind the match in the source, so a Replacement that contains
        // Pattern is not replaced again.
        from = at + upperP.size();
    }
    out.append(S.substr(from));
    return out;
}

TqzRect MakeRect(double Left, double Top, double Right, double Bottom) {
    return TqzRect{Left, Top, Right, Bottom};
}

std::string RightStrA(std::string_view S, int32_t N) {
    if (N <= 0) return {};
    // Capping N keeps the subtraction from wrapping: N = 10 on "abc" starts at 0 and gives the
    // whole text.
    return std::string(S.substr(S.size() - std::min<size_t>(S.size(), static_cast<size_t>(N))));
}

std::string LeftStrA(std::string_view S, int32_t N) {
    if (N <= 0) return {};
    return std::string(S.substr(0, static_cast<size_t>(N)));
}
