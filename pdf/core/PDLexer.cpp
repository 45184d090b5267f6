#include "PDLexer.h"

#include "PDBoolean.h"
#include "PDCommand.h"
#include "PDEOF.h"
#include "PDError.h"
#include "PDInteger.h"
#include "PDName.h"
#include "PDNull.h"
#include "PDReal.h"
#include "PDString.h"
#include "qzCommon.h"

#include <charconv>
#include <limits>
#include <string>

namespace {

bool isRegular(int c) { return c >= 0 && PDFCharClass[c] == 0; }
bool isWhite(int c) { return c >= 0 && PDFCharClass[c] == 1; }
bool isDigit(int c) { return c >= '0' && c <= '9'; }
bool isOctal(int c) { return c >= '0' && c <= '7'; }

// The text of one number is kept up to this many characters (a double's
// exact decimal expansion needs at most 767 significant digits, and a fraction
// this long below 1e-1000 is zero anyway).
constexpr size_t kMaxNumberText = 1100;

// Empties the token buffer; the room a long name or keyword took is let go,
// the few bytes of the usual ones are kept for the next.
void clearToken(std::string& ABuf) {
    if (ABuf.capacity() > 4096) std::string().swap(ABuf);
    else ABuf.clear();
}

}  // namespace

TqzPDLexer::TqzPDLexer(TqzStream* AStream) : FStream(AStream) {}

TqzPDLexer::TqzPDLexer(TqzStreamRef AStream) : FStream(AStream.get()), FOwnedStream(std::move(AStream)) {}

int64_t TqzPDLexer::GetPosition() { return FStream ? FStream->GetPosition() : 0; }

void TqzPDLexer::SetPosition(int64_t APosition) {
    if (FStream) FStream->SetPosition(APosition, TSeekOrigin::soBeginning);
}

void TqzPDLexer::SkipChar() {
    if (FStream) FStream->GetChar();
}

void TqzPDLexer::SkiptoNextLine() {
    if (!FStream) return;
    for (int c = FStream->GetChar(); c >= 0; c = FStream->GetChar()) {
        if (c == 10) return;
        if (c == 13) {
            if (FStream->LookChar() == 10) FStream->GetChar();
            return;
        }
    }
}

TqzPDObjectPtr TqzPDLexer::GetObject() {
    if (!FStream) return std::make_unique<TqzPDEOF>();
    int c;
    for (;;) {
        c = FStream->GetChar();
        if (c < 0) return std::make_unique<TqzPDEOF>();
        if (c == '%') {
            // A comment runs through the next CR or LF.
            int d;
            do d = FStream->GetChar();
            while (d >= 0 && d != 10 && d != 13);
            continue;
        }
        if (!isWhite(c)) break;
    }

    switch (c) {
        case '(':
            return ReadLiteralString();
        case '/':
            return ReadName();
        case '<':
            if (FStream->LookChar() == '<') {
                FStream->GetChar();
                return std::make_unique<TqzPDCommand>("<<");
            }
            return ReadHexString();
        case '>':
            if (FStream->LookChar() == '>') {
                FStream->GetChar();
                return std::make_unique<TqzPDCommand>(">>");
            }
            return std::make_unique<TqzPDError>();
        case '[':
            return std::make_unique<TqzPDCommand>("[");
        case ']':
            return std::make_unique<TqzPDCommand>("]");
        case '{':
        case '}':
            return std::make_unique<TqzPDError>();
        default:
            break;
    }
    if (c == '-' || c == '+' || c == '.' || isDigit(c)) return ReadNumber(c);
    return ReadKeyword(c);
}

TqzPDObjectPtr TqzPDLexer::ReadNumber(int AFirst) {
    // A leading "+" or "-" is the number's sign.
    const bool negative = AFirst == '-';
    // The digits are gathered as text and converted once, correctly rounded:
    // an integer in 64 bits, a real (or an integer too large for 64 bits) as
    // the nearest double, so that what a save writes reads back as the same
    // value. Beyond kMaxNumberText characters a digit can no longer change a
    // double: further fraction digits are dropped; an integer part that long
    // is out of any double's range.
    std::string text = negative ? "-0" : "0";
    bool fraction = AFirst == '.';
    bool huge = false;
    // Leading zeros of the integer part carry no value (the text already
    // starts with one): they are dropped, so that they never count towards
    // the cap and turn "000...05" into the largest double.
    if (isDigit(AFirst) && AFirst != '0') text.push_back(static_cast<char>(AFirst));
    bool significant = text.size() > (negative ? 2u : 1u);
    if (!fraction) {
        while (isDigit(FStream->LookChar())) {
            const int d = FStream->GetChar();
            if (!significant && d == '0') continue;
            significant = true;
            if (text.size() < kMaxNumberText) text.push_back(static_cast<char>(d));
            else huge = true;
        }
        if (FStream->LookChar() == '.') {
            FStream->GetChar();
            fraction = true;
        }
    }
    const size_t integerEnd = text.size();
    if (fraction) {
        text.push_back('.');
        // A "-" inside the digits is skipped.
        for (int n = FStream->LookChar(); isDigit(n) || n == '-'; n = FStream->LookChar()) {
            FStream->GetChar();
            if (n != '-' && text.size() < kMaxNumberText) text.push_back(static_cast<char>(n));
        }
        text.push_back('0');
    }
    if (!fraction && !huge) {
        int64_t value = 0;
        if (auto [end, ec] = std::from_chars(text.data(), text.data() + integerEnd, value); ec == std::errc())
            return std::make_unique<TqzPDInteger>(value);
    }
    double value = 0;
    if (huge) {
        value = negative ? -std::numeric_limits<double>::max() : std::numeric_limits<double>::max();
    } else if (auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
               ec == std::errc::result_out_of_range) {
        // Too large for a double: the largest one; too small: zero.
        const bool tiny = text.find_first_not_of("-0", 0) == std::string::npos ||
                          text.find_first_not_of("0", negative ? 1 : 0) == integerEnd;
        value = tiny ? 0.0 : negative ? -std::numeric_limits<double>::max() : std::numeric_limits<double>::max();
    }
    return std::make_unique<TqzPDReal>(value);
}

void TqzPDLexer::CollectRegular() {
    while (isRegular(FStream->LookChar())) FTokenBuf.push_back(static_cast<char>(FStream->GetChar()));
}

TqzPDObjectPtr TqzPDLexer::ReadName() {
    FTokenBuf.clear();
    CollectRegular();
    auto name = std::make_unique<TqzPDName>(FTokenBuf);
    clearToken(FTokenBuf);
    return name;
}

TqzPDObjectPtr TqzPDLexer::ReadKeyword(int AFirst) {
    FTokenBuf.assign(1, static_cast<char>(AFirst));
    CollectRegular();
    TqzPDObjectPtr token;
    if (FTokenBuf == "true") token = std::make_unique<TqzPDBoolean>(true);
    else if (FTokenBuf == "false") token = std::make_unique<TqzPDBoolean>(false);
    else if (FTokenBuf == "null") token = std::make_unique<TqzPDNull>();
    else token = std::make_unique<TqzPDCommand>(FTokenBuf);
    clearToken(FTokenBuf);
    return token;
}

TqzPDObjectPtr TqzPDLexer::ReadHexString() {
    std::string text;
    for (int c = FStream->GetChar(); c >= 0 && c != '>'; c = FStream->GetChar())
        if (!isWhite(c)) text.push_back(static_cast<char>(c));
    return std::make_unique<TqzPDString>(std::move(text), true);
}

TqzPDObjectPtr TqzPDLexer::ReadLiteralString() {
    std::string text;
    // Counted, not recursive: any depth of parentheses costs nothing.
    uint64_t depth = 1;
    for (;;) {
        int c = FStream->GetChar();
        if (c < 0) break;
        if (c == '(') {
            ++depth;
        } else if (c == ')') {
            if (--depth == 0) break;
        } else if (c == '\\') {
            c = FStream->GetChar();
            if (c < 0) break;
            switch (c) {
                case 'n': c = 10; break;
                case 'r': c = 13; break;
                case 't': c = 9; break;
                case 'b': c = 8; break;
                case 'f': c = 12; break;
                case 10: continue;  // line continuation
                case 13:
                    if (FStream->LookChar() == 10) FStream->GetChar();
                    continue;
                default:
                    if (isOctal(c)) {
                        int value = c - '0';
                        for (int i = 0; i < 2 && isOctal(FStream->LookChar()); ++i)
                            value = value * 8 + (FStream->GetChar() - '0');
                        c = value & 0xFF;
                    }
                    break;
            }
        } else if (c == 13) {
            // An unescaped end of line is one LF, whichever of CR, LF or
            // CR LF the file wrote (a string must read the same whatever
            // line ends the tool that wrote it used); \r is how a CR is kept.
            if (FStream->LookChar() == 10) FStream->GetChar();
            c = 10;
        }
        text.push_back(static_cast<char>(c));
    }
    return std::make_unique<TqzPDString>(std::move(text), false);
}
