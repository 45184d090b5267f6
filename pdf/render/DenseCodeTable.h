#pragma once
// A table over the 65536 two-byte codes filled from intervals of which the
// last one given wins. The intervals are applied from the last to the first,
// and each code is written once: a "next free code" chain lets every
// interval skip the codes later ones took, so any number of overlapping
// intervals costs time in proportion to their count plus the table size.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <numeric>
#include <vector>

constexpr uint32_t kDenseCodes = 65536;

// AInterval(i, first, last) gives interval i; AValue(i, code) its value at
// a code. Codes no interval holds keep ANone.
template <class T, class FInterval, class FValue>
std::vector<T> BuildDenseTable(size_t ACount, T ANone, FInterval AInterval, FValue AValue) {
    std::vector<T> table(kDenseCodes, ANone);
    std::vector<uint32_t> next(kDenseCodes + 1);
    std::iota(next.begin(), next.end(), 0u);
    auto find = [&](uint32_t c) {
        uint32_t root = c;
        while (next[root] != root) root = next[root];
        while (next[c] != root) {
            const uint32_t n = next[c];
            next[c] = root;
            c = n;
        }
        return root;
    };
    for (size_t i = ACount; i-- > 0;) {
        uint32_t first = 0, last = 0;
        AInterval(i, first, last);
        if (first >= kDenseCodes || last < first) continue;
        last = std::min(last, kDenseCodes - 1);
        for (uint32_t c = find(first); c <= last; c = find(c)) {
            table[c] = AValue(i, c);
            next[c] = c + 1;
        }
    }
    return table;
}
