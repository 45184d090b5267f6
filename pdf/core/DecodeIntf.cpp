/*
 * Default behaviour for decoders: no password is accepted, and a bulk read repeats GetChar until
 * the buffer fills or a negative value arrives.
 */
#include "DecodeIntf.h"

#include <algorithm>
#include <limits>

bool TqzDecode::CheckPassword(TqzEncryptionSettings*, std::string_view) { return false; }

uint32_t TqzDecode::Read(std::span<uint8_t> Buffer) {
    size_t limit = std::min<size_t>(Buffer.size(), std::numeric_limits<uint32_t>::max());
    uint32_t n = 0;
    while (n < limit) {
        int c = GetChar();
        if (c < 0) break;
        Buffer[n++] = static_cast<uint8_t>(c);
    }
    return n;
}
