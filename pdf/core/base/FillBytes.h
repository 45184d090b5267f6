#pragma once
// The byte-at-a-time fallback of the bulk reads: calls ANext (which gives
// a byte or -1) until Buffer is full or the data end; returns the count.

#include <algorithm>
#include <cstdint>
#include <limits>
#include <span>

template <class TNext>
uint32_t FillBytes(std::span<uint8_t> Buffer, TNext ANext) {
    const size_t limit = std::min<size_t>(Buffer.size(), std::numeric_limits<uint32_t>::max());
    uint32_t n = 0;
    while (n < limit) {
        int c = ANext();
        if (c < 0) break;
        Buffer[n++] = static_cast<uint8_t>(c);
    }
    return n;
}
