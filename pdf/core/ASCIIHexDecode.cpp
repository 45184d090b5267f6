/*
 * Builds one byte at a time in FBuffer, where -1 means empty: LookChar fills it from two
 * characters, GetChar hands it out and empties it.
 */
#include "ASCIIHexDecode.h"

#include "PDBaseExceptions.h"
#include "qzCommon.h"

namespace {

int Nibble(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return 0;
}

}  // namespace

int TqzASCIIHexDecode::NextChar() {
    int c;
    do c = FStream->GetChar();
    while (c >= 0 && IsWhiteSpaceChar(c));
    return c;
}

int TqzASCIIHexDecode::LookChar() {
    // Checked before FEof, because a byte made from a lone last digit is still waiting when FEof
    // is already set: "4>" gives 0x40 first and -1 on the next call.
    if (FBuffer != -1) return FBuffer;
    if (FEof) return -1;
    if (!FStream) throw ExInvalidStream();
    int c1 = NextChar();
    // The end of the input ends the data like ">" (no invented byte).
    if (c1 == '>' || c1 < 0) {
        FEof = true;
        return -1;
    }
    int c2 = NextChar();
    if (c2 == '>' || c2 < 0) {
        FEof = true;
        c2 = '0';
    }
    FBuffer = (Nibble(c1) << 4) | Nibble(c2);
    return FBuffer;
}

int TqzASCIIHexDecode::GetChar() {
    int c = LookChar();
    FBuffer = -1;
    return c;
}

void TqzASCIIHexDecode::Reset() {
    if (!FStream) throw ExInvalidStream();
    FStream->Reset();
    FBuffer = -1;
    FEof = false;
}
