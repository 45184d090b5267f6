/*
 * Converts between program values and the text forms used in PDF files: numbers, hex and escaped
 * strings, text encodings and dates, with a hash beside them. The functions keep no state between
 * calls and share only constant tables. Number output goes through toDecimal or fixedDecimals,
 * which make the digits without regard to locale. String decoding ends in UTF-16 units:
 * PDFStringToWideStr resolves escapes, strips the brackets and then picks a decoder by the leading
 * bytes. Both hash functions use the same block and tail steps, so a stream and a string with
 * equal bytes hash alike.
 */
#include "qzCommon.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <vector>

namespace {

// Returns -1 for anything but a hex digit, so callers test the sign before they use the value.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

const char kHexDigits[] = "0123456789ABCDEF";

// Looks for the UTF-16 byte order mark written as four hex digits, in upper or lower case; the raw
// bytes FE FF are not recognised here.
bool startsWithFEFF(std::string_view S) {
    if (S.size() < 4) return false;
    for (int i = 0; i < 4; ++i) {
        char c = static_cast<char>(S[i] >= 'a' && S[i] <= 'z' ? S[i] - 32 : S[i]);
        if (c != "FEFF"[i]) return false;
    }
    return true;
}

// Decimal digits and exponent of |Value| rounded to Precision significant
// digits: Value = 0.d1d2d3... * 10^(Exponent+1).
struct Decimal {
    bool negative = false;
    std::string digits;  // no leading zeros; empty for zero
    int exponent = 0;    // of the first digit
};

// Lets to_chars round in scientific form and takes the text apart: 1234.5 becomes digits "12345"
// with exponent 3. Infinity and NaN come back like zero, with no digits, so callers have to test
// for an empty string.
Decimal toDecimal(double Value, int Precision) {
    Decimal d;
    if (!std::isfinite(Value) || Value == 0) return d;
    // Keeps the text within buf: 40 digits plus sign, point and exponent stay well below 96
    // characters.
    Precision = std::clamp(Precision, 1, 40);
    char buf[96];
    auto r = std::to_chars(buf, buf + sizeof buf, Value, std::chars_format::scientific,
                           Precision - 1);
    std::string_view text(buf, static_cast<size_t>(r.ptr - buf));
    if (!text.empty() && text[0] == '-') {
        d.negative = true;
        text.remove_prefix(1);
    }
    size_t e = text.find('e');
    for (char c : text.substr(0, e))
        if (c != '.') d.digits.push_back(c);
    // from_chars accepts a minus but no plus sign, so the "+" of "e+03" is stepped over.
    std::from_chars(text.data() + e + 1 + (text[e + 1] == '+'), text.data() + text.size(),
                    d.exponent);
    while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
    if (d.digits.empty()) d.negative = false;
    return d;
}

// Writes without an exponent, since PDF numbers have no such notation. 1234.5 (exponent 3) takes
// four digits before the point, 0.00123 (exponent -3) gets two zeros after "0.", and 1e20 is
// filled up with 20 zeros.
std::string generalFixed(double Value, int Precision) {
    Decimal d = toDecimal(Value, Precision);
    if (d.digits.empty()) return "0";
    std::string out = d.negative ? "-" : "";
    int n = static_cast<int>(d.digits.size());
    if (d.exponent >= 0) {
        int intLen = d.exponent + 1;
        out += d.digits.substr(0, std::min(n, intLen));
        if (n < intLen) out.append(static_cast<size_t>(intLen - n), '0');
        if (n > intLen) {
            out += '.';
            out += d.digits.substr(static_cast<size_t>(intLen));
        }
    } else {
        out += "0.";
        out.append(static_cast<size_t>(-d.exponent - 1), '0');
        out += d.digits;
    }
    return out;
}

std::string fixedDecimals(double Value, int Digits) {
    if (!std::isfinite(Value)) Value = 0;
    Digits = std::clamp(Digits, 0, 40);
    // The largest double has 309 digits before the point; with 40 decimals, point and sign that
    // makes 351 characters, so the conversion can't run out of room.
    char buf[400];
    auto r = std::to_chars(buf, buf + sizeof buf, Value, std::chars_format::fixed, Digits);
    std::string out(buf, static_cast<size_t>(r.ptr - buf));
    // "-0.0000" reads as zero: drop the sign.
    if (!out.empty() && out[0] == '-' &&
        out.find_first_not_of("0.", 1) == std::string::npos)
        out.erase(0, 1);
    return out;
}

}  // namespace
// Optional leading spaces, sign, then decimal or hex ("$", "0x", "x").

bool TryStrToInt32(std::string_view Text, int32_t& Value) {
    // Value is written only on success, so a caller's default survives bad text. Spaces are
    // accepted only in front; one after the number makes it fail.
    size_t i = 0;
    while (i < Text.size() && Text[i] == ' ') ++i;
    bool negative = false;
    if (i < Text.size() && (Text[i] == '+' || Text[i] == '-')) negative = Text[i++] == '-';
    bool hex = false;
    if (i < Text.size() && Text[i] == '$') {
        hex = true;
        ++i;
    } else if (i + 1 < Text.size() && Text[i] == '0' && (Text[i + 1] == 'x' || Text[i + 1] == 'X')) {
        hex = true;
        i += 2;
    } else if (i < Text.size() && (Text[i] == 'x' || Text[i] == 'X')) {
        hex = true;
        ++i;
    }
    // Rejects empty text as well as a bare sign or prefix, such as "-" or "$".
    if (i >= Text.size()) return false;
    uint64_t magnitude = 0;
    for (; i < Text.size(); ++i) {
        int v = hex ? hexValue(Text[i]) : (Text[i] >= '0' && Text[i] <= '9' ? Text[i] - '0' : -1);
        if (v < 0) return false;
        magnitude = magnitude * (hex ? 16 : 10) + static_cast<uint64_t>(v);
        // Tested after each digit, so that magnitude stays far below the 64-bit limit however long
        // the text is.
        if (magnitude > 0xFFFFFFFFull) return false;
    }
    if (hex) {
        // Hex text names the 32-bit pattern.
        uint32_t bits = static_cast<uint32_t>(magnitude);
        // "$FFFFFFFF" and "-$1" both give -1. Negating the unsigned value wraps in a defined way.
        if (negative) bits = 0u - bits;
        Value = static_cast<int32_t>(bits);
        return true;
    }
    // The negative side reaches one further: "-2147483648" is accepted, "2147483648" is not.
    if (negative ? magnitude > 2147483648ull : magnitude > 2147483647ull) return false;
    // Negated in 64 bits, because 2147483648 has no positive int32_t form.
    Value = static_cast<int32_t>(negative ? -static_cast<int64_t>(magnitude)
                                          : static_cast<int64_t>(magnitude));
    return true;
}

namespace {

// Class 1 is PDF white space, class 2 the delimiters that end a token, and 0 everything else.
constexpr std::array<uint8_t, 256> makeCharClass() {
    std::array<uint8_t, 256> t{};
    for (int c : {0, 9, 10, 12, 13, 32}) t[static_cast<size_t>(c)] = 1;
    for (char c : std::string_view("%()/<>[]{}")) t[static_cast<uint8_t>(c)] = 2;
    return t;
}
constexpr std::array<uint8_t, 256> kCharClass = makeCharClass();

// PDFDocEncoding where it differs from Latin-1 (0x18-0x1F and 0x80-0xA0).
// Windows-1252 at 0x80-0x9F (0 where the code page has no character).
constexpr char16_t kWinAnsi80[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

constexpr char16_t kPDFDoc18[8] = {0x02D8, 0x02C7, 0x02C6, 0x02D9, 0x02DD, 0x02DB, 0x02DA, 0x02DC};
// Has 33 entries, not 32, because 0xA0 also differs from Latin-1; the index is the byte minus
// 0x80.
constexpr char16_t kPDFDoc80[33] = {
    0x2022, 0x2020, 0x2021, 0x2026, 0x2014, 0x2013, 0x0192, 0x2044, 0x2039, 0x203A, 0x2212,
    0x2030, 0x201E, 0x201C, 0x201D, 0x2018, 0x2019, 0x201A, 0x2122, 0xFB01, 0xFB02, 0x0141,
    0x0152, 0x0160, 0x0178, 0x017D, 0x0131, 0x0142, 0x0153, 0x0161, 0x017E, 0x009F, 0x20AC};

}  // namespace

// The macros spell out 256 constant expressions, so the table is filled at compile time and can be
// used even while other static objects are being constructed.
const uint8_t PDFCharClass[256] = {
#define C(i) kCharClass[i]
#define R16(b) C(b), C(b + 1), C(b + 2), C(b + 3), C(b + 4), C(b + 5), C(b + 6), C(b + 7), \
               C(b + 8), C(b + 9), C(b + 10), C(b + 11), C(b + 12), C(b + 13), C(b + 14), C(b + 15)
    R16(0), R16(16), R16(32), R16(48), R16(64), R16(80), R16(96), R16(112),
    R16(128), R16(144), R16(160), R16(176), R16(192), R16(208), R16(224), R16(240)
#undef R16
#undef C
};

// ---- numbers ----------------------------------------------------------------

std::string FloatToPDFStr(double Value) { return generalFixed(Value, 15); }

// Keeps trailing zeros, unlike FloatToPDFStr: 0.5 gives "0.5000" here and "0.5" there.
std::string FloatToFixedPDFStr(double Value) { return fixedDecimals(Value, 4); }

// Precision counts significant digits and matters for ffGeneral and ffExponent. Digits is the
// number of decimals for the fixed forms, but the least number of exponent digits for ffExponent.
std::string FormatFloatPDF(TFloatFormat Format, int Precision, int Digits, double Value) {
    switch (Format) {
    case ffGeneral:
        return generalFixed(Value, Precision);
    case ffExponent: {
        Decimal d = toDecimal(Value, Precision);
        std::string mant = d.digits.empty() ? "0" : d.digits;
        // Puts back the zeros toDecimal trimmed: 1500 with Precision 4 has digits "15" and becomes
        // "1.500E+3", or "1.500E+03" with Digits 2. The digits are never longer than the
        // precision, so nothing is cut off.
        mant.resize(static_cast<size_t>(std::clamp(Precision, 1, 40)), '0');
        std::string out = d.negative ? "-" : "";
        out += mant.substr(0, 1);
        if (mant.size() > 1) out += "." + mant.substr(1);
        std::string exp = std::to_string(std::abs(d.exponent));
        // The exponent of a double has at most three digits, so with Digits limited to 4 the
        // unsigned subtraction can't wrap.
        if (static_cast<int>(exp.size()) < Digits) exp.insert(0, static_cast<size_t>(std::min(Digits, 4)) - exp.size(), '0');
        return out + "E" + (d.exponent < 0 ? "-" : "+") + exp;
    }
    case ffNumber: {
        std::string out = fixedDecimals(Value, Digits);
        size_t start = out[0] == '-' ? 1 : 0;
        size_t dot = out.find('.');
        size_t intEnd = dot == std::string::npos ? out.size() : dot;
        // Works from the right, so that an insertion doesn't move the places still to come:
        // "1234567.89" becomes "1234,567.89", then "1,234,567.89". Counting from start keeps a
        // comma from following the sign in "-123".
        for (size_t i = intEnd; i > start + 3; i -= 3) out.insert(i - 3, ",");
        return out;
    }
    case ffFixed:
    case ffCurrency:
        break;
    }
    return fixedDecimals(Value, Digits);
}

// The whole text must be one number, apart from blanks and control characters at its ends;
// otherwise, or when the value is out of range, EConvertError is raised.
double PDFStrToFloat(std::string_view Text) {
    std::string_view t = Text;
    while (!t.empty() && static_cast<uint8_t>(t.front()) <= ' ') t.remove_prefix(1);
    while (!t.empty() && static_cast<uint8_t>(t.back()) <= ' ') t.remove_suffix(1);
    bool negative = false;
    if (!t.empty() && (t[0] == '+' || t[0] == '-')) {
        negative = t[0] == '-';
        t.remove_prefix(1);
    }
    double value = 0;
    // Demanding a digit or point keeps out "inf", "nan" and a second sign, which from_chars would
    // otherwise accept.
    if (!t.empty() && ((t[0] >= '0' && t[0] <= '9') || t[0] == '.')) {
        auto r = std::from_chars(t.data(), t.data() + t.size(), value, std::chars_format::general);
        if (r.ec == std::errc() && r.ptr == t.data() + t.size()) return negative ? -value : value;
    }
    throw EConvertError("'" + std::string(Text) + "' is not a valid floating point value");
}

std::string IntToAnsiStr(int32_t Value) {
    char buf[16];
    auto r = std::to_chars(buf, buf + sizeof buf, Value);
    return std::string(buf, r.ptr);
}

int32_t StrToIntOrZero(std::string_view Text) {
    int32_t v = 0;
    return TryStrToInt32(Text, v) ? v : 0;
}

// Scales 0 to 255 onto 0 to 1, the range of PDF colour operands: 128 becomes "0.5020" and 255
// "1.0000".
std::string RGBToPDFColorStr(uint8_t R, uint8_t G, uint8_t B) {
    return fixedDecimals(R / 255.0, 4) + " " + fixedDecimals(G / 255.0, 4) + " " +
           fixedDecimals(B / 255.0, 4);
}

// ---- hex text and bytes -----------------------------------------------------

std::string StrToHexText(std::string_view S) { return BytesToHexText(S, S.size()); }

// Count is in bytes of S, not in digits, and is cut to the length of S.
std::string BytesToHexText(std::string_view S, size_t Count) {
    Count = std::min(Count, S.size());
    std::string out;
    out.reserve(Count * 2);
    for (size_t i = 0; i < Count; ++i) {
        uint8_t b = static_cast<uint8_t>(S[i]);
        out += kHexDigits[b >> 4];
        out += kHexDigits[b & 15];
    }
    return out;
}

// The leading mark lets the decoders here recognise the text as UTF-16: "A" becomes "FEFF0041". A
// character beyond 0xFFFF takes two units and so eight digits.
std::string WideToHexUTF16(std::u16string_view W) {
    std::string out = "FEFF";
    out.reserve(4 + W.size() * 4);
    for (char16_t u : W)
        for (int shift = 12; shift >= 0; shift -= 4) out += kHexDigits[(u >> shift) & 15];
    return out;
}

// Empty text passes as hex, so callers that need digits have to check the length themselves.
bool IsHexText(std::string_view S) {
    return std::all_of(S.begin(), S.end(), [](char c) { return hexValue(c) >= 0; });
}

int HexPairToByte(std::string_view S, uint8_t& B) {
    B = 0;
    if (!IsHexText(S)) return -1;
    unsigned v = 0;
    // Only the low eight bits are kept: "1FF" gives 0xFF. Empty text counts as success with 0.
    for (char c : S) v = (v * 16 + static_cast<unsigned>(hexValue(c))) & 0xFF;
    B = static_cast<uint8_t>(v);
    return 0;
}

void HexTextToBytes(std::string_view S, std::string& Bytes) {
    Bytes.clear();
    Bytes.reserve(S.size() / 2);
    size_t i = 0;
    while (i < S.size()) {
        // Skips what stands between pairs, brackets and spaces included, so "<41 42>" gives the
        // two bytes of "AB".
        if (hexValue(S[i]) < 0) {
            ++i;
            continue;
        }
        int hi = hexValue(S[i]);
        if (i + 1 >= S.size()) {
            Bytes.push_back(static_cast<char>(hi << 4));  // a lone last digit is followed by 0
            break;
        }
        int lo = hexValue(S[i + 1]);
        if (lo < 0) break;
        Bytes.push_back(static_cast<char>(hi << 4 | lo));
        i += 2;
    }
}

// The result is UTF-8 when the text starts with the mark, otherwise the plain bytes in whatever
// encoding they had. HexUTF16ToWideStr falls back to this function when the mark is absent;
// testing for it here first keeps the two from calling each other endlessly.
std::string HexTokenToAnsiStr(std::string_view S) {
    if (startsWithFEFF(S)) return WideStrToUTF8(HexUTF16ToWideStr(S));
    std::string bytes;
    HexTextToBytes(S, bytes);
    return bytes;
}

std::string HexTextToAnsiStr(std::string_view S) {
    if (startsWithFEFF(S)) return WideStrToUTF8(HexUTF16ToWideStr(S));
    // A missing last digit is 0, as in a hex string of the file.
    std::string text(S);
    if (text.size() % 2) text.push_back('0');
    std::string out;
    out.reserve(text.size() / 2);
    // Pairs are taken at fixed offsets with nothing skipped, unlike in HexTokenToAnsiStr: "4G42"
    // gives the bytes 0x00 and 0x42.
    for (size_t i = 0; i < text.size(); i += 2) {
        uint8_t b = 0;
        HexPairToByte(std::string_view(text).substr(i, 2), b);  // a bad pair gives 0
        out.push_back(static_cast<char>(b));
    }
    return out;
}

std::u16string HexTextToWideStr(std::string_view S) {
    if (startsWithFEFF(S)) return HexUTF16ToWideStr(S);
    std::string bytes = HexTextToAnsiStr(S);
    std::u16string out;
    out.reserve(bytes.size());
    // Widens bytes as Latin-1, without the PDFDocEncoding tables. The cast to uint8_t prevents
    // sign extension, which would turn 0xE9 into 0xFFE9.
    for (char c : bytes) out.push_back(static_cast<uint8_t>(c));
    return out;
}

std::u16string HexUTF16ToWideStr(std::string_view S) {
    if (!startsWithFEFF(S)) return PDFDocToWideStr(HexTokenToAnsiStr(S));
    std::string_view rest = S.substr(4);
    std::u16string out;
    out.reserve(rest.size() / 4);
    size_t i = 0;
    while (i < rest.size()) {
        if (rest[i] == '.') {
            out.push_back(u'.');
            ++i;
            continue;
        }
        std::string group(rest.substr(i, 4));
        group.resize(4, '0');  // missing final digits count as 0
        // Stops at the first group that holds something other than hex digits, such as a closing
        // ">"; the units decoded so far are kept.
        if (!IsHexText(group)) break;
        i += 4;
        if (startsWithFEFF(group)) continue;  // a repeated mark
        char16_t unit = 0;
        for (char c : group) unit = static_cast<char16_t>(unit << 4 | hexValue(c));
        out.push_back(unit);
    }
    return out;
}

std::u16string UTF16BEToWideStr(std::string_view S) {
    std::string bytes = ReplaceAllStr(S, "\xFE\xFF", "");
    std::u16string out;
    out.reserve(bytes.size() / 2 + 1);
    for (size_t i = 0; i < bytes.size(); i += 2) {
        uint8_t hi = static_cast<uint8_t>(bytes[i]);
        if (i + 1 >= bytes.size()) {
            out.push_back(hi);  // a lone last byte is the low half
            break;
        }
        // The high byte comes first: 0x20 0xAC gives 0x20AC.
        out.push_back(static_cast<char16_t>(hi << 8 | static_cast<uint8_t>(bytes[i + 1])));
    }
    return out;
}

std::string UnescapePDFString(std::string_view S) {
    std::string out;
    out.reserve(S.size());
    size_t i = 0;
    while (i < S.size()) {
        char c = S[i];
        // A backslash as the very last byte has nothing to escape and is copied as it is.
        if (c != '\\' || i + 1 >= S.size()) {
            out.push_back(c);
            ++i;
            continue;
        }
        char n = S[i + 1];
        switch (n) {
        case '(': case ')': case '\\': out.push_back(n); i += 2; continue;
        case 'b': out.push_back('\b'); i += 2; continue;
        case 'f': out.push_back('\f'); i += 2; continue;
        case 'n': out.push_back('\n'); i += 2; continue;
        case 'r': out.push_back('\r'); i += 2; continue;
        case 't': out.push_back('\t'); i += 2; continue;
        default: break;
        }
        if (n >= '0' && n <= '7') {
            // Takes one to three octal digits: "\101" yields 0x41 and moves on four bytes, while
            // in "\539" the 9 ends the number and is read as ordinary text.
            size_t j = i + 1;
            while (j < S.size() && j < i + 4 && S[j] >= '0' && S[j] <= '7') ++j;
            uint8_t b = 0;
            OctalTextToByte(S.substr(i + 1, j - i - 1), b);
            out.push_back(static_cast<char>(b));
            i = j;
            continue;
        }
        out.push_back('\\');  // no escape: the backslash stays, the next byte is read normally
        ++i;
    }
    return out;
}

std::u16string PDFStringToWideStr(std::string_view S) {
    if (S.empty() || S == "()" || S == "<>") return {};
    std::string text = UnescapePDFString(S);
    if (!text.empty() && (text[0] == '(' || text[0] == '<'))
        text = text.size() >= 2 ? text.substr(1, text.size() - 2) : std::string();
    if (text.empty() || text == "()" || text == "<>") return {};
    bool mark = false;
    // Runs after the brackets are gone, because the mark stands inside them. Erasing it leaves
    // pure two-byte units, and the flag remembers how to read them.
    if (text.size() >= 2 && static_cast<uint8_t>(text[0]) == 0xFE &&
        static_cast<uint8_t>(text[1]) == 0xFF) {
        text.erase(0, 2);
        mark = true;
    }
    if (startsWithFEFF(text)) return HexUTF16ToWideStr(text);
    // Text without a mark is also read as UTF-16 if its first byte is 32 or less, as the high byte
    // of a Latin letter would be: 0x00 0x41 gives "A".
    if (mark || (!text.empty() && static_cast<uint8_t>(text[0]) <= 32)) {
        std::u16string out;
        size_t i = 0;
        while (i + 1 < text.size()) {
            if (text[i] == '.') {
                ++i;
                continue;
            }
            char16_t unit = static_cast<char16_t>(static_cast<uint8_t>(text[i]) << 8 |
                                                  static_cast<uint8_t>(text[i + 1]));
            // A zero unit ends the text, and a lone last byte is dropped by the loop condition.
            if (unit == 0) break;
            out.push_back(unit);
            i += 2;
        }
        return out;
    }
    return PDFDocToWideStr(text);
}

bool IsOctalText(std::string_view S) {
    return std::all_of(S.begin(), S.end(), [](char c) { return c >= '0' && c <= '7'; });
}

void OctalTextToByte(std::string_view S, uint8_t& B) {
    B = 0;
    if (!IsOctalText(S)) return;
    unsigned v = 0;
    // Three octal digits can exceed a byte; the excess is cut off, so "400" (256) gives 0.
    for (char c : S) v = (v * 8 + static_cast<unsigned>(c - '0')) & 0xFF;
    B = static_cast<uint8_t>(v);
}

std::string ReplaceAllStr(std::string_view S, std::string_view Pattern,
                          std::string_view Replacement) {
    // An empty pattern is found at any position without moving on, so the loop below would never
    // end.
    if (Pattern.empty()) return std::string(S);
    std::string out;
    out.reserve(S.size());
    size_t from = 0;
    for (size_t at = S.find(Pattern); at != std::string_view::npos; at = S.find(Pattern, from)) {
        out.append(S.substr(from, at - from));
        out.append(Replacement);
        // Continues behind the match, so matches don't overlap and the replacement is not searched
        // again: replacing "aa" by "b" in "aaa" gives "ba".
        from = at + Pattern.size();
    }
    out.append(S.substr(from));
    return out;
}

// ---- characters and tokens ----------------------------------------------------

bool IsWhiteSpaceChar(int C) { return C >= 0 && C <= 255 && PDFCharClass[C] == 1; }

std::string ExtractTokenAt(std::string_view S, size_t From) {
    // From counts from 1, with 0 treated like 1.
    size_t i = From == 0 ? 0 : From - 1;
    auto skip = [](char c) { return c == 0 || c == 9 || c == 10 || c == 13 || c == ' '; };
    // A space is skipped in front of the token but doesn't end it, so "  12 0 R" followed by a
    // line feed gives "12 0 R".
    auto stop = [](char c) { return c == 0 || c == 9 || c == 10 || c == 13; };
    while (i < S.size() && skip(S[i])) ++i;
    size_t start = i;
    while (i < S.size() && !stop(S[i])) ++i;
    return start < S.size() ? std::string(S.substr(start, i - start)) : std::string();
}

int32_t FindFirstGreaterThan(const TqzPlatformMemoryStream& Stream) {
    const auto& data = Stream.Data();
    auto it = std::find(data.begin(), data.end(), uint8_t{'>'});
    // The result counts from 1, which leaves 0 free for "not found"; it is also the offset just
    // behind the ">".
    return it == data.end() ? 0 : static_cast<int32_t>(it - data.begin() + 1);
}

// ---- text encodings -----------------------------------------------------------

int WinAnsiCode(char16_t C) {
    // Outside 0x80 to 0x9F the code page agrees with Latin-1. The control characters in that gap
    // are looked up in the table like the rest and give -1 if absent.
    if (C < 0x80 || (C >= 0xA0 && C <= 0xFF)) return C;
    for (int i = 0; i < 32; ++i)
        if (kWinAnsi80[i] != 0 && kWinAnsi80[i] == C) return 0x80 + i;
    return -1;
}

std::u16string PDFDocToWideStr(std::string_view S) {
    std::u16string out;
    out.reserve(S.size());
    for (char ch : S) {
        uint8_t b = static_cast<uint8_t>(ch);
        if (b >= 0x18 && b <= 0x1F) out.push_back(kPDFDoc18[b - 0x18]);
        else if (b >= 0x80 && b <= 0xA0) out.push_back(kPDFDoc80[b - 0x80]);
        else out.push_back(b);
    }
    return out;
}

std::string WideStrToUTF8(std::u16string_view W) {
    std::string out;
    out.reserve(W.size());
    for (size_t i = 0; i < W.size(); ++i) {
        uint32_t cp = W[i];
        // Joins a surrogate pair: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The
        // extra step of i keeps the low half from being read again as an unpaired one, which would
        // become U+FFFD.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < W.size() && W[i + 1] >= 0xDC00 &&
            W[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (W[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | cp >> 6));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            // Three bytes carry 4 + 6 + 6 bits: 0x20AC becomes E2 82 AC.
            out.push_back(static_cast<char>(0xE0 | cp >> 12));
            out.push_back(static_cast<char>(0x80 | (cp >> 6 & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | cp >> 18));
            out.push_back(static_cast<char>(0x80 | (cp >> 12 & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp >> 6 & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

std::u16string UTF8ToWideStr(std::string_view S) {
    std::u16string out;
    out.reserve(S.size());
    size_t i = 0;
    while (i < S.size()) {
        uint8_t b = static_cast<uint8_t>(S[i]);
        // The lead byte tells how many bytes follow; -1 marks a byte that can't start a sequence,
        // such as a stray continuation byte.
        int extra = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
        uint32_t cp = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
        // Makes sure the sequence ends within S before its bytes are read.
        bool ok = extra >= 0 && i + static_cast<size_t>(extra) < S.size();
        for (int k = 1; ok && k <= extra; ++k) {
            uint8_t c = static_cast<uint8_t>(S[i + static_cast<size_t>(k)]);
            if ((c & 0xC0) != 0x80) ok = false;
            else cp = cp << 6 | (c & 0x3F);
        }
        static constexpr uint32_t kMin[4] = {0, 0x80, 0x800, 0x10000};
        // ok has to be tested first, since extra may be -1 and then must not index kMin. The
        // minimum refuses overlong forms: C0 80 decodes to 0, below the 0x80 that two bytes
        // require.
        if (!ok || cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out.push_back(0xFFFD);
            // Advances by a single byte after an error, so that a valid character right behind it
            // is not lost: E2 41 gives U+FFFD and "A".
            ++i;
            continue;
        }
        i += static_cast<size_t>(extra) + 1;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

// ---- hashing ------------------------------------------------------------------

namespace {
// The multiplier belongs to the definition of MurmurHash2; another value would change the hashes.
constexpr uint32_t kMurmurM = 0x5BD1E995;

uint32_t murmurBlock(uint32_t h, const uint8_t* p) {
    // Assembled byte by byte, which gives the same hash on machines of either byte order and needs
    // no alignment of p.
    uint32_t k = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                 static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
    k *= kMurmurM;
    k ^= k >> 24;
    k *= kMurmurM;
    h *= kMurmurM;
    return h ^ k;
}

// Takes the 0 to 3 bytes left over after the blocks, falling through from the highest. With none
// left only the final mixing is done, and that step is still part of the hash.
uint32_t murmurTail(uint32_t h, const uint8_t* p, size_t n) {
    switch (n) {
    case 3: h ^= static_cast<uint32_t>(p[2]) << 16; [[fallthrough]];
    case 2: h ^= static_cast<uint32_t>(p[1]) << 8; [[fallthrough]];
    case 1: h ^= p[0]; h *= kMurmurM;
    }
    h ^= h >> 13;
    h *= kMurmurM;
    h ^= h >> 15;
    return h;
}
}  // namespace

uint32_t MurmurHash2(std::string_view Data, uint32_t Seed) {
    const auto* p = reinterpret_cast<const uint8_t*>(Data.data());
    uint32_t h = Seed ^ static_cast<uint32_t>(Data.size());
    size_t n = Data.size();
    for (; n >= 4; n -= 4, p += 4) h = murmurBlock(h, p);
    return murmurTail(h, p, n);
}

uint32_t MurmurHashStream(TqzPlatformStream& Stream, uint32_t Seed) {
    // Reads at explicit offsets, so the stream's position never moves.
    int64_t size = Stream.GetSize();
    // The length enters the hash before the data, as in MurmurHash2, so the size has to be known
    // before the first read.
    uint32_t h = Seed ^ static_cast<uint32_t>(size);
    std::vector<uint8_t> chunk(64 * 1024);
    int64_t offset = 0;
    size_t pending = 0;  // bytes at the front of chunk not yet hashed (fewer than 4)
    while (offset < size) {
        size_t want = static_cast<size_t>(std::min<int64_t>(
            static_cast<int64_t>(chunk.size() - pending), size - offset));
        size_t got = Stream.ReadAt(offset, std::span<uint8_t>(chunk.data() + pending, want));
        // A read that delivers nothing ends the loop, which could otherwise go on forever; the
        // hash then covers the bytes obtained so far.
        if (got == 0) break;
        offset += static_cast<int64_t>(got);
        size_t avail = pending + got, i = 0;
        for (; i + 4 <= avail; i += 4) h = murmurBlock(h, chunk.data() + i);
        pending = avail - i;
        // Moves the unhashed rest to the front, so that blocks don't depend on how the reads were
        // split: after 10 bytes two blocks are hashed and 2 bytes remain, to which the next read
        // is appended.
        std::copy(chunk.begin() + static_cast<std::ptrdiff_t>(i),
                  chunk.begin() + static_cast<std::ptrdiff_t>(avail), chunk.begin());
    }
    return murmurTail(h, chunk.data(), pending);
}

// ---- dates --------------------------------------------------------------------

void ParsePDFDate(std::string_view Text, TqzPDFDate& Date) {
    // Text before "D:" is passed over, such as an opening bracket. Without the mark Date is left
    // as it was, and no range check takes place.
    const size_t at = Text.find("D:");
    if (at == std::string_view::npos) return;
    std::string_view s = Text.substr(at + 2);
    // The digits are read in groups until a group is short or holds
    // something else: a time-zone mark ("Z", "+", "-") or the end stops the
    // reading, wherever it stands.
    bool more = true;
    auto next = [&](size_t ADigits, uint16_t& AField) {
        // Once more is false the later groups are not tried, so a time zone's digits can't end up
        // in a time field. "D:20240305Z" sets year, month and day, while the time fields keep the
        // caller's values.
        if (!more || s.size() < ADigits) return void(more = false);
        unsigned v = 0;
        for (size_t i = 0; i < ADigits; ++i) {
            if (s[i] < '0' || s[i] > '9') return void(more = false);
            v = v * 10 + static_cast<unsigned>(s[i] - '0');
        }
        // Assigned only after the whole group proved to be digits, so a broken group such as "1X"
        // changes nothing.
        AField = static_cast<uint16_t>(v);
        s.remove_prefix(ADigits);
    };
    next(4, Date.Year);
    next(2, Date.Month);
    next(2, Date.Day);
    next(2, Date.Hour);
    next(2, Date.Minute);
    next(2, Date.Second);
    // The checks also cover fields the text didn't set, so a month or day that came in as 0 leaves
    // as 1. The day is held to 31 whatever the month.
    if (Date.Month == 0 || Date.Month > 12) Date.Month = 1;
    if (Date.Day == 0 || Date.Day > 31) Date.Day = 1;
    if (Date.Hour > 23) Date.Hour = 0;  // midnight stays 0
    if (Date.Minute >= 60) Date.Minute = 0;
    if (Date.Second >= 60) Date.Second = 0;
}

// Writes the form ParsePDFDate reads, without a time zone: 5 March 2024, 7:08:09 gives
// "D:20240305070809".
std::string FormatPDFDate(const TqzPDFDate& Date) {
    auto two = [](unsigned v) { return v < 10 ? "0" + std::to_string(v) : std::to_string(v); };
    return "D:" + std::to_string(Date.Year) + two(Date.Month) + two(Date.Day) + two(Date.Hour) +
           two(Date.Minute) + two(Date.Second);
}
