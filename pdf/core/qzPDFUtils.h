#pragma once
// Units, geometry records and small string routines of the document
// components and the viewer. The screen DPI is handed in by the layer that
// knows the screen (SetScreenDPI); until then it is 96.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

class EPDFException : public std::runtime_error {
public:
    explicit EPDFException(const std::string& AMessage) : std::runtime_error(AMessage) {}
};

class EUnsupportedImage : public std::runtime_error {
public:
    explicit EUnsupportedImage(const std::string& AMessage) : std::runtime_error(AMessage) {}
};

struct TqzRect {
    double Left = 0;
    double Top = 0;
    double Right = 0;
    double Bottom = 0;
};

class TqzPoint {
public:
    TqzPoint() = default;
    TqzPoint(int32_t AX, int32_t AY) : FX(AX), FY(AY) {}
    int32_t FX = 0;
    int32_t FY = 0;
};

struct TqzSize {
    int32_t cx = 0;
    int32_t cy = 0;
};

// An installed font as text is measured in it: family name, size in points
// and style.
struct TqzSystemFont {
    std::string Name;
    int32_t Size = 0;
    bool Bold = false;
    bool Italic = false;
};

enum TqzMeasurementUnit { muPixels, muPoints, muInches, muMM, muTwips };

// Sets the screen DPI and recomputes the unit factors.
void SetScreenDPI(double ADPI);
double GetScreenDPI();
// Value in ATo = value in AFrom x factor (1 for the same unit). Pixels to
// twips is 15 whatever the DPI (a 96-DPI screen); the reverse uses the DPI.
double GetUnitFactor(TqzMeasurementUnit AFrom, TqzMeasurementUnit ATo);

double PointsToPixels(double X);
double PixelsToPoints(double X);
bool PointsEqual(const TqzPoint& A, const TqzPoint& B);
// True when the whole text is a 32-bit integer (leading spaces, sign, "$"/"0x" hex).
bool TryParseInteger(std::string_view Text, int32_t& Value);
// 1-based position of SubStr in S searching from the 1-based Offset; 0 when absent.
int32_t PosFrom(std::string_view SubStr, std::string_view S, int32_t Offset);
// Replaces every occurrence of Pattern, comparing without regard to case.
std::u16string ReplaceTextAll(std::u16string_view S, std::u16string_view Pattern,
                              std::u16string_view Replacement);
// The width and height in screen pixels (at the screen DPI) of Text in
// Font: the advances of its characters, each rounded to whole pixels, and
// the font's line height. A family that is not installed is measured in
// Arial's metrics; a size of 0 or less measures 0 by 0.
void GetTextSize(std::u16string_view Text, const TqzSystemFont& Font, TqzSize& Size);
TqzRect MakeRect(double Left, double Top, double Right, double Bottom);
std::string RightStrA(std::string_view S, int32_t N);
std::string LeftStrA(std::string_view S, int32_t N);
inline void LogDebugMessage(const void*, std::string_view) {}
