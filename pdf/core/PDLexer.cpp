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

namespace {

bool isRegular(int c) { return c >= 0 && PDFCharClass[c] == 0; }
bool isWhite(int c) { return c >= 0 && PDFCharClass[c] == 1; }
bool isDigit(int c) { return c >= '0' && c <= '9'; }
bool isOctal(int c) { return c >= '0' && c <= '7'; }

// Fraction digits beyond this add nothing a double can hold.
constexpr int kMaxFractionDigits = 18;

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
    if (c == '-' || c == '.' || isDigit(c)) return ReadNumber(c);
    return ReadKeyword(c);
}

TqzPDObjectPtr TqzPDLexer::ReadNumber(int AFirst) {
    bool negative = AFirst == '-';
    // Unsigned arithmetic wraps instead of overflowing: only the low 32 bits
    // of an integer matter, and those come out right however long the digits run.
    uint64_t magnitude = isDigit(AFirst) ? static_cast<uint64_t>(AFirst - '0') : 0;
    // The integer part as a real, so that a large integer part of a real is
    // not wrapped into a negative 32-bit value.
    double realPart = static_cast<double>(magnitude);
    bool fraction = AFirst == '.';
    if (!fraction) {
        while (isDigit(FStream->LookChar())) {
            int d = FStream->GetChar() - '0';
            magnitude = magnitude * 10 + static_cast<uint64_t>(d);
            realPart = realPart * 10 + d;
        }
        if (FStream->LookChar() == '.') {
            FStream->GetChar();
            fraction = true;
        }
    }
    if (!fraction) {
        uint64_t value = negative ? 0 - magnitude : magnitude;
        // Low 32 bits as a signed number: 4294967295 reads as -1, which is
        // what writers mean by /P 4294967295.
        return std::make_unique<TqzPDInteger>(static_cast<int32_t>(static_cast<uint32_t>(value)));
    }
    // Fraction digits are gathered as an integer and scaled once, which keeps
    // the value as exact as a double allows. A "-" inside the digits is skipped.
    uint64_t digits = 0;
    double scale = 1;
    int count = 0;
    for (int n = FStream->LookChar(); isDigit(n) || n == '-'; n = FStream->LookChar()) {
        FStream->GetChar();
        if (n == '-' || count >= kMaxFractionDigits) continue;
        digits = digits * 10 + static_cast<uint64_t>(n - '0');
        scale *= 10;
        ++count;
    }
    double value = realPart + static_cast<double>(digits) / scale;
    return std::make_unique<TqzPDReal>(negative ? -value : value);
}

void TqzPDLexer::CollectRegular() {
    while (isRegular(FStream->LookChar())) {
        int c = FStream->GetChar();
        if (FTokenBuf.size() >= kMaxTokenLength) return;  // the extra byte is dropped
        FTokenBuf.push_back(static_cast<char>(c));
    }
}

TqzPDObjectPtr TqzPDLexer::ReadName() {
    FTokenBuf.clear();
    CollectRegular();
    auto name = std::make_unique<TqzPDName>(FTokenBuf);
    FTokenBuf.clear();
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
    FTokenBuf.clear();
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
        }
        text.push_back(static_cast<char>(c));
    }
    return std::make_unique<TqzPDString>(std::move(text), false);
}
