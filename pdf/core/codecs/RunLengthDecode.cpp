/*
 * Decodes a run-length stream one run at a time: FillRun reads a length byte and its data into
 * FBuffer, and the reading methods deliver from there. They refill through HaveBytes only once the
 * buffer is drained, so input is consumed no further than the current run. FEof is sticky until
 * Reset, which rewinds the inner stream too.
 */
#include "RunLengthDecode.h"

#include "StreamExceptions.h"

#include <algorithm>
#include <cstring>
#include <limits>

bool TqzRunLengthDecode::FillRun() {
    if (FEof) return false;
    if (!FStream) throw ExInvalidStream();
    FNextChar = FBufEnd = 0;
    int length = FStream->GetChar();
    if (length < 0 || length == 128) {
        FEof = true;
        return false;
    }
    if (length < 128) {
        int want = length + 1;
        FBufEnd = static_cast<int>(FStream->Read(std::span<uint8_t>(FBuffer.data(), static_cast<size_t>(want))));
        // A stream that reads in bulk only partly goes on bytewise.
        while (FBufEnd < want) {
            int c = FStream->GetChar();
            if (c < 0) {
                FEof = true;
                break;
            }
            FBuffer[static_cast<size_t>(FBufEnd++)] = static_cast<uint8_t>(c);
        }
    } else {
        int c = FStream->GetChar();
        if (c < 0) {
            FEof = true;
            return false;
        }
        // Length 254 gives 257 - 254 = 3 copies; 129, the lowest value that gets here, gives 128,
        // which just fills FBuffer.
        FBufEnd = 257 - length;
        std::fill_n(FBuffer.begin(), FBufEnd, static_cast<uint8_t>(c));
    }
    // A literal run cut short has set FEof but still reports its bytes; the next refill then
    // returns false.
    return FBufEnd > 0;
}

int TqzRunLengthDecode::LookChar() {
    if (!HaveBytes()) return -1;
    return FBuffer[static_cast<size_t>(FNextChar)];
}

int TqzRunLengthDecode::GetChar() {
    if (!HaveBytes()) return -1;
    return FBuffer[static_cast<size_t>(FNextChar++)];
}

uint32_t TqzRunLengthDecode::Read(std::span<uint8_t> Buffer) {
    const size_t limit = std::min<size_t>(Buffer.size(), std::numeric_limits<uint32_t>::max());
    size_t n = 0;
    while (n < limit && HaveBytes()) {
        size_t take = std::min(limit - n, static_cast<size_t>(FBufEnd - FNextChar));
        std::memcpy(Buffer.data() + n, FBuffer.data() + FNextChar, take);
        FNextChar += static_cast<int>(take);
        n += take;
    }
    return static_cast<uint32_t>(n);
}

void TqzRunLengthDecode::Reset() {
    if (!FStream) throw ExInvalidStream();
    FStream->Reset();
    FNextChar = FBufEnd = 0;
    FEof = false;
}
