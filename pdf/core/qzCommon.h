#pragma once
// Text, number and byte routines shared by the whole PDF engine.
//
// Numbers: conversions never look at a locale (std::to_chars/from_chars and
// explicit grammars), so they need no lock and give "." as the decimal
// separator whatever the process or Qt locale is. Reals are written in fixed
// notation, never with an exponent.
//
// Text: "8-bit" strings are std::string (PDF bytes); "wide" strings are
// UTF-16 (std::u16string). Where the engine narrows wide text for the user
// it gives UTF-8; where it widens PDF text-string bytes it reads them as
// PDFDocEncoding.

#include "PlatformStream.h"

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

// Raised by PDFStrToFloat for text that is not a number.
class EConvertError : public std::runtime_error {
public:
    explicit EConvertError(const std::string& AMessage) : std::runtime_error(AMessage) {}
};

enum TFloatFormat { ffGeneral, ffExponent, ffFixed, ffNumber, ffCurrency };

// ---- numbers --------------------------------------------------------------
// Shortest form of Value rounded to 15 significant digits, fixed notation.
std::string FloatToPDFStr(double Value);
// Fixed notation with 4 decimals.
std::string FloatToFixedPDFStr(double Value);
// ffGeneral: Precision significant digits, fixed notation, trailing zeros
// dropped; ffFixed/ffCurrency: Digits decimals; ffNumber: as ffFixed with ","
// between thousands; ffExponent: Precision significant digits, "E", sign and
// at least Digits exponent digits.
std::string FormatFloatPDF(TFloatFormat Format, int Precision, int Digits, double Value);
// Decimal text with "." (optional sign, optional exponent, surrounding spaces
// allowed); raises EConvertError for anything else.
double PDFStrToFloat(std::string_view Text);
std::string IntToAnsiStr(int32_t Value);
// Decimal, or hex after "$" / "0x"; 0 when the text is not a 32-bit number.
int32_t StrToIntOrZero(std::string_view Text);
// The same grammar; false (Value untouched) when the text is not a number.
bool TryStrToInt32(std::string_view Text, int32_t& Value);
// "r g b" with each component / 255 to 4 decimals.
std::string RGBToPDFColorStr(uint8_t R, uint8_t G, uint8_t B);

// ---- hex text and bytes ---------------------------------------------------
std::string StrToHexText(std::string_view S);
std::string BytesToHexText(std::string_view S, size_t Count);
std::string WideToHexUTF16(std::u16string_view W);
bool IsHexText(std::string_view S);
// Status 0 and B = the hex number mod 256; status -1 and B = 0 when S is not hex text.
int HexPairToByte(std::string_view S, uint8_t& B);
// Pairs of hex digits to bytes, other characters skipped; stops at a pair
// that does not convert. A lone final digit counts as followed by 0.
void HexTextToBytes(std::string_view S, std::string& Bytes);
std::string HexTokenToAnsiStr(std::string_view S);
std::string HexTextToAnsiStr(std::string_view S);
std::u16string HexTextToWideStr(std::string_view S);
std::u16string HexUTF16ToWideStr(std::string_view S);
std::u16string UTF16BEToWideStr(std::string_view S);
std::string UnescapePDFString(std::string_view S);
std::u16string PDFStringToWideStr(std::string_view S);
// Digits 0 to 7 only (true for the empty text).
bool IsOctalText(std::string_view S);
void OctalTextToByte(std::string_view S, uint8_t& B);
std::string ReplaceAllStr(std::string_view S, std::string_view Pattern,
                          std::string_view Replacement);

// ---- characters and tokens ------------------------------------------------
// Class of a byte in PDF syntax: 1 white space, 2 delimiter, 0 regular.
extern const uint8_t PDFCharClass[256];
bool IsWhiteSpaceChar(int C);
// From the 1-based position From: skips NUL, TAB, LF, CR and space, then
// takes characters up to the next NUL, TAB, LF or CR.
std::string ExtractTokenAt(std::string_view S, size_t From);
// 1-based position of the first ">" in the stream's bytes, 0 when none.
int32_t FindFirstGreaterThan(const TqzPlatformMemoryStream& Stream);

// ---- text encodings -------------------------------------------------------
std::u16string PDFDocToWideStr(std::string_view S);
std::string WideStrToUTF8(std::u16string_view W);
std::u16string UTF8ToWideStr(std::string_view S);
// The WinAnsiEncoding (Windows-1252) code of a character, or -1 when the
// encoding has none: what simple fonts with the standard encoding show.
int WinAnsiCode(char16_t C);

// ---- misc -----------------------------------------------------------------
template <class T>
void FreeAndNilObject(std::unique_ptr<T>& Obj) {
    std::unique_ptr<T> old = std::move(Obj);  // the variable is empty before the object goes
    old.reset();
}

// MurmurHash2 (32-bit) of the whole stream from position 0; the stream's
// position is restored afterwards.
uint32_t MurmurHashStream(TqzPlatformStream& Stream, uint32_t Seed);
// The same hash over bytes in memory.
uint32_t MurmurHash2(std::string_view Data, uint32_t Seed);

// ---- dates ----------------------------------------------------------------
struct TqzPDFDate {
    uint16_t Year = 0;
    uint16_t Month = 0;
    uint16_t Day = 0;
    uint16_t Hour = 0;
    uint16_t Minute = 0;
    uint16_t Second = 0;
    uint16_t MilliSecond = 0;  // not read or written by the date routines
};

// Reads the fields of a "D:YYYYMMDDHHmmSS" date from its first "D:" on; the
// fields the text lacks keep their value, and month, day, hour, minutes and
// seconds out of range become 1, 1, 0, 0 and 0. The time-zone offset is not
// read. A text without "D:" sets nothing.
void ParsePDFDate(std::string_view Text, TqzPDFDate& Date);
std::string FormatPDFDate(const TqzPDFDate& Date);
