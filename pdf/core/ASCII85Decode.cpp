/*
 * Decodes on demand and hands out one byte at a time. GetChar relies on LookChar, which calls
 * NextGroup for new bytes once FIndex has reached FN. FEof stays set until Reset, so nothing more
 * is read from the inner stream after the end was met.
 */
#include "ASCII85Decode.h"

#include "PDBaseExceptions.h"
#include "qzCommon.h"

int TqzASCII85Decode::NextChar() {
    int c;
    do c = FStream->GetChar();
    while (c >= 0 && IsWhiteSpaceChar(c));
    return c;
}

bool TqzASCII85Decode::NextGroup() {
    if (!FStream) throw ExInvalidStream();
    FIndex = 0;
    FN = 0;
    int c = NextChar();
    if (c == 'z') {
        FBinaryIn = {0, 0, 0, 0};
        FN = 4;
        return true;
    }
    // No character is pending here, so the data ends without another byte.
    if (c == '~' || c < 0) {
        FEof = true;
        return false;
    }
    std::array<int, 5> chars;
    chars[0] = c;
    int k = 1;
    for (; k < 5; ++k) {
        c = NextChar();
        if (c == '~' || c < 0) {
            FEof = true;
            break;
        }
        chars[static_cast<size_t>(k)] = c;
    }
    // Padding with the highest digit rounds the short group up, so its
    // leading bytes come out as they were encoded.
    for (int i = k; i < 5; ++i) chars[static_cast<size_t>(i)] = 'u';
    uint32_t value = 0;
    for (int ch : chars) value = value * 85u + static_cast<uint32_t>(ch - 33);
    for (int i = 0; i < 4; ++i) FBinaryIn[static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (24 - 8 * i));
    // k characters carry k - 1 bytes: three give two, while a single leftover character gives none
    // and the false result makes LookChar report the end.
    FN = k - 1;
    return FN > 0;
}

int TqzASCII85Decode::LookChar() {
    if (FIndex < FN) return FBinaryIn[static_cast<size_t>(FIndex)];
    if (FEof || !NextGroup()) return -1;
    return FBinaryIn[static_cast<size_t>(FIndex)];
}

int TqzASCII85Decode::GetChar() {
    int c = LookChar();
    if (c >= 0) ++FIndex;
    return c;
}

int64_t TqzASCII85Decode::GetPosition() {
    if (!FStream) throw ExInvalidStream();
    return FStream->GetPosition();
}

void TqzASCII85Decode::Reset() {
    if (!FStream) throw ExInvalidStream();
    FStream->Reset();
    FIndex = FN = 0;
    FEof = false;
}
